// Files of many gigabytes and sets of many thousand pieces, on sparse sources so that they cost
// disk space only for what the operations write.

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;

// A sparse file of LENGTH bytes with a few marked places, so that a misplaced or lost block shows.
void MakeSparse(const std::string& path, std::uint64_t length)
{
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    fs::resize_file(path, length);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint64_t at : {std::uint64_t{0}, length / 3 + 1, length / 2 - 7, length - 9}) {
        const std::string mark = "mark@" + std::to_string(at);
        file.seekp(static_cast<std::streamoff>(std::min(at, length - mark.size())));
        file.write(mark.data(), static_cast<std::streamsize>(mark.size()));
    }
}

// A 64-bit digest of the file's bytes, read in blocks.
std::uint64_t Digest(const std::string& path, std::uint64_t* length = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t total = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        std::size_t i = 0;
        for (; i + 8 <= got; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, block.data() + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
        total += got;
    }
    if (length)
        *length = total;
    return hash;
}

bool HasSpace(const fs::path& dir, std::uint64_t bytes)
{
    struct statvfs info {};
    return statvfs(dir.c_str(), &info) == 0 && info.f_bavail * info.f_frsize > bytes;
}

// A host that keeps nothing of what it is shown, so that it adds no memory of its own.
class QuietHost : public SeparateHost {
public:
    QuietHost(std::string path, SizeChoice choice, const char* custom)
        : m_path(std::move(path)), m_choice(choice), m_custom(custom) {}
    UINT lastKind = 0;
    int boxes = 0;

    CString ReadPathText() override { return CString(m_path); }
    SizeChoice ReadSizeChoice() override { return m_choice; }
    PieceSize ReadCustomSize() override { return CustomSizeFromText(CString(m_custom)); }
    int ShowMessage(const CString&, const CString&, UINT kind) override
    {
        ++boxes;
        lastKind = kind;
        return 1;  // IDOK: the box was dismissed
    }
    std::unique_ptr<ProgressView> ShowProgress() override { return std::make_unique<Quiet>(); }

private:
    struct Quiet : ProgressView {
        void SetStatusText(CString) override {}
        void SetPercent(float) override {}
    };
    std::string m_path;
    SizeChoice m_choice;
    const char* m_custom;
};

// Runs the separate operation in a child process and returns its peak resident memory in KiB.
long SeparateInChild(const std::string& path, SizeChoice choice, const char* custom)
{
    const pid_t child = fork();
    if (child == 0) {
        QuietHost host(path, choice, custom);
        try {
            SeparateFile(host);
        } catch (...) {
            _exit(2);
        }
        _exit(host.boxes == 1 && host.lastKind == kDoneBox ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void RemovePieces(const std::string& base, long long count)
{
    for (long long i = 0; i < count; ++i)
        fs::remove(FormatPieceName(CString(base), i).str());
}

TEST(Large, FiveGibibytesSeparateAndUniteByteForByte)
{
    TempDir dir;
    if (!HasSpace(dir.path(), 11 * kGiB))
        GTEST_SKIP() << "needs 11 GiB free in " << dir.path();

    // Both runs start from the same parent, before it has read anything, so that their peaks
    // compare.
    const std::string one = dir / "one.img";
    MakeSparse(one, kGiB);
    const std::string source = dir / "five.img";
    const std::uint64_t length = 5 * kGiB;
    MakeSparse(source, length);
    const long rssOne = SeparateInChild(one, SizeChoice::zip100M, "");
    ASSERT_GT(rssOne, 0);
    RemovePieces(one, 11);
    const long rssFive = SeparateInChild(source, SizeChoice::zip100M, "");
    ASSERT_GT(rssFive, 0);
    std::cout << "peak_rss_kib separate 1GiB " << rssOne << " 5GiB " << rssFive << "\n";
    EXPECT_LE(rssFive, rssOne + 1024) << "peak memory grows with the file's size";

    std::uint64_t sourceLength = 0;
    const std::uint64_t sourceDigest = Digest(source, &sourceLength);
    ASSERT_EQ(sourceLength, length);

    const long long pieces = static_cast<long long>(length / 100000000 + 1);
    EXPECT_EQ(fs::file_size(FormatPieceName(CString(source), pieces - 1).str()), length % 100000000);
    EXPECT_FALSE(fs::exists(FormatPieceName(CString(source), pieces).str()));
    fs::remove(source);

    RecordingHost unite;
    unite.path = FormatPieceName(CString(source), 7).str();
    UniteFiles(unite);
    ASSERT_EQ(unite.boxes.size(), 1u);
    EXPECT_EQ(unite.boxes[0].text, std::to_string(pieces) + " Files United Successfully !");
    std::uint64_t unitedLength = 0;
    EXPECT_EQ(Digest(source, &unitedLength), sourceDigest);
    EXPECT_EQ(unitedLength, length);
}

// More than ten thousand pieces: named past .9999 with five digits, and joined from a piece with a
// four-digit number.
TEST(Large, TenThousandPiecesAndMore)
{
    TempDir dir;
    if (!HasSpace(dir.path(), 3 * kGiB))
        GTEST_SKIP() << "needs 3 GiB free in " << dir.path();
    const std::string source = dir / "many";
    const std::uint64_t length = 10001ull * 100000 + 4321;
    MakeSparse(source, length);
    const std::uint64_t digest = Digest(source);

    ASSERT_GT(SeparateInChild(source, SizeChoice::custom, "100000"), 0);
    EXPECT_EQ(fs::file_size(source + ".9999"), 100000u);
    EXPECT_EQ(fs::file_size(source + ".10000"), 100000u);
    EXPECT_EQ(fs::file_size(source + ".10001"), 4321u);
    EXPECT_FALSE(fs::exists(source + ".10002"));
    fs::remove(source);

    RecordingHost unite;
    unite.path = source + ".0042";
    UniteFiles(unite);
    ASSERT_EQ(unite.boxes.size(), 1u);
    EXPECT_EQ(unite.boxes[0].text, "10002 Files United Successfully !");
    EXPECT_EQ(Digest(source), digest);
}

}  // namespace
