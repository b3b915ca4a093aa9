#pragma once
// The names that the file primitives on Windows take: the framework's UTF-8 as UTF-16, and what is
// no file on a disk, found without opening anything.

#include <string>
#include <string_view>

#include "files/NativeFiles.h"

namespace files {

// NAME as UTF-16 for the W functions, unit for unit as Utf8FromWide wrote it (a lone surrogate
// too). Anything else is refused (ERROR_INVALID_NAME) rather than converted with replacement
// characters, which could reach another file than the one named.
OsError WideName(const char* name, std::wstring& wide);

// Whether the Win32 name NAME reaches a device or anything else that is no file on a disk (see
// FileNames.cpp for what that takes in).
bool IsDeviceName(std::wstring_view name);

// The full path of the Win32 name PATH in the form that no length limit applies to: "\\?\C:\...",
// "\\?\UNC\server\share\...". A name in that form already is taken as it is; any other is made
// full first the way the system itself reads it (GetFullPathNameW: the current folder, '/' for
// '\\', "." and "..", no trailing dots and blanks), since the "\\?\" form takes every character
// literally.
OsError SystemPath(const std::wstring& path, std::wstring& full);

// NAME, one component of a path, as the system reads it. A name that the system would read as
// another one, without its trailing dots and blanks ("F. " is F), is refused
// (Refusal::endsInDotOrBlank); ERROR_INVALID_NAME for "." and "..".
OsError ComponentName(std::wstring_view name, std::wstring& component);

// Refuses the Win32 name PATH before the system reads it: a component that ends in a dot or a
// blank (which the system would drop, reaching another file: Refusal::endsInDotOrBlank), a
// component longer than a file system takes (ERROR_FILENAME_EXCED_RANGE: 255 UTF-16 units, and
// with HOST_BYTES 255 bytes of UTF-8 too, the limit of the host's file systems under Wine, which
// reports a longer name as missing), or a whole path longer than the "\\?\" form takes.
OsError CheckNames(std::wstring_view path, bool hostBytes);

}  // namespace files
