/*
 * Sorts events, tasks and notes into lists keyed by day number. Events are placed through a table
 * of day boundaries built once per call: a binary search finds the first day and a forward walk
 * finds the rest. Tasks are first split by completion and by the style setting, and then filed on
 * one day or stepped over a span of days. Notes need a range test alone. Each method takes the
 * default zone a single time and uses it for its boundaries and keys, so the keys of one result
 * agree with each other.
 */
#include "calendarviews/CalendarItemDayParser.h"

#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"
#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <algorithm>
#include <vector>

using km::TimeZone;

namespace {

constexpr double kDaySeconds = 86400;

// The begin and end of one calendar day in the table's zone, in seconds, with its day number as
// the key.
struct DayEntry {
    double begin, end;
    qint64 key;
};

// Noon-stepped days from the range start's day: each step lands on the next calendar day across
// daylight-saving changes. The first day is always made.
QList<DayEntry> dayTable(const TimeZone &zone, double rangeStart, double rangeEnd)
{
    QList<DayEntry> days;
    // A capacity hint only; a longer range grows the list.
    days.reserve(42);
    const double d0 = noonInTimeZone(zone, rangeStart);
    for (qint64 k = 0; k < CalendarItemDayParser::kMaxDaysInRange; ++k) {
        // Noon leaves room for a clock change: a one-hour shift reads as 11:00 or 13:00 on the
        // intended day. From midnight the same shift could read 23:00 and give one day twice.
        const double d = d0 + double(k) * kDaySeconds;
        days.append({beginningOfDayInTimeZone(zone, d), endOfDayInTimeZone(zone, d), dayNumberInTimeZone(zone, d)});
        // The next day is made only if its noon is not past the range end: Monday 00:00 to
        // Wednesday 23:59 gives three days. The negated form also stops the loop on a NaN bound.
        if (!(d0 + double(k + 1) * kDaySeconds <= rangeEnd))
            break;
    }
    return days;
}

// The time whose reading in the default zone is the event's wall clock in its calendar's zone.
double toCalendarWallClock(const TimeZone &defaultZone, const std::optional<TimeZone> &calendarZone, bool allDay,
                           double t)
{
    // All-day events keep their times unshifted, and kDistantFuture is a marker rather than a
    // time, so shifting it would break later comparisons with it.
    if (!calendarZone || allDay || t == km::Date::kDistantFuture)
        return t;
    return adjustTimeFromZoneToZone(defaultZone, *calendarZone, t);
}

struct TaskSettings {
    qint64 style;
    bool overdueOnToday;
    bool showCompleted;
};

TaskSettings readTaskSettings()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    return {defaults->integerForKey(QStringLiteral("KMTasksShowInCalendarStyle")),
            defaults->boolForKey(QStringLiteral("KMTasksCalendarShowOverdueOnToday")),
            defaults->boolForKey(QStringLiteral("KMTasksCalendarShowCompletedTasks"))};
}

} // namespace

CalendarItemDayDictionary<BXEvent>
CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXEvent>> &events,
                                                                         double rangeStart, double rangeEnd)
{
    CalendarItemDayDictionary<BXEvent> result;
    if (events.isEmpty())
        return result;
    result.reserve(42);
    const TimeZone zone = cachedDefaultTimeZone();
    const QList<DayEntry> days = dayTable(zone, rangeStart, rangeEnd);
    const qsizetype count = days.size();
    // Each day's list gathered by its place in the table, filed under its key at the end (the
    // noon steps give each place a later day number).
    std::vector<QList<std::shared_ptr<BXEvent>>> byPlace(static_cast<size_t>(count));
    for (const std::shared_ptr<BXEvent> &event : events) {
        if (!event)
            continue;
        const std::optional<km::Date> startDate = event->startDate();
        if (!startDate)
            continue;
        // A missing calendar and a calendar without a zone are treated alike: the event's times
        // stay as they are.
        const std::optional<TimeZone> calendarZone =
            event->calendar() ? event->calendar()->timeZone() : std::optional<TimeZone>();
        const bool allDay = event->isAllDay();
        const double start = toCalendarWallClock(zone, calendarZone, allDay, startDate->seconds());
        const double end = toCalendarWallClock(zone, calendarZone, allDay, event->endTime());
        // The first day whose end is after the start (a day ending exactly at the start is before it).
        const auto it = std::upper_bound(days.begin(), days.end(), start,
                                         [](double s, const DayEntry &day) { return s < day.end; });
        const qsizetype i = it - days.begin();
        // The event starts after the last day of the table.
        if (i >= count)
            continue;
        // Place 0 also catches events that began before the table, so those already over by then
        // are dropped here.
        if (i == 0 && end < days[0].begin)
            continue;
        // The first day is added without looking at the end, so an event of zero length still
        // appears once.
        byPlace[size_t(i)].append(event);
        // The strict comparison keeps an event off a day that begins just as it ends: Monday 22:00
        // to Wednesday 00:00 is listed on Monday and Tuesday only.
        for (qsizetype j = i + 1; j < count && days[j].begin < end; ++j)
            byPlace[size_t(j)].append(event);
    }
    for (qsizetype j = 0; j < count; ++j)
        if (!byPlace[size_t(j)].isEmpty()) {
            // The list is moved into a new key; the append keeps both lists should two places
            // share a key.
            QList<std::shared_ptr<BXEvent>> &list = result[days[j].key];
            if (list.isEmpty())
                list = std::move(byPlace[size_t(j)]);
            else
                list.append(byPlace[size_t(j)]);
        }
    return result;
}

CalendarItemDayDictionary<BXTask>
CalendarItemDayParser::DictionaryOfTasksSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXTask>> &tasks,
                                                                        double rangeStart, double rangeEnd)
{
    CalendarItemDayDictionary<BXTask> result;
    if (tasks.isEmpty())
        return result;
    // Read once before the loop, so one call applies the same settings to each task.
    const TaskSettings settings = readTaskSettings();
    if (settings.style != 0 && settings.style != 1)
        return result;
    const TimeZone zone = cachedDefaultTimeZone();
    const double now = km::Date::now().seconds();
    const double todayEnd = endOfDayInTimeZone(zone, now);
    // The end of today is compared, not the current time, so a range that stops at noon today
    // counts today as after it.
    const bool todayBeforeRange = todayEnd < rangeStart;
    const bool todayAfterRange = todayEnd > rangeEnd;
    const bool todayInRange = !todayBeforeRange && !todayAfterRange;
    auto bod = [&zone](double t) { return beginningOfDayInTimeZone(zone, t); };
    auto eod = [&zone](double t) { return endOfDayInTimeZone(zone, t); };
    // No range test is made here. Completed, overdue and style 1 tasks are filed directly, so the
    // result can hold keys outside the range.
    auto add = [&](const std::shared_ptr<BXTask> &task, double t) {
        result[dayNumberInTimeZone(zone, t)].append(task);
    };
    constexpr double kNone = km::Date::kDistantFuture;

    for (const std::shared_ptr<BXTask> &task : tasks) {
        if (!task)
            continue;
        // Completion is decided first: a completed task is filed by its completion or left out,
        // and is never treated as overdue.
        if (const std::optional<km::Date> completed = task->completedDate()) {
            if (settings.showCompleted)
                add(task, bod(completed->seconds()));
            continue;
        }
        const double due = task->dueTime();
        if (settings.style == 1) {
            if (due == kNone)
                continue;
            const double last = eod(due);
            // Both sides are ends of days, so a task due today at 09:00 is not overdue at 15:00;
            // it becomes so tomorrow.
            if (todayEnd > last)
                add(task, settings.overdueOnToday ? bod(now) : bod(due));
            else
                add(task, bod(due));
            continue;
        }

        const double start = task->startTime();
        const bool hasStart = start != kNone, hasDue = due != kNone;
        double first = 0, last = 0;
        // With a start alone, the span runs to today if today is in the range, covers just the
        // start day if today is before the range, and runs to the range end if today is after it.
        if (hasStart && !hasDue) {
            first = bod(start);
            last = eod(todayInRange ? todayEnd : todayBeforeRange ? first : std::max(first, rangeEnd));
        } else if (hasDue && !hasStart) {
            // With a due time alone, the span starts today if today is in the range, at the range
            // start (or the due day if earlier) if today is before it, and is the due day alone if
            // today is after it.
            last = eod(due);
            first = bod(todayInRange ? todayEnd : todayBeforeRange ? std::min(rangeStart, last) : last);
        } else if (hasStart && hasDue) {
            first = bod(start);
            last = eod(due);
        } else {
            continue;
        }
        // This compares with the due time itself, unlike style 1. A task due today at any hour
        // before the day's end is therefore filed on today alone, not over the days since its
        // start.
        if (hasDue && todayEnd > due) {
            add(task, settings.overdueOnToday ? bod(now) : bod(due));
            continue;
        }
        // Clipping rounds outwards to whole days, so a range starting or ending in mid-day still
        // includes that day.
        if (first < rangeStart)
            first = bod(rangeStart);
        if (last > rangeEnd)
            last = eod(rangeEnd);
        // Nothing is left when the due day precedes the start day or when the span lies wholly
        // outside the range.
        if (last < first)
            continue;
        qint64 n = 0;
        // Steps by calendar days instead of fixed seconds, so clock changes do not skip or repeat
        // a day. With last at the end of its day, Monday to Wednesday gives three entries.
        for (double t = first; t <= last && n < kMaxDaysInRange; t = timeByAddingDaysInTimeZone(1, zone, t), ++n)
            add(task, t);
    }
    return result;
}

CalendarItemDayDictionary<BXNote>
CalendarItemDayParser::DictionaryOfNotesSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXNote>> &notes,
                                                                        double rangeStart, double rangeEnd)
{
    CalendarItemDayDictionary<BXNote> result;
    const TimeZone zone = cachedDefaultTimeZone();
    for (const std::shared_ptr<BXNote> &note : notes) {
        if (!note)
            continue;
        const std::optional<km::Date> pin = note->dateToPinOnCalendar();
        const double t = pin ? pin->seconds() : 0;
        // Both bounds are inclusive and the pin's exact time is tested, not its day: a pin at
        // 15:00 is outside a range that starts at 16:00 the same day.
        if (rangeStart <= t && t <= rangeEnd)
            result[dayNumberInTimeZone(zone, t)].append(note);
    }
    return result;
}
