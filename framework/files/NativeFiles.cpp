/*
 * Selects the file primitives in force and gives the framework's own refusals error numbers that
 * travel through the same OsError as the platform's. ErrorFor turns a reason into its number, and
 * CauseOfRefusal turns that number back into a cause for CFileException.
 */
#include "files/NativeFiles.h"

#include "files/CFileException.h"
#include "files/internal/ErrorCauses.h"

namespace files {

namespace {

NativeFiles* g_current = nullptr;

}  // namespace

NativeFiles& NativeFiles::Current()
{
    static NativeFiles real;
    return g_current ? *g_current : real;
}

NativeFiles::Override::Override(NativeFiles& primitives) : m_previous(g_current) { g_current = &primitives; }

// Restoring the saved pointer makes scopes nest, provided they end in the reverse order of their
// start.
NativeFiles::Override::~Override() { g_current = m_previous; }

namespace {

// The framework's own error numbers, below every platform's.
constexpr OsError kFirstRefusal = -1000;

// Each reason gets its own number below -1000 by its place in the enum: isDirectory, the third,
// has the value 2 and becomes -1002.
OsError LayerError(Refusal reason) { return kFirstRefusal - static_cast<OsError>(reason); }

}  // namespace

OsError ErrorFor(Refusal reason)
{
    switch (reason) {
    case Refusal::diskFull:
    case Refusal::inUse: return PlatformErrorFor(reason);
    case Refusal::isDirectory:
    case Refusal::isLink:
    case Refusal::danglingLink:
    case Refusal::notAFile:
    case Refusal::nameTaken:
    case Refusal::shortName:
    case Refusal::folderMoved:
    case Refusal::endsInDotOrBlank:
    case Refusal::otherCase:
    case Refusal::notPutBack: break;
    }
    return LayerError(reason);
}

bool IsRefusal(OsError error, Refusal reason) { return error == ErrorFor(reason); }

// A reason that gets a number from LayerError needs a row here, or its error is taken for a
// platform error. Since 0 matches no row, it gives none.
int CauseOfRefusal(OsError error)
{
    struct Row {
        Refusal reason;
        int cause;
    };
    static constexpr Row kRows[] = {
        {Refusal::isDirectory, CFileException::isFolder},
        {Refusal::isLink, CFileException::symbolicLink},
        {Refusal::danglingLink, CFileException::danglingLink},
        {Refusal::notAFile, CFileException::notARegularFile},
        {Refusal::nameTaken, CFileException::nameTaken},
        {Refusal::shortName, CFileException::shortName},
        {Refusal::folderMoved, CFileException::folderMoved},
        {Refusal::endsInDotOrBlank, CFileException::endsInDotOrBlank},
        {Refusal::otherCase, CFileException::otherCase},
        {Refusal::notPutBack, CFileException::notPutBack},
    };
    for (const Row& row : kRows) {
        if (error == LayerError(row.reason))
            return row.cause;
    }
    return CFileException::none;
}

}  // namespace files
