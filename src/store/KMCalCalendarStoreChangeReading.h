// Reading a KMCalendarStoreChangedNotification for its receivers: updated repeating roots whose
// first occurrence was replaced are turned into deletions, the count and the kinds of the changed
// objects, and the updates of a view's item sets (store objects or snapshots). Main thread, where
// the default store's objects live.
//
// A notification is taken only when its name equals KMCalendarStoreChangedNotification; any other
// gives an empty result. Null predicates match nothing.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"
#include "store/AlmanderID.h"
#include "store/IBXFactory.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class KMCalCalendarStoreChangeReading
{
public:
    using ObjectSet = QSet<km::ostore::ObjectRef<>>;
    // Keys "eventChanges", "taskChanges" and "noteChanges": the snapshots a view shows now.
    using BXItems = QHash<QString, km::store::BXObjectList>;
    static inline const QString kEventChangesKey = QStringLiteral("eventChanges");
    static inline const QString kTaskChangesKey = QStringLiteral("taskChanges");
    static inline const QString kNoteChangesKey = QStringLiteral("noteChanges");

    static bool isStoreChangeNotification(const km::Notification *n);

    // The userInfo with each updated plain repeating root that has an exception for its own start
    // moved to the deleted objects and identifiers; the userInfo itself when there is none.
    static QVariantMap userInfoTreatingRootEventsWithExceptionsAsDeleted(const km::Notification &n);

    // Inserted plus updated objects plus deleted identifiers.
    static qint64 CountOfObjectsModifiedInNotification(const km::Notification *n);

    // Class names of the updated and inserted objects and of the deleted identifiers. With a limit,
    // only the names it lists (exactly: a subclass does not count for its base), and the scan ends
    // once each of them was found.
    static QSet<QString>
    ObjectTypesModifiedInNotificationLimitingTo(const km::Notification *n,
                                                const std::optional<QStringList> &limitingTo);

    // Brings a view's sets of store objects up to date; answers the names of the changed kinds in
    // the order "KMCalEvent", "KMCalTask", "KMCalNote".
    static QStringList
    UpdateEventSetAndTaskSetAndNoteSetWithNotificationForEventPredicateAndTaskPredicateAndNotePredicate(
        ObjectSet &events, ObjectSet &tasks, ObjectSet &notes, const km::Notification *n,
        const km::pred::Predicate &eventPredicate, const km::pred::Predicate &taskPredicate,
        const km::pred::Predicate &notePredicate);

    // What a view holding snapshots must change: NSUpdatedObjectsKey and NSInsertedObjectsKey hold
    // km::store::BXObjectList, KMDeletedObjectIDsKey a QList<AlmanderID> of shown items; each key
    // only when not empty. Snapshots come from the registered IBXFactory.
    static QVariantMap
    ChangesToBXCalendarItemsForNotificationApplyingEventPredicateAndTaskPredicateAndNotePredicate(
        const BXItems &items, const km::Notification *n, const km::pred::Predicate &eventPredicate,
        const km::pred::Predicate &taskPredicate, const km::pred::Predicate &notePredicate);
};
