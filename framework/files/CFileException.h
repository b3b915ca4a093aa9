#pragma once
// CFileException: a file error that a file operation did not expect. It names the cause (one
// mapping from the operating system's error number, kept by the platform's file primitives), the
// file, and the operation that failed. m_lOsError is the platform's error number: errno on POSIX,
// GetLastError() on Windows.

#include "base/CException.h"

class CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        fileChanged,  // the file was not what it measured: it changed while it was read
        symbolicLink,     // a name to be written, or a folder's, is a symbolic link
        danglingLink,     // a name to be read is a symbolic link that leads to nothing
        notARegularFile,  // a device, FIFO or socket where a file was expected
        nameTaken,        // another program put a file under the name meanwhile
        refused,          // the caller refused the file, for the reason in m_reason
        shortName,        // the name is the short (8.3) name of another file
        folderMoved,      // the folder of the run was moved or replaced meanwhile
        nameTooLong,      // a component of the name, or the whole path, is longer than allowed
        endsInDotOrBlank, // Windows would drop the dots and blanks at the end of the name
        otherCase,        // the name reaches, or is beside, a name that differs only in case
        isFolder,         // a folder where a file was expected
        notPutBack,       // the file, moved to a backup name to be replaced, could not be put back: m_strKeptAs
    };

    // What the program was doing with the file when the error happened.
    enum class Action { open, getLength, read, write, close, createIn, remove };

    CFileException() = default;
    CFileException(int cause, int osError, CString fileName, Action action = Action::open);

    // The one mapping of the files library from the platform's error number to the cause. 0 maps to
    // none.
    static int OsErrorToException(int osError);

    // Raises the exception for OS_ERROR, with the cause mapped from it.
    [[noreturn]] static void ThrowOsError(int osError, const CString& fileName, Action action);

    // The refusal of the file FILE_NAME by the code above the files library, which knows what the
    // file is to it: REASON ends the message, as in Could not open "NAME": REASON. It must live as
    // long as the program (a string literal).
    static CFileException Refused(const char* reason, CString fileName, Action action = Action::open);

    // For example: Could not write "/tmp/a.0001": the disk is full (No space left on device).
    CString GetErrorMessage() const override;

    // Whether nothing at all is under the name (not a name that exists and cannot be opened, nor a
    // link that leads nowhere).
    bool IsMissing() const;
    // Whether the file is in use by another program or by another open of this one (opened without
    // sharing on Windows, locked with flock on Linux): it may be free again in a moment.
    bool IsInUse() const;

    int m_cause = none;
    int m_lOsError = 0;
    CString m_strFileName;
    Action m_action = Action::open;
    const char* m_reason = nullptr;  // the caller's reason, for the cause refused
    // notPutBack: the name under which the file's former bytes stay.
    CString m_strKeptAs;
};

// Raised by the files library when the program was asked to stop (see CStoppableRun in CFile.h)
// while an operation wrote its files: it ends the operation as a failure does, and the framework's
// guard then ends the program with that signal instead of showing a box.
class CStopException : public CException {
public:
    explicit CStopException(int signal) : m_signal(signal) {}
    CString GetErrorMessage() const override;

    int m_signal;
};
