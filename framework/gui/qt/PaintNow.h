#pragma once
// How the controls drawn here put a change on the screen at once.

#include <QBackingStore>
#include <QPaintDevice>
#include <QRegion>
#include <QWidget>
#include <QWindow>

// Paints AREA of WIDGET (its own coordinates) straight into the image of its window's backing
// store and puts it on the screen, without the round of a paint event. PAINT(image, origin) draws
// what the widget's paintEvent draws there, ORIGIN being the widget's place in the image's
// logical coordinates, and returns false when it cannot draw into that image. False, with
// nothing shown, also when the window is not on the screen or its backing store is no image: the
// caller then repaints. PRESENT(window, region) puts the painted region on the screen another way
// than the backing store's flush, and returns false when it cannot.
template <typename Paint, typename Present>
inline bool PaintNow(QWidget& widget, const QRect& area, Paint paint, Present present)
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
