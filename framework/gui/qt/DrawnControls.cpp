#include "gui/qt/DrawnControls.h"

#include <QAccessible>
#include <QBackingStore>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/WindowSystem.h"

namespace {

bool g_plainRepaints = false;  // see UsePlainRepaints

// NOTE: The templates leave a radio button's text the room that the templates' platform leaves it:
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

// Paints AREA of WIDGET (its own coordinates) straight into the image of its window's backing
// store and puts it on the screen, without the round of a paint event. PAINT(image, origin) draws
// what the widget's paintEvent draws there, ORIGIN being the widget's place in the image's
// logical coordinates, and returns false when it cannot draw into that image. False, with
// nothing shown, also when the window is not on the screen or its backing store is no image: the
// caller then repaints. PRESENT(window, region) puts the painted region on the screen another way
// than the backing store's flush, and returns false when it cannot.
template <typename Paint, typename Present>
bool PaintNow(QWidget& widget, const QRect& area, Paint paint, Present present)
{
    QWidget* top = widget.window();
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!store || !handle || !handle->isExposed() || !widget.isVisible() || !widget.updatesEnabled())
        return false;
    const QPoint origin = widget.mapTo(top, QPoint(0, 0));
    const QRegion region(area.translated(origin));
    // NOTE: The paint device is only valid between beginPaint and endPaint. The backing store
    // counts what is painted there as still to be sent to the window system: a region that
    // PRESENT shows is sent again with the next flush that covers it.
    store->beginPaint(region);
    QPaintDevice* device = store->paintDevice();
    const bool painted = device && device->devType() == QInternal::Image &&
                         paint(*static_cast<QImage*>(device), origin);
    store->endPaint();
    if (painted && !present(*handle, region))
        store->flush(region, handle);
    return painted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buttons and edit fields

void PushControl::focusInEvent(QFocusEvent* event)
{
    setDefault(true);
    QPushButton::focusInEvent(event);
}

void PushControl::focusOutEvent(QFocusEvent* event)
{
    setDefault(false);
    QPushButton::focusOutEvent(event);
}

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

void EditControl::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (record)
        record->Notify(EN_SETFOCUS);
}

// ---------------------------------------------------------------------------------------------
// Static text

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
        painter.drawGlyphRun(QPointF(0, 0), *line);
    else
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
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

// ---------------------------------------------------------------------------------------------
// The progress bar

ProgressControl::ProgressControl(bool border, QWidget* parent)
    : QWidget(parent), m_border(border), m_notifier([this] {
          QAccessibleValueChangeEvent event(this, m_position);
          ChangeNotifier::Tell(event);
      })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ProgressControl::SetPosition(int position)
{
    position = std::clamp(position, kMinimum, kMaximum);
    const int previous = m_position;
    if (position == previous)
        return previous;
    m_position = position;
    if (ChangeNotifier::Listening())
        m_notifier.Changed();
    const int from = BlocksShown(std::min(previous, position));
    const int to = BlocksShown(std::max(previous, position));
    if (from != to) {
        const QRect inside = Interior();
        const int step = BlockWidth() + kBlockGap;
        ShowNow(QRect(inside.left() + from * step, inside.top(), (to - from) * step, inside.height())
                    .intersected(inside),
                position > previous);
    }
    return previous;
}

void ProgressControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect inside = Interior();
    painter.fillRect(event->rect(), palette().window());
    if (m_border && !inside.contains(event->rect())) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect dirty = event->rect().intersected(inside);
    const int step = BlockWidth() + kBlockGap;
    const int shown = BlocksShown(m_position);
    const int first = std::max(0, (dirty.left() - inside.left()) / step);
    for (int block = first; block < shown; ++block) {
        const QRect area(inside.left() + block * step, inside.top(), BlockWidth(), inside.height());
        if (area.left() > dirty.right())
            break;
        painter.fillRect(area.intersected(inside), palette().highlight());
    }
}

void ProgressControl::hideEvent(QHideEvent* event)
{
    m_notifier.Flush();
    QWidget::hideEvent(event);
}

// Puts AREA, a strip of the interior, on the screen before returning. The strip is plain
// rectangles of two colours, so where the window's backing store is a 32-bit image at a whole
// device pixel ratio, its pixels are written there directly, and on X11 the same rectangles go
// to the window as fills (X11Fill.h): a small part of what a repaint through a paint event and
// an image upload cost, at thousands of changes a second (measured by the benchmark,
// bench/run.sh). Anywhere else it is an ordinary repaint; paintEvent draws the same pixels.
// GROWN tells that the strip holds only blocks that have just come: the gaps between them are
// background already, and only the blocks are drawn (one fill for each).
void ProgressControl::ShowNow(const QRect& area, bool grown)
{
    const QPalette& colours = palette();  // once: it looks up whether the window is active
    const QBrush& background = colours.window();
    const QBrush& block = colours.highlight();
    std::vector<SolidRect> strip;
    const auto fill = [&](QImage& image, QPoint origin) {
        const qreal ratio = image.devicePixelRatio();
        const bool plainPixels = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                                 image.format() == QImage::Format_ARGB32_Premultiplied;
        if (!plainPixels || ratio != std::floor(ratio) || background.style() != Qt::SolidPattern ||
            block.style() != Qt::SolidPattern)
            return false;
        strip = Strip(origin, static_cast<int>(ratio), area, background.color().rgba(), block.color().rgba(), grown);
        uchar* const pixels = image.bits();
        for (SolidRect& rect : strip) {
            rect.pixels = rect.pixels.intersected(image.rect());
            for (int y = rect.pixels.top(); y <= rect.pixels.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(pixels + y * image.bytesPerLine()) + rect.pixels.left();
                std::fill(line, line + rect.pixels.width(), rect.colour);
            }
        }
        return true;
    };
    const auto present = [&](QWindow& window, const QRegion&) { return FillOnX11(window, strip); };
    if (g_plainRepaints || !PaintNow(*this, area, fill, present))
        repaint(area);
}

// The rectangles of AREA in device pixels of the window, at SCALE device pixels to the logical
// one, ORIGIN being the bar's place in the window: the blocks that the position shows, and the
// background between and after them, unless BLOCKSONLY.
std::vector<SolidRect> ProgressControl::Strip(QPoint origin, int scale, const QRect& area, QRgb background,
                                              QRgb block, bool blocksOnly) const
{
    std::vector<SolidRect> strip;
    const QRect inside = Interior();
    const int step = BlockWidth() + kBlockGap;
    const int shown = BlocksShown(m_position);
    // The strip's columns, one block and one gap at a time; neighbours of one colour as one.
    for (int x = area.left(); x <= area.right();) {
        const int blockIndex = (x - inside.left()) / step;
        const int blockLeft = inside.left() + blockIndex * step;
        const bool inBlock = x < blockLeft + BlockWidth();
        const int end = std::min(area.right() + 1, inBlock ? blockLeft + BlockWidth() : blockLeft + step);
        const QRgb colour = inBlock && blockIndex < shown ? block : background;
        if (blocksOnly && !(inBlock && blockIndex < shown)) {
            x = end;
            continue;
        }
        const QRect logical = QRect(QPoint(x, area.top()) + origin, QPoint(end - 1, area.bottom()) + origin);
        const QRect pixels(logical.left() * scale, logical.top() * scale, logical.width() * scale,
                           logical.height() * scale);
        if (!strip.empty() && strip.back().colour == colour && strip.back().pixels.right() + 1 == pixels.left())
            strip.back().pixels.setRight(pixels.right());
        else
            strip.push_back({pixels, colour});
        x = end;
    }
    return strip;
}

// The blocks that show POSITION: a block is shown as soon as the bar reaches into it.
int ProgressControl::BlocksShown(int position) const
{
    const int width = Interior().width();
    const int filled = width * (position - kMinimum) / (kMaximum - kMinimum);
    const int step = BlockWidth() + kBlockGap;
    return (filled + step - 1) / step;
}

void UsePlainRepaints(bool plain)
{
    g_plainRepaints = plain;
}

// ---------------------------------------------------------------------------------------------
// The group box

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
    const int textWidth = m_title.isEmpty() ? 0 : metrics.horizontalAdvance(m_title) + 2 * kTextGap;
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
