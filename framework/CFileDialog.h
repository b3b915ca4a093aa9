#pragma once
// CFileDialog: the system's dialog for choosing a file, run modally.

#include "CString.h"
#include "CWnd.h"
#include "Platform.h"

// The settings of one run of the dialog.
struct OpenFileName {
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;  // the dialog's title; null for the system's own
};

class CFileDialog {
public:
    // OPEN_FILE_DIALOG TRUE: choose a file to open, FALSE: a name to save under. DEF_EXT, FILE_NAME
    // and FILTER may be null: no default extension, no initial name, every file listed. Without a
    // PARENT the application's main window owns the dialog.
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);

    // Runs the dialog to its end, with its owner disabled meanwhile. Returns IDOK or IDCANCEL.
    int DoModal();

    // The full path chosen by the last DoModal; empty after a cancel.
    CString GetPathName() const { return m_pathName; }

    OpenFileName m_ofn;

private:
    BOOL m_openFileDialog;
    CString m_defExt;
    CString m_fileName;
    CString m_filter;
    CWnd* m_parent;
    CString m_pathName;
};
