#pragma once
// What the Windows primitives (win32/*.cpp) share: the framework's handles as the system's, the
// records of the open folders and temporary files, and the helpers that turn a name in an open
// folder into a path and open it.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "files/NativeFiles.h"

namespace files::win32 {

inline HANDLE Win32Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

inline FileHandle LayerHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

inline OsError LastError()
{
    const DWORD error = ::GetLastError();
    // A failed call always has a reason; never report a failure as 0, which means success.
    return error != 0 ? static_cast<OsError>(error) : static_cast<OsError>(ERROR_GEN_FAILURE);
}

inline OsError Result(BOOL succeeded) { return succeeded ? 0 : LastError(); }

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes that a new file takes over from the file it replaces.
inline constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The stream in which Windows keeps where a downloaded file came from (the mark of the web).
inline constexpr wchar_t kZoneStream[] = L":Zone.Identifier";

// A mark of the web is a few lines of text; anything longer is not one.
inline constexpr DWORD kLongestZoneStream = 64 * 1024;

// A folder that OpenFolder opened: its path in the "\\?\" form, ending in '\', and which folder
// it is.
struct OpenFolderRecord {
    std::wstring path;
    FileIdentity identity;
    // Under Wine: the folder's path as the host resolved it (see HostSpelling), ending in '\\'.
    std::wstring resolved;
};

// A temporary that CreateTemporary made and Commit has not committed yet: its path, and what
// Commit gives it just before its rename.
struct TemporaryRecord {
    std::wstring path;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    bool hasZone = false;
    std::string zone;
};

// The open folders and temporaries of this process, by handle. Entries are removed at their
// handle's Close.
class Records {
public:
    static Records& Instance()
    {
        static Records records;
        return records;
    }

    void AddFolder(HANDLE handle, OpenFolderRecord record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_folders[handle] = std::move(record);
    }
    bool FindFolder(HANDLE handle, OpenFolderRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_folders.find(handle);
        if (found == m_folders.end())
            return false;
        record = found->second;
        return true;
    }

    void AddTemporary(HANDLE handle, TemporaryRecord record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_temporaries[handle] = std::move(record);
    }
    bool FindTemporary(HANDLE handle, TemporaryRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_temporaries.find(handle);
        if (found == m_temporaries.end())
            return false;
        record = found->second;
        return true;
    }
    void UpdateTemporary(HANDLE handle, const TemporaryRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_temporaries.find(handle);
        if (found != m_temporaries.end())
            found->second = record;
    }
    // The open temporary whose path is PATH, or nullptr.
    HANDLE TemporaryAt(const std::wstring& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [handle, record] : m_temporaries) {
            if (record.path == path)
                return handle;
        }
        return nullptr;
    }

    void Forget(HANDLE handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.erase(handle);
        m_temporaries.erase(handle);
    }

private:
    std::mutex m_mutex;
    std::map<HANDLE, OpenFolderRecord> m_folders;
    std::map<HANDLE, TemporaryRecord> m_temporaries;
};

// What the name of an open file in a folder is on the host's file system under Wine.
enum class HostName {
    same,       // the entry of that very spelling, no link
    link,       // a symbolic link of the host, which Wine followed
    otherCase,  // an entry that differs from the name only in case, which Wine took for it
};

// A read or write of at most what one call of the system takes.
inline DWORD CallSize(std::size_t count) { return static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFF000u)); }

// The helpers of NativeFiles.cpp, Paths.cpp and Replace.cpp, each explained where it is defined.
OsError Open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE& handle);
FileKind KindOf(DWORD attributes, bool reparseIsLink);
std::uint64_t Stamp(const FILETIME& time);
OsError DescribeHandle(HANDLE handle, bool reparseIsLink, FileFacts& facts, DWORD* attributes = nullptr);
OsError CheckFolder(const OpenFolderRecord& folder);
OsError PathOf(FileHandle folder, const char* name, std::wstring& path);
OsError InFolder(FileHandle folder, OsError error);
std::wstring_view LastComponent(const std::wstring& path);
bool SameNameNoCase(std::wstring_view a, std::wstring_view b);
bool IsShortAlias(const std::wstring& path);
HostName HostSpelling(FileHandle folder, const std::wstring& path, HANDLE handle);
bool HasCaseTwin(const std::wstring& path);
OsError OpenFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags, bool followLinks,
                 HANDLE& handle);
OsError MarkForDeletion(HANDLE handle, bool deleted);
OsError RenameThrough(HANDLE handle, const std::wstring& to);
OsError CommitError(OsError error);
OsError PathOfHandle(HANDLE handle, std::wstring& path);
bool KeepsStreams(HANDLE handle);
OsError ReadZoneStream(HANDLE handle, bool& has, std::string& zone);
OsError WriteZoneStream(const std::wstring& path, const std::string& zone);
OsError GiveFinalTouches(HANDLE file, const TemporaryRecord& record);
bool OnWine();
OsError CopyDacl(HANDLE file, HANDLE replaced);

}  // namespace files::win32
