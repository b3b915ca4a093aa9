#pragma once
// UTF-8, the encoding of the framework's texts. A text may still hold bytes that are no part of a
// well-formed sequence (a file name in another encoding): those are taken one by one.

#include <cstddef>
#include <string_view>

// Decodes the sequence that starts at byte AT of TEXT: its value CODE and its LENGTH in bytes (1 to
// 4). False when none starts there: a stray continuation byte, a truncated or overlong sequence, or
// a value past U+10FFFF. A surrogate (U+D800 to U+DFFF) is decoded like any other value; whether
// it may stand there is the caller's rule.
inline bool Utf8Decode(std::string_view text, std::size_t at, char32_t& code, std::size_t& length)
{
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    char32_t smallest = 0;
    if (lead < 0x80)
        length = 1, code = lead, smallest = 0;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07, smallest = 0x10000;
    else
        return false;
    if (at + length > text.size())
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return false;
        code = code << 6 | (next & 0x3F);
    }
    return code >= smallest && code <= 0x10FFFF;
}

// The length of the well-formed UTF-8 sequence that starts at byte AT of TEXT (1 to 4), or 0
// when none starts there: a stray continuation byte, a truncated or overlong sequence, a
// surrogate or a value past U+10FFFF.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    char32_t code = 0;
    std::size_t length = 0;
    if (!Utf8Decode(text, at, code, length))
        return 0;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return surrogate ? 0 : length;
}
