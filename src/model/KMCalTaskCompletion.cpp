// Completing and reopening tasks, the next occurrence of a repeating task with the subtasks that
// repeat with it, automatic project completion, the next action of sequential projects and the
// recurrence rule's normalisation for the task's recurrence type.
#include "model/KMCalTask.h"

#include "model/KMCalNthWeekDay.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>
#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// The copy of a carried child keeps the child's offsets from its parent's dates.
void placeCarriedCopy(KMCalTask &copy, const KMCalTask &child, const KMCalTask &task, const KMCalTask &next)
{
    // The due date is placed from the parent's due date, or from its start when it has none. If
    // the parent moves from Monday 12:00 to the next Monday 12:00, a child due two hours before it
    // is due on that next Monday at 10:00.
    if (child.dueDate()) {
        if (task.dueDate())
            copy.setDueTime(next.dueTime() - (task.dueTime() - child.dueTime()));
        else if (task.startDate())
            copy.setDueTime(next.startTime() - (task.startTime() - child.dueTime()));
    }
    if (child.startDate()) {
        // This relies on the copy's due date having been set above. When the child has both dates
        // its own length is kept: a child that starts three hours before it is due still does so
        // in the copy.
        if (copy.dueDate() && child.dueDate())
            copy.setStartTime(copy.dueTime() - (child.dueTime() - child.startTime()));
        else if (task.startDate())
            copy.setStartTime(next.startTime() - (task.startTime() - child.startTime()));
        else
            copy.setStartTime(next.dueTime() - (task.dueTime() - child.startTime()));
    }
}

// Reopens the task, and the completed parents and project it depends on.
void reopen(KMCalTask &task)
{
    // A parent chain from synced data may loop back: each task is reopened once per call.
    static thread_local QSet<const KMCalTask *> reopening;
    // Entered before the walk upwards, so that a chain leading back here finds this task in the
    // set and stops instead of recursing for ever.
    reopening.insert(&task);
    // Goes through setIsCompleted, so the parent in turn reopens its own completed parent and
    // project. The walk up ends at the first parent that is already open.
    if (KMCalTask *parent = task.parentTask();
        parent && parent != &task && parent->isCompleted() && !reopening.contains(parent))
        parent->setIsCompleted(false);
    if (KMProject *p = task.project(); p && p->isCompleted())
        p->setIsCompleted(false);
    reopening.remove(&task);
    task.ManagedObject::setValue(u"completedDate", QVariant());
    task.ManagedObject::setValue(u"percentComplete", 0);
    task.restoreLocationAlarms();
}

// A series that ends after a count keeps, on each new task, the occurrences left including it.
void countDown(KMCalTask &next)
{
    // The new task must start open even if it was filled from the completed one. A rule with 5
    // occurrences left passes on 4; a rule that ends on a date, or has no end, stays as it is.
    next.ManagedObject::setValue(u"completedDate", QVariant());
    if (KMCalRecurrenceRule *rule = next.recurrenceRule()) {
        const auto end = rule->recurrenceEnd();
        if (end && !end->usesEndDate() && end->occurrenceCount() > 0)
            rule->setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(end->occurrenceCount() - 1));
    }
}

// Without a next occurrence every child completes; with one, the children that repeat with their
// parent get an open copy under it, children with a series of their own move to it, the rest complete.
void handleChildOnCompletion(KMCalTask &child, const KMCalTask &task, KMCalTask *next, KMCalCalendarStore *store)
{
    if (!next) {
        child.setIsCompleted(true);
    } else if (child.recurrenceType() == 3 || child.isChecklistItem()) {
        // Completed before it is copied. The parent already has its completion date by now, so
        // _setIsComplete does not create a separate next occurrence for this child.
        if (!child.isCompleted())
            child.setIsCompleted(true);
        auto copy = ObjectRef<KMCalTask>(
            dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask"))));
        if (!copy)
            return;
        copy->copyTaskDataFromTask(&child);
        // The copy takes over the child's data, which by now can include completion, so it is
        // reopened before it is attached to the new parent.
        copy->setIsCompleted(false);
        copy->setParentTask(next);
        // Runs last because it replaces the dates that came with the copied data.
        placeCarriedCopy(*copy, child, task, *next);
    } else if (!child.isCompleted()) {
        // An open child with its own series is moved rather than completed, so it keeps its dates
        // and its place in that series. Children already completed stay under the old parent.
        if (child.hasRecurrence())
            child.setParentTask(next);
        else
            child.setIsCompleted(true);
    }
}

bool isEmpty(const KMCalNumberList &list) { return !list || list->isEmpty(); }

bool isSequentialProject(const KMProject *project)
{
    // The inbox never counts as sequential, whatever its type, and neither does a missing project.
    return project && project->type() == KMCalTask::kSequentialProjectType && !project->isInbox();
}

} // namespace

KMCalTask *KMCalTask::parentTask() const
{
    static const int rslot = km::ostore::EntityDesc::relationshipMemoSlot();
    return dynamic_cast<KMCalTask *>(toOne(u"parentTask", rslot));
}

KMProject *KMCalTask::project() const
{
    static const int rslot = km::ostore::EntityDesc::relationshipMemoSlot();
    return dynamic_cast<KMProject *>(toOne(u"project", rslot));
}

QList<KMCalTask *> KMCalTask::ancestors() const
{
    QList<KMCalTask *> chain;
    // Starts with the task itself, so a loop never lists it as its own ancestor. For a stored
    // chain A, B, C, A the ancestors of A are B and C.
    QSet<const KMCalTask *> seen{this};
    for (KMCalTask *p = parentTask(); p && !seen.contains(p); p = p->parentTask()) {
        seen.insert(p);
        chain.append(p);
    }
    return chain;
}

bool KMCalTask::setParentTask(KMCalTask *parent)
{
    // Checking the new parent's ancestors is enough to keep the tree free of loops: if this task
    // is among them, the parent lies somewhere below it. A null parent makes the task top-level.
    if (parent && (parent == this || parent->ancestors().contains(this)))
        return false;
    // Both parents' cached subtask counts follow, or hasChildren would keep answering from the old count.
    KMCalTask *previous = parentTask();
    setToOne(u"parentTask", parent);
    for (KMCalTask *p : {previous, parent})
        if (p)
            p->setPrimitiveValue(u"childCountInternal", qlonglong(p->countOf(u"subTasks")));
    return true;
}

ObjectRef<KMCalTask> KMCalTask::_setIsComplete(bool complete)
{
    // While a migration runs, completing and reopening do nothing at all, and the follow-up work
    // is skipped too.
    if (KMCalCalendarStore::MigrationIsInProgress())
        return {};
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!complete) {
        if (isCompleted())
            reopen(*this);
        postTaskCompletionOperationsIsCompleteUsingStore(false, store);
        return {};
    }
    ObjectRef<KMCalTask> next;
    // Completing a completed task makes no second occurrence and leaves its subtasks alone; only
    // the operations after this block run again.
    if (!isCompleted()) {
        // The date is set before the subtasks are handled because each of them looks at its
        // parent's completion to decide whether to start a next occurrence of its own.
        setCompletedTime(km::Date::now().seconds());
        ManagedObject::setValue(u"percentComplete", 100);
        clearLocationAlarms();
        // A repeating subtask of a completed parent makes no occurrence here; its future is
        // decided by the parent's handling of its children.
        const KMCalTask *parent = parentTask();
        if (store && recurrenceRule() && !(parent && parent->isCompleted()))
            next = store->nextOccurrenceAfterTask(this);
        if (next)
            countDown(*next);
        // The next occurrence has to exist by now, since the children are copied or moved under
        // it. Without one they are all completed, apart from the reminders and deleted ones
        // skipped below.
        for (const ObjectRef<> &childObject : toMany(u"subTasks")) {
            auto *child = dynamic_cast<KMCalTask *>(childObject.get());
            if (child && child != this && !child->isDeleted() && !child->isEKReminder())
                handleChildOnCompletion(*child, *this, next.get(), store);
        }
    }
    postTaskCompletionOperationsIsCompleteUsingStore(true, store);
    return next;
}

void KMCalTask::postTaskCompletionOperationsIsCompleteUsingStore(bool complete, KMCalCalendarStore *store)
{
    // Without a store the notification records are left alone, but the context and the project are
    // still brought up to date.
    if (hasAlarm() && store) {
        if (complete)
            clearFutureNotificationsUsingStore(store);
        else
            _processLocalNotifications();
    }
    if (auto *ctx = dynamic_cast<KMContext *>(toOne(u"context")))
        ctx->_flagLocationForAlarmUpdate();
    _autoCompleteProjectIfNecessary();
}

void KMCalTask::clearFutureNotificationsUsingStore(KMCalCalendarStore *store)
{
    for (const ObjectRef<> &alarm : toMany(u"alarms")) {
        const KMFetchRequest request =
            KMCalCalendarStoreFetchRequests::alarmNotificationFetchRequestForAlarmLimitToFuture(alarm.get(), true);
        KMCalCalendarStoreLookups::deleteObjects(store,
                                                 KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request));
    }
}

void KMCalTask::skipOccurrence()
{
    // Completion comes first because it creates the next occurrence and hands over the subtasks
    // that continue. Deleting first would end the series. Without a store the task stays,
    // completed.
    setIsCompleted(true);
    if (KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context()))
        KMCalCalendarStoreLookups::deleteObject(store, this);
}

void KMCalTask::_fixRecurrenceRule(ManagedObject *ruleObject)
{
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(ruleObject);
    if (!rule)
        return;
    // Type 1 repeats from the completion date and is reduced below. For the others the rule is
    // made explicit from a fixed date: the start for type 2, the due date for the rest.
    if (recurrenceType() != 1) {
        rule->makeRuleExplicitForTime(recurrenceType() == 2 ? startTime() : dueTime());
        return;
    }
    // Repeating from the last completion keeps only the frequency and the interval.
    const auto deleteNthWeekDays = [&] {
        // The entries are collected before the rule lets go of them, since afterwards it could no
        // longer name them. Only those living in the rule's own context are deleted through it.
        const KMCalNthWeekDaySet entries = rule->nthWeekDaysOfTheMonth();
        rule->setNthWeekDaysOfTheMonth({});
        for (const KMCalNthWeekDayRef &entry : entries)
            if (KMCalNthWeekDay *stored = KMCalNthWeekDay::fromRef(entry); stored && stored->context() == rule->context())
                stored->context()->deleteObject(stored);
    };
    switch (rule->recurrenceType()) {
    case KMCalRecurrenceWeekly:
        if (!isEmpty(rule->daysOfTheWeek()))
            rule->setDaysOfTheWeek(std::nullopt);
        break;
    case KMCalRecurrenceMonthly:
        // The test avoids writing to a rule that is already reduced. "Every 2 months on the 15th"
        // becomes "every 2 months".
        if (!isEmpty(rule->daysOfTheMonth()) || !rule->nthWeekDaysOfTheMonth().isEmpty()) {
            rule->setDaysOfTheMonth(std::nullopt);
            deleteNthWeekDays();
        }
        break;
    case KMCalRecurrenceYearly:
        if (!isEmpty(rule->monthsOfTheYear()) || !rule->nthWeekDaysOfTheMonth().isEmpty()
            || !isEmpty(rule->daysOfTheWeek())) {
            rule->setDaysOfTheWeek(std::nullopt);
            rule->setMonthsOfTheYear(std::nullopt);
            deleteNthWeekDays();
        }
        break;
    default: break;
    }
}

void KMCalTask::setRecurrenceType(qint64 type)
{
    // Compared before the write, or the old type would be lost. The rule is adjusted after it,
    // because _fixRecurrenceRule reads the new type from the task.
    const bool changed = recurrenceType() != type;
    ManagedObject::setValue(u"recurrenceTypeInteger", qlonglong(type));
    if (changed)
        if (ManagedObject *rule = toOne(u"recurrenceRule"))
            _fixRecurrenceRule(rule);
}

void KMCalTask::_updateNextActionForProject()
{
    KMProject *p = project();
    if (isEKReminder() || !isSequentialProject(p))
        return;
    // A completed task gives up the next-action mark before the project recomputes, so that the
    // mark is free for another task. A deleted task is not written to, but its project still
    // recomputes.
    if (!isDeleted() && isCompleted() && action() == ActionNextAction)
        setPrimitiveValue(u"actionInteger", qlonglong(ActionNone));
    p->setNextActionAndSortOrderForTasks(true);
}

void KMCalTask::_autoCompleteProjectIfNecessary()
{
    KMProject *p = project();
    if (isEKReminder() || !p || !p->value(u"automaticallyCompleteProjectWithLastTask").toBool() || p->isCompleted())
        return;
    const ObjectList tasks = p->toMany(u"tasks");
    // Deleted tasks count as done, and an object that is not a KMCalTask counts as open. For an
    // empty list all_of answers true, so the project completes then as well.
    const bool allDone = std::all_of(tasks.begin(), tasks.end(), [](const ObjectRef<> &t) {
        const auto *task = dynamic_cast<const KMCalTask *>(t.get());
        return t->isDeleted() || (task && task->isCompleted());
    });
    if (allDone)
        p->setIsCompleted(true);
}

void KMCalTask::setAction(qint64 action)
{
    // An unchanged action ends here, without touching the sequence or the parent.
    if (action == this->action())
        return;
    ManagedObject::setValue(u"actionInteger", qlonglong(action));
    if (action != ActionNextAction || !isSequentialProject(project()))
        return;
    // A next action in a sequential project moves to the front. setSequence also makes the project
    // recompute, so the new action must already be stored.
    if (sequence() > 0)
        setSequence(0);
    // The parent becomes active, not a next action itself, so this call returns early for it and
    // does not climb further.
    if (KMCalTask *parent = parentTask(); parent && parent != this && parent->action() != ActionActive)
        parent->setAction(ActionActive);
}

void KMCalTask::setSequence(qint64 sequence)
{
    ManagedObject::setValue(u"sequence", qlonglong(sequence));
    _updateNextActionForProject();
}

void KMCalTask::sortBySequenceAndCreation(ObjectList &tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        const auto *x = dynamic_cast<const KMCalTask *>(a.get());
        const auto *y = dynamic_cast<const KMCalTask *>(b.get());
        // Objects that are not tasks sort after all tasks and keep their order among themselves.
        // Tasks with sequence and creation time (2, 09:00), (1, 10:00), (1, 08:00) come out as (1,
        // 08:00), (1, 10:00), (2, 09:00).
        if (!x || !y)
            return x && !y;
        if (x->sequence() != y->sequence())
            return x->sequence() < y->sequence();
        return x->createdTime() < y->createdTime();
    });
}

bool KMCalTask::canBeAssignedAction(qint64 action) const
{
    const KMProject *p = project();
    // The limits concern only the actions up to ActionActive, and only saved tasks in a project of
    // the sequential type. Anything else may take any action.
    if (objectID().isTemporary() || action > ActionActive || !p || p->type() != kSequentialProjectType)
        return true;
    // A task with subtasks cannot be the next action itself; that role belongs to a task without
    // children.
    if (hasChildren())
        return action != ActionNextAction;
    ObjectList siblings;
    for (const ObjectRef<> &t : parentTask() ? parentTask()->toMany(u"subTasks") : p->activeTopLevelTasks())
        if (auto *task = dynamic_cast<KMCalTask *>(t.get()); task && !task->isCompleted())
            siblings.append(t);
    sortBySequenceAndCreation(siblings);
    const bool isFirst = !siblings.isEmpty() && siblings.first().get() == this;
    // The first open sibling may be nothing but the next action, so 0 and 2 are refused for it. A
    // later sibling may take 0, 1 or 2.
    return action == ActionNextAction || !isFirst;
}

void KMCalTask::setPercentComplete(qint64 percent)
{
    const qint64 stored = std::clamp<qint64>(percent, 0, 100);
    if (stored == 100) {
        if (!isCompleted())
            setIsCompleted(true);
    } else if (isCompleted()) {
        setIsCompleted(false);
    }
    // Written last because completing stores 100 and reopening stores 0. Setting 40 on a completed
    // task first reopens it at 0 and then stores 40; 150 is clamped and stored as 100.
    ManagedObject::setValue(u"percentComplete", qlonglong(stored));
}
