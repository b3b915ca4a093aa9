// The files library on Windows, on real files: what Windows itself does differently (share modes,
// device names, read-only files, UTF-16 names, reparse points). The files are made and checked with
// the system's own W functions, never through the framework under test.

#include "../support/AnyFile.h"
#include "../support/WideFiles.h"
#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"

#include <windows.h>
#include <winioctl.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

class Win32FileTest : public WideFolderTest {};

// Another program that has a file open without sharing shuts the files library out of it: no open
// of any kind succeeds, and the open for writing truncates nothing. Also when the other program
// lets others read: the framework shares nothing, so it never opens beside it.
TEST_F(Win32FileTest, AFileHeldByAnotherProgramIsRefusedAndNotTruncated)
{
    const std::wstring name = dir / L"locked.bin";
    Put(name, "precious bytes");

    for (const DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        const HANDLE other = ::CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
            AnyFile file;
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
    for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
        AnyFile file;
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
        for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
            AnyFile file;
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
    EXPECT_EQ(files::NativeFiles::Current().Stat(files::kNoFile, "NUL", true, facts), 0);
    EXPECT_EQ(facts.kind, files::FileKind::other);
}

// A folder is not a file: it opens neither way, and stays as it was.
TEST_F(Win32FileTest, AFolderIsRefused)
{
    const std::wstring folder = dir / L"folder";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    Put(folder + L"\\inside", "kept");
    for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
        AnyFile file;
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

    CAtomicFile created;
    CFileException error;
    EXPECT_FALSE(created.Create(Utf8(name).c_str(), CAtomicFile::modeReplace, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied) << error.GetErrorMessage().str();
    EXPECT_EQ(Get(name), "read only");
    CFile file;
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
        CAtomicFile file;
        ASSERT_TRUE(file.Create(name.c_str()));
        file.Write("unicode", 7);
        file.Commit();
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
    for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
        AnyFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(name.c_str(), mode, &error)) << "mode " << mode;
        EXPECT_EQ(error.m_cause, CFileException::badPath);
    }
    EXPECT_EQ(Get(replaced), "another file");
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
    ASSERT_EQ(files.Stat(files::kNoFile, Utf8(name).c_str(), true, one), 0);
    ASSERT_EQ(files.Stat(files::kNoFile, Utf8(dir / L"also-one.bin").c_str(), false, alsoOne), 0);
    ASSERT_EQ(files.Stat(files::kNoFile, Utf8(dir / L"two.bin").c_str(), true, two), 0);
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
    files::FileFacts locked;
    EXPECT_EQ(files.Stat(files::kNoFile, Utf8(name).c_str(), false, locked), 0);
    ::CloseHandle(other);
    EXPECT_EQ(locked.kind, files::FileKind::regular);
    EXPECT_EQ(locked.identity, one.identity);

    // A folder is told as one.
    files::FileFacts folder;
    ASSERT_EQ(files.Stat(files::kNoFile, Utf8(dir.path()).c_str(), true, folder), 0);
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
        CAtomicFile file;
        CFileException error;
        EXPECT_FALSE(file.Create(Utf8(name).c_str(), CAtomicFile::modeReplace, &error)) << Utf8(name);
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

    for (const UINT mode : {kCreate, UINT(CFile::modeRead)}) {
        AnyFile file;
        EXPECT_FALSE(file.Open(Utf8(junction).c_str(), mode)) << "mode " << mode;
    }
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Get(folder + L"\\inside"), "kept");
    files::FileFacts facts;
    ASSERT_EQ(files::NativeFiles::Current().Stat(files::kNoFile, Utf8(junction).c_str(), false, facts), 0);
    EXPECT_EQ(facts.kind, files::FileKind::link);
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
        CAtomicFile file;
        ASSERT_TRUE(file.Create(Utf8(name).c_str())) << Utf8(name);
        file.Write("new", 3);
        file.Commit();
        EXPECT_EQ(Get(name), "new") << Utf8(name);
        const DWORD now = ::GetFileAttributesW(name.c_str());
        EXPECT_EQ(now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), c.attributes) << Utf8(name);
        EXPECT_EQ(now & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 0u) << Utf8(name);
    }
    EXPECT_TRUE(Temporaries(dir).empty());
    EXPECT_EQ(dir.Names().size(), std::size(cases));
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

    CAtomicFile file;
    ASSERT_TRUE(file.Create(Utf8(name).c_str()));
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(Get(name), "new");
    EXPECT_EQ(daclText(), before);
}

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
        for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
            AnyFile file;
            CFileException error;
            EXPECT_FALSE(file.Open((Utf8(dir.path() + L"\\") + bad.bytes).c_str(), mode, &error)) << bad.what;
            EXPECT_EQ(error.m_cause, CFileException::badPath) << bad.what;
        }
    }
    EXPECT_TRUE(dir.Names().empty());
}

// A pipe reached through a server's share (\\localhost\pipe\x, in any spelling), a mailslot, and a
// volume itself are no files: they are refused like the device names, before anything opens them
// (the pipe's server sees no client), and Stat (the stat of a name) opens nothing either. A file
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
        for (const UINT mode : {UINT(CFile::modeRead), kCreate}) {
            AnyFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(Utf8(name).c_str(), mode, &error)) << Utf8(name) << " mode " << mode;
            EXPECT_EQ(error.m_cause, CFileException::notARegularFile) << Utf8(name);
        }
        files::FileFacts facts;
        EXPECT_EQ(files::NativeFiles::Current().Stat(files::kNoFile, Utf8(name).c_str(), true, facts), 0) << Utf8(name);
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

}  // namespace
