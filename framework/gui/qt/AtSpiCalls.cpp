#include "gui/qt/AtSpiCalls.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "gui/qt/TopLevel.h"

// NOTE: How Qt's bridge (Qt 6.4) receives a call. Its D-Bus connection ("a11y") runs in a thread of
// its own; for a call to an accessible object (a path under /org/a11y/atspi/accessible, served by
// the bridge's one QDBusVirtualObject) that thread posts an event of type QEvent::MetaCall to the
// object, in the object's thread, which carries the call out there and replies. So the framework
// puts a virtual object of its own at that path, living in the connection's thread: there it
// counts the call and hands it to the main thread as an event of its own (CallEvent), which hands
// it to the bridge's object, or refuses it while a run lasts. During a run the count tells with
// one atomic load, at each update of a control, whether a call waits; the answer is given then.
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

// ---------------------------------------------------------------------------------------------
// Relations: the bridge's, and the radio buttons' membership of their group

// NOTE: Qt's bridge tells an object's labels and controllers, but has no word for a group's
// members; a screen reader tells a radio button's place in its group ("3 of 5") from the relation
// MEMBER_OF, which names the group's buttons. So the framework answers GetRelationSet of a radio
// button itself: the bridge's relations and that one.
namespace relation {
constexpr uint kLabelFor = 1;
constexpr uint kLabelledBy = 2;
constexpr uint kControllerFor = 3;
constexpr uint kControlledBy = 4;
constexpr uint kMemberOf = 5;
}  // namespace relation

struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

struct Relation {
    uint type = 0;
    QList<ObjectReference> targets;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Relation& relation)
{
    argument.beginStructure();
    argument << relation.type << relation.targets;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Relation& relation)
{
    argument.beginStructure();
    argument >> relation.type >> relation.targets;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(ObjectReference)
Q_DECLARE_METATYPE(Relation)

namespace {

QString PathOf(QAccessibleInterface& object)
{
    return QString::fromLatin1(kTreePath) + QLatin1Char('/') + QString::number(QAccessible::uniqueId(&object));
}

// The accessible object at PATH, one of the bridge's; null for its root (the application) or none.
QAccessibleInterface* ObjectAt(const QString& path)
{
    const QString prefix = QString::fromLatin1(kTreePath) + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return nullptr;
    bool number = false;
    const auto id = static_cast<QAccessible::Id>(path.mid(prefix.size()).toUInt(&number));
    return number ? QAccessible::accessibleInterface(id) : nullptr;
}

// The radio buttons of BUTTON's group: its parent's children that are radio buttons; empty when
// BUTTON is alone.
QList<QAccessibleInterface*> GroupOf(QAccessibleInterface& button)
{
    QList<QAccessibleInterface*> members;
    QAccessibleInterface* group = button.role() == QAccessible::RadioButton ? button.parent() : nullptr;
    for (int i = 0, count = group ? group->childCount() : 0; i < count; ++i) {
        QAccessibleInterface* child = group->child(i);
        if (child && child->role() == QAccessible::RadioButton)
            members.append(child);
    }
    return members.size() > 1 ? members : QList<QAccessibleInterface*>();
}

// The reply to GetRelationSet of a radio button in a group; nothing for any other call, which the
// bridge answers.
std::optional<QDBusMessage> RelationsOfRadioButton(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() != QLatin1String("org.a11y.atspi.Accessible") ||
        message.member() != QLatin1String("GetRelationSet"))
        return std::nullopt;
    QAccessibleInterface* button = ObjectAt(message.path());
    const QList<QAccessibleInterface*> members = button ? GroupOf(*button) : QList<QAccessibleInterface*>();
    if (members.isEmpty())
        return std::nullopt;
    static const bool registered = [] {
        qDBusRegisterMetaType<ObjectReference>();
        qDBusRegisterMetaType<QList<ObjectReference>>();
        qDBusRegisterMetaType<Relation>();
        qDBusRegisterMetaType<QList<Relation>>();
        return true;
    }();
    (void)registered;
    const QString service = connection.baseService();
    QList<Relation> relations;
    for (const auto& [other, kind] : button->relations()) {
        const uint type = kind == QAccessible::Label        ? relation::kLabelledBy
                          : kind == QAccessible::Labelled   ? relation::kLabelFor
                          : kind == QAccessible::Controller ? relation::kControlledBy
                          : kind == QAccessible::Controlled ? relation::kControllerFor
                                                            : 0;
        if (type != 0)
            relations.append({type, {{service, QDBusObjectPath(PathOf(*other))}}});
    }
    // NOTE: Listed from the last to the first, as GTK lists a group: Orca counts a button's place
    // from the end of the list.
    Relation group{relation::kMemberOf, {}};
    for (auto member = members.crbegin(); member != members.crend(); ++member)
        group.targets.append({service, QDBusObjectPath(PathOf(**member))});
    relations.append(group);
    QDBusMessage reply = message.createReply();
    reply << QVariant::fromValue(relations);
    return reply;
}

// The calls that the connection's thread has handed to the main thread and that are not answered.
std::atomic<int> g_waiting{0};

// A call, on its way from the connection's thread to the main thread.
class CallEvent final : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }

    CallEvent(QDBusMessage message, QDBusConnection connection)
        : QEvent(Kind()), message(std::move(message)), connection(std::move(connection))
    {
    }

    const QDBusMessage message;
    const QDBusConnection connection;
};

// In the main thread: carries out the calls that come as CallEvents, with the bridge's object,
// apart from a call that acts while a run lasts.
class CallAnswerer final : public QObject {
public:
    explicit CallAnswerer(QDBusVirtualObject& tree) : m_tree(&tree) {}

    bool event(QEvent* event) override
    {
        if (event->type() != CallEvent::Kind())
            return QObject::event(event);
        g_waiting.fetch_sub(1, std::memory_order_relaxed);
        const auto& call = *static_cast<CallEvent*>(event);
        Answer(call.message, call.connection);
        return true;
    }

    QString Introspect(const QString& path) const { return m_tree ? m_tree->introspect(path) : QString(); }

private:
    void Answer(const QDBusMessage& message, const QDBusConnection& connection)
    {
        QDBusConnection bus(connection);
        if (RunLasts() && !OnlyReads(message)) {
            bus.send(message.createErrorReply(QDBusError::Failed,
                                              QStringLiteral("Refused: the program is running an operation")));
            return;
        }
        if (const std::optional<QDBusMessage> relations = RelationsOfRadioButton(message, connection)) {
            bus.send(*relations);
            return;
        }
        if (m_tree && m_tree->handleMessage(message, connection))
            return;
        if (message.isReplyRequired() && !message.isDelayedReply())
            bus.send(Unhandled(message));
    }

    // The reply to a call that the bridge's object does not handle: the description of the object,
    // as the connection's own would give, or an error.
    QDBusMessage Unhandled(const QDBusMessage& message) const
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
            message.member() == QLatin1String("Introspect")) {
            return message.createReply(
                QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                               "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
                Introspect(message.path()) + QStringLiteral("</node>\n"));
        }
        return message.createErrorReply(QDBusError::UnknownMethod,
                                        QStringLiteral("No method %1 of %2 at %3")
                                            .arg(message.member(), message.interface(), message.path()));
    }

    QPointer<QDBusVirtualObject> m_tree;
};

// Stands at the bridge's path, in the connection's thread: hands every call to the main thread's
// CallAnswerer, and counts it.
class CallFilter final : public QDBusVirtualObject {
public:
    explicit CallFilter(CallAnswerer& answerer) : m_answerer(&answerer) {}

    QString introspect(const QString&) const override { return {}; }  // answered in the main thread

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Counted before it is posted, so that the count is never below the events on their way.
        g_waiting.fetch_add(1, std::memory_order_relaxed);
        QCoreApplication::postEvent(m_answerer, new CallEvent(message, connection));
        return true;
    }

private:
    CallAnswerer* const m_answerer;
};

CallFilter* g_filter = nullptr;
CallAnswerer* g_answerer = nullptr;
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
    QObject* registered = bus.objectRegisteredAt(path);
    auto* tree = qobject_cast<QDBusVirtualObject*>(registered);
    // The connection's thread is that of its bus interface; without one, calls stay with the event
    // loop as the bridge has them.
    QThread* connectionThread = bus.interface() ? bus.interface()->thread() : nullptr;
    if (!tree || registered == g_filter || !connectionThread)
        return;
    // NOTE: The filter and its answerer live as long as the program: the connection may hand them
    // a call until the connection itself goes, at the program's end.
    auto* answerer = new CallAnswerer(*tree);
    auto* filter = new CallFilter(*answerer);
    bus.unregisterObject(path);
    if (!bus.registerVirtualObject(path, filter, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(path, tree, QDBusConnection::SubPath);  // as it was
        delete filter;
        delete answerer;
        return;
    }
    // Moved once registered: the registration makes children of it in this thread. A call posted
    // to it meanwhile moves with it.
    filter->moveToThread(connectionThread);
    g_filter = filter;
    g_answerer = answerer;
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
    if (QAccessible::isActive())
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
    if (g_waiting.load(std::memory_order_relaxed) == 0 || g_runs.empty() || !g_answerer)
        return;
    QCoreApplication::sendPostedEvents(g_answerer, CallEvent::Kind());
    // The cache's one method (GetItems) is asked for with a screen reader's first look at the
    // program, rarely during a run; it is answered with the calls of the tree.
    if (g_cache)
        QCoreApplication::sendPostedEvents(g_cache, QEvent::MetaCall);
}
