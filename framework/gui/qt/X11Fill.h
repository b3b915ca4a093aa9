#pragma once
// Solid rectangles drawn straight onto an X11 window, on the toolkit's own connection to the X
// server: one small request for each rectangle and one flush, no image upload and no reply waited
// for. The progress bar puts its changes on the screen this way, thousands of times a second; the
// status line puts the few pixels of a new text there as one small image.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <span>

class QWindow;

struct SolidRect {
    QRect pixels;  // in the window's device pixels
    QRgb colour;
};

// Fills RECTS on WINDOW's X11 window and flushes the requests to the server. Returns false, having
// drawn nothing, when WINDOW is not on an X11 display or its pixel values are not known here (a
// window with an alpha channel, or a display of several screens): the caller then shows the
// change another way.
bool FillOnX11(QWindow& window, std::span<const SolidRect> rects);

// Puts IMAGE, 32-bit pixels, at POSITION (device pixels) of WINDOW's X11 window and flushes the
// request, as FillOnX11 does. Returns false, having sent nothing, where FillOnX11 would, and where
// the server's pixels are not laid out as the image's.
bool PutOnX11(QWindow& window, const QImage& image, QPoint position);
