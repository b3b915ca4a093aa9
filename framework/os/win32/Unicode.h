#pragma once
// Texts at the Win32 boundary. The layer keeps every text in UTF-8 (CString); the system's W
// functions take and give UTF-16. These two convert between them; text that is not valid in its
// encoding comes out with U+FFFD in place of each bad sequence, never cut short.

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
