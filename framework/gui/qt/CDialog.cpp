/*
 * Builds a modeless dialog from its template: first the top-level widget and its record, then the
 * controls, then size and place, and the showing last. The font is set early because BuildControls
 * and the dialog units here both measure by it. Without WS_VISIBLE the window is built in full but
 * stays hidden, and nothing is set up for a run without the event loop.
 */
#include "gui/CDialog.h"

#include "gui/internal/WindowDispatch.h"
#include "gui/qt/Accessibility.h"
#include "gui/qt/AtSpiCalls.h"
#include "gui/qt/Controls.h"
#include "gui/qt/TopLevel.h"
#include "gui/qt/X11Exposures.h"
#include "gui/WindowSystem.h"

#include <utility>

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    // A window that already exists or an unknown template fails here, before any widget is made.
    if (m_hWnd || !dialog)
        return FALSE;
    CWnd* owner = WindowDispatch::OwnerOrMainWindow(parent);
    QWidget* ownerWidget = WindowRecord::WidgetOf(owner);

    auto* widget = new TopLevelWidget(ownerWidget ? ownerWidget->window() : nullptr, dialog->style);
    widget->setFont(DialogFont(*dialog));
    widget->setWindowTitle(QString::fromUtf8(dialog->caption));
    WindowRecord& record = WindowRecord::Attach(*this, *widget, owner ? RecordOf(owner->m_hWnd) : nullptr, dialog->style);
    BuildControls(*dialog, record);
    AcceptDroppedFiles(record);

    const DialogUnits units = DialogUnits::Of(widget->font());
    const QSize size(units.ToX(dialog->cx), units.ToY(dialog->cy));
    widget->setFixedSize(size);
    // NOTE: Asked for before the centring, which waits for the X server, the protocols come with
    // its answers instead of costing a round trip of their own.
    ProtocolsQuestion protocols = dialog->style & WS_VISIBLE ? AskForPingHold(*widget) : ProtocolsQuestion();
    if (dialog->style & DS_CENTER)
        FixSizeAndCenter(*widget, size);
    else
        widget->move(units.ToX(dialog->x), units.ToY(dialog->y));
    if (dialog->style & WS_VISIBLE) {
        // These three come before ShowNow, so they are in place when the window first appears.
        HoldPingsWhileShown(*widget, std::move(protocols));
        AnswerCallsWhileShown(*widget);
        RepaintExposuresWhileShown(*widget);
        ShowNow(*widget);
        AnnounceShownWindow(*widget);
    }
    return TRUE;
}
