// Delivers user notifications through the desktop's notification server
// (org.freedesktop.Notifications) and maps its action signals back to activations.
//
//   auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter();
//   center->setDelegate(&myDelegate);
//   km::unotify::UserNotification n;
//   n.identifier = QStringLiteral("Alert-Example");
//   n.title = QStringLiteral("Title");
//   center->deliverNotification(n);
//
// Action keys: "default" is a click on the contents, the action button has its own key and
// additional actions use their identifier. The server's capabilities are asked once, before the
// first delivery: without "actions" no buttons are offered, with "body-markup" the text is escaped.
// ActionInvoked and NotificationClosed count only when they come from the current owner of the
// server name and name an id and an action key this center sent; anything else is ignored.
// Every bus call is asynchronous.
//
// Scheduled notifications wait in a list kept on disk (PendingNotificationFile) for their delivery
// date, on one wall-clock timer for the earliest; a due one leaves the list, the file is saved,
// and only then is it delivered, so a crash never shows it twice. With no server at that moment it
// waits for one to take the name and goes out once then. Those that came due while the program
// was not running go out after "KMApplicationDidFinishCompleteInitializationNotification", oldest
// first, each with a "Missed at ..." line and one sound for them all; more than five become one
// summary notification ("Alert-MissedNotifications").
//
// Sounds come from our own table (NotificationSounds): a server with "sound" gets the file as the
// "sound-file" hint; otherwise the centre plays it and asks the server for silence
// ("suppress-sound").
//
// Every call may come from any thread: the lists are under a lock, bus calls hop to the centre's
// thread (the main thread), and delegate calls are made there.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/usernotify/NotificationSounds.h"
#include "platform/usernotify/PendingNotificationFile.h"
#include "platform/usernotify/UserNotification.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace km {
class WallClockTimer;
}

namespace km::unotify {

class UserNotificationCenter;

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // NO keeps the notification off the screen; it still counts as delivered.
    virtual bool userNotificationCenterShouldPresentNotification(UserNotificationCenter *, const UserNotification &)
    {
        return true;
    }
    virtual void userNotificationCenterDidDeliverNotification(UserNotificationCenter *, const UserNotification &) {}
    virtual void userNotificationCenterDidActivateNotification(UserNotificationCenter *, const UserNotification &) {}
};

class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kDefaultActionKey = QStringLiteral("default");
    static inline const QString kActionButtonKey = QStringLiteral("km-action-button");

    static inline const QString kStartupNotification =
        QStringLiteral("KMApplicationDidFinishCompleteInitializationNotification");
    static inline const QString kTimeZoneChangedNotification = QStringLiteral("NSSystemTimeZoneDidChangeNotification");
    static inline const QString kDefaultZoneChangedNotification = QStringLiteral("DateTimeTimeZoneChanged");
    static inline const QString kMissedNotificationsIdentifier = QStringLiteral("Alert-MissedNotifications");
    // Missed notifications up to this many go out one by one; more become one summary.
    static constexpr int kMissedOneByOneLimit = 5;
    // How late the timer may fire to take several notifications together (seconds).
    static constexpr double kTimerLeeway = 1.0;

    // The zone a zoned delivery date is read in: the program's default zone (registered at
    // start-up; the system's until then). Thread-safe; the source must be too.
    static void setCurrentTimeZoneSource(std::function<QTimeZone()> source);
    static QTimeZone currentTimeZone();

    // The process's center over the session bus with the pending list of the app-group container
    // (first call on the main thread).
    static UserNotificationCenter *defaultUserNotificationCenter();

    // pendingPath empty: scheduled notifications are kept in memory only. Created on the main thread.
    explicit UserNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    UserNotificationCenter(const QDBusConnection &bus, const QString &pendingPath, QObject *parent = nullptr);
    ~UserNotificationCenter() override;

    UserNotificationCenterDelegate *delegate() const { return m_delegate.load(); }
    void setDelegate(UserNotificationCenterDelegate *delegate) { m_delegate.store(delegate); }

    // Adds the notification to the scheduled list for its deliveryDate (none or past: at once,
    // though never in the caller's stack); one scheduled under the same identifier is replaced.
    void scheduleNotification(const UserNotification &notification);
    // Each as scheduleNotification, with one save of the pending list for them all.
    void scheduleNotifications(const QList<UserNotification> &notifications);
    // Scheduled and not yet due, soonest first (the missed ones not yet released included).
    QList<UserNotification> scheduledNotifications() const;
    // Drops the scheduled notification with that identifier.
    void removeScheduledNotification(const UserNotification &notification);
    // Each as removeScheduledNotification, with one save of the pending list for them all.
    void removeScheduledNotifications(const QList<UserNotification> &notifications);
    // Sends the notifications missed while the program was not running (at the start-up notice;
    // public for tests). Later calls do nothing.
    void releaseMissedNotifications();

    // Shows the notification; one delivered before under the same identifier is replaced.
    void deliverNotification(const UserNotification &notification);
    // Closes the bubble of the notification with that identifier and forgets it.
    void removeDeliveredNotification(const UserNotification &notification);
    void removeAllDeliveredNotifications();
    // Delivered and not yet closed, oldest first.
    QList<UserNotification> deliveredNotifications() const;

    // Plays the sounds when the server has no "sound" capability (not owned; null: Qt Multimedia's).
    void setSoundPlayer(SoundPlayer *player);
    // Where the sound files are copied out for the server (the container's caches by default).
    QString soundFolder() const { return m_soundFolder; }

    // The server's capabilities once it has answered.
    std::optional<QStringList> capabilities() const;

Q_SIGNALS:
    // The server acknowledged a Notify call for this identifier (tests wait on it).
    void notificationShown(const QString &identifier);

private Q_SLOTS:
    void actionInvoked(const QDBusMessage &message);
    void notificationClosed(const QDBusMessage &message);
    void serviceOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    struct Delivered {
        UserNotification notification;
        uint serverId = 0;  // 0: not on the screen (not presented, or the reply is outstanding)
        QSet<QString> actionKeys;
    };

    bool onOwnThread() const;
    // Hops fn to the centre's thread unless already there (true: it ran here).
    bool runHere(std::function<void()> fn);
    void insertScheduled(const QList<UserNotification> &notifications);
    void savePending();
    void rearmTimer();
    void fireDue();
    void deliverDue(const UserNotification &notification);
    void markDelivered(const UserNotification &notification);
    void askCapabilities();
    void capabilitiesAnswered(QDBusPendingCallWatcher *watcher);
    void send(const UserNotification &notification);
    void notifyAnswered(const QString &identifier, QDBusPendingCallWatcher *watcher);
    void closeOnServer(uint serverId);
    // The delivered entry for a signal, when the sender and the id are ours to trust.
    Delivered *trustedEntry(const QDBusMessage &message, uint serverId);
    void logBusError(const QString &what, const QString &errorName, const QString &errorText);
    int indexOf(const QString &identifier) const;

    QDBusConnection m_bus;
    std::atomic<UserNotificationCenterDelegate *> m_delegate{nullptr};
    QDBusServiceWatcher *m_ownerWatcher = nullptr;
    QString m_owner;  // unique name of the server now, empty when none is known
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesAsked = false;
    bool m_noServerLogged = false;
    QList<UserNotification> m_waitingForCapabilities;
    // Of those, the ones delivered after the question went out: a server may have come since, so
    // a failed answer asks again for them.
    QSet<QString> m_joinedAfterAsking;
    QList<Delivered> m_delivered;
    // Identifiers with a Notify call in flight, and the newer delivery or the removal asked meanwhile.
    QSet<QString> m_inFlight;
    QHash<QString, UserNotification> m_resendAfterReply;
    QSet<QString> m_removeAfterReply;

    // Guards m_delivered (written on the centre's thread, read anywhere) and m_capabilities.
    mutable std::mutex m_deliveredLock;
    // Guards the scheduled list, the missed list and the timer.
    mutable std::mutex m_scheduleLock;
    QList<UserNotification> m_scheduled;
    QList<UserNotification> m_missed;
    bool m_missedReleased = false;
    std::shared_ptr<km::WallClockTimer> m_timer;
    // Serialises the saves; the list is read again under m_scheduleLock for each.
    std::mutex m_saveLock;
    std::optional<PendingNotificationFile> m_pendingFile;
    // Due notifications that found no server; they go out when one takes the name.
    QSet<QString> m_dueIdentifiers;
    QList<UserNotification> m_waitingForServer;
    QString m_soundFolder;
    SoundPlayer *m_soundPlayer = nullptr;
    std::unique_ptr<SoundPlayer> m_ownPlayer;
    km::NotificationCenter::Token m_startupToken = 0;
    km::NotificationCenter::Token m_zoneToken = 0;
    km::NotificationCenter::Token m_defaultZoneToken = 0;
};

} // namespace km::unotify
