#include "gui/qt/MessageBox.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include "base/CString.h"
#include "gui/internal/WindowDispatch.h"
#include "gui/qt/Accessibility.h"
#include "gui/qt/TopLevel.h"
#include "gui/qt/WindowRecord.h"
#include "gui/qt/X11Session.h"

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

// NOTE: Why a box takes the keyboard on its own. A box that ends an operation comes up after a
// run without the event loop: the window manager's focus changes of that time (to the progress
// window, away from the main window) are still queued, and the box's loop would handle them after
// the box has come up. Qt hands the focus of a window that a modal window blocks to that modal
// window, but for a window-modal box (Qt 6.4) it takes the box's owner for the window that blocks,
// so a FocusIn on the main window made the main window active behind its box: keys went to the
// blocked main window and were dropped, and a screen reader heard nothing of the box. So the
// queued window system events are handled before the box comes up, and while it is up the focus
// that the window system gives a window it blocks is handed to the box before the toolkit sees
// it (on X11, where it comes as an event), or else right after the toolkit has taken it.
namespace {

void CatchUpWithWindowSystem()
{
    RoundTripToX11();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Blocks(const QWidget& box, QWindow* window)
{
    QWindow* handle = box.windowHandle();
    if (!window || !handle || window == handle || QGuiApplication::modalWindow() != handle)
        return false;
    for (QWindow* owner = handle->transientParent(); owner; owner = owner->transientParent())
        if (owner == window)
            return true;
    for (QWindow* owner = window->transientParent(); owner; owner = owner->transientParent())
        if (owner == handle->transientParent())
            return true;  // an owned window of the box's owner, as the progress window
    return box.windowModality() == Qt::ApplicationModal;
}

// Hands the box the focus that the window system gives a window the box blocks.
class FocusKeeper final : public QAbstractNativeEventFilter {
public:
    explicit FocusKeeper(QMessageBox& box) : m_box(box) { qApp->installNativeEventFilter(this); }
    ~FocusKeeper() override { qApp->removeNativeEventFilter(this); }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const unsigned long target = FocusTargetOf(type, message);
        if (!target || !m_box.isVisible() || !m_box.windowHandle())
            return false;
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (window->handle() && window->winId() == target && Blocks(m_box, window)) {
                m_box.windowHandle()->requestActivate();
                return true;
            }
        }
        return false;
    }

private:
    QMessageBox& m_box;
};

}  // namespace

int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, unsigned type)
{
    InstallAccessibility();
    InstallCloseKey();
    CatchUpWithWindowSystem();
    QMessageBox box(IconFor(type), QString::fromUtf8(caption.str()), QString::fromUtf8(text.str()),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner && !(type & MB_SYSTEMMODAL) ? Qt::WindowModal : Qt::ApplicationModal);
    // NOTE: A window-modal QMessageBox makes itself a sheet, which a Wayland compositor shows as
    // a bare surface (Qt 6.4 draws no title bar on it, and the box cannot be moved); as a dialog
    // it keeps its owner, as the transient parent, and its modality.
    box.setWindowFlags((box.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    const QPointer<QWidget> ownerWindow = owner ? owner->window() : nullptr;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &box, [&box](QWindow* window) {
        if (box.isVisible() && Blocks(box, window))
            box.activateWindow();
    });
    const FocusKeeper keeper(box);
    box.exec();
    // NOTE: As on Windows, the owner is the active window again once its box has
    // gone, so the keyboard goes on where it was; a window system left alone may activate nothing.
    if (ownerWindow && ownerWindow->isVisible())
        ownerWindow->activateWindow();
    return IDOK;
}

void BackendShowReport(const CString& text, const CString& caption, UINT type)
{
    ShowMessageBox(MainWindowWidget(), text, caption, type);
}
