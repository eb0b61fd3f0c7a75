#include "store/LVCalendarItemConversion.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/WPCopying.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QUrl>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

// A new store object of the class with the attribute values of the source (never its uid).
ObjectRef<> attributeCopy(KMCalCalendarStore *store, const QString &className, const ManagedObject *source)
{
    ObjectRef<> copy(KMCalCalendarStoreLookups::insertNewObjectOfType(store, className));
    if (copy)
        copyPropertiesFromObject(copy.get(), source, true);
    return copy;
}

// The target's to-many relationship with copies of the source's objects added to what it holds.
void addCopies(KMCalCalendarStore *store, ManagedObject *target, const ManagedObject *source, QStringView key,
               const QString &className)
{
    ObjectList objects = target->toMany(key);
    for (const ObjectRef<> &original : source->toMany(key))
        if (!original->isDeleted())
            if (ObjectRef<> copy = attributeCopy(store, className, original.get()))
                objects.append(copy);
    target->setToMany(key, objects);
}

// The alarms, locations and attachments of the source copied onto the target.
void addRelatedCopies(KMCalCalendarStore *store, ManagedObject *target, const ManagedObject *source)
{
    addCopies(store, target, source, u"alarms", QStringLiteral("KMCalAlarm"));
    addCopies(store, target, source, u"locations", QStringLiteral("KMLocation"));
    addCopies(store, target, source, u"attachments", QStringLiteral("KMCalAttachmentInfo"));
}

ObjectRef<KMCalRecurrenceRule> ruleCopy(KMCalCalendarStore *store, const KMCalRecurrenceRule &source)
{
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule")));
    if (rule)
        rule->copyDataFromRecurrenceRule(source);
    return ObjectRef<KMCalRecurrenceRule>(rule);
}

// The task's notes, and for a checklist a "Checklist" heading and one line per subtask.
QString eventNotesForTask(const KMCalTask *task)
{
    QString notes = task->notes();
    if (task->type() != 1)
        return notes;
    notes += QStringLiteral("\n%1\n").arg(KMLocalizedString(QStringLiteral("Checklist")));
    for (const ObjectRef<> &object : task->toMany(u"subTasks")) {
        const auto *subtask = dynamic_cast<const KMCalTask *>(object.get());
        if (!subtask || subtask->isDeleted())
            continue;
        notes += QStringLiteral("- [%1] %2\n")
                     .arg(subtask->isCompleted() ? QStringLiteral("X") : QStringLiteral(" "), subtask->title());
    }
    return notes;
}

bool isDate(double t) { return t < Date::kDistantFuture; }

// The new event's times from the task's dates; allDay may only become true.
void eventTimesForTask(const KMCalTask *task, bool &allDay, double &start, double &end)
{
    const double duration = double(settings()->integerForKey(QStringLiteral("KMDefaultNewEventDuration")));
    const double taskStart = task->startTime(), due = task->dueTime();
    const bool startTimed = task->startDateIncludesTime(), dueTimed = task->dueDateIncludesTime();
    if (!isDate(taskStart) && !isDate(due)) {
        start = defaultStartTimeForTime(cachedDefaultTimeZone(), Date::kDistantFuture);
        if (duration == 86400) {
            // One whole day: the day of the start.
            allDay = true;
            end = start;
        } else {
            end = start + duration;
        }
    } else if (isDate(taskStart) && isDate(due) && startTimed == dueTimed) {
        allDay = allDay || !startTimed;
        start = taskStart;
        end = due;
    } else if (isDate(due)) {
        allDay = allDay || !dueTimed;
        end = due;
        start = due - duration;
    } else {
        allDay = allDay || !startTimed;
        start = taskStart;
        end = start + duration;
    }
}

// The event's tags, the task's project's companion tag and the tags the settings name for new
// tasks, each once. Settings name tags by URI; only tags of this store are taken.
ObjectList taskTagsForEvent(const KMCalEvent *event, const KMCalTask *task, KMCalCalendarStore *store)
{
    ObjectList tags;
    const auto add = [&tags](ManagedObject *tag) {
        if (tag && !tag->isDeleted() && tag->isKindOfEntity(u"KMTag") && !tags.contains(ObjectRef<>(tag)))
            tags.append(ObjectRef<>(tag));
    };
    for (const ObjectRef<> &tag : event->tags())
        add(tag.get());
    if (const KMProject *project = task->project())
        add(project->companionTag());
    for (const QVariant &uri : settings()->arrayForKey(QStringLiteral("KMDefaultTagsTasks")))
        add(KMCalCalendarStoreLookups::objectWithURI(store, QUrl(uri.toString())));
    return tags;
}

} // namespace

ObjectRef<KMCalEvent> LVCalendarItemConversion::ConvertTaskToEventUsingStore(KMCalTask *task, KMCalCalendarStore *store)
{
    if (!task || !store)
        return {};
    ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store);
    const bool mirror = calendar && calendar->isKindOfEntity(u"KMCalCalendarEK");
    ObjectRef<KMCalEvent> event(dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(
        store, mirror ? QStringLiteral("KMCalEventEK") : QStringLiteral("KMCalEvent"))));
    if (!event)
        return {};
    event->setToOne(u"calendar", calendar);

    event->setTitle(task->title());
    event->ManagedObject::setValue(u"url", task->value(u"url"));
    event->setSensitivity(task->sensitivity());
    bool allDay = !(task->dueDateIncludesTime() || task->startDateIncludesTime());
    event->setNotes(eventNotesForTask(task));

    // Copies only: the task keeps its own records for as long as it exists.
    addRelatedCopies(store, event.get(), task);
    if (!mirror) {
        event->setToMany(u"tags", task->tags());
        event->ManagedObject::setValue(u"icon", task->value(u"icon"));
    }

    double start = 0, end = 0;
    eventTimesForTask(task, allDay, start, end);
    // The all-day flag first: the event's date setters move all-day dates to their day bounds.
    event->setIsAllDay(allDay);
    event->setStartTime(start);
    event->setEndTime(end);
    // After the dates: fixing the rule makes it explicit for the event's start (its weekday, day of
    // the month or month), which must be the new start, not the missing one.
    if (const KMCalRecurrenceRule *rule = task->recurrenceRule())
        if (ObjectRef<KMCalRecurrenceRule> copy = ruleCopy(store, *rule))
            event->setRecurrenceRuleFixRule(copy.get(), true);
    return event;
}

ObjectRef<KMCalTask> LVCalendarItemConversion::ConvertEventToTaskUsingStore(KMCalEvent *event, KMCalCalendarStore *store)
{
    if (!event || !store)
        return {};
    // The defaults of the given store, so the task and its related records share one context.
    ObjectRef<KMCalTask> task = KMCalTask::taskWithDefaultsUsingStore(store);
    if (!task)
        return {};

    task->setTitle(event->title());
    task->ManagedObject::setValue(u"url", event->value(u"url"));
    task->setNotes(event->notes());
    task->setSensitivity(event->sensitivity());
    task->ManagedObject::setValue(u"icon", event->value(u"icon"));
    // The flags before the dates: the task's date setters read them.
    task->setDueDateIncludesTime(!event->isAllDay());
    task->setStartDateIncludesTime(!event->isAllDay());
    task->setStartTime(event->startTime());
    task->setDueTime(event->endTime());

    task->setToOne(u"calendar", KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
    task->setPriority(settings()->integerForKey(QStringLiteral("KMTaskDefaultImportance")));

    if (const ObjectList tags = taskTagsForEvent(event, task.get(), store); !tags.isEmpty())
        task->setToMany(u"tags", tags);

    if (task->isEKReminder() && KMCalTask::taskMode() == 0)
        task->ManagedObject::setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(QString())));

    if (event->hasRecurrence())
        if (const KMCalRecurrenceRule *rule = event->recurrenceRule())
            if (ObjectRef<KMCalRecurrenceRule> copy = ruleCopy(store, *rule)) {
                task->setRecurrenceType(0);
                task->setRecurrenceRuleFixRule(copy.get(), true);
            }

    // The event's alarms replace the default ones; the task drops (deletes) what it no longer holds.
    task->setToMany(u"alarms", {});
    addRelatedCopies(store, task.get(), event);
    return task;
}
