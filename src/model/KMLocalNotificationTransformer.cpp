/*
 * Converts a UserNotification to archived bytes and back, with empty bytes standing for no
 * notification in both directions.
 */
#include "model/KMLocalNotificationTransformer.h"

#include "platform/usernotify/UserNotificationCoding.h"

using km::unotify::UserNotification;
using km::unotify::UserNotificationCoding;

std::optional<QByteArray> KMLocalNotificationTransformer::transform(const QVariant &value) const
{
    // The type must match exactly. An unset value also ends here and yields empty bytes, which
    // reverseTransform() reads back as an invalid QVariant.
    if (value.metaType() != QMetaType::fromType<UserNotification>())
        return QByteArray();
    return UserNotificationCoding::archivedData(value.value<UserNotification>());
}

QVariant KMLocalNotificationTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    if (bytes.isEmpty())
        return {};
    const auto notification = UserNotificationCoding::notificationFromData(bytes);
    return notification ? QVariant::fromValue(*notification) : QVariant();
}
