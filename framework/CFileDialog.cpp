// The open-file dialog's settings, the same on every backend; DoModal is the backend's.

#include "CFileDialog.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_openFileDialog(openFileDialog),
      m_defExt(defExt ? defExt : ""),
      m_fileName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""),
      m_parent(parent)
{
    m_ofn.Flags = flags;
}
