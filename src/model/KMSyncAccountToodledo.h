// The Toodledo account: the item classes its service syncs.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountToodledo : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return true; }
    // Notes get no record while "syncNotes" is off, and voice notes never.
    km::ostore::ObjectRef<KMAbstractSyncInfo> addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item,
                                                                            int needsSync) override;
};
