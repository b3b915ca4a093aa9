// The open-file dialog's settings, the same on every backend; DoModal is the backend's.

#include "gui/CFileDialog.h"

CFileDialog::CFileDialog(DWORD flags, CWnd* parent) : m_parent(parent)
{
    m_ofn.Flags = flags;
}
