// Class operations that events, tasks and notes share: the ICS file import, the full icon string,
// the sensitivity texts, the alarm records of an item's next 30 days and the deleted-item records written when a
// synced item goes.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include "platform/base/Error.h"

#include <QList>
#include <QString>
#include <functional>

class KMCalCalendarStore;

class KMCalCalendarItemCommonMethods {
public:
    // The calendar's icon, each tag's icon in tag order, then the item's own icon, each only when
    // non-empty; a null string when all are empty.
    static QString fullStringForItem(const km::ostore::ManagedObject *item);
    // "Normal", "Personal", "Private", "Confidential" for 0..3 (localized); "" for anything else.
    static QString stringForSensitivity(qint64 sensitivity);
    // One KMDeletedItem, in the item's context, for each of the item's sync-info records whose
    // account is not skipped and that has a uid and a storage uid.
    static void
    createDeletedItemRecordsIgnoringSyncAccountsForItem(const QList<km::ostore::ObjectID> &accountsToSkip,
                                                        km::ostore::ManagedObject *item);
    // Records of the item's alarms that fire from now to 30 days ahead and have none yet.
    static void createLocalNotificationsInStoreForItem(KMCalCalendarStore *store,
                                                       km::ostore::ManagedObject *item);

    // ICS file import (KMCalCalendarItemCommonMethodsICSImport.cpp), into the default store,
    // unsaved. The completion gets the imported items and an "ICSImport" error or none; it runs
    // before the call returns, after the calendar chooser when a new event needs a calendar. An
    // import that stops with an error first deletes the objects it inserted.
    using ICSImportCompletion = std::function<void(const km::ostore::ObjectList &items, const km::Error &error)>;
    static void calendarItemsFromICSFileCompletionBlock(const QString &path, const ICSImportCompletion &completion);
    // The same import, saved: into a context of its own, saved and reset every batchSize items so
    // memory stays flat with the file's size (the default store's context gets no object for each
    // new row). All or nothing: an import that stops deletes what its earlier saves stored and
    // changes no stored item; imported counts the items that stay stored (0 unless that deletion
    // failed too). A cancelled chooser gives the Cancelled error.
    struct ICSFileImportResult {
        qsizetype imported = 0;
        km::Error error;
    };
    static constexpr qsizetype kICSImportBatchSize = 1000;
    static ICSFileImportResult importICSFileSavingInBatches(const QString &path,
                                                           qsizetype batchSize = kICSImportBatchSize);

    // Removes the files of the item's file attachments (only regular files inside the attachment's
    // folder); the attachment records stay.
    static void deleteAllAttachmentsForItem(km::ostore::ManagedObject *item);

    // The time alarms count from: an event's occurrence time, a task's due time, else the distant
    // future.
    static double referenceTimeForItem(const km::ostore::ManagedObject *item);
    static bool isDeletedException(const km::ostore::ManagedObject *item);
    // A task mirroring a system reminder while the program's own alarms do not serve those.
    static bool isReminderWithoutOwnAlarms(const km::ostore::ManagedObject *task);
    // From now to 30 days ahead, ends included.
    static bool isInAlarmRecordWindow(double time);
    // Inserts a record of the alarm for the item (linked by its kind) firing at the time.
    static km::ostore::ObjectRef<> insertAlarmRecord(km::ostore::Context *context,
                                                     km::ostore::ManagedObject *alarm,
                                                     km::ostore::ManagedObject *item, double fireTime);
};
