#include "Pieces.h"

#include <algorithm>
#include <vector>

#include "base/Utf8.h"

std::optional<UINT> PresetPieceSize(SizeChoice choice)
{
    for (const PieceSizePreset& preset : kPieceSizePresets) {
        if (preset.choice == choice)
            return preset.bytes;
    }
    return std::nullopt;
}

namespace {

// The byte offsets at which the characters of TEXT start.
std::vector<int> CharacterStarts(const CString& text)
{
    std::vector<int> starts;
    // A byte that starts no well-formed sequence is a character of its own.
    for (std::size_t at = 0; at < text.str().size(); at += std::max<std::size_t>(Utf8SequenceLength(text.str(), at), 1))
        starts.push_back(static_cast<int>(at));
    return starts;
}

}  // namespace

PieceSize CustomSizeFromText(const CString& text)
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
    UINT value = 0;
    UINT power = 1;
    for (int i = 0; i < length; ++i) {
        value += static_cast<UINT>(reversed[i] - '0') * power;
        if (i + 1 < length)
            power *= 10;
    }
    return value < kMinCustomSize ? kCustomSizeOutOfRange : PieceSize::Accepted(value);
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
