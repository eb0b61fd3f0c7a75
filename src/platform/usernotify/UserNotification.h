// A user notification as the program builds it and as the delegate sees it again on activation.
#pragma once

#include <QList>
#include <QString>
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
    bool operator==(const UserNotificationAction &) const = default;
};

struct UserNotification {
    QString identifier;
    QString title;
    QString informativeText;
    QVariantMap userInfo;
    bool hasActionButton = false;
    QString actionButtonTitle;
    QList<UserNotificationAction> additionalActions;
    // A sound theme name; empty: none.
    QString soundName;

    // Filled in when the notification comes back activated.
    ActivationType activationType = ActivationType::None;
    std::optional<UserNotificationAction> additionalActivationAction;

    // One line for logs: identifier, title and the user info's keys (never their values).
    QString description() const;
};

} // namespace km::unotify
