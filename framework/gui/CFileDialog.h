#pragma once
// CFileDialog: the system's dialog for choosing a file to open, run modally. It lists every file
// and starts with no name chosen.

#include "base/CString.h"
#include "gui/CWnd.h"
#include "gui/WindowSystem.h"

// The settings of one run of the dialog.
struct OpenFileName {
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;  // the dialog's title; null for the system's own
};

class CFileDialog {
public:
    // FLAGS are OFN_* flags: with OFN_FILEMUSTEXIST only the name of an existing file is taken.
    // Without a PARENT the application's main window owns the dialog.
    explicit CFileDialog(DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, CWnd* parent = nullptr);

    // Runs the dialog to its end, with its owner disabled meanwhile. Returns IDOK or IDCANCEL.
    int DoModal();

    // The full path chosen by the last DoModal; empty after a cancel.
    CString GetPathName() const { return m_pathName; }

    OpenFileName m_ofn;

private:
    CWnd* m_parent;
    CString m_pathName;
};
