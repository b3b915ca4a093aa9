#include "Guard.h"

#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <exception>
#include <new>

#include "Accessibility.h"
#include "CException.h"
#include "CWinApp.h"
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

CString ApplicationName()
{
    const CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? CString(app->m_pszAppName) : CString();
}

void Report(const CString& text, UINT type)
{
    ShowMessageBox(MainWindowWidget(), text, ApplicationName(), type);
}

}  // namespace

int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, unsigned type)
{
    InstallWindowAccessibility();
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

void ReportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const CMemoryException& e) {
            Report(e.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        } catch (const std::bad_alloc&) {
            Report(CMemoryException().GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        } catch (const CException& e) {
            Report(e.GetErrorMessage(), MB_OK | MB_ICONSTOP);
        } catch (const std::exception& e) {
            Report(CString("Unexpected error: ") + e.what(), MB_OK | MB_ICONSTOP);
        } catch (...) {
            Report("Unexpected error.", MB_OK | MB_ICONSTOP);
        }
    } catch (...) {
        // NOTE: A report that cannot be shown (memory is short, say) still must not cross Qt.
        std::fputs("An error could not be reported.\n", stderr);
    }
}
