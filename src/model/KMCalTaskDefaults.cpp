// New tasks from the user's defaults (relative date codes, default alarm, project and tags), moving
// the dates of one or many tasks, and copying a task field by field with its children.
#include "model/KMCalTask.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMProject.h"
#include "model/WPCopying.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>
#include <cmath>
#include <functional>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

constexpr double kDefaultAlarmTimeOfDay = 28800; // 08:00
// Measured from zero on the Date scale, not from now, so a template's due time does not depend on
// the day it is created.
constexpr double kTemplateDueOffset = 86400;

// Without a registered bridge, or with reminders turned off there, the answer is false whatever
// the user's preference for new tasks says.
bool newTasksAreSystemReminders()
{
    const auto *bridge = km::store::IEventKitBridge::registered();
    return bridge && bridge->enabledReminders() && KMCalTask::newTasksAreReminders();
}

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

// The fallback stands in for a key that is unset or null; a stored false is returned as false.
bool boolSetting(const QString &key, bool fallback)
{
    const QVariant v = settings()->objectForKey(key);
    return v.isValid() && !v.isNull() ? v.toBool() : fallback;
}

// A new object in the store's context with every attribute of the source.
ObjectRef<> attributeCopy(KMCalCalendarStore *store, const ManagedObject *source)
{
    ObjectRef<> copy = store->managedObjectContext()->insert(source->entity()->name());
    copyPropertiesFromObject(copy.get(), source, false);
    return copy;
}

// kDistantFuture is the marker for "no date" in the double-valued times. The comparison is strict,
// so the marker itself is not a date.
bool isDate(double t) { return t < Date::kDistantFuture; }

// Each task, starting each time from the given date (none: the distant future).
void forEachTaskFrom(std::optional<Date> date, const ObjectList &tasks, const std::function<void(KMCalTask *, double)> &step)
{
    // The step takes the time by value, so a step that adjusts it for one task leaves the next
    // task's starting value untouched. Objects in the list that are not tasks are skipped.
    const double given = date ? date->seconds() : Date::kDistantFuture;
    for (const ObjectRef<> &o : tasks)
        if (auto *t = dynamic_cast<KMCalTask *>(o.get()))
            step(t, given);
}

} // namespace

ObjectRef<KMCalTask> KMCalTask::taskWithDefaultsUsingStore(KMCalCalendarStore *store, const QString &className)
{
    auto task = ObjectRef<KMCalTask>(
        dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, className)));
    if (!task)
        return {};
    // Read once, so that the calendar chosen below and the later branches agree on whether this is
    // a reminder.
    const bool reminder = newTasksAreSystemReminders();
    task->setPriority(settings()->integerForKey(QStringLiteral("KMTaskDefaultImportance")));
    task->setToOne(u"calendar", reminder ? static_cast<ManagedObject *>(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
                                         : KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
    // One reading of the clock serves both dates, so due and start codes are resolved against the
    // same day even around midnight.
    const double now = Date::now().seconds();
    // A new task's due date is date-only: it falls at the end of its day.
    task->setDueDateIncludesTime(false);
    task->setDueTime(DefaultTimeHandlerBaseTime(settings()->integerForKey(QStringLiteral("KMTaskDefaultDates")), now));
    if (!reminder) {
        task->setStartTime(
            DefaultTimeHandlerBaseTime(settings()->integerForKey(QStringLiteral("KMTaskDefaultStartDate2")), now));
        // A project the task already has after insertion is kept here, while the reminder branch
        // assigns the default project unconditionally.
        if (!task->project())
            task->setToOne(u"project", defaultProjectForNewTaskUsingStore(store));
        ObjectList tags;
        // The project's companion tag goes in first. The contains check in the loop below then
        // drops a default tag that repeats it, as well as a URI listed twice.
        if (KMProject *p = task->project())
            if (ManagedObject *companion = p->companionTag())
                tags.append(companion);
        for (const QVariant &uri : settings()->arrayForKey(QStringLiteral("KMDefaultTagsTasks"))) {
            ManagedObject *tag = KMCalCalendarStoreLookups::objectWithURI(store, QUrl(uri.toString()));
            // A stored URI can outlive its tag or name another kind of object; such entries are
            // passed over and the remaining ones still apply.
            if (tag && !tag->isDeleted() && tag->isKindOfEntity(u"KMTag") && !tags.contains(ObjectRef<>(tag)))
                tags.append(tag);
        }
        if (!tags.isEmpty())
            task->setToMany(u"tags", tags);
    } else {
        task->setToOne(u"project", defaultProjectForNewTaskUsingStore(store));
        task->setIsEKReminder(true);
    }
    // This overrides whatever the default date codes gave above, and has to precede the alarm
    // step, which reads the due date.
    if (task->isKindOfEntity(u"KMCalTaskTemplate")) {
        task->setStartDate(std::nullopt);
        task->setDueTime(kTemplateDueOffset);
    }
    // Runs last because it needs the final due date and its includes-time flag. A task left
    // without a due date gets no alarm.
    addDefaultAlarmsToTaskStore(task.get(), store);
    return task;
}

ObjectRef<KMCalTask> KMCalTask::taskWithDefaults()
{
    return taskWithDefaultsUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

// The trigger is a number of seconds before the due date: positive fires earlier, zero fires at
// the due moment. The iCalendar export relies on this sign and negates it.
void KMCalTask::addDefaultAlarmsToTaskStore(KMCalTask *task, KMCalCalendarStore *store)
{
    const std::optional<Date> due = task ? task->dueDate() : std::nullopt;
    if (!due || !store)
        return;
    double trigger = 0;
    // A timed task with this setting off fails the next condition too, since that one requires a
    // date-only due date, and so ends up without an alarm.
    if (task->dueDateIncludesTime() && boolSetting(QStringLiteral("KMTaskAlarmTimedSetAsDue"), true)) {
        trigger = 0;
    } else if (!task->dueDateIncludesTime() && boolSetting(QStringLiteral("KMTaskAlarmDatedSetAtTimeEnabled"), true)) {
        const QVariant stored = settings()->objectForKey(QStringLiteral("KMTaskAlarmDatedSetAtTime"));
        bool isNumber = false;
        const double seconds = stored.toDouble(&isNumber);
        // QVariant also converts numeric text, so the type check is what sends a stored string to
        // 08:00. A stored numeric 0 is kept and means midnight.
        const double timeOfDay = isNumber && stored.metaType().id() != QMetaType::QString ? seconds : kDefaultAlarmTimeOfDay;
        // Seconds within the minute are dropped. For example, 34200 gives hour 9 and minute 30.
        const long hour = long(timeOfDay) / 3600, minute = (long(timeOfDay) % 3600) / 60;
        const std::optional<Date> fires = km::dateUsingHourMinuteSecond(*due, hour, minute, 0);
        if (!fires)
            return;
        // With a due date reading 23:59:59 and an alarm at 08:00, the trigger is 86399 - 28800 =
        // 57599 seconds.
        trigger = due->seconds() - fires->seconds();
    } else {
        return;
    }
    ObjectRef<> alarm = store->managedObjectContext()->insert(QStringLiteral("KMCalAlarm"));
    alarm->setValue(u"relativeTrigger", trigger);
    alarm->setValue(u"action", 3);
    // The list passed holds just the new alarm, which is why ChangeDueDatesWithDateWithTasks calls
    // this method only for tasks that have none.
    task->setToMany(u"alarms", {alarm});
}

// Turns a stored date code into a time counted from base. Code 1 is base itself, and a code
// outside 1 to 12 gives the distant future, meaning no date.
double KMCalTask::DefaultTimeHandlerBaseTime(qint64 code, double base)
{
    // A base of zero or "no date" cannot be counted from, so the current time replaces it.
    const Date b(base == 0 || base >= Date::kDistantFuture ? Date::now().seconds() : base);
    // Days ahead to the next Friday and the next Monday, by weekday (1 Sunday .. 7 Saturday).
    static constexpr int kToFriday[] = {5, 4, 3, 2, 1, 7, 6};
    static constexpr int kToMonday[] = {1, 7, 6, 5, 4, 3, 2};
    const auto plusDays = [&](long n) { return timeByAddingDays(n, b.seconds()); };
    switch (code) {
    case 1: return b.seconds();
    case 2: return plusDays(1);
    // Adding 6 modulo 7 maps weekday 1..7 to index 0..6. A Wednesday (4) reads index 3, which is 2
    // days to Friday and 5 to Monday. On a Friday the Friday table gives 7, so the result is never
    // the base day.
    case 3: return plusDays(kToFriday[(km::dayOfWeek(b) + 6) % 7]);
    case 4: return plusDays(kToMonday[(km::dayOfWeek(b) + 6) % 7]);
    case 5: return plusDays(7);
    // Steps by a calendar month rather than a fixed number of days. If the calendar yields no
    // date, the result is "no date".
    case 6: return tornel_currentCalendarCache().dateByAddingUnit(km::CalendarUnitMonth, 1, b.seconds()).value_or(Date::kDistantFuture);
    case 7: return km::endOfMonth(b).seconds();
    // Codes 8 to 12 mean 2 to 6 days ahead; one day and seven days have their own codes, 2 and 5.
    case 8: case 9: case 10: case 11: case 12: return plusDays(code - 6);
    default: return Date::kDistantFuture;
    }
}

// Common end point of the due and start changes. It keeps due from falling before start, lets the
// recurrence rule follow, then stores both times.
void KMCalTask::UpdateTaskWithNewStartTimeWithNewDueTime(KMCalTask *task, double start, double due)
{
    // A start of 10 June with a due date of 8 June moves due to 10 June. A missing due date is the
    // distant future, so it is not below start and stays missing.
    if (isDate(start) && start > due)
        due = start;
    start = std::min(start, Date::kDistantFuture);
    due = std::min(due, Date::kDistantFuture);
    // The rule compares old and new times, so it must be updated while the task still returns the
    // old ones, before the setters below. Type 2 follows the start time and type 0 the due time;
    // for other types and for reminders the rule is left alone.
    if (KMCalRecurrenceRule *rule = task->recurrenceRule(); rule && !task->isEKReminder()) {
        if (task->recurrenceType() == 2)
            rule->updateRuleFromOriginalTimeChangingTo(task->startTime(), start);
        else if (task->recurrenceType() == 0)
            rule->updateRuleFromOriginalTimeChangingTo(task->dueTime(), due);
    }
    task->setStartTime(start);
    task->setDueTime(due);
}

void KMCalTask::ChangeDueDatesWithDateWithTasks(std::optional<Date> date, const ObjectList &tasks)
{
    forEachTaskFrom(date, tasks, [](KMCalTask *t, double d) {
        // Taken before the update, which would otherwise hide that the task is getting its first
        // due date.
        const bool hadDue = t->dueDate().has_value();
        double s = t->startTime();
        // A start later than the new due date moves back by the old day span. With start 10 June,
        // due 13 June and a new due date of 5 June, the span is 3 and start becomes 2 June.
        // Without an old due date the span is 0. A start that still fits is not moved.
        if (t->startDate() && isDate(d) && t->startTime() > d) {
            const long span = long(std::llabs(km::daysSinceDate(t->dueDate().value_or(*t->startDate()),
                                                                 t->startDate())));
            s = timeByAddingDays(-span, d);
        }
        // A timed due date keeps its time of day: 14:30 moved to 5 June becomes 5 June at 14:30.
        // This follows the start calculation, which works from the date as given.
        if (isDate(d) && t->dueDate() && t->dueDateIncludesTime())
            d = km::dateUsingTimeFrom(Date(d), *t->dueDate()).seconds();
        UpdateTaskWithNewStartTimeWithNewDueTime(t, t->isEKReminder() ? Date::kDistantFuture : s, d);
        // Moving an existing due date adds no alarm. Clearing the date adds none either, because
        // the helper returns when there is no due date.
        if (!hadDue && !t->hasAlarm())
            addDefaultAlarmsToTaskStore(t, KMCalCalendarStore::storeReferenceForContext(t->context()));
    });
}

void KMCalTask::ChangeStartDatesWithDateWithTasks(std::optional<Date> date, const ObjectList &tasks)
{
    forEachTaskFrom(date, tasks, [](KMCalTask *t, double d) {
        const bool hadStart = t->startDate().has_value();
        // The shift in days is measured against the old start, before the update replaces it.
        // Moving start from 3 to 5 June gives 2, so a due date of 10 June becomes 12 June.
        const long n = hadStart && isDate(d) ? long(km::daysSinceDate(Date(d), t->startDate())) : 0;
        if (isDate(d) && hadStart && t->startDateIncludesTime())
            d = km::dateUsingTimeFrom(Date(d), *t->startDate()).seconds();
        if (hadStart && isDate(d) && t->dueDate())
            UpdateTaskWithNewStartTimeWithNewDueTime(t, d, timeByAddingDays(n, t->dueTime()));
        else
            UpdateTaskWithNewStartTimeWithNewDueTime(t, d, t->dueTime());
    });
}

// The receiver must already be in a store's context, since the new child, alarm and other objects
// are inserted there. With no store, a null source or the receiver as source, nothing is changed.
void KMCalTask::copyTaskDataFromTaskIncludingChildren(const KMCalTask *source, bool includingChildren)
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!source || source == this || !store)
        return;
    const bool force = source->isKindOfEntity(u"KMCalTaskTemplate");
    copyPropertiesFromObject(this, source, force);
    // The setters above depend on the flags copied so far; the copy ends with the source's.
    for (const QStringView key : {u"isAllDay", u"startDateIncludesTimeInteger", u"endDateInternal", u"startDateInternal",
                                  u"endDate", u"startDate"})
        ManagedObject::setValue(key, source->value(key));
    // The identifier and creation date are set after the property copy, so that the source's
    // values cannot overwrite them.
    setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
    ManagedObject::setValue(u"createdDate", dateValue(Date::now()));
    setCalendar(source->calendar());
    setToOne(u"project", source->toOne(u"project"));
    setToOne(u"context", source->toOne(u"context"));
    // Project, context and tags are shared with the source, whereas alarms, attachments, locations
    // and the recurrence rule below are new objects belonging to the copy.
    setToMany(u"tags", source->tags());
    setIsCompleted(false);
    ManagedObject::setValue(u"externalIdentifier", QVariant());
    ObjectList alarms;
    for (const ObjectRef<> &alarm : source->toMany(u"alarms"))
        if (!alarm->isDeleted())
            alarms.append(attributeCopy(store, alarm.get()));
    setToMany(u"alarms", alarms);
    ObjectList attachments;
    for (const ObjectRef<> &attachment : source->toMany(u"attachments"))
        attachments.append(attributeCopy(store, attachment.get()));
    setToMany(u"attachments", attachments);
    if (includingChildren) {
        // A subtree that loops back to the receiver or the source is not copied again.
        static thread_local QSet<const ManagedObject *> copying;
        // The set is shared by the nested calls on this thread and holds the sources now being
        // copied. If A contains B and B lists A, copying B finds A in the set and stops there.
        copying.insert(source);
        ObjectList copies;
        for (const ObjectRef<> &c : source->toMany(u"subTasks")) {
            auto *child = dynamic_cast<const KMCalTask *>(c.get());
            if (!child || child->isDeleted() || copying.contains(child) || child == this)
                continue;
            // Children take the receiver's entity, not their own, so a plain task copied from a
            // template gets plain tasks as subtasks.
            auto copy = store->managedObjectContext()->insertAs<KMCalTask>(entity()->name());
            if (!copy)
                continue;
            copy->copyTaskDataFromTaskIncludingChildren(child, true);
            copies.append(copy);
        }
        // Leaving the source in the set would make a later copy on this thread skip it as a child.
        copying.remove(source);
        setSubTasks(copies);
    }
    ObjectList locations;
    for (const ObjectRef<> &location : source->toMany(u"locations"))
        locations.append(attributeCopy(store, location.get()));
    setToMany(u"locations", locations);
    if (source->hasNotes())
        setNotes(source->notes());
    // The checklist test is made on the receiver, so a checklist item drops a rule that its source
    // has.
    if (!source->recurrenceRule() || isChecklistItem()) {
        setRecurrenceRuleFixRule(nullptr, false);
    } else {
        ObjectRef<> rule = store->managedObjectContext()->insert(QStringLiteral("KMCalRecurrenceRule"));
        if (auto *r = dynamic_cast<KMCalRecurrenceRule *>(rule.get()))
            r->copyDataFromRecurrenceRule(*source->recurrenceRule());
        setRecurrenceRuleFixRule(rule.get(), true);
    }
    // The stored counts are taken from the relations, so both must have been filled by now.
    setPrimitiveValue(u"alarmCountInternal", qlonglong(countOf(u"alarms")));
    setPrimitiveValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
}
