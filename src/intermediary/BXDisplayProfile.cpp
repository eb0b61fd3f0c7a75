#include "intermediary/BXDisplayProfile.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/ItemProfile.h"
#include "platform/base/Date.h"

#include <algorithm>
#include <array>

using km::Date;

namespace bxprofile {

namespace {

constexpr double kDay = 86400;
constexpr double kContinuationExtra = 2700; // a piece that goes on past the day is drawn 45 minutes longer

double beginningOfDayOf(double t) { return km::beginningOfDay(Date(t)).seconds(); }
double endOfDayOf(double t) { return km::endOfDay(Date(t)).seconds(); }

// From the default zone into the item's zone; the same zone shifts nothing.
double shifted(double t, const km::TimeZone &zone)
{
    const km::TimeZone local = cachedDefaultTimeZone();
    return zone == local ? t : adjustTimeFromZoneToZone(local, zone, t);
}

QVariantMap profile(double start, double end, bool before, bool after, const QVariant &identifier)
{
    QVariantMap p = km::model::itemProfile(start, end, before, after);
    if (identifier.isValid() && !identifier.isNull())
        p.insert(kCalendarIdentifierKey, identifier);
    return p;
}

// ---- all-day task rules ----

enum class Pick { Now, Start, StartPlusDay, End, EndMinusDay, EndMinusSecond, LaterOfNowAndStart,
                  LaterOfEndMinusSecondAndNow };

struct AllDayRule {
    std::array<quint32, 3> masks; // 0 ends the list
    Pick start, end;
    bool before, after;
};

// First match wins; no match (rule 11) draws nothing.
constexpr std::array<AllDayRule, 10> kAllDayTaskRules = {{
    {{0x7DDDF}, Pick::Now, Pick::Now, false, false},                  // overdue, shown on today
    {{0x7FB89}, Pick::StartPlusDay, Pick::EndMinusDay, true, true},    // style 0: timed start, timed end
    {{0x7FB91}, Pick::StartPlusDay, Pick::EndMinusSecond, true, false}, // timed start, date-only end
    {{0x7FBE1}, Pick::StartPlusDay, Pick::Now, true, true},           // timed start, no end
    {{0x7FBCA}, Pick::Start, Pick::EndMinusDay, false, true},          // date-only start, timed end
    {{0x7FBD2}, Pick::Start, Pick::EndMinusSecond, false, false},      // date-only start and end
    {{0x7FBE2}, Pick::Start, Pick::LaterOfNowAndStart, false, true},   // date-only start, no end
    {{0x7FBCC}, Pick::Now, Pick::EndMinusDay, true, true},             // no start, timed end
    {{0x7FBD4}, Pick::Now, Pick::LaterOfEndMinusSecondAndNow, true, false}, // no start, date-only end
    {{0x7F753, 0x7F793, 0x7F7D4}, Pick::End, Pick::EndMinusSecond, false, false}, // style not 0, date-only end
}};

double pick(Pick p, double start, double end, double now)
{
    switch (p) {
    case Pick::Now: return now;
    case Pick::Start: return start;
    case Pick::StartPlusDay: return start + kDay;
    case Pick::End: return end;
    case Pick::EndMinusDay: return end - kDay;
    case Pick::EndMinusSecond: return end - 1;
    case Pick::LaterOfNowAndStart: return std::max(now, start);
    case Pick::LaterOfEndMinusSecondAndNow: return std::max(end - 1, now);
    }
    return now;
}

template <size_t N>
bool anyMaskMatches(quint32 flags, const std::array<quint32, N> &masks)
{
    return std::any_of(masks.begin(), masks.end(), [flags](quint32 m) { return m && matchesMask(flags, m); });
}

// ---- timeline task rules ----

struct TimedRule {
    std::array<quint32, 4> masks;
    bool fromEnd; // the provisional piece sits at the shifted end (sized backward), else at the start
    bool pointPiece; // start and end of the piece are the same instant
    bool before, after;
};

constexpr std::array<TimedRule, 4> kTimedTaskRules = {{
    {{0x7FB49, 0x7F749}, false, false, false, false},                // A: timed start and end, same day
    {{0x7FBE1, 0x77B89, 0x77BD1}, false, true, false, true},         // B: from a timed start on the day
    {{0x7F7CA, 0x7FBCE, 0x2FB89, 0x2F789}, true, true, true, false}, // C: up to a timed end
    {{0x7F7CC}, true, true, false, false},                           // D: style not 0, only a timed end
}};

} // namespace

quint32 taskBaseDisplayConditions(const TaskFacts &task, double now)
{
    quint32 flags = !task.start ? kNoStart : task.startIncludesTime ? kStartTimed : kStartDateOnly;
    flags |= !task.end ? kNoEnd : task.endIncludesTime ? kEndTimed : kEndDateOnly;
    const double start = task.start.value_or(0), lastSecond = task.end.value_or(0) - 1;
    flags |= isSameDayInTimeZone(task.zone, start, lastSecond) ? kSameDay : kOtherDays;
    if (task.end) {
        const double today = beginningOfDayInTimeZone(cachedDefaultTimeZone(), now);
        flags |= today > beginningOfDayInTimeZone(task.zone, lastSecond) ? kEndBeforeToday : kEndNotBeforeToday;
    }
    return flags;
}

QVariantMap eventAllDayProfile(double start, double end, bool allDay, const std::optional<km::TimeZone> &zone)
{
    QVariantMap p;
    if (!allDay) {
        if (zone) {
            start = shifted(start, *zone);
            end = shifted(end, *zone);
        }
        start = beginningOfDayOf(start);
        end = endOfDayOf(end);
    }
    p.insert(km::model::kStartTimeKey, QVariant::fromValue(Date(start)));
    p.insert(km::model::kEndTimeKey, QVariant::fromValue(Date(end)));
    return p;
}

std::optional<QVariantMap> taskAllDayProfile(const TaskFacts &task, quint32 settings, double now)
{
    double start = 0, end = 0;
    bool before = false, after = false;
    if (task.completed) {
        start = end = *task.completed;
    } else {
        const quint32 flags = settings | taskBaseDisplayConditions(task, now);
        const auto rule = std::find_if(kAllDayTaskRules.begin(), kAllDayTaskRules.end(),
                                       [flags](const AllDayRule &r) { return anyMaskMatches(flags, r.masks); });
        if (rule == kAllDayTaskRules.end())
            return std::nullopt; // distant future to distant past: an empty span
        const double s = task.start.value_or(0), e = task.end.value_or(0);
        start = pick(rule->start, s, e, now);
        end = pick(rule->end, s, e, now);
        before = rule->before;
        after = rule->after;
    }
    const double from = beginningOfDayOf(start), to = endOfDayOf(end);
    if (!(from < to))
        return std::nullopt;
    return km::model::itemProfile(from, to, before, after);
}

std::optional<QVariantMap> eventTimedProfile(double start, double end, const km::TimeZone &zone, qint32 minDuration,
                                             double displayTime, const QVariant &calendarIdentifier)
{
    double s = shifted(start, zone), e = shifted(end, zone) - 1;
    const double dayStart = beginningOfDayOf(displayTime), dayEnd = endOfDayOf(displayTime);
    if (e < dayStart || s > dayEnd)
        return std::nullopt;
    const double minimum = double(minDuration) * 60;
    double m = minimum;
    bool before = false, after = false;
    if (s < dayStart) {
        m += kContinuationExtra;
        before = true;
        if (e - dayStart < m)
            e = dayStart + m; // the start stays before the day
    }
    if (e > dayEnd) {
        m += kContinuationExtra;
        after = true;
        if (dayEnd - s < m)
            s = dayEnd - m;
    }
    if (!before && !after && e - s < minimum)
        e = s + minimum;
    return profile(s, e, before, after, calendarIdentifier);
}

std::optional<QVariantMap> taskTimedProfile(const TaskFacts &task, quint32 settings, qint32 minDuration,
                                            double displayTime, double now, const QVariant &calendarIdentifier)
{
    if (task.completed)
        return std::nullopt;
    const double s = shifted(task.start.value_or(0), task.zone);
    const double e = shifted(task.end.value_or(0), task.zone) - 1;
    const double dayStart = beginningOfDayOf(displayTime), dayEnd = endOfDayOf(displayTime);
    const double endDayStart = beginningOfDayOf(e);
    const bool startOnDay = task.start && task.startIncludesTime && dayStart <= s && s <= dayEnd;
    const bool endOnDay = task.end && task.endIncludesTime && dayStart < e && e <= dayEnd;
    if (!startOnDay && !endOnDay)
        return std::nullopt;

    quint32 flags = taskBaseDisplayConditions(task, now) | settings;
    flags |= isSameDay(s, displayTime) ? kStartOnDisplayDay : kStartNotOnDisplayDay;
    flags |= dayStart < endDayStart    ? kDisplayDayBeforeEndDay
             : dayStart == endDayStart ? kDisplayDayIsEndDay
                                       : kDisplayDayAfterEndDay;
    if (matchesMask(flags, kOverdueShownTodayMask))
        return std::nullopt; // drawn on today in the all-day area instead

    const auto rule = std::find_if(kTimedTaskRules.begin(), kTimedTaskRules.end(),
                                   [flags](const TimedRule &r) { return anyMaskMatches(flags, r.masks); });
    if (rule == kTimedTaskRules.end())
        return std::nullopt;
    double ps = rule->pointPiece && rule->fromEnd ? e : s;
    double pe = rule->pointPiece && !rule->fromEnd ? s : e;
    // Only a date the task has can run past the day.
    const bool before = rule->before || (task.start && dayStart > s);
    const bool after = rule->after || (task.end && e > dayEnd);
    const double m = double(minDuration) * 60 + (before || after ? kContinuationExtra : 0);
    if (pe - ps < m) {
        if (rule->fromEnd)
            ps = pe - m;
        else
            pe = ps + m;
    }
    if (ps < dayStart) {
        ps = dayStart;
        pe = ps + m;
    }
    if (pe > dayEnd) {
        pe = dayEnd;
        ps = pe - m;
    }
    if (ps > pe)
        return std::nullopt;
    return profile(ps, pe, before, after, calendarIdentifier);
}

} // namespace bxprofile
