#include "gui/qt/AtSpiCalls.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "gui/qt/TopLevel.h"

// NOTE: How Qt's bridge (Qt 6.4) receives a call. Its D-Bus connection ("a11y") runs in a thread of
// its own; for a call to an accessible object (a path under /org/a11y/atspi/accessible, served by
// the bridge's one QDBusVirtualObject) that thread posts an event of type QEvent::MetaCall to the
// object, which carries the call out in the main thread's event loop, and replies. So the framework
// puts a virtual object of its own at that path, which hands each call to the bridge's, or refuses
// it while a run lasts; during the run it delivers the events posted to its object, and to the
// bridge's cache (/org/a11y/atspi/cache, whose one method reads), and no other event.
namespace {

constexpr char kConnection[] = "a11y";
constexpr char kTreePath[] = "/org/a11y/atspi/accessible";
constexpr char kCachePath[] = "/org/a11y/atspi/cache";

// The windows of AnswerCallsWhileShown that are up, the last shown last; each with the event loop
// level of its run.
struct Run {
    const QObject* hold;
    int loopLevel;
};
std::vector<Run> g_runs;

// Whether a run lasts at this point: the last window of AnswerCallsWhileShown is up, and no event
// loop runs above its run.
bool RunLasts()
{
    return !g_runs.empty() && g_runs.back().loopLevel == QThread::currentThread()->loopLevel();
}

// Whether MESSAGE only reads: the accessible objects' methods that read are named Get..., Is...
// and Contains; a property is read with Get or GetAll of org.freedesktop.DBus.Properties.
bool OnlyReads(const QDBusMessage& message)
{
    const QString member = message.member();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
        return member == QLatin1String("Get") || member == QLatin1String("GetAll");
    return member.startsWith(QLatin1String("Get")) || member.startsWith(QLatin1String("Is")) ||
           member == QLatin1String("Contains") || member == QLatin1String("Introspect");
}

// Stands at the bridge's path: hands every call to the bridge's object, apart from a call that
// acts while a run lasts.
class CallFilter final : public QDBusVirtualObject {
public:
    explicit CallFilter(QDBusVirtualObject& tree) : QDBusVirtualObject(&tree), m_tree(&tree) {}

    QString introspect(const QString& path) const override { return m_tree ? m_tree->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++m_handled;
        if (RunLasts() && !OnlyReads(message)) {
            connection.send(message.createErrorReply(
                QDBusError::Failed, QStringLiteral("Refused: the program is running an operation")));
            return true;
        }
        return m_tree && m_tree->handleMessage(message, connection);
    }

    // How many calls it has had.
    quint64 Handled() const { return m_handled; }

private:
    QPointer<QDBusVirtualObject> m_tree;
    quint64 m_handled = 0;
};

QPointer<CallFilter> g_filter;
QPointer<QObject> g_cache;

// Puts a CallFilter at the bridge's path, once the bridge is there.
// NOTE: A call that came in between the two steps would get the reply "no such object". This is
// done once, in the event loop's turn after the bridge has come on the bus and sent the registry
// its first word of the program: before a screen reader, which hears of the program through the
// registry, has asked it anything.
void Route()
{
    QDBusConnection bus(QString::fromLatin1(kConnection));
    if (!bus.isConnected())
        return;
    const QString path = QString::fromLatin1(kTreePath);
    auto* tree = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(path));
    if (!tree || tree == g_filter)
        return;
    auto* filter = new CallFilter(*tree);
    bus.unregisterObject(path);
    if (!bus.registerVirtualObject(path, filter, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(path, tree, QDBusConnection::SubPath);  // as it was
        delete filter;
        return;
    }
    g_filter = filter;
    g_cache = bus.objectRegisteredAt(QString::fromLatin1(kCachePath));
}

// NOTE: The bridge makes its objects right after it tells that accessibility is on, in the same
// call; so the filter is put in place from the event loop after that.
class BridgeObserver final : public QAccessible::ActivationObserver {
public:
    BridgeObserver() { QAccessible::installActivationObserver(this); }
    ~BridgeObserver() override { QAccessible::removeActivationObserver(this); }
    BridgeObserver(const BridgeObserver&) = delete;
    BridgeObserver& operator=(const BridgeObserver&) = delete;

    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { Route(); }, Qt::QueuedConnection);
    }
};

}  // namespace

void RouteAtSpiCalls()
{
    static BridgeObserver observer;
    if (!g_filter && QAccessible::isActive())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { Route(); }, Qt::QueuedConnection);
}

void AnswerCallsWhileShown(QWidget& window)
{
    // The run's token: a new object for each window shown, which the record of the run names.
    auto* token = new QObject(&window);
    g_runs.push_back({token, QThread::currentThread()->loopLevel()});
    WhenHiddenOrGone(window, [token] {
        g_runs.erase(std::remove_if(g_runs.begin(), g_runs.end(), [token](const Run& run) { return run.hold == token; }),
                     g_runs.end());
    });
}

void AnswerPendingAtSpiCalls()
{
    if (g_runs.empty() || !g_filter)
        return;
    static QElapsedTimer sinceCheck;
    static QElapsedTimer sinceAnswer;
    const bool talking = sinceAnswer.isValid() && sinceAnswer.elapsed() < kAtSpiAnswerInterval;
    if (sinceCheck.isValid() && sinceCheck.elapsed() < (talking ? kAtSpiFollowUpInterval : kAtSpiAnswerInterval))
        return;
    sinceCheck.start();
    const quint64 before = g_filter->Handled();
    QCoreApplication::sendPostedEvents(g_filter, QEvent::MetaCall);
    if (g_cache)
        QCoreApplication::sendPostedEvents(g_cache, QEvent::MetaCall);
    if (g_filter && g_filter->Handled() != before)
        sinceAnswer.start();
}
