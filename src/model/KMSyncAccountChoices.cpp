// Members of KMSyncAccount: applying the user's choice of the calendars, projects and contexts an
// account syncs.
#include "model/KMSyncAccount.h"

#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>
#include <QUrl>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

// Null objects are dropped here, so callers can pass a lookup's result unchecked. The ID set is
// separate from the list, which lets two lists share one set.
void appendOnce(ObjectList &list, QSet<ObjectID> &ids, ManagedObject *object)
{
    if (object && !ids.contains(object->objectID())) {
        ids.insert(object->objectID());
        list << ObjectRef<>(object);
    }
}

// Selected and unselected objects of the choices (gone or foreign objects skipped), in choice order.
struct Split {
    ObjectList selected, unselected;
};

Split splitChoices(const KMSyncAccount &account, const QVariantList &choices, QStringView entity)
{
    Split split;
    // One set serves both lists, so the first choice for an object wins: selected first and
    // unselected later leaves it in the selected list only.
    QSet<ObjectID> seen;
    for (const QVariant &c : choices) {
        const QVariantMap choice = c.toMap();
        ManagedObject *object = account.objectForChoice(choice, entity);
        if (!object)
            continue;
        appendOnce(choice.value(QStringLiteral("selected")).toBool() ? split.selected : split.unselected, seen,
                   object);
    }
    return split;
}

} // namespace

ManagedObject *KMSyncAccount::objectForChoice(const QVariantMap &choice, QStringView entity) const
{
    // The ID may come as an object ID, an object reference, a URL or URI text. A value of another
    // type leaves the ID null and the choice is skipped.
    const QVariant value = choice.value(QStringLiteral("objectID"));
    ObjectID id;
    if (value.metaType() == QMetaType::fromType<ObjectID>())
        id = value.value<ObjectID>();
    else if (value.metaType() == QMetaType::fromType<ObjectRef<>>())
        id = value.value<ObjectRef<>>() ? value.value<ObjectRef<>>()->objectID() : ObjectID();
    else if (value.metaType() == QMetaType::fromType<QUrl>())
        id = KMCalCalendarStoreLookups::objectIDForURIString(value.toUrl().toString(QUrl::FullyEncoded));
    else if (value.metaType() == QMetaType::fromType<QString>())
        id = KMCalCalendarStoreLookups::objectIDForURIString(value.toString());
    if (id.isNull())
        return nullptr;
    km::Error error;
    ObjectRef<> object = context()->existingObject(id, &error);
    // An ID can outlive its object, so a deleted object counts as gone, and the entity test keeps,
    // say, a project out of the calendar list.
    if (!object || object->isDeleted() || !object->isKindOfEntity(entity))
        return nullptr;
    return object.get();
}

void KMSyncAccount::saveCalendarsToSync(const QVariantList &choices)
{
    // The empty block means no result is reported back; the relation and the records are still
    // changed.
    _generateCalendarsToSyncWithCalendarsCompletionBlock(choices, {});
}

void KMSyncAccount::_generateCalendarsToSyncWithCalendarsCompletionBlock(const QVariantList &choices,
                                                                         const CalendarsToSyncBlock &block)
{
    // 1. Internal calendars already synced stay.
    ObjectList calendars;
    // Mirrors the list's members. Step 5 reads it again to decide which deselected calendars must
    // keep their records.
    QSet<ObjectID> ids;
    // Taken before the choices are read, so deselecting an internal calendar that is already
    // synced does not remove it.
    for (const ObjectRef<> &c : sortedByURI(toMany(u"calendarsToSync")))
        if (!c->isDeleted() && c->isKindOfEntity(u"KMInternalCalendar"))
            appendOnce(calendars, ids, c.get());

    // 2. The choices.
    QStringList deselectedUIDs;
    ObjectList dropped;
    QSet<ObjectID> droppedIDs;
    for (const QVariant &c : choices) {
        const QVariantMap choice = c.toMap();
        ManagedObject *calendar = objectForChoice(choice, u"KMCalCalendar");
        if (choice.value(QStringLiteral("selected")).toBool()) {
            appendOnce(calendars, ids, calendar);
            continue;
        }
        // The uid is collected even when the calendar lookup gave null, so a deselected calendar
        // that no longer exists locally is still reported to the block.
        const QString uid = choice.value(QStringLiteral("uid")).toString();
        if (!uid.isEmpty() && !deselectedUIDs.contains(uid))
            deselectedUIDs << uid;
        appendOnce(dropped, droppedIDs, calendar);
    }

    // 3. The default calendars, then the new set.
    appendOnce(calendars, ids, toOne(u"defaultTaskCalendar"));
    appendOnce(calendars, ids, toOne(u"defaultNotesCalendar"));
    setToMany(u"calendarsToSync", calendars);
    // Validation works on the stored relation and may insert a calendar into it, so it runs after
    // the new set is stored, and the relation is read again afterwards.
    validateDefaultTaskCalendar();
    validateDefaultNotesCalendar();
    const ObjectList synced = sortedByURI(toMany(u"calendarsToSync"));

    // 4. Calendars without a record, or whose first record (object-URI order) has no uid yet.
    ObjectList needRecords;
    for (const ObjectRef<> &calendar : synced) {
        if (calendar->isDeleted())
            continue;
        ObjectList records = sortedByURI(calendar->toMany(u"syncInfo"));
        // Deleted records go first; otherwise a calendar whose only record is deleted would seem
        // to have one and get no new record.
        records.removeIf([](const ObjectRef<> &r) { return r->isDeleted(); });
        if (records.isEmpty() || records.first()->value(u"uid").toString().isEmpty())
            needRecords << calendar;
    }
    addSyncInfoForCalendarsAndTheirChildrenResettingCounter(needRecords, false);

    // 5. Calendars no longer synced lose their records.
    dropped.removeIf([&](const ObjectRef<> &c) { return ids.contains(c->objectID()); });
    removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems(dropped,
                                                                _generateDeletedItemOnRemovalOfCalendarFromSync());

    // 6. Nothing is saved here.
    if (block)
        block(accountStore(), synced, deselectedUIDs);
}

void KMSyncAccount::saveProjectsToSync(const QVariantList &choices)
{
    const Split split = splitChoices(*this, choices, u"KMProject");
    // Replaces the whole relation, so the choices must name each project that is to stay. The same
    // holds for contexts below.
    setToMany(u"projects", split.selected);
    // With 2, existing records keep their needs-sync flag and new ones start flagged.
    addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(split.selected, 2, false);
    // For these two account types a deselected project loses its records without deleted-item
    // records being made; other types get them.
    const bool deletedItems = !isKindOfEntity(u"KMSyncAccountCloud") && !isKindOfEntity(u"KMSyncAccountGoogleTask");
    removeSyncInfoForProjectsAndTheirChildrenCreateDeleteItems(split.unselected, deletedItems);
    if (KMCalCalendarStore *store = accountStore())
        store->saveChanges();
}

void KMSyncAccount::saveContextsToSync(const QVariantList &choices)
{
    const Split split = splitChoices(*this, choices, u"KMContext");
    setToMany(u"contexts", split.selected);
    addSyncInfoForObjectsNeedsSyncResettingCounter(split.selected, 2, false);
    removeSyncInfoForObjectsCreateDeleteItems(split.unselected, true);
    if (KMCalCalendarStore *store = accountStore())
        store->saveChanges();
}
