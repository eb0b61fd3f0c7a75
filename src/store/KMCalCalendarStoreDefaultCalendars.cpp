#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QString KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(const ManagedObject *object)
{
    const ObjectList records =
        object->entity()->relationship(u"syncInfo") ? object->toMany(u"syncInfo") : ObjectList();
    const ManagedObject *record = records.isEmpty() ? nullptr : records.first().get();
    const auto *account = record ? dynamic_cast<const KMSyncAccount *>(record->toOne(u"account")) : nullptr;
    const bool cloud = account && account->isKindOfEntity(u"KMSyncAccountCloud");
    const bool travel =
        object->isKindOfEntity(u"KMInternalCalendar") && object->value(u"internalID").toLongLong() == 2;
    const QString recordUid = record ? record->value(u"uid").toString() : QString();
    if ((travel || cloud) && !recordUid.isEmpty())
        return recordUid;
    if (cloud) {
        const QString fixed = account->CustomUIDForObject(object);
        if (!fixed.isEmpty())
            return fixed;
    }
    return KMAbstractSyncInfo::generateUuidString();
}
