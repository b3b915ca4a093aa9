#include "gui/qt/X11Fill.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// One graphics context serves every window of the root's depth, which is the depth of the
// toolkit's windows without an alpha channel.
struct Context {
    xcb_connection_t* connection = nullptr;
    xcb_gcontext_t gc = 0;
    xcb_visualtype_t visual{};
    uint32_t foreground = 0;
    bool foregroundSet = false;
    // The last colours asked for and their pixel values: a bar is drawn in two.
    QRgb colours[2] = {};
    uint32_t pixels[2] = {};
    bool known[2] = {};
};

// The pixel value of COLOUR under VISUAL's masks (a TrueColor visual).
uint32_t PixelOf(const xcb_visualtype_t& visual, QRgb colour)
{
    // An 8-bit channel scaled to the mask's bits, rounded.
    const auto channel = [](uint32_t mask, int value) -> uint32_t {
        if (!mask)
            return 0;
        const int shift = std::countr_zero(mask);
        // The arithmetic is 64-bit so that even a full 32-bit mask does not overflow. Example:
        // value 128 under mask 0xf800 has shift 11 and top 31; (128 * 31 + 127) / 255 is 16, and
        // 16 << 11 gives 0x8000.
        const uint64_t top = (uint64_t{1} << std::popcount(mask)) - 1;
        return static_cast<uint32_t>((static_cast<uint64_t>(value) * top + 127) / 255 << shift) & mask;
    };
    return channel(visual.red_mask, qRed(colour)) | channel(visual.green_mask, qGreen(colour)) |
           channel(visual.blue_mask, qBlue(colour));
}

uint32_t CachedPixelOf(Context& context, QRgb colour)
{
    for (int i = 0; i < 2; ++i)
        if (context.known[i] && context.colours[i] == colour)
            return context.pixels[i];
    // The older of the two makes room.
    context.colours[1] = context.colours[0];
    context.pixels[1] = context.pixels[0];
    context.known[1] = context.known[0];
    context.colours[0] = colour;
    context.pixels[0] = PixelOf(context.visual, colour);
    context.known[0] = true;
    return context.pixels[0];
}

Context* ContextFor(xcb_connection_t* connection)
{
    static Context context;
    // A failure is remembered too: the connection is stored before the checks below, so later
    // calls find gc still 0 and return null without searching again.
    if (context.connection == connection)
        return context.gc ? &context : nullptr;
    // A graphics context and its foreground belong to one connection, so a new connection starts
    // from nothing.
    context = Context{};
    context.connection = connection;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // With several screens the window's root would be in doubt, and a context works only with
    // drawables of its own root and depth.
    if (screens.rem != 1)
        return nullptr;
    const xcb_screen_t* screen = screens.data;
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != screen->root_depth)
            continue;
        // Other visual classes are passed over because PixelOf computes pixels from colour masks;
        // visual_id then stays 0 and setup fails.
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual && visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                context.visual = *visuals.data;
    }
    if (!context.visual.visual_id)
        return nullptr;
    context.gc = xcb_generate_id(connection);
    const uint32_t values[] = {0};  // no GraphicsExpose events
    xcb_create_gc(connection, context.gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, values);
    return &context;
}

// The toolkit's connection to the X server; null when it is not on X11. It is looked up once for
// each application object (the lookup compares names and casts, at every change otherwise).
xcb_connection_t* ToolkitConnection()
{
    static QPointer<QGuiApplication> resolvedFor;
    static xcb_connection_t* connection = nullptr;
    if (!qGuiApp)
        return nullptr;
    // QPointer becomes null when the application object is destroyed, so a successor is noticed
    // even at the same address. A null connection is kept as well.
    if (resolvedFor != qGuiApp) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
        resolvedFor = qGuiApp;
    }
    return connection;
}

}  // namespace

bool FillOnX11(QWindow& window, std::span<const SolidRect> rects)
{
    xcb_connection_t* connection = ToolkitConnection();
    if (!connection || window.format().hasAlpha() || !window.handle())
        return false;
    Context* context = ContextFor(connection);
    if (!context)
        return false;
    const auto drawable = static_cast<xcb_window_t>(window.winId());
    for (const SolidRect& rect : rects) {
        if (rect.pixels.isEmpty())
            continue;
        const uint32_t pixel = CachedPixelOf(*context, rect.colour);
        if (!context->foregroundSet || context->foreground != pixel) {
            xcb_change_gc(connection, context->gc, XCB_GC_FOREGROUND, &pixel);
            context->foreground = pixel;
            context->foregroundSet = true;
        }
        const xcb_rectangle_t area = {static_cast<int16_t>(rect.pixels.x()), static_cast<int16_t>(rect.pixels.y()),
                                      static_cast<uint16_t>(rect.pixels.width()),
                                      static_cast<uint16_t>(rect.pixels.height())};
        xcb_poly_fill_rectangle(connection, drawable, context->gc, 1, &area);
    }
    xcb_flush(connection);
    return true;
}

bool PutOnX11(QWindow& window, const QImage& image, QPoint position)
{
    xcb_connection_t* connection = ToolkitConnection();
    // NOTE: The window has no alpha channel, so its pixels are opaque in any of the 32-bit formats,
    // and the server's depth leaves out the alpha byte.
    const bool plainPixels = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                             image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!connection || window.format().hasAlpha() || !window.handle() || !plainPixels)
        return false;
    Context* context = ContextFor(connection);
    // The image's bytes go out unconverted, so the server's masks must match the layout of Qt's
    // 32-bit formats, 0xAARRGGBB.
    if (!context || context->visual.red_mask != 0xff0000 || context->visual.green_mask != 0xff00 ||
        context->visual.blue_mask != 0xff)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // ContextFor has already made sure that there is exactly one screen.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    bool thirtyTwoBits = false;
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == screen->root_depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    // The server derives the row length from the width, so rows must be packed: 10 pixels take
    // exactly 40 bytes.
    if (!thirtyTwoBits || image.bytesPerLine() != image.width() * 4)
        return false;
    // A Z pixmap carries its own pixel values, so the context's foreground plays no part and the
    // remembered one stays valid.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window.winId()), context->gc,
                  static_cast<uint16_t>(image.width()), static_cast<uint16_t>(image.height()),
                  static_cast<int16_t>(position.x()), static_cast<int16_t>(position.y()), 0, screen->root_depth,
                  static_cast<uint32_t>(image.sizeInBytes()), image.constBits());
    xcb_flush(connection);
    return true;
}
