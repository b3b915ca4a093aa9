#include "gui/qt/X11Exposures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

#include "gui/qt/TopLevel.h"
#include "gui/qt/X11Fill.h"

namespace {

struct Watched {
    QPointer<QWidget> window;
    xcb_window_t id;
    QRegion exposed;  // in the window's logical pixels
};

std::vector<Watched> g_watched;

// The framework's own connection to the toolkit's X server, opened with the first window watched;
// null when the program is not on X11 or the server does not answer.
xcb_connection_t* WatchConnection()
{
    static xcb_connection_t* connection = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection)) {
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
    }
    return connection;
}

}  // namespace

void RepaintExposuresWhileShown(QWidget& window)
{
    xcb_connection_t* connection = WatchConnection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // NOTE: Each client selects the events it wants of a window; the toolkit's own selection on
    // its connection stays as it is.
    const uint32_t mask[] = {XCB_EVENT_MASK_EXPOSURE};
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, mask);
    xcb_flush(connection);
    g_watched.push_back({&window, id, {}});
    WhenHiddenOrGone(window, [id] {
        std::erase_if(g_watched, [id](const Watched& watched) { return watched.id == id; });
    });
}

void RepaintPendingExposures()
{
    if (g_watched.empty())
        return;
    static QElapsedTimer sinceCheck;
    if (sinceCheck.isValid() && sinceCheck.elapsed() < kExposureInterval)
        return;
    sinceCheck.start();
    xcb_connection_t* connection = WatchConnection();
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_EXPOSE) {
            const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
            for (Watched& watched : g_watched) {
                if (watched.id != expose->window || !watched.window)
                    continue;
                const qreal ratio = watched.window->devicePixelRatioF();
                watched.exposed += QRectF(expose->x / ratio, expose->y / ratio, expose->width / ratio,
                                          expose->height / ratio)
                                       .toAlignedRect();
                any = true;
            }
        }
        std::free(event);
    }
    if (!any)
        return;
    for (Watched& watched : g_watched) {
        QWidget* window = watched.window;
        const QRect area = watched.exposed.boundingRect() & (window ? window->rect() : QRect());
        watched.exposed = QRegion();
        if (!window || area.isEmpty() || !window->isVisible() || !window->windowHandle())
            continue;
        // NOTE: Under some window managers (fluxbox) what the toolkit's backing store sends
        // during a run does not reach the window, while the controls' own updates do: the
        // exposed part goes the way of those, as one image of the window as it paints itself.
        const QImage image = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        if (!PutOnX11(*window->windowHandle(), image, (QPointF(area.topLeft()) * ratio).toPoint()))
            window->repaint(area);
    }
}
