#include "Pieces.h"

#include <string>
#include <vector>

std::optional<UINT> PresetPieceSize(int controlId)
{
    for (const PieceSizePreset& preset : kPieceSizePresets) {
        if (preset.controlId == controlId)
            return preset.bytes;
    }
    return std::nullopt;
}

namespace {

// The number of bytes of the character that starts at byte AT of TEXT: a well-formed UTF-8
// sequence, or else the one byte there.
int CharacterBytes(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    int length = 1;
    char32_t code = lead;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return 1;
    }
    if (at + static_cast<std::size_t>(length) > text.size())
        return 1;
    for (int i = 1; i < length; ++i) {
        const unsigned next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80)
            return 1;
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < smallest || code > 0x10FFFF || surrogate ? 1 : length;
}

// The byte offsets at which the characters of TEXT start.
std::vector<int> CharacterStarts(const CString& text)
{
    std::vector<int> starts;
    for (std::size_t at = 0; at < text.str().size(); at += static_cast<std::size_t>(CharacterBytes(text.str(), at)))
        starts.push_back(static_cast<int>(at));
    return starts;
}

}  // namespace

int CustomSizeFromText(const CString& text)
{
    const std::size_t characters = CharacterStarts(text).size();
    if (characters < 6 || characters > 9)
        return kCustomSizeOutOfRange;
    // A character of more than one byte is no digit either; past here every byte is a digit.
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return kCustomSizeInvalid;
    }
    // Digit i of the reversed text counts i powers of ten.
    CString reversed = text;
    reversed.MakeReverse();
    int value = 0;
    int power = 1;
    for (int i = 0; i < length; ++i) {
        value += (reversed[i] - '0') * power;
        if (i + 1 < length)
            power *= 10;
    }
    return value < kMinCustomSize ? kCustomSizeOutOfRange : value;
}

CString FormatPieceName(const CString& path, long long number)
{
    CString name;
    name.Format("%s.%04lld", static_cast<const char*>(path), number);
    return name;
}

std::optional<CString> UniteBaseName(const CString& selected)
{
    const std::vector<int> starts = CharacterStarts(selected);
    if (starts.size() < static_cast<std::size_t>(kPieceSuffixLength))
        return std::nullopt;
    return selected.Left(starts[starts.size() - kPieceSuffixLength]);
}
