// A sync account for tests: the base account's behaviour with the storage uid and object info of
// deleted-item records set by the test, and a count of the records it was asked to make.
#pragma once

#include "model/KMSyncAccount.h"

#include <optional>

namespace km::test {

class FakeSyncAccount : public KMSyncAccount {
public:
    // Registers the fake for every account entity (call after KMDataModel::registerEntityClasses).
    static void registerForAllAccountEntities();

    QString storageUIDFor(km::ostore::ManagedObject *record) const override;
    QString objectInfoFor(km::ostore::ManagedObject *record) const override;
    QStringList supportedClassType() const override;
    // The fake's list is the test's, empty included.
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return nilProject.value_or(KMSyncAccount::supportsNilProject()); }
    QString resourcesDirectory() const override { return resources; }
    km::ostore::ObjectRef<KMAbstractSyncInfo> addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item,
                                                                            int needsSync) override;

    // Null: the base account's answer.
    QString storageUID;
    QString objectInfo;
    // Empty: the base account's answer.
    QStringList supported;
    // None: the base account's answer.
    std::optional<bool> nilProject;
    QString resources;
    int recordsAsked = 0;
};

} // namespace km::test
