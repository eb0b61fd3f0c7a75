// What the Toodledo transformer needs of the Toodledo sync operation that owns it: the record
// helpers of its account, alerts, the account's subscription level, the orphan map of subtasks
// that arrive before their parent and the pending-parent marker of the running operation.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QMap>
#include <QString>
#include <QStringList>

class KMCalCalendarStore;

namespace km::toodledo {

class ToodledoTransformerHost {
public:
    virtual ~ToodledoTransformerHost() = default;

    // The account in the store passed (null without one).
    virtual km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *store) = 0;
    // The account's record with this uid and item class; null when none.
    virtual km::ostore::ManagedObject *syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                            KMCalCalendarStore *store);
    // The item's record for the account (made when missing) with its uid set; null without account.
    virtual km::ostore::ManagedObject *setUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                                       KMCalCalendarStore *store);
    virtual void logSyncAlert(const QString &title, const QString &text, const QString &errorDomain, qint64 errorCode,
                              bool terminal, KMCalCalendarStore *store) = 0;
    // The account's "pro" level; -1 when unknown.
    virtual int subscriptionLevel() const = 0;
    // The account's "syncAlarms".
    virtual bool syncAlarms() const = 0;
    // Same for every call within one operation, different between operations.
    virtual QString pendingParentMarker() const = 0;
    // Parent's Toodledo id -> the Toodledo ids of the subtasks waiting for it.
    virtual QMap<QString, QStringList> &orphanTasks() = 0;
};

} // namespace km::toodledo
