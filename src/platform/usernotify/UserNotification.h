// A user notification as the program builds it and as the delegate sees it again on activation.
#pragma once

#include "platform/base/Date.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>
#include <optional>

namespace km::unotify {

// How the user activated a notification (the platform's numbers).
enum class ActivationType : int {
    None = 0,
    ContentsClicked = 1,
    ActionButtonClicked = 2,
    Replied = 3,
    AdditionalActionClicked = 4,
};

struct UserNotificationAction {
    QString identifier;
    QString title;
    // Sent right after the action button, so a server that shows few buttons still shows it.
    bool prominent = false;
    bool operator==(const UserNotificationAction &) const = default;
};

struct UserNotification {
    QString identifier;
    QString title;
    // The body's first line; the informative text follows it.
    QString subtitle;
    QString informativeText;
    QVariantMap userInfo;
    bool hasActionButton = false;
    QString actionButtonTitle;
    QList<UserNotificationAction> additionalActions;
    // A name of the sound table (see NotificationSounds.h); empty: none.
    QString soundName;
    // When to deliver a scheduled notification. With deliveryTimeZone (a zone identifier) the
    // date is a wall-clock time: the one it shows in that zone, in whatever zone is current when
    // it comes due.
    std::optional<km::Date> deliveryDate;
    QString deliveryTimeZone;
    // Stays on the screen until the user acts (no time-out; "resident" where the server keeps them).
    bool staysOnScreen = false;

    // Filled in when the notification comes back activated.
    ActivationType activationType = ActivationType::None;
    std::optional<UserNotificationAction> additionalActivationAction;

    // One line for logs: identifier, title and the user info's keys (never their values).
    QString description() const;
    // The moment a scheduled notification comes due, read in currentZone (the distant future
    // without a delivery date).
    km::Date effectiveDeliveryDate(const QTimeZone &currentZone) const;
    bool operator==(const UserNotification &) const = default;
};

} // namespace km::unotify
