// Writing back to the system stores: which store takes each object, span mapping, the batch flag,
// the commit of both stores after every database save, deletes with their extra values, and
// reminders held until reminder access is settled.
//
// A failed write, delete or commit is not only logged: the store's save returns it, the user is
// told once per batch (a notification naming the calendars and the reason), and the rows written
// in the batch are brought back to what the files hold (the failed commit has already dropped the
// store's pending overlay), so the database never shows what the files do not.
#include "eventkit/EventKitController.h"

#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/KMCalEventEK.h"
#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalTask.h"
#include "platform/base/CallStack.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <exception>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::syscal::EKEventPtr;
using km::syscal::EKReminderPtr;

namespace {

// Counted in seconds. A reminder asked for at 100.0 is still written at 159.9 and dropped from
// 160.0 on, because the test in _processPendingUnsavedReminders is >=.
constexpr double kHeldReminderLifetime = 60.0;

// Compares the exact entity name, so an object of a sub-entity does not match. A null object, or
// one without an entity, gives false.
bool isEntity(const ManagedObject *object, const char *name)
{
    return object && object->entity() && object->entity()->name() == QLatin1String(name);
}

// The attribute is looked up on the entity before the value is read, so entities without it give
// an empty string. Callers take empty to mean that the object has no counterpart in a system
// store.
QString externalIdentifierOf(const ManagedObject *object)
{
    return object && object->entity()->attribute(u"externalIdentifier")
               ? object->value(u"externalIdentifier").toString()
               : QString();
}

QString titleOf(const ManagedObject *object)
{
    return object && object->entity()->attribute(u"title") ? object->value(u"title").toString() : QString();
}

QString describeObject(const ManagedObject *object)
{
    return object ? QStringLiteral("<%1 \"%2\">").arg(object->entity()->name(), titleOf(object)) : QStringLiteral("(null)");
}

// The title of the calendar a mirror belongs to (the calendar's own for a calendar mirror, the
// list's for a reminder).
QString calendarTitleOf(ManagedObject *mirror)
{
    if (isEntity(mirror, "KMCalCalendarEK") || isEntity(mirror, "KMProjectEK"))
        return titleOf(mirror);
    // A task that is no system reminder falls through to the calendar relationship below. Objects
    // with neither give an empty title, which reportFailedBatch leaves out of the alert.
    if (const auto *task = dynamic_cast<KMCalTask *>(mirror); task && task->isEKReminder())
        return titleOf(task->toOne(u"project"));
    if (mirror && mirror->entity()->relationship(u"calendar"))
        return titleOf(mirror->toOne(u"calendar"));
    return {};
}

// Reminder lists, and tasks that are system reminders, belong to the reminder store.
bool isReminderObject(ManagedObject *object)
{
    if (isEntity(object, "KMProjectEK"))
        return true;
    const auto *task = dynamic_cast<KMCalTask *>(object);
    return task && task->isEKReminder();
}

void removeExtraData(const QString &identifier)
{
    // A mirror that was never written has no identifier and therefore no cache key to remove.
    if (!identifier.isEmpty())
        KMCache::eventKitExtraDataCache()->removeObjectForKey(identifier);
}

void warnOffMainThread(const char *operation)
{
    // Only logs the call stack. The operation still goes ahead on the calling thread.
    if (!km::MainQueue::isCurrent())
        KM_LOG_WARN(QStringLiteral("%1 called from a background thread: \n%2")
                        .arg(QLatin1String(operation), km::callStackText()));
}

km::syscal::EKCalendarPtr reminderListOf(km::syscal::EKEventStore *store, const ManagedObject *project)
{
    // Gives null for a list without an identifier as well as for a missing store, so callers need
    // a single check.
    const QString identifier = externalIdentifierOf(project);
    return identifier.isEmpty() || !store ? nullptr : store->calendarWithIdentifier(identifier);
}

} // namespace

// ---- the batch ----

void EventKitController::recordWrite(ManagedObject *mirror, const km::Error &failure)
{
    if (!mirror)
        return;
    const QString calendar = calendarTitleOf(mirror);
    std::lock_guard lock(m_batchLock);
    // Successful writes are recorded too. The store may accept a save and still fail the later
    // commit, and then these rows must be brought back as well. The title is stored beside the
    // reference so that commitBatch can name the calendar without reading the object again.
    m_batchWrites << WrittenMirror{km::ostore::ObjectRef<>(mirror), calendar};
    if (failure) {
        if (!m_batchFailedCalendars.contains(calendar))
            m_batchFailedCalendars << calendar;
        // The first failure of the batch is the one whose reason the user reads. Later ones only
        // add their calendar to the list.
        if (!m_batchFailure)
            m_batchFailure = failure;
    }
}

// For failures with no row to bring back, such as a calendar, a list or a delete. Only the title
// and the reason enter the batch, so the alert names them but refreshMirrorsFromFiles gets nothing
// for them.
void EventKitController::recordFailure(const QString &calendarTitle, const km::Error &failure)
{
    std::lock_guard lock(m_batchLock);
    if (!m_batchFailedCalendars.contains(calendarTitle))
        m_batchFailedCalendars << calendarTitle;
    if (!m_batchFailure)
        m_batchFailure = failure;
}

void EventKitController::insertObjectsIntoEKStore(const ObjectList &objects)
{
    // Read once, so that all objects of this call are saved in the same mode even if the flag
    // changes meanwhile.
    const bool commit = m_autoCommit.load();
    for (const auto &ref : objects) {
        ManagedObject *object = ref.get();
        if (!object)
            continue;
        KM_LOG_VERBOSE(QStringLiteral("Inserting EK Item: %1").arg(describeObject(object)));
        km::Error error;
        if (auto *event = dynamic_cast<KMCalEventEK *>(object)) {
            // Events go through recordWrite whether or not the save failed, while calendars below
            // are recorded only on failure, since the refresh after a failed batch handles just
            // events and tasks.
            event->saveChangesToEKStoreSpanCommit(m_eventKitStore.get(), km::syscal::EKSpanFutureEvents, commit, &error);
            recordWrite(event, error);
        } else if (auto *calendar = dynamic_cast<KMCalCalendarEK *>(object)) {
            error = calendar->saveChangesToEKStoreCommit(m_eventKitStore.get(), commit);
            if (error)
                recordFailure(calendar->title(), error);
        } else if (isReminderObject(object)) {
            // The result can be ignored here because saveReminderObject records its own failures
            // in the batch.
            saveReminderObject(object, commit);
        } else {
            KM_LOG_ERROR(QStringLiteral("insertObjectsIntoEKStore: %1 objects have no system counterpart")
                             .arg(object->entity()->name()));
            // Skips the flag below, as nothing was handed to a store for this object.
            continue;
        }
        // The flag does not decide whether commitBatch commits. It decides whether a successful
        // commit is followed by the update notification.
        if (!commit)
            m_batchChangesWaitingToCommit = true;
    }
}

void EventKitController::updateCalendar(ManagedObject *object)
{
    auto *calendar = dynamic_cast<KMCalCalendarEK *>(object);
    if (!calendar)
        return;
    if (const km::Error error = calendar->saveChangesToEKStoreCommit(m_eventKitStore.get(), m_autoCommit.load()))
        recordFailure(calendar->title(), error);
    if (!m_autoCommit.load())
        m_batchChangesWaitingToCommit = true;
}

// Saves one event for the given span and returns whether the store took it. On failure the reason
// goes to the caller through error, which may be null, and the row is recorded without a failure
// so that the user is not told twice.
bool EventKitController::updateEventForSpan(ManagedObject *object, int span, km::Error *error)
{
    auto *event = dynamic_cast<KMCalEventEK *>(object);
    if (!event) {
        if (error)
            *error = km::Error::make(kErrorDomain, 1, QStringLiteral("Not a system calendar event"));
        return false;
    }
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: Update Event <%1> for span %2: %3")
                       .arg(event->externalIdentifier())
                       .arg(span)
                       .arg(event->title()));
    km::Error saveError;
    const bool saved =
        event->saveChangesToEKStoreSpanCommit(m_eventKitStore.get(), ekSpanForCalSpan(span), m_autoCommit.load(), &saveError);
    // Makes sure that a false result comes with a reason, even if the save gave none.
    if (!saved && !saveError)
        saveError = km::Error::make(kErrorDomain, 2, QStringLiteral("The event could not be written"));
    // The caller hears of this failure; the batch only brings the row back.
    recordWrite(event);
    if (!m_autoCommit.load())
        m_batchChangesWaitingToCommit = true;
    if (error && !saved)
        *error = saveError;
    return saved;
}

// The result tells the caller whether the row may go: true when the system event was removed or
// there was none to remove, false when the store refused and the row has to stay.
bool EventKitController::deleteEventForSpan(ManagedObject *object, int span)
{
    auto *event = dynamic_cast<KMCalEventEK *>(object);
    if (!event)
        return true;
    // Read before the removal, because it is still needed afterwards as the key of the extra
    // values.
    const QString identifier = event->externalIdentifier();
    const EKEventPtr ek = event->ekEvent();
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: Delete Event <%1> for span %2: %3")
                       .arg(identifier)
                       .arg(span)
                       .arg(ek ? ek->eventIdentifier() : QStringLiteral("(null)")));
    // Already gone from the system calendar: only the row is left to remove.
    if (!ek)
        return true;
    km::Error error;
    if (m_eventKitStore->removeEventSpanCommit(ek, ekSpanForCalSpan(span), m_autoCommit.load(), &error)) {
        // The extra values go only after the store accepted the removal. A refused delete keeps
        // them, since its event stays.
        removeExtraData(identifier);
        if (!m_autoCommit.load())
            m_batchChangesWaitingToCommit = true;
        return true;
    }
    KM_LOG_ERROR(QStringLiteral("EventKitController: %1 delete failed: %2").arg(event->title(), error.toString()));
    // Told now: the row stays, so the save that follows may have nothing to commit.
    reportFailedBatch({calendarTitleOf(event)}, error, {});
    return false;
}

// Removes the system calendar first and its mirror only after that succeeded. If the system
// calendar is already gone, the mirror alone is deleted.
void EventKitController::deleteCalendar(ManagedObject *object, KMCalCalendarStore *store)
{
    auto *mirror = dynamic_cast<KMCalCalendarEK *>(object);
    if (!mirror || !store)
        return;
    // Identifier, title and system calendar are fetched up front, since the mirror may already be
    // deleted from the context when they are used for the log and the cache.
    const QString identifier = mirror->externalIdentifier();
    const QString title = mirror->title();
    const km::syscal::EKCalendarPtr system = mirror->ekCalendar();
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: Delete Calendar <%1>: %2")
                       .arg(identifier, system ? system->title() : QStringLiteral("(null)")));
    km::ostore::Context *context = store->managedObjectContext();
    if (!system) {
        KM_LOG_WARN(QStringLiteral("Attempt to delete an ekCalendar that no longer exists in EventKit"));
        if (context)
            context->deleteObject(mirror);
        return;
    }
    km::Error error;
    if (!m_eventKitStore->removeCalendarCommit(system, m_autoCommit.load(), &error)) {
        // The calendar is still there, so its mirror stays too.
        KM_LOG_ERROR(QStringLiteral("ERROR (EKCalendar): %1 delete failed: %2").arg(title, error.toString()));
        // Held in the batch and told to the user by commitBatch, unlike a refused event delete,
        // which is reported at once.
        recordFailure(title, error);
        return;
    }
    if (context)
        context->deleteObject(mirror);
    KM_LOG_WARN(QStringLiteral("Deleted EKCalendar (%1): %2").arg(system->title(), identifier));
    KM_LOG_WARN(km::callStackText());
    removeExtraData(identifier);
    if (!m_autoCommit.load())
        m_batchChangesWaitingToCommit = true;
}

// Takes over what the batch recorded, commits the event store and then the reminder store, and
// reports any failure of a save or a commit in one alert. With autocommit on, each save has
// committed itself and there is nothing to do here.
km::Error EventKitController::commitBatch()
{
    if (m_autoCommit.load()) {
        KM_LOG_VERBOSE(QStringLiteral("EKController - Skipping call to commitBatch (autocommit)"));
        return {};
    }
    QList<WrittenMirror> written;
    QStringList failedCalendars;
    km::Error failure;
    {
        // The lists are swapped out under the lock and the commits run without it. Writes recorded
        // by other threads meanwhile land in the emptied lists and belong to the next batch.
        std::lock_guard lock(m_batchLock);
        written.swap(m_batchWrites);
        failedCalendars.swap(m_batchFailedCalendars);
        failure = m_batchFailure;
        m_batchFailure = km::Error();
    }
    const bool events = enabledEvents();
    const bool reminders = enabledReminders();
    bool committed = true;
    // Kept apart from committed, which is also true when only reminders are enabled. The update
    // notification is meant for committed events alone.
    bool eventsCommitted = false;
    // With both kinds disabled nothing is committed, but a failure recorded earlier is still
    // reported below.
    if (!events && !reminders) {
        KM_LOG_VERBOSE(QStringLiteral("EKController - Skipping call to commitBatch (events and reminders are disabled)"));
    } else {
        km::Error error;
        const auto commitStore = [&](km::syscal::EKEventStore *store, const char *line) {
            KM_LOG_VERBOSE(QString::fromLatin1(line));
            // An exception from the store counts as a failed commit, so it cannot escape into the
            // database save that led here. An error the store had already set is kept in
            // preference to the exception's text.
            try {
                if (store->commit(&error))
                    return true;
            } catch (const std::exception &e) {
                KM_LOG_ERROR(QStringLiteral("EKController hit exception during commitBatch: %1").arg(QString::fromUtf8(e.what())));
                if (!error)
                    error = km::Error::make(kErrorDomain, 3, QString::fromUtf8(e.what()));
            }
            KM_LOG_ERROR(QStringLiteral("EventKit Commit went awry:  %1").arg(error.localizedDescription()));
            return false;
        };
        if (events) {
            committed = commitStore(m_eventKitStore.get(), "EventKitController commitBatch (events)");
            eventsCommitted = committed;
        }
        // A failed event commit stops here and the reminder store is not committed in this call.
        // If the events succeed and the reminders fail, the event rows are still in written and
        // are refreshed along with the rest.
        if (committed && reminders)
            committed = commitStore(m_eventKitReminderStore.get(), "EventKitController commitBatch (reminders)");
        if (!committed) {
            // Which calendars the written rows belong to: the commit does not say.
            for (const WrittenMirror &w : std::as_const(written))
                if (!failedCalendars.contains(w.calendarTitle))
                    failedCalendars << w.calendarTitle;
            // A failure recorded by an earlier save takes precedence over the commit's own error,
            // because it came first.
            if (!failure)
                failure = error;
        } else if (m_batchChangesWaitingToCommit.exchange(false) && eventsCommitted) {
            // The exchange runs before eventsCommitted is tested, so a commit of reminders alone
            // clears the flag without sending anything. After a failed commit the flag stays set,
            // and the next successful one sends the notification.
            sendEKUpdateNotification();
        }
    }
    // This can be reached although both commits succeeded, when a single save had failed before.
    // All rows written in the batch are then read back, including those that were saved.
    if (failure) {
        // The rows are read back from what the folders hold now, not from the last reading.
        m_eventKitStore->refreshSourcesIfNecessary();
        reportFailedBatch(failedCalendars, failure, written);
    }
    return failure;
}

// Builds one alert for all failures and hands the refresh and the delivery to the main queue.
// Called by commitBatch with the rows written, and by deleteEventForSpan with none, as a refused
// delete leaves its row unchanged.
void EventKitController::reportFailedBatch(const QStringList &calendarTitles, const km::Error &failure,
                                           const QList<WrittenMirror> &written)
{
    // Rows of temporary stores never reach the database: only saved rows are brought back.
    QList<ObjectID> ids;
    for (const WrittenMirror &w : written)
        if (w.object && !w.object->objectID().isTemporary())
            ids << w.object->objectID();
    QStringList names;
    // Empty titles are dropped. The titles Home, empty and Work give “Home”, “Work” in the alert;
    // if only empty ones are left, the general wording without names is used.
    for (const QString &title : calendarTitles)
        if (!title.isEmpty())
            names << QStringLiteral("\u201C%1\u201D").arg(title);
    km::unotify::UserNotification alert;
    alert.identifier = kWriteFailedAlertIdentifier;
    alert.title = names.isEmpty() ? KMLocalizedString(QStringLiteral("Changes to a system calendar were not saved"))
                                  : KMLocalizedString(QStringLiteral("Changes to %1 were not saved"))
                                        .arg(names.join(QStringLiteral(", ")));
    alert.informativeText = failure.localizedDescription();
    KM_LOG_ERROR(QStringLiteral("EventKitController: %1: %2").arg(alert.title, failure.toString()));
    // After the save that called us has finished: the refresh saves the default store again.
    km::MainQueue::async([alert, ids]() mutable {
        // The refresh runs before the delivery, because it returns the text saying where unsaved
        // entries were kept, and that text is added to the alert. The block holds its own copies
        // of alert and ids, since it runs after this function has returned.
        if (!ids.isEmpty())
            if (const QString kept = refreshMirrorsFromFiles(ids); !kept.isEmpty())
                alert.informativeText += QLatin1Char('\n') + kept;
        if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
            center->deliverNotification(alert);
    });
}

// Brings each row back to what its file holds: existing events are read again, events gone from
// their file lose their row, and new entries that never reached a file are moved to the program's
// own calendar. Returns the text about the moved entries, empty if there were none.
QString EventKitController::refreshMirrorsFromFiles(const QList<ObjectID> &ids)
{
    KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore();
    if (!store || !KMCalCalendarStore::persistentStoreIsOpen())
        return {};
    // The previous value is put back at the end instead of false, so a caller that had already
    // marked the store keeps its mark.
    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    km::ostore::Context *context = store->managedObjectContext();
    ObjectList neverWritten;
    ObjectList tasksNeverWritten;
    for (const ObjectID &id : ids) {
        // A new task the list refused: what was typed goes to the program's own task calendar.
        if (auto *task = dynamic_cast<KMCalTask *>(store->objectWithID(id))) {
            // An empty identifier means the task never reached its list. Tasks that have one are
            // left as they are; only events are read again here.
            if (!task->isDeleted() && task->value(u"externalIdentifier").toString().isEmpty())
                tasksNeverWritten << km::ostore::ObjectRef<>(task);
            continue;
        }
        auto *event = dynamic_cast<KMCalEventEK *>(store->objectWithID(id));
        if (!event || event->isDeleted())
            continue;
        // A new event never reached a file: what was typed goes to the program's own calendar.
        if (event->externalIdentifier().isEmpty()) {
            // Only collected here. The move happens after the loop, once the refreshed rows are
            // saved and the mark on the store is restored.
            neverWritten << km::ostore::ObjectRef<>(event);
            continue;
        }
        // The event object the row already holds is preferred; a lookup through ekEvent is made
        // only if there is none.
        EKEventPtr ek = event->heldEKEvent() ? event->heldEKEvent() : event->ekEvent();
        // Gone from its file meanwhile: its row goes.
        if (!ek || !ek->refresh()) {
            context->deleteObject(event);
            continue;
        }
        event->updateDataIfNecessaryFromEkEvent(ek);
        // Follows the update, so that data cached from the rejected values is not shown beside the
        // refreshed ones.
        event->flushRelatedDataCache();
    }
    // A failure here is only logged. The stranded entries are still moved below, so what was typed
    // is not given up because of it.
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("EventKitController: rows written back could not be refreshed: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    QString keptIn;
    const QStringList kept = moveStrandedEventsToOwnCalendar(neverWritten, store, &keptIn);
    QString tasksKeptIn;
    const QStringList keptTasks = moveStrandedTasksToOwnCalendar(tasksNeverWritten, store, &tasksKeptIn);
    QStringList texts;
    // Events and tasks are moved separately and may end up in different calendars, so each gives
    // its own line. The line of an empty move is left out.
    for (const QString &text : {movedEventsText(kept, keptIn), movedEventsText(keptTasks, tasksKeptIn)})
        if (!text.isEmpty())
            texts << text;
    return texts.join(QLatin1Char('\n'));
}

// ---- reminder lists and reminders ----

bool EventKitController::saveReminderObject(ManagedObject *object, bool commit)
{
    if (auto *list = dynamic_cast<KMProjectEK *>(object)) {
        const km::Error error = list->saveChangesToEKStoreCommit(m_eventKitReminderStore.get(), commit);
        // A list is recorded by title only and only on failure, whereas a reminder below is
        // recorded with its row either way.
        if (error)
            recordFailure(list->title(), error);
        return error.isNull();
    }
    auto *task = dynamic_cast<KMCalTask *>(object);
    if (!task || !task->isEKReminder()) {
        KM_LOG_ERROR(QStringLiteral("EventKitController: %1 is no reminder").arg(describeObject(object)));
        return false;
    }
    const km::Error error =
        KMCalTaskEKReminderAdditions(*task).saveChangesToEKStoreCommit(m_eventKitReminderStore.get(), commit);
    // Recorded also when written: a failed commit of the batch names the task's list.
    recordWrite(task, error);
    return error.isNull();
}

// Writes a reminder list, or holds it while reminder access is not yet settled.
void EventKitController::updateProject(ManagedObject *project)
{
    if (!isEntity(project, "KMProjectEK"))
        return;
    if (!ekReminderAuthorizationCheckComplete()) {
        registerToSaveWhenAuthorized(project);
        return;
    }
    // Committed at once whatever m_autoCommit says, which is why no waiting change is marked here
    // as it is in updateReminder.
    saveReminderObject(project, true);
}

void EventKitController::updateReminder(ManagedObject *object)
{
    auto *task = dynamic_cast<KMCalTask *>(object);
    // Task templates are a kind of task, so they pass the cast and have to be turned away by
    // entity.
    if (!task || task->isKindOfEntity(u"KMCalTaskTemplate"))
        return;
    // Until access is settled the task is only remembered. The write follows from
    // _processPendingUnsavedReminders.
    if (!ekReminderAuthorizationCheckComplete()) {
        registerToSaveWhenAuthorized(task);
        return;
    }
    saveReminderObject(task, m_autoCommit.load());
    if (!m_autoCommit.load())
        m_batchChangesWaitingToCommit = true;
}

void EventKitController::deleteProject(ManagedObject *project)
{
    warnOffMainThread("deleteProject");
    const km::syscal::EKCalendarPtr list = reminderListOf(m_eventKitReminderStore.get(), project);
    if (!list) {
        KM_LOG_WARN(QStringLiteral("Attempt to delete an ekProject that no longer exists in EventKit"));
        return;
    }
    km::Error error;
    // Passes true for the commit, so the removal does not wait for commitBatch. A failure is still
    // recorded there for the user's alert.
    if (!m_eventKitReminderStore->removeCalendarCommit(list, true, &error)) {
        KM_LOG_ERROR(QStringLiteral("ERROR (EKCalendar/Reminder): %1 delete failed: %2").arg(titleOf(project), error.toString()));
        recordFailure(titleOf(project), error);
        return;
    }
    KM_LOG_WARN(QStringLiteral("Deleted EKProject (%1): %2").arg(titleOf(project), externalIdentifierOf(project)));
    KM_LOG_WARN(km::callStackText());
    removeExtraData(externalIdentifierOf(project));
}

std::shared_ptr<km::syscal::EKReminder> EventKitController::reminderForTask(const ManagedObject *task)
{
    return km::eventkit::EKReminderForKMCalTask(task);
}

void EventKitController::deleteReminder(ManagedObject *object)
{
    warnOffMainThread("deleteReminder");
    auto *task = dynamic_cast<KMCalTask *>(object);
    // Objects that are no task and tasks without a system reminder both end as null, and there is
    // nothing to delete.
    const EKReminderPtr reminder = task ? task->ekReminder() : nullptr;
    if (!reminder)
        return;
    const QString identifier = externalIdentifierOf(task);
    km::Error error;
    if (m_eventKitReminderStore->removeReminderCommit(reminder, true, &error)) {
        removeExtraData(identifier);
    } else {
        KM_LOG_ERROR(QStringLiteral("EventKitController: %1 delete failed: %2").arg(task->title(), error.toString()));
        recordFailure(calendarTitleOf(task), error);
    }
    // Done whether or not the removal succeeded, and last, because the identifier, title and list
    // name are read from the task before.
    task->clearAllReferencesToEKReminder();
}

void EventKitController::batchDeleteReminders(const ObjectList &tasks)
{
    warnOffMainThread("deleteReminder");
    if (tasks.isEmpty())
        return;
    for (const auto &ref : tasks) {
        auto *task = dynamic_cast<KMCalTask *>(ref.get());
        const EKReminderPtr reminder = task ? task->ekReminder() : nullptr;
        if (!reminder)
            continue;
        km::Error error;
        // Each removal is left uncommitted and the whole list is committed once after the loop. A
        // refused reminder is recorded and the others still go ahead.
        if (m_eventKitReminderStore->removeReminderCommit(reminder, false, &error)) {
            removeExtraData(externalIdentifierOf(task));
        } else {
            KM_LOG_ERROR(QStringLiteral("EventKitController: %1 delete failed: %2").arg(task->title(), error.toString()));
            recordFailure(calendarTitleOf(task), error);
        }
        task->clearAllReferencesToEKReminder();
    }
    km::Error error;
    if (!m_eventKitReminderStore->commit(&error)) {
        KM_LOG_ERROR(QStringLiteral("EventKitController: Batch delete failed: %1").arg(error.toString()));
        // The commit does not say which list failed, so the title is empty. It adds no name to the
        // alert, only the reason.
        recordFailure(QString(), error);
    }
}

// ---- reminders held until reminder access is settled ----

void EventKitController::registerToSaveWhenAuthorized(ManagedObject *object)
{
    if (!isReminderObject(object))
        return;
    // Access may have been settled by the time of the call. The object is then written directly if
    // access was granted, and otherwise logged and not held, since waiting would change nothing.
    if (ekReminderAuthorizationCheckComplete()) {
        const qint64 status = m_ekAuthorizationStatusReminder.load();
        if (status == km::syscal::EKAuthorizationStatusAuthorized)
            saveReminderObject(object, m_autoCommit.load());
        else
            KM_LOG_ERROR(QStringLiteral("Attempt to registerToSaveWhenAuthorized - our authorization status is declined  (%1)")
                             .arg(status));
        return;
    }
    // The identifier is held, not the object, so the reminder is fetched afresh when it is
    // released and may have been changed or deleted by then.
    const AlmanderID identifier = AlmanderID::AlmanderIDFromObject(object);
    if (identifier.isNull())
        return;
    std::lock_guard lock(m_pendingRemindersLock);
    // Keyed by the time of the request, from which its age is worked out later. The multimap keeps
    // requests with equal times, and a task registered twice is held twice.
    pendingRemindersToSaveToEK.emplace(km::Date::now().seconds(), identifier);
}

int EventKitController::pendingReminderCount() const
{
    std::lock_guard lock(m_pendingRemindersLock);
    return int(pendingRemindersToSaveToEK.size());
}

// Writes the held reminders once access is settled: takes them all out, skips those that waited
// too long, saves the rest uncommitted, commits the reminder store once and then saves the tasks.
void EventKitController::_processPendingUnsavedReminders()
{
    std::multimap<double, AlmanderID> held;
    {
        // Swapping empties the shared map while the lock is held only briefly. Requests that
        // arrive during the writing go into the emptied map and wait for the next call.
        std::lock_guard lock(m_pendingRemindersLock);
        held.swap(pendingRemindersToSaveToEK);
    }
    if (held.empty())
        return;
    const double now = km::Date::now().seconds();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    for (const auto &[askedAt, identifier] : held) {
        // Skipped entries are dropped for good, because the map they came from has already been
        // emptied.
        if (now - askedAt >= kHeldReminderLifetime)
            continue;
        KM_LOG_VERBOSE(QStringLiteral("EKController: Enumerating pendingRemindersToSaveToEK: %1").arg(identifier.stringValue()));
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, identifier, [this](ManagedObject *object, KMCalCalendarStore *) {
                if (dynamic_cast<KMCalTask *>(object))
                    saveReminderObject(object, false);
                else
                    KM_LOG_ERROR(QStringLiteral("EKController: Unexpected object when enumerating pendingRemindersToSaveToEK: %1")
                                     .arg(describeObject(object)));
            });
    }
    // One commit covers all reminders saved in the loop. Its failure does not stop the save of the
    // tasks below.
    km::Error error;
    if (!m_eventKitReminderStore->commit(&error))
        KM_LOG_ERROR(QStringLiteral("EventKitController: Saving pendingRemindersToSaveToEK failed: %1").arg(error.toString()));
    // The tasks now name their reminders: stored at once, so a quit cannot leave the reminders
    // without their tasks' identifiers (the next start would write them again). Saved as the
    // bridge's own work, so the hooks hand nothing back.
    if (store && store->hasChanges()) {
        const bool previous = store->isEventKitControllerOperation();
        store->setIsEventKitControllerOperation(true);
        if (const km::Error saved = store->saveChanges())
            KM_LOG_ERROR(QStringLiteral("EventKitController: Saving the released reminders' tasks failed: %1")
                             .arg(saved.toString()));
        // Restored after a failed save as well, so later changes by the user are not mistaken for
        // the bridge's own.
        store->setIsEventKitControllerOperation(previous);
    }
}
