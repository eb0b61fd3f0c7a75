// Header-only: what the store uses of the backup subsystem.
#pragma once

#include "platform/base/Error.h"
#include "store/ServiceSlot.h"

namespace km::store
{

class IBackup : public ServiceSlot<IBackup>
{
public:
    virtual ~IBackup() = default;
    // Writes an archive of the database (a consistent copy made by the coordinator, then packed).
    // Returns an error when no archive was written.
    virtual km::Error archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData) = 0;
};

} // namespace km::store
