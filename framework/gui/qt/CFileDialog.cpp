#include "gui/CFileDialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QSettings>

#include "gui/internal/WindowDispatch.h"
#include "gui/qt/NativeText.h"
#include "gui/qt/WindowRecord.h"

namespace {

// NOTE: Qt's own dialog writes its history, last folder and column layout into the user's Qt
// settings (QtProject.conf) when it goes. The program stores no settings, so Qt's user settings
// are sent where nothing can be written (a path under a device), and nothing is read from there.
void StoreNoSettings()
{
    static const bool done = [] {
        const QString nowhere = QStringLiteral("/dev/null/parvolo-stores-no-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)done;
}

}  // namespace

int CFileDialog::DoModal()
{
    QWidget* owner = WindowRecord::WidgetOf(WindowDispatch::OwnerOrMainWindow(m_parent));

    StoreNoSettings();
    const QPointer<QWidget> ownerWindow = owner ? owner->window() : nullptr;
    QFileDialog dialog(ownerWindow);
    if (m_ofn.lpstrTitle)
        dialog.setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    m_pathName = chosen ? CString(BytesOfText(dialog.selectedFiles().constFirst())) : CString();
    // As with a message box, the owner is the active window again once the dialog has gone.
    if (ownerWindow && ownerWindow->isVisible())
        ownerWindow->activateWindow();
    return chosen ? IDOK : IDCANCEL;
}
