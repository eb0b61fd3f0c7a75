// Sequences of the link's incoming calls with arbitrary arguments, as they arrive once the bus has
// decoded them (plain values: basic values, strings, byte arrays, string lists, lists and maps).
// Each handler gets exactly what was sent, in order; an object address reaches the sync handler only
// when it parses as an absolute URL; queued alarm removals follow the next change dictionary.
#include "link/KMDistributedController.h"
#include "platform/base/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QUrl>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <class T> T take()
    {
        T v{};
        for (size_t i = 0; i < sizeof(T); ++i)
            reinterpret_cast<uint8_t *>(&v)[i] = byte();
        return v;
    }
    // Bus strings are UTF-8 without NUL.
    QString text()
    {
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

// A value as the bus hands it over; the bus nests at most 32 containers deep.
QVariant value(Input &in, int depth)
{
    switch (in.byte() % (depth >= 32 ? 14 : 17)) {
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
        return QVariant::fromValue(QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path));
    }
    case 11: {
        static const char *const signatures[] = {"", "i", "s", "a{sv}", "(iav)", "aai", "v"};
        return QVariant::fromValue(QDBusSignature(QString::fromLatin1(signatures[in.byte() % 7])));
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
            l.append(value(in, depth + 1));
        return l;
    }
    default: {
        QVariantMap m;
        for (int n = in.byte() % 5; n > 0; --n)
            m.insert(in.text(), value(in, depth + 1));
        return m;
    }
    }
}

// Equal, a NaN being equal to the same NaN.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<double>()) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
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
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

// What the handlers were called with, in order, one entry per call.
QVariantList g_calls;
void record(const char *what, QVariantList arguments = {})
{
    arguments.prepend(QString::fromLatin1(what));
    g_calls.append(QVariant(arguments));
}

bool g_synching = false;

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

KMDistributedController *g_link;
const QString kVersion = QStringLiteral("5.1 (510)");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // No bus: the calls are made as the link's thread makes them once a caller is verified.
    g_link = new KMDistributedController(QDBusConnection(QStringLiteral("km-fuzz-no-bus")));
    auto handlers = std::make_shared<Handlers>();
    g_link->setPreferencesHandler(handlers);
    g_link->setStoreHandler(handlers);
    g_link->setEventKitHandler(handlers);
    g_link->setAlarmHandler(handlers);
    g_link->setSyncHandler(handlers);
    g_link->setEvernoteHandler(handlers);
    g_link->setApplicationHandler(handlers);
    g_link->setVersionInfo(kVersion);
    for (const char *name : {"DatabaseWillCloseNotification", "DatabaseRefreshedNotification",
                             "WeatherReadyForViewingNotification", "KMSyncStatusStartedNotification",
                             "KMSyncStatusEndedNotification"})
        km::NotificationCenter::defaultCenter().observe(QString::fromLatin1(name), nullptr, [](const km::Notification &n) {
            record("posted", {n.name, QVariant(n.userInfo)});
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    Input in(data, size);
    QVariantList expected;
    auto expect = [&](const char *what, QVariantList arguments = {}) {
        arguments.prepend(QString::fromLatin1(what));
        expected.append(QVariant(arguments));
    };
    QStringList queuedRemovals;
    auto expectRemovals = [&] {
        for (const QString &identifier : std::as_const(queuedRemovals))
            expect("removeAlarm", {identifier});
        queuedRemovals.clear();
    };
    g_calls.clear();
    for (int calls = 0; !in.empty() && calls < 64; ++calls) {
        switch (in.byte() % 24) {
        case 0: {
            QVariantMap dictionary;
            for (int n = in.byte() % 6; n > 0; --n)
                dictionary.insert(in.text(), value(in, 1));
            g_link->xpc_processWithChangeDictionary(dictionary);
            expect("store", {QVariant(dictionary)});
            expectRemovals();
            break;
        }
        case 1: {
            const QString identifier = in.text();
            g_link->xpc_removeScheduledNotificationWithAlarmIdentifier(identifier);
            queuedRemovals.append(identifier);
            break;
        }
        case 2: {
            const QString key = in.text();
            g_link->xpc_refreshWithKey(key);
            expect("reloadKey", {key});
            break;
        }
        case 3: {
            const bool suspend = in.byte() & 1;
            g_link->xpc_setSuspendEKCacheUpdatesWithDoSuspend(suspend);
            expect("suspendEK", {suspend});
            break;
        }
        case 4: {
            const QString uri = in.text();
            g_link->xpc_syncStartedNotificationWithSyncObjectURI(uri);
            expect("posted", {QStringLiteral("KMSyncStatusStartedNotification"),
                              QVariant(QVariantMap{{QStringLiteral("objectURI"), uri}})});
            break;
        }
        case 5: {
            const uint8_t b = in.byte();
            const bool k = b & 1, p = b & 2, r = b & 4;
            g_link->xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(k, p, r);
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
            g_link->xpc_syncAccountWithObjectURIBehavior(uri, behavior);
            const QUrl url(uri, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                expect("syncAccount", {uri, behavior});
            break;
        }
        case 7: {
            const uint behavior = in.take<uint>();
            g_link->xpc_syncAllAccountsWithBehavior(behavior);
            expect("syncAll", {behavior});
            break;
        }
        case 8: {
            const int minutes = in.take<int>();
            g_link->xpc_updateAutoSyncWithMinutes(minutes);
            expect("autoSync", {minutes});
            break;
        }
        case 9: {
            g_synching = in.byte() & 1;
            bool answer = !g_synching;
            g_link->xpc_isSynchingWithClosure([&answer](bool s) { answer = s; });
            if (answer != g_synching)
                __builtin_trap();
            break;
        }
        case 10: {
            QString version;
            g_link->xpc_getVersionInfoWithClosure([&version](const QString &v) { version = v; });
            if (version != kVersion)
                __builtin_trap();
            break;
        }
        case 11:
            g_link->xpc_DatabaseWillClose();
            expect("posted", {QStringLiteral("DatabaseWillCloseNotification"), QVariant(QVariantMap())});
            break;
        case 12:
            g_link->xpc_DatabaseRefreshed();
            expect("posted", {QStringLiteral("DatabaseRefreshedNotification"), QVariant(QVariantMap())});
            break;
        case 13:
            g_link->xpc_delayNextEKReminderCacheUpdate();
            expect("delayEK", {true});
            break;
        case 14:
            g_link->xpc_startEKREminderCacheUpdate();
            expect("startEK");
            break;
        case 15:
            g_link->xpc_refreshWeather();
            expect("posted", {QStringLiteral("WeatherReadyForViewingNotification"), QVariant(QVariantMap())});
            break;
        case 16:
            g_link->xpc_ekSettingsChanged();
            expect("ekSettings");
            break;
        case 17:
            g_link->xpc_ekReminderSettingsChanged();
            expect("ekReminderSettings");
            break;
        case 18:
            g_link->xpc_syncEndedNotification();
            expect("posted", {QStringLiteral("KMSyncStatusEndedNotification"), QVariant(QVariantMap())});
            break;
        case 19:
            g_link->xpc_ResetAlarms();
            expect("resetAlarms");
            break;
        case 20:
            g_link->xpc_resetEKAlarms();
            expect("resetEKAlarms");
            break;
        case 21:
            g_link->xpc_syncSubscribedCalendars();
            expect("syncSubscribed");
            break;
        case 22:
            g_link->xpc_evernoteAuthenticateStateChange();
            expect("clearSession");
            break;
        default:
            // The main thread runs what the link's thread posted to it before the next call comes.
            break;
        }
        QCoreApplication::sendPostedEvents();
    }
    // Removals still queued: applied as the next change dictionary would.
    g_link->removeUnscheduledAlarmNotifications();
    expectRemovals();
    if (!same(QVariant(g_calls), QVariant(expected)))
        __builtin_trap();
    return 0;
}
