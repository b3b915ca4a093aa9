/*
 * Edits the WM_PROTOCOLS lists of windows, forces round trips and reads focus changes out of
 * native events, on the toolkit's own X connection. Taking the ping off several windows runs in
 * two stages: a ProtocolsQuestion sends the property requests and keeps their sequence numbers,
 * then HoldPing collects the replies, writes the shortened lists and returns the full ones.
 * ReleasePing later writes such a full list back. ListPingProtocol does the same edit for one
 * window in a single blocking call. These share the atoms cached by PingAtomsOf.
 */
#include "gui/qt/X11Session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Null without an application object and on platforms other than X11. The toolkit owns the
// connection, so callers must not disconnect it.
xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb allocates replies with malloc, so they go back through free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// Blocks for the server's answer. The 0 lets the server create an atom it does not have yet, so
// XCB_ATOM_NONE here means that the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// WM_PROTOCOLS and _NET_WM_PING on CONNECTION, asked for once for each application object and
// connection: an atom keeps its number while the server runs, and each question is a round trip,
// which the progress window paid four times over as it came and went.
struct PingAtoms {
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t ping = XCB_ATOM_NONE;
};

PingAtoms PingAtomsOf(xcb_connection_t* connection)
{
    // A QPointer turns null when its application is destroyed, so a later application at the same
    // address is not taken for the old one.
    static QPointer<QGuiApplication> knownFor;
    static xcb_connection_t* known = nullptr;
    static PingAtoms atoms;
    // An atom left at XCB_ATOM_NONE by a failed answer is asked for again at the next call.
    if (knownFor != qGuiApp || connection != known || atoms.protocols == XCB_ATOM_NONE || atoms.ping == XCB_ATOM_NONE) {
        // Both questions go out before either answer is waited for: one round trip.
        const auto ask = [connection](const char* name) {
            return xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        };
        const xcb_intern_atom_cookie_t protocols = ask("WM_PROTOCOLS"), ping = ask("_NET_WM_PING");
        const auto answer = [connection](xcb_intern_atom_cookie_t cookie) {
            const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
                xcb_intern_atom_reply(connection, cookie, nullptr));
            return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        };
        atoms.protocols = answer(protocols);
        atoms.ping = answer(ping);
        known = connection;
        knownFor = qGuiApp;
    }
    return atoms;
}

// An absent property comes back with format 0 and so gives an empty list, as a failed request
// does. The 64 counts 32-bit units, here one atom each.
std::vector<xcb_atom_t> Protocols(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols)
{
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // With format 32 the length is in bytes: 12 bytes make 3 atoms.
    return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace

bool RoundTripToX11()
{
    xcb_connection_t* connection = Connection();
    if (!connection)
        return false;
    // The answer itself is of no interest. The server sends events and replies on a connection in
    // order, so once this reply is here, earlier events have been read too.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

bool ListPingProtocol(QWindow& window, bool listed)
{
    xcb_connection_t* connection = Connection();
    // The handle is checked first because winId() would create the native window of one that has
    // none.
    if (!connection || !window.handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto [protocols, ping] = PingAtomsOf(connection);
    if (protocols == XCB_ATOM_NONE || ping == XCB_ATOM_NONE)
        return false;
    std::vector<xcb_atom_t> atoms = Protocols(connection, id, protocols);
    const auto at = std::find(atoms.begin(), atoms.end(), ping);
    // Already as wanted: true without writing, so a second call with the same value leaves the
    // property alone.
    if ((at != atoms.end()) == listed)
        return true;
    if (listed)
        atoms.push_back(ping);
    else
        atoms.erase(at);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, protocols, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
    return true;
}

ProtocolsQuestion::ProtocolsQuestion(const std::vector<QWindow*>& windows)
{
    xcb_connection_t* connection = Connection();
    if (!connection)
        return;
    const xcb_atom_t protocols = PingAtomsOf(connection).protocols;
    if (protocols == XCB_ATOM_NONE)
        return;
    // Both vectors run parallel to the windows asked about, and a window that is skipped keeps its
    // 0: for {A, null, B} the middle entry stays 0. On the early returns above they stay empty.
    m_windows.assign(windows.size(), 0);
    m_sequences.assign(windows.size(), 0);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i] || !windows[i]->handle())
            continue;
        m_windows[i] = static_cast<xcb_window_t>(windows[i]->winId());
        m_sequences[i] = xcb_get_property(connection, 0, static_cast<xcb_window_t>(m_windows[i]), protocols,
                                          XCB_ATOM_ATOM, 0, 64).sequence;
    }
    // NOTE: Sent now, the question is answered during whatever round trip comes next.
    xcb_flush(connection);
}

// The source is left empty, so its destructor does not discard replies that now belong to this
// object.
ProtocolsQuestion::ProtocolsQuestion(ProtocolsQuestion&& other) noexcept
    : m_windows(std::exchange(other.m_windows, {})), m_sequences(std::exchange(other.m_sequences, {}))
{
}

// xcb keeps a reply until someone claims it, so those nobody collected are discarded here.
ProtocolsQuestion::~ProtocolsQuestion()
{
    xcb_connection_t* connection = Connection();
    for (std::size_t i = 0; connection && i < m_windows.size(); ++i)
        if (m_windows[i] != 0)
            xcb_discard_reply(connection, m_sequences[i]);
}

std::vector<HeldPing> HoldPing(ProtocolsQuestion question)
{
    // With the ids taken out, the destructor of the question finds nothing to discard; the loop
    // below claims each reply itself.
    const std::vector<unsigned long> ids = std::exchange(question.m_windows, {});
    // One entry for each window asked about; those left unchanged keep window 0, which ReleasePing
    // ignores.
    std::vector<HeldPing> held(ids.size());
    xcb_connection_t* connection = Connection();
    if (!connection)
        return held;
    const auto [protocols, ping] = PingAtomsOf(connection);
    bool changed = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == 0)
            continue;
        // The cookie is rebuilt from its sequence number. This waits only if the answer has not
        // arrived yet.
        const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
            xcb_get_property_reply(connection, xcb_get_property_cookie_t{question.m_sequences[i]}, nullptr));
        if (!reply || reply->format != 32 || ping == XCB_ATOM_NONE)
            continue;
        const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        std::vector<xcb_atom_t> atoms(listed, listed + xcb_get_property_value_length(reply.get()) / 4);
        const auto at = std::find(atoms.begin(), atoms.end(), ping);
        if (at == atoms.end())
            continue;
        held[i].window = ids[i];
        // Copied before the erase, so that the saved list still has the ping in its old place.
        held[i].protocols.assign(atoms.begin(), atoms.end());
        atoms.erase(at);
        // The new list derives from the property as it stood when the question was answered; a
        // change made to it since then is overwritten.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(ids[i]), protocols,
                            XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()), atoms.data());
        changed = true;
    }
    if (changed)
        xcb_flush(connection);
    return held;
}

void ReleasePing(QWindow& window, const HeldPing& held)
{
    xcb_connection_t* connection = Connection();
    if (!connection || !window.handle() || held.window == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (id != held.window) {
        // NOTE: The toolkit made the window anew and wrote a list of its own, which only the server knows.
        ListPingProtocol(window, true);
        return;
    }
    const auto [protocols, ping] = PingAtomsOf(connection);
    if (protocols == XCB_ATOM_NONE)
        return;
    // Replaces the whole property with the saved list, so protocols added since HoldPing do not
    // survive.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, protocols, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(held.protocols.size()), held.protocols.data());
    xcb_flush(connection);
}

unsigned long FocusTargetOf(const QByteArray& type, void* message)
{
    if (type != "xcb_generic_event_t" || !message)
        return 0;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client through SendEvent, as client messages are: 161
    // becomes 33, XCB_CLIENT_MESSAGE. Unmasked, those would fall to the default case.
    switch (event->response_type & ~0x80) {
    case XCB_FOCUS_IN: {
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        return focus->detail == XCB_NOTIFY_DETAIL_POINTER ? 0 : focus->event;
    }
    case XCB_CLIENT_MESSAGE: {
        static xcb_atom_t activeWindow = XCB_ATOM_NONE;
        xcb_connection_t* connection = Connection();
        // The first client message costs a round trip inside the event filter; later ones compare
        // against the kept atom.
        if (activeWindow == XCB_ATOM_NONE && connection)
            activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        return activeWindow != XCB_ATOM_NONE && client->type == activeWindow ? client->window : 0;
    }
    default:
        return 0;
    }
}

// Reads the property from the server at each call, so it sees what was really written there.
bool ListsPingProtocol(QWindow& window)
{
    xcb_connection_t* connection = Connection();
    if (!connection || !window.handle())
        return false;
    const auto [protocols, ping] = PingAtomsOf(connection);
    const std::vector<xcb_atom_t> atoms = Protocols(connection, static_cast<xcb_window_t>(window.winId()), protocols);
    return std::find(atoms.begin(), atoms.end(), ping) != atoms.end();
}
