// The stored form of an alarm record's scheduled user notification: its keyed archive. The bytes
// come from the shared database, so reading admits only the notification's own classes.
#pragma once

#include "platform/objectstore/ValueTransformer.h"

class KMLocalNotificationTransformer : public km::ostore::ValueTransformer {
public:
    static constexpr bool allowsReverseTransformation() { return true; }
    // The archive of a km::unotify::UserNotification; empty bytes (read back as nil) for any other value.
    std::optional<QByteArray> transform(const QVariant &value) const override;
    // The notification the bytes hold; an invalid QVariant for anything else.
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;
};
