#pragma once
// CFileException: a file error that a file operation did not expect. It names the cause (one
// mapping from the operating system's error number, kept by the platform's file primitives), the
// file, and the operation that failed. m_lOsError is the platform's error number: errno on POSIX,
// GetLastError() on Windows.

#include "CException.h"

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
    };

    // What the program was doing with the file when the error happened.
    enum class Action { open, getLength, read, write, close };

    CFileException() = default;
    CFileException(int cause, int osError, CString fileName, Action action = Action::open);

    // The one mapping of the file layer from the platform's error number to the cause. 0 maps to
    // none.
    static int OsErrorToException(int osError);

    // Raises the exception for OS_ERROR, with the cause mapped from it.
    [[noreturn]] static void ThrowOsError(int osError, const CString& fileName, Action action);

    // For example: Could not write "/tmp/a.0001": the disk is full (No space left on device).
    CString GetErrorMessage() const override;

    int m_cause = none;
    int m_lOsError = 0;
    CString m_strFileName;
    Action m_action = Action::open;
};
