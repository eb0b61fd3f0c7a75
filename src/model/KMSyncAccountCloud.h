// The cloud service account: the item classes its service syncs.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountCloud : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return true; }
};
