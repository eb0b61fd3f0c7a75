// The next task of a repeating task's series: a copy of the task with its dates moved to the rule's
// next date after the seed (due, completion or start date, by the task's recurrence type).
#include "store/KMCalCalendarStore.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <algorithm>

using km::Date;
using km::ostore::ObjectRef;

namespace {

// Compared with the task's recurrenceType(), so the numbers must stay in step with the stored
// values.
enum : qint64 { RepeatsFromDue = 0, RepeatsFromCompletion = 1, RepeatsFromStart = 2 };

} // namespace

// The new task is inserted into this store but not saved. The result is null when the task does
// not repeat, its series has ended or it has no date to start from.
ObjectRef<KMCalTask> KMCalCalendarStore::nextOccurrenceAfterTask(KMCalTask *task)
{
    KMCalRecurrenceRule *rule = task ? task->recurrenceRule() : nullptr;
    // A series counted from completion has no seed until the task is completed.
    if (!rule || task->isEKReminder() || (task->recurrenceType() == RepeatsFromCompletion && !task->isCompleted()))
        return {};
    const auto end = rule->recurrenceEnd();
    // Only a count limit is tested here; an end date bounds the expansion below. With a limit of
    // 3, a series of 2 tasks gets another and a series of 3 gets none.
    if (end && !end->usesEndDate() && end->occurrenceCount() > 0) {
        const KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllTasksInSeries(task);
        // The task belongs to its own series even when no root is stored for it.
        const qint64 inSeries = std::max<qint64>(KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(this, &request), 1);
        if (inSeries >= end->occurrenceCount())
            return {};
    }
    // A task with a start date but no due date follows its start whatever its type, as there is no
    // old due date to move.
    const bool followsStart = task->recurrenceType() == RepeatsFromStart || (!task->dueDate() && task->startDate());
    std::optional<Date> seed = task->recurrenceType() == RepeatsFromCompletion
                                   ? KMCalCalendarItem::dateFrom(task->value(u"completedDate"))
                                   : task->recurrenceType() == RepeatsFromStart ? task->startDate() : task->dueDate();
    // A task repeating from its due date but having only a start date gets here and is seeded from
    // the start, in agreement with followsStart.
    if (!seed) {
        KM_LOG_WARN(QStringLiteral("%1:  Someone messed up - I have a nil seedDate.  I'll make the best of it.")
                        .arg(QLatin1String(Q_FUNC_INFO)));
        seed = task->dueDate() ? task->dueDate()
             : task->startDate() ? task->startDate()
                                 : KMCalCalendarItem::dateFrom(task->value(u"completedDate"));
    }
    if (!seed) {
        KM_LOG_ERROR(QStringLiteral("%1:  Sorry - nothing I could do.  I can't give you the next occurrence of a "
                                    "repeating task that has no dates.")
                         .arg(QLatin1String(Q_FUNC_INFO)));
        return {};
    }
    const double until = end && end->usesEndDate() ? rule->endTime() : Date::kDistantFuture;
    // The window opens one second after the seed, so the seed's own date can't come back as the
    // next one.
    const QList<Date> dates = expandRuleByType(*rule, seed->seconds(), 0, !task->dueDateIncludesTime(),
                                               seed->seconds() + 1, until, 1);
    if (dates.isEmpty())
        return {};
    // Inserted only after the checks above, so an ended series leaves no stray task behind.
    auto next = ObjectRef<KMCalTask>(
        dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(this, QStringLiteral("KMCalTask"))));
    if (!next)
        return {};
    // Has to precede the date changes: they overwrite copied dates and rely on the copied
    // includes-time settings.
    next->copyTaskDataFromTaskIncludingChildren(task, false);
    next->setParentTask(task->parentTask());
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double found = dates.first().seconds();
    if (followsStart) {
        if (next->startDateIncludesTime())
            next->setStartTime(timeWithTimeOfDayFrom(zone, found, task->startTime()));
        else
            next->setStartDate(Date(found));
        // The due date moves by as many days as the start: start on the 1st, due on the 3rd and
        // next start on the 8th give a due date on the 10th.
        if (task->dueDate())
            next->setDueTime(timeByAddingDays(long(daysBetweenInTimeZone(zone, next->startTime(), task->startTime())),
                                              task->dueTime()));
    } else {
        // The rule supplies the day and the old due time the time of day. Due at 09:00 but
        // completed on the 5th at 17:42, a task repeating daily from completion is next due on the
        // 6th at 09:00.
        if (next->dueDateIncludesTime())
            next->setDueTime(timeWithTimeOfDayFrom(zone, found, task->dueTime()));
        else
            next->setDueDate(Date(found));
        if (task->startDate())
            next->setStartTime(timeByAddingDays(long(daysBetweenInTimeZone(zone, next->dueTime(), task->dueTime())),
                                                task->startTime()));
    }
    // The copy may come from a completed task, and the next one has to begin open.
    next->setValue(u"completedDate", QVariant());
    next->setValue(u"percentComplete", 0);
    return next;
}
