#include "Separate.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "CFile.h"
#include "Messages.h"
#include "Pieces.h"

namespace {

// The piece size for the selected choice, or a custom size verdict. No selection at all is judged
// like an unusable custom size.
PieceSize PieceSizeForChoice(SeparateHost& host, SizeChoice choice)
{
    if (const std::optional<UINT> preset = PresetPieceSize(choice))
        return PieceSize::Accepted(*preset);
    if (choice == SizeChoice::custom)
        return host.ReadCustomSize();
    return kCustomSizeOutOfRange;
}

}  // namespace

void SeparateFile(SeparateHost& host)
{
    const CString path = host.ReadPathText();

    CFile source;
    if (!source.Open(path, CFile::modeRead)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    const ULONGLONG length = source.GetLength();

    const PieceSize size = PieceSizeForChoice(host, host.ReadSizeChoice());
    if (size.verdict == PieceSize::Verdict::invalid) {
        host.ShowMessage(msg::kInvalidCustomSize, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    if (size.verdict == PieceSize::Verdict::outOfRange) {
        host.ShowMessage(msg::kSizeOutOfRange, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    const UINT pieceSize = size.bytes;
    if (pieceSize > length) {
        host.ShowMessage(msg::kNoNeedToSeparate, msg::kProgramCaption, MB_OK);
        return;
    }

    const std::unique_ptr<ProgressView> progress = host.ShowProgress();
    const long long pieces = static_cast<long long>(PieceCount(length, pieceSize));
    std::vector<char> block(kChunkBytes);
    CFile piece;
    CString status;
    std::set<native::FileIdentity> written;
    CWrittenFiles durable;
    // The source bytes that the pieces are still to receive: a source that changes under the run
    // is found out by them, so that no set is cut from a file that was not what it measured.
    ULONGLONG unread = length;
    auto readSource = [&](UINT count) {
        const UINT expected = static_cast<UINT>(std::min<ULONGLONG>(count, unread));
        const UINT got = source.Read(block.data(), count);
        if (got < expected)
            throw CFileException(CFileException::endOfFile, 0, path, CFileException::Action::read);
        if (got > expected)
            throw CFileException(CFileException::fileChanged, 0, path, CFileException::Action::read);
        unread -= got;
        return got;
    };

    for (long long i = 0; i < pieces; ++i) {
        // The piece is emptied only once it is known to be none of the pieces written before: a
        // planted hard link would otherwise overwrite an earlier piece, and the set would join into
        // something else. Pieces keep the source's privacy: they get its permission bits.
        const CString name = FormatPieceName(path, i);
        CFileException openError;
        const bool opened = piece.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::modeNoTruncate,
                                       &openError, &source);
        if (opened && !written.insert(*piece.GetIdentity()).second)
            throw CFileException(CFileException::sharingViolation, 0, name, CFileException::Action::open);
        progress->SetPercent(0);
        status.Format(PARVOLO_STATUS_FORMAT, msg::kCreatingFile, i + 1);
        progress->SetStatusText(status);
        // A piece that cannot be created is reported where its data would first be written, the
        // empty last piece of an exact multiple too: whatever stood under that name would join the
        // set.
        if (!opened)
            throw openError;
        if (piece.GetLength() != 0)
            piece.SetLength(0);

        // Every piece is asked for in the same blocks, the last one too: reads past the end of
        // the source return nothing, and the bar moves as for a full piece.
        UINT left = pieceSize;
        const float sizeAsFloat = static_cast<float>(pieceSize);
        do {
            piece.Write(block.data(), readSource(kChunkBytes));
            left -= kChunkBytes;
            progress->SetPercent(static_cast<float>((1.0 - left / static_cast<double>(sizeAsFloat)) * 100.0));
        } while (left > kChunkBytes);
        piece.Write(block.data(), readSource(left));
        piece.Close(durable);
    }
    // Data after the last piece: the source grew while it was cut.
    if (source.Read(block.data(), 1) != 0)
        throw CFileException(CFileException::fileChanged, 0, path, CFileException::Action::read);
    source.Close();
    durable.Wait();

    CString done;
    done.Format(PARVOLO_CREATED_FORMAT, pieces);
    host.ShowMessage(done, msg::kSeparatedCaption, MB_OK | MB_ICONEXCLAMATION);
}
