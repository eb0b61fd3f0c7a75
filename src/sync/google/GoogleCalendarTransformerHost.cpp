/*
 * Ties store items to remote uids for one sync account, and joins and splits the event uids
 * themselves. The two lookups and setUIDForObject resolve the account through syncAccountInStore
 * for the store they are given, so a null store yields null everywhere. setUIDForObject reuses an
 * existing record before it makes one, which keeps repeated calls from adding duplicates.
 */
#include "sync/google/GoogleCalendarTransformerHost.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;

namespace km::google {

ManagedObject *GoogleCalendarTransformerHost::syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                                   KMCalCalendarStore *store)
{
    return store ? store->syncInfoObjectForUIDClassTypeSyncAccount(uid, classType, syncAccountInStore(store)) : nullptr;
}

ManagedObject *GoogleCalendarTransformerHost::sourceObjectForUID(const QString &uid, const QString &classType,
                                                                 KMCalCalendarStore *store)
{
    return store ? store->sourceObjectForUIDClassTypeSyncAccount(uid, classType, syncAccountInStore(store)) : nullptr;
}

ManagedObject *GoogleCalendarTransformerHost::setUIDForObject(const QString &uid, ManagedObject *object,
                                                              KMCalCalendarStore *store)
{
    ManagedObject *account = store ? syncAccountInStore(store) : nullptr;
    // Tested before any record is looked up or made, so a call without account or item changes
    // nothing.
    if (!account || !object)
        return nullptr;
    ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(object, account);
    // Declared outside the branch so that a new record stays referenced until its uid is set; the
    // caller receives a plain pointer.
    km::ostore::ObjectRef<KMAbstractSyncInfo> made;
    if (!record) {
        auto *syncAccount = dynamic_cast<KMSyncAccount *>(account);
        if (!syncAccount)
            return nullptr;
        made = syncAccount->addSyncInfoForObjectNeedsSync(object, 0);
        record = made.get();
    }
    if (record)
        record->setValue(u"uid", uid);
    return record;
}

QString GoogleCalendarTransformerHost::eventUIDForCalendarIDEventID(const QString &calendarID,
                                                                    const QString &eventID) const
{
    return calendarID + QLatin1Char('/') + eventID;
}

QString GoogleCalendarTransformerHost::eventIDFromEventUID(const QString &uid) const
{
    // Only the first slash separates: "cal/a/b" gives "a/b", so joining and splitting agree as
    // long as the calendar id holds no slash.
    const qsizetype slash = uid.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : uid.mid(slash + 1);
}

} // namespace km::google
