#include "gui/CPropertySheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

#include "gui/internal/Guard.h"
#include "gui/internal/Templates.h"
#include "gui/qt/Controls.h"
#include "gui/qt/DialogKeys.h"
#include "gui/qt/TopLevel.h"
#include "gui/WindowSystem.h"

namespace {

// The window system's own template for property sheets: its dialog styles and its font.
constexpr DWORD kSheetTemplateStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DialogTemplate kSheetTemplate{0, "", 0, 0, 0, 0, kSheetTemplateStyle, 0, "MS Sans Serif", 8, {}};

// The margin between the window's edges and the tabs, in dialog units.
constexpr int kMarginX = 4;
constexpr int kMarginY = 4;

QTabWidget* TabsOf(const CWnd& sheet)
{
    QWidget* widget = WindowRecord::WidgetOf(&sheet);
    return widget ? widget->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The tabs of a sheet. BEFORE_SHOW(index) runs when the tab bar changes its tab, before the tab
// widget shows the page: a page's activation comes before any control of it can take the focus.
class SheetTabs final : public QTabWidget {
public:
    explicit SheetTabs(QWidget* parent) : QTabWidget(parent)
    {
        auto* bar = new QTabBar;
        // Connected before the tab widget's own handler, which shows the page.
        QObject::connect(bar, &QTabBar::currentChanged, this, [this](int index) {
            if (beforeShow)
                beforeShow(index);
        });
        setTabBar(bar);
    }

    std::function<void(int)> beforeShow;
};

// Page switching keys: the key and whether it goes forward.
struct PageKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
};

const PageKey kPageKeys[] = {
    {Qt::Key_Tab, Qt::ControlModifier, +1},
    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    {Qt::Key_PageDown, Qt::ControlModifier, +1},
    {Qt::Key_PageUp, Qt::ControlModifier, -1},
};

// Turns the pages of SHEET on the page keys pressed in any of its controls, calling TURN with the
// key's step. NOTE: A filter of the application's keys rather than a QShortcut: a shortcut acts
// only in the active window, and on a display without a window manager no window is ever active,
// so the tab widget's own Ctrl+Tab would switch the page without the focus going with it.
class PageKeys final : public QObject {
public:
    PageKeys(QWidget& sheet, std::function<void(int)> turn) : QObject(&sheet), m_sheet(sheet), m_turn(std::move(turn))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != &m_sheet)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        for (const PageKey& row : kPageKeys) {
            if (key->key() == row.key && modifiers == row.modifiers) {
                // A copy: the turn may end the window, and this filter with it.
                const std::function<void(int)> turn = m_turn;
                turn(row.step);
                return true;
            }
        }
        return false;
    }

private:
    QWidget& m_sheet;
    std::function<void(int)> m_turn;
};

}  // namespace

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
    if (m_hWnd)
        return FALSE;
    (void)exStyle;  // NOTE: The window system here has no dialog frame apart from the usual one.
    CWnd* owner = parent ? parent : m_parent;
    QWidget* ownerWidget = WindowRecord::WidgetOf(owner);
    const DWORD windowStyle = SheetWindowStyle(style, kSheetTemplateStyle);

    auto* widget = new TopLevelWidget(ownerWidget ? ownerWidget->window() : nullptr, windowStyle);
    widget->setFont(DialogFont(kSheetTemplate));
    widget->setWindowTitle(QString::fromUtf8(m_caption.str()));
    WindowRecord::Attach(*this, *widget, owner ? RecordOf(owner->m_hWnd) : nullptr, windowStyle);

    const DialogUnits units = DialogUnits::Of(widget->font());
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(units.ToX(kMarginX), units.ToY(kMarginY), units.ToX(kMarginX), units.ToY(kMarginY));
    auto* tabs = new SheetTabs(widget);
    InstallDialogKeys(*tabs->tabBar());
    layout->addWidget(tabs);
    for (CPropertyPage* page : m_pages) {
        const DialogTemplate* dialog = FindDialogTemplate(page->GetTemplateId());
        auto* area = new QWidget;
        QString caption;
        if (dialog) {
            area->setFont(DialogFont(*dialog));
            const DialogUnits pageUnits = DialogUnits::Of(area->font());
            area->setFixedSize(pageUnits.ToX(dialog->cx), pageUnits.ToY(dialog->cy));
            caption = QString::fromUtf8(dialog->caption);
        }
        area->setAccessibleName(caption);  // a page is named like its tab
        tabs->addTab(area, caption);
    }

    // A key that switches pages from a control of the page leaves the focus on the first Tab stop
    // of the new page; from the tabs it stays on the tabs.
    new PageKeys(*widget, [tabs, widget](int step) {
        if (tabs->count() < 2 || !widget->record)
            return;
        const bool onTabs = widget->focusWidget() == tabs->tabBar();
        const int index = (tabs->currentIndex() + step + tabs->count()) % tabs->count();
        tabs->setCurrentIndex(index);
        // The activation may have ended the window; the sheet is only looked at if it is there.
        const auto* sheet = widget->record ? static_cast<const CPropertySheet*>(widget->record->wnd) : nullptr;
        const WindowRecord* page = sheet && tabs->currentIndex() == index
                                       ? RecordOf(sheet->m_pages[static_cast<std::size_t>(index)]->m_hWnd)
                                       : nullptr;
        if (QWidget* first = !onTabs && page ? FirstTabStop(*page) : nullptr)
            FocusControl(*first);
    });

    if (!m_pages.empty()) {
        const int first = m_selectPage < m_pages.size() ? static_cast<int>(m_selectPage) : 0;
        tabs->setCurrentIndex(first);
        tabs->beforeShow = [widget, tabs](int index) {
            if (!widget->record)
                return;
            // NOTE: Qt hands the focus from the page that goes to a control of the page that
            // comes, before the activation could reset that page. So the focus waits on the tabs.
            QWidget* focus = widget->focusWidget();
            if (focus && tabs->currentWidget() && tabs->currentWidget()->isAncestorOf(focus))
                tabs->tabBar()->setFocus(Qt::OtherFocusReason);
            RunGuarded([sheet = static_cast<CPropertySheet*>(widget->record->wnd), index] { sheet->ActivatePage(index); });
        };
        ActivatePage(first);
        // The first Tab stop of the page shown first has the focus when the window comes up.
        const WindowRecord* page = RecordOf(m_pages[static_cast<std::size_t>(first)]->m_hWnd);
        if (QWidget* control = page ? FirstTabStop(*page) : nullptr)
            FocusControl(*control);
    }

    layout->activate();
    FixSizeAndCenter(*widget, layout->sizeHint());
    if (windowStyle & WS_VISIBLE)
        ShowNow(*widget);
    return TRUE;
}

void CPropertySheet::ActivatePage(int index)
{
    CPropertyPage* page = m_pages[static_cast<std::size_t>(index)];
    if (!page->m_hWnd) {
        QTabWidget* tabs = TabsOf(*this);
        const DialogTemplate* dialog = FindDialogTemplate(page->GetTemplateId());
        if (!tabs || !dialog)
            return;
        // A page template is a disabled child; inside its sheet the page is enabled.
        WindowRecord& record =
            WindowRecord::Attach(*page, *tabs->widget(index), RecordOf(m_hWnd), dialog->style & ~WS_DISABLED);
        BuildControls(*dialog, record);
        AcceptDroppedFiles(record);
    }
    // The result is not used: every page of the program lets its activation go ahead.
    RunGuarded([page] { page->OnSetActive(); });
}
