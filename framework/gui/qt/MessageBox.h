#pragma once
// Message boxes on Qt: CWnd::MessageBox and the framework's own reports.

class QWidget;
class CString;

// Modal, one OK button, the icon by TYPE (MB_ICONSTOP, MB_ICONEXCLAMATION or none); MB_SYSTEMMODAL
// blocks every window of the program. Returns IDOK.
int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, unsigned type);
