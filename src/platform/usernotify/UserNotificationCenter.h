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
// Every bus call is asynchronous. Main thread only.
#pragma once

#include "platform/usernotify/UserNotification.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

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

    // The process's center over the session bus (main thread).
    static UserNotificationCenter *defaultUserNotificationCenter();

    explicit UserNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~UserNotificationCenter() override;

    UserNotificationCenterDelegate *delegate() const { return m_delegate; }
    void setDelegate(UserNotificationCenterDelegate *delegate) { m_delegate = delegate; }

    // Shows the notification; one delivered before under the same identifier is replaced.
    void deliverNotification(const UserNotification &notification);
    // Closes the bubble of the notification with that identifier and forgets it.
    void removeDeliveredNotification(const UserNotification &notification);
    void removeAllDeliveredNotifications();
    // Delivered and not yet closed, oldest first.
    QList<UserNotification> deliveredNotifications() const;

    // The server's capabilities once it has answered.
    std::optional<QStringList> capabilities() const { return m_capabilities; }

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
    UserNotificationCenterDelegate *m_delegate = nullptr;
    QDBusServiceWatcher *m_ownerWatcher = nullptr;
    QString m_owner;  // unique name of the server now, empty when none is known
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesAsked = false;
    bool m_noServerLogged = false;
    QList<UserNotification> m_waitingForCapabilities;
    QList<Delivered> m_delivered;
    // Identifiers with a Notify call in flight, and the newer delivery or the removal asked meanwhile.
    QSet<QString> m_inFlight;
    QHash<QString, UserNotification> m_resendAfterReply;
    QSet<QString> m_removeAfterReply;
};

} // namespace km::unotify
