#include "Unite.h"

#include <vector>

#include "CFile.h"
#include "Messages.h"
#include "Pieces.h"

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
    // A united file that cannot be created is reported by its first write of data.
    output.Open(*base, CFile::modeCreate | CFile::modeWrite);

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
    output.Close();

    CString done;
    done.Format(PARVOLO_UNITED_FORMAT, count);
    host.ShowMessage(done, msg::kUnitedCaption, MB_OK | MB_ICONEXCLAMATION);
}
