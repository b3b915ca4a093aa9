/*
 * Runs Qt's file dialog from the settings of a Win32-style one. The constructor turns null strings
 * into empty ones, which DoModal takes as not given. DoModal reads m_ofn when it is called, so
 * changes made to it before then count, and leaves the choice in m_pathName as UTF-8.
 */
#include "CFileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "WindowDispatch.h"
#include "WindowRecord.h"

namespace {

// "Text (*.txt)|*.txt|All (*)|*||": pairs of a description and its patterns.
QStringList NameFilters(const CString& filter)
{
    const QStringList parts = QString::fromUtf8(filter.str()).split(QLatin1Char('|'));
    QStringList filters;
    // "Text|*.txt;*.log||" splits into four parts: the first pair gives "Text (*.txt *.log)", and
    // the empty description at 2 ends the list. A last description without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        filters << parts[i] + QStringLiteral(" (") + patterns.replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

}  // namespace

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

int CFileDialog::DoModal()
{
    QWidget* owner = WindowRecord::WidgetOf(WindowDispatch::OwnerOrMainWindow(m_parent));

    QFileDialog dialog(owner ? owner->window() : nullptr);
    if (m_ofn.lpstrTitle)
        dialog.setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
    dialog.setAcceptMode(m_openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode((m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    if (!m_defExt.IsEmpty())
        dialog.setDefaultSuffix(QString::fromUtf8(m_defExt.str()));
    if (!m_fileName.IsEmpty())
        dialog.selectFile(QString::fromUtf8(m_fileName.str()));
    if (!m_filter.IsEmpty())
        dialog.setNameFilters(NameFilters(m_filter));
    // With no owner to block, the dialog has to block the whole application.
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Cancelling clears the path, so one from an earlier run does not survive.
    m_pathName = chosen ? CString(dialog.selectedFiles().constFirst().toUtf8().toStdString()) : CString();
    return chosen ? IDOK : IDCANCEL;
}
