/*
 * Turns a store change notification into what its receivers need: a count, the class names
 * involved, updated sets of store objects, or a map of snapshot changes. The functions are static
 * and keep no state between calls. Both methods that update a view first rewrite the user info so
 * that a repeating root whose first occurrence was replaced counts as deleted, then go through
 * updated, deleted and inserted objects in that order. Updated calendars are set aside on the way
 * and looked at last, as a fallback when the other objects gave no change.
 */
#include "store/KMCalCalendarStoreChangeReading.h"

#include "foundation/TornelNSSetAdditions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMProject.h"
#include "model/KMUIDProtocol.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/AlmanderIDSet.h"

#include <array>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::Predicate;
using km::store::BXObjectList;
using km::store::BXObjectPtr;

namespace
{

enum class Kind { None, Event, Task, Note, Calendar };

// Sorts by entity, with derived entities counting for their base. Templates are a kind of event or
// task too, so each needs its own test inside the branch to end up as None and stay out of views.
Kind kindOf(const ManagedObject *o)
{
    if (o->isKindOfEntity(u"KMCalEvent"))
        return o->isKindOfEntity(u"KMCalEventTemplate") ? Kind::None : Kind::Event;
    if (o->isKindOfEntity(u"KMCalTask"))
        return o->isKindOfEntity(u"KMCalTaskTemplate") ? Kind::None : Kind::Task;
    if (o->isKindOfEntity(u"KMCalNote"))
        return Kind::Note;
    if (o->isKindOfEntity(u"KMCalCalendar"))
        return Kind::Calendar;
    return Kind::None;
}

// Such an exception stands for an occurrence that was removed from its series, so both update
// methods keep it out of a view even when the predicate matches.
bool isDeletedException(const ManagedObject *o)
{
    const auto *exception = dynamic_cast<const KMCalEventException *>(o);
    return exception && exception->isDeletedException();
}

bool matches(const Predicate &p, ManagedObject *o)
{
    return !p.isNull() && p.evaluate(QVariant::fromValue(ObjectRef<>(o)));
}

// A missing key or a value of another type gives an empty list, so callers loop over the result
// without testing for the key.
ObjectList objectsOf(const QVariantMap &userInfo, const QString &key)
{
    return userInfo.value(key).value<ObjectList>();
}

QList<AlmanderID> deletedIDsOf(const QVariantMap &userInfo)
{
    return userInfo.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
}

// A null notification passes without a log line, as there is no name to report.
void warnInvalid(const char *operation, const km::Notification *n)
{
    if (n)
        KM_LOG_WARN(QStringLiteral("Invalid notification type passed to %1: %2")
                        .arg(QLatin1String(operation), n->name));
}

// A plain repeating root with an exception for the occurrence at its own start.
bool firstOccurrenceWasReplaced(const ManagedObject *o)
{
    // The entity name is compared exactly, so derived entities such as occurrences and exceptions
    // do not qualify.
    if (o->entity()->name() != QLatin1String("KMCalEvent"))
        return false;
    const auto *event = dynamic_cast<const KMCalEvent *>(o);
    if (!event || !event->hasRecurrence() || !event->isRootEvent())
        return false;
    const auto start = event->startDate();
    for (const auto &e : event->exceptions()) {
        const auto *exception = dynamic_cast<const KMCalEventException *>(e.get());
        // For a series starting on 3 March at 9:00, an exception whose original date is 3 March at
        // 9:00 answers true, even if it was moved to another hour; one for 10 March does not.
        if (exception && exception->originalOccurrenceDate() == start)
            return true;
    }
    return false;
}

// Whether a snapshot of the list carries the identifier.
bool isShown(const BXObjectList &shown, const AlmanderID &id)
{
    // A null identifier would otherwise equal a snapshot whose own identifier is null.
    if (id.isNull())
        return false;
    for (const auto &s : shown)
        if (s && s->identifier() == id)
            return true;
    return false;
}

// A snapshot carries no entity, so the type name in its identifier is looked up in the model.
// Without a model, or with a type the model does not know, the answer is false.
bool isEventSnapshot(const BXObjectPtr &s)
{
    const auto model = KMCalCalendarStore::managedObjectModel();
    const auto *entity = model ? model->entity(s->identifier().objectType()) : nullptr;
    return entity && entity->isKindOf(u"KMCalEvent");
}

// The snapshot sets of the result being built.
struct BXChanges {
    BXObjectList updated, inserted;
    QList<AlmanderID> deleted;
    AlmanderIDSet deletedSeen;

    // The set filters repeats while the list keeps the order of arrival. The same identifier can
    // come in twice, once from an updated object that stopped matching and once from the deleted
    // identifiers.
    void addDeleted(const AlmanderID &id)
    {
        if (deletedSeen.insert(id))
            deleted << id;
    }
    bool isEmpty() const { return updated.isEmpty() && inserted.isEmpty() && deleted.isEmpty(); }
};

} // namespace

bool KMCalCalendarStoreChangeReading::isStoreChangeNotification(const km::Notification *n)
{
    return n && n->name == KMCalendarStoreChangedNotification;
}

// Considers the updated objects alone; an inserted root is left where it is. The moved roots go
// into both the deleted objects and the deleted identifiers, because the method for object sets
// reads the former and the one for snapshots the latter.
QVariantMap
KMCalCalendarStoreChangeReading::userInfoTreatingRootEventsWithExceptionsAsDeleted(const km::Notification &n)
{
    const QVariantMap &u = n.userInfo;
    const ObjectList updated = objectsOf(u, NSUpdatedObjectsKey);
    ObjectList replaced;
    for (const auto &o : updated)
        if (o && firstOccurrenceWasReplaced(o.get()))
            replaced << o;
    if (replaced.isEmpty())
        return u;

    ObjectList deleted = objectsOf(u, NSDeletedObjectsKey);
    ObjectList stillUpdated;
    // Null entries stay in the updated list, so readers of the result still have to test for them.
    for (const auto &o : updated)
        if (!replaced.contains(o))
            stillUpdated << o;
    QList<AlmanderID> deletedIDs = deletedIDsOf(u);
    for (const auto &o : replaced) {
        // The root may have been listed as deleted already, or more than once as updated; both
        // tests keep it from appearing twice.
        if (!deleted.contains(o))
            deleted << o;
        const auto *uidObject = dynamic_cast<const KMUIDProtocol *>(o.get());
        const AlmanderID id = AlmanderID::AlmanderIDWrapperForManagedObjectID(
            o->objectID(), uidObject ? uidObject->uid() : QString());
        if (!deletedIDs.contains(id))
            deletedIDs << id;
    }
    // The copy carries over the inserted objects and any further keys unchanged.
    QVariantMap out = u;
    out.insert(NSDeletedObjectsKey, QVariant::fromValue(deleted));
    out.insert(NSUpdatedObjectsKey, QVariant::fromValue(stillUpdated));
    out.insert(KMDeletedObjectIDsKey, QVariant::fromValue(deletedIDs));
    return out;
}

qint64 KMCalCalendarStoreChangeReading::CountOfObjectsModifiedInNotification(const km::Notification *n)
{
    if (!isStoreChangeNotification(n)) {
        warnInvalid("CountOfObjectsModifiedInNotification:", n);
        return 0;
    }
    // Works on the user info as posted, so a root whose first occurrence was replaced counts once,
    // as updated. Two inserted objects, three updated ones and one deleted identifier give 6; an
    // object listed as both inserted and updated counts twice.
    return objectsOf(n->userInfo, NSInsertedObjectsKey).size() +
           objectsOf(n->userInfo, NSUpdatedObjectsKey).size() + deletedIDsOf(n->userInfo).size();
}

QSet<QString> KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(
    const km::Notification *n, const std::optional<QStringList> &limitingTo)
{
    if (!isStoreChangeNotification(n)) {
        warnInvalid("ObjectTypesModifiedInNotification:", n);
        return {};
    }
    // This copy of the limit is used up during the scan: each name found is removed from it, and
    // an empty set means nothing is left to look for.
    std::optional<QSet<QString>> wanted;
    if (limitingTo)
        wanted = QSet<QString>(limitingTo->begin(), limitingTo->end());
    QSet<QString> found;
    // False once every class of the limit was found.
    auto note = [&](const QString &className) {
        // Tested at the start of a call, so the scan ends at the object after the last hit. With
        // the limit "KMCalTask" the first task empties the set and the next object stops the loop.
        // An empty limit stops at the first object with an empty result.
        if (wanted && wanted->isEmpty())
            return false;
        if (!wanted)
            found.insert(className);
        else if (wanted->remove(className))
            found.insert(className);
        return true;
    };
    for (const QString &key : {NSUpdatedObjectsKey, NSInsertedObjectsKey})
        for (const auto &o : objectsOf(n->userInfo, key))
            if (o && !note(o->entity()->name()))
                return found;
    // Deleted objects are read through their identifiers, which carry the class name without the
    // object.
    for (const AlmanderID &id : deletedIDsOf(n->userInfo))
        if (!note(id.objectType()))
            return found;
    return found;
}

// Changes the three sets in place and reports a kind when a member was added, updated or removed.
// An object that is both updated and deleted ends up removed, since deletions are applied after
// updates; an inserted match is added after both.
QStringList KMCalCalendarStoreChangeReading::
    UpdateEventSetAndTaskSetAndNoteSetWithNotificationForEventPredicateAndTaskPredicateAndNotePredicate(
        ObjectSet &events, ObjectSet &tasks, ObjectSet &notes, const km::Notification *n,
        const Predicate &eventPredicate, const Predicate &taskPredicate, const Predicate &notePredicate)
{
    // The sets stay untouched, and unlike in the counting methods nothing is logged.
    if (!isStoreChangeNotification(n))
        return {};
    const QVariantMap u = userInfoTreatingRootEventsWithExceptionsAsDeleted(*n);
    bool eventChanged = false, taskChanged = false, noteChanged = false;
    ObjectList calendars;
    auto noteSizes = [&] { return std::array{events.size(), tasks.size(), notes.size()}; };
    // Catches removals, which set no flag themselves: if one of 5 events stops matching, 4 differs
    // from 5. When one leaves and another joins, the sizes are equal, but add has already raised
    // the flag.
    auto flagResized = [&](const std::array<qsizetype, 3> &before) {
        eventChanged |= events.size() != before[0];
        taskChanged |= tasks.size() != before[1];
        noteChanged |= notes.size() != before[2];
    };
    // Adds a match, flagging its kind even when it was there already.
    auto add = [](ObjectSet &set, bool &flag, const Predicate &p, const ObjectRef<> &o) {
        if (!matches(p, o.get()))
            return false;
        set.insert(o);
        // A member that was updated does not alter the size of the set, so the flag has to be
        // raised here for the view to redraw it.
        flag = true;
        return true;
    };
    // The same, and drops a non-match.
    auto place = [&add](ObjectSet &set, bool &flag, const Predicate &p, const ObjectRef<> &o) {
        if (!add(set, flag, p, o))
            set.remove(o);
    };

    if (u.contains(NSUpdatedObjectsKey)) {
        const auto before = noteSizes();
        for (const auto &o : objectsOf(u, NSUpdatedObjectsKey)) {
            if (!o)
                continue;
            switch (kindOf(o.get())) {
            case Kind::Event:
                // Tested before the predicate, which might still match the exception.
                if (isDeletedException(o.get()))
                    events.remove(o);
                else
                    place(events, eventChanged, eventPredicate, o);
                break;
            case Kind::Task:
                place(tasks, taskChanged, taskPredicate, o);
                break;
            case Kind::Note:
                place(notes, noteChanged, notePredicate, o);
                break;
            case Kind::Calendar:
                // Calendars belong to none of the sets; they are kept for the check after the
                // inserted objects.
                calendars << o;
                break;
            case Kind::None:
                break;
            }
        }
        flagResized(before);
    }

    if (u.contains(NSDeletedObjectsKey)) {
        const auto before = noteSizes();
        for (const auto &o : objectsOf(u, NSDeletedObjectsKey)) {
            // The object is taken out of all three sets without asking for its kind; removing one
            // that is not in a set does nothing.
            events.remove(o);
            tasks.remove(o);
            notes.remove(o);
        }
        flagResized(before);
    }

    for (const auto &o : objectsOf(u, NSInsertedObjectsKey)) {
        if (!o)
            continue;
        switch (kindOf(o.get())) {
        case Kind::Event: {
            // A new series root shows through its occurrence rows, not itself.
            const auto *event = dynamic_cast<const KMCalEvent *>(o.get());
            // The root of a new weekly series has a recurrence and none of the three row entities,
            // so it is left out, while its KMCalEventOccurrence rows are added. An event without
            // recurrence passes.
            const bool rowOrSingle =
                !event || !event->hasRecurrence() || o->isKindOfEntity(u"KMCalEventEK") ||
                o->isKindOfEntity(u"KMCalEventOccurrence") || o->isKindOfEntity(u"KMCalEventException");
            // An inserted object that does not match is ignored, not removed, hence add and not
            // place.
            if (rowOrSingle && !isDeletedException(o.get()))
                add(events, eventChanged, eventPredicate, o);
            break;
        }
        case Kind::Task:
            add(tasks, taskChanged, taskPredicate, o);
            break;
        case Kind::Note:
            add(notes, noteChanged, notePredicate, o);
            break;
        case Kind::Calendar:
        case Kind::None:
            break;
        }
    }

    // A changed calendar can alter how its events look without any event being updated. One member
    // in such a calendar is enough to report events, and the search is skipped when they are
    // reported anyway.
    if (!eventChanged && !calendars.isEmpty()) {
        // The const view keeps the loop from detaching, and so copying, a shared set.
        for (const auto &e : std::as_const(events)) {
            const auto *item = dynamic_cast<const KMCalEvent *>(e.get());
            const ManagedObject *calendar = item ? item->calendar() : nullptr;
            if (calendar && containsManagedObject(calendars, calendar)) {
                eventChanged = true;
                break;
            }
        }
    }

    QStringList out;
    if (eventChanged)
        out << QStringLiteral("KMCalEvent");
    if (taskChanged)
        out << QStringLiteral("KMCalTask");
    if (noteChanged)
        out << QStringLiteral("KMCalNote");
    return out;
}

// Compares each change with what the view shows now and leaves the items passed in as they are;
// the caller applies the returned map itself.
QVariantMap KMCalCalendarStoreChangeReading::
    ChangesToBXCalendarItemsForNotificationApplyingEventPredicateAndTaskPredicateAndNotePredicate(
        const BXItems &items, const km::Notification *n, const Predicate &eventPredicate,
        const Predicate &taskPredicate, const Predicate &notePredicate)
{
    if (!isStoreChangeNotification(n))
        return {};
    const QVariantMap u = userInfoTreatingRootEventsWithExceptionsAsDeleted(*n);
    // May be null. Then no snapshot can be made and matching objects are left out, while deletions
    // are still reported, as they need identifiers alone.
    km::store::IBXFactory *factory = km::store::IBXFactory::registered();
    BXChanges changes;
    ObjectList calendars;
    const BXObjectList shownEvents = items.value(kEventChangesKey);
    const BXObjectList shownTasks = items.value(kTaskChangesKey);
    const BXObjectList shownNotes = items.value(kNoteChangesKey);

    // Holds references to the caller's predicates and the lists above, so a rule must not outlive
    // this call.
    struct KindRule {
        const Predicate &predicate;
        const BXObjectList &shown;
    };
    auto ruleFor = [&](Kind kind) -> std::optional<KindRule> {
        switch (kind) {
        case Kind::Event:
            return KindRule{eventPredicate, shownEvents};
        case Kind::Task:
            return KindRule{taskPredicate, shownTasks};
        case Kind::Note:
            return KindRule{notePredicate, shownNotes};
        // Calendars and objects of no kind have no rule, which makes the loops below pass over
        // them.
        default:
            return std::nullopt;
        }
    };
    auto snapshotOf = [&](ManagedObject *o) {
        return factory ? factory->BXObjectForManagedObject(o, false) : nullptr;
    };
    auto isMatch = [&](Kind kind, const KindRule &rule, ManagedObject *o) {
        return !(kind == Kind::Event && isDeletedException(o)) && matches(rule.predicate, o);
    };

    for (const auto &o : objectsOf(u, NSUpdatedObjectsKey)) {
        if (!o)
            continue;
        const auto *project = dynamic_cast<const KMProject *>(o.get());
        if (project && project->isInbox())
            continue;
        const Kind kind = kindOf(o.get());
        if (kind == Kind::Calendar) {
            calendars << o;
            continue;
        }
        const auto rule = ruleFor(kind);
        if (!rule)
            continue;
        // Projects go with the tasks: a project the view shows is refreshed, not dropped.
        const AlmanderID id = project ? AlmanderID::AlmanderIDFromProject(o.get(), project->syncCalendar())
                                      : AlmanderID::AlmanderIDFromObject(o.get());
        const bool shown = isShown(rule->shown, id);
        // Four outcomes: a match that is shown is updated, a match not yet shown is inserted, a
        // shown item that no longer matches is deleted, and the rest is ignored. A task that now
        // meets the predicate thus arrives as inserted although the store reported an update.
        if (isMatch(kind, *rule, o.get())) {
            if (BXObjectPtr snapshot = snapshotOf(o.get()))
                (shown ? changes.updated : changes.inserted) << snapshot;
        } else if (shown) {
            changes.addDeleted(id);
        }
    }

    for (const AlmanderID &id : deletedIDsOf(u)) {
        for (const BXObjectList *shown : {&shownEvents, &shownTasks, &shownNotes}) {
            // Identifiers the view does not show are left out, so it is not told to delete items
            // it has never had. One list containing the identifier is enough.
            if (isShown(*shown, id)) {
                changes.addDeleted(id);
                break;
            }
        }
    }

    for (const auto &o : objectsOf(u, NSInsertedObjectsKey)) {
        if (!o)
            continue;
        const Kind kind = kindOf(o.get());
        const auto rule = ruleFor(kind);
        // A non-match needs no deletion here, unlike in the loop over updated objects.
        if (rule && isMatch(kind, *rule, o.get()))
            if (BXObjectPtr snapshot = snapshotOf(o.get()))
                changes.inserted << snapshot;
    }

    // A change of calendars alone (colour, title) refreshes the shown store events in them.
    if (changes.isEmpty() && !calendars.isEmpty()) {
        // Collected as strings, because a snapshot names its calendar by a string identifier.
        QSet<QString> calendarIDs;
        for (const auto &c : calendars)
            calendarIDs.insert(AlmanderID::AlmanderIDFromObject(c.get()).stringValue());
        for (const auto &s : shownEvents) {
            // The null test has to come first, as the others read the snapshot. System calendar
            // items do not belong to a store calendar, and snapshots of other types are skipped.
            if (!s || s->isSystemCalendarItem() || !isEventSnapshot(s) ||
                !calendarIDs.contains(s->calendarIdentifier()))
                continue;
            // A snapshot that cannot be refreshed is left out of the result and is not reported as
            // deleted.
            if (BXObjectPtr fresh = s->refreshedInstance())
                changes.updated << fresh;
        }
    }

    QVariantMap out;
    if (!changes.updated.isEmpty())
        out.insert(NSUpdatedObjectsKey, QVariant::fromValue(changes.updated));
    if (!changes.inserted.isEmpty())
        out.insert(NSInsertedObjectsKey, QVariant::fromValue(changes.inserted));
    // Deletions go out as identifiers alone; the result has no NSDeletedObjectsKey.
    if (!changes.deleted.isEmpty())
        out.insert(KMDeletedObjectIDsKey, QVariant::fromValue(changes.deleted));
    return out;
}
