/*
 * Turns an operating system error number, or a refusal with a reason given by the caller, into an
 * exception whose text a user can read. ThrowOsError maps the number to a cause once, at the
 * throw, and the exception carries both, because GetErrorMessage picks its words from the cause,
 * the action and, for a full disk, the number itself. The message is built anew at each call, so a
 * field set after construction, such as m_strKeptAs, still reaches it.
 */
#include "files/CFileException.h"

#include <iterator>
#include <utility>

#include "files/NativeFiles.h"

namespace {

// The cause is the index into the table, so the phrases must stand in the order of
// CFileException::Cause: a cause inserted there without a phrase at the same place shifts the text
// of those after it.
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
        "the file changed while it was being read",  // fileChanged
        "it is a symbolic link",          // symbolicLink
        "it is a symbolic link that leads nowhere",  // danglingLink
        "it is a device or another special file, not a regular file",  // notARegularFile
        "another program put a file under that name meanwhile",  // nameTaken
        "it was refused",                 // refused, without a reason of the caller's
        "it is the short name of another file",  // shortName
        "its folder was moved meanwhile",  // folderMoved
        "the file name is too long",       // nameTooLong
        "the name ends in a dot or a blank, which Windows drops",  // endsInDotOrBlank
        "another file's name differs from it only in case",  // otherCase
        "it is a folder, not a file",     // isFolder
        "its former bytes could not be put back under its name",  // notPutBack
    };
    // With 28 phrases the valid causes are 0 to 27; a negative cause, or a 28 from an enumerator
    // added at the end without a phrase, gets the general text instead of a read outside the
    // array.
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
    case CFileException::Action::createIn: return "create a file in";
    case CFileException::Action::remove: return "remove";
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
    // The framework's negative numbers are looked up first. For other numbers the lookup gives
    // none, which is 0, so the condition is false and the platform's table decides; diskFull and
    // inUse go that way too, since their numbers are the platform's.
    if (const int refusal = files::CauseOfRefusal(osError))
        return refusal;
    return files::CauseOf(osError);
}

bool CFileException::IsMissing() const { return m_lOsError != 0 && files::IsMissing(m_lOsError); }

bool CFileException::IsInUse() const { return m_lOsError != 0 && files::IsInUse(m_lOsError); }

// The error number stays 0, so IsMissing and IsInUse are false for a refusal and its message has
// no system text in parentheses.
CFileException CFileException::Refused(const char* reason, CString fileName, Action action)
{
    CFileException refusal(refused, 0, std::move(fileName), action);
    refusal.m_reason = reason;
    return refusal;
}

void CFileException::ThrowOsError(int osError, const CString& fileName, Action action)
{
    throw CFileException(OsErrorToException(osError), osError, fileName, action);
}

// The first condition that holds picks the phrase, so the special cases must stay ahead of
// CausePhrase. A refusal whose m_reason is null falls through to it and reads "it was refused".
CString CFileException::GetErrorMessage() const
{
    // A folder that may not be written is the folder's refusal, not a file's.
    // A disk with room left that takes no more of this file is not full in the user's eyes.
    const char* const phrase = m_action == Action::createIn && m_cause == accessDenied ? "access to the folder was denied"
                               : m_cause == refused && m_reason                     ? m_reason
                               : m_cause == diskFull && m_lOsError != 0 && files::IsTooLarge(m_lOsError)
                                   ? "the file is larger than the disk's file system allows"
                               : m_cause == diskFull && m_lOsError != 0 && files::IsWriteRefused(m_lOsError)
                                   ? "the disk refused the write: it is full, or the file is larger than its file "
                                     "system allows"
                                   : CausePhrase(m_cause);
    CString message;
    // The framework's own refusals say all in their phrase; the system has no text for them.
    if (m_lOsError != 0 && files::CauseOfRefusal(m_lOsError) == none) {
        message.Format("Could not %s \"%s\": %s (%s).", ActionVerb(m_action),
                       static_cast<const char*>(m_strFileName), phrase,
                       static_cast<const char*>(files::ErrorText(m_lOsError)));
    } else {
        message.Format("Could not %s \"%s\": %s.", ActionVerb(m_action),
                       static_cast<const char*>(m_strFileName), phrase);
    }
    // The message already ends in a full stop, which is cut off so that the sentence can go on:
    // one ending in "under its name." then ends in "under its name; they are kept in "b"." for a
    // file kept as b.
    if (m_cause == notPutBack && !m_strKeptAs.IsEmpty()) {
        message = message.Left(message.GetLength() - 1);
        message += "; they are kept in \"";
        message += m_strKeptAs;
        message += "\".";
    }
    return message;
}

CString CStopException::GetErrorMessage() const
{
    return CString("The program was asked to stop.");
}
