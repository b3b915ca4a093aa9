#include "Floor.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

#include "Measure.h"
#include "ProgressDlg.h"
#include "Runs.h"

namespace bench {

namespace {

// The sequence number of a request that does nothing, sent on CONNECTION (and flushed with its
// next flush): two of them around a call tell how many requests the call made.
unsigned Sequence(xcb_connection_t* connection)
{
    return xcb_no_operation(connection).sequence;
}

// The real window, noting for each update call whether it sent requests to the X server.
class RecordingWindow final : public ProgressView {
public:
    RecordingWindow(xcb_connection_t* connection, std::vector<bool>& changes)
        : m_connection(connection), m_changes(changes)
    {
    }
    void SetStatusText(CString text) override
    {
        const unsigned before = Sequence(m_connection);
        m_window.SetStatusText(std::move(text));
        Note(before);
    }
    void SetPercent(float percent) override
    {
        const unsigned before = Sequence(m_connection);
        m_window.SetPercent(percent);
        Note(before);
    }

private:
    void Note(unsigned before) { m_changes.push_back(Sequence(m_connection) - before > 1); }

    xcb_connection_t* m_connection;
    std::vector<bool>& m_changes;
    CProgressDlg m_window;
};

// No window: one change of WINDOW at each call that is a change in CHANGES, its time counted as
// the window's (CountWindowTime).
class FloorView final : public ProgressView {
public:
    FloorView(BareWindow& window, const std::vector<bool>& changes) : m_window(window), m_changes(changes) {}
    void SetStatusText(CString) override { Next(); }
    void SetPercent(float) override { Next(); }

private:
    void Next()
    {
        if (m_call < m_changes.size() && m_changes[m_call]) {
            const auto start = Clock::now();
            m_window.Change();
            CountWindowTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
        ++m_call;
    }

    BareWindow& m_window;
    const std::vector<bool>& m_changes;
    std::size_t m_call = 0;
};

}  // namespace

BareWindow::BareWindow()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    const xcb_screen_t* screen = screens.data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t windowValues[] = {screen->white_pixel};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, windowValues);
    for (int i = 0; i < 2; ++i) {
        m_gcs[i] = xcb_generate_id(m_connection);
        const uint32_t gcValues[] = {i ? screen->black_pixel : screen->white_pixel, 0};  // no GraphicsExpose events
        xcb_create_gc(m_connection, m_gcs[i], window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    }
    xcb_map_window(m_connection, window);
    // Mapped before the first change: a round trip waits until the server has done it all.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_window = window;
}

BareWindow::~BareWindow()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void BareWindow::Change()
{
    const xcb_rectangle_t block = {10, 10, 8, 12};
    xcb_poly_fill_rectangle(m_connection, m_window, m_gcs[m_changes++ % 2], 1, &block);
    xcb_flush(m_connection);
}

std::vector<bool> RecordVisibleChanges(const std::string& operation, const std::string& path, SizeChoice choice)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    std::vector<bool> changes;
    if (!connection)
        return changes;
    const bool done = RunWith(operation, path, choice,
                              [&] { return std::make_unique<RecordingWindow>(connection, changes); });
    if (!done)
        changes.clear();
    return changes;
}

bool RunFloor(const std::string& operation, const std::string& path, SizeChoice choice, BareWindow& window,
              const std::vector<bool>& changes)
{
    return RunWith(operation, path, choice, [&] { return std::make_unique<FloorView>(window, changes); });
}

}  // namespace bench
