#include "gui/qt/StaticControl.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <limits>

#include "gui/qt/PaintNow.h"
#include "gui/qt/X11Fill.h"

StaticControl::StaticControl(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_notifier(
                                          [this] {
                                              QAccessibleEvent event(this, QAccessible::NameChanged);
                                              ChangeNotifier::Tell(event);
                                          },
                                          ChangeNotifier::kTextInterval)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StaticControl::SetText(const QString& text)
{
    if (text == m_text)
        return;
    const std::optional<QGlyphRun> before = Line();
    m_text = text;
    m_lineKnown = false;
    if (ChangeNotifier::Listening())
        m_notifier.Changed();
    // NOTE: Of two plain lines only the part from the first glyph that differs on is painted
    // again, straight into the backing store, and on X11 those pixels go to the window as one
    // image on the toolkit's connection (X11Fill.h), past the repaint's rounds and the backing
    // store's own upload: on X11 some 7 us a change in place of 10 (measured by the benchmark,
    // bench/run.sh). A line that needs the full layout takes a plain repaint.
    const std::optional<QGlyphRun>& after = Line();
    const QRect area = before && after ? ChangedPart(*before, *after) : rect();
    QImage shown;
    QPoint at;
    const auto paint = [&](QImage& image, QPoint origin) {
        if (!after)
            return false;  // the full layout, through a paint event
        {
            QPainter painter(&image);
            painter.translate(origin);
            painter.setClipRect(area);
            Draw(painter, area);
        }
        const qreal ratio = image.devicePixelRatio();
        const QRect pixels = QRectF(QPointF(area.topLeft() + origin) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
        shown = image.copy(pixels);
        at = pixels.topLeft();
        return true;
    };
    const auto present = [&](QWindow& window, const QRegion&) { return PutOnX11(window, shown, at); };
    if (!PaintNow(*this, area, paint, present))
        repaint(area);
}

// The part of the control where the lines BEFORE and AFTER may differ: from the glyph before the
// first one that differs (whose ink may reach into it) to the right end. The whole line is drawn
// into it, clipped, so the pixels are those of a full repaint.
QRect StaticControl::ChangedPart(const QGlyphRun& before, const QGlyphRun& after) const
{
    const QList<quint32> a = before.glyphIndexes(), b = after.glyphIndexes();
    const QList<QPointF> p = before.positions(), q = after.positions();
    qsizetype first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first] && p[first] == q[first])
        ++first;
    const int left = first > 0 ? static_cast<int>(std::floor(p[first - 1].x())) : 0;
    return QRect(left, 0, width() - left, height()) & rect();
}

void StaticControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Draw(painter, event->rect());
}

void StaticControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_rawFont = QRawFont();
        m_inkRight = {};
        m_lineKnown = false;
    }
    QWidget::changeEvent(event);
}

void StaticControl::resizeEvent(QResizeEvent* event)
{
    m_lineKnown = false;  // it may wrap now, or no longer
    QWidget::resizeEvent(event);
}

void StaticControl::hideEvent(QHideEvent* event)
{
    m_notifier.Flush();
    QWidget::hideEvent(event);
}

void StaticControl::Draw(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    if (const std::optional<QGlyphRun>& line = Line())
        painter.drawGlyphRun(QPointF(0, 0), PartReaching(*line, area));
    else
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

// The glyphs of LINE from the first whose ink may reach into AREA on: those before it draw no
// pixel there. A new status line is painted from its first changed glyph on, a few glyphs of
// some twenty, and each glyph drawn costs its lookup in the glyph cache though the clip leaves
// none of its pixels.
QGlyphRun StaticControl::PartReaching(const QGlyphRun& line, const QRect& area)
{
    const QList<QPointF> positions = line.positions();
    qsizetype first = 0;
    // NOTE: One pixel more than the ink's bounds, for what hinting and antialiasing add.
    while (first < positions.size() && first < m_text.size() &&
           positions[first].x() + InkRight(m_text[first]) + 1 <= area.left())
        ++first;
    if (first == 0)
        return line;
    QGlyphRun part;
    part.setRawFont(line.rawFont());
    part.setGlyphIndexes(line.glyphIndexes().mid(first));
    part.setPositions(positions.mid(first));
    return part;
}

// How far right of its place the ink of CHARACTER, printable ASCII of a plain line, goes in the
// control's font; asked of the font once for each character.
qreal StaticControl::InkRight(QChar character)
{
    const ushort code = character.unicode();
    if (code < 0x20 || code >= 0x7f)
        return std::numeric_limits<qreal>::infinity();  // not of a plain line: drawn
    std::optional<qreal>& known = m_inkRight[code - 0x20];
    if (!known) {
        const QList<quint32> glyph = m_rawFont.glyphIndexesForString(QString(character));
        known = glyph.size() == 1 ? m_rawFont.boundingRect(glyph[0]).right()
                                  : std::numeric_limits<qreal>::infinity();
    }
    return *known;
}

// The text as one line of glyphs placed one after the other with the font's own advances and
// kerning, when it is plain enough for that: printable ASCII that the font has glyphs for, on
// one line. It skips shaping, which costs more than the drawing for a status line that changes
// text at every piece; for texts like "Creating File:  12" it gives the very pixels of the full
// layout (ligatures are the difference elsewhere). Other texts take the full layout.
const std::optional<QGlyphRun>& StaticControl::Line()
{
    if (!m_lineKnown) {
        m_line = PlainLine();
        m_lineKnown = true;
    }
    return m_line;
}

std::optional<QGlyphRun> StaticControl::PlainLine()
{
    const bool plain = std::all_of(m_text.cbegin(), m_text.cend(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    if (!plain || m_text.isEmpty())
        return std::nullopt;
    if (!m_rawFont.isValid())
        m_rawFont = QRawFont::fromFont(font());
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(m_text);
    if (glyphs.size() != m_text.size() || glyphs.contains(0))
        return std::nullopt;
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF pen(0, m_rawFont.ascent());
    for (const QPointF& advance : advances) {
        positions.append(pen);
        pen += advance;
    }
    if (pen.x() > width())
        return std::nullopt;  // it wraps
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}
