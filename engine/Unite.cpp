#include "Unite.h"

#include <vector>

#include "CFile.h"
#include "Messages.h"
#include "Pieces.h"

namespace {

// Raises when the united file that OUTPUT holds open is also one of the pieces of BASE that exist,
// reached through another name.
void RefuseAPieceAsTheUnitedFile(const CFile& output, const CString& base)
{
    const std::optional<native::FileIdentity> united = output.GetIdentity();
    for (long long n = 0;; ++n) {
        const std::optional<native::FileIdentity> piece = CFile::IdentityOf(FormatPieceName(base, n));
        if (!piece)
            return;
        if (piece == united)
            throw CFileException(CFileException::sharingViolation, 0, base, CFileException::Action::open);
    }
}

}  // namespace

void UniteFiles(OperationHost& host)
{
    const CString selected = host.ReadPathText();

    // The selection check: the selected file is only opened and closed, never read.
    CFile output;
    if (!output.Open(selected, CFile::modeRead)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    output.Close();

    // Piece 0000 must open before the united file is created, so a selection that is no piece of
    // a set never truncates the file its base name happens to name.
    const std::optional<CString> base = UniteBaseName(selected);
    CFile piece;
    if (!base || !piece.Open(FormatPieceName(*base, 0), CFile::modeRead)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    // A united file that cannot be created is reported by its first write of data. It gets the
    // permission bits of piece 0000, and it is emptied only once it is known to be none of the
    // pieces: a hard link or a link to one of them would otherwise destroy that piece.
    CFileException createError;
    if (output.Open(*base, CFile::modeCreate | CFile::modeWrite | CFile::modeNoTruncate, &createError, &piece)) {
        RefuseAPieceAsTheUnitedFile(output, *base);
        output.SetLength(0);
    }

    const std::unique_ptr<ProgressView> progress = host.ShowProgress();
    std::vector<char> block(kChunkBytes);
    CString status;
    long long count = 0;

    do {
        ++count;
        status.Format(PARVOLO_STATUS_FORMAT, msg::kReadingFile, count);
        progress->SetPercent(0);
        progress->SetStatusText(status);

        // One read more than the whole blocks of the piece: the last read may return nothing.
        const ULONGLONG blocks = piece.GetLength() / kChunkBytes + 1;
        const float blocksAsFloat = static_cast<float>(blocks);
        for (ULONGLONG k = 1; k <= blocks; ++k) {
            output.Write(block.data(), piece.Read(block.data(), kChunkBytes));
            progress->SetPercent(static_cast<float>(static_cast<double>(k) / blocksAsFloat * 100.0));
        }
        piece.Close();
        // A piece that does not open, for whatever reason, ends the set.
    } while (piece.Open(FormatPieceName(*base, count), CFile::modeRead));
    // Pieces that are all empty write nothing, so no write has reported a united file that could
    // not be created: that is no success.
    if (!output.IsOpen())
        throw createError;
    output.Close();

    CString done;
    done.Format(PARVOLO_UNITED_FORMAT, count);
    host.ShowMessage(done, msg::kUnitedCaption, MB_OK | MB_ICONEXCLAMATION);
}
