/*
 * Supplies the sync side of the item fixture: accounts, the records that tie an object to an
 * account, and a sorted text listing of deletions. New objects go into the default store's context
 * and stay pending until the test saves.
 */
#include "ItemStoreTest.h"

#include "model/KMAbstractSyncInfo.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/FakeSyncAccount.h"

namespace km::model::test
{

ObjectRef<> ItemStoreTest::account(const QString &storageUID)
{
    ObjectRef<km::test::FakeSyncAccount> a =
        ctx()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccount"));
    a->storageUID = storageUID;
    return a;
}

ObjectRef<> ItemStoreTest::syncRecord(ManagedObject *object, ManagedObject *account, const QString &uid)
{
    // The entity is picked from the object, so one helper serves different kinds of item.
    ObjectRef<> record = ctx()->insert(KMAbstractSyncInfo::syncInfoClassForObject(object));
    record->setToOne(u"account", account);
    record->setValue(u"uid", uid);
    record->setToOne(u"sourceObject", object);
    return record;
}

QStringList ItemStoreTest::deletedItems()
{
    km::ostore::FetchRequest request(QStringLiteral("KMDeletedItem"));
    QStringList lines;
    for (const ObjectRef<> &d : ctx()->fetch(request))
        lines << QStringLiteral("%1 %2 %3")
                     .arg(d->value(u"objectType").toString(), d->value(u"uid").toString(),
                          d->value(u"storageUID").toString());
    // The request sets no sort order, so sorting makes the list comparable with a fixed one.
    lines.sort();
    return lines;
}

} // namespace km::model::test
