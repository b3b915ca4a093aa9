#pragma once
// How pieces are named and sized: the rules that the separate and unite operations share.
//
// A piece of the source path P is named P.0000, P.0001, ... ("%s.%04d"); from 10000 on the number
// simply takes more digits. A piece holds raw bytes of the source: every piece but the last holds
// exactly the piece size, the last one the rest, which is empty when the length is a multiple of
// the piece size. All data moves in blocks of kChunkBytes through one buffer per run.

#include <optional>

#include "base/CString.h"
#include "base/Platform.h"

inline constexpr UINT kChunkBytes = 50000;

// The size choices of the Separate page: the four presets and the custom size. None: no choice
// is selected.
enum class SizeChoice { none, floppy720K, floppy1200K, floppy1440K, zip100M, custom };

// The preset choices and their sizes. The custom choice is not a row: its size is read from the
// custom size field.
struct PieceSizePreset {
    SizeChoice choice;
    UINT bytes;
};

inline constexpr PieceSizePreset kPieceSizePresets[] = {
    {SizeChoice::floppy720K, 730112},
    {SizeChoice::floppy1200K, 1213952},
    {SizeChoice::floppy1440K, 1457664},
    {SizeChoice::zip100M, 100000000},
};

// The piece size of a preset choice; nothing for the custom choice or none.
std::optional<UINT> PresetPieceSize(SizeChoice choice);

// A piece size as a choice gives it: a size, or the verdict that says why there is none.
struct PieceSize {
    enum class Verdict {
        accepted,
        invalid,     // a character that is not a decimal digit
        outOfRange,  // not 6 to 9 characters, below 100000, or no choice at all
    };
    Verdict verdict = Verdict::outOfRange;
    UINT bytes = 0;  // the size when accepted, else 0

    static constexpr PieceSize Accepted(UINT bytes) { return {Verdict::accepted, bytes}; }
    friend constexpr bool operator==(const PieceSize&, const PieceSize&) = default;
};

inline constexpr PieceSize kCustomSizeInvalid{PieceSize::Verdict::invalid, 0};
inline constexpr PieceSize kCustomSizeOutOfRange{PieceSize::Verdict::outOfRange, 0};
inline constexpr UINT kMinCustomSize = 100000;

// Texts are UTF-8; the rules below count characters, and a byte that is no part of a well-formed
// UTF-8 sequence (a name in another encoding) counts as one character.

// The custom size rule, on the whole text of the custom size field; nothing is trimmed.
// Returns kCustomSizeOutOfRange when TEXT has fewer than 6 or more than 9 characters (whatever
// they are), else kCustomSizeInvalid when one of them is not '0'..'9', else kCustomSizeOutOfRange
// when the value is below 100000, else the value (at most 999999999), accepted.
PieceSize CustomSizeFromText(const CString& text);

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
