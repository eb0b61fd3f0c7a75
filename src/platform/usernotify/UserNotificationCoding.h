// Keyed coding of user notifications: the whole value (as the alarm records and the system
// calendar's alarm list store it) and the centre's pending list, an array of them.
//
//   QByteArray data = UserNotificationCoding::archivedData(n);
//   std::optional<UserNotification> back = UserNotificationCoding::notificationFromData(data, &error);
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Error.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/usernotify/UserNotification.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace km::unotify {

class UserNotificationCoding {
public:
    static inline const QString kNotificationClass = QStringLiteral("NSUserNotification");
    static inline const QString kActionClass = QStringLiteral("NSUserNotificationAction");

    // The classes a notification archive may hold (its own and property-list values).
    static QStringList allowedClasses();

    static QByteArray archivedData(const UserNotification &notification, km::Error *error = nullptr);
    static QByteArray archivedData(const QList<UserNotification> &notifications, km::Error *error = nullptr);
    // Null and *error for anything but a notification archive within limits.
    static std::optional<UserNotification> notificationFromData(const QByteArray &data, km::Error *error = nullptr,
                                                                 km::KeyedCoderLimits limits = {});
    // The notification as an archivable object, for archives that hold one among other values; the
    // notification of such a decoded object (null for any other).
    static km::CodablePtr archivableObject(const UserNotification &notification);
    static std::optional<UserNotification> fromArchivedObject(const km::CodablePtr &object);
    // Lets the keyed unarchiver read notification objects (idempotent).
    static void registerArchiveClasses();
    static std::optional<QList<UserNotification>> notificationsFromData(const QByteArray &data, km::Error *error = nullptr,
                                                                        km::KeyedCoderLimits limits = {});
};

} // namespace km::unotify
