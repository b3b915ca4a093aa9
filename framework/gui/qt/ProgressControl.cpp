#include "gui/qt/ProgressControl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "gui/qt/PaintNow.h"

ProgressControl::ProgressControl(bool border, QWidget* parent)
    : QWidget(parent), m_border(border)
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
    // The toolkit paints all it has marked of a control at once, in this call. (A paint of
    // another kind, grab's, makes the next change mark its strip again: more marks, never fewer.)
    m_marked = QRect();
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

// Puts AREA, a strip of the interior, on the screen before returning. The strip is plain
// rectangles of two colours. On X11 they go to the window as fills (X11Fill.h) and the backing
// store is only marked out of date, for the toolkit's next paint of the window to draw them
// there too; where the window's backing store is a 32-bit image at a whole device pixel ratio,
// its pixels are written there directly and shown; anywhere else it is an ordinary repaint.
// Either way a small part of what a repaint through a paint event and an image upload cost, at
// thousands of changes a second (measured by the benchmark, bench/run.sh); paintEvent draws the
// same pixels. GROWN tells that the strip holds only blocks that have just come: the gaps
// between them are background already, and only the blocks are drawn (one fill for each).
void ProgressControl::ShowNow(const QRect& area, bool grown)
{
    const QPalette& colours = palette();  // once: it looks up whether the window is active
    const QBrush& background = colours.window();
    const QBrush& block = colours.highlight();
    const bool solid = background.style() == Qt::SolidPattern && block.style() == Qt::SolidPattern;
    if (solid && FillNow(area, background.color().rgba(), block.color().rgba(), grown))
        return;
    std::vector<SolidRect> strip;
    const auto fill = [&](QImage& image, QPoint origin) {
        const qreal ratio = image.devicePixelRatio();
        const bool plainPixels = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                                 image.format() == QImage::Format_ARGB32_Premultiplied;
        if (!plainPixels || ratio != std::floor(ratio) || !solid)
            return false;
        Strip(origin, static_cast<int>(ratio), area, background.color().rgba(), block.color().rgba(), grown, strip);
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
    if (!PaintNow(*this, area, fill, present))
        repaint(area);
}

// Fills AREA on the window on X11, as ShowNow tells, and marks it for the backing store; false,
// with nothing sent, where the window is not on an X server or not on the screen.
// NOTE: The backing store is what the toolkit sends the window when the window system asks for
// its pixels again, or when the toolkit repaints another part of it; the region marked here is
// painted there through paintEvent before any such send, so it never shows older blocks. Writing
// the pixels there at each change too cost some 2300 of the change's 5200 instructions
// (callgrind, bench/run.sh's separate at "1.44M").
bool ProgressControl::FillNow(const QRect& area, QRgb background, QRgb block, bool grown)
{
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    if (!handle || !handle->isExposed() || !isVisible() || !updatesEnabled())
        return false;
    const qreal ratio = handle->devicePixelRatio();
    if (ratio != std::floor(ratio))
        return false;
    // Into the same vector each time: no allocation at each change.
    Strip(mapTo(top, QPoint(0, 0)), static_cast<int>(ratio), area, background, block, grown, m_strip);
    if (!FillOnX11(*handle, m_strip))
        return false;
    // A strip inside what is marked already needs no mark of its own: a few hundred instructions
    // a change, most changes being a block or two inside the strip the last start of the bar
    // marked. Whatever m_marked holds is marked, so it grows by marks of its own bounds.
    if (!m_marked.contains(area)) {
        m_marked |= area;
        update(m_marked);
    }
    return true;
}

void ProgressControl::hideEvent(QHideEvent* event)
{
    m_marked = QRect();  // the toolkit forgets its marks of a hidden control and paints it whole
    QWidget::hideEvent(event);
}

// The rectangles of AREA in device pixels of the window, at SCALE device pixels to the logical
// one, ORIGIN being the bar's place in the window: the blocks that the position shows, and the
// background between and after them, unless BLOCKSONLY; into STRIP, in place of what it held.
void ProgressControl::Strip(QPoint origin, int scale, const QRect& area, QRgb background, QRgb block, bool blocksOnly,
                            std::vector<SolidRect>& strip) const
{
    strip.clear();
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
}

// The blocks that show POSITION: a block is shown as soon as the bar reaches into it.
int ProgressControl::BlocksShown(int position) const
{
    const int width = Interior().width();
    const int filled = width * (position - kMinimum) / (kMaximum - kMinimum);
    const int step = BlockWidth() + kBlockGap;
    return (filled + step - 1) / step;
}
