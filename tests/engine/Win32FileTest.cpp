// The files library on Windows, on real files: what Windows itself does differently (share modes,
// device names, read-only files, UTF-16 names, reparse points). The files are made and checked with
// the system's own W functions, never through the framework under test.

#include "files/CFile.h"
#include "Messages.h"
#include "files/NativeFiles.h"
#include "Separate.h"
#include "Unite.h"
#include "base/win32/Unicode.h"
#include "../support/RecordingHost.h"

#include <windows.h>
#include <winioctl.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A fresh folder under the system's temporary folder, removed with its files when the object goes.
class WideTempDir {
public:
    WideTempDir()
    {
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
        if (length == 0 || length > MAX_PATH)
            std::abort();
        for (unsigned attempt = 0;; ++attempt) {
            m_path = std::wstring(base) + L"parvolo-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
                   + std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
            if (::CreateDirectoryW(m_path.c_str(), nullptr))
                break;
            if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
                std::abort();
        }
    }
    ~WideTempDir() { RemoveTree(m_path); }
    WideTempDir(const WideTempDir&) = delete;
    WideTempDir& operator=(const WideTempDir&) = delete;

    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
    const std::wstring& path() const { return m_path; }

    // The names in the folder, as the system lists them.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((m_path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

private:
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                const DWORD attributes = found.dwFileAttributes;
                // A link or junction goes by itself, never with what it points to.
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    RemoveTree(path);
                else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ::RemoveDirectoryW(path.c_str());
                else
                    ::DeleteFileW(path.c_str());
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};

std::string Utf8(const std::wstring& name) { return Utf8FromWide(name); }

void Put(const std::wstring& name, const std::string& bytes)
{
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    ::CloseHandle(file);
}

// The bytes of NAME, or "<absent>" when it cannot be read.
std::string Get(const std::wstring& name)
{
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<absent>";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& name) { return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The piece numbered N of PATH, as the pieces are named.
std::wstring PieceOf(const std::wstring& path, int n)
{
    wchar_t suffix[16];
    swprintf(suffix, 16, L".%04d", n);
    return path + suffix;
}

class Win32FileTest : public testing::Test {
protected:
    WideTempDir dir;
};

// Another program that has a file open without sharing shuts the files library out of it: no open
// of any kind succeeds, and the open for writing truncates nothing. Also when the other program
// lets others read: the framework shares nothing, so it never opens beside it.
TEST_F(Win32FileTest, AFileHeldByAnotherProgramIsRefusedAndNotTruncated)
{
    const std::wstring name = dir / L"held.bin";
    Put(name, "precious bytes");

    for (const DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        const HANDLE other = ::CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
            CFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(Utf8(name).c_str(), mode, &error)) << "share " << share << " mode " << mode;
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation) << error.GetErrorMessage().str();
            EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
        }
        ::CloseHandle(other);
        EXPECT_EQ(Get(name), "precious bytes") << "share " << share;
    }

    // Once the other program has let go, the file opens.
    CFile file;
    EXPECT_TRUE(file.Open(Utf8(name).c_str(), CFile::modeRead));
}

// While the files library has a file open (share mode 0), no other program can open it, not even
// to read it.
TEST_F(Win32FileTest, AFileTheLayerHoldsIsSharedWithNoOtherProgram)
{
    const std::wstring name = dir / L"mine.bin";
    Put(name, "mine");
    for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
        CFile file;
        ASSERT_TRUE(file.Open(Utf8(name).c_str(), mode));
        const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const HANDLE other = ::CreateFileW(name.c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "mode " << mode;
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        // Nor delete or rename it.
        EXPECT_FALSE(::DeleteFileW(name.c_str()));
        EXPECT_FALSE(::MoveFileW(name.c_str(), (dir / L"moved.bin").c_str()));
    }
}

// Devices are no files: the console, NUL, the serial and printer ports, pipes, in every spelling
// Windows accepts (any folder, any extension, any case), and the device namespace. Neither kind of
// open takes them, nothing is created for them, and the report says that they are no regular file.
TEST_F(Win32FileTest, DeviceNamesAreRefusedAsNoRegularFile)
{
    const std::wstring pipe = L"\\\\.\\pipe\\parvolo-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                             1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    const std::vector<std::wstring> devices = {
        L"NUL", L"nul", L"CON", L"con.txt", L"AUX", L"PRN", L"COM1", L"lpt9.bin", L"CONOUT$", L"CONIN$",
        dir / L"nul", dir / L"NUL.txt", dir / L"Con .bin", dir / L"com3", L"C:nul", L"nul:", pipe,
        L"\\\\.\\NUL", L"//./nul", L"\\\\?\\GLOBALROOT\\Device\\Null", L"\\??\\pipe\\parvolo-none"};
    for (const std::wstring& device : devices) {
        for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
            CFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(Utf8(device).c_str(), mode, &error)) << Utf8(device) << " mode " << mode;
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(error.m_cause, CFileException::notARegularFile) << error.GetErrorMessage().str();
        }
    }
    EXPECT_TRUE(dir.Names().empty());
    // The pipe's server saw no client: a wait for one is still pending (a client that came and
    // went would end it at once with ERROR_NO_DATA).
    OVERLAPPED waiting {};
    waiting.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(::ConnectNamedPipe(server, &waiting));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_IO_PENDING));
    ::CancelIo(server);
    ::CloseHandle(server);
    ::CloseHandle(waiting.hEvent);

    // The primitives refuse them before anything is opened.
    files::FileFacts facts;
    EXPECT_EQ(files::NativeFiles::Current().Look(files::kNoFile, "NUL", true, facts), 0);
    EXPECT_EQ(facts.kind, files::FileKind::other);
}

// A folder is not a file: it opens neither way, and stays as it was.
TEST_F(Win32FileTest, AFolderIsRefused)
{
    const std::wstring folder = dir / L"folder";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    Put(folder + L"\\inside", "kept");
    for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(Utf8(folder).c_str(), mode, &error)) << "mode " << mode;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_NE(error.m_cause, CFileException::none);
    }
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Get(folder + L"\\inside"), "kept");
}

// A read-only file is not written over: the open for writing fails as access denied and the file
// keeps its bytes. It still opens for reading.
TEST_F(Win32FileTest, AReadOnlyFileCannotBeCreatedOver)
{
    const std::wstring name = dir / L"readonly.bin";
    Put(name, "read only");
    ASSERT_TRUE(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));

    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(Utf8(name).c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied) << error.GetErrorMessage().str();
    EXPECT_EQ(Get(name), "read only");
    EXPECT_TRUE(file.Open(Utf8(name).c_str(), CFile::modeRead));
}

// Names are Unicode: a name with letters of several scripts and a character beyond the Basic
// Multilingual Plane (a surrogate pair in UTF-16) is created under exactly that name, and reads
// back through it.
TEST_F(Win32FileTest, AUnicodeNameRoundTrips)
{
    const std::wstring leaf = L"R\u00E9sum\u00E9 \u0416\u0443\u043A \u6587\u5B57 \U0001F600.bin";
    const std::string name = Utf8(dir / leaf);
    {
        CFile file;
        ASSERT_TRUE(file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("unicode", 7);
        file.Close();
    }
    EXPECT_EQ(dir.Names(), std::vector<std::wstring> {leaf});
    EXPECT_EQ(Get(dir / leaf), "unicode");

    CFile file;
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead));
    char bytes[16] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 7u);
    EXPECT_EQ(std::string(bytes, 7), "unicode");
}

// A name that is not UTF-8 is refused, never opened as whatever its replacement characters spell.
TEST_F(Win32FileTest, ANameThatIsNotUtf8IsRefused)
{
    const std::wstring replaced = dir / L"bad\uFFFD.bin";
    Put(replaced, "another file");
    const std::string name = Utf8(dir / L"bad") + "\xFF.bin";
    for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(name.c_str(), mode, &error)) << "mode " << mode;
        EXPECT_EQ(error.m_cause, CFileException::badPath);
    }
    EXPECT_EQ(Get(replaced), "another file");
}

// A separate and a unite of a file in a folder with a Unicode name: the pieces carry the name,
// and the united file is the source byte for byte.
TEST_F(Win32FileTest, SeparateAndUniteWithUnicodeNames)
{
    const std::wstring folder = dir / L"\u00C4rger \u0394\u03B5\u03BB\u03C4\u03AF\u03BF";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring source = folder + L"\\\u65E5\u672C.dat";
    std::string bytes(250000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 5);
    Put(source, bytes);

    RecordingHost separate;
    separate.path = Utf8(source);
    separate.sizeChoice = SizeChoice::custom;
    separate.customText = "100000";
    SeparateFile(separate);
    ASSERT_EQ(separate.Boxes(), std::vector<std::string> {Box("3 Files Created Successfully !",
                                                              "Separation Sucessfull !", kDoneBox)});
    EXPECT_EQ(Get(PieceOf(source, 0)), bytes.substr(0, 100000));
    EXPECT_EQ(Get(PieceOf(source, 2)), bytes.substr(200000));

    ASSERT_TRUE(::DeleteFileW(source.c_str()));
    RecordingHost unite;
    unite.path = Utf8(PieceOf(source, 1));
    UniteFiles(unite);
    ASSERT_EQ(unite.Boxes(), std::vector<std::string> {Box("3 Files United Successfully !", "Uniting Successfull !",
                                                           kDoneBox)});
    EXPECT_EQ(Get(source), bytes);
}

// Lengths beyond 4 GiB are told in full (the file is sparse where the file system allows).
TEST_F(Win32FileTest, LengthsAreSixtyFourBits)
{
    const std::wstring name = dir / L"large.bin";
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end {};
    end.QuadPart = (std::int64_t {5} << 30) + 3;
    const bool grown = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    if (!grown)
        GTEST_SKIP() << "no room for a file of 5 GiB here";

    CFile opened;
    ASSERT_TRUE(opened.Open(Utf8(name).c_str(), CFile::modeRead));
    EXPECT_EQ(opened.GetLength(), ULONGLONG((std::uint64_t {5} << 30) + 3));
}

// Which file a name reaches: the same through a hard link, from the name and from the open file,
// and another for another file.
TEST_F(Win32FileTest, IdentityIsTheFileNotTheName)
{
    const std::wstring name = dir / L"one.bin";
    Put(name, "one");
    Put(dir / L"two.bin", "two");
    ASSERT_TRUE(::CreateHardLinkW((dir / L"also-one.bin").c_str(), name.c_str(), nullptr));

    files::NativeFiles& files = files::NativeFiles::Current();
    files::FileFacts one;
    files::FileFacts alsoOne;
    files::FileFacts two;
    ASSERT_EQ(files.Look(files::kNoFile, Utf8(name).c_str(), true, one), 0);
    ASSERT_EQ(files.Look(files::kNoFile, Utf8(dir / L"also-one.bin").c_str(), false, alsoOne), 0);
    ASSERT_EQ(files.Look(files::kNoFile, Utf8(dir / L"two.bin").c_str(), true, two), 0);
    EXPECT_EQ(one.kind, files::FileKind::regular);
    EXPECT_NE(one.identity, files::FileIdentity {});
    EXPECT_EQ(one.identity, alsoOne.identity);
    EXPECT_NE(one.identity, two.identity);

    files::FileHandle handle = files::kNoFile;
    ASSERT_EQ(files.OpenForReading(files::kNoFile, Utf8(name).c_str(), false, handle), 0);
    files::FileFacts described;
    EXPECT_EQ(files.Describe(handle, described), 0);
    EXPECT_EQ(files.Close(handle), 0);
    EXPECT_EQ(described.kind, files::FileKind::regular);
    EXPECT_EQ(described.identity, one.identity);

    // The name of a file that another program holds without sharing is told all the same.
    const HANDLE other =
        ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    files::FileFacts held;
    EXPECT_EQ(files.Look(files::kNoFile, Utf8(name).c_str(), false, held), 0);
    ::CloseHandle(other);
    EXPECT_EQ(held.kind, files::FileKind::regular);
    EXPECT_EQ(held.identity, one.identity);

    // A folder is told as one.
    files::FileFacts folder;
    ASSERT_EQ(files.Look(files::kNoFile, Utf8(dir.path()).c_str(), true, folder), 0);
    EXPECT_EQ(folder.kind, files::FileKind::directory);
}

// The system's texts for its errors, as the reports quote them: one line, no final full stop.
TEST_F(Win32FileTest, ReportsQuoteTheSystemsText)
{
    const std::string name = Utf8(dir / L"missing.bin");
    CFile file;
    CFileException error;
    ASSERT_FALSE(file.Open(name.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    const std::string message = error.GetErrorMessage().str();
    EXPECT_EQ(message.rfind("Could not open \"" + name + "\": the file was not found (", 0), 0u) << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - 2), ").") << message;
    EXPECT_EQ(message.find(".)"), std::string::npos) << message;

    for (const files::OsError code : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL, ERROR_CRC}) {
        const std::string text = files::ErrorText(code).str();
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
        EXPECT_NE(text.back(), '.') << code;
    }
}

// A name to be written that is a symbolic link is not followed: writing fails, dangling or not,
// and the file it points to stays unchanged (nothing is created where a dangling one points).
// Reading follows it.
TEST_F(Win32FileTest, ASymbolicLinkIsNotWrittenThrough)
{
    const std::wstring target = dir / L"target.bin";
    Put(target, "not yours");
    const std::wstring link = dir / L"link.bin";
    const std::wstring dangling = dir / L"dangling.bin";
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    ::CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged);
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system makes no symbolic links here";
    ASSERT_TRUE(::CreateSymbolicLinkW(dangling.c_str(), (dir / L"nowhere.bin").c_str(), kUnprivileged));

    for (const std::wstring& name : {link, dangling}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(Utf8(name).c_str(), CFile::modeCreate | CFile::modeWrite, &error)) << Utf8(name);
        EXPECT_NE(error.m_cause, CFileException::none);
    }
    EXPECT_EQ(Get(target), "not yours");
    EXPECT_FALSE(Exists(dir / L"nowhere.bin"));

    CFile file;
    ASSERT_TRUE(file.Open(Utf8(link).c_str(), CFile::modeRead));
    char bytes[16] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 9u);
}

// A junction named like a file to be written is neither written nor followed: the open fails and
// the folder it points to stays as it was.
TEST_F(Win32FileTest, AJunctionIsNotWrittenThrough)
{
    const std::wstring folder = dir / L"folder";
    const std::wstring junction = dir / L"junction";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(junction.c_str(), nullptr));
    Put(folder + L"\\inside", "kept");

    // A mount point's reparse data: the target as an NT name, then an empty name to show.
    struct MountPoint {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD targetOffset, targetLength, shownOffset, shownLength;
        wchar_t names[MAX_PATH * 2];
    } data {};
    const std::wstring target = L"\\??\\" + folder;
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.names, target.c_str(), target.size() * sizeof(wchar_t));
    data.targetLength = static_cast<WORD>(target.size() * sizeof(wchar_t));
    data.shownOffset = static_cast<WORD>(data.targetLength + sizeof(wchar_t));
    data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + data.shownOffset + sizeof(wchar_t));
    const HANDLE handle = ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0,
                                        &returned, nullptr);
    ::CloseHandle(handle);
    if (!made)
        GTEST_SKIP() << "this system makes no junctions here (error " << ::GetLastError() << ")";

    for (const UINT mode : {UINT(CFile::modeCreate | CFile::modeWrite), UINT(CFile::modeRead)}) {
        CFile file;
        EXPECT_FALSE(file.Open(Utf8(junction).c_str(), mode)) << "mode " << mode;
    }
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Get(folder + L"\\inside"), "kept");
    files::FileFacts facts;
    ASSERT_EQ(files::NativeFiles::Current().Look(files::kNoFile, Utf8(junction).c_str(), false, facts), 0);
    EXPECT_EQ(facts.kind, files::FileKind::link);
}

// Another program that has a piece open, even sharing everything, does not end the set: the piece
// cannot be opened without sharing, which is a file error of that piece once the other program has
// kept it open past the time a piece in use is tried again; no done box, and the file under the
// base name keeps its bytes.
TEST_F(Win32FileTest, APieceThatAnotherProgramHoldsIsAFileErrorNotTheEndOfTheSet)
{
    const std::wstring base = dir / L"mid.bin";
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), std::string(100000, static_cast<char>('a' + i)));
    Put(base, "the complete older file");
    const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE other = ::CreateFileW(PieceOf(base, 1).c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    RecordingHost host;
    host.path = Utf8(PieceOf(base, 0));
    try {
        UniteFiles(host);
        ADD_FAILURE() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName.str(), Utf8(PieceOf(base, 1)));
        EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
    ::CloseHandle(other);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Get(base), "the complete older file");
}

// A united file that another program holds is not replaced: the run reports it before anything is
// written, and the file keeps its bytes. A read-only file under the base name is refused the same
// way, and so is a read-only stale piece under the name of an empty last piece.
TEST_F(Win32FileTest, FilesThatCannotBeWrittenAreReportedAndKeepTheirBytes)
{
    const std::wstring base = dir / L"set.bin";
    for (int i = 0; i < 2; ++i)
        Put(PieceOf(base, i), std::string(100000, static_cast<char>('a' + i)));
    Put(base, "older");
    for (const bool readOnly : {false, true}) {
        HANDLE other = INVALID_HANDLE_VALUE;
        if (readOnly)
            ASSERT_TRUE(::SetFileAttributesW(base.c_str(), FILE_ATTRIBUTE_READONLY));
        else
            other = ::CreateFileW(base.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        RecordingHost host;
        host.path = Utf8(PieceOf(base, 1));
        EXPECT_THROW(UniteFiles(host), CFileException) << "read-only " << readOnly;
        EXPECT_TRUE(host.boxes.empty());
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        EXPECT_EQ(Get(base), "older");
    }

    const std::wstring source = dir / L"exact.bin";
    Put(source, std::string(200000, 's'));
    Put(PieceOf(source, 2), "stale piece");
    ASSERT_TRUE(::SetFileAttributesW(PieceOf(source, 2).c_str(), FILE_ATTRIBUTE_READONLY));
    RecordingHost host;
    host.path = Utf8(source);
    host.sizeChoice = SizeChoice::custom;
    host.customText = "100000";
    try {
        SeparateFile(host);
        ADD_FAILURE() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName.str(), Utf8(PieceOf(source, 2)));
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Get(PieceOf(source, 2)), "stale piece");
}

// A host that runs ON_STATUS(N) each time a piece's status text N (from 0) is shown, while the
// operation has that piece's file open: a moment in the middle of the run.
class PausingHost : public RecordingHost {
public:
    std::function<void(int)> onStatus;

    std::unique_ptr<ProgressView> ShowProgress() override
    {
        RecordingHost::ShowProgress();
        return std::make_unique<Progress>(*this);
    }

private:
    class Progress : public ProgressView {
    public:
        explicit Progress(PausingHost& host) : m_host(host) {}
        void SetStatusText(CString /*text*/) override
        {
            if (m_host.onStatus)
                m_host.onStatus(m_statuses);
            ++m_statuses;
        }
        void SetPercent(float /*percent*/) override {}

    private:
        PausingHost& m_host;
        int m_statuses = 0;
    };
};

// The names in DIR that begin with the framework's temporary prefix.
std::vector<std::wstring> Temporaries(const WideTempDir& dir)
{
    std::vector<std::wstring> found;
    for (const std::wstring& name : dir.Names()) {
        if (name.rfind(L".parvolo-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

std::string Pattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(((i + seed) * 7919) >> 5);
    return bytes;
}

void SeparateAt(const std::wstring& source, const char* size, RecordingHost& host)
{
    host.path = Utf8(source);
    host.sizeChoice = SizeChoice::custom;
    host.customText = size;
    SeparateFile(host);
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[4096] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// Run in a child process by TerminatedPartWayLeavesNoNewFile, never on its own: the operation
// that PARVOLO_CHILD_OPERATION names on PARVOLO_CHILD_PATH, which says "ready" once its third
// piece is open and then waits to be ended.
TEST(Win32FileChild, DISABLED_RunUntilTerminated)
{
    const std::wstring operation = Environment(L"PARVOLO_CHILD_OPERATION");
    const std::wstring path = Environment(L"PARVOLO_CHILD_PATH");
    ASSERT_FALSE(path.empty());
    PausingHost host;
    host.onStatus = [](int n) {
        if (n == 2) {
            std::fputs("\nready\n", stdout);
            std::fflush(stdout);
            ::Sleep(INFINITE);
        }
    };
    if (operation == L"separate") {
        SeparateAt(path, "100000", host);
    } else {
        host.path = Utf8(path);
        UniteFiles(host);
    }
}

// A run ended part way by TerminateProcess (End task, logoff) leaves no temporary and no false
// set: a unite leaves no united file, a separate no piece 0000; and the next run then does the
// whole work.
TEST_F(Win32FileTest, TerminatedPartWayLeavesNoNewFile)
{
    const std::string bytes = Pattern(450000, 3);
    for (const std::wstring operation : {L"unite", L"separate"}) {
        SCOPED_TRACE(Utf8(operation));
        WideTempDir folder;
        const std::wstring source = folder / L"whole.bin";
        if (operation == L"unite") {
            for (int i = 0; i < 5; ++i)
                Put(PieceOf(source, i), bytes.substr(i * 100000, 100000));
        } else {
            Put(source, bytes);
        }
        const std::vector<std::wstring> before = folder.Names();

        ::SetEnvironmentVariableW(L"PARVOLO_CHILD_OPERATION", operation.c_str());
        ::SetEnvironmentVariableW(L"PARVOLO_CHILD_PATH", operation == L"unite" ? PieceOf(source, 0).c_str() : source.c_str());
        wchar_t self[MAX_PATH + 1] = {};
        ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=Win32FileChild.DISABLED_RunUntilTerminated";
        SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherit, 0));
        ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writer;
        startup.hStdError = writer;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION child {};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                     &child));
        ::CloseHandle(writer);
        std::string said;
        char block[256];
        DWORD got = 0;
        while (said.find("\nready\n") == std::string::npos && said.find("\r\nready") == std::string::npos
               && ::ReadFile(reader, block, sizeof block, &got, nullptr) && got > 0)
            said.append(block, got);
        EXPECT_NE(said.find("ready"), std::string::npos) << said;
        // Part way: the operation's temporaries are there (a separate's pieces made so far, which
        // wait for their names until the set is whole), and they are no files that anyone can
        // open.
        const std::vector<std::wstring> temporaries = Temporaries(folder);
        if (operation == L"unite")
            EXPECT_EQ(temporaries.size(), 1u);
        else
            EXPECT_GE(temporaries.size(), 2u);
        // Nothing under the set's names yet.
        EXPECT_EQ(folder.Names().size(), before.size() + temporaries.size());
        for (const std::wstring& name : temporaries)
            EXPECT_EQ(Get(folder / name), "<absent>") << Utf8(name);

        EXPECT_TRUE(::TerminateProcess(child.hProcess, 1));
        ::WaitForSingleObject(child.hProcess, INFINITE);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
        ::CloseHandle(reader);

        EXPECT_TRUE(Temporaries(folder).empty());
        if (operation == L"unite")
            EXPECT_FALSE(Exists(source));
        else
            EXPECT_FALSE(Exists(PieceOf(source, 0)));

        RecordingHost again;
        if (operation == L"unite") {
            again.path = Utf8(PieceOf(source, 0));
            UniteFiles(again);
            EXPECT_EQ(Get(source), bytes);
        } else {
            SeparateAt(source, "100000", again);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Get(PieceOf(source, i)), bytes.substr(i * 100000, 100000)) << i;
            EXPECT_FALSE(Exists(PieceOf(source, 5)));
        }
        EXPECT_EQ(again.boxes.size(), 1u);
        EXPECT_TRUE(Temporaries(folder).empty());
        EXPECT_GE(folder.Names().size(), before.size());
    }
    ::SetEnvironmentVariableW(L"PARVOLO_CHILD_OPERATION", nullptr);
    ::SetEnvironmentVariableW(L"PARVOLO_CHILD_PATH", nullptr);
}

// While a unite writes, another program (a scanner, an indexer) cannot open, remove or rename its
// temporary, nor the file it is to replace, nor move the folder away; the run then finishes and
// leaves the united file and nothing else.
TEST_F(Win32FileTest, AnotherProgramCannotReachTheFilesOfARun)
{
    const std::wstring folder = dir / L"set";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring base = folder + L"\\data.bin";
    const std::string bytes = Pattern(300000, 5);
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), bytes.substr(i * 100000, 100000));
    Put(base, "the older file");

    PausingHost host;
    host.path = Utf8(PieceOf(base, 0));
    bool checked = false;
    host.onStatus = [&](int n) {
        if (n != 1)
            return;
        checked = true;
        std::vector<std::wstring> temporaries;
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((folder + L"\\.parvolo-*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do
            temporaries.push_back(folder + L"\\" + found.cFileName);
        while (::FindNextFileW(search, &found));
        ::FindClose(search);
        ASSERT_EQ(temporaries.size(), 1u);
        const std::wstring& temporary = temporaries.front();
        const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        for (const std::wstring& name : {temporary, base}) {
            const HANDLE other =
                ::CreateFileW(name.c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(other, INVALID_HANDLE_VALUE) << Utf8(name);
            if (other != INVALID_HANDLE_VALUE)
                ::CloseHandle(other);
            EXPECT_FALSE(::DeleteFileW(name.c_str())) << Utf8(name);
            EXPECT_FALSE(::MoveFileW(name.c_str(), (dir / L"taken").c_str())) << Utf8(name);
        }
        EXPECT_FALSE(::MoveFileW(folder.c_str(), (dir / L"moved").c_str()));
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    };
    UniteFiles(host);
    EXPECT_TRUE(checked);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(Get(base), bytes);
    EXPECT_FALSE(Exists(dir / L"taken"));
    EXPECT_FALSE(Exists(dir / L"moved"));
    std::vector<std::wstring> left;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    do
        left.push_back(found.cFileName);
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::wstring> {L".", L"..", L"data.bin", L"data.bin.0000", L"data.bin.0001",
                                                 L"data.bin.0002"}));
}

// A file that another program puts under the base name while a unite runs, where there was none
// at the start, is kept: the run fails naming it and leaves nothing of its own.
TEST_F(Win32FileTest, AFileThatAppearsUnderTheNameMeanwhileIsKept)
{
    const std::wstring base = dir / L"late.bin";
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), std::string(100000, static_cast<char>('a' + i)));
    PausingHost host;
    host.path = Utf8(PieceOf(base, 0));
    host.onStatus = [&](int n) {
        if (n == 1)
            Put(base, "another program's file");
    };
    try {
        UniteFiles(host);
        ADD_FAILURE() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::nameTaken) << e.GetErrorMessage().str();
        EXPECT_EQ(e.m_strFileName.str(), Utf8(base));
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Get(base), "another program's file");
    EXPECT_TRUE(Temporaries(dir).empty());
    EXPECT_EQ(dir.Names().size(), 4u);
}

// A second separate of a shorter file over an older, longer set takes the older set's tail away:
// the set on disk is exactly the new one, and it unites into the new file.
TEST_F(Win32FileTest, ASecondSeparateOverAnOlderLongerSetLeavesNoTail)
{
    const std::wstring source = dir / L"F";
    Put(source, Pattern(700000, 1));
    RecordingHost first;
    SeparateAt(source, "100000", first);
    ASSERT_TRUE(Exists(PieceOf(source, 6)));

    const std::string shorter = Pattern(250000, 2);
    Put(source, shorter);
    RecordingHost second;
    try {
        SeparateAt(source, "100000", second);
    } catch (const CFileException& e) {
        FAIL() << e.GetErrorMessage().str();
    }
    EXPECT_EQ(second.Boxes(), std::vector<std::string> {Box("3 Files Created Successfully !",
                                                            "Separation Sucessfull !", kDoneBox)});
    for (int i = 3; i <= 6; ++i)
        EXPECT_FALSE(Exists(PieceOf(source, i))) << i;
    EXPECT_TRUE(Temporaries(dir).empty());

    ASSERT_TRUE(::DeleteFileW(source.c_str()));
    RecordingHost unite;
    unite.path = Utf8(PieceOf(source, 2));
    UniteFiles(unite);
    EXPECT_EQ(unite.Boxes(), std::vector<std::string> {Box("3 Files United Successfully !", "Uniting Successfull !",
                                                           kDoneBox)});
    EXPECT_EQ(Get(source), shorter);
}

// A replaced file keeps its hidden and system attributes; a file under a name that was free gets
// neither, although its temporary was hidden while it was written.
TEST_F(Win32FileTest, AReplacedFileKeepsItsHiddenAndSystemAttributes)
{
    struct Case {
        const wchar_t* name;
        bool old;
        DWORD attributes;
    };
    const Case cases[] = {
        {L"new.bin", false, 0},
        {L"plain.bin", true, 0},
        {L"hidden.bin", true, FILE_ATTRIBUTE_HIDDEN},
        {L"system.bin", true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Case& c : cases) {
        const std::wstring name = dir / c.name;
        if (c.old)
            Put(name, "old");
        if (c.old && c.attributes != 0) {
            ASSERT_TRUE(::SetFileAttributesW(name.c_str(), c.attributes));
        }
        CFile file;
        ASSERT_TRUE(file.Open(Utf8(name).c_str(), CFile::modeCreate | CFile::modeWrite)) << Utf8(name);
        file.Write("new", 3);
        file.Close();
        EXPECT_EQ(Get(name), "new") << Utf8(name);
        const DWORD now = ::GetFileAttributesW(name.c_str());
        EXPECT_EQ(now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), c.attributes) << Utf8(name);
        EXPECT_EQ(now & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 0u) << Utf8(name);
    }
    EXPECT_TRUE(Temporaries(dir).empty());
    EXPECT_EQ(dir.Names().size(), std::size(cases));
}

// A base name that is only the short (8.3) name that Windows made up for a file with a long name
// is not that file's name: writing it is refused, and the long-named file keeps its bytes.
TEST_F(Win32FileTest, AShortNameOfAnotherFileIsRefused)
{
    const std::wstring longName = dir / L"A long name of the board.document";
    Put(longName, "the board's file");
    wchar_t shortName[MAX_PATH + 1] = {};
    const DWORD length = ::GetShortPathNameW(longName.c_str(), shortName, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring alias = dir / std::wstring(std::wstring_view(shortName).substr(std::wstring_view(shortName).rfind(L'\\') + 1));
    if (alias == longName)
        GTEST_SKIP() << "this volume makes no short names";
    ASSERT_EQ(Get(alias), "the board's file");

    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(Utf8(alias).c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::shortName) << error.GetErrorMessage().str();

    // As the base name of a set.
    for (int i = 0; i < 2; ++i)
        Put(PieceOf(alias, i), std::string(1000, 'p'));
    RecordingHost host;
    host.path = Utf8(PieceOf(alias, 0));
    EXPECT_THROW(UniteFiles(host), CFileException);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Get(longName), "the board's file");
    EXPECT_TRUE(Temporaries(dir).empty());

    // The long name itself is written as ever.
    ASSERT_TRUE(file.Open(Utf8(longName).c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(Get(longName), "new");
}

// A folder whose path is close to MAX_PATH: the temporary's path is longer than the base name's
// and beyond MAX_PATH, and the separate and the unite work all the same.
TEST_F(Win32FileTest, AFolderNearTheLengthLimitWorks)
{
    std::wstring folder = dir.path();
    while (folder.size() < 245) {
        folder += L"\\" + std::wstring(std::min<std::size_t>(40, 245 - folder.size() - 1), L'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << ::GetLastError();
    }
    ASSERT_EQ(folder.size(), 245u);
    const std::wstring source = folder + L"\\a";
    const std::string bytes = Pattern(250000, 4);
    Put(L"\\\\?\\" + source, bytes);

    RecordingHost separate;
    SeparateAt(source, "100000", separate);
    EXPECT_EQ(separate.Boxes(), std::vector<std::string> {Box("3 Files Created Successfully !",
                                                              "Separation Sucessfull !", kDoneBox)});
    EXPECT_EQ(Get(L"\\\\?\\" + PieceOf(source, 2)), bytes.substr(200000));

    ASSERT_TRUE(::DeleteFileW((L"\\\\?\\" + source).c_str()));
    RecordingHost unite;
    unite.path = Utf8(PieceOf(source, 0));
    UniteFiles(unite);
    EXPECT_EQ(unite.Boxes(), std::vector<std::string> {Box("3 Files United Successfully !", "Uniting Successfull !",
                                                           kDoneBox)});
    EXPECT_EQ(Get(L"\\\\?\\" + source), bytes);
}

// A folder that moves with its parent while a unite runs in it (Windows refuses that move while
// files in it are open; Wine allows it): the run never takes the pieces after the move for
// missing, which would end the set early and replace the file with part of it. It fails with a
// file error, shows no done box, and the united file does not appear.
TEST_F(Win32FileTest, AFolderMovedDuringAUniteIsNoEndOfTheSet)
{
    const std::wstring parent = dir / L"parent";
    const std::wstring moved = dir / L"moved";
    ASSERT_TRUE(::CreateDirectoryW(parent.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((parent + L"\\set").c_str(), nullptr));
    const std::wstring base = parent + L"\\set\\data.bin";
    const std::string bytes = Pattern(300000, 6);
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), bytes.substr(i * 100000, 100000));

    PausingHost host;
    host.path = Utf8(PieceOf(base, 0));
    bool movedAway = false;
    host.onStatus = [&](int n) {
        if (n == 1)
            movedAway = ::MoveFileW(parent.c_str(), moved.c_str());
    };
    bool failed = false;
    try {
        UniteFiles(host);
    } catch (const CFileException& e) {
        failed = true;
        EXPECT_NE(e.m_cause, CFileException::fileNotFound) << e.GetErrorMessage().str();
    }
    if (movedAway) {
        EXPECT_TRUE(failed);
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_FALSE(Exists(moved + L"\\set\\data.bin"));
        EXPECT_FALSE(Exists(base));
    } else {
        EXPECT_FALSE(failed);
        EXPECT_EQ(Get(base), bytes);
    }
}

bool KeepsStreams(const std::wstring& folder)
{
    const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD flags = 0;
    const bool got = ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    ::CloseHandle(handle);
    return got && (flags & FILE_NAMED_STREAMS) != 0;
}

// The united file of downloaded pieces is as downloaded as they are: it gets piece 0000's mark of
// the web (its Zone.Identifier stream). Where the volume keeps no streams (FAT, Wine) there is
// none to give, and no file "name:Zone.Identifier" is made beside it either.
TEST_F(Win32FileTest, TheUnitedFileGetsTheMarkOfTheWebOfPieceZero)
{
    const std::wstring base = dir / L"setup.exe";
    for (int i = 0; i < 2; ++i)
        Put(PieceOf(base, i), std::string(1000, static_cast<char>('a' + i)));
    const bool streams = KeepsStreams(dir.path());
    const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/setup.exe.0000\r\n";
    if (streams)
        Put(PieceOf(base, 0) + L":Zone.Identifier", zone);

    RecordingHost host;
    host.path = Utf8(PieceOf(base, 0));
    UniteFiles(host);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(Get(base), std::string(1000, 'a') + std::string(1000, 'b'));
    EXPECT_EQ(dir.Names().size(), 3u);
    if (!streams)
        GTEST_SKIP() << "this volume keeps no named streams (Wine keeps none)";
    EXPECT_EQ(Get(base + L":Zone.Identifier"), zone);
}

// A replaced file's DACL goes to the file that replaces it: nobody it kept out gets in. Wine
// keeps permissions as Unix mode bits, which no DACL copy can keep: there the test has nothing to
// show.
TEST_F(Win32FileTest, AReplacedFileKeepsItsDacl)
{
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine keeps no DACL of a file's own";
    const std::wstring name = dir / L"private.bin";
    Put(name, "old");
    // Only the owner and the system, and nothing inherited from the folder.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1,
                                                                       &wanted, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted));
    std::wstring path = name;
    ASSERT_EQ(::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      dacl, nullptr),
              DWORD(ERROR_SUCCESS));
    ::LocalFree(wanted);
    auto daclText = [&] {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL got = nullptr;
        if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &got,
                                    nullptr, &descriptor) != ERROR_SUCCESS)
            return std::wstring(L"<none>");
        wchar_t* text = nullptr;
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr);
        std::wstring result = text ? text : L"";
        ::LocalFree(text);
        ::LocalFree(descriptor);
        return result;
    };
    const std::wstring before = daclText();

    CFile file;
    ASSERT_TRUE(file.Open(Utf8(name).c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(Get(name), "new");
    EXPECT_EQ(daclText(), before);
}

}  // namespace

// A name may hold a lone surrogate, which NTFS allows. It comes from a field, a drop or the
// open-file dialog through the same conversion, and back to the system unit for unit; a name that
// the conversion cannot have made is refused as a bad path. Distinct names stay distinct.
TEST_F(Win32FileTest, NamesConvertLosslesslyOrAreRefused)
{
    const std::wstring names[] = {
        L"plain", L"s\xD800.bin", L"s\xFFFD.bin", L"\xDC00", L"\xDBFF\xDBFF", L"\xDC00\xD800", L"end\xD83D",
        L"\xD83D\xDE00", L"\xD83D\xD83D\xDE00\xDE00", L"Gr\u00F6\u00DFe \u65E5\u672C",
    };
    std::vector<std::string> converted;
    for (const std::wstring& name : names) {
        const std::string utf8 = Utf8FromWide(name);
        std::wstring back;
        EXPECT_TRUE(ExactWideFromUtf8(utf8, back)) << utf8;
        EXPECT_EQ(back, name) << utf8;
        EXPECT_EQ(WideFromUtf8(utf8), name) << utf8;
        EXPECT_EQ(std::count(converted.begin(), converted.end(), utf8), 0) << utf8;
        converted.push_back(utf8);
    }
    EXPECT_EQ(Utf8FromWide(L"s\xD800.bin"), "s\xED\xA0\x80.bin");
    EXPECT_EQ(Utf8FromWide(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");

    struct Refused {
        const char* what;
        std::string bytes;
    };
    const Refused refused[] = {
        {"a byte of another encoding", "bad\xFF.bin"},
        {"a pair as two sequences", "\xED\xA0\xBD\xED\xB8\x80"},
        {"a sequence cut short", "cut\xE2\x82"},
        {"an overlong sequence", "over\xC0\xAF"},
        {"a value past U+10FFFF", "\xF4\x90\x80\x80"},
    };
    for (const Refused& bad : refused) {
        std::wstring wide;
        EXPECT_FALSE(ExactWideFromUtf8(bad.bytes, wide)) << bad.what;
        for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
            CFile file;
            CFileException error;
            EXPECT_FALSE(file.Open((Utf8(dir.path() + L"\\") + bad.bytes).c_str(), mode, &error)) << bad.what;
            EXPECT_EQ(error.m_cause, CFileException::badPath) << bad.what;
        }
    }
    EXPECT_TRUE(dir.Names().empty());
}

// The pair of names that once reached each other: "s\uD800.bin" (a lone surrogate) is separated
// and united as itself, and "s\uFFFD.bin" beside it is neither read nor written. Where the system
// makes no file of such a name (Wine: its Unix names are UTF-8), the name reaches no file at all.
TEST_F(Win32FileTest, ALoneSurrogateNameReachesOnlyItsFile)
{
    const std::wstring lone = dir / L"s\xD800.bin";
    const std::wstring other = dir / L"s\xFFFD.bin";
    Put(other, "another file");
    std::string bytes(250000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    const HANDLE made = ::CreateFileW(lone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    const bool systemKeepsIt = made != INVALID_HANDLE_VALUE;
    if (systemKeepsIt) {
        ::CloseHandle(made);
        Put(lone, bytes);
    }
    const std::string notFound = Box("File Not Found.  Please Select Another.", "Error", kErrorBox);

    RecordingHost separate;
    separate.path = Utf8FromWide(lone);
    separate.sizeChoice = SizeChoice::custom;
    separate.customText = "100000";
    SeparateFile(separate);
    EXPECT_EQ(separate.Boxes(), std::vector<std::string> {systemKeepsIt
                                                              ? Box("3 Files Created Successfully !",
                                                                    "Separation Sucessfull !", kDoneBox)
                                                              : notFound});
    EXPECT_FALSE(Exists(PieceOf(other, 0)));
    EXPECT_EQ(Get(other), "another file");
    if (!systemKeepsIt) {
        EXPECT_EQ(dir.Names(), std::vector<std::wstring> {L"s\xFFFD.bin"});
        return;
    }
    EXPECT_TRUE(Get(PieceOf(lone, 0)) == bytes.substr(0, 100000));
    EXPECT_TRUE(Get(PieceOf(lone, 2)) == bytes.substr(200000));

    ASSERT_TRUE(::DeleteFileW(lone.c_str()));
    RecordingHost unite;
    unite.path = Utf8FromWide(PieceOf(lone, 1));
    UniteFiles(unite);
    ASSERT_EQ(unite.Boxes(), std::vector<std::string> {Box("3 Files United Successfully !", "Uniting Successfull !",
                                                           kDoneBox)});
    EXPECT_TRUE(Get(lone) == bytes);
    EXPECT_EQ(Get(other), "another file");
    EXPECT_EQ(dir.Names().size(), 5u);
}

// A pipe reached through a server's share (\\localhost\pipe\x, in any spelling), a mailslot, and a
// volume itself are no files: they are refused like the device names, before anything opens them
// (the pipe's server sees no client), and Look (the stat of a name) opens nothing either. A file
// named through \\?\ is still a file.
TEST_F(Win32FileTest, PipesAndOtherNonDiskPathsAreRefusedBeforeAnyOpen)
{
    const std::wstring leaf = L"parvolo-unc-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeW((L"\\\\.\\pipe\\" + leaf).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                             PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    const std::vector<std::wstring> names = {
        L"\\\\localhost\\pipe\\" + leaf, L"//localhost/PIPE/" + leaf, L"\\\\127.0.0.1\\Pipe\\" + leaf,
        L"\\\\localhost\\\\pipe\\" + leaf, L"\\\\localhost\\.\\pipe\\" + leaf, L"\\\\localhost\\pipe. \\" + leaf,
        L"\\\\?\\UNC\\localhost\\pipe\\" + leaf, L"\\??\\UNC\\localhost\\pipe\\" + leaf,
        L"\\\\localhost\\IPC$\\" + leaf, L"\\\\localhost\\mailslot\\" + leaf, L"\\\\?\\C:",
        L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}"};
    for (const std::wstring& name : names) {
        for (const UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
            CFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(Utf8(name).c_str(), mode, &error)) << Utf8(name) << " mode " << mode;
            EXPECT_EQ(error.m_cause, CFileException::notARegularFile) << Utf8(name);
        }
        files::FileFacts facts;
        EXPECT_EQ(files::NativeFiles::Current().Look(files::kNoFile, Utf8(name).c_str(), true, facts), 0) << Utf8(name);
        EXPECT_EQ(facts.kind, files::FileKind::other) << Utf8(name);
    }
    OVERLAPPED waiting {};
    waiting.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(::ConnectNamedPipe(server, &waiting));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_IO_PENDING)) << "a client reached the pipe";
    ::CancelIo(server);
    ::CloseHandle(server);
    ::CloseHandle(waiting.hEvent);

    const std::wstring file = dir / L"through verbatim.bin";
    Put(file, "a file");
    CFile verbatim;
    EXPECT_TRUE(verbatim.Open(Utf8(L"\\\\?\\" + file).c_str(), CFile::modeRead));
}
