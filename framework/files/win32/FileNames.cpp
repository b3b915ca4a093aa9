// The names that the file primitives on Windows take: the conversion to UTF-16, and the names of
// devices, pipes and volumes, which are refused before anything opens them.

#include "files/win32/FileNames.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "base/win32/Unicode.h"

namespace files {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Compares without regard to the case of ASCII letters (the names compared with are ASCII).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// The share of the UNC name whose part after the leading \\ (or after \\?\UNC\) is REST, when it
// names one that is no disk: the named pipes (\\server\pipe\x), the mailslots and the share of
// both (IPC$), on this machine or another. Empty, "." and ".." components before the share are
// passed over, and without VERBATIM trailing blanks and dots of the share too: the system drops
// them before it looks the share up.
bool IsNonDiskShare(std::wstring_view rest, bool verbatim)
{
    std::size_t at = 0;
    while (at < rest.size() && !IsSeparator(rest[at]))
        ++at;  // the server
    for (;;) {
        while (at < rest.size() && IsSeparator(rest[at]))
            ++at;
        std::size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        std::wstring_view share = rest.substr(at, end - at);
        if (share == L"." || share == L"..") {
            at = end;
            continue;
        }
        while (!verbatim && !share.empty() && (share.back() == L' ' || share.back() == L'.'))
            share.remove_suffix(1);
        for (const wchar_t* other : {L"PIPE", L"MAILSLOT", L"IPC$"})
            if (EqualsNoCase(share, other))
                return true;
        return false;
    }
}

}  // namespace

// NAME as UTF-16 for the W functions, unit for unit as Utf8FromWide wrote it (a lone surrogate
// too). Anything else is refused rather than converted with replacement characters, which could
// reach another file than the one named.
OsError WideName(const char* name, std::wstring& wide)
{
    const std::string_view text(name);
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return ERROR_FILENAME_EXCED_RANGE;
    if (!ExactWideFromUtf8(text, wide))
        return ERROR_INVALID_NAME;
    return 0;
}

// Whether the Win32 name NAME reaches a device or anything else that is no file on a disk: a name
// in the device namespace (\\.\COM1, \\.\pipe\x, \\?\GLOBALROOT\..., \??\pipe\x), a volume
// itself (\\?\C:, \\?\Volume{...}), a pipe or mailslot share of a server (\\localhost\pipe\x), or
// a last component that is a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$), which Windows takes for the device in every folder and with any extension
// ("C:\data\nul.txt" is NUL). Nothing is opened to find out: opening a pipe connects to it.
bool IsDeviceName(std::wstring_view name)
{
    if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && name[2] == L'.' && IsSeparator(name[3]))
        return true;
    const bool verbatim = name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[3])
                          && ((IsSeparator(name[1]) && name[2] == L'?') || (name[1] == L'?' && name[2] == L'?'));
    if (verbatim) {
        // \\?\ (and the system's own \??\) name a file only as \\?\C:\..., \\?\UNC\server\share\...
        // or \\?\Volume{...}\...; anything else there is an object of the system, and so is the
        // volume without the separator after it. Names after them are taken as they are: no device
        // names there.
        const std::wstring_view rest = name.substr(4);
        const wchar_t letter = AsciiUpper(rest.empty() ? L'\0' : rest[0]);
        const bool drive =
            rest.size() >= 3 && rest[1] == L':' && letter >= L'A' && letter <= L'Z' && IsSeparator(rest[2]);
        const bool unc = rest.size() >= 4 && EqualsNoCase(rest.substr(0, 3), L"UNC") && IsSeparator(rest[3]);
        const std::size_t brace = rest.find(L'}');
        const bool volume = rest.size() >= 7 && EqualsNoCase(rest.substr(0, 7), L"Volume{") && brace != rest.npos
                            && brace + 1 < rest.size() && IsSeparator(rest[brace + 1]);
        if (unc)
            return IsNonDiskShare(rest.substr(4), true);
        return !(drive || volume);
    }
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]) && IsNonDiskShare(name.substr(2), false))
        return true;

    // The last component, without a drive ("C:nul"), without what follows its first dot or colon,
    // and without the blanks before those: what Windows compares with the device names.
    std::size_t start = name.size();
    while (start > 0 && !IsSeparator(name[start - 1]) && !(start == 2 && name[1] == L':'))
        --start;
    std::wstring_view stem = name.substr(start);
    stem = stem.substr(0, std::min(stem.find(L'.'), stem.find(L':')));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);

    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (EqualsNoCase(stem, device))
            return true;
    }
    if (stem.size() == 4 && (EqualsNoCase(stem.substr(0, 3), L"COM") || EqualsNoCase(stem.substr(0, 3), L"LPT"))) {
        // The digits 1 to 9, and the superscripts 1, 2 and 3 that Windows takes for them.
        const wchar_t digit = stem[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

OsError SystemPath(const std::wstring& path, std::wstring& full)
{
    const bool verbatim = path.size() >= 4 && path[0] == L'\\' && path[3] == L'\\'
                          && ((path[1] == L'\\' && path[2] == L'?') || (path[1] == L'?' && path[2] == L'?'));
    if (verbatim) {
        full = path;
        full[1] = L'\\';  // \??\ is the system's own spelling of \\?\ .
        return 0;
    }
    if (path.empty())
        return ERROR_INVALID_NAME;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return static_cast<OsError>(::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_NAME);
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.assign(length, L'\0');
    }
    if (buffer.size() >= 2 && IsSeparator(buffer[0]) && IsSeparator(buffer[1]))
        full = L"\\\\?\\UNC\\" + buffer.substr(2);  // \\server\share\...
    else
        full = L"\\\\?\\" + buffer;
    return 0;
}

OsError ComponentName(std::wstring_view name, std::wstring& component)
{
    if (name == L"." || name == L".." || name.empty() || name.find_first_of(L"\\/") != name.npos)
        return ERROR_INVALID_NAME;
    if (const OsError error = CheckNames(name, false))
        return error;
    component.assign(name);
    return 0;
}

OsError CheckNames(std::wstring_view path, bool hostBytes)
{
    // The longest path of the "\\?\" form, and the longest component of NTFS, FAT's long names,
    // exFAT and the host's file systems.
    constexpr std::size_t kLongestPath = 32767;
    constexpr std::size_t kLongestComponent = 255;
    if (path.size() >= kLongestPath)
        return ERROR_FILENAME_EXCED_RANGE;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = at;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::wstring_view component = path.substr(at, end - at);
        at = end + 1;
        if (component.size() > kLongestComponent
            || (hostBytes && Utf8FromWide(component).size() > kLongestComponent))
            return ERROR_FILENAME_EXCED_RANGE;
        if (component != L"." && component != L".." && !component.empty()
            && (component.back() == L'.' || component.back() == L' '))
            return ErrorFor(Refusal::endsInDotOrBlank);
    }
    return 0;
}

std::size_t FolderLength(const char* name)
{
    const std::string_view path(name);
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos)
        return separator + 1;
    // "C:name" is NAME in the current folder of drive C.
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace files
