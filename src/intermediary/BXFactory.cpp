/*
 * Picks the snapshot class for a store object by walking one ordered table of entity and maker
 * pairs; the first row whose entity matches builds the snapshot. The store enters through the
 * virtual methods of one process-wide instance, other callers through the static ones, and both
 * end in the same table walk. The store can also ask which relationship paths the snapshots of an
 * entity will read. The ordering of mixed lists stands apart from the table: it ranks by the C++
 * class of the snapshots, not by their entity.
 */
#include "intermediary/BXFactory.h"

#include "intermediary/BXAlarm.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXBeacon.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXLocation.h"
#include "intermediary/BXLocationBookmark.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXSmartFilter.h"
#include "intermediary/BXSyncAccount.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXTask.h"
#include "intermediary/BXTemplate.h"
#include "platform/base/CallStack.h"
#include "platform/base/Log.h"

#include <QStringList>
#include <atomic>
#include <functional>

using km::ostore::ManagedObject;

namespace {

using Maker = std::function<BXIntermediaryObjectPtr(ManagedObject *, bool)>;

// One row of the table. The entity is tested with isKindOfEntity, so a row also takes objects of
// its subentities.
struct Mapping {
    QString entity;
    Maker make;
};

// The row for a snapshot class that uses the inherited template creator. BXProject is created
// through its own initWithManagedObject, so its row is written out by hand.
template <class T>
Mapping mapping(const char *entity)
{
    return {QString::fromLatin1(entity),
            [](ManagedObject *o, bool prefetch) { return BXIntermediaryObject::initWithManagedObject<T>(o, prefetch); }};
}

// Built on first use and shared from then on. A new row must stand before any row whose entity is
// a parent of its own, or the parent's maker takes the object.
const QList<Mapping> &classMap()
{
    static const QList<Mapping> map = {
        mapping<BXTemplate>("KMTemplate"),
        mapping<BXEvent>("KMCalEvent"),
        {QStringLiteral("KMProject"), [](ManagedObject *o, bool p) { return BXIntermediaryObjectPtr(BXProject::initWithManagedObject(o, p)); }},
        mapping<BXTask>("KMCalTask"),
        mapping<BXNote>("KMCalNote"),
        mapping<BXCalendar>("KMCalCalendar"),
        mapping<BXTag>("KMTag"),
        mapping<BXContext>("KMContext"),
        mapping<BXSyncAccount>("KMSyncAccount"),
        mapping<BXRecurrenceRule>("KMCalRecurrenceRule"),
        mapping<BXAlarm>("KMCalAlarm"),
        mapping<BXLocationBookmark>("KMLocationBookmark"),
        mapping<BXLocation>("KMLocation"),
        mapping<BXSmartFilter>("KMSmartGroup"),
        mapping<BXAttendee>("KMCalAttendee"),
        mapping<BXBeacon>("KMBeacon"),
    };
    return map;
}

// Shared by all threads and never reset, so the stack is logged once per process.
std::atomic<bool> g_stackLogged{false};

// The address of this one instance is also what unregisterFactory() compares with.
BXFactory &processFactory()
{
    static BXFactory factory;
    return factory;
}

// 0 event, 1 task, 2 note, -1 none of them.
int kindOf(const BXIntermediaryObject &o)
{
    // The numbers serve as sort rank and as the switch cases of compareBXItemsByKind, so both must
    // change together.
    if (dynamic_cast<const BXEvent *>(&o))
        return 0;
    if (dynamic_cast<const BXTask *>(&o))
        return 1;
    if (dynamic_cast<const BXNote *>(&o))
        return 2;
    return -1;
}

} // namespace

BXIntermediaryObjectPtr BXFactory::BXObjectForManagedObjectPreFetchRelationships(ManagedObject *object,
                                                                                bool preFetchRelationships)
{
    if (!object)
        return nullptr;
    for (const Mapping &m : classMap())
        if (object->isKindOfEntity(m.entity))
            return m.make(object, preFetchRelationships);
    KM_LOG_ERROR(QStringLiteral("Invalid Managed Object type (%1) passed to %2")
                     .arg(object->entity() ? object->entity()->name() : QStringLiteral("(no entity)"),
                          QStringLiteral("+[BXFactory BXObjectForManagedObject:preFetchRelationships:]")));
    // exchange() hands back the old value, so of several threads failing at once only one sees
    // false and logs.
    if (!g_stackLogged.exchange(true))
        KM_LOG_ERROR(km::callStackText(48));
    return nullptr;
}

QStringList BXFactory::mappedEntities()
{
    QStringList names;
    for (const Mapping &m : classMap())
        names << m.entity;
    return names;
}

km::store::BXObjectPtr BXFactory::BXObjectForManagedObject(ManagedObject *object, bool preFetchRelationships)
{
    return BXObjectForManagedObjectPreFetchRelationships(object, preFetchRelationships);
}

QStringList BXFactory::relationshipKeyPathsReadBySnapshots(const km::ostore::EntityDesc *entity,
                                                           bool preFetchRelationships) const
{
    if (!entity)
        return {};
    // What the property reads (colour from tags, participation from attendees, the root's values of
    // an occurrence), then what loading the relationships adds.
    QStringList paths;
    // isKindOf also accepts subentities. For a note with prefetching the result is tags, calendar,
    // calendar.syncAccounts, alarms, notesInfo, locations and project.
    const bool event = entity->isKindOf(u"KMCalEvent"), task = entity->isKindOf(u"KMCalTask");
    if (event)
        paths = {QStringLiteral("tags"), QStringLiteral("attendees"), QStringLiteral("calendar"),
                 QStringLiteral("rootItem"), QStringLiteral("exceptionRoot")};
    else if (task)
        paths = {QStringLiteral("tags"), QStringLiteral("calendar"), QStringLiteral("rootItem"),
                 QStringLiteral("parentTask"), QStringLiteral("project")};
    else if (entity->isKindOf(u"KMCalNote"))
        paths = {QStringLiteral("tags"), QStringLiteral("calendar")};
    // An entity that is neither event, task nor note leaves here with an empty list, even when
    // prefetching is asked for.
    if (!preFetchRelationships || paths.isEmpty())
        return paths;
    paths << QStringLiteral("calendar.syncAccounts") << QStringLiteral("alarms") << QStringLiteral("notesInfo")
          << QStringLiteral("locations");
    if (event || task)
        paths << QStringLiteral("recurrenceRule") << QStringLiteral("recurrenceRule.nthWeekDaysOfTheMonth");
    if (event)
        paths << QStringLiteral("organizer");
    // A task already has "project" in its first list, so only events and notes add it here.
    if (task)
        paths << QStringLiteral("context") << QStringLiteral("parentTask.tags") << QStringLiteral("subTasks")
              << QStringLiteral("subTasks.tags");
    else
        paths << QStringLiteral("project");
    return paths;
}

void BXFactory::registerFactory() { km::store::IBXFactory::setRegistered(&processFactory()); }

void BXFactory::unregisterFactory()
{
    // A factory that someone else has installed since stays in place.
    if (km::store::IBXFactory::registered() == &processFactory())
        km::store::IBXFactory::setRegistered(nullptr);
}

int compareBXItemsByKind(const BXIntermediaryObject &a, const BXIntermediaryObject &b, KMTaskOrderTag context)
{
    const int ka = kindOf(a), kb = kindOf(b);
    if (ka < 0)
        return -1;
    if (kb < 0)
        return 1;
    // An event against a note compares 0 with 2 and gives -1; swapped it gives 1.
    if (ka != kb)
        return ka < kb ? -1 : 1;
    // Both items are of one kind from here on, which the static_casts rely on.
    switch (ka) {
    case 0: return compareBXEventsByStartTime(static_cast<const BXEvent &>(a), static_cast<const BXEvent &>(b));
    case 1: return compareBXTasksByDueDate(static_cast<const BXTask &>(a), static_cast<const BXTask &>(b), context);
    default: return compareBXNotesByPinnedDate(static_cast<const BXNote &>(a), static_cast<const BXNote &>(b), context);
    }
}
