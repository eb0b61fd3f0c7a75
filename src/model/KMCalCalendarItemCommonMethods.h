// Class operations that events, tasks and notes share: the full icon string, the sensitivity
// texts and the deleted-item records written when a synced item goes.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QString>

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
};
