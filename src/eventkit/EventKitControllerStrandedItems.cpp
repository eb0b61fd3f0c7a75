// Events and tasks left under a mirrored calendar or list without a file: written to its folder,
// or moved to the program's own default calendar when the folder does not take them, so that
// nothing typed stays as a row that no view shows.
#include "eventkit/EventKitController.h"

#include <functional>

#include "eventkit/KMCalEventEK.h"
#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <functional>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Accepts calendars that can take over a stranded event. Null and objects of other classes fail
// the cast. Mirrors of system calendars are refused, since an event put there would need a file
// again, and so are travel calendars and those that cannot be edited.
bool isOwnEventCalendar(KMCalCalendarStore *store, ManagedObject *calendar)
{
    const auto *own = dynamic_cast<KMCalCalendar *>(calendar);
    return own && !own->isDeleted() && !own->isKindOfEntity(u"KMCalCalendarEK") && !own->isTravelCalendar() &&
           KMCalCalendarStoreDefaultCalendars::isEditableDefault(store, own);
}

// The default event calendar when it is one of the program's own, else the first own calendar
// that can take events (the sample calendar made when there is none).
ManagedObject *ownDefaultEventCalendar(KMCalCalendarStore *store)
{
    using Defaults = KMCalCalendarStoreDefaultCalendars;
    if (ManagedObject *calendar = Defaults::defaultEventCalendar(store); isOwnEventCalendar(store, calendar))
        return calendar;
    // Used twice, before and after the sample calendars are made, so both searches follow the same
    // rule. Null after the second search means that there is nowhere to put the event, and callers
    // have to handle that.
    const auto first = [store]() -> ManagedObject * {
        KMFetchRequest request(QStringLiteral("KMCalCalendar"));
        for (const ObjectRef<> &calendar : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
            if (isOwnEventCalendar(store, calendar.get()))
                return calendar.get();
        return nullptr;
    };
    if (ManagedObject *calendar = first())
        return calendar;
    // Reached only when no own calendar qualifies, so a user who has one does not get sample
    // calendars from a repair.
    Defaults::createSampleCalendars(store);
    return first();
}

// The program's own task calendar for tasks that leave the reminder lists: the default task
// calendar unless that is the reminder lists' own, else the built-in task calendar.
ManagedObject *ownDefaultTaskCalendar(KMCalCalendarStore *store)
{
    using Defaults = KMCalCalendarStoreDefaultCalendars;
    ManagedObject *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
    // The built-in reminder calendar is ruled out even if it is the user's default: a task moved
    // there would still belong to the reminder side that it is meant to leave.
    if (ManagedObject *calendar = Defaults::defaultTaskCalendar(store);
        calendar && calendar != reminders && !calendar->isDeleted() && !calendar->isKindOfEntity(u"KMCalCalendarEK"))
        return calendar;
    return KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store);
}

bool isTaskRow(const ManagedObject *row)
{
    // Compares the exact entity name, so rows of entities derived from KMCalTask do not pass,
    // which a cast to the class would let through.
    return row && row->entity()->name() == QLatin1String("KMCalTask");
}

// Saved tasks without a file that belong to the reminder side: marked as reminders, or in a list
// mirror. (A new task not saved yet is an edit in progress, not stranded.)
ObjectList strandedTasks(KMCalCalendarStore *store)
{
    ObjectList found;
    // A task that is marked as a reminder and also sits in a mirrored list is found by both kinds
    // of query below. The contains() test keeps it in the result once, so it is not written to its
    // folder twice.
    const auto add = [&found](const ObjectList &rows) {
        for (const ObjectRef<> &row : rows)
            if (isTaskRow(row.get()) && !row->isDeleted() && !row->isInserted() && !found.contains(row))
                found << row;
    };
    // The brackets matter because the text is joined to another condition with AND, which binds
    // tighter than OR. Without them, any task with an empty identifier would match, whatever its
    // mark or project.
    static const QString kNoFile = QStringLiteral("(externalIdentifier == nil OR externalIdentifier == '')");
    KMFetchRequest marked(QStringLiteral("KMCalTask"));
    marked.includesSubentities = false;
    marked.predicate = km::pred::Predicate::parse(QStringLiteral("externalTypeInteger == 1 AND ") + kNoFile, {});
    add(KMCalCalendarStoreFetching::objectsForFetchRequest(store, &marked));
    KMFetchRequest lists(KMProjectEK::kEntityName);
    // One query per list mirror. It finds tasks that were put into a reminder list but do not
    // carry the mark that the first query looks for.
    for (const ObjectRef<> &list : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &lists)) {
        KMFetchRequest inList(QStringLiteral("KMCalTask"));
        inList.includesSubentities = false;
        inList.predicate =
            km::pred::Predicate::parse(QStringLiteral("project == %@ AND ") + kNoFile, {KMCalCalendarStoreFetchRequests::object(list.get())});
        add(KMCalCalendarStoreFetching::objectsForFetchRequest(store, &inList));
    }
    return found;
}

// The end of a repair: the written rows saved, the store's mark put back, what could not be written
// moved to the program's own calendar by `move`, and the moved named in one notification. Returns
// how many were moved.
int finishRepair(KMCalCalendarStore *store, bool wasMarked, const QString &what, const QString &alertIdentifier,
                 const QString &alertTitle, const std::function<QStringList(QString *movedTo)> &move)
{
    // This save comes while the store is still marked as the controller's, since the rows were
    // written on behalf of the reminder or event side. The mark is put back before `move`, which
    // sets its own for the copies and moved rows.
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("EventKitController: the repaired %1 could not be saved: %2").arg(what, error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    QString movedTo;
    const QStringList moved = move(&movedTo);
    // Without moved items there is no notification, so a repair that could write everything stays
    // silent.
    if (!moved.isEmpty()) {
        km::unotify::UserNotification alert;
        alert.identifier = alertIdentifier;
        alert.title = alertTitle;
        alert.informativeText = EventKitController::movedEventsText(moved, movedTo);
        KM_LOG_WARN(QStringLiteral("EventKitController: %1: %2").arg(alert.title, alert.informativeText));
        // The centre may be missing. The text has already gone to the log above, so the names of
        // the moved items are not lost.
        if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
            center->deliverNotification(alert);
    }
    return int(moved.size());
}

} // namespace

// Moves by copying: a mirrored event is a row of another entity than the program's own, so a new
// KMCalEvent is filled and the old row deleted. Nothing is saved here; the caller does that. Null
// means that nothing was moved.
ManagedObject *EventKitController::moveStrandedEventToOwnCalendar(ManagedObject *row, KMCalCalendarStore *store)
{
    auto *event = dynamic_cast<KMCalEvent *>(row);
    km::ostore::Context *context = store ? store->managedObjectContext() : nullptr;
    // The calendar is looked up before anything is inserted. If there is none, the old row stays
    // untouched and no half-filled copy is left behind.
    ManagedObject *calendar = context && event ? ownDefaultEventCalendar(store) : nullptr;
    if (!calendar)
        return nullptr;
    ObjectRef<KMCalEvent> copy = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    if (!copy)
        return nullptr;
    copy->copyEventDataFromEvent(event, true);
    copy->setToOne(u"calendar", calendar);
    // The copy becomes its own root, so that it does not lean on the row that is deleted next.
    copy->setToOne(u"rootItem", copy.get());
    // Deletion comes last because the copy is filled from this row.
    context->deleteObject(event);
    return copy.get();
}

// Builds the notification text. The titles Lunch and Call with the calendar Home give: Kept in
// “Home”: “Lunch”, “Call”. The tasks' repair uses it too, through finishRepair. No titles give an
// empty text.
QString EventKitController::movedEventsText(const QStringList &titles, const QString &calendarTitle)
{
    if (titles.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &title : titles)
        quoted << QStringLiteral("\u201C%1\u201D").arg(title);
    // Both values go in through one arg() call, which replaces the placeholders in a single pass.
    // With two chained calls, a calendar title containing %2 would be taken for the second
    // placeholder.
    return KMLocalizedString(QStringLiteral("Kept in %1: %2"))
        .arg(QStringLiteral("\u201C%1\u201D").arg(calendarTitle), quoted.join(QStringLiteral(", ")));
}

QStringList EventKitController::moveStrandedEventsToOwnCalendar(const ObjectList &rows, KMCalCalendarStore *store,
                                                                QString *calendarTitle)
{
    QStringList moved;
    if (!store)
        return moved;
    // The copies are the program's own events: saved as any other edit, for sync too.
    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(false);
    for (const ObjectRef<> &row : rows) {
        if (!row || row->isDeleted())
            continue;
        // Read before the move, which deletes the row.
        const QString title = row->value(u"title").toString();
        ManagedObject *copy = moveStrandedEventToOwnCalendar(row.get(), store);
        // One event that cannot be moved does not stop the others. It stays where it is and is
        // missing from the returned titles, so the notification does not claim it.
        if (!copy) {
            KM_LOG_ERROR(QStringLiteral("EventKitController: the event \u201C%1\u201D has no calendar to go to").arg(title));
            continue;
        }
        moved << title;
        // Read from the copy itself, so it names the calendar the event really went to. If nothing
        // is moved, the caller's text is left unchanged.
        if (calendarTitle)
            *calendarTitle = copy->toOne(u"calendar")->value(u"title").toString();
    }
    // All copies and deletions share one save, made before the mark is put back. Restored earlier,
    // a set mark would make them look like the controller's own changes.
    if (!moved.isEmpty())
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("EventKitController: the moved events could not be saved: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    return moved;
}

// Finds mirrored events without a file, tries to write each to its system calendar, and moves
// those that are refused. With three such rows, of which two are written and one is refused but
// has a calendar to go to, the result is written 2 and moved 1.
EventKitController::StrandedRepair EventKitController::repairStrandedItemsUsingStore(KMCalCalendarStore *store)
{
    StrandedRepair result;
    // Without a store, or with event support off, the counts stay at their defaults and no row is
    // touched, so nothing is moved away merely because writing is not possible just then.
    if (!store || !m_eventKitStore || !enabledEvents())
        return result;
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    request.predicate = km::pred::Predicate::parse(u"externalIdentifier == nil OR externalIdentifier == ''", {});
    const ObjectList rows = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    if (rows.isEmpty())
        return result;

    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    // Refused rows are collected and not moved inside the loop, because the move needs the store's
    // mark off while the writing here needs it on.
    ObjectList refused;
    for (const ObjectRef<> &ref : rows) {
        auto *event = dynamic_cast<KMCalEventEK *>(ref.get());
        if (!event || event->isDeleted())
            continue;
        auto *mirror = dynamic_cast<KMCalCalendarEK *>(event->toOne(u"calendar"));
        km::Error error;
        // The tests run from left to right, so no write is tried when the mirror or its system
        // calendar is missing. A write that reports success still counts as refused if the event
        // has no identifier afterwards, since the next repair would find it again.
        if (mirror && mirror->ekCalendar() &&
            event->saveChangesToEKStoreSpanCommit(m_eventKitStore.get(), km::syscal::EKSpanFutureEvents, true, &error) &&
            !event->externalIdentifier().isEmpty()) {
            KM_LOG_INFO(QStringLiteral("EventKitController: wrote the stranded event \u201C%1\u201D to %2")
                            .arg(event->title(), mirror->title()));
            ++result.written;
            continue;
        }
        // An error that is still null means that no write was tried or that it gave no reason; the
        // log then names the missing calendar.
        KM_LOG_WARN(QStringLiteral("EventKitController: the stranded event \u201C%1\u201D could not be written: %2")
                        .arg(event->title(), error.isNull() ? QStringLiteral("its calendar is gone") : error.toString()));
        refused << ref;
    }
    // The lambda runs inside finishRepair, after the written rows are saved, and fills in the
    // calendar title that the notification shows.
    result.moved = finishRepair(store, wasMarked, QStringLiteral("events"), kStrandedItemsMovedAlertIdentifier,
                                KMLocalizedString(QStringLiteral("Events could not be written to their system calendar")),
                                [&](QString *movedTo) { return moveStrandedEventsToOwnCalendar(refused, store, movedTo); });
    return result;
}

// Unlike events, tasks are moved in place: both sides use the same KMCalTask entity, so the row
// keeps its identity and just its reminder data, calendar and project change.
QStringList EventKitController::moveStrandedTasksToOwnCalendar(const ObjectList &tasks, KMCalCalendarStore *store,
                                                               QString *calendarTitle)
{
    QStringList moved;
    if (!store || tasks.isEmpty())
        return moved;
    ManagedObject *calendar = ownDefaultTaskCalendar(store);
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store);
    // The inbox may itself be a mirrored reminder list. Putting the tasks there would leave them
    // stranded again, so in that case they end up with no project.
    if (inbox && inbox->entity()->name() == KMProjectEK::kEntityName)
        inbox = nullptr;
    // Moved as the user's own edit: the program's sync takes the tasks from here.
    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(false);
    for (const ObjectRef<> &row : tasks) {
        auto *task = dynamic_cast<KMCalTask *>(row.get());
        if (!task || task->isDeleted())
            continue;
        if (!calendar) {
            KM_LOG_ERROR(QStringLiteral("EventKitController: the task \u201C%1\u201D has no calendar to go to").arg(task->title()));
            continue;
        }
        // The mark has to go and, further down, the project has to change, because strandedTasks
        // finds tasks by either one. If one of them stayed, the next repair would pick the task up
        // again.
        task->clearAllReferencesToEKReminder();
        task->setIsEKReminder(false);
        task->setToOne(u"calendar", calendar);
        task->setToOne(u"project", inbox);
        moved << task->title();
    }
    // Set even when no task was moved; finishRepair reads it only when the list of titles is not
    // empty.
    if (calendarTitle && calendar)
        *calendarTitle = calendar->value(u"title").toString();
    if (!moved.isEmpty())
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("EventKitController: the moved tasks could not be saved: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    return moved;
}

// The counterpart for tasks: it writes them to their reminder list and moves those that are
// refused. The completion block of the cache update calls it at most once per run, after the lists
// have been mirrored, so that a task's list has had the chance to get its row.
EventKitController::StrandedRepair EventKitController::repairStrandedTasksUsingStore(KMCalCalendarStore *store)
{
    StrandedRepair result;
    // Only with access settled and granted: a save before that is held, not written.
    if (!store || !m_eventKitReminderStore || !enabledReminders() ||
        m_ekAuthorizationStatusReminder.load() != km::syscal::EKAuthorizationStatusAuthorized)
        return result;
    const ObjectList rows = strandedTasks(store);
    if (rows.isEmpty())
        return result;

    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    ObjectList refused;
    for (const ObjectRef<> &ref : rows) {
        auto *task = dynamic_cast<KMCalTask *>(ref.get());
        if (!task)
            continue;
        // Tasks found through their list may lack this mark, so it is set before the write. Those
        // that are refused lose it again in moveStrandedTasksToOwnCalendar.
        task->setIsEKReminder(true);
        const km::Error error =
            KMCalTaskEKReminderAdditions(*task).saveChangesToEKStoreCommit(m_eventKitReminderStore.get(), true);
        const QString list = task->project() ? task->project()->title() : QString();
        // As with events, no error is not enough: without an identifier the task has no file and
        // is still stranded, so it counts as refused.
        if (error.isNull() && !task->value(u"externalIdentifier").toString().isEmpty()) {
            KM_LOG_INFO(QStringLiteral("EventKitController: wrote the stranded task \u201C%1\u201D to %2").arg(task->title(), list));
            ++result.written;
            continue;
        }
        KM_LOG_WARN(QStringLiteral("EventKitController: the stranded task \u201C%1\u201D could not be written: %2")
                        .arg(task->title(), error.isNull() ? QStringLiteral("its list is gone") : error.toString()));
        // A refused task is kept aside until the loop is done and moved by finishRepair, after the
        // written ones are saved and the store's mark is back to its earlier value.
        refused << ref;
    }
    result.moved = finishRepair(store, wasMarked, QStringLiteral("tasks"), kStrandedTasksMovedAlertIdentifier,
                                KMLocalizedString(QStringLiteral("Tasks could not be written to their system calendar")),
                                [&](QString *movedTo) { return moveStrandedTasksToOwnCalendar(refused, store, movedTo); });
    return result;
}
