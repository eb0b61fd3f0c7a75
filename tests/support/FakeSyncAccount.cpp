/*
 * Each override returns what the test put in its field, or falls back to the base account when
 * that field is unset. Registering the class under the account entity names is what makes the
 * object store create this fake for account rows.
 */
#include "support/FakeSyncAccount.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMDataModel.h"

namespace km::test {

void FakeSyncAccount::registerForAllAccountEntities()
{
    const auto model = KMDataModel::currentModel();
    const auto *base = model->entity(u"KMSyncAccount");
    km::ostore::EntityClassRegistry::add<FakeSyncAccount>(base->name());
    // Classes are registered by entity name, so the sub-entities need entries of their own beside
    // the base one.
    for (const auto *sub : base->subEntities(true))
        km::ostore::EntityClassRegistry::add<FakeSyncAccount>(sub->name());
}

QString FakeSyncAccount::storageUIDFor(km::ostore::ManagedObject *record) const
{
    // The test is for null, not empty: an empty but non-null string counts as the test's answer.
    return storageUID.isNull() ? KMSyncAccount::storageUIDFor(record) : storageUID;
}

QString FakeSyncAccount::objectInfoFor(km::ostore::ManagedObject *record) const
{
    return objectInfo.isNull() ? KMSyncAccount::objectInfoFor(record) : objectInfo;
}

QStringList FakeSyncAccount::supportedClassType() const
{
    return supported.isEmpty() ? KMSyncAccount::supportedClassType() : supported;
}

km::ostore::ObjectRef<KMAbstractSyncInfo>
FakeSyncAccount::addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item, int needsSync)
{
    // Counted before the base call, so a request that yields no record is counted too.
    ++recordsAsked;
    return KMSyncAccount::addSyncInfoForObjectNeedsSync(item, needsSync);
}

} // namespace km::test
