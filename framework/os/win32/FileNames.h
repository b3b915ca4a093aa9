#pragma once
// The names that the file primitives on Windows take: the layer's UTF-8 as UTF-16, and what is
// no file on a disk, found without opening anything.

#include <string>
#include <string_view>

#include "NativeFile.h"

namespace native {

// NAME as UTF-16 for the W functions, unit for unit as Utf8FromWide wrote it (a lone surrogate
// too). Anything else is refused (ERROR_INVALID_NAME) rather than converted with replacement
// characters, which could reach another file than the one named.
OsError WideName(const char* name, std::wstring& wide);

// Whether the Win32 name NAME reaches a device or anything else that is no file on a disk (see
// FileNames.cpp for what that takes in).
bool IsDeviceName(std::wstring_view name);

}  // namespace native
