#include "platform/usernotify/UserNotificationCenter.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace km::unotify {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// The server's default time-out for the bubble.
constexpr int kExpireDefault = -1;

} // namespace

UserNotificationCenter *UserNotificationCenter::defaultUserNotificationCenter()
{
    // Owned by the application, so it goes before the bus connection does.
    static UserNotificationCenter *center = new UserNotificationCenter(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return center;
}

UserNotificationCenter::UserNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Any sender's signal reaches the slots, which accept only the current owner's.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(QDBusMessage)));
    m_ownerWatcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &UserNotificationCenter::serviceOwnerChanged);
    // The bus answers in order, so this reply comes before any later owner change.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"))
                             << kService;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        if (!reply.isError() && m_owner.isEmpty())
            m_owner = reply.value();
    });
}

UserNotificationCenter::~UserNotificationCenter() = default;

void UserNotificationCenter::deliverNotification(const UserNotification &notification)
{
    const bool present = !m_delegate || m_delegate->userNotificationCenterShouldPresentNotification(this, notification);
    if (!present) {
        const int i = indexOf(notification.identifier);
        if (i >= 0) {
            closeOnServer(m_delivered[i].serverId);
            m_delivered.removeAt(i);
        }
        m_delivered.append({notification, 0, {}});
        if (m_delegate)
            m_delegate->userNotificationCenterDidDeliverNotification(this, notification);
        return;
    }
    if (!m_capabilities) {
        m_waitingForCapabilities.removeIf([&](const UserNotification &n) { return n.identifier == notification.identifier; });
        m_waitingForCapabilities.append(notification);
        askCapabilities();
        return;
    }
    send(notification);
}

void UserNotificationCenter::removeDeliveredNotification(const UserNotification &notification)
{
    const QString &identifier = notification.identifier;
    m_waitingForCapabilities.removeIf([&](const UserNotification &n) { return n.identifier == identifier; });
    m_resendAfterReply.remove(identifier);
    if (m_inFlight.contains(identifier))
        m_removeAfterReply.insert(identifier);
    const int i = indexOf(identifier);
    if (i < 0)
        return;
    closeOnServer(m_delivered[i].serverId);
    m_delivered.removeAt(i);
}

void UserNotificationCenter::removeAllDeliveredNotifications()
{
    const QList<Delivered> all = m_delivered;
    for (const Delivered &d : all)
        removeDeliveredNotification(d.notification);
    for (const QString &identifier : std::as_const(m_inFlight))
        m_removeAfterReply.insert(identifier);
    m_resendAfterReply.clear();
    m_waitingForCapabilities.clear();
}

QList<UserNotification> UserNotificationCenter::deliveredNotifications() const
{
    QList<UserNotification> out;
    for (const Delivered &d : m_delivered)
        out.append(d.notification);
    return out;
}

void UserNotificationCenter::askCapabilities()
{
    if (m_capabilitiesAsked)
        return;
    m_capabilitiesAsked = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &UserNotificationCenter::capabilitiesAnswered);
}

void UserNotificationCenter::capabilitiesAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    QDBusPendingReply<QStringList> reply = *watcher;
    const QList<UserNotification> waiting = std::exchange(m_waitingForCapabilities, {});
    if (reply.isError()) {
        // Asked again with the next delivery, when a server may have come.
        m_capabilitiesAsked = false;
        logBusError(QStringLiteral("GetCapabilities"), reply.error().name(), reply.error().message());
        return;
    }
    m_capabilities = reply.value();
    if (!m_capabilities->contains(QStringLiteral("actions")))
        KM_LOG_INFO(QStringLiteral("[UserNotificationCenter] the notification server offers no actions: notifications show without buttons"));
    for (const UserNotification &n : waiting)
        send(n);
}

void UserNotificationCenter::send(const UserNotification &notification)
{
    const QString identifier = notification.identifier;
    if (m_inFlight.contains(identifier)) {
        m_resendAfterReply.insert(identifier, notification);
        m_removeAfterReply.remove(identifier);
        return;
    }
    const int i = indexOf(identifier);
    const uint replaces = i >= 0 ? m_delivered[i].serverId : 0;

    const QStringList caps = m_capabilities.value_or(QStringList());
    QStringList actions;
    if (caps.contains(QStringLiteral("actions"))) {
        actions << kDefaultActionKey << QString();
        if (notification.hasActionButton)
            actions << kActionButtonKey << notification.actionButtonTitle;
        for (const UserNotificationAction &a : notification.additionalActions) {
            if (a.identifier.isEmpty() || a.identifier == kDefaultActionKey || a.identifier == kActionButtonKey)
                continue;
            actions << a.identifier << a.title;
        }
    }
    const QString body = caps.contains(QStringLiteral("body-markup")) ? notification.informativeText.toHtmlEscaped()
                                                                       : notification.informativeText;
    QVariantMap hints;
    if (!notification.soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), notification.soundName);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << replaces << QString() << notification.title << body << actions
         << hints << kExpireDefault;
    m_inFlight.insert(identifier);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The keys travel with the reply: only those of this call count for the id it gets.
    QSet<QString> keys;
    for (int k = 0; k + 1 < actions.size(); k += 2)
        keys.insert(actions[k]);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, notification, keys](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        m_inFlight.remove(identifier);
        const bool removeNow = m_removeAfterReply.remove(identifier);
        const std::optional<UserNotification> resend = m_resendAfterReply.contains(identifier)
                                                           ? std::optional(m_resendAfterReply.take(identifier))
                                                           : std::nullopt;
        if (reply.isError()) {
            logBusError(QStringLiteral("Notify"), reply.error().name(), reply.error().message());
        } else {
            m_noServerLogged = false;
            const uint id = reply.value();
            const int i = indexOf(identifier);
            if (i >= 0)
                m_delivered.removeAt(i);
            if (removeNow) {
                closeOnServer(id);
            } else {
                m_delivered.append({notification, id, keys});
                Q_EMIT notificationShown(identifier);
                if (m_delegate)
                    m_delegate->userNotificationCenterDidDeliverNotification(this, notification);
            }
        }
        if (resend)
            send(*resend);
    });
}

void UserNotificationCenter::closeOnServer(uint serverId)
{
    if (serverId == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << serverId;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

UserNotificationCenter::Delivered *UserNotificationCenter::trustedEntry(const QDBusMessage &message, uint serverId)
{
    if (m_owner.isEmpty() || message.service() != m_owner || serverId == 0)
        return nullptr;
    for (Delivered &d : m_delivered) {
        if (d.serverId == serverId)
            return &d;
    }
    return nullptr;
}

void UserNotificationCenter::actionInvoked(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (message.signature() != QLatin1String("us") || args.size() != 2)
        return;
    const uint serverId = args[0].toUInt();
    const QString key = args[1].toString();
    Delivered *entry = trustedEntry(message, serverId);
    if (!entry || !entry->actionKeys.contains(key))
        return;
    UserNotification activated = entry->notification;
    if (key == kDefaultActionKey) {
        activated.activationType = ActivationType::ContentsClicked;
    } else if (key == kActionButtonKey) {
        activated.activationType = ActivationType::ActionButtonClicked;
    } else {
        activated.activationType = ActivationType::AdditionalActionClicked;
        for (const UserNotificationAction &a : activated.additionalActions) {
            if (a.identifier == key)
                activated.additionalActivationAction = a;
        }
    }
    if (m_delegate)
        m_delegate->userNotificationCenterDidActivateNotification(this, activated);
}

void UserNotificationCenter::notificationClosed(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (message.signature() != QLatin1String("uu") || args.size() != 2)
        return;
    const uint serverId = args[0].toUInt();
    if (!trustedEntry(message, serverId))
        return;
    m_delivered.removeIf([serverId](const Delivered &d) { return d.serverId == serverId; });
}

void UserNotificationCenter::serviceOwnerChanged(const QString &, const QString &oldOwner, const QString &newOwner)
{
    m_owner = newOwner;
    if (!oldOwner.isEmpty()) {
        // The ids were the old server's and its bubbles went with it.
        m_delivered.removeIf([](const Delivered &d) { return d.serverId != 0; });
        m_capabilities.reset();
        m_capabilitiesAsked = false;
    }
}

void UserNotificationCenter::logBusError(const QString &what, const QString &errorName, const QString &errorText)
{
    if (m_noServerLogged)
        return;
    m_noServerLogged = true;
    KM_LOG_WARN(QStringLiteral("[UserNotificationCenter] no notification server answers %1 (%2: %3); notifications are not shown")
                    .arg(what, errorName, errorText));
}

int UserNotificationCenter::indexOf(const QString &identifier) const
{
    for (int i = 0; i < m_delivered.size(); ++i) {
        if (m_delivered[i].notification.identifier == identifier)
            return i;
    }
    return -1;
}

} // namespace km::unotify
