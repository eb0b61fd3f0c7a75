/*
 * Builds a notification's log line and works out the moment it comes due.
 */
#include "platform/usernotify/UserNotification.h"

#include <QDateTime>
#include <cmath>
#include <QStringList>

namespace km::unotify {

QString UserNotification::description() const
{
    return QStringLiteral("<UserNotification identifier: %1, title: \"%2\", userInfo keys: (%3)>")
        .arg(identifier.isNull() ? QStringLiteral("(null)") : identifier, title,
             QStringList(userInfo.keys()).join(QStringLiteral(", ")));
}

km::Date UserNotification::effectiveDeliveryDate(const QTimeZone &currentZone) const
{
    if (!deliveryDate)
        return km::Date::distantFuture();
    const QTimeZone zone(deliveryTimeZone.toUtf8());
    if (deliveryTimeZone.isEmpty() || !zone.isValid() || !currentZone.isValid())
        return *deliveryDate;
    // Whole seconds only go through QDateTime; the fraction is kept aside.
    const double whole = std::floor(deliveryDate->unixTime());
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(qint64(whole), zone);
    // The clock reading is kept and the instant moves: 09:00 in the notification's zone becomes
    // 09:00 in currentZone. If that yields no valid time, the stored instant is used.
    const QDateTime here(wall.date(), wall.time(), currentZone);
    if (!here.isValid())
        return *deliveryDate;
    return km::Date::fromUnixTime(double(here.toSecsSinceEpoch()) + (deliveryDate->unixTime() - whole));
}

} // namespace km::unotify
