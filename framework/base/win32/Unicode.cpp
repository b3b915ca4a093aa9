/*
 * Converts text between UTF-8 and UTF-16. Both conversions to UTF-16 share one decoding loop,
 * which either replaces each undecodable byte or gives up at the first. The conversion back joins
 * surrogate pairs before it encodes them, and the strict mode of the loop accepts a pair in that
 * form only.
 */
#include "base/win32/Unicode.h"

#include "base/Utf8.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUnits(std::wstring& wide, char32_t code)
{
    if (code < 0x10000) {
        wide.push_back(static_cast<wchar_t>(code));
    } else {
        // U+1F600 leaves 0xF600 here: its upper bits give 0xD83D, its low ten bits 0xDE00.
        code -= 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
}

// Converts TEXT; with EXACT stops at the first byte that Utf8FromWide cannot have written.
bool Convert(std::string_view text, std::wstring& wide, bool exact)
{
    wide.clear();
    // Enough for every input, since no sequence yields more units than it has bytes.
    wide.reserve(text.size());
    bool afterHigh = false;  // the last sequence was a lone high surrogate
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        std::size_t length = 0;
        if (!Utf8Decode(text, at, code, length)) {
            if (exact)
                return false;
            wide.push_back(kReplacement);
            afterHigh = false;
            // Only one byte is skipped, so a valid character right after a bad lead byte survives:
            // E2 41 gives U+FFFD, then A.
            ++at;
            continue;
        }
        // A pair written as two sequences would name the same file as its four-byte sequence.
        if (exact && afterHigh && IsLowSurrogate(code))
            return false;
        // Without EXACT, ED A0 BD ED B8 80 gets here and yields D83D DE00, the same units as F0 9F
        // 98 80.
        afterHigh = IsHighSurrogate(code);
        AppendUnits(wide, code);
        at += length;
    }
    return true;
}

void AppendUtf8(std::string& utf8, char32_t code)
{
    if (code < 0x80) {
        utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | code >> 6));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        utf8.push_back(static_cast<char>(0xE0 | code >> 12));
        utf8.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        utf8.push_back(static_cast<char>(0xF0 | code >> 18));
        utf8.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring wide;
    Convert(text, wide, false);
    return wide;
}

bool ExactWideFromUtf8(std::string_view text, std::wstring& wide)
{
    return Convert(text, wide, true);
}

std::string Utf8FromWide(std::wstring_view text)
{
    std::string utf8;
    // Three bytes per unit is the most needed, as a pair takes four for its two units.
    utf8.reserve(text.size() * 3);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char32_t unit = static_cast<char16_t>(text[at]);
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(static_cast<char16_t>(text[at + 1]))) {
            const char32_t low = static_cast<char16_t>(text[++at]);
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            AppendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendUtf8(utf8, unit);  // a lone surrogate as its own sequence
        }
    }
    return utf8;
}
