/*
 * Counts each call, then returns a made-up error while fail is set, or has the store's coordinator
 * copy the database to the destination, ignoring the three flags.
 */
#include "FakeBackup.h"

#include "store/KMCalCalendarStore.h"

namespace fetch
{

km::Error FakeBackup::archiveDatabase(bool, bool, bool)
{
    ++calls;
    if (fail)
        return km::Error::make(QStringLiteral("FakeBackup"), 1, QStringLiteral("disk full"));
    km::Error error;
    auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    if (!coordinator || !coordinator->checkpointAndBackup(m_destination, &error))
        return error ? error
                     : km::Error::make(QStringLiteral("FakeBackup"), 2, QStringLiteral("no database"));
    return {};
}

} // namespace fetch
