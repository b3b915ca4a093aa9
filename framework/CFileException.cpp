/*
 * Turns a file error into one sentence for the user. The platform's error number is mapped to a
 * cause by the file primitives when the exception is raised; the text is put together only when
 * GetErrorMessage is asked for it, from the action, the file name, the cause and, when there is a
 * number, the system's own words.
 */
#include "CFileException.h"

#include <iterator>
#include <utility>

#include "NativeFile.h"

namespace {

const char* CausePhrase(int cause)
{
    // Indexed by the Cause value, so the order must follow the enumeration: diskFull is 13 and
    // finds the fourteenth phrase. A new cause needs its phrase at the same place.
    static const char* const kPhrases[] = {
        "no error",                       // none
        "an unexpected error occurred",   // genericException
        "the file was not found",         // fileNotFound
        "the path is not valid",          // badPath
        "too many files are open",        // tooManyOpenFiles
        "access to the file was denied",  // accessDenied
        "the file is not open",           // invalidFile
        "the current directory cannot be removed",  // removeCurrentDir
        "the directory is full",          // directoryFull
        "the file position is not valid", // badSeek
        "a hardware input/output error occurred",  // hardIO
        "the file is in use",             // sharingViolation
        "the file is locked",             // lockViolation
        "the disk is full",               // diskFull
        "the end of the file was reached",  // endOfFile
        "the file changed while it was being read",  // fileChanged
    };
    // The cause is a plain int that a caller can set to anything; -1 or 16 would index outside the
    // 16 phrases and gets the general one instead.
    if (cause < 0 || cause >= static_cast<int>(std::size(kPhrases)))
        return kPhrases[CFileException::genericException];
    return kPhrases[cause];
}

const char* ActionVerb(CFileException::Action action)
{
    switch (action) {
    case CFileException::Action::open: return "open";
    case CFileException::Action::getLength: return "get the length of";
    case CFileException::Action::read: return "read";
    case CFileException::Action::write: return "write";
    case CFileException::Action::close: return "close";
    }
    return "use";
}

}  // namespace

CFileException::CFileException(int cause, int osError, CString fileName, Action action)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)), m_action(action)
{
}

int CFileException::OsErrorToException(int osError)
{
    return native::CauseOf(osError);
}

void CFileException::ThrowOsError(int osError, const CString& fileName, Action action)
{
    throw CFileException(OsErrorToException(osError), osError, fileName, action);
}

CString CFileException::GetErrorMessage() const
{
    CString message;
    // A number of 0 means that the system reported nothing, so the bracketed system text is left
    // out: fileChanged during a read gives only "the file changed while it was being read" after
    // the name.
    if (m_lOsError != 0) {
        message.Format("Could not %s \"%s\": %s (%s).", ActionVerb(m_action),
                       static_cast<const char*>(m_strFileName), CausePhrase(m_cause),
                       static_cast<const char*>(native::ErrorText(m_lOsError)));
    } else {
        message.Format("Could not %s \"%s\": %s.", ActionVerb(m_action),
                       static_cast<const char*>(m_strFileName), CausePhrase(m_cause));
    }
    return message;
}

CString CMemoryException::GetErrorMessage() const
{
    return CString("Out of memory.");
}
