// Sequences of the link's incoming calls with arbitrary arguments, as they arrive once the bus has
// decoded them (plain values: basic values, strings, byte arrays, string lists, lists and maps).
// Each handler gets exactly what was sent, in order; an object address reaches the sync handler only
// when it parses as an absolute URL; queued alarm removals follow the next change dictionary.
// A call whose first byte has the high bit set goes the real way instead: over a private bus from
// a connection that owns the main application's name, through the link's exported object, its
// check of the caller and its decoding of the bus's values; there, arguments that do not fit a
// method and members the link lacks are answered with an error and reach no handler.
#include "FuzzFolder.h"
#include "link/KMDistributedController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ipc/WireNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QUrl>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Turns the input into at most 64 calls on one long-lived link and checks what its handlers were
// called with against a list predicted alongside. Input hands out the bytes, value() builds
// arguments from them, and each call goes either straight to a method of g_link or through
// overBus() and a private bus. Handlers and notification observers append to g_calls through
// record(), while the switch adds entries of the same shape to expected. LLVMFuzzerInitialize has
// to set up g_link and g_main first. At the end queued alarm removals are flushed and both lists
// must match in content and order.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    // Past the end this answers 0 instead of failing, so a call cut short by the end of the input
    // still gets complete arguments. It also lets value() come to an end: its choice is then 0, a
    // plain bool, and the counts of lists and maps are 0.
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <class T> T take()
    {
        // Filled in memory order, so the number follows the host's byte order: on a little-endian
        // machine 01 02 00 00 taken as an int is 513. Any bit pattern can come out, for a double
        // also a NaN, which same() has to cope with.
        T v{};
        for (size_t i = 0; i < sizeof(T); ++i)
            reinterpret_cast<uint8_t *>(&v)[i] = byte();
        return v;
    }
    // Bus strings are UTF-8 without NUL.
    QString text()
    {
        // The count is at most 39, and a zero byte uses up one of it without being added: 03 61 00
        // 62 gives "ab". Bytes that are not valid UTF-8 become replacement characters in fromUtf8,
        // so the text is well formed when it is sent.
        QByteArray b;
        for (int n = byte() % 40; n > 0 && !empty(); --n)
            if (const char c = char(byte()))
                b.append(c);
        return QString::fromUtf8(b);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A value as the bus hands it over; the bus nests at most 32 containers deep. Values sent over the
// bus (limit below 32) keep to what it carries inside a variant: no empty signature, and fewer
// levels, since each map is an array and a variant.
QVariant value(Input &in, int depth, int limit = 32)
{
    // At the limit just the first 14 cases can be picked; they build no nested value, which ends
    // the recursion. Below it 14 is a list, and 15 and 16 both fall to the map. Started at depth 1
    // with limit 12, nested lists and maps appear at depths 1 to 11, and depth 12 holds plain
    // values.
    switch (in.byte() % (depth >= limit ? 14 : 17)) {
    case 0:
        return bool(in.byte() & 1);
    case 1:
        return QVariant::fromValue(in.take<uchar>());
    case 2:
        return QVariant::fromValue(in.take<short>());
    case 3:
        return QVariant::fromValue(in.take<ushort>());
    case 4:
        return in.take<int>();
    case 5:
        return in.take<uint>();
    case 6:
        return in.take<qlonglong>();
    case 7:
        return in.take<qulonglong>();
    case 8:
        return in.take<double>();
    case 9:
        return in.text();
    case 10: {
        QString path;
        for (int n = in.byte() % 4; n > 0; --n)
            path += QStringLiteral("/p%1").arg(in.byte());
        // An object path starts with a slash and cannot be empty, so no parts means the root. Two
        // parts from the bytes 7 and 200 give /p7/p200.
        return QVariant::fromValue(QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path));
    }
    case 11: {
        static const char *const signatures[] = {"", "i", "s", "a{sv}", "(iav)", "aai", "v"};
        const int i = in.byte() % 7;
        // Index 0, the empty signature, is swapped for index 1 when limit is below 32, which is
        // how callers mark values bound for the bus. Direct calls keep the empty one.
        return QVariant::fromValue(QDBusSignature(QString::fromLatin1(signatures[limit < 32 && i == 0 ? 1 : i])));
    }
    case 12: {
        QByteArray b;
        for (int n = in.byte() % 16; n > 0; --n)
            b.append(char(in.byte()));
        return b;
    }
    case 13: {
        QStringList l;
        for (int n = in.byte() % 4; n > 0; --n)
            l.append(in.text());
        return l;
    }
    case 14: {
        QVariantList l;
        for (int n = in.byte() % 5; n > 0; --n)
            l.append(value(in, depth + 1, limit));
        return l;
    }
    default: {
        QVariantMap m;
        // A key that comes up twice replaces its earlier value, so the map can end up smaller than
        // the count read here.
        for (int n = in.byte() % 5; n > 0; --n)
            m.insert(in.text(), value(in, depth + 1, limit));
        return m;
    }
    }
}

// Equal, a NaN being equal to the same NaN.
bool same(const QVariant &a, const QVariant &b)
{
    // The types are compared first because QVariant's own == converts between number types: an int
    // 1 that arrived as a uint 1 would pass as equal. A value must keep the type it was sent with.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<double>()) {
        const double x = a.toDouble(), y = b.toDouble();
        // Compares the bytes because == on a NaN is false even against itself. It also tells 0.0
        // from -0.0, so the sign of a zero has to survive the trip.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // Lists and maps are walked by hand, since their own == would compare the doubles inside by
    // value, and two lists holding the same NaN would differ.
    if (a.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i]))
                return false;
        return true;
    }
    if (a.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // keys() is sorted, so this settles size and names at once. After it each key of x is
        // known to be in y, and y.value() below cannot fall back to a default.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // For strings a null and an empty QString count as equal here, so an empty text matches
    // whether or not it went over the bus.
    return a == b;
}

// What the handlers were called with, in order, one entry per call.
// Some handlers run on the link's own thread.
std::mutex g_callsMutex;
// Each entry is itself a list, the name followed by the arguments, such as "suspendEK", true.
// Appending and clearing are done under g_callsMutex.
QVariantList g_calls;
void record(const char *what, QVariantList arguments = {})
{
    arguments.prepend(QString::fromLatin1(what));
    std::lock_guard lock(g_callsMutex);
    // The QVariant wrapper keeps the call together as one entry. Given a bare QVariantList,
    // append() would pick its list overload and add the name and arguments as separate entries.
    g_calls.append(QVariant(arguments));
}

// What isHelperSynching() answers. That query is not recorded: case 9 sets this flag before it
// asks and checks the answer directly.
bool g_synching = false;

// One object takes all the handler roles, so calls to different handlers land in a single list and
// their order relative to each other is checked too. The names recorded here must match those
// given to expect() in LLVMFuzzerTestOneInput.
struct Handlers : km::link::IPreferencesHandler,
                  km::link::IStoreHandler,
                  km::link::IEventKitHandler,
                  km::link::IAlarmHandler,
                  km::link::ISyncHandler,
                  km::link::IEvernoteHandler,
                  km::link::IApplicationHandler {
    void reloadKey(const QString &key) override { record("reloadKey", {key}); }
    void notifyAppChangesForSettingsImport() override { record("settingsImport"); }
    void handleCalendarStoreNotification(const QVariantMap &d) override { record("store", {QVariant(d)}); }
    void setDelayNextEKReminderUpdate(bool delay) override { record("delayEK", {delay}); }
    void setSuspendEKCacheUpdates(bool suspend) override { record("suspendEK", {suspend}); }
    void startEKReminderCacheUpdate() override { record("startEK"); }
    void ekSettingsChanged() override { record("ekSettings"); }
    void ekReminderSettingsChanged() override { record("ekReminderSettings"); }
    void resetAlarms() override { record("resetAlarms"); }
    void killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(bool k, bool p, bool r) override
    {
        record("kill", {k, p, r});
    }
    void removeAllEventKitAlarms() override { record("removeAllEK"); }
    void createUpcomingEventKitAlarms() override { record("createUpcomingEK"); }
    void resetEKAlarms() override { record("resetEKAlarms"); }
    void removeAlarmWithIdentifier(const QString &identifier) override { record("removeAlarm", {identifier}); }
    void syncAccountWithObjectURI(const QString &uri, uint behavior) override { record("syncAccount", {uri, behavior}); }
    void syncAllWithSyncType(uint behavior) override { record("syncAll", {behavior}); }
    void syncSubscribedCalendars() override { record("syncSubscribed"); }
    void setAutoSyncMinutes(int minutes) override { record("autoSync", {minutes}); }
    bool isHelperSynching() override { return g_synching; }
    void clearSharedSession() override { record("clearSession"); }
    void setupMenuBarItem() override { record("menuBar"); }
};

// Made once and used for all inputs, so whatever state it holds carries over from one input to the
// next unless the input clears it.
KMDistributedController *g_link;
const QString kVersion = QStringLiteral("5.1 (510)");
QDBusConnection *g_main; // the main application's side of the private bus

// A private bus daemon, ended with this process; its address.
QString startBus()
{
    const QString dir = fuzz::folder() + QStringLiteral("/bus");
    QDir().mkpath(dir);
    const QByteArray config = (dir + QStringLiteral("/bus.conf")).toLocal8Bit();
    {
        // The block around this file closes it, and so writes it out, before the daemon is started
        // and reads it.
        QFile f(QString::fromLocal8Bit(config));
        if (!f.open(QIODevice::WriteOnly))
            abort();
        // The policy lets a connection own any name, which allows both the link and g_main to
        // claim theirs on this bus.
        f.write("<busconfig><type>session</type><listen>unix:dir=" + dir.toLocal8Bit()
                + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    }
    int fds[2];
    if (pipe(fds) != 0)
        abort();
    const QByteArray configArg = "--config-file=" + config;
    const QByteArray printArg = "--print-address=" + QByteArray::number(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        // The setting survives exec, so the daemon gets SIGTERM when the parent goes away, even if
        // that happens through a trap or abort. A forked child would not inherit it, hence
        // --nofork below.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        execlp("dbus-daemon", "dbus-daemon", "--nofork", configArg.constData(), printArg.constData(), nullptr);
        // Reached just when dbus-daemon could not be started. _exit() skips the exit handlers and
        // stdio buffers copied from the parent, and ending the child closes the pipe, which the
        // parent sees as an empty address.
        _exit(127);
    }
    // Must come before the read loop. While the parent holds a write end open, read() would never
    // report the end of the pipe if the child failed, and startup would hang.
    close(fds[1]);
    QByteArray address;
    char c;
    // The daemon prints its address as one line once it listens, so this read also waits for the
    // bus to be ready. If fork() failed, the loop is skipped and the empty address aborts below.
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        address.append(c);
    close(fds[0]);
    if (address.isEmpty())
        abort();
    return QString::fromLocal8Bit(address);
}

// A call over the bus as the main application makes it: the reply, which must come.
QDBusMessage overBus(const QString &interface, const char *member, const QVariantList &arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(km::ipc::helperServiceName(), km::ipc::helperObjectPath(), interface,
                                                    QString::fromLatin1(member));
    m.setArguments(arguments);
    // Block runs no event loop, so while this waits the main thread handles nothing that was
    // posted to it; the reply has to come from the link's own thread. After 60 seconds without
    // one, Qt answers with an error message of its own.
    const QDBusMessage reply = g_main->call(m, QDBus::Block, 60000);
    if (reply.type() != QDBusMessage::ReplyMessage && reply.type() != QDBusMessage::ErrorMessage)
        abort();
    return reply;
}

// A call the link takes: answered without an error.
QVariantList taken(const QString &interface, const char *member, const QVariantList &arguments)
{
    // Aborts on a timeout as well, since that arrives as an error message. The result holds the
    // reply's values and is empty for a method that returns nothing.
    const QDBusMessage reply = overBus(interface, member, arguments);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fprintf(stderr, "%s: %s %s\n", member, qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
        abort();
    }
    return reply.arguments();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so that it outlives this function: applicationFilePath() and the later
    // sendPostedEvents() calls need an application object.
    static QCoreApplication app(*argc, *argv);
    for (const char *name : {"DatabaseWillCloseNotification", "DatabaseRefreshedNotification",
                             "WeatherReadyForViewingNotification", "KMSyncStatusStartedNotification",
                             "KMSyncStatusEndedNotification"})
        km::NotificationCenter::defaultCenter().observe(QString::fromLatin1(name), nullptr, [](const km::Notification &n) {
            record("posted", {n.name, QVariant(n.userInfo)});
        });
    // The link as the program runs it, on a private bus, taking calls from this process's other
    // connection, which owns the main application's name. Direct calls are made as the link's
    // thread makes them once a caller is verified.
    const QString address = startBus();
    g_link = new KMDistributedController(QDBusConnection::connectToBus(address, QStringLiteral("km-fuzz-link")));
    auto handlers = std::make_shared<Handlers>();
    // Handlers, version and executable are set before setupXPCListener(), so no call from the bus
    // can arrive while one of them is still unset.
    g_link->setPreferencesHandler(handlers);
    g_link->setStoreHandler(handlers);
    g_link->setEventKitHandler(handlers);
    g_link->setAlarmHandler(handlers);
    g_link->setSyncHandler(handlers);
    g_link->setEvernoteHandler(handlers);
    g_link->setApplicationHandler(handlers);
    g_link->setVersionInfo(kVersion);
    // The calls come from g_main, a connection of this same process, so the executable expected of
    // the main application is this program itself.
    g_link->setMainApplicationExecutable(QCoreApplication::applicationFilePath());
    if (!g_link->setupXPCListener())
        abort();
    g_main = new QDBusConnection(QDBusConnection::connectToBus(address, QStringLiteral("km-fuzz-main")));
    // Without the main application's name g_main would not count as that caller, so failing to get
    // it ends the run at once.
    if (!g_main->isConnected() || !g_main->registerService(km::ipc::mainServiceName()))
        abort();
    return 0;
}

namespace {

// The link's methods: interface, member, the arguments' signature.
struct Method {
    // Picks the interface the member is called on: true for the helper's, false for the basic one.
    bool helper;
    const char *member;
    // The D-Bus type codes of the arguments joined together: "su" is a string and then a uint, and
    // an empty string means no arguments.
    const char *signature;
};
// Used by case 23 alone, to call a method with arguments of other types. A signature that differs
// from the real one would make that case expect a refusal for a call the link accepts.
const Method kMethods[] = {
    {false, km::ipc::member::ProcessWithChangeDictionary, "a{sv}"},
    {false, km::ipc::member::SetSuspendEKCacheUpdates, "b"},
    {false, km::ipc::member::RefreshWithKey, "s"},
    {false, km::ipc::member::SyncStartedNotification, "s"},
    {false, km::ipc::member::GetVersionInfo, ""},
    {true, km::ipc::member::RemoveScheduledNotificationWithAlarmIdentifier, "s"},
    {true, km::ipc::member::ResetAlarmsWithOptions, "bbb"},
    {true, km::ipc::member::SyncAccountWithObjectURI, "su"},
    {true, km::ipc::member::SyncAllAccountsWithBehavior, "u"},
    {true, km::ipc::member::UpdateAutoSyncWithMinutes, "i"},
    {true, km::ipc::member::IsSynching, ""},
    {true, km::ipc::member::ResetEKAlarms, ""},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    Input in(data, size);
    QVariantList expected;
    // Builds an entry exactly as record() does, name first and wrapped as one QVariant, so that
    // both lists can be compared directly.
    auto expect = [&](const char *what, QVariantList arguments = {}) {
        arguments.prepend(QString::fromLatin1(what));
        expected.append(QVariant(arguments));
    };
    // Mirrors the link's own queue: identifiers wait here in order of arrival, and one that was
    // sent twice is expected twice.
    QStringList queuedRemovals;
    auto expectRemovals = [&] {
        for (const QString &identifier : std::as_const(queuedRemovals))
            expect("removeAlarm", {identifier});
        queuedRemovals.clear();
    };
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.clear();
    }
    const QString basic = km::ipc::basicInterface(), helper = km::ipc::helperInterface();
    for (int calls = 0; !in.empty() && calls < 64; ++calls) {
        // The high bit picks the way and the rest the call: 0x9a goes over the bus and 0x1a
        // directly, and both choose case 0, as 26 % 26 is 0.
        const uint8_t op = in.byte();
        const bool bus = op & 0x80;
        // Over the bus, a call without arguments goes by its member; direct, by the method.
        auto plainCall = [&](const QString &interface, const char *member, void (KMDistributedController::*method)()) {
            if (bus)
                taken(interface, member, {});
            else
                (g_link->*method)();
        };
        switch ((op & 0x7f) % 26) {
        case 0: {
            QVariantMap dictionary;
            for (int n = in.byte() % 6; n > 0; --n)
                dictionary.insert(in.text(), bus ? value(in, 1, 12) : value(in, 1));
            if (bus)
                taken(basic, km::ipc::member::ProcessWithChangeDictionary, {QVariant(dictionary)});
            else
                g_link->xpc_processWithChangeDictionary(dictionary);
            // The store handler must see the dictionary before the queued removals are applied, so
            // the order of these two expectations matters.
            expect("store", {QVariant(dictionary)});
            expectRemovals();
            break;
        }
        case 1: {
            const QString identifier = in.text();
            if (bus)
                taken(helper, km::ipc::member::RemoveScheduledNotificationWithAlarmIdentifier, {identifier});
            else
                g_link->xpc_removeScheduledNotificationWithAlarmIdentifier(identifier);
            // Nothing is expected yet. A removeAlarm entry recorded before the next dictionary
            // would be out of place and fail the final comparison.
            queuedRemovals.append(identifier);
            break;
        }
        case 2: {
            const QString key = in.text();
            if (bus)
                taken(basic, km::ipc::member::RefreshWithKey, {key});
            else
                g_link->xpc_refreshWithKey(key);
            expect("reloadKey", {key});
            break;
        }
        case 3: {
            const bool suspend = in.byte() & 1;
            if (bus)
                taken(basic, km::ipc::member::SetSuspendEKCacheUpdates, {suspend});
            else
                g_link->xpc_setSuspendEKCacheUpdatesWithDoSuspend(suspend);
            expect("suspendEK", {suspend});
            break;
        }
        case 4: {
            const QString uri = in.text();
            if (bus)
                taken(basic, km::ipc::member::SyncStartedNotification, {uri});
            else
                g_link->xpc_syncStartedNotificationWithSyncObjectURI(uri);
            expect("posted", {QStringLiteral("KMSyncStatusStartedNotification"),
                              QVariant(QVariantMap{{QStringLiteral("objectURI"), uri}})});
            break;
        }
        case 5: {
            const uint8_t b = in.byte();
            const bool k = b & 1, p = b & 2, r = b & 4;
            if (bus)
                taken(helper, km::ipc::member::ResetAlarmsWithOptions, {k, p, r});
            else
                g_link->xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(k, p, r);
            // One call leads to as many as three entries in this order. With b = 5, k and r are
            // set: kill with true, false, true, then removeAllEK, then createUpcomingEK. The flag
            // p adds no entry of its own.
            expect("kill", {k, p, r});
            if (k)
                expect("removeAllEK");
            if (r)
                expect("createUpcomingEK");
            break;
        }
        case 6: {
            // Mostly text that looks like an object address, so that both ways are taken.
            const QString uri = (in.byte() & 1 ? QStringLiteral("x-almander-id://") : QString()) + in.text();
            const uint behavior = in.take<uint>();
            if (bus)
                taken(helper, km::ipc::member::SyncAccountWithObjectURI, {uri, behavior});
            else
                g_link->xpc_syncAccountWithObjectURIBehavior(uri, behavior);
            // Repeats the test the link is held to. Text such as "abc" is a valid but relative URL
            // and must not reach the handler, yet over the bus the call still has to be answered
            // without an error.
            const QUrl url(uri, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                expect("syncAccount", {uri, behavior});
            break;
        }
        case 7: {
            const uint behavior = in.take<uint>();
            if (bus)
                taken(helper, km::ipc::member::SyncAllAccountsWithBehavior, {behavior});
            else
                g_link->xpc_syncAllAccountsWithBehavior(behavior);
            expect("syncAll", {behavior});
            break;
        }
        case 8: {
            const int minutes = in.take<int>();
            if (bus)
                taken(helper, km::ipc::member::UpdateAutoSyncWithMinutes, {minutes});
            else
                g_link->xpc_updateAutoSyncWithMinutes(minutes);
            expect("autoSync", {minutes});
            break;
        }
        case 9: {
            g_synching = in.byte() & 1;
            // Starts out as the wrong answer, so on the direct way a closure that is not called
            // traps below.
            bool answer = !g_synching;
            if (bus)
                answer = taken(helper, km::ipc::member::IsSynching, {}).value(0).toBool();
            else
                g_link->xpc_isSynchingWithClosure([&answer](bool s) { answer = s; });
            if (answer != g_synching)
                __builtin_trap();
            break;
        }
        case 10: {
            QString version;
            if (bus)
                version = taken(basic, km::ipc::member::GetVersionInfo, {}).value(0).toString();
            else
                g_link->xpc_getVersionInfoWithClosure([&version](const QString &v) { version = v; });
            if (version != kVersion)
                __builtin_trap();
            break;
        }
        case 11:
            plainCall(basic, km::ipc::member::DatabaseWillClose, &KMDistributedController::xpc_DatabaseWillClose);
            expect("posted", {QStringLiteral("DatabaseWillCloseNotification"), QVariant(QVariantMap())});
            break;
        case 12:
            plainCall(basic, km::ipc::member::DatabaseRefreshed, &KMDistributedController::xpc_DatabaseRefreshed);
            expect("posted", {QStringLiteral("DatabaseRefreshedNotification"), QVariant(QVariantMap())});
            break;
        case 13:
            plainCall(basic, km::ipc::member::DelayNextEKReminderCacheUpdate, &KMDistributedController::xpc_delayNextEKReminderCacheUpdate);
            // The call carries no argument; the handler is still to be given true.
            expect("delayEK", {true});
            break;
        case 14:
            plainCall(basic, km::ipc::member::StartEKReminderCacheUpdate, &KMDistributedController::xpc_startEKREminderCacheUpdate);
            expect("startEK");
            break;
        case 15:
            plainCall(basic, km::ipc::member::RefreshWeather, &KMDistributedController::xpc_refreshWeather);
            expect("posted", {QStringLiteral("WeatherReadyForViewingNotification"), QVariant(QVariantMap())});
            break;
        case 16:
            plainCall(basic, km::ipc::member::EKSettingsChanged, &KMDistributedController::xpc_ekSettingsChanged);
            expect("ekSettings");
            break;
        case 17:
            plainCall(basic, km::ipc::member::EKReminderSettingsChanged, &KMDistributedController::xpc_ekReminderSettingsChanged);
            expect("ekReminderSettings");
            break;
        case 18:
            plainCall(basic, km::ipc::member::SyncEndedNotification, &KMDistributedController::xpc_syncEndedNotification);
            expect("posted", {QStringLiteral("KMSyncStatusEndedNotification"), QVariant(QVariantMap())});
            break;
        case 19:
            plainCall(helper, km::ipc::member::ResetAlarms, &KMDistributedController::xpc_ResetAlarms);
            expect("resetAlarms");
            break;
        case 20:
            plainCall(helper, km::ipc::member::ResetEKAlarms, &KMDistributedController::xpc_resetEKAlarms);
            expect("resetEKAlarms");
            break;
        case 21:
            plainCall(helper, km::ipc::member::SyncSubscribedCalendars, &KMDistributedController::xpc_syncSubscribedCalendars);
            expect("syncSubscribed");
            break;
        case 22:
            plainCall(helper, km::ipc::member::EvernoteAuthenticateStateChange,
                      &KMDistributedController::xpc_evernoteAuthenticateStateChange);
            expect("clearSession");
            break;
        case 23: {
            // A method with arguments it does not take: refused, no handler called.
            const Method &m = kMethods[in.byte() % std::size(kMethods)];
            QVariantList arguments;
            for (int n = in.byte() % 3; n > 0; --n)
                arguments.append(value(in, 1, 6));
            QString signature;
            for (const QVariant &a : arguments)
                signature += QString::fromLatin1(QDBusMetaType::typeToSignature(a.metaType()));
            // The random arguments may happen to fit, for instance none at all for IsSynching or
            // one bool for SetSuspendEKCacheUpdates. Such a call would be accepted, so it is not
            // made.
            if (signature == QLatin1String(m.signature))
                break;
            const QDBusMessage reply = overBus(m.helper ? helper : basic, m.member, arguments);
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
                __builtin_trap();
            break;
        }
        case 24: {
            // A member the link lacks, on either interface.
            const QDBusMessage reply = overBus(in.byte() & 1 ? helper : basic, "NoSuchMember", {});
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                __builtin_trap();
            break;
        }
        default:
            // The main thread runs what the link's thread posted to it before the next call comes.
            break;
        }
        // Runs what was posted to the main thread by this call. Left until later, those entries
        // could land behind ones the next call records on the link's thread, and the order would
        // no longer match.
        QCoreApplication::sendPostedEvents();
    }
    // Removals still queued: applied as the next change dictionary would.
    g_link->removeUnscheduledAlarmNotifications();
    // The flush just before this keeps identifiers from staying in g_link and turning up in the
    // next input's list. After it, expected has to hold them too.
    expectRemovals();
    if (!same(QVariant(g_calls), QVariant(expected)))
        __builtin_trap();
    return 0;
}
