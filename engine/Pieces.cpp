#include "Pieces.h"

std::optional<UINT> PresetPieceSize(int controlId)
{
    for (const PieceSizePreset& preset : kPieceSizePresets) {
        if (preset.controlId == controlId)
            return preset.bytes;
    }
    return std::nullopt;
}

int CustomSizeFromText(const CString& text)
{
    const int length = text.GetLength();
    if (length < 6 || length > 9)
        return kCustomSizeOutOfRange;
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
    if (selected.GetLength() < kPieceSuffixLength)
        return std::nullopt;
    return selected.Left(selected.GetLength() - kPieceSuffixLength);
}
