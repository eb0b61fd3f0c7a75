// Task requests and the bare task predicates over snapshot property names.
#include "store/KMCalCalendarStoreFetchRequests.h"

#include "foundation/dates/NSDateExtensions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

using km::pred::Predicate;
using Builders = KMCalCalendarStoreFetchRequests;

namespace
{

const QString kTask = QStringLiteral("KMCalTask");
// A task with this typeInteger is left out by checklistRequest only if it also has a parentTask.
constexpr int kChecklistTaskType = 1;
constexpr double kOneDay = 86400;

// The local-zone GMT form (the tables' "adj." builders).
km::Date adj(km::Date d)
{
    // Untimed items are compared in this form. In inProgressBetween, for example, the isAllDay ==
    // 1 and startDateIncludesTimeInteger == 0 branches take adj(x), while the branches for timed
    // items take x itself. A new condition on a date needs the same pair of branches.
    return km::adjustedToGMT(d);
}

QVariant d(km::Date date)
{
    return Builders::date(date);
}

// Adds the checklist exclusion to the predicate before building the request. The requests by
// parent, by external identifier and for all reminders call requestFor directly and so can also
// return checklist children.
KMFetchRequest checklistRequest(const Predicate &p)
{
    return Builders::requestFor(kTask, Builders::predicateAddedForChecklistWithPredicate(p));
}

// With completed items included, OR those completed in the window; else AND the open ones.
Predicate completedInWindow(const Predicate &built, bool includingCompleted, km::Date start, km::Date end)
{
    // The built predicate is not narrowed here, so completed tasks that meet it stay in, and those
    // completed in the window join them. With a due window of 1 to 7 March, a task due on 3 March
    // and completed on 10 March comes in through built, one due on 20 February and completed on 5
    // March through the second term. Without the flag both drop out.
    if (includingCompleted)
        return Builders::orWith(
            built, Builders::parse(u"completedDate >= %@ AND completedDate <= %@", {d(start), d(end)}));
    // The same as "completedDate == nil", but no index term: most tasks are open, and without
    // statistics the planner would walk all of them by that index instead of the window's range.
    return Builders::andWith(built, Builders::parse(u"NOT (completedDate != nil)"));
}

// Four kinds of task count: those whose start and end overlap the window, open ones already due if
// today lies in the window, those with a start but no end that begin by the window's end, and, for
// a window not wholly past, those with an end but no start.
Predicate inProgressBetween(km::Date start, km::Date end, bool includingCompleted,
                            const Builders::Calendars &calendars)
{
    // Midnight, not the current time, is what gets compared with the window. A window starting
    // today at 09:00 therefore does not contain today, and its overdue branch matches nothing.
    const km::Date today = km::beginningOfDay(km::Date::now());
    // Arguments fill the placeholders strictly by position, so text and list must change together.
    // In "%@ >= %@ AND %@ <= %@" both sides are constants: today against start and end, which
    // switches the overdue branch on or off for the whole query. AND binds tighter than OR, so
    // completedDate == nil limits that branch alone.
    Predicate p = Builders::parse(u"((startDateInternal <= %@ AND endDateInternal >= %@ AND isAllDay == 0) "
                                  u"OR (startDateInternal <= %@ AND endDateInternal >= %@ "
                                  u"AND isAllDay == 1))\t\tOR\t\t\t(((endDateInternal <= %@ AND isAllDay == "
                                  u"0) OR (endDateInternal <= %@ AND isAllDay == 1)) "
                                  u"AND %@ >= %@ AND %@ <= %@ AND completedDate == "
                                  u"nil)\t\tOR\t\t((endDateInternal == nil AND startDateInternal <= %@ AND "
                                  u"startDateIncludesTimeInteger == 1) OR (endDateInternal == nil AND "
                                  u"startDateInternal <= %@ AND startDateIncludesTimeInteger == 0))",
                                  {d(end), d(start), d(adj(end)), d(adj(start)), d(today), d(adj(today)),
                                   d(today), d(start), d(today), d(end), d(end), d(adj(end))});
    // The due date has no upper limit here. If today is 10 March, a window of 8 to 12 March takes
    // in a task without a start that is due on 20 March, while a window of 1 to 5 March skips this
    // term altogether.
    if (!(end < today))
        p = Builders::orWith(
            p, Builders::parse(u"startDateInternal == nil AND ((endDateInternal >= %@ AND isAllDay == 0) OR "
                               u"(endDateInternal >= %@ AND isAllDay == 1))",
                               {d(start), d(adj(start))}));
    p = Builders::calendarsRule(p, calendars);
    return completedInWindow(p, includingCompleted, start, end);
}

Predicate inProgressOnDate(km::Date date, bool includingCompleted, const Builders::Calendars &calendars)
{
    // The due date plays no part: a task without a start, or one started by that day, is in
    // progress however late or early it is due. Timed starts are measured against the end of the
    // day, so for 10 March at 15:00 a task starting that day at 18:00 still counts.
    Predicate p = Builders::parse(
        u"startDateInternal == nil OR (startDateInternal <= %@ AND startDateIncludesTimeInteger == 1) OR "
        u"(startDateInternal <= %@ AND startDateIncludesTimeInteger == 0)",
        {d(km::endOfDay(date)), d(adj(date))});
    p = Builders::calendarsRule(p, calendars);
    // Completion is judged over the whole day around the date, whatever time of day was passed.
    return completedInWindow(p, includingCompleted, km::beginningOfDay(date), km::endOfDay(date));
}

Predicate completedSince(km::Date date, const Builders::Calendars &calendars)
{
    // The distant past means "completed at any time", which needs only the test that a completion
    // date exists.
    const Predicate p = date == km::Date::distantPast() ? Builders::parse(u"completedDate != nil")
                                                        : Builders::parse(u"completedDate >= %@", {d(date)});
    return Builders::calendarsRule(p, calendars);
}

Predicate completedBetween(km::Date start, km::Date end, const Builders::Calendars &calendars)
{
    // Both ends are inclusive. The property name completedDate serves stored tasks and snapshots
    // alike, so the request and the bare predicate share this one builder.
    return Builders::calendarsRule(
        Builders::parse(u"completedDate >= %@ AND completedDate <= %@", {d(start), d(end)}), calendars);
}

// The calendar views' settings and the days around the window.
struct CalendarViewWindow {
    // Only the value 1 can lead to the due-date rules; with any other value the views use the
    // in-progress rule.
    bool styleOne;
    bool showCompleted;
    km::Date dayBefore;
    km::Date dayAfter;
    // Measured against dayBefore and dayAfter, not against the window itself, so it is also true
    // when today is just outside the window.
    bool todayInRange;
};

// Both the fetch request and the snapshot predicate for the calendar views read their settings
// here, so for the same window and settings they take the same branch.
CalendarViewWindow calendarViewWindow(km::Date start, km::Date end)
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    const km::Date dayBefore = start.addingTimeInterval(-kOneDay);
    const km::Date dayAfter = end.addingTimeInterval(kOneDay);
    // The values are assigned by position, so this list must keep the order of the struct's
    // fields.
    return {defaults->integerForKey(QStringLiteral("KMTasksShowInCalendarStyle")) == 1,
            defaults->boolForKey(QStringLiteral("KMTasksCalendarShowCompletedTasks")), dayBefore, dayAfter,
            km::occursBetweenDateAndDate(km::Date::now(), dayBefore, dayAfter)};
}

} // namespace

Predicate KMCalCalendarStoreFetchRequests::predicateAddedForChecklistWithPredicate(const Predicate &predicate)
{
    // Type 1 with a parent is excluded; type 1 without a parent, and another type with a parent,
    // are kept. Tasks with no type are admitted by the first term, without relying on how NOT
    // treats a nil comparison.
    const Predicate exclusion =
        parse(u"typeInteger == nil OR NOT (typeInteger == %d AND parentTask <> nil)", {kChecklistTaskType});
    // A null predicate stands for "no further condition", so the exclusion is then used alone.
    return predicate.isNull() ? exclusion : Predicate::andOf({exclusion, predicate});
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInCalendarsIncludingCompleted(
    const Calendars &calendars, bool includingCompleted)
{
    // Starts from an empty predicate, so the calendars and the completed flag are the only
    // conditions besides the checklist exclusion. Should both rules leave it null,
    // checklistRequest still copes.
    return checklistRequest(completedRule(calendarsRule({}, calendars), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(
    Date date, bool includingCompleted, const Calendars &calendars)
{
    // The bound is exclusive and there is no lower one: a timed task due exactly at the date is
    // not matched, while one overdue for months is.
    const Predicate p =
        parse(u"(endDateInternal < %@ AND isAllDay == 0) OR (endDateInternal < %@ AND isAllDay == 1)",
              {d(date), d(adj(date))});
    return checklistRequest(completedRule(calendarsRule(p, calendars), includingCompleted));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
    Date start, Date end, bool includingCompleted, const Calendars &calendars)
{
    const Predicate p = parse(u"(endDateInternal >= %@ AND endDateInternal <= %@ AND isAllDay == 0) OR "
                              u"(endDateInternal >= %@ AND endDateInternal <= %@ AND isAllDay == 1)",
                              {d(start), d(end), d(adj(start)), d(adj(end))});
    // completedInWindow rather than completedRule: with the flag set, tasks completed in the
    // window are added even if they were due at another time.
    return checklistRequest(completedInWindow(calendarsRule(p, calendars), includingCompleted, start, end));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksUndatedWithCalendarsIncludingCompleted(
    const Calendars &calendars, bool includingCompleted)
{
    // Both dates must be absent; a task with only a start date does not count as undated.
    const Predicate p = parse(u"endDateInternal == nil AND startDateInternal == nil");
    return checklistRequest(completedRule(calendarsRule(p, calendars), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksStartingBetweenAndCalendars(
    Date start, Date end, const Calendars &calendars)
{
    // Completed tasks are always left out, so there is no flag for them. The untimed branch takes
    // its bounds from gmt() here, not from adj().
    const Predicate p = parse(
        u"((startDateInternal >= %@ AND startDateInternal <= %@ AND startDateIncludesTimeInteger == 1) OR "
        u"(startDateInternal >= %@ AND startDateInternal <= %@ AND startDateIncludesTimeInteger == 0)) AND "
        u"completedDate == nil",
        {d(start), d(end), d(gmt(start)), d(gmt(end))});
    return checklistRequest(calendarsRule(p, calendars));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(
    Date start, Date end, bool includingCompleted, const Calendars &calendars)
{
    return checklistRequest(inProgressBetween(start, end, includingCompleted, calendars));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInProgressOnDateIncludingCompletedCalendars(
    Date date, bool includingCompleted, const Calendars &calendars)
{
    return checklistRequest(inProgressOnDate(date, includingCompleted, calendars));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksCompletedSinceCalendars(Date date,
                                                                                  const Calendars &calendars)
{
    // The predicate is the same one that taskPredicateWithTasksCompletedSinceCalendars hands out
    // for snapshots, so a change in completedSince reaches both.
    return checklistRequest(completedSince(date, calendars));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksCompletedBetweenAndCalendars(
    Date start, Date end, const Calendars &calendars)
{
    return checklistRequest(completedBetween(start, end, calendars));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestForAllTasksInSeries(const ManagedObject *task)
{
    // Neither the completed rule nor a calendar rule is applied, so completed members of the
    // series are returned too.
    return checklistRequest(parse(u"rootItem == %@", {object(task)}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInInboxIncludingCompleted(KMCalCalendarStore *store,
                                                                                    bool includingCompleted)
{
    return checklistRequest(completedRule(parse(u"project == %@", {inboxOf(store)}), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestForTasksHavingAProjectIncludingCompleted(
    KMCalCalendarStore *store, bool includingCompleted)
{
    // The inbox is itself a project, so it has to be ruled out by name. A task with no project is
    // found neither here nor by the inbox request.
    return checklistRequest(
        completedRule(parse(u"project != nil AND project != %@", {inboxOf(store)}), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestForTasksHavingAContextIncludingCompleted(
    bool includingCompleted)
{
    return checklistRequest(completedRule(parse(u"context != nil"), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInProjectIncludingCompleted(
    const ManagedObject *project, bool includingCompleted)
{
    return checklistRequest(completedRule(parse(u"project == %@", {object(project)}), includingCompleted));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInContextIncludingCompletedInProgressOnly(
    const ManagedObject *context, bool includingCompleted, bool inProgressOnly)
{
    Predicate p = completedRule(parse(u"context == %@", {object(context)}), includingCompleted);
    // The AND stays outside the in-progress predicate. With the completed flag set, that predicate
    // also admits tasks completed today, and they must still belong to this context.
    if (inProgressOnly)
        p = andWith(p, inProgressOnDate(Date::now(), includingCompleted, std::nullopt));
    return checklistRequest(p);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithStarredIncludingCompleted(bool includingCompleted)
{
    return checklistRequest(completedRule(parse(u"flaggedInteger == 1"), includingCompleted));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithActionIncludingCompleted(int action,
                                                                              bool includingCompleted)
{
    return checklistRequest(completedRule(parse(u"actionInteger == %d", {action}), includingCompleted));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestForFilter(const std::optional<ObjectList> &filter)
{
    // The filter step assigns request.predicate outright, so the checklist exclusion has to be
    // added after it. If the filter gives no condition, the predicate is still null and the
    // exclusion alone remains.
    KMFetchRequest request = requestFor(kTask);
    setUpTaskOrNoteFetchRequestForFilter(request, filter);
    request.predicate = predicateAddedForChecklistWithPredicate(request.predicate);
    return request;
}

// Built without checklistRequest, because the exclusion would drop a parent's checklist children.
// The externalTypeInteger test keeps out the items that taskFetchRequestForAllReminders returns.
KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithParentIncludeCompletedChildren(const ManagedObject *task,
                                                                                    bool includeCompleted)
{
    // A null task stands for top-level tasks.
    return requestFor(kTask,
                      completedRule(parse(u"parentTask == %@ AND externalTypeInteger != 1", {object(task)}),
                                    includeCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithParent(const ManagedObject *task)
{
    return taskFetchRequestWithParentIncludeCompletedChildren(task, false);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithExternalIdentifier(const QString &identifier)
{
    return requestFor(kTask, parse(u"externalIdentifier == %@", {identifier}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders()
{
    return requestFor(kTask, parse(u"externalTypeInteger = 1"));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(Date start, Date end)
{
    const CalendarViewWindow w = calendarViewWindow(start, end);
    KMFetchRequest request;
    // With style 1, completed tasks hidden and a window from 10 March 00:00 to 17 March 00:00,
    // today may be 9 March and still be in range; tasks due before 18 March are then fetched,
    // overdue ones included. The fixed false in that branch equals the setting, since
    // showCompleted with today in range was already taken by the first test. Windows further away
    // get only the tasks due from dayBefore to dayAfter.
    if (!w.styleOne || (w.showCompleted && w.todayInRange))
        request = taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(
            start, end, w.showCompleted, std::nullopt);
    else if (w.todayInRange)
        request =
            taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(w.dayAfter, false, std::nullopt);
    else
        request = taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
            w.dayBefore, w.dayAfter, w.showCompleted, std::nullopt);
    // Tags are loaded along with the tasks, which spares a query for each task when they are read.
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
    return request;
}

void KMCalCalendarStoreFetchRequests::setUpTaskOrNoteFetchRequestForFilter(
    KMFetchRequest &request, const std::optional<ObjectList> &filter)
{
    if (!filter)
        return;
    bool noTag = false;
    ObjectList tags, calendars;
    for (const auto &item : *filter) {
        if (!item)
            continue;
        // KMInternalTag is tested before KMTag, so an item of both kinds means "without tags" and
        // is not collected as a tag. Null items and other kinds are skipped.
        const km::ostore::EntityDesc *entity = item->entity();
        if (entity->isKindOf(u"KMInternalTag"))
            noTag = true;
        else if (entity->isKindOf(u"KMTag"))
            tags << item;
        else if (entity->isKindOf(u"KMCalCalendar"))
            calendars << item;
    }
    // With nothing usable in the filter the request keeps the predicate it came with, just as for
    // an absent filter.
    if (!noTag && tags.isEmpty() && calendars.isEmpty())
        return;
    Predicate base;
    // Calendars take precedence: if the filter holds calendars and tags, only the calendars are
    // used.
    if (!calendars.isEmpty())
        base = parse(u"calendar IN %@", {objects(calendars)});
    else if (!tags.isEmpty())
        base = parse(u"ANY tags IN %@", {objects(tags)});
    // A tag together with an internal tag gives items that have the tag or no tags at all. With an
    // internal tag alone, base is still null when it reaches orWith, which must accept that.
    request.predicate = noTag ? orWith(base, parse(u"tags.@count == 0")) : base;
}

// ---- snapshot predicates ----

Predicate KMCalCalendarStoreFetchRequests::bxTaskPredicateWithTasksDueBeforeIncludingCompletedCalendars(
    Date date, bool includingCompleted, const Calendars &calendars)
{
    // Snapshots are tested by endDate alone, without the separate all-day branch and shifted date
    // of the stored form.
    return completedRule(calendarsRule(parse(u"endDate < %@ ", {d(date)}), calendars), includingCompleted);
}

Predicate KMCalCalendarStoreFetchRequests::bxTaskPredicateWithTasksDueBetweenAndIncludingCompletedCalendars(
    Date start, Date end, bool includingCompleted, const Calendars &calendars)
{
    const Predicate p = parse(u"endDate >= %@ AND endDate <= %@", {d(start), d(end)});
    return completedInWindow(calendarsRule(p, calendars), includingCompleted, start, end);
}

Predicate
KMCalCalendarStoreFetchRequests::bxTaskPredicateWithTasksInProgressOnDateIncludingCompletedCalendars(
    Date date, bool includingCompleted, const Calendars &calendars)
{
    // Follows inProgressOnDate with the snapshot names and booleans, but the untimed branch
    // compares with the date itself, not its adjusted form. The due date is again ignored.
    const Predicate p = parse(u"startDate == nil OR (startDate <= %@ AND startDateIncludesTime == TRUE) OR "
                              u"(startDate <= %@ AND startDateIncludesTime == FALSE)",
                              {d(km::endOfDay(date)), d(date)});
    return completedInWindow(calendarsRule(p, calendars), includingCompleted, km::beginningOfDay(date),
                             km::endOfDay(date));
}

Predicate
KMCalCalendarStoreFetchRequests::bxTaskPredicateForCalendarViewsShowingTasksBetweenEndDate(Date start,
                                                                                           Date end)
{
    const CalendarViewWindow w = calendarViewWindow(start, end);
    // This test must stay equal to the one in
    // taskFetchRequestForCalendarViewsShowingTasksBetweenAnd, or snapshots would be judged by
    // another rule than the one they were fetched with.
    if (!w.styleOne || (w.showCompleted && w.todayInRange)) {
        const Date today = km::beginningOfDay(Date::now());
        Predicate p =
            parse(u"(startDate <= %@ AND dueDate >= %@) OR ((dueDate <= %@) AND %@ >= %@ AND %@ <= %@ AND "
                  u"completedDate == nil) OR ((dueDate == nil AND startDate <= %@ AND startDateIncludesTime "
                  u"== YES) OR "
                  u"(dueDate == nil AND startDate <= %@ AND startDateIncludesTime == NO))",
                  {d(end), d(start), d(today), d(today), d(start), d(today), d(end), d(end), d(end)});
        // As in the stored form, a task without a start is added only if the window does not end
        // before today, and its due date has no upper limit.
        if (!(end < today))
            p = orWith(p, parse(u"startDate == nil AND dueDate >= %@", {d(start)}));
        return completedInWindow(p, w.showCompleted, start, end);
    }
    // If today is in range, showCompleted is false here, because the branch above took the other
    // case. Tasks already overdue then count as well; otherwise the due date must lie between
    // dayBefore and dayAfter, both inclusive.
    const Predicate p = w.todayInRange
                            ? parse(u"dueDate < %@", {d(w.dayAfter)})
                            : parse(u"dueDate >= %@ AND dueDate <= %@ ", {d(w.dayBefore), d(w.dayAfter)});
    return completedRule(p, w.showCompleted);
}

Predicate
KMCalCalendarStoreFetchRequests::taskPredicateWithTasksStartingBetweenAndCalendars(Date start, Date end,
                                                                                   const Calendars &calendars)
{
    return calendarsRule(
        parse(u"startDate >= %@ AND startDate <= %@ AND completedDate == nil", {d(start), d(end)}),
        calendars);
}

Predicate
KMCalCalendarStoreFetchRequests::taskPredicateWithTasksCompletedSinceCalendars(Date date,
                                                                               const Calendars &calendars)
{
    return completedSince(date, calendars);
}

Predicate KMCalCalendarStoreFetchRequests::taskPredicateWithTasksCompletedBetweenAndCalendars(
    Date start, Date end, const Calendars &calendars)
{
    return completedBetween(start, end, calendars);
}

Predicate KMCalCalendarStoreFetchRequests::taskPredicateWithStarredIncludingCompleted(bool includingCompleted)
{
    // Snapshots expose flagged as a boolean and action without the Integer suffix, so the strings
    // of the stored requests cannot be reused here.
    return completedRule(parse(u"flagged == YES"), includingCompleted);
}

Predicate KMCalCalendarStoreFetchRequests::taskPredicatetWithActionIncludingCompleted(int action,
                                                                                      bool includingCompleted)
{
    return completedRule(parse(u"action == %d", {action}), includingCompleted);
}
