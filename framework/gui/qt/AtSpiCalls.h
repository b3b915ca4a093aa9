#pragma once
// The calls of assistive technology over AT-SPI (the accessibility bus) while an operation runs
// without the event loop. Qt's bridge has the event loop carry out each call, and a screen reader
// must ask the program about a window or a control (its role, its name) before it says anything
// of it; so a run would be silent until its done box. While a window of AnswerCallsWhileShown is
// up, the pending calls are answered from the updates of its controls, and none that acts on the
// program is carried out. Off AT-SPI all of this does nothing.

class QWidget;

// Takes the calls to the program's accessible objects through the framework once Qt's bridge is on
// the bus (now, or when accessibility comes on later); idempotent. While no run lasts every call
// goes on to the bridge as before.
void RouteAtSpiCalls();

// While WINDOW, a modeless window that an operation shows as it runs without the event loop, is
// on the screen and no event loop runs above the run (as a box's does), a call that would act on
// the program (press a button, switch a page, edit, select or scroll text, move the focus, set a
// value) is refused with an error reply; a call that reads (Get..., Is..., Contains, a property,
// introspection) is answered, from AnswerPendingAtSpiCalls and from any event processing of that
// time.
void AnswerCallsWhileShown(QWidget& window);

// NOTE: A screen reader asks its questions one after the other, each once the one before is
// answered (a role, then a name, ...), so the wait of each question is what it waits while it
// asks. A check when nothing waits is one atomic load; an answer costs some tens of microseconds.

// Answers the calls that wait while a window of AnswerCallsWhileShown is up; nothing else is
// handled. Called at each update of a control, so that a call waits no longer than the work
// between two updates (a block's copy).
void AnswerPendingAtSpiCalls();
