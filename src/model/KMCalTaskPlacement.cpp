// Where a task shows in the calendar views: the flags of its dates, the bar of the all-day area
// and the block of the time grid. Setting flags come from the caller in the same 32-bit space.
#include "model/KMCalTask.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/ItemProfile.h"
#include "model/KMCalCalendar.h"

#include <algorithm>

using km::Date;

namespace {

constexpr double kDay = 86400;

// Dates are judged in the calendar's own zone; a task without a calendar uses the default zone.
km::TimeZone calendarZone(const KMCalTask *task)
{
    const auto *cal = dynamic_cast<const KMCalCalendar *>(task->calendar());
    return cal ? cal->effectiveTimeZone() : cachedDefaultTimeZone();
}

// A rule applies when the flags hold nothing outside its mask.
bool fits(quint32 flags, quint32 mask)
{
    // A mask is read by the bits it lacks. 0x7dddf lacks 0x20, 0x200 and 0x2000, so a task with no
    // due date (0x20) or one not yet overdue (0x200) cannot fit it, whatever else is set.
    return (flags & mask) == flags;
}

bool fitsAny(quint32 flags, std::initializer_list<quint32> masks)
{
    return std::any_of(masks.begin(), masks.end(), [flags](quint32 m) { return fits(flags, m); });
}

} // namespace

quint32 KMCalTask::baseDisplayConditions() const
{
    // A completed task keeps the flags last computed; both profile methods branch off for
    // completed tasks before they ask for them.
    if (isCompleted())
        return m_baseDisplayConditions;
    const QVariantList inputs{primitiveValue(u"startDateInternal"), primitiveValue(u"endDateInternal"),
                              primitiveValue(u"isAllDay"), primitiveValue(u"startDateIncludesTimeInteger")};
    // Zero can stand for "not computed", because each computation sets at least one start bit, one
    // due bit and one same-day bit.
    if (m_baseDisplayConditions && inputs == m_displayConditionInputs)
        return m_baseDisplayConditions;
    m_displayConditionInputs = inputs;
    const auto start = startDate();
    const auto due = endDate();
    const km::TimeZone zone = calendarZone(this);
    // One bit of each group is set. A task from 09:00 to 17:00 today, with calendar and default
    // zone alike, gets 0x1 (timed start), 0x8 (timed due), 0x200 (not overdue) and 0x40 (same
    // day), together 0x249.
    quint32 flags = !start ? 0x4 : startDateIncludesTime() ? 0x1 : 0x2;
    flags |= !due ? 0x20 : dueDateIncludesTime() ? 0x8 : 0x10;
    if (due) {
        const double today = ::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), Date::now().seconds());
        // The due time is an exclusive end: midnight at the start of the 6th belongs to the 5th. A
        // task turns overdue only on the day after its due day, not at its due time.
        const double dueDay = ::beginningOfDayInTimeZone(zone, due->seconds() - 1);
        flags |= today > dueDay ? 0x100 : 0x200;
    }
    flags |= ::isSameDayInTimeZone(zone, startTime(), dueTime() - 1) ? 0x40 : 0x80;
    m_baseDisplayConditions = flags;
    return flags;
}

std::optional<QVariantMap> KMCalTask::allDayItemProfileStartEndTimesWithSettings(quint32 settings) const
{
    double start = 0, end = 0;
    bool before = false, after = false;
    if (isCompleted()) {
        // A completed task shows as a bar on the day it was completed, whatever its start and due
        // dates.
        start = end = completedTime();
    } else {
        const quint32 f = settings | baseDisplayConditions();
        const double now = Date::now().seconds();
        const double s = startTime(), d = dueTime();
        struct Rule {
            quint32 mask;
            double start, end;
            bool before, after;
        };
        // The order matters, as the first fitting rule wins. The overdue rule leads, which puts an
        // overdue task on today alone. Where a start or due has a time, that day is left out of
        // the bar by adding or subtracting kDay: timed from the 3rd to the 6th gives a bar on the
        // 4th and 5th.
        const Rule rules[] = {
            {0x7dddf, now, now, false, false},
            {0x7fb89, s + kDay, d - kDay, true, true},
            {0x7fb91, s + kDay, d - 1, true, false},
            {0x7fbe1, s + kDay, now, true, true},
            {0x7fbca, s, d - kDay, false, true},
            {0x7fbd2, s, d - 1, false, false},
            {0x7fbe2, s, s > now ? s : now, false, true},
            {0x7fbcc, now, d - kDay, true, true},
            {0x7fbd4, now, now > d - 1 ? now : d - 1, true, false},
            {0x7f753, d, d - 1, false, false},
            {0x7f793, d, d - 1, false, false},
            {0x7f7d4, d, d - 1, false, false},
        };
        const Rule *rule = std::find_if(std::begin(rules), std::end(rules), [f](const Rule &r) { return fits(f, r.mask); });
        if (rule == std::end(rules))
            return std::nullopt;
        start = rule->start, end = rule->end, before = rule->before, after = rule->after;
    }
    start = km::beginningOfDay(Date(start)).seconds();
    end = km::endOfDay(Date(end)).seconds();
    // Drops bars with no whole day left. Timed from the 3rd to the 4th gives a start on the 4th
    // and an end on the 3rd, so there is no bar.
    if (!(end > start))
        return std::nullopt;
    return km::model::itemProfile(start, end, before, after);
}

// Gives the block for the day that contains displayTime. minDuration is in minutes. Nothing is
// returned unless a timed start or a timed due falls on that day.
std::optional<QVariantMap> KMCalTask::itemProfileStartEndTimesWithSettings(quint32 settings, qint64 minDuration,
                                                                           double displayTime) const
{
    if (isCompleted())
        return std::nullopt;
    const km::TimeZone local = ::cachedDefaultTimeZone();
    double s = startTime(), d = dueTime();
    if (const auto *cal = dynamic_cast<const KMCalCalendar *>(calendar())) {
        const km::TimeZone zone = cal->effectiveTimeZone();
        // Shifts the instants so that the default zone's clock shows the calendar's wall time.
        // With the calendar two hours ahead, 09:00 there moves forward by 7200 seconds and is
        // drawn at 09:00. Everything below can then work in the local zone.
        s += zone.secondsFromGMT(s) - local.secondsFromGMT(s);
        d += zone.secondsFromGMT(d) - local.secondsFromGMT(d);
    }
    const double due = d - 1;
    const double dayStart = ::beginningOfDayInTimeZone(local, displayTime);
    const double dayEnd = ::endOfDayInTimeZone(local, displayTime);
    const double dueDay = ::beginningOfDayInTimeZone(local, due);
    const bool startShown = startDate() && startDateIncludesTime() && s >= dayStart && s <= dayEnd;
    const bool dueShown = endDate() && dueDateIncludesTime() && due > dayStart && due <= dayEnd;
    if (!startShown && !dueShown)
        return std::nullopt;

    quint32 f = baseDisplayConditions() | settings;
    // These bits depend on the day shown, so they are added here and kept out of the cached flags:
    // start on this day (0x4000) or not (0x8000), and this day before (0x10000), on (0x20000) or
    // after (0x40000) the due day.
    f |= ::isSameDayInTimeZone(local, s, displayTime) ? 0x4000 : 0x8000;
    f |= dayStart == dueDay ? 0x20000 : dayStart > dueDay ? 0x40000 : 0x10000;

    // The same mask leads the all-day rules, so an overdue task is shown there and not in the grid
    // as well.
    if (fits(f, 0x7dddf))
        return std::nullopt;
    double start = 0, end = 0;
    bool before = false, after = false, stretchEnd = true;
    // Timed start and due on one day span the real interval. The other cases have a single anchor:
    // a start grows forward, a due time grows backward through stretchEnd.
    if (fitsAny(f, {0x7fb49, 0x7f749})) {
        start = s, end = due;
    } else if (fitsAny(f, {0x7fbe1, 0x77b89, 0x77bd1})) {
        start = end = s, after = true;
    } else if (fitsAny(f, {0x7f7ca, 0x7fbce, 0x2fb89, 0x2f789})) {
        start = end = due, before = true, stretchEnd = false;
    } else if (fits(f, 0x7f7cc)) {
        start = end = due, stretchEnd = false;
    } else {
        return std::nullopt;
    }

    before = before || dayStart > s;
    after = after || due > dayEnd;
    // A block that continues beyond what is shown gets 45 extra minutes. With a minimum of 30, a
    // 10:00 start without a due date has m = 1800 + 2700 = 4500 seconds and runs to 11:15.
    const double m = minDuration * 60.0 + (before || after ? 2700 : 0);
    if (end - start < m) {
        if (stretchEnd)
            end = start + m;
        else
            start = end - m;
    }
    // Clamping moves the block into the day and gives it length m, so it stays tall enough. The
    // 75-minute block of a 23:50 start ends at the day's end and begins at about 22:45.
    if (start < dayStart)
        start = dayStart, end = start + m;
    if (end > dayEnd)
        end = dayEnd, start = end - m;
    if (end < start)
        return std::nullopt;
    return km::model::itemProfile(start, end, before, after);
}
