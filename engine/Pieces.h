#pragma once
// How pieces are named and sized: the rules that the separate and unite operations share.
//
// A piece of the source path P is named P.0000, P.0001, ... ("%s.%04d"); from 10000 on the number
// simply takes more digits. A piece holds raw bytes of the source: every piece but the last holds
// exactly the piece size, the last one the rest, which is empty when the length is a multiple of
// the piece size. All data moves in blocks of kChunkBytes through one buffer per run.

#include <optional>

#include "CString.h"
#include "Types.h"
#include "resource.h"

inline constexpr UINT kChunkBytes = 50000;

// The size choices of the Separate page, in the order of their control identifiers. The custom
// choice IDC_SIZE_CUSTOM is not a row: its size is read from the custom size field.
struct PieceSizePreset {
    int controlId;
    const char* label;
    UINT bytes;
};

inline constexpr PieceSizePreset kPieceSizePresets[] = {
    {IDC_SIZE_720K, "720K", 730112},
    {IDC_SIZE_1200K, "1.2M", 1213952},
    {IDC_SIZE_1440K, "1.44M", 1457664},
    {IDC_SIZE_ZIP, "100M Zip", 100000000},
};

// The range of control identifiers that holds every size choice, and no other radio button.
inline constexpr int kFirstSizeChoice = IDC_SIZE_720K;
inline constexpr int kLastSizeChoice = IDC_SIZE_CUSTOM;

// The piece size of a preset choice; nothing for the custom choice or an unknown identifier.
std::optional<UINT> PresetPieceSize(int controlId);

// Verdicts of the custom size rule. No accepted size is 0 or 1.
inline constexpr int kCustomSizeInvalid = 0;     // a character that is not a decimal digit
inline constexpr int kCustomSizeOutOfRange = 1;  // not 6 to 9 characters, or below 100000
inline constexpr int kMinCustomSize = 100000;

// Texts are UTF-8; the rules below count characters, and a byte that is no part of a well-formed
// UTF-8 sequence (a name in another encoding) counts as one character.

// The custom size rule, on the whole text of the custom size field; nothing is trimmed.
// Returns kCustomSizeOutOfRange when TEXT has fewer than 6 or more than 9 characters (whatever
// they are), else kCustomSizeInvalid when one of them is not '0'..'9', else kCustomSizeOutOfRange
// when the value is below 100000, else the value (at most 999999999).
int CustomSizeFromText(const CString& text);

// PATH followed by a dot and NUMBER with at least four digits: "%s.%04d".
CString FormatPieceName(const CString& path, long long number);

// The number of pieces a source of LENGTH bytes yields at PIECE_SIZE (> 0): LENGTH div
// PIECE_SIZE + 1, so an exact multiple ends in an empty piece.
inline unsigned long long PieceCount(unsigned long long length, UINT pieceSize)
{
    return length / pieceSize + 1;
}

// The characters of the piece suffix ".NNNN" that the unite operation drops from a selected name.
inline constexpr int kPieceSuffixLength = 5;

// The base name of the set that SELECTED belongs to: SELECTED without its last five characters,
// whatever they are. Nothing when SELECTED is shorter than five characters.
std::optional<CString> UniteBaseName(const CString& selected);
