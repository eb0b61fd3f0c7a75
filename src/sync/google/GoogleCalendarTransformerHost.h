// What the calendar transformer needs of the Google Calendar sync operation that owns it: the
// sync-info record lookups for its account, the event UIDs, parking of exceptions that arrive
// before their series, the server clock offset, the owner and the account settings.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>

class KMCalCalendarStore;

namespace km::google {

class GoogleCalendarTransformerHost {
public:
    virtual ~GoogleCalendarTransformerHost() = default;

    // The account whose records the lookups read (in the store passed to them).
    virtual km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *store) = 0;

    // The record of the account with this uid and item class (empty class: any); null when none.
    virtual km::ostore::ManagedObject *syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                            KMCalCalendarStore *store);
    virtual km::ostore::ManagedObject *sourceObjectForUID(const QString &uid, const QString &classType,
                                                          KMCalCalendarStore *store);
    // The item's record for the account (made when missing) with its uid set; null without account.
    virtual km::ostore::ManagedObject *setUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                                       KMCalCalendarStore *store);

    // Keeps an exception whose series is not in the store yet, to be converted after the series.
    virtual void cacheExceptionForCalendar(const QJsonObject &event, const QJsonObject &calendar) = 0;
    // "<calendar id>/<event id>".
    virtual QString eventUIDForCalendarIDEventID(const QString &calendarID, const QString &eventID) const;
    // The event id of such a UID (the text after the first "/"); empty without one.
    virtual QString eventIDFromEventUID(const QString &uid) const;
    // Server clock minus local clock, in seconds.
    virtual double serverTimeDifferential() const = 0;
    virtual QString kmOwnerEmail() const = 0;
    virtual QString kmOwnerName() const = 0;
    // The account snapshot's value for "username", "alarmType" or "ignoreTentativeEventStatus".
    virtual QVariant syncAccountValue(const QString &key) const = 0;
};

} // namespace km::google
