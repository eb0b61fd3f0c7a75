// The backup service the store asks before it deletes or replaces data (km::store::IBackup):
// a dated archive through KMCalCalendarStore's archive. Registered at start-up.
#pragma once

#include "store/IBackup.h"

class KMCalCalendarStoreBackup final : public km::store::IBackup {
public:
    km::Error archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData) override;
    // Registers the one instance of the process.
    static void registerBackup();
};
