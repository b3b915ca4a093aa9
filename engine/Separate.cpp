#include "Separate.h"

#include <optional>
#include <set>
#include <vector>

#include "CFile.h"
#include "Messages.h"
#include "Pieces.h"

namespace {

// The piece size for the selected choice, or a custom size verdict. No selection at all is judged
// like an unusable custom size.
int PieceSizeForChoice(SeparateHost& host, int choice)
{
    if (const std::optional<UINT> preset = PresetPieceSize(choice))
        return static_cast<int>(*preset);
    if (choice == IDC_SIZE_CUSTOM)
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

    const int size = PieceSizeForChoice(host, host.ReadSizeChoice());
    if (size == kCustomSizeInvalid) {
        host.ShowMessage(msg::kInvalidCustomSize, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    if (size == kCustomSizeOutOfRange) {
        host.ShowMessage(msg::kSizeOutOfRange, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    const UINT pieceSize = static_cast<UINT>(size);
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

    for (long long i = 0; i < pieces; ++i) {
        // A piece name that is another name of a piece written before (a planted hard link)
        // would overwrite that piece: the set would join into something else.
        const CString name = FormatPieceName(path, i);
        const std::optional<native::FileIdentity> existing = CFile::IdentityOf(name);
        if (existing && written.count(*existing))
            throw CFileException(CFileException::sharingViolation, 0, name, CFileException::Action::open);
        // A piece that cannot be created is reported by its first write of data; an empty last
        // piece that cannot be created is no error. Pieces keep the source's privacy: they get
        // its permission bits.
        if (piece.Open(name, CFile::modeCreate | CFile::modeWrite, nullptr, &source))
            written.insert(*piece.GetIdentity());
        progress->SetPercent(0);
        status.Format(PARVOLO_STATUS_FORMAT, msg::kCreatingFile, i + 1);
        progress->SetStatusText(status);

        // Every piece is asked for in the same blocks, the last one too: reads past the end of
        // the source return nothing, and the bar moves as for a full piece.
        UINT left = pieceSize;
        const float sizeAsFloat = static_cast<float>(pieceSize);
        do {
            piece.Write(block.data(), source.Read(block.data(), kChunkBytes));
            left -= kChunkBytes;
            progress->SetPercent(static_cast<float>((1.0 - left / static_cast<double>(sizeAsFloat)) * 100.0));
        } while (left > kChunkBytes);
        piece.Write(block.data(), source.Read(block.data(), left));
        piece.Close();
    }
    source.Close();

    CString done;
    done.Format(PARVOLO_CREATED_FORMAT, pieces);
    host.ShowMessage(done, msg::kSeparatedCaption, MB_OK | MB_ICONEXCLAMATION);
}
