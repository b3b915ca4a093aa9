// Runs the custom size rule, piece naming and the base name rule on arbitrary input, against
// reference versions written here in another way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Pieces.h"

namespace {

// TEXT cut into characters by the table of well-formed UTF-8 sequences: each byte outside one is
// a character of its own.
std::vector<std::string> Characters(const std::string& text)
{
    struct Form {
        unsigned char leadFrom, leadTo, secondFrom, secondTo;
        int length;
    };
    // The second-byte range shuts out overlong forms, surrogates and code points past U+10FFFF. E0
    // 80 80, for example, fits no row because E0 needs a second byte from A0, so it counts as
    // three characters.
    static constexpr Form kForms[] = {
        {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    std::vector<std::string> characters;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
        // One byte is the fallback when no row matches, which also keeps the outer loop moving
        // forward.
        std::size_t length = 1;
        for (const Form& form : kForms) {
            const std::size_t n = static_cast<std::size_t>(form.length);
            // The size test has to come before the reads of the following bytes, since a sequence
            // may be cut off at the end of the text.
            if (byte(0) < form.leadFrom || byte(0) > form.leadTo || at + n > text.size())
                continue;
            bool wellFormed = n == 1 || (byte(1) >= form.secondFrom && byte(1) <= form.secondTo);
            for (std::size_t i = 2; i < n; ++i)
                wellFormed = wellFormed && byte(i) >= 0x80 && byte(i) <= 0xBF;
            if (wellFormed)
                length = n;
        }
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// Length is judged before content, so "12a" is out of range while "12345a" is invalid.
PieceSize ReferenceCustomSize(const std::string& text)
{
    const std::size_t characters = Characters(text).size();
    if (characters < 6 || characters > 9)
        return kCustomSizeOutOfRange;
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return kCustomSizeInvalid;
    // Only six to nine ASCII digits get here, so stoll cannot throw and the value fits UINT.
    // Leading zeros count towards the length but not the value: "012345" gives 12345, which is out
    // of range.
    const long long value = std::stoll(text);
    return value < 100000 ? kCustomSizeOutOfRange : PieceSize::Accepted(static_cast<UINT>(value));
}

// Four digits are a minimum width: 7 becomes ".0007" and 12345 stays whole.
std::string ReferencePieceName(const std::string& path, unsigned long long number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return path + "." + digits;
}

// Drops the last five characters whatever they are. Exactly five leave an empty base, which
// differs from no base at all.
std::optional<std::string> ReferenceBaseName(const std::string& selected)
{
    std::vector<std::string> characters = Characters(selected);
    if (characters.size() < 5)
        return std::nullopt;
    characters.resize(characters.size() - 5);
    std::string base;
    for (const std::string& c : characters)
        base += c;
    return base;
}

// Unlike assert, this still stops the run when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Texts from the window never hold a NUL: the input ends at the first one.
    std::size_t length = 0;
    while (length < size && data[length] != 0)
        ++length;
    const std::string text(reinterpret_cast<const char*>(data), length);
    const CString ctext(text);

    Check(CustomSizeFromText(ctext) == ReferenceCustomSize(text));

    unsigned long long number = 0;
    // Up to five bytes after the NUL form the number, high byte first: 01 02 gives 258. Five bytes
    // stay below 2^40, so the cast to long long keeps the value. Without a NUL the number is 0.
    for (std::size_t i = length + 1; i < size && i < length + 6; ++i)
        number = number << 8 | data[i];
    Check(FormatPieceName(ctext, static_cast<long long>(number)).str() == ReferencePieceName(text, number));

    const std::optional<CString> base = UniteBaseName(ctext);
    const std::optional<std::string> expected = ReferenceBaseName(text);
    // Must precede the comparison below, which dereferences expected after testing only base.
    Check(base.has_value() == expected.has_value());
    if (base)
        Check(base->str() == *expected);
    return 0;
}
