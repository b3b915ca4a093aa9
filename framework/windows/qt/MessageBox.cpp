#include "MessageBox.h"

#include <QMessageBox>
#include <QPointer>

#include "Accessibility.h"
#include "CString.h"
#include "WindowDispatch.h"
#include "WindowRecord.h"

namespace {

struct IconForType {
    UINT type;
    QMessageBox::Icon icon;
};

constexpr UINT kIconMask = 0x000000F0;

constexpr IconForType kIcons[] = {
    {MB_OK, QMessageBox::NoIcon},
    {MB_ICONSTOP, QMessageBox::Critical},
    {MB_ICONEXCLAMATION, QMessageBox::Warning},
};

QMessageBox::Icon IconFor(UINT type)
{
    for (const IconForType& row : kIcons)
        if (row.type == (type & kIconMask))
            return row.icon;
    return QMessageBox::NoIcon;
}

}  // namespace

int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, unsigned type)
{
    InstallAccessibility();
    QMessageBox box(IconFor(type), QString::fromUtf8(caption.str()), QString::fromUtf8(text.str()),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner && !(type & MB_SYSTEMMODAL) ? Qt::WindowModal : Qt::ApplicationModal);
    const QPointer<QWidget> ownerWindow = owner ? owner->window() : nullptr;
    box.exec();
    // NOTE: As on the templates' platform, the owner is the active window again once its box has
    // gone, so the keyboard goes on where it was; a window system left alone may activate nothing.
    if (ownerWindow && ownerWindow->isVisible())
        ownerWindow->activateWindow();
    return IDOK;
}

void BackendShowReport(const CString& text, const CString& caption, UINT type)
{
    ShowMessageBox(MainWindowWidget(), text, caption, type);
}
