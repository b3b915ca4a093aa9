#include "Unite.h"

#include <vector>

#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "Messages.h"
#include "Opening.h"
#include "Pieces.h"

namespace {

// Opens the piece NAME for reading in FOLDER (EXCLUSIVE: locked against every other open). Returns
// false when there is no file of that name: that, and only that, ends a set. Any other failure
// (access refused, a lock that lasts, a folder or device under the name, a link that leads
// nowhere, an input/output error) is raised as a file error of the piece.
bool OpenPiece(CFile& piece, const CString& name, const CFolder& folder, bool exclusive = false)
{
    CFileException error;
    const UINT flags = exclusive ? CFile::modeRead | CFile::shareExclusive : CFile::modeRead;
    if (OpenWhenFree(piece, name, flags, error, &folder))
        return true;
    if (error.IsMissing())
        return false;
    throw error;
}

// Points PIECE at the piece NAME: opened into NEXT, or, when NAME is another name of piece 0000
// (FIRST: a hard link, as deduplicating tools make of identical pieces), FIRST itself, read again
// from its start, since its lock shuts out a second open of it. Returns false when there is no
// file of that name.
bool NextPiece(CFile& first, CFile& next, CFile*& piece, const CString& name, const CFolder& folder)
{
    next.Close();
    if (CFile::IdentityOf(name, &folder) == first.GetIdentity()) {
        first.SeekToBegin();
        piece = &first;
        return true;
    }
    piece = &next;
    return OpenPiece(next, name, folder);
}

// Raises when the file under BASE is also one of the pieces of BASE, reached through another
// name. The united file takes BASE by a rename, which leaves another name of a piece intact,
// but a name that is the piece's own entry under another spelling (a short name on Windows)
// would take the piece away with it.
void RefuseAPieceAsTheUnitedFile(const CString& base, const CFolder& folder)
{
    const std::optional<files::FileIdentity> united = CFile::IdentityOf(base, &folder);
    if (!united)
        return;
    for (long long n = 0;; ++n) {
        const std::optional<files::FileIdentity> piece = CFile::IdentityOf(FormatPieceName(base, n), &folder);
        if (!piece)
            return;
        if (piece == united)
            throw CFileException::Refused(msg::kUnitedIsAPiece, base);
    }
}

// Joins the set that FIRST (piece 0000, open) begins into the new file UNITED, made as a temporary
// file in FOLDER, which takes the base name only when it is whole and on its disk. Piece 0000 stays
// open, and so locked, to the end. Returns the number of pieces joined.
long long JoinPieces(CFile& first, CAtomicFile& united, bool created, const CFileException& createError, const CString& base,
                     ProgressView& progress, const CFolder& folder)
{
    std::vector<char> block(kChunkBytes);
    CString status;
    CWrittenFiles durable;
    CFile next;
    CFile* piece = &first;
    long long count = 0;

    do {
        ++count;
        status.Format(PARVOLO_STATUS_FORMAT, msg::kReadingFile, count);
        progress.SetPercent(0);
        progress.SetStatusText(status);
        // A united file that cannot be made is reported where its data would first be written,
        // also when every piece is empty.
        if (!created)
            throw createError;

        // One read more than the whole blocks of the piece: the last read may return nothing.
        const ULONGLONG length = piece->GetLength();
        const ULONGLONG blocks = length / kChunkBytes + 1;
        const float blocksAsFloat = static_cast<float>(blocks);
        ULONGLONG read = 0;
        for (ULONGLONG k = 1; k <= blocks; ++k) {
            const UINT got = piece->Read(block.data(), kChunkBytes);
            united.Write(block.data(), got);
            read += got;
            progress.SetPercent(static_cast<float>(static_cast<double>(k) / blocksAsFloat * 100.0));
        }
        // A piece that grew, shrank or was written in place while it was read gives a file that is
        // neither what the set contained before nor after.
        if (read != length)
            throw CFileException(CFileException::fileChanged, 0, FormatPieceName(base, count - 1),
                                 CFileException::Action::read);
        piece->CheckUnchanged();
    } while (NextPiece(first, next, piece, FormatPieceName(base, count), folder));
    united.Flush(durable);
    durable.Wait();
    united.Commit(durable);
    durable.Wait();
    first.Close();
    return count;
}

}  // namespace

void UniteFiles(OperationHost& host)
{
    const CString selected = host.ReadPathText();

    // The selection check: the selected file is only opened and closed, never read.
    CFile selection;
    CFileException selectError;
    if (!OpenWhenFree(selection, selected, CFile::modeRead, selectError)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, kErrorBox);
        return;
    }
    selection.Close();

    // Piece 0000 must open before the united file is made, so a selection that is no piece of a
    // set never touches the file its base name happens to name. Every name is found in the folder
    // opened here, and piece 0000 is locked against every other open for the run: a second run on
    // the same set cannot start meanwhile.
    // A base name that names no file but a folder (".0001", "dir/.0001") is no set's.
    const std::optional<CString> base = UniteBaseName(selected);
    const bool namesAFile =
        base && files::FolderLength(*base) < static_cast<std::size_t>(base->GetLength());
    CFolder folder;
    CFile piece;
    if (!namesAFile || !folder.Open(*base) || !OpenPiece(piece, FormatPieceName(*base, 0), folder, true)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, kErrorBox);
        return;
    }
    RefuseAPieceAsTheUnitedFile(*base, folder);

    const std::unique_ptr<ProgressView> progress = host.ShowProgress();
    long long count = 0;
    {
        CStoppableRun run;
        folder.RemoveAbandonedTemporaries();
        // The united file is made as a temporary file and replaces what is there only once it is
        // whole and on its disk: a run that fails leaves an existing file exactly as it was. It
        // gets no wider access than piece 0000 and the file it replaces.
        CAtomicFile united;
        CFileException createError;
        const bool created = CreateWhenFree(united, *base, createError, &folder, &piece);
        count = JoinPieces(piece, united, created, createError, *base, *progress, folder);
        // The united file is whole; a stop requested meanwhile still ends the program, without
        // the box.
        CStoppableRun::Check();
    }

    CString done;
    done.Format(PARVOLO_UNITED_FORMAT, count);
    host.ShowMessage(done, msg::kUnitedCaption, kDoneBox);
}
