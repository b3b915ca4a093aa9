#include "gui/qt/RadioControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>

#include "gui/WindowSystem.h"

namespace {

// NOTE: The templates give a radio button's text the room that Windows gives it:
// a 13-pixel indicator and 2 pixels up to the text. Qt's styles take more.
class RadioButtonStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_RadioButtonLabelSpacing:
            return 2;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    static QStyle* Instance()
    {
        static QPointer<RadioButtonStyle> style;
        if (!style) {
            style = new RadioButtonStyle;
            style->setParent(QCoreApplication::instance());  // goes with the application
        }
        return style;
    }
};

}  // namespace

RadioControl::RadioControl(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    setStyle(RadioButtonStyle::Instance());
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (record)
            record->style = checked ? record->style | WS_TABSTOP : record->style & ~WS_TABSTOP;
        ApplyTabStop();
    });
}

void RadioControl::ApplyTabStop()
{
    setFocusPolicy(record && (record->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

void RadioControl::focusInEvent(QFocusEvent* event)
{
    // Past QAbstractButton's, which would move the Tab stops of the group.
    QWidget::focusInEvent(event);  // NOLINT(bugprone-parent-virtual-call)
}
