/*
 * Keeps a display copy of a stored task, with its subtasks as a tree of rows, and writes changes
 * back to the store. Building copies values and object IDs and does not hold the task, so saving
 * fetches the task again by its almanderID. A parent owns its subtask rows, and these point back
 * weakly. Completion changes show in the rows at once but are saved after a delay. The date text
 * is made on demand and dropped once it is stale or the row has been written.
 */
#include "taskviews/TaskRow.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "taskviews/LVTaskFormatter.h"
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "model/KMDroppedICSFile.h"
#include "platform/base/KMLocalizedString.h"
#include "calendarviews/RowListEquality.h"

#include <QHash>
#include <QSet>
#include <mutex>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace {

// A missing object becomes a default ID, so that an absent project or context can be copied and
// compared like a present one.
km::ostore::ObjectID idOf(const ManagedObject *object)
{
    return object ? object->objectID() : km::ostore::ObjectID();
}

// The walk from the subtask's parent upwards meets the subtask itself, or circles above it.
bool parentChainLoops(const KMCalTask *subtask)
{
    // Remembering visited tasks ends the walk even when the circle lies above the subtask. If X
    // has parent B, B has parent C and C has parent B, the walk never meets X but meets B twice.
    // For two tasks that are each other's parent, the first test answers.
    QSet<const KMCalTask *> seen;
    for (const KMCalTask *p = subtask->parentTask(); p; p = p->parentTask()) {
        if (p == subtask || seen.contains(p))
            return true;
        seen.insert(p);
    }
    return false;
}

// Shared by all rows; colors may be touched only while the mutex is held.
struct PriorityColorCache {
    std::mutex mutex;
    QHash<QString, km::Color> colors;
};
// The static is built on first use, which the language guarantees to happen once even with several
// threads.
PriorityColorCache &priorityColorCache()
{
    static PriorityColorCache cache;
    return cache;
}

// Two missing colors are equal, one missing and one present are not.
bool sameColor(const std::optional<km::Color> &a, const std::optional<km::Color> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->isEqualToColor(*b);
}

} // namespace

// Rows have to live in a shared pointer: setIsCompleted takes one from the row itself, and
// children refer to their parent through a weak one.
TaskRow::Ptr TaskRow::create()
{
    return Ptr(new TaskRow());
}

// ---- building ----------------------------------------------------------------------------------

QList<TaskRow::Ptr> TaskRow::taskRowsWithTasks(const ObjectList &tasks)
{
    // Collected before any row is made, so a parent that comes later in the list is found too.
    QSet<const ManagedObject *> given;
    for (const auto &t : tasks)
        given.insert(t.get());
    QList<Ptr> rows;
    for (const auto &t : tasks) {
        auto *task = dynamic_cast<KMCalTask *>(t.get());
        if (!task)
            continue;
        // Such a task is shown under its parent's row. Given P, its child C, and D whose parent is
        // not in the list, the result is the rows P, holding C, and D.
        if (KMCalTask *parent = task->parentTask(); parent && given.contains(parent))
            continue;
        rows.append(taskRowWithTask(task));
    }
    return rows;
}

TaskRow::Ptr TaskRow::taskRowWithTask(KMCalTask *task)
{
    // Also the path for nested rows, so levels below the first are ordered by due date whatever
    // order the top call was given.
    return taskRowWithTaskSortSubtasksWithComparator(task, compareTasksByDueDate, KMTaskOrderTag::None);
}

TaskRow::Ptr TaskRow::taskRowWithTaskSortSubtasksWithComparator(KMCalTask *task, KMTaskOrder order, KMTaskOrderTag tag)
{
    Ptr row = create();
    row->almanderID = AlmanderID::AlmanderIDFromObject(task);
    KMProject *project = task->project();
    row->projectObjectID = idOf(project);
    ManagedObject *context = task->toOne(u"context");
    row->contextObjectID = idOf(context);
    // Without tags tagIDs stays unset, and writing a new row then leaves the task's tags alone.
    if (const ObjectList tags = task->tags(); !tags.isEmpty()) {
        QList<ObjectID> ids;
        for (const auto &tag : tags)
            ids.append(tag->objectID());
        row->tagIDs = ids;
    }
    row->isEKReminder = task->isEKReminder();
    // The first sync record with an account decides; reminders get no account ID.
    if (!row->isEKReminder)
        for (const auto &record : task->syncInfo())
            if (ManagedObject *account = record->toOne(u"account")) {
                row->syncAccountObjectID = account->objectID();
                break;
            }

    row->title = task->title();
    row->icon = task->iconString();
    row->action = task->action();
    row->m_startDate = task->startDate();
    row->m_dueDate = task->dueDate();
    row->m_startDateIncludesTime = task->startDateIncludesTime();
    row->m_dueDateIncludesTime = task->dueDateIncludesTime();
    row->flagged = task->flagged();
    row->m_completedDate = KMCalCalendarItem::dateFrom(task->value(u"completedDate"));
    if (context)
        row->contextTitle = context->value(u"title").toString();
    if (project) {
        row->projectTitle = project->title();
        row->projectIsInbox = project->isInbox();
        row->projectImageRepresentation = project->imageRepresentation();
        row->smallProjectImageRepresentation = project->smallImageRepresentation();
    }
    row->hasAlarm = task->hasAlarm();
    row->hasLocation = task->hasLocation();
    row->hasNote = task->hasNotes();
    row->hasRecurrence = task->hasRecurrence();
    row->priority = task->priority();
    row->FCPriority = KMCalFCPriority::fromValue(task->value(u"FCPriority"));
    row->isOverdue = task->isOverdue();
    row->taskColor = task->color();
    row->percentage = task->percentComplete();
    row->isEditable = task->isEditable();
    // Type 1 is a checklist: a task with a parent is an entry, one without is the list itself.
    // These two flags later steer which subtasks are hidden, whether subtasks are allowed and the
    // type written back.
    if (task->type() == 1) {
        if (task->parentTask())
            row->isChecklistChild = true;
        else
            row->isChecklistParent = true;
    }

    if (task->hasChildren()) {
        // The guard runs before the sort: the task orders walk the parent chains themselves.
        ObjectList children;
        for (const auto &child : task->toMany(u"subTasks")) {
            auto *subtask = dynamic_cast<KMCalTask *>(child.get());
            if (!subtask)
                continue;
            // A subtask in a circle of parents is logged and left out; building its row would
            // recurse without end.
            if (parentChainLoops(subtask))
                KM_LOG_ERROR(kLoopMessage);
            else
                children.append(child);
        }
        // Sorting the tasks before their rows are made fixes the order of subtasks.
        sortTasks(children, order, tag);
        for (const auto &child : children) {
            // The cast needs no check, because only objects that passed the dynamic cast above are
            // in children.
            Ptr subrow = taskRowWithTask(static_cast<KMCalTask *>(child.get()));
            subrow->parentTaskRow = row;
            row->subtasks.append(subrow);
        }
    }
    return row;
}

// ---- tree --------------------------------------------------------------------------------------

void TaskRow::stripCompletedSubtasks()
{
    // Only an open row that is no checklist loses its completed subtasks; a checklist or a
    // completed task keeps them. A removed row takes its own subtree with it, and the recursion
    // visits those that stay.
    if (!isChecklistParent && !isCompleted())
        subtasks.removeIf([](const Ptr &r) { return r->isCompleted(); });
    for (const Ptr &r : subtasks)
        r->stripCompletedSubtasks();
}

QList<TaskRow::Ptr> TaskRow::allDescendants() const
{
    // Each row comes directly before its own descendants: A with child A1, followed by B, gives A,
    // A1, B.
    QList<Ptr> all;
    for (const Ptr &r : subtasks) {
        all.append(r);
        all.append(r->allDescendants());
    }
    return all;
}

QList<TaskRow::Ptr> TaskRow::allAncestors() const
{
    QList<Ptr> all;
    // Nearest parent first. The walk ends at a row without a parent, or whose parent row no longer
    // exists.
    for (Ptr p = parentTaskRow.lock(); p; p = p->parentTaskRow.lock())
        all.append(p);
    return all;
}

bool TaskRow::isAncestorOf(const TaskRow &row) const
{
    // Ancestors are compared by content, not by pointer, so a separately built row with the same
    // values counts too.
    for (Ptr p = row.parentTaskRow.lock(); p; p = p->parentTaskRow.lock())
        if (isEqual(*p))
            return true;
    return false;
}

bool TaskRow::supportsSubtasks() const
{
    // A new row has no stored task yet, and saving a subtask looks its parent up by almanderID, so
    // the parent has to be stored first.
    return !isNewItem && !isChecklistChild && !isEKReminder;
}

void TaskRow::cleanupForNewSubtask()
{
    // Resets progress and marks that belong to one task only. Fields not named here, such as
    // project, context and dates, keep their values.
    percentage = 0;
    m_completedDate.reset();
    hasNote = hasRecurrence = flagged = false;
    action = 0;
}

// ---- display -----------------------------------------------------------------------------------

const km::StyledText &TaskRow::startDueDateString()
{
    // Stale text is thrown away first, so the block below serves both the first call and a
    // refresh. The returned reference holds only until the text is next dropped or rebuilt.
    if (!isStartDueDateStringValid())
        m_dateText.reset();
    if (!m_dateText) {
        km::StyledText text = LVTaskFormatter::startDueDateDescription(*this, 11, true, false, false);
        text.setRightAlignedTruncatingTail();
        m_dateText = text;
        // The time stamp belongs to the text and is what the staleness test measures from.
        m_generated = Date::now().seconds();
    }
    return *m_dateText;
}

bool TaskRow::isStartDueDateStringValid() const
{
    // A text never made is not stale.
    if (isNewItem || m_generated >= Date::kDistantFuture)
        return true;
    const double now = Date::now().seconds();
    // Without a due time the text stays good for the calendar day on which it was made.
    if (!m_dueDateIncludesTime)
        return isSameDay(m_generated, now);
    const double due = m_dueDate ? m_dueDate->seconds() : 0;
    // Stale once the due time has passed since the text was made. Made at 9:00 for 10:00, it is
    // stale at 10:05; made at 10:10 it already took the passed time into account. A missing due
    // date counts as 0, which lies before the stamp, so the text stays valid.
    return !(due > m_generated && due < now);
}

std::optional<km::Color> TaskRow::priorityColor() const
{
    // Priority 0 means no color at all, unlike the clear color returned further down for a
    // priority without a setting.
    if (priority == 0)
        return std::nullopt;
    // Priority 5 gives the key "KMCalPriorityColor_5_background".
    const QString key = QStringLiteral("KMCalPriorityColor_%1_%2").arg(priority).arg(QStringLiteral("background"));
    PriorityColorCache &cache = priorityColorCache();
    {
        // The lock covers only the lookup, and the setting is read without it. Two threads may
        // then both read the same color and store it twice under one key, which changes nothing.
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.colors.constFind(key); it != cache.colors.constEnd())
            return *it;
    }
    const std::optional<km::Color> color = KMDefaultKeys::colorForKey(key);
    // The fallback is not cached, so a color set later is still found.
    if (!color)
        return km::Color::clearColor();
    std::lock_guard lock(cache.mutex);
    cache.colors.insert(key, *color);
    return color;
}

void TaskRow::resetPriorityColorCacheForTesting()
{
    // Cached colors are not refreshed by priorityColor, so a changed setting is seen only after
    // the cache is emptied.
    PriorityColorCache &cache = priorityColorCache();
    std::lock_guard lock(cache.mutex);
    cache.colors.clear();
}

QString TaskRow::debugDescription() const
{
    QString due;
    if (m_dueDate)
        due = KMDateFormatterCacheController::sharedController()
                  ->formatterForType(m_dueDateIncludesTime ? 6 : 3)
                  ->stringFromDate(*m_dueDate);
    // One arg call with all four texts fills the places in a single pass, so a "%2" inside a title
    // is not taken for a place to fill.
    return QStringLiteral("TaskRow: %1 | %2 | %3  <%4>").arg(title, projectTitle, contextTitle, due);
}

bool TaskRow::isEqual(const TaskRow &o) const
{
    // Plain flags and numbers come first, so rows that differ there are told apart before strings,
    // colors and subtrees are compared.
    if (m_startDateIncludesTime != o.m_startDateIncludesTime || m_dueDateIncludesTime != o.m_dueDateIncludesTime ||
        flagged != o.flagged || isEKReminder != o.isEKReminder || isCompleted() != o.isCompleted() ||
        isOverdue != o.isOverdue || isLeaf() != o.isLeaf() || hasRecurrence != o.hasRecurrence ||
        hasNote != o.hasNote || hasAlarm != o.hasAlarm || hasLocation != o.hasLocation ||
        hasProject() != o.hasProject() || hasContext() != o.hasContext() || priority != o.priority ||
        action != o.action || percentage != o.percentage)
        return false;
    // A row whose date text has gone stale counts as changed even when the values match, because
    // its text has to be made again.
    if (!isStartDueDateStringValid())
        return false;
    if (!(almanderID == o.almanderID) || projectObjectID != o.projectObjectID || contextObjectID != o.contextObjectID ||
        syncAccountObjectID != o.syncAccountObjectID || m_startDate != o.m_startDate ||
        m_dueDate != o.m_dueDate || m_completedDate != o.m_completedDate ||
        !(FCPriority == o.FCPriority) || title != o.title || icon != o.icon ||
        projectTitle != o.projectTitle || contextTitle != o.contextTitle)
        return false;
    // Derived colors are compared as well, since they can differ while the stored fields agree.
    if (!taskColor.isEqualToColor(o.taskColor) || !sameColor(priorityColor(), o.priorityColor()) ||
        !titleColor().isEqualToColor(o.titleColor()))
        return false;
    // Goes down the whole tree. The parent is left out of the comparison, as including it would
    // lead back up and never end.
    return rowListsEqual(subtasks, o.subtasks, [](const Ptr &a, const Ptr &b) { return a->isEqual(*b); });
}

// ---- writing back ------------------------------------------------------------------------------

void TaskRow::setIsCompleted(bool completed)
{
    if (completed) {
        // One time is used for the row and all its descendants, so they share the same completion
        // date.
        const Date now = Date::now();
        m_completedDate = now;
        for (const Ptr &r : allDescendants())
            r->m_completedDate = now;
    } else {
        // Reopening also reopens the ancestors, since a completed parent should not hold an open
        // subtask, but leaves the descendants as they are.
        m_completedDate.reset();
        for (const Ptr &r : allAncestors())
            r->m_completedDate.reset();
    }
    // Each click has its own delayed save; a later click makes this one find another state.
    km::MainQueue::after(kCompletionSaveDelay, [self = shared_from_this(), completed] { self->saveCompletion(completed); });
}

void TaskRow::saveCompletion(bool completed)
{
    // Completing a row and undoing it before the delay ends queues two saves. The first expects a
    // completed row, finds an open one and stops; the second matches and writes the open state.
    if (isCompleted() != completed)
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID));
    if (task)
        task->setIsCompleted(completed);
    // Takes over the date the stored task has after the change, so the row does not keep its own
    // earlier time.
    m_completedDate = task ? KMCalCalendarItem::dateFrom(task->value(u"completedDate")) : std::nullopt;
    // A failed save is only logged; the row keeps the state it shows.
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("[TaskRow setIsCompleted] save failed: %1").arg(error.toString()));
}

void TaskRow::updateDatabaseWithCurrentValuesApplyImmediately(bool applyImmediately)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // A new row is written as a freshly inserted task; a known one goes to the shorter branch
    // further down.
    if (isNewItem) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
        if (task) {
            task->setTitle(title);
            task->setStartDateIncludesTime(m_startDateIncludesTime);
            task->setDueDateIncludesTime(m_dueDateIncludesTime);
            task->setStartDate(m_startDate);
            task->setDueDate(m_dueDate);
            // Calls the base class version by name, so an override in KMCalTask is passed over and
            // the row's date is stored as given.
            task->ManagedObject::setValue(u"completedDate", KMCalCalendarItem::dateValue(m_completedDate));
            task->setFlagged(flagged);
            task->setPriority(priority);
            // IDs that no longer lead to an object are skipped, here and for the context and tags.
            // The project goes through the method that also updates the sync account.
            if (!projectObjectID.isNull())
                if (auto *project = dynamic_cast<KMProject *>(store->objectWithID(projectObjectID)))
                    task->setProjectAndUpdateSyncAccountForProject(project);
            if (!contextObjectID.isNull())
                if (ManagedObject *context = store->objectWithID(contextObjectID))
                    task->setToOne(u"context", context);
            // An unset list leaves the new task's tags as they are, while a set one replaces them.
            if (tagIDs) {
                ObjectList tags;
                for (const ObjectID &id : *tagIDs)
                    if (ManagedObject *tag = store->objectWithID(id))
                        tags.append(km::ostore::ObjectRef<>(tag));
                task->setToMany(u"tags", tags);
            }
            // The parent is found by its almanderID, so it must have been stored before. Taking
            // over its type makes a subtask of a checklist a checklist entry.
            if (Ptr parent = parentTaskRow.lock())
                if (auto *parentTask = dynamic_cast<KMCalTask *>(
                        KMCalCalendarStoreLookups::fetchObjectWithID(store, parent->almanderID))) {
                    task->setParentTask(parentTask);
                    task->setType(parentTask->type());
                }
            KMCalTask::addDefaultAlarmsToTaskStore(task, store);
            // Cleared only after a successful insert, so after a failed one the row is still new
            // and the next call tries again.
            isNewItem = false;
        }
        dropDateText();
        if (applyImmediately)
            store->saveChanges();
        // The row now stands for the stored task.
        if (task)
            almanderID = AlmanderID::AlmanderIDFromObject(task);
        return;
    }
    if (auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID))) {
        task->setTitle(title);
        // Either checklist role is stored as type 1, anything else as 0; whether it is the list or
        // an entry follows from having a parent.
        task->setType(isChecklistParent || isChecklistChild ? 1 : 0);
    }
    dropDateText();
    // Without this the changes wait in the store until something else saves it.
    if (applyImmediately)
        store->saveChanges();
}

void TaskRow::dropDateText()
{
    // Text and stamp are reset together. The distant future means "never made", which the
    // staleness test accepts, so the row is not called stale while it has no text. An old stamp
    // left behind could make it look changed.
    m_dateText.reset();
    m_generated = Date::kDistantFuture;
}

bool TaskRow::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    if (keyPath == u"isCompleted") {
        // Returns early because completion has its own delayed save and must not run through the
        // general write below.
        setIsCompleted(value.toBool());
        return true;
    }
    if (keyPath == u"title")
        title = value.toString();
    else if (keyPath == u"flagged")
        flagged = value.toBool();
    else if (keyPath == u"priority")
        priority = value.toLongLong();
    else if (keyPath == u"percentage")
        percentage = value.toLongLong();
    else if (keyPath == u"action")
        action = value.toLongLong();
    else if (keyPath == u"icon")
        icon = value.toString();
    else if (keyPath == u"startDate")
        m_startDate = KMCalCalendarItem::dateFrom(value);
    else if (keyPath == u"dueDate")
        m_dueDate = KMCalCalendarItem::dateFrom(value);
    else {
        // An unknown key changes neither the row nor the store.
        KM_LOG_WARN(QStringLiteral("[TaskRow setValue:forKeyPath:] no key %1").arg(keyPath));
        return false;
    }
    // Reached for each known key except completion, after the field has been changed, because the
    // write reads the row's current fields.
    updateDatabaseWithCurrentValues();
    return true;
}

// The type argument is not used, so the name is the same for any requested type.
QString TaskRow::filePromiseProviderFileNameForType(const QString &) const
{
    // The name the drop folder gets: the same rule as the file the model writes.
    return km::model::droppedICSFileNameForTitle(title, KMLocalizedString(QStringLiteral("Task")));
}

AlmanderIDPromiseProvider *TaskRow::filePromiseProvider() const
{
    // The provider is handed the ID and not the row's values, so it depends on the row having a
    // stored task.
    return km::promises::taskPromiseProvider(almanderID);
}
