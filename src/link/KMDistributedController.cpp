/*
 * Runs the helper's end of a D-Bus link to the main application. Incoming calls arrive on a
 * dedicated thread, pass a check of the sender, and go through a method table to the xpc_
 * functions, which either post work to the controller's thread or call a registered handler in
 * place. The last accepted sender is remembered as the connection, and outgoing messages go to
 * that peer alone while it owns the main application's name. setupXPCListener builds the thread,
 * exported object and name in that order, and shutdown takes them down again.
 */
#include "link/KMDistributedController.h"

#include "link/MainApplicationProxy.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/PeerCheck.h"
#include "platform/ipc/WireNames.h"

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <mutex>

using namespace km::ipc;
using namespace km::link;

namespace {

// Refusals are logged once per sender; unique names are never reused on a bus.
constexpr int kMaxRefusalsRemembered = 1024;

QString describeMap(const QVariantMap &map)
{
    // The temporary QDebug ends with the statement, which flushes its text into the string before
    // the return.
    QString text;
    QDebug(&text).nospace().noquote() << map;
    return text;
}

} // namespace

// State shared between the xpc thread, the controller's thread and callers of the sending
// functions. Each mutex covers the fields listed below it; connectionMutex also covers writes to
// the watcher pointer and its use in currentMainOwner.
struct KMDistributedController::Private {
    explicit Private(const QDBusConnection &connection) : bus(connection), verifier(connection, mainServiceName()) {}

    QDBusConnection bus;
    PeerVerifier verifier;

    // Live on the xpc thread once listening.
    QThread *thread = nullptr;
    ExportedObject *object = nullptr;
    CallErrorSink *sink = nullptr;
    QDBusServiceWatcher *watcher = nullptr;
    // These two flags have no lock, so setup and shutdown belong on one thread.
    bool listening = false;
    bool ownsName = false;

    mutable std::mutex connectionMutex;
    QString connection;   // verified unique name
    QString mainOwner;    // owner of the main application's name, as the watcher last reported it

    // Identifiers are added as messages arrive and taken out later on another thread.
    std::mutex removalMutex;
    QStringList alarmNotificationIdentifiersToUnschedule;

    mutable std::mutex configMutex;
    QString launchProgram;
    QStringList launchArguments;
    QString versionInfo;
    // In seconds, never negative: the setter clamps it.
    double retryDelay = 1.5;

    mutable std::mutex handlerMutex;
    std::shared_ptr<IPreferencesHandler> preferences;
    std::shared_ptr<IStoreHandler> store;
    std::shared_ptr<IEventKitHandler> eventKit;
    std::shared_ptr<IAlarmHandler> alarms;
    std::shared_ptr<ISyncHandler> sync;
    std::shared_ptr<IEvernoteHandler> evernote;
    std::shared_ptr<IApplicationHandler> application;

    std::mutex refusedMutex;
    QSet<QString> refusedSenders;

    // Finds a handler for one call. The slot comes by reference so that it is read inside the
    // lock, not while the arguments are evaluated. The returned copy keeps the handler alive if a
    // setter replaces it meanwhile, and the caller uses it with the mutex free.
    template <class T> std::shared_ptr<T> get(const std::shared_ptr<T> &slot, const char *member, const char *what) const
    {
        std::shared_ptr<T> h;
        {
            std::lock_guard lock(handlerMutex);
            h = slot;
        }
        if (!h)
            KM_LOG_DEBUG(QStringLiteral("%1: no %2 handler registered; ignored").arg(QLatin1String(member), QLatin1String(what)));
        return h;
    }

    QString currentConnection() const
    {
        std::lock_guard lock(connectionMutex);
        return connection;
    }

    // The main application's name owner: the watcher's while listening, else asked of the bus.
    QString currentMainOwner() const
    {
        {
            // The lock ends before the bus is asked, so a slow round trip doesn't hold up other
            // users of the connection.
            std::lock_guard lock(connectionMutex);
            if (watcher)
                return mainOwner;
        }
        return nameOwner(bus, mainServiceName());
    }

    // Called on the xpc thread for the main application's name and for the connection's unique name.
    void ownerChanged(const QString &name, const QString &newOwner)
    {
        bool invalidated = false;
        {
            std::lock_guard lock(connectionMutex);
            // A new owner of the main application's name only updates mainOwner; the connection
            // stays until its own unique name vanishes. If the connection is :1.42, the name
            // passing to :1.50 leaves it set, while an empty owner for :1.42 clears it.
            if (name == mainServiceName())
                mainOwner = newOwner;
            else if (name == connection && newOwner.isEmpty()) {
                connection.clear();
                invalidated = true;
            }
        }
        if (invalidated)
            KM_LOG_INFO(QStringLiteral("Link: connection %1 invalidated").arg(name));
    }
};

KMDistributedController *KMDistributedController::sharedInstance()
{
    // Built once, on first use, and never deleted here, so aboutToQuit is what closes the link.
    // That hook is set only if the application object exists at the first call.
    static KMDistributedController *instance = [] {
        auto *c = new KMDistributedController(QDBusConnection::sessionBus());
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, c, &KMDistributedController::shutdown);
        return c;
    }();
    return instance;
}

// Posted work and the retry timer run in the thread this object lives in, so it is moved to the
// application's thread. Qt can't move an object that has a parent, hence the test.
KMDistributedController::KMDistributedController(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(connection))
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        KM_LOG_ERROR(QStringLiteral("KMDistributedController needs a running application object"));
    else if (!parent && thread() != app->thread())
        moveToThread(app->thread());
}

KMDistributedController::~KMDistributedController()
{
    // Brings the sink back from the xpc thread and ends that thread, so the delete below has no
    // other thread to contend with.
    shutdown();
    delete d->sink;
}

// --- configuration -------------------------------------------------------------------------------

void KMDistributedController::setMainApplicationExecutable(const QString &path) { d->verifier.setExpectedExecutable(path); }
QString KMDistributedController::mainApplicationExecutable() const { return d->verifier.expectedExecutable(); }

// The program has to be an absolute path, or launchOppositeApp refuses to start it.
void KMDistributedController::setMainApplicationLaunchCommand(const QString &program, const QStringList &arguments)
{
    std::lock_guard lock(d->configMutex);
    d->launchProgram = program;
    d->launchArguments = arguments;
}

void KMDistributedController::setVersionInfo(const QString &versionInfo)
{
    std::lock_guard lock(d->configMutex);
    d->versionInfo = versionInfo;
}

void KMDistributedController::setLaunchRetryDelay(double seconds)
{
    std::lock_guard lock(d->configMutex);
    // A negative delay becomes 0, which still goes through the timer.
    d->retryDelay = seconds < 0 ? 0 : seconds;
}

double KMDistributedController::launchRetryDelay() const
{
    std::lock_guard lock(d->configMutex);
    return d->retryDelay;
}

// Each setter swaps one slot under handlerMutex. A null handler empties the slot, and messages for
// it are then logged and ignored.
#define KM_SET_HANDLER(setter, Type, field)                                                            \
    void KMDistributedController::setter(std::shared_ptr<Type> handler)                               \
    {                                                                                                  \
        std::lock_guard lock(d->handlerMutex);                                                         \
        d->field = std::move(handler);                                                                 \
    }
KM_SET_HANDLER(setPreferencesHandler, IPreferencesHandler, preferences)
KM_SET_HANDLER(setStoreHandler, IStoreHandler, store)
KM_SET_HANDLER(setEventKitHandler, IEventKitHandler, eventKit)
KM_SET_HANDLER(setAlarmHandler, IAlarmHandler, alarms)
KM_SET_HANDLER(setSyncHandler, ISyncHandler, sync)
KM_SET_HANDLER(setEvernoteHandler, IEvernoteHandler, evernote)
KM_SET_HANDLER(setApplicationHandler, IApplicationHandler, application)
#undef KM_SET_HANDLER

// --- the link ------------------------------------------------------------------------------------

bool KMDistributedController::setupXPCListener()
{
    // A repeated call while listening changes nothing and reports success.
    if (d->listening)
        return true;
    KM_LOG_VERBOSE(QStringLiteral("Setting up XPCListener ") + helperServiceName());
    if (!d->bus.isConnected()) {
        KM_LOG_WARN(QStringLiteral("Link: no session bus (%1); the main application cannot reach this program")
                        .arg(d->bus.lastError().message()));
        return false;
    }

    // The thread needs a running event loop before the blocking call further down can be served.
    d->thread = new QThread;
    d->thread->setObjectName(QStringLiteral("xpc"));
    d->thread->start();

    // Decides for an incoming message whether its sender may be served. The object is created
    // without a parent because it is moved to another thread below.
    d->object = new ExportedObject([this](const QDBusMessage &message) {
        PeerFacts facts;
        const QString sender = message.service();
        const PeerVerdict verdict = d->verifier.verify(sender, &facts);
        if (verdict == PeerVerdict::Accepted) {
            QString previous;
            {
                // The latest accepted sender replaces the previous one, so there is one connection
                // at a time.
                std::lock_guard lock(d->connectionMutex);
                previous = d->connection;
                d->connection = sender;
            }
            if (previous != sender) {
                // This replaces the whole watch list, so the main application's name must be given
                // again or mainOwner would stop being updated. The former peer's unique name drops
                // out.
                d->watcher->setWatchedServices({mainServiceName(), sender});
                KM_LOG_INFO(QStringLiteral("NSXPCListener accepted new connection %1/%2").arg(sender).arg(facts.pid.value_or(0)));
                // The peer may have left before the watcher was set.
                if (nameOwner(d->bus, sender).isEmpty()) {
                    std::lock_guard lock(d->connectionMutex);
                    // Cleared only if it is still this sender.
                    if (d->connection == sender)
                        d->connection.clear();
                }
            }
            return true;
        }
        std::lock_guard lock(d->refusedMutex);
        if (!d->refusedSenders.contains(sender)) {
            // Emptying the set at 1024 entries bounds its memory; a sender already logged may then
            // be logged once more.
            if (d->refusedSenders.size() >= kMaxRefusalsRemembered)
                d->refusedSenders.clear();
            d->refusedSenders.insert(sender);
            KM_LOG_WARN(QStringLiteral("Link refused %1.%2 from %3 (pid %4): %5")
                            .arg(message.interface(), message.member(), sender)
                            .arg(facts.pid.value_or(0))
                            .arg(describePeerVerdict(verdict)));
        }
        return false;
    });

    const QString basic = basicInterface();
    const QString helper = helperInterface();
    ExportedObject *o = d->object;
    // Adapts a function without arguments or result to the table's form, returning an empty reply
    // list.
    auto none = [](auto f) { return [f](const QVariantList &) { f(); return QVariantList(); }; };
    using namespace km::ipc::member;
    auto L = [](const char *s) { return QString::fromLatin1(s); };

    // The first signature describes the arguments and the second the reply. QVariantList::value
    // gives an invalid variant for a missing index, so an absent argument would read as an empty
    // map, an empty string, false or 0.
    o->addMethod(basic, L(ProcessWithChangeDictionary), QStringLiteral("a{sv}"), {}, [this](const QVariantList &a) {
        xpc_processWithChangeDictionary(a.value(0).toMap());
        return QVariantList();
    });
    o->addMethod(basic, L(DatabaseWillClose), {}, {}, none([this] { xpc_DatabaseWillClose(); }));
    o->addMethod(basic, L(DatabaseRefreshed), {}, {}, none([this] { xpc_DatabaseRefreshed(); }));
    o->addMethod(basic, L(DelayNextEKReminderCacheUpdate), {}, {}, none([this] { xpc_delayNextEKReminderCacheUpdate(); }));
    o->addMethod(basic, L(SetSuspendEKCacheUpdates), QStringLiteral("b"), {}, [this](const QVariantList &a) {
        xpc_setSuspendEKCacheUpdatesWithDoSuspend(a.value(0).toBool());
        return QVariantList();
    });
    o->addMethod(basic, L(StartEKReminderCacheUpdate), {}, {}, none([this] { xpc_startEKREminderCacheUpdate(); }));
    o->addMethod(basic, L(RefreshWithKey), QStringLiteral("s"), {}, [this](const QVariantList &a) {
        xpc_refreshWithKey(a.value(0).toString());
        return QVariantList();
    });
    o->addMethod(basic, L(RefreshWeather), {}, {}, none([this] { xpc_refreshWeather(); }));
    o->addMethod(basic, L(EKSettingsChanged), {}, {}, none([this] { xpc_ekSettingsChanged(); }));
    o->addMethod(basic, L(EKReminderSettingsChanged), {}, {}, none([this] { xpc_ekReminderSettingsChanged(); }));
    o->addMethod(basic, L(GetVersionInfo), {}, QStringLiteral("s"), [this](const QVariantList &) {
        QString version;
        // The closure writes to a local by reference. This works because
        // xpc_getVersionInfoWithClosure calls it before returning.
        xpc_getVersionInfoWithClosure([&version](const QString &v) { version = v; });
        return QVariantList{version};
    });
    o->addMethod(basic, L(SyncStartedNotification), QStringLiteral("s"), {}, [this](const QVariantList &a) {
        xpc_syncStartedNotificationWithSyncObjectURI(a.value(0).toString());
        return QVariantList();
    });
    o->addMethod(basic, L(SyncEndedNotification), {}, {}, none([this] { xpc_syncEndedNotification(); }));

    o->addMethod(helper, L(RemoveScheduledNotificationWithAlarmIdentifier), QStringLiteral("s"), {}, [this](const QVariantList &a) {
        xpc_removeScheduledNotificationWithAlarmIdentifier(a.value(0).toString());
        return QVariantList();
    });
    o->addMethod(helper, L(RefreshHelperPreferences), {}, {}, none([this] { xpc_refreshHelperPreferences(); }));
    o->addMethod(helper, L(ResetAlarms), {}, {}, none([this] { xpc_ResetAlarms(); }));
    // Three booleans by position: killAllFuture, purgeOldAlarms, recreateUpcomingAlarms.
    o->addMethod(helper, L(ResetAlarmsWithOptions), QStringLiteral("bbb"), {}, [this](const QVariantList &a) {
        xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(a.value(0).toBool(), a.value(1).toBool(), a.value(2).toBool());
        return QVariantList();
    });
    o->addMethod(helper, L(ResetEKAlarms), {}, {}, none([this] { xpc_resetEKAlarms(); }));
    // The string is the account's URI, and the unsigned number is its behavior, handed on
    // unchanged.
    o->addMethod(helper, L(SyncAccountWithObjectURI), QStringLiteral("su"), {}, [this](const QVariantList &a) {
        xpc_syncAccountWithObjectURIBehavior(a.value(0).toString(), a.value(1).toUInt());
        return QVariantList();
    });
    o->addMethod(helper, L(SyncAllAccountsWithBehavior), QStringLiteral("u"), {}, [this](const QVariantList &a) {
        xpc_syncAllAccountsWithBehavior(a.value(0).toUInt());
        return QVariantList();
    });
    o->addMethod(helper, L(SyncSubscribedCalendars), {}, {}, none([this] { xpc_syncSubscribedCalendars(); }));
    o->addMethod(helper, L(UpdateAutoSyncWithMinutes), QStringLiteral("i"), {}, [this](const QVariantList &a) {
        xpc_updateAutoSyncWithMinutes(a.value(0).toInt());
        return QVariantList();
    });
    o->addMethod(helper, L(IsSynching), {}, QStringLiteral("b"), [this](const QVariantList &) {
        bool synching = false;
        // Answered in the same call, like the version; without a sync handler the reply is false.
        xpc_isSynchingWithClosure([&synching](bool s) { synching = s; });
        return QVariantList{synching};
    });
    o->addMethod(helper, L(EvernoteAuthenticateStateChange), {}, {}, none([this] { xpc_evernoteAuthenticateStateChange(); }));

    // Done after the table is filled, so that the object is complete before its new thread can use
    // it.
    d->object->moveToThread(d->thread);
    // Kept until the controller goes: a sender on another thread may still hold it.
    if (!d->sink)
        d->sink = new CallErrorSink([](const QDBusError &error) {
            KM_LOG_ERROR(QStringLiteral("remoteObjectProxyWithErrorHandler: %1: %2").arg(error.name(), error.message()));
        });
    // Qt moves an object only from the thread it lives in. Shutdown returns a kept sink to the
    // controller's thread, so a later setup has to run there.
    d->sink->moveToThread(d->thread);
    bool registered = false;
    // Runs on the xpc thread so that the watcher is created there, as a child of the exported
    // object must be. Blocking keeps the captured reference to registered valid and its value
    // ready for the test below.
    QMetaObject::invokeMethod(
        d->object,
        [this, &registered] {
            // One watcher tells both who owns the main application's name (so sending needs no
            // round trip) and when the connection's unique name goes.
            auto *watcher = new QDBusServiceWatcher(mainServiceName(), d->bus, QDBusServiceWatcher::WatchForOwnerChange, d->object);
            // With the exported object as context, owner changes are handled on the xpc thread and
            // the link ends when that object is deleted.
            QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, d->object,
                             [this](const QString &name, const QString &, const QString &newOwner) { d->ownerChanged(name, newOwner); });
            // Asked once the match is in place; later changes arrive through the watcher, in order.
            const QString owner = nameOwner(d->bus, mainServiceName());
            {
                std::lock_guard lock(d->connectionMutex);
                d->mainOwner = owner;
                d->watcher = watcher;
            }
            // Comes after the watcher is stored, because accepting a first sender already uses it.
            registered = registerExportedObject(d->bus, helperObjectPath(), d->object);
        },
        Qt::BlockingQueuedConnection);

    // Set before the two checks because shutdown returns at once when it is false, and both
    // failure paths rely on it to clean up.
    d->listening = true;
    if (!registered) {
        KM_LOG_WARN(QStringLiteral("Link: could not export %1: %2").arg(helperObjectPath(), d->bus.lastError().message()));
        shutdown();
        return false;
    }
    // The name is taken last, so a caller that finds it also finds the object exported. On failure
    // ownsName stays false, and shutdown leaves the other process's name alone.
    if (!requestName(d->bus, helperServiceName())) {
        KM_LOG_WARN(QStringLiteral("Link: the bus name %1 is owned by another process").arg(helperServiceName()));
        shutdown();
        return false;
    }
    d->ownsName = true;
    return true;
}

// Undoes the setup and may be called again, as happens when both aboutToQuit and the destructor
// reach it. It must not run on the xpc thread: the blocking call and the wait would then be
// waiting for themselves.
void KMDistributedController::shutdown()
{
    if (!d->listening)
        return;
    d->listening = false;
    // Given up first, so new callers stop finding this program while the rest is dismantled.
    if (d->ownsName) {
        releaseName(d->bus, helperServiceName());
        d->ownsName = false;
    }
    {
        std::lock_guard lock(d->connectionMutex);
        // From here a send finds no peer and returns without doing anything.
        d->connection.clear();
    }
    unregisterExportedObject(d->bus, helperObjectPath(), d->object);
    QThread *home = thread();
    // The sink has to be pushed from its own thread, so the move runs there. It must come before
    // quit, because a thread without an event loop would never serve the blocking call.
    QMetaObject::invokeMethod(d->sink, [this, home] { d->sink->moveToThread(home); }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    // Once this returns nothing more runs on the thread, which lets its objects be deleted from
    // here.
    d->thread->wait();
    {
        std::lock_guard lock(d->connectionMutex);
        // Cleared before the watcher is destroyed, so that currentMainOwner goes back to asking
        // the bus.
        d->watcher = nullptr;
        d->mainOwner.clear();
    }
    delete d->object;   // and the watcher with it
    d->object = nullptr;
    delete d->thread;
    d->thread = nullptr;
}

QString KMDistributedController::xpcConnection() const { return d->currentConnection(); }

// Null while the link is not set up.
QThread *KMDistributedController::xpcThread() const { return d->thread; }

// --- sending -------------------------------------------------------------------------------------

void KMDistributedController::sendDistributedNotificationXpcClosure(bool launch, XpcClosure closure)
{
    if (!closure)
        return;
    const QString peer = d->currentConnection();
    if (peer.isEmpty())
        return;   // no connection: nothing is sent and nothing is launched

    const QString owner = d->currentMainOwner();
    if (!owner.isEmpty()) {
        // Only the verified peer is ever addressed, and only while it is the main application.
        if (owner != peer) {
            // For instance, :1.9 now owns the name but :1.7 was verified: the message is dropped
            // until the new owner has called in and been accepted.
            KM_LOG_ERROR(QStringLiteral("XPC Proxy Object was not available."));
            return;
        }
        // The proxy lives on the stack, so the closure must not keep a reference to it.
        MainApplicationProxy proxy(d->bus, peer, d->sink);
        closure(proxy);
        return;
    }
    if (!launch) {
        KM_LOG_DEBUG(QStringLiteral("Link: the main application is not running; message dropped"));
        return;
    }
    // Reached when a peer is still recorded but the main application's name has no owner.
    if (!launchOppositeApp())
        return;
    // Seconds to whole milliseconds: the default 1.5 becomes 1500.
    const int delayMs = qRound(launchRetryDelay() * 1000.0);
    // Hops to the controller's thread because the caller's may have no event loop to fire a timer.
    // The closure is copied and runs there after the delay, so whatever it refers to must live
    // that long.
    QMetaObject::invokeMethod(
        this,
        [this, closure, delayMs] {
            QTimer::singleShot(delayMs, this, [this, closure] {
                // Read afresh, since a newly started program has a new unique name. It must have
                // called in and been verified by now; otherwise the message is dropped, with no
                // second attempt.
                const QString current = d->currentConnection();
                if (current.isEmpty() || d->currentMainOwner() != current) {
                    KM_LOG_ERROR(QStringLiteral("XPC Proxy Object was not available."));
                    return;
                }
                MainApplicationProxy proxy(d->bus, current, d->sink);
                closure(proxy);
            });
        },
        Qt::QueuedConnection);
}

bool KMDistributedController::isOppositeApplicationRunning() const
{
    return !d->currentMainOwner().isEmpty();
}

// True means only that the process was started, not that it has reached the bus.
bool KMDistributedController::launchOppositeApp()
{
    QString program;
    QStringList arguments;
    {
        std::lock_guard lock(d->configMutex);
        program = d->launchProgram;
        arguments = d->launchArguments;
    }
    if (program.isEmpty() || QFileInfo(program).isRelative()) {
        KM_LOG_WARN(QStringLiteral("Link: no absolute launch command configured for the main application (\"%1\")").arg(program));
        return false;
    }
    // A detached process keeps running when this one ends.
    if (!QProcess::startDetached(program, arguments)) {
        KM_LOG_WARN(QStringLiteral("Link: could not start the main application %1").arg(program));
        return false;
    }
    return true;
}

void KMDistributedController::removeUnscheduledAlarmNotifications()
{
    QStringList identifiers;
    {
        std::lock_guard lock(d->removalMutex);
        // Takes the whole list and empties it in one step. Identifiers that arrive during the
        // removals wait for the next round, and the handler is called without the lock held.
        identifiers.swap(d->alarmNotificationIdentifiersToUnschedule);
    }
    if (identifiers.isEmpty())
        return;
    auto alarms = d->get(d->alarms, "removeUnscheduledAlarmNotifications", "alarm");
    if (!alarms)
        return;
    for (const QString &identifier : identifiers)
        alarms->removeAlarmWithIdentifier(identifier);
}

// --- incoming: Basic -----------------------------------------------------------------------------
// Main-queue handlers post one functor to the GUI thread (queued events keep the arrival order);
// the others run here on the xpc thread.

namespace {
// The work runs later, in the context's thread, so it must capture arguments by value. Qt discards
// it if the context is destroyed first.
void postOnMain(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}
void postLocal(const char *name, const QVariantMap &userInfo = {})
{
    // Posted with no sender object; details travel in userInfo.
    km::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, userInfo);
}
} // namespace

void KMDistributedController::xpc_processWithChangeDictionary(const QVariantMap &changeDictionary)
{
    postOnMain(this, [this, changeDictionary] {
        KM_LOG_VERBOSE(QStringLiteral("CAL_STORE.handleCalendarStoreNotification: ") + describeMap(changeDictionary));
        if (auto store = d->get(d->store, "ProcessWithChangeDictionary", "store"))
            store->handleCalendarStoreNotification(changeDictionary);
        // Runs after the store has handled the change. Identifiers are recorded as they arrive, so
        // those sent before this message are already in the list.
        removeUnscheduledAlarmNotifications();
    });
}

void KMDistributedController::xpc_DatabaseWillClose()
{
    postOnMain(this, [] { postLocal("DatabaseWillCloseNotification"); });
}

void KMDistributedController::xpc_DatabaseRefreshed()
{
    postOnMain(this, [] { postLocal("DatabaseRefreshedNotification"); });
}

void KMDistributedController::xpc_delayNextEKReminderCacheUpdate()
{
    postOnMain(this, [this] {
        if (auto ek = d->get(d->eventKit, "DelayNextEKReminderCacheUpdate", "EventKit"))
            ek->setDelayNextEKReminderUpdate(true);
    });
}

void KMDistributedController::xpc_setSuspendEKCacheUpdatesWithDoSuspend(bool doSuspend)
{
    // Not posted: the handler is called on the xpc thread and has to cope with that, as in the
    // other EventKit calls made directly.
    if (auto ek = d->get(d->eventKit, "SetSuspendEKCacheUpdates", "EventKit"))
        ek->setSuspendEKCacheUpdates(doSuspend);
}

void KMDistributedController::xpc_startEKREminderCacheUpdate()
{
    if (auto ek = d->get(d->eventKit, "StartEKReminderCacheUpdate", "EventKit"))
        ek->startEKReminderCacheUpdate();
}

void KMDistributedController::xpc_refreshWithKey(const QString &key)
{
    postOnMain(this, [this, key] {
        // Looked up when the work runs, not when the message arrives, so a handler registered in
        // between is used.
        auto preferences = d->get(d->preferences, "RefreshWithKey", "preferences");
        if (!preferences)
            return;
        KM_LOG_TOPIC(km::log::DebugOnly, km::log::VerboseMask, QStringLiteral("Refreshing Default Key: ") + key);
        preferences->reloadKey(key);
    });
}

void KMDistributedController::xpc_refreshWeather()
{
    postOnMain(this, [] { postLocal("WeatherReadyForViewingNotification"); });
}

void KMDistributedController::xpc_ekSettingsChanged()
{
    if (auto ek = d->get(d->eventKit, "EKSettingsChanged", "EventKit"))
        ek->ekSettingsChanged();
}

void KMDistributedController::xpc_ekReminderSettingsChanged()
{
    if (auto ek = d->get(d->eventKit, "EKReminderSettingsChanged", "EventKit"))
        ek->ekReminderSettingsChanged();
}

void KMDistributedController::xpc_getVersionInfoWithClosure(std::function<void(const QString &)> closure)
{
    QString version;
    {
        std::lock_guard lock(d->configMutex);
        // Copied so that the closure runs without configMutex held.
        version = d->versionInfo;
    }
    if (closure)
        closure(version);
}

void KMDistributedController::xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI)
{
    postOnMain(this, [objectURI] {
        // Receivers find the account under the objectURI key.
        postLocal("KMSyncStatusStartedNotification", QVariantMap{{QStringLiteral("objectURI"), objectURI}});
    });
}

void KMDistributedController::xpc_syncEndedNotification()
{
    postOnMain(this, [] { postLocal("KMSyncStatusEndedNotification"); });
}

// --- incoming: Helper ----------------------------------------------------------------------------

void KMDistributedController::xpc_removeScheduledNotificationWithAlarmIdentifier(const QString &identifier)
{
    // Nothing is removed yet: the identifier waits for removeUnscheduledAlarmNotifications, which
    // runs after a change dictionary is handled. Recording it here rather than posting it keeps it
    // ahead of that later work.
    std::lock_guard lock(d->removalMutex);
    d->alarmNotificationIdentifiersToUnschedule.append(identifier);
}

void KMDistributedController::xpc_refreshHelperPreferences()
{
    postOnMain(this, [this] {
        // Waits half a second on the controller's thread, then looks up the two handlers
        // independently, so a missing one doesn't stop the other.
        QTimer::singleShot(500, this, [this] {
            if (auto preferences = d->get(d->preferences, "RefreshHelperPreferences", "preferences"))
                preferences->notifyAppChangesForSettingsImport();
            if (auto application = d->get(d->application, "RefreshHelperPreferences", "application"))
                application->setupMenuBarItem();
        });
    });
}

void KMDistributedController::xpc_ResetAlarms()
{
    postOnMain(this, [this] {
        if (auto alarms = d->get(d->alarms, "ResetAlarms", "alarm"))
            alarms->resetAlarms();
    });
}

void KMDistributedController::xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(
    bool killAllFuture, bool purgeOldAlarms, bool recreateUpcomingAlarms)
{
    postOnMain(this, [this, killAllFuture, purgeOldAlarms, recreateUpcomingAlarms] {
        auto alarms = d->get(d->alarms, "ResetAlarmsWithOptions", "alarm");
        if (!alarms)
            return;
        // The handler receives all three flags first; EventKit alarms follow separately. With
        // true, false, true the EventKit alarms are removed and then created anew, and the reverse
        // order would delete the new ones.
        alarms->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(killAllFuture, purgeOldAlarms, recreateUpcomingAlarms);
        if (killAllFuture)
            alarms->removeAllEventKitAlarms();
        if (recreateUpcomingAlarms)
            alarms->createUpcomingEventKitAlarms();
    });
}

void KMDistributedController::xpc_resetEKAlarms()
{
    // Runs on the xpc thread, unlike the other alarm messages, which are posted.
    if (auto alarms = d->get(d->alarms, "ResetEKAlarms", "alarm"))
        alarms->resetEKAlarms();
}

void KMDistributedController::xpc_syncAccountWithObjectURIBehavior(const QString &objectURI, uint behavior)
{
    postOnMain(this, [this, objectURI, behavior] {
        const QUrl url(objectURI, QUrl::StrictMode);
        // A bare word such as "abc" parses as a valid relative URL, so the scheme is tested too.
        // The original string is what gets passed on.
        if (!url.isValid() || url.scheme().isEmpty()) {
            KM_LOG_DEBUG(QStringLiteral("SyncAccountWithObjectURI: not a URL; ignored"));
            return;
        }
        if (auto sync = d->get(d->sync, "SyncAccountWithObjectURI", "sync"))
            sync->syncAccountWithObjectURI(objectURI, behavior);
    });
}

void KMDistributedController::xpc_syncAllAccountsWithBehavior(uint behavior)
{
    postOnMain(this, [this, behavior] {
        if (auto sync = d->get(d->sync, "SyncAllAccountsWithBehavior", "sync"))
            sync->syncAllWithSyncType(behavior);
    });
}

void KMDistributedController::xpc_syncSubscribedCalendars()
{
    postOnMain(this, [this] {
        if (auto sync = d->get(d->sync, "SyncSubscribedCalendars", "sync"))
            sync->syncSubscribedCalendars();
    });
}

void KMDistributedController::xpc_updateAutoSyncWithMinutes(int minutes)
{
    postOnMain(this, [this, minutes] {
        // The number is handed over unchecked, so its meaning at zero or below is up to the
        // handler.
        if (auto sync = d->get(d->sync, "UpdateAutoSyncWithMinutes", "sync"))
            sync->setAutoSyncMinutes(minutes);
    });
}

void KMDistributedController::xpc_isSynchingWithClosure(std::function<void(bool)> closure)
{
    // Stays false without a sync handler, so the closure still gets an answer.
    bool synching = false;
    if (auto sync = d->get(d->sync, "IsSynching", "sync"))
        synching = sync->isHelperSynching();
    if (closure)
        closure(synching);
}

void KMDistributedController::xpc_evernoteAuthenticateStateChange()
{
    // Called directly on the xpc thread.
    if (auto evernote = d->get(d->evernote, "EvernoteAuthenticateStateChange", "Evernote"))
        evernote->clearSharedSession();
}
