/*
 * Draws a titled frame, working out its geometry from the current font at each paint, so a change
 * of font or size needs no state here. The title is also the accessible name; the constructor and
 * SetTitle keep the two equal.
 */
#include "gui/qt/GroupBoxControl.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

GroupBoxControl::GroupBoxControl(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title);
}

void GroupBoxControl::SetTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    update();
}

void GroupBoxControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int line = metrics.height() / 2;
    const int textLeft = metrics.averageCharWidth();
    // An empty title leaves no gap: both halves of the top line then meet at textLeft.
    const int textWidth = m_title.isEmpty() ? 0 : metrics.horizontalAdvance(m_title) + 2 * kTextGap;
    // With a font 16 high the frame starts at y = 8. The right and bottom edges are drawn in,
    // which leaves the light line, one pixel further on, inside the widget.
    const QRect frame = rect().adjusted(0, line, -1, -1);
    // An etched line: a dark line with a light one beside it.
    for (const auto& [colour, offset] : {std::pair{QPalette::Mid, 0}, std::pair{QPalette::Light, 1}}) {
        painter.setPen(palette().color(colour));
        const QRect r = frame.adjusted(offset, offset, offset - 1, offset - 1);
        painter.drawLine(r.left(), r.top(), textLeft, r.top());
        painter.drawLine(textLeft + textWidth, r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(textLeft + kTextGap, 0, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop, m_title);
}
