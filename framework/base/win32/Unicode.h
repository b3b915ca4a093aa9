#pragma once
// Texts at the Win32 boundary. The framework keeps every text in UTF-8 (CString); the system's W
// functions take and give UTF-16. A file name on Windows is any sequence of 16-bit units, and may
// hold a lone surrogate (half of a pair, with no other half) that UTF-8 has no form for. Such a
// unit is carried as its own three-byte sequence (ED A0 80 to ED BF BF, the way WTF-8 does), so
// that a name read from a field, a drop or the open-file dialog comes back to the system unit for
// unit and reaches exactly its file, never another one spelt with U+FFFD.

#include <string>
#include <string_view>

// TEXT in UTF-16. A lone surrogate's sequence becomes that unit again. Bytes that form no
// sequence (text in another encoding) come out as U+FFFD each, never cut short: for texts that are
// only shown.
std::wstring WideFromUtf8(std::string_view text);

// TEXT in UTF-8, lossless: a pair becomes its four-byte sequence, a lone surrogate its own
// three-byte sequence, so that WideFromUtf8 and ExactWideFromUtf8 give back TEXT unchanged.
std::string Utf8FromWide(std::wstring_view text);

// TEXT in UTF-16 when every byte is part of a sequence that Utf8FromWide can have written; false
// otherwise (a byte of another encoding, a sequence cut short or too long, the two halves of a
// pair written as two sequences), with WIDE unspecified. For names, which must reach exactly the
// file they spell.
bool ExactWideFromUtf8(std::string_view text, std::wstring& wide);
