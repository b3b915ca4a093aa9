#include "Separate.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "Messages.h"
#include "Opening.h"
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

// Raises the file error of a name of the new set, or of an older set's tail, under which stands
// something that is no regular file: it could neither be replaced nor removed.
void RefuseWhatCannotBeReplaced(const CFolder& folder, const CString& name)
{
    const std::optional<files::FileFacts> facts = folder.Stat(name);
    if (!facts || facts->kind == files::FileKind::regular)
        return;
    const files::Refusal reason = facts->kind == files::FileKind::link        ? files::Refusal::isLink
                                   : facts->kind == files::FileKind::directory ? files::Refusal::isDirectory
                                                                                : files::Refusal::notAFile;
    CFileException::ThrowOsError(files::ErrorFor(reason), name, CFileException::Action::open);
}

// Writes the PIECES pieces of SOURCE (LENGTH bytes, PATH) at PIECE_SIZE into FOLDER.
//
// Every piece is made as a temporary file, and the set takes its names only once it is whole: a run
// that is killed on the way leaves nothing under them where the system offers unnamed files. Every
// piece of an older set's tail is locked before anything changes, as are the names of the new set.
// Where the process may not keep that many files open at once, the pieces finished so far are
// closed under their temporary names and no longer lock the files they replace; they take their
// names at the end all the same, each only over the very file it found there. Then, in one change
// that can be taken back: an older piece 0000 is moved aside, the pieces after it take their names
// (the older pieces they replace moved aside too), the pieces of an older, longer set after the new
// last one are moved aside (they could only make a later unite wrong), and the new piece 0000 takes
// its name last, once everything else is on the disk: a unite from any of the names finds either
// the whole set or no piece 0000. A run that fails or is stopped before that point, or fails in
// it, leaves the set that stood there before whole and byte for byte (should that fail too, the
// error names the older piece that stays under a temporary name, and nothing is removed); only once
// the new piece 0000 is on the disk are the older pieces removed. A run that is killed in the change
// leaves no piece 0000 at worst, never a mixed set.
void WritePieces(CFile& source, const CString& path, ULONGLONG length, UINT pieceSize, long long pieces,
                 ProgressView& progress, const CFolder& folder)
{
    CStoppableRun run;
    folder.RemoveAbandonedTemporaries();

    // Before anything is written: what stands under the names of the new set and of an older
    // set's tail must be a file that can be replaced or removed.
    long long nameCount = 0;
    for (;; ++nameCount) {
        const CString name = FormatPieceName(path, nameCount);
        if (nameCount >= pieces && !folder.Stat(name))
            break;
        RefuseWhatCannotBeReplaced(folder, name);
    }
    // An older piece 0000 is locked for the whole run: a unite of the older set cannot start, and
    // one that runs keeps this run from starting.
    const CString firstName = FormatPieceName(path, 0);
    CFile olderFirst;
    if (CFileException error;
        !OpenWhenFree(olderFirst, firstName, CFile::modeLockToRemove, error, &folder) && !error.IsMissing())
        throw error;
    // So is every piece of the older set's tail, opened as its removal needs it: one that could not
    // be removed (locked by another program, a file the user may not change) refuses the run before
    // the older set is touched, not once its piece 0000 is removed. Where the process may not keep
    // that many files, the pieces beyond are opened and closed again: checked, not locked.
    std::vector<std::unique_ptr<CFile>> tail;  // piece PIECES + k at k, while locked
    bool tailHeld = true;
    for (long long i = pieces; i < nameCount; ++i) {
        auto older = std::make_unique<CFile>();
        CFileException error;
        if (!OpenWhenFree(*older, FormatPieceName(path, i), CFile::modeLockToRemove, error, &folder)) {
            if (error.m_cause == CFileException::tooManyOpenFiles && tailHeld && !tail.empty()) {
                tail.clear();
                tailHeld = false;
                --i;
                continue;
            }
            if (!error.IsMissing())
                throw error;
        }
        if (tailHeld)
            tail.push_back(std::move(older));
    }

    std::vector<char> block(kChunkBytes);
    CAtomicFile first;
    std::vector<std::unique_ptr<CAtomicFile>> whole;  // the pieces after 0000 that wait for their names
    CString status;
    CWrittenFiles durable;
    // Where the process may not keep every piece open: the finished pieces wait closed.
    auto setAsideWhole = [&] {
        bool closed = false;
        for (const std::unique_ptr<CAtomicFile>& piece : whole) {
            if (!piece->IsSetAside()) {
                piece->SetAside();
                closed = true;
            }
        }
        return closed;
    };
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
        std::unique_ptr<CAtomicFile> next = i == 0 ? nullptr : std::make_unique<CAtomicFile>();
        CAtomicFile& piece = i == 0 ? first : *next;
        // Pieces keep the source's privacy: they get no wider access than it has. Piece 0000 takes
        // a free name: an older one is moved aside by then.
        const CString pieceName = FormatPieceName(path, i);
        const UINT mode = i == 0 ? CAtomicFile::modeNoReplace : CAtomicFile::modeReplace;
        CFileException openError;
        bool opened = piece.Create(pieceName, mode, &openError, &source, &folder);
        if (!opened && openError.m_cause == CFileException::tooManyOpenFiles && !tail.empty()) {
            // The new pieces come first: the tail was checked, and is opened again at its removal.
            tail.clear();
            opened = piece.Create(pieceName, mode, &openError, &source, &folder);
        }
        if (!opened && openError.m_cause == CFileException::tooManyOpenFiles && setAsideWhole())
            opened = piece.Create(pieceName, mode, &openError, &source, &folder);
        progress.SetPercent(0);
        status.Format(PARVOLO_STATUS_FORMAT, msg::kCreatingFile, i + 1);
        progress.SetStatusText(status);
        // A piece that cannot be made is reported where its data would first be written, the
        // empty last piece of an exact multiple too.
        if (!opened)
            throw openError;

        // Every piece is asked for in the same blocks, the last one too: reads past the end of
        // the source return nothing, and the bar moves as for a full piece.
        UINT left = pieceSize;
        const float sizeAsFloat = static_cast<float>(pieceSize);
        do {
            piece.Write(block.data(), readSource(kChunkBytes));
            left -= kChunkBytes;
            progress.SetPercent(static_cast<float>((1.0 - left / static_cast<double>(sizeAsFloat)) * 100.0));
        } while (left > kChunkBytes);
        piece.Write(block.data(), readSource(left));
        piece.Flush(durable);
        if (next)
            whole.push_back(std::move(next));
    }
    // Data after the last piece, or a source written in place meanwhile: the pieces are not it.
    if (source.Read(block.data(), 1) != 0)
        throw CFileException(CFileException::fileChanged, 0, path, CFileException::Action::read);
    source.CheckUnchanged();

    // The change of the names, which a failure takes back whole.
    CKeptFiles change(folder);
    try {
        run.Commit();
        if (olderFirst.IsOpen())
            olderFirst.Remove(change);
        for (const std::unique_ptr<CAtomicFile>& piece : whole)
            piece->Commit(durable, change);
        whole.clear();
        for (long long i = nameCount - 1; i >= pieces; --i) {
            const std::size_t k = static_cast<std::size_t>(i - pieces);
            if (k < tail.size() && tail[k]->IsOpen()) {
                tail[k]->Remove(change);
                continue;
            }
            CFile older;
            CFileException error;
            if (older.Open(FormatPieceName(path, i), CFile::modeLockToRemove, &error, &folder))
                older.Remove(change);
            else if (!error.IsMissing())
                throw error;
        }
        durable.Wait();
        first.Commit(durable, change);
        durable.Wait();
    } catch (...) {
        change.PutBack();
        throw;
    }
    change.Drop();
    // The set is whole; a stop requested meanwhile still ends the program, without the box.
    CStoppableRun::Check();
}

}  // namespace

void SeparateFile(SeparateHost& host)
{
    const CString path = host.ReadPathText();

    // The source is read in the folder that the pieces go to, and locked against every other open
    // for the run: a second run on the same set cannot start meanwhile.
    CFolder folder;
    CFile source;
    CFileException error;
    if (!folder.Open(path) || !OpenWhenFree(source, path, CFile::modeRead | CFile::shareExclusive, error, &folder)) {
        host.ShowMessage(msg::kFileNotFound, msg::kErrorCaption, kErrorBox);
        return;
    }
    const ULONGLONG length = source.GetLength();

    const PieceSize size = PieceSizeForChoice(host, host.ReadSizeChoice());
    if (size.verdict == PieceSize::Verdict::invalid) {
        host.ShowMessage(msg::kInvalidCustomSize, msg::kErrorCaption, kErrorBox);
        return;
    }
    if (size.verdict == PieceSize::Verdict::outOfRange) {
        host.ShowMessage(msg::kSizeOutOfRange, msg::kErrorCaption, kErrorBox);
        return;
    }
    const UINT pieceSize = size.bytes;
    if (pieceSize > length) {
        host.ShowMessage(msg::kNoNeedToSeparate, msg::kProgramCaption, kPlainBox);
        return;
    }

    const std::unique_ptr<ProgressView> progress = host.ShowProgress();
    const long long pieces = static_cast<long long>(PieceCount(length, pieceSize));
    WritePieces(source, path, length, pieceSize, pieces, *progress, folder);
    source.Close();

    CString done;
    done.Format(PARVOLO_CREATED_FORMAT, pieces);
    host.ShowMessage(done, msg::kSeparatedCaption, kDoneBox);
}
