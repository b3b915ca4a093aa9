// The operations on Windows, on real files: UTF-16 names, programs that lock or reach the files of
// a run, a run ended by TerminateProcess, folders moved meanwhile, and what a replaced file keeps.
// The files are made and checked with the system's own W functions.

#include "../support/RecordingHost.h"
#include "../support/WideFiles.h"
#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "Messages.h"
#include "Separate.h"
#include "Unite.h"

#include <functional>
#include <optional>
#include <utility>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

class Win32OperationTest : public WideFolderTest {};

// A separate and a unite of a file in a folder with a Unicode name: the pieces carry the name,
// and the united file is the source byte for byte.
TEST_F(Win32OperationTest, SeparateAndUniteWithUnicodeNames)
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

// Another program that has a piece open, even sharing everything, does not end the set: the piece
// cannot be opened without sharing, which is a file error of that piece once the other program has
// kept it open past the time a piece in use is tried again; no done box, and the file under the
// base name keeps its bytes.
TEST_F(Win32OperationTest, APieceThatAnotherProgramHoldsIsAFileErrorNotTheEndOfTheSet)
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
TEST_F(Win32OperationTest, FilesThatCannotBeWrittenAreReportedAndKeepTheirBytes)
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

// Calls ON_EMPTY when the name LEAF is examined by lstat while the file PATH is missing: within a
// unite's replace step, just after the old file under the name was moved to a backup name.
class AtEmptyName : public files::NativeFiles {
public:
    AtEmptyName(std::string leaf, std::wstring path, std::function<void()> onEmpty)
        : m_leaf(std::move(leaf)), m_path(std::move(path)), m_onEmpty(std::move(onEmpty))
    {
    }
    files::OsError Stat(files::FileHandle folder, const char* name, bool followLinks, files::FileFacts& facts) override
    {
        if (m_onEmpty && m_leaf == name && !Exists(m_path))
            std::exchange(m_onEmpty, nullptr)();
        return NativeFiles::Stat(folder, name, followLinks, facts);
    }

private:
    std::string m_leaf;
    std::wstring m_path;
    std::function<void()> m_onEmpty;
};

// Run in a child process by TerminatedInTheReplaceStepLosesNothing, never on its own: a unite of
// PARVOLO_CHILD_PATH (piece 0000) over an existing file, ended by TerminateProcess the moment the
// old file has left its name.
TEST(Win32FileChild, DISABLED_TerminateInTheReplaceStep)
{
    const std::wstring path = Environment(L"PARVOLO_CHILD_PATH");
    ASSERT_FALSE(path.empty());
    const std::wstring base = path.substr(0, path.size() - 5);
    const std::wstring leaf = base.substr(base.find_last_of(L'\\') + 1);
    AtEmptyName calls(Utf8(leaf), base, [] { ::TerminateProcess(::GetCurrentProcess(), 7); });
    files::NativeFiles::Override use(calls);
    RecordingHost host;
    host.path = Utf8(path);
    UniteFiles(host);
}

// A unite over an existing file that is ended by TerminateProcess in its replace step, when the
// name is empty for a moment, loses neither file: the old file stays beside the name under a name
// that tells where it came from, the new one is removed with its handle, and the next run in the
// folder puts the old file back before anything else.
TEST_F(Win32OperationTest, TerminatedInTheReplaceStepLosesNothing)
{
    WideTempDir folder;
    const std::wstring base = folder / L"whole.bin";
    const std::string bytes = Pattern(250000, 4);
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), bytes.substr(i * 100000, 100000));
    Put(base, "the old whole");
    Put(folder / L"other.bin", Pattern(150000, 6));

    ::SetEnvironmentVariableW(L"PARVOLO_CHILD_PATH", PieceOf(base, 0).c_str());
    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=Win32FileChild.DISABLED_TerminateInTheReplaceStep";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    ::SetEnvironmentVariableW(L"PARVOLO_CHILD_PATH", nullptr);
    ASSERT_EQ(code, 7u) << "the child was not ended in the replace step";

    EXPECT_FALSE(Exists(base));
    const std::vector<std::wstring> left = Temporaries(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Get(folder / left[0]), "the old whole");
    EXPECT_NE(Utf8(left[0]).find("~whole.bin"), std::string::npos) << Utf8(left[0]);

    RecordingHost again;
    SeparateAt(folder / L"other.bin", "100000", again);
    EXPECT_EQ(again.boxes.size(), 1u);
    EXPECT_EQ(Get(base), "the old whole");
    EXPECT_TRUE(Temporaries(folder).empty());
}

// Should the old file not be put back to its name after a failed replace step (another program put
// a file there in that moment), the failure says so, naming the name and the file that keeps the
// old bytes; nothing is removed, then or by a later run.
TEST_F(Win32OperationTest, AFailedPutBackIsReportedAndRemovesNothing)
{
    WideTempDir folder;
    const std::wstring base = folder / L"data";
    const std::string bytes = Pattern(250000, 8);
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), bytes.substr(i * 100000, 100000));
    Put(base, "the old data");
    Put(folder / L"other.bin", Pattern(150000, 6));

    AtEmptyName calls("data", base, [&] { Put(base, "another program's"); });
    RecordingHost host;
    host.path = Utf8(PieceOf(base, 0));
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        try {
            UniteFiles(host);
        } catch (const CFileException& e) {
            error = e;
        }
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(error->m_cause, CFileException::notPutBack);
    const std::vector<std::wstring> left = Temporaries(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Get(folder / left[0]), "the old data");
    const std::string message = error->GetErrorMessage().str();
    EXPECT_NE(message.find(Utf8(base) + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(Utf8(folder / left[0])), std::string::npos) << message;
    EXPECT_EQ(Get(base), "another program's");

    RecordingHost again;
    SeparateAt(folder / L"other.bin", "100000", again);
    EXPECT_EQ(again.boxes.size(), 1u);
    EXPECT_EQ(Get(folder / left[0]), "the old data");
    EXPECT_EQ(Get(base), "another program's");
}

// A run ended after the new file took the name, before the old file under its backup name went (as
// `wineserver -k` often leaves it), leaves the old file beside the new one. The next run in the
// folder takes it away while the name holds that new file unchanged, and keeps it once the name
// holds anything else.
TEST_F(Win32OperationTest, ABackupBesideTheFileThatReplacedItIsTakenAwayByTheNextRun)
{
    WideTempDir folder;
    const std::wstring base = folder / L"whole.bin";
    const std::string bytes = Pattern(250000, 4);
    for (int i = 0; i < 3; ++i)
        Put(PieceOf(base, i), bytes.substr(i * 100000, 100000));
    Put(base, "the old whole");
    Put(folder / L"other.bin", Pattern(150000, 6));

    // The backup name of the old file, seen while the name is empty.
    std::wstring backup;
    AtEmptyName calls("whole.bin", base, [&] {
        for (const std::wstring& name : Temporaries(folder)) {
            if (Utf8(name).find("~whole.bin") != std::string::npos)
                backup = name;
        }
    });
    RecordingHost host;
    host.path = Utf8(PieceOf(base, 0));
    {
        files::NativeFiles::Override use(calls);
        UniteFiles(host);
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    ASSERT_FALSE(backup.empty()) << "the replace step did not move the old file to a backup name";
    ASSERT_TRUE(Temporaries(folder).empty());

    Put(folder / backup, "the old whole");
    RecordingHost again;
    SeparateAt(folder / L"other.bin", "100000", again);
    EXPECT_EQ(again.boxes.size(), 1u);
    EXPECT_EQ(Get(base), bytes);
    EXPECT_TRUE(Temporaries(folder).empty()) << "the old file was left beside the new one";

    Put(folder / backup, "the old whole");
    Put(base, "changed since");
    RecordingHost third;
    SeparateAt(folder / L"other.bin", "100000", third);
    EXPECT_EQ(third.boxes.size(), 1u);
    EXPECT_EQ(Get(folder / backup), "the old whole");
    EXPECT_EQ(Get(base), "changed since");
}

// A run ended part way by TerminateProcess (End task, logoff) leaves no temporary and no false
// set: a unite leaves no united file, a separate no piece 0000; and the next run then does the
// whole work.
TEST_F(Win32OperationTest, TerminatedPartWayLeavesNoNewFile)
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
        EXPECT_EQ(::WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0) << "the terminated child did not end within 30 s";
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
TEST_F(Win32OperationTest, AnotherProgramCannotReachTheFilesOfARun)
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
TEST_F(Win32OperationTest, AFileThatAppearsUnderTheNameMeanwhileIsKept)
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
TEST_F(Win32OperationTest, ASecondSeparateOverAnOlderLongerSetLeavesNoTail)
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

// A piece of an older, longer set's tail that another program holds refuses a second separate
// before anything changes: the older set stays whole, not only its tail, and no new piece is made.
TEST_F(Win32OperationTest, AHeldPieceOfAnOlderTailRefusesTheSeparateWhole)
{
    const std::wstring source = dir / L"F";
    const std::string older = Pattern(700000, 1);
    Put(source, older);
    RecordingHost first;
    SeparateAt(source, "100000", first);
    Put(source, Pattern(250000, 2));
    const std::vector<std::wstring> names = dir.Names();

    const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE other = ::CreateFileW(PieceOf(source, 5).c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    RecordingHost second;
    try {
        SeparateAt(source, "100000", second);
        ADD_FAILURE() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName.str(), Utf8(PieceOf(source, 5)));
        EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
    ::CloseHandle(other);
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_EQ(dir.Names(), names);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Get(PieceOf(source, i)), older.substr(i * 100000, 100000)) << i;
}

// A base name that is only the short (8.3) name that Windows made up for a file with a long name
// is not that file's name: writing it is refused, and the long-named file keeps its bytes.
TEST_F(Win32OperationTest, AShortNameOfAnotherFileIsRefused)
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

    CAtomicFile file;
    CFileException error;
    EXPECT_FALSE(file.Create(Utf8(alias).c_str(), CAtomicFile::modeReplace, &error));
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
    ASSERT_TRUE(file.Create(Utf8(longName).c_str()));
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(Get(longName), "new");
}

// A folder whose path is close to MAX_PATH: the temporary's path is longer than the base name's
// and beyond MAX_PATH, and the separate and the unite work all the same.
TEST_F(Win32OperationTest, AFolderNearTheLengthLimitWorks)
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
TEST_F(Win32OperationTest, AFolderMovedDuringAUniteIsNoEndOfTheSet)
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
TEST_F(Win32OperationTest, TheUnitedFileGetsTheMarkOfTheWebOfPieceZero)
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

// A downloaded file that a unite of unmarked pieces replaces keeps its mark of the web.
TEST_F(Win32OperationTest, AReplacedFileKeepsItsMarkOfTheWeb)
{
    const std::wstring base = dir / L"setup.exe";
    for (int i = 0; i < 2; ++i)
        Put(PieceOf(base, i), std::string(1000, static_cast<char>('a' + i)));
    Put(base, "the downloaded file");
    if (!KeepsStreams(dir.path()))
        GTEST_SKIP() << "this volume keeps no named streams (Wine keeps none)";
    const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/setup.exe\r\n";
    Put(base + L":Zone.Identifier", zone);

    RecordingHost host;
    host.path = Utf8(PieceOf(base, 0));
    UniteFiles(host);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(Get(base), std::string(1000, 'a') + std::string(1000, 'b'));
    EXPECT_EQ(Get(base + L":Zone.Identifier"), zone);
}

// The pair of names that once reached each other: "s\uD800.bin" (a lone surrogate) is separated
// and united as itself, and "s\uFFFD.bin" beside it is neither read nor written. Where the system
// makes no file of such a name (Wine: its Unix names are UTF-8), the name reaches no file at all.
TEST_F(Win32OperationTest, ALoneSurrogateNameReachesOnlyItsFile)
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

// A base name that ends in a dot or a blank is one that Windows reads without them: "rep." and
// "rep " would reach "rep". The unite refuses it with a file error, and "rep" keeps its bytes.
TEST_F(Win32OperationTest, ABaseNameThatWindowsWouldChangeIsRefused)
{
    const std::wstring file = dir / L"rep";
    Put(file, "the user's own");
    for (const wchar_t* base : {L"rep.", L"rep ", L"rep. ."}) {
        for (int i = 0; i < 2; ++i)
            Put(PieceOf(dir / base, i), std::string(100000, static_cast<char>('a' + i)));
        RecordingHost host;
        host.path = Utf8(PieceOf(dir / base, 1));
        try {
            UniteFiles(host);
            ADD_FAILURE() << "expected a file error for " << Utf8(base);
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endsInDotOrBlank) << e.GetErrorMessage().str();
            EXPECT_EQ(e.m_strFileName.str(), Utf8(dir / base));
        }
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(Get(file), "the user's own");
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(::DeleteFileW(PieceOf(dir / base, i).c_str()));
    }
    EXPECT_EQ(dir.Names(), std::vector<std::wstring> {L"rep"});
}

// A piece name longer than a file system takes (255 characters) is reported as too long, before
// anything is written, and not as a file that was not found.
TEST_F(Win32OperationTest, ANameTooLongSaysSo)
{
    const std::wstring source = L"\\\\?\\" + dir / std::wstring(252, L'n');
    Put(source, Pattern(250000, 6));
    RecordingHost host;
    try {
        SeparateAt(source, "100000", host);
        ADD_FAILURE() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::nameTooLong) << e.GetErrorMessage().str();
        EXPECT_EQ(e.m_strFileName.str(), Utf8(PieceOf(source, 0)));
        EXPECT_NE(e.GetErrorMessage().str().find("the file name is too long"), std::string::npos);
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::wstring> {std::wstring(252, L'n')});
}

}  // namespace
