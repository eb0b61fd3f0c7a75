// Synced entities that carry a uid; the cloud account gives their records the item's own uid.
#pragma once

#include "model/KMSyncableObjectProtocol.h"

#include <QString>

class KMUIDProtocol : public virtual KMSyncableObjectProtocol {
public:
    virtual QString uid() const = 0;
    virtual void setUid(const QString &uid) = 0;
};
