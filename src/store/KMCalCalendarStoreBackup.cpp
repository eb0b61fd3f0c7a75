/*
 * Passes archive requests on to KMCalCalendarStore and turns the returned path into an error
 * value, null when an archive was written.
 */
#include "store/KMCalCalendarStoreBackup.h"

#include "store/KMCalCalendarStore.h"

km::Error KMCalCalendarStoreBackup::archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData)
{
    km::Error error;
    const QString path = KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(
        deletingOriginal, automaticBackup, backupAllData, &error);
    // A null path with no error would otherwise reach the caller as success.
    if (path.isNull() && error.isNull())
        error = km::Error::make(QStringLiteral("KMBackupErrorDomain"), 3, QStringLiteral("no archive was written"));
    return path.isNull() ? error : km::Error();
}

void KMCalCalendarStoreBackup::registerBackup()
{
    static KMCalCalendarStoreBackup backup;
    km::store::IBackup::setRegistered(&backup);
}
