/*
 * Creates task templates and fills tasks from them. A template is itself a task, so both
 * directions copy the whole task with its subtasks first and then correct what differs between
 * pattern and real task. Two values carry meaning from one direction to the other: a small due
 * time stands for an offset into the applying day, and a marker in externalIdentifier remembers
 * that the source was a reminder. All of it works in the default store and leaves saving to the
 * caller.
 */
#include "model/KMCalTaskTemplate.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMProject.h"
#include "model/ProgressHUD.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::ostore::ObjectRef;

QString KMCalTaskTemplate::effectiveTitle() const
{
    if (!templateTitle().isEmpty())
        return templateTitle();
    const QString titled = titleAndIconString();
    return titled.isEmpty() ? QStringLiteral("Unnamed Template") : titled;
}

ObjectRef<KMCalTaskTemplate> KMCalTaskTemplate::taskTemplate()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return nullptr;
    ObjectRef<KMCalTaskTemplate> made =
        store->managedObjectContext()->insertAs<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
    if (!made)
        return nullptr;
    made->setToOne(u"calendar", newTasksAreReminders()
                                    ? static_cast<km::ostore::ManagedObject *>(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
                                    : KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
    made->setToOne(u"project", defaultProjectForNewTaskUsingStore(store));
    return made;
}

ObjectRef<KMCalTaskTemplate> KMCalTaskTemplate::insertNewTemplateObject(const KMCalTask *source)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !source)
        return nullptr;
    ObjectRef<KMCalTaskTemplate> made =
        store->managedObjectContext()->insertAs<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
    if (!made)
        return nullptr;
    made->copyTaskDataFromTaskIncludingChildren(source, true);
    // The copied due time is replaced by one second after the reference date. That lies below
    // kRelativeDueLimit, so applying the template gives the start of that day plus one second.
    made->setDueTime(1);
    made->setIsEKReminder(false);
    // The template itself is never flagged as a reminder, so the marker is what
    // applyTemplateToTask later reads to restore the flag.
    if (source->isEKReminder())
        made->setValue(u"externalIdentifier", kReminderMarker);
    for (const ObjectRef<> &child : made->toMany(u"subTasks"))
        if (auto *sub = dynamic_cast<KMCalTaskTemplate *>(child.get())) {
            // Direct subtasks are templates too. Hiding them and clearing their template title
            // leaves only the top one to appear as a choice.
            sub->setShowInMenu(false);
            sub->setValue(u"templateTitle", QVariant());
        }
    ProgressHUD::showTriggerMade(made->title());
    return made;
}

void KMCalTaskTemplate::applyTemplateToTask(KMCalTask *task) const
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!task || !store)
        return;
    // The copy overwrites the task, so each correction below has to come after it.
    task->copyTaskDataFromTaskIncludingChildren(this, true);
    const double start = startTime();
    if (const std::optional<km::Date> due = dueDate()) {
        // The limit is 9 × 86400 seconds. A due time of 32400 becomes nine hours after the start
        // of today, and 86400 + 32400 the same a day later. A due date at or beyond the limit is a
        // real date and stays as copied.
        if (due->seconds() < kRelativeDueLimit) {
            task->setDueDateIncludesTime(dueDateIncludesTime());
            task->setDueTime(beginningOfDayInTimeZone(cachedDefaultTimeZone(), km::Date::now().seconds()) + due->seconds());
        }
    } else {
        task->setDueDateIncludesTime(false);
        task->setDueDate(std::nullopt);
        task->setStartDate(std::nullopt);
    }
    if (value(u"externalIdentifier").toString() == kReminderMarker) {
        task->setToOne(u"calendar", KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store));
        task->setIsEKReminder(true);
    } else {
        task->setIsEKReminder(false);
    }
    // The rule that came with the copy is detached before it is deleted, so the task never points
    // to a deleted object. A fresh one is then built from the template's own rule.
    if (KMCalRecurrenceRule *copied = task->recurrenceRule()) {
        task->setRecurrenceRuleFixRule(nullptr, false);
        store->managedObjectContext()->deleteObject(copied);
    }
    if (const KMCalRecurrenceRule *own = recurrenceRule()) {
        ObjectRef<KMCalRecurrenceRule> rule =
            store->managedObjectContext()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        if (rule) {
            task->setRecurrenceRuleFixRule(rule.get(), false);
            rule->copyDataFromRecurrenceRule(*own);
            // Shifts the rule from the template's start to the task's due time, so this has to run
            // after the due date was settled above.
            rule->updateRuleFromOriginalTimeChangingTo(start, task->dueTime());
        }
    }
}

void KMCalTaskTemplate::setProjectAndUpdateSyncAccountForProject(KMProject *project)
{
    KMCalTask::setProjectAndUpdateSyncAccountForProject(project);
    // The base method turns the flag on for a reminder list. A template must stay without it, so
    // it is cleared again.
    setIsEKReminder(false);
}

void KMCalTaskTemplate::_myWillSave()
{
    // Once the template has a name of its own, the default title says nothing and is emptied. A
    // title the user changed is left as it is.
    if (!templateTitle().isEmpty() && title() == KMLocalizedString(QStringLiteral("New Task")))
        setPrimitiveValue(u"title", QStringLiteral(""));
}
