#pragma once
// What assistive technology reads of the framework's windows and controls: top-level windows are
// frames or dialogs named by their captions, a message box is an alert whose text is spoken with
// it, a control without a text of its own is named after its label, and the drawn controls tell
// their text, value and title. And how often it is told of a control's changes.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <span>
#include <utility>

#include "gui/DialogTemplate.h"

class QAccessibleEvent;
class QWidget;

// Installs the framework's accessibility for windows and controls (one factory for both);
// idempotent.
void InstallAccessibility();

// A control built from a template: its item and its widget.
using BuiltControl = std::pair<const DialogItemTemplate*, QWidget*>;

// Names the controls among BUILT that have no text of their own (an edit field, a progress bar)
// after their labels among the template's ITEMS.
void NameAfterLabels(std::span<const DialogItemTemplate> items, std::span<const BuiltControl> built);

// Tells assistive technology that WINDOW, just shown while no event loop runs (the progress
// window of an operation), is the active window, as the window manager has made it meanwhile: a
// screen reader says it when it comes up, though the toolkit hears of the activation only once
// the event loop runs again. WINDOW counts as active until the toolkit's next activation.
void AnnounceShownWindow(QWidget& window);

// Tells assistive technology at once that CONTROL, which is taking the focus (called from its
// focus-in), has it. The toolkit tells it only once the focus-in is over, after the changes that
// the control and its dialog make meanwhile (a field's selection and caret, a radio button that
// it checks); a screen reader that hears of those first takes the focus as known and says
// nothing. The toolkit's own word that follows is dropped: a second one would be taken as the
// first's duplicate, and the first left unspoken.
void TellFocusFirst(QWidget& control);

// The notifications of one control that may change thousands of times a second (the progress
// window's status line): a screen reader can use a few a second, and each one costs a
// message on the accessibility bus. Of the changes, one is sent at once, then none for the next
// interval (kInterval milliseconds, or kTextInterval for a line of text); the last change within
// that time is sent when it is over, from the event loop (or with the next change after it, or
// when the control is hidden), so the last state is always told. A notification tells the
// control's state at the moment it is sent; what assistive technology reads on demand is always
// the control's current state.
class ChangeNotifier {
public:
    static constexpr qint64 kInterval = 100;
    // NOTE: A screen reader speaks a new text of a line (the status line's "Creating File:  12"),
    // which takes it about a second; texts told faster than that would only cut each other off.
    // A bar's value it shows, or speaks now and then of its own accord.
    static constexpr qint64 kTextInterval = 1000;

    // SEND tells assistive technology of the control's current state, at most once an INTERVAL.
    explicit ChangeNotifier(std::function<void()> send, qint64 interval = kInterval);
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;

    // Whether assistive technology listens: the platform's accessibility is active (a screen
    // reader runs), or a test listens.
    static bool Listening();

    // Tells assistive technology, or the test that listens, of EVENT.
    static void Tell(QAccessibleEvent& event);

    // The control has changed; call only while Listening().
    void Changed();

    // Sends a change that is held, now.
    void Flush();

    // Tests listen in place of a screen reader, and replace the clock (milliseconds, never going
    // back); null restores the real ones.
    static void SetListenerForTesting(void (*listener)(QAccessibleEvent* event));
    static void SetClockForTesting(qint64 (*now)());

private:
    void Send();
    void SendWhenDue();

    std::function<void()> m_send;
    qint64 m_interval;
    QTimer m_timer;
    bool m_held = false;
    bool m_sentBefore = false;
    qint64 m_lastSent = 0;
};
