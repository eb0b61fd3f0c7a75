/*
 * Finds or makes the account's sync record that ties a local item to its Toodledo uid, working on
 * the account the subclass supplies for the given store.
 */
#include "sync/toodledo/ToodledoTransformerHost.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;

namespace km::toodledo {

ManagedObject *ToodledoTransformerHost::syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                             KMCalCalendarStore *store)
{
    if (!store || uid.isEmpty())
        return nullptr;
    return store->syncInfoObjectForUIDClassTypeSyncAccount(uid, classType, syncAccountInStore(store));
}

ManagedObject *ToodledoTransformerHost::setUIDForObject(const QString &uid, ManagedObject *object,
                                                        KMCalCalendarStore *store)
{
    ManagedObject *account = store ? syncAccountInStore(store) : nullptr;
    if (!account || !object)
        return nullptr;
    // An existing record is looked for first, so a second uid for the same item replaces the first
    // one instead of adding a record.
    ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(object, account);
    if (!record) {
        // Records are made through KMSyncAccount; an account object of another class gives null.
        auto *syncAccount = dynamic_cast<KMSyncAccount *>(account);
        if (!syncAccount)
            return nullptr;
        record = syncAccount->addSyncInfoForObjectNeedsSync(object, 0).get();
    }
    if (record)
        record->setValue(u"uid", uid);
    return record;
}

} // namespace km::toodledo
