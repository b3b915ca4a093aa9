#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMessageBox>

#include "TopLevel.h"

namespace {

// A window of the layer: the main window is a frame, an owned window (the progress window) a
// dialog. Qt names both by their captions.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(TopLevelWidget* window)
        : QAccessibleWidget(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window)
    {
    }
};

// A message box: an alert named by its caption, whose description is its text, so that a screen
// reader speaks both when the box comes up. Its children (the text, the icon, OK) stay as they are.
class MessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* box = static_cast<const QMessageBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return box->windowTitle();
        case QAccessible::Description:
            return box->text();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* WindowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<TopLevelWidget*>(object))
        return new WindowAccessible(window);
    if (auto* box = qobject_cast<QMessageBox*>(object))
        return new MessageBoxAccessible(box);
    return nullptr;
}

}  // namespace

void InstallWindowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(WindowAccessibleFactory);
        return true;
    }();
    (void)installed;
}
