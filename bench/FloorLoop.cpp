// The floor of the copy rule: a bare loop that moves the bytes of a separate or a unite as
// Parvolo's engine does, and nothing else. Plain C++ over POSIX, no framework and no checks
// beyond the system calls' results, so that ours over it tells what the program adds to the rule
// and the rule's own cost shows against split and cat.
//
//   parvolo_floor_loop separate FILE PIECE_SIZE [--no-flush] [--commit WAY] [--step BYTES] [--time]
//   parvolo_floor_loop unite FIRST_PIECE [--no-flush] [--commit WAY] [--step BYTES] [--time]
//
// WAY is inplace, rename or rename-named (below). --time prints "seconds S": the time of the
// operation itself, from before its first open to after its syncfs, without the start and the
// end of the process (some 3 ms here), for a caller that runs ours in its own process.
//
// The rule it keeps: one buffer of 50000 bytes; a piece is filled by one read and one write per
// block (the last block of a piece is what is left of it), the pieces one after the other,
// named FILE.0000, FILE.0001, ... (at least four digits), and a source that is an exact multiple
// of the piece size ends in an empty piece. A unite reads each piece in whole blocks until a
// short read, from FIRST_PIECE (its name less the last five characters is the united file) until
// the next name is missing.
//
// Durability, as the engine's (left out with --no-flush):
// - every written file has its write-back started each 8 MiB while it is written (--step BYTES
//   for another step, 0 for none) and once more, for the whole file, at its close
//   (sync_file_range);
// - one syncfs of the folder at the end of the operation (the engine makes one before it gives
//   the files their names and one after);
// - --commit inplace (the default; the engine's way until it made them as temporary files): a piece
//   is
//   opened under its own name and emptied (O_CREAT | O_TRUNC); the united file is written under a
//   new name in its folder, flushed to the disk (fdatasync), closed and renamed over its name.
// - --commit rename (the engine's way, and the benchmarks' floor): every piece and the united
// file is made as a temporary file, unnamed in the folder (O_TMPFILE), and linked to its name when
// whole, or, when the name is taken, linked to a hidden name and renamed over it; where O_TMPFILE
// is refused, a hidden named file renamed over the name. Every create, link and rename is relative
// to the folder's descriptor, opened at the start. No fdatasync: the write-back at each close and
// the one syncfs are the durability.
// - --commit rename-named: the same, always with a hidden named file (what a system without
//   O_TMPFILE gets).
//
// Prints nothing else when it succeeds; on a failure the call and its error, with status 1.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kBlockBytes = 50000;

enum class Commit { inplace, rename, renameNamed };

struct Options {
    bool flush = true;
    Commit commit = Commit::inplace;
    std::uint64_t step = 8u << 20;  // as the engine's files library (CFile::kWriteBackStep)
};

[[noreturn]] void Fail(const char* call, const std::string& name)
{
    std::fprintf(stderr, "parvolo_floor_loop: %s %s: %s\n", call, name.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string PieceName(const std::string& base, long long number)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%04lld", number);
    return base + suffix;
}

// The folder of NAME (with its last slash), and the name within it.
std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
}

std::string LeafOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One file being written: its descriptor, and how far its write-back has been started. BESIDE
// makes it under a hidden name, flushed to the disk and renamed over NAME at its close (the
// united file of today's unite); else it is made as OPTIONS.commit says.
class Output {
public:
    Output(int folder, const std::string& name, mode_t mode, const Options& options, bool beside = false)
        : m_folder(folder), m_name(name), m_leaf(LeafOf(name)), m_options(options),
          m_flushBeforeRename(beside && options.flush)
    {
        if (beside || options.commit == Commit::renameNamed) {
            MakeHidden(mode);
        } else if (options.commit == Commit::inplace) {
            m_fd = ::openat(folder, m_leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
            if (m_fd < 0)
                Fail("open", name);
        } else {
            m_fd = ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
            m_unnamed = m_fd >= 0;
            if (!m_unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                Fail("open O_TMPFILE in the folder of", name);
            if (!m_unnamed)
                MakeHidden(mode);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(const char* bytes, std::size_t count)
    {
        for (std::size_t done = 0; done < count;) {
            const ssize_t put = ::write(m_fd, bytes + done, count - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                Fail("write", m_name);
            done += static_cast<std::size_t>(put);
        }
        m_written += count;
        if (m_options.flush && m_options.step != 0 && m_written - m_started >= m_options.step) {
            StartWriteBack(static_cast<off_t>(m_started), static_cast<off_t>(m_written - m_started));
            m_started = m_written;
        }
    }

    // Starts the whole file's write-back, puts it under its name and closes it.
    void Close()
    {
        if (m_flushBeforeRename) {
            if (::fdatasync(m_fd) != 0)
                Fail("fdatasync", m_name);
        } else if (m_options.flush) {
            StartWriteBack(0, 0);
        }
        if (m_unnamed)
            LinkUnnamed();
        if (::close(std::exchange(m_fd, -1)) != 0)
            Fail("close", m_name);
        if (!m_hidden.empty() && ::renameat(m_folder, m_hidden.c_str(), m_folder, m_leaf.c_str()) != 0)
            Fail("rename to", m_name);
    }

    ~Output()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    std::string HiddenName(unsigned attempt) const
    {
        return "." + m_leaf + ".floor-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    }

    void MakeHidden(mode_t mode)
    {
        for (unsigned attempt = 0;; ++attempt) {
            m_hidden = HiddenName(attempt);
            m_fd = ::openat(m_folder, m_hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0)
                return;
            if (errno != EEXIST || attempt > 100)
                Fail("open a new file beside", m_name);
        }
    }

    // Links the unnamed file to its name; a name that is taken is replaced by a rename from a
    // hidden name.
    void LinkUnnamed()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), m_folder, m_leaf.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            Fail("link", m_name);
        for (unsigned attempt = 0;; ++attempt) {
            const std::string hidden = HiddenName(attempt);
            if (::linkat(AT_FDCWD, self.c_str(), m_folder, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_hidden = hidden;  // renamed over the name once the descriptor is closed
                return;
            }
            if (errno != EEXIST || attempt > 100)
                Fail("link beside", m_name);
        }
    }

    void StartWriteBack(off_t offset, off_t length)
    {
        if (::sync_file_range(m_fd, offset, length, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS &&
            errno != EINVAL && errno != EOPNOTSUPP && errno != ESPIPE)
            Fail("sync_file_range", m_name);
    }

    int m_folder;
    std::string m_name;
    std::string m_leaf;
    std::string m_hidden;  // the name it is written under, renamed over its own at the close
    Options m_options;
    bool m_flushBeforeRename;
    bool m_unnamed = false;  // an O_TMPFILE file, linked to its name at the close
    int m_fd = -1;
    std::uint64_t m_written = 0;
    std::uint64_t m_started = 0;
};

// Reads up to COUNT bytes with one read (more only when interrupted).
std::size_t ReadBlock(int fd, char* buffer, std::size_t count, const std::string& name)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            Fail("read", name);
    }
}

int OpenFolder(const std::string& name)
{
    const int folder = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Fail("open the folder of", name);
    return folder;
}

void SyncFolder(int folder, const std::string& name, const Options& options)
{
    if (options.flush && ::syncfs(folder) != 0)
        Fail("syncfs", name);
    ::close(folder);
}

void Separate(const std::string& path, std::uint64_t pieceSize, const Options& options)
{
    const int folder = OpenFolder(path);
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (source < 0 || ::fstat(source, &status) != 0)
        Fail("open", path);
    const std::uint64_t length = static_cast<std::uint64_t>(status.st_size);
    const mode_t mode = status.st_mode & 0777;
    std::vector<char> block(kBlockBytes);
    const std::uint64_t pieces = length / pieceSize + 1;
    for (std::uint64_t i = 0; i < pieces; ++i) {
        Output piece(folder, PieceName(path, static_cast<long long>(i)), mode, options);
        for (std::uint64_t left = pieceSize; left > 0;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes));
            const std::size_t got = ReadBlock(source, block.data(), want, path);
            piece.Write(block.data(), got);
            if (got < want)
                break;  // the end of the source
            left -= got;
        }
        piece.Close();
    }
    ::close(source);
    SyncFolder(folder, path, options);
}

void Unite(const std::string& first, const Options& options)
{
    if (first.size() <= 5)
        Fail("a piece name", first);
    const std::string base = first.substr(0, first.size() - 5);
    const int folder = OpenFolder(base);
    int piece = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (piece < 0 || ::fstat(piece, &status) != 0)
        Fail("open", first);
    const mode_t mode = status.st_mode & 0777;
    Output united(folder, base, mode, options, options.commit == Commit::inplace);
    std::vector<char> block(kBlockBytes);
    for (long long n = 1; piece >= 0; ++n) {
        for (;;) {
            const std::size_t got = ReadBlock(piece, block.data(), kBlockBytes, base);
            united.Write(block.data(), got);
            if (got < kBlockBytes)
                break;
        }
        ::close(piece);
        const std::string next = PieceName(base, n);
        piece = ::open(next.c_str(), O_RDONLY | O_CLOEXEC);
        if (piece < 0 && errno != ENOENT)
            Fail("open", next);
    }
    united.Close();
    SyncFolder(folder, base, options);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::vector<std::string> operands;
    bool known = true;
    bool time = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--no-flush") {
            options.flush = false;
        } else if (args[i] == "--step" && i + 1 < args.size()) {
            options.step = std::strtoull(args[++i].c_str(), nullptr, 10);
        } else if (args[i] == "--time") {
            time = true;
        } else if (args[i] == "--commit" && i + 1 < args.size()) {
            const std::string& way = args[++i];
            if (way == "inplace")
                options.commit = Commit::inplace;
            else if (way == "rename")
                options.commit = Commit::rename;
            else if (way == "rename-named")
                options.commit = Commit::renameNamed;
            else
                known = false;
        } else {
            operands.push_back(args[i]);
        }
    }
    const long long size = operands.size() == 3 ? std::atoll(operands[2].c_str()) : 0;
    const bool separate = operands.size() == 3 && operands[0] == "separate" && size > 0;
    const bool unite = operands.size() == 2 && operands[0] == "unite";
    if (known && (separate || unite)) {
        timespec start {}, end {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        if (separate)
            Separate(operands[1], static_cast<std::uint64_t>(size), options);
        else
            Unite(operands[1], options);
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        if (time)
            std::printf("seconds %.6f\n", static_cast<double>(end.tv_sec - start.tv_sec) +
                                              static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9);
        return 0;
    }
    std::fprintf(stderr, "usage: parvolo_floor_loop separate FILE PIECE_SIZE | unite FIRST_PIECE"
                         " [--no-flush] [--commit inplace|rename|rename-named] [--step BYTES] [--time]\n");
    return 2;
}
