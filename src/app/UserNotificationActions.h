// The helper's answers to its user notifications: every notification is presented, deliveries are
// logged, and an activation is dispatched by the identifier's kind ("Alert-ServerMessage",
// "Alert-ResetSync", other "Alert" ones, "Alarm-<item identifier>") and the activation type.
#pragma once

#include "platform/usernotify/UserNotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class KMDistributedController;

namespace km::app {

class UserNotificationActions : public km::unotify::UserNotificationCenterDelegate {
public:
    static inline const QString kServerMessageIdentifier = QStringLiteral("Alert-ServerMessage");
    static inline const QString kResetSyncIdentifier = QStringLiteral("Alert-ResetSync");
    // The first-sync question's additional action (erase the local data).
    static inline const QString kEraseLocalDataIdentifier = QStringLiteral("eraseLocalData");
    static inline const QString kAlertPrefix = QStringLiteral("Alert");
    static inline const QString kAlarmPrefix = QStringLiteral("Alarm-");
    static inline const QString kSnoozePrefix = QStringLiteral("Snooze");
    static constexpr qint64 kActionButtonSnoozeMinutes = 9;
    // Two days, the longest snooze offered.
    static constexpr qint64 kMaximumSnoozeMinutes = 2880;

    // link: where the main application's requests go (none: they are dropped). alertWindow: the
    // window the alerts are modal to (none: the alert is application-modal).
    explicit UserNotificationActions(QPointer<KMDistributedController> link,
                                     std::function<QWidget *()> alertWindow = {});

    bool userNotificationCenterShouldPresentNotification(km::unotify::UserNotificationCenter *,
                                                         const km::unotify::UserNotification &) override;
    void userNotificationCenterDidDeliverNotification(km::unotify::UserNotificationCenter *,
                                                      const km::unotify::UserNotification &notification) override;
    void userNotificationCenterDidActivateNotification(km::unotify::UserNotificationCenter *,
                                                       const km::unotify::UserNotification &notification) override;

    // The minutes of a snooze action's identifier ("Snooze15" gives 15): decimal digits only,
    // 1 to kMaximumSnoozeMinutes; none for anything else.
    static std::optional<qint64> snoozeMinutesFromActionIdentifier(const QString &identifier);

private:
    void serverMessageActivated(const km::unotify::UserNotification &notification);
    void resetSyncActivated(const km::unotify::UserNotification &notification);
    void alertActivated(const km::unotify::UserNotification &notification);
    void alarmActivated(const km::unotify::UserNotification &notification);
    void logUnknownActivationType(const km::unotify::UserNotification &notification);

    QPointer<KMDistributedController> m_link;
    std::function<QWidget *()> m_alertWindow;
};

} // namespace km::app
