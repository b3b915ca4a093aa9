#include "Unite.h"

#include <chrono>
#include <thread>
#include <vector>

#include "CFile.h"
#include "Messages.h"
#include "Pieces.h"

namespace {

// A piece that another program holds open (a viewer, an indexer, a virus scanner) is tried again
// this often, for this long, before it is reported.
constexpr std::chrono::milliseconds kHeldPieceRetry(50);
constexpr std::chrono::milliseconds kHeldPieceWait(2000);

// Opens the piece NAME for reading. Returns false when there is no file of that name: that, and
// only that, ends a set. Any other failure (access refused, a hold that lasts, a folder or device
// under the name, an input/output error) is raised as a file error of the piece.
bool OpenPiece(CFile& piece, const CString& name)
{
    const auto giveUp = std::chrono::steady_clock::now() + kHeldPieceWait;
    CFileException error;
    while (!piece.Open(name, CFile::modeRead, &error)) {
        if (native::IsMissing(error.m_lOsError))
            return false;
        if (!native::IsInUse(error.m_lOsError) || std::chrono::steady_clock::now() >= giveUp)
            throw error;
        std::this_thread::sleep_for(kHeldPieceRetry);
    }
    return true;
}

// Raises when the file under BASE is also one of the pieces of BASE, reached through another
// name. The united file takes BASE by a rename, which leaves another name of a piece intact,
// but a name that is the piece's own entry under another spelling (a short name on Windows)
// would take the piece away with it.
void RefuseAPieceAsTheUnitedFile(const CString& base)
{
    const std::optional<native::FileIdentity> united = CFile::IdentityOf(base);
    if (!united)
        return;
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

    // Piece 0000 must open before the united file is made, so a selection that is no piece of a
    // set never touches the file its base name happens to name.
    const std::optional<CString> base = UniteBaseName(selected);
    CFile piece;
    if (!base || !OpenPiece(piece, FormatPieceName(*base, 0))) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, MB_OK | MB_ICONSTOP);
        return;
    }
    RefuseAPieceAsTheUnitedFile(*base);
    // The united file is written beside the base name and replaces what is there only once it is
    // whole and on its medium: a run that fails leaves an existing file exactly as it was. It gets
    // the permission bits of piece 0000.
    CFileException createError;
    const bool created =
        output.Open(*base, CFile::modeCreate | CFile::modeWrite | CFile::modeReplace, &createError, &piece);

    const std::unique_ptr<ProgressView> progress = host.ShowProgress();
    std::vector<char> block(kChunkBytes);
    CString status;
    CWrittenFiles durable;
    long long count = 0;

    do {
        ++count;
        status.Format(PARVOLO_STATUS_FORMAT, msg::kReadingFile, count);
        progress->SetPercent(0);
        progress->SetStatusText(status);
        // A united file that cannot be made is reported where its data would first be written,
        // also when every piece is empty.
        if (!created)
            throw createError;

        // One read more than the whole blocks of the piece: the last read may return nothing.
        const ULONGLONG blocks = piece.GetLength() / kChunkBytes + 1;
        const float blocksAsFloat = static_cast<float>(blocks);
        for (ULONGLONG k = 1; k <= blocks; ++k) {
            output.Write(block.data(), piece.Read(block.data(), kChunkBytes));
            progress->SetPercent(static_cast<float>(static_cast<double>(k) / blocksAsFloat * 100.0));
        }
        piece.Close();
    } while (OpenPiece(piece, FormatPieceName(*base, count)));
    output.Close(durable);
    durable.Wait();

    CString done;
    done.Format(PARVOLO_UNITED_FORMAT, count);
    host.ShowMessage(done, msg::kUnitedCaption, MB_OK | MB_ICONEXCLAMATION);
}
