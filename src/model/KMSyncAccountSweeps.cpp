// Members of KMSyncAccount: the sweeps that bring the unsynced data of the database into a newly
// added account. None saves except through the batch counter.
#include "model/KMSyncAccount.h"

#include "model/KMCalCalendar.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QSet>

using namespace Qt::StringLiterals;

using km::ostore::FetchRequest;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

FetchRequest exactly(const QString &entity, const km::pred::Predicate &predicate = {})
{
    FetchRequest request(entity);
    request.includesSubentities = false;
    request.predicate = predicate;
    return request;
}

bool hasLiveSyncInfo(const ManagedObject *object)
{
    for (const ObjectRef<> &record : object->toMany(u"syncInfo"))
        if (!record->isDeleted())
            return true;
    return false;
}

// The account's to-many plus the objects, each once.
ObjectList joined(const ObjectList &current, const ObjectList &more)
{
    ObjectList out;
    QSet<ObjectID> ids;
    for (const ObjectList *list : {&current, &more})
        for (const ObjectRef<> &o : *list)
            if (!o->isDeleted() && !ids.contains(o->objectID())) {
                ids.insert(o->objectID());
                out << o;
            }
    return out;
}

} // namespace

bool KMSyncAccount::syncNotes() const
{
    return entity()->attribute(u"syncNotes") ? value(u"syncNotes").toBool() : true;
}

void KMSyncAccount::addDefaultTaskCalendar()
{
    validateDefaultTaskCalendar();
    if (ManagedObject *calendar = toOne(u"defaultTaskCalendar"))
        addSyncInfoForCalendarsAndTheirChildrenResettingCounter({ObjectRef<>(calendar)}, false);
}

void KMSyncAccount::addDefaultNotesCalendar()
{
    validateDefaultNotesCalendar();
    if (ManagedObject *calendar = toOne(u"defaultNotesCalendar"))
        addSyncInfoForCalendarsAndTheirChildrenResettingCounter({ObjectRef<>(calendar)}, false);
}

void KMSyncAccount::addCalendar(ManagedObject *calendar)
{
    if (!calendar || calendar->isDeleted() || !calendar->isKindOfEntity(u"KMCalCalendar"))
        return;
    addToMany(u"calendarsToSync", calendar);
    addSyncInfoForCalendarsAndTheirChildrenResettingCounter({ObjectRef<>(calendar)}, false);
}

void KMSyncAccount::addAllUnsyncedCalendars()
{
    const bool needsEvents = isKindOfEntity(u"KMSyncAccountGoogleCalendar");
    ObjectList taken;
    for (const ObjectRef<> &calendar : fetchInURIOrder(exactly(QStringLiteral("KMCalCalendar")))) {
        if (!canAddCalendar(calendar.get()))
            continue;
        bool foreign = false;
        for (const ObjectRef<> &a : calendar->toMany(u"syncAccounts"))
            foreign = foreign || a->objectID() != objectID();
        if (foreign)
            continue;
        if (needsEvents) {
            FetchRequest events = KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                ObjectList{calendar});
            events.fetchLimit = 1;
            if (context()->count(events) <= 0)
                continue;
        }
        taken << calendar;
    }
    const ObjectList calendars = joined(sortedByURI(toMany(u"calendarsToSync")), taken);
    setToMany(u"calendarsToSync", calendars);
    addSyncInfoForCalendarsAndTheirChildrenResettingCounter(calendars, false);
}

void KMSyncAccount::addAllUnsyncedProjects()
{
    ObjectList unsynced = fetchInURIOrder(exactly(QStringLiteral("KMProject")));
    unsynced.removeIf([](const ObjectRef<> &p) { return hasLiveSyncInfo(p.get()); });
    const ObjectList projects = joined(sortedByURI(toMany(u"projects")), unsynced);
    setToMany(u"projects", projects);
    addSyncInfoForObjectsNeedsSyncResettingCounter(projects, 1, false);
}

void KMSyncAccount::addAllUnsyncedContexts()
{
    ObjectList unsynced = fetchInURIOrder(exactly(QStringLiteral("KMContext")));
    unsynced.removeIf([](const ObjectRef<> &c) { return hasLiveSyncInfo(c.get()); });
    const ObjectList contexts = joined(sortedByURI(toMany(u"contexts")), unsynced);
    setToMany(u"contexts", contexts);
    addSyncInfoForObjectsNeedsSyncResettingCounter(contexts, 1, false);
}

void KMSyncAccount::addAllUnsyncedTasks()
{
    KMCalCalendarStore *store = accountStore();
    KMCalCalendar *builtIn = store ? KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store) : nullptr;
    if (!builtIn)
        return;
    const ObjectList tasks = fetchInURIOrder(exactly(
        QStringLiteral("KMCalTask"),
        km::pred::Predicate::andOf({km::pred::Predicate::parse(u"calendar == %@",
                                                               {KMCalCalendarStoreFetchRequests::object(builtIn)}),
                                    ownTasksOnly()})));
    ManagedObject *target = toOne(u"defaultTaskCalendar");
    for (const ObjectRef<> &task : tasks) {
        if (target)
            task->setToOne(u"calendar", target);
        addSyncInfoForObjectsNeedsSyncResettingCounter({task}, 1, false);
    }
}

void KMSyncAccount::addAllUnsyncedTemplates()
{
    addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(exactly(QStringLiteral("KMTemplate"))), 1, false);
}

void KMSyncAccount::addAllUnsyncedNotesIncludingVoiceNotes(bool includingVoiceNotes)
{
    KMCalCalendarStore *store = accountStore();
    KMCalCalendar *builtIn = store ? KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store) : nullptr;
    if (!builtIn)
        return;
    FetchRequest request(QStringLiteral("KMCalNote"));
    request.predicate =
        km::pred::Predicate::parse(u"calendar = %@", {KMCalCalendarStoreFetchRequests::object(builtIn)});
    ManagedObject *target = toOne(u"defaultNotesCalendar");
    for (const ObjectRef<> &note : fetchInURIOrder(request)) {
        if (target && (includingVoiceNotes || !note->value(u"isVoiceNote").toBool()))
            note->setToOne(u"calendar", target);
        addSyncInfoForObjectsNeedsSyncResettingCounter({note}, 1, false);
    }
}

void KMSyncAccount::addAllTags()
{
    addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(FetchRequest(QStringLiteral("KMTag"))), 1, false);
}

void KMSyncAccount::addAllSmartFilters()
{
    addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(FetchRequest(QStringLiteral("KMSmartGroup"))), 2,
                                                   false);
}

void KMSyncAccount::addAllLocationBookmarks()
{
    addSyncInfoForObjectsNeedsSyncResettingCounter(
        fetchInURIOrder(FetchRequest(QStringLiteral("KMLocationBookmark"))), 2, false);
}
