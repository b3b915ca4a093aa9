#include "CFileException.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

struct ErrnoCause {
    int osError;
    int cause;
};

constexpr ErrnoCause kErrnoCauses[] = {
    {ENOENT, CFileException::fileNotFound},
    {ENXIO, CFileException::fileNotFound},
    {ENODEV, CFileException::fileNotFound},
    {ENOTDIR, CFileException::badPath},
    {ENAMETOOLONG, CFileException::badPath},
    {ELOOP, CFileException::badPath},
    {EINVAL, CFileException::badPath},
    {EILSEQ, CFileException::badPath},
    {EMFILE, CFileException::tooManyOpenFiles},
    {ENFILE, CFileException::tooManyOpenFiles},
    {EACCES, CFileException::accessDenied},
    {EPERM, CFileException::accessDenied},
    {EROFS, CFileException::accessDenied},
    {EISDIR, CFileException::accessDenied},
    {ETXTBSY, CFileException::sharingViolation},
    {EBADF, CFileException::invalidFile},
    {ESPIPE, CFileException::badSeek},
    {EIO, CFileException::hardIO},
    {EWOULDBLOCK, CFileException::sharingViolation},
    {ENOLCK, CFileException::lockViolation},
    {ENOSPC, CFileException::diskFull},
    {EDQUOT, CFileException::diskFull},
    {EFBIG, CFileException::diskFull},
};

const char* CausePhrase(int cause)
{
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
    };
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
    if (osError == 0)
        return none;
    for (const ErrnoCause& row : kErrnoCauses) {
        if (row.osError == osError)
            return row.cause;
    }
    return genericException;
}

void CFileException::ThrowOsError(int osError, const CString& fileName, Action action)
{
    throw CFileException(OsErrorToException(osError), osError, fileName, action);
}

CString CFileException::GetErrorMessage() const
{
    CString message;
    if (m_lOsError != 0) {
        message.Format("Could not %s \"%s\": %s (%s).", ActionVerb(m_action),
                       static_cast<const char*>(m_strFileName), CausePhrase(m_cause),
                       std::strerror(m_lOsError));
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
