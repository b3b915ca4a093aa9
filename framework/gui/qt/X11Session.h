#pragma once
// What the framework asks of the X server directly, past the toolkit: a round trip, so that every
// event the server has sent so far is in the toolkit's queue, and whether a window lists the
// window manager's ping among its protocols. Each does nothing (and returns false) off X11.

#include <cstdint>
#include <vector>

class QByteArray;
class QWindow;

// Waits for the X server to answer one request: the events it sent before are then queued.
bool RoundTripToX11();

// Lists or removes _NET_WM_PING in WINDOW's WM_PROTOCOLS. A window manager pings the windows
// that list it and takes one that does not answer within a few seconds for hung.
bool ListPingProtocol(QWindow& window, bool listed);

// What a window listed in WM_PROTOCOLS before the program removed _NET_WM_PING from it.
struct HeldPing {
    unsigned long window = 0;             // the X window; 0: nothing was removed
    std::vector<std::uint32_t> protocols;  // its list, the ping included
};

// The WM_PROTOCOLS of some windows, asked for and not yet answered: the question goes out at once
// and HoldPing waits for the answer, so that the round trips in between carry it. Unanswered, it
// is dropped when it goes.
class ProtocolsQuestion {
public:
    ProtocolsQuestion() = default;
    explicit ProtocolsQuestion(const std::vector<QWindow*>& windows);
    ProtocolsQuestion(ProtocolsQuestion&& other) noexcept;
    ProtocolsQuestion& operator=(ProtocolsQuestion&&) = delete;
    ~ProtocolsQuestion();

private:
    friend std::vector<HeldPing> HoldPing(ProtocolsQuestion question);
    std::vector<unsigned long> m_windows;  // 0: not asked
    std::vector<unsigned int> m_sequences;
};

// Removes _NET_WM_PING from the WM_PROTOCOLS of each window of QUESTION that lists it; for each
// window, in the order asked, what it listed.
std::vector<HeldPing> HoldPing(ProtocolsQuestion question);

// Lists the ping again on WINDOW as HELD tells, without asking the server for the list again; as
// ListPingProtocol when WINDOW has another X window by now.
void ReleasePing(QWindow& window, const HeldPing& held);

// The window that MESSAGE, an event of the toolkit's native event filters of TYPE, gives the
// focus to: a FocusIn (other than one for the pointer's sake), or a _NET_ACTIVE_WINDOW message
// (the toolkit takes its own requests for one). 0 for any other event, and off X11.
unsigned long FocusTargetOf(const QByteArray& type, void* message);

// Whether WINDOW lists _NET_WM_PING (for tests).
bool ListsPingProtocol(QWindow& window);
