// Store rule to one RRULE line and RRULE/EXDATE lines to a store rule with excluded dates.
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/ZoneCalendar.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICPropertyLines.h"
#include "icalendar/ICRecurrenceRule.h"
#include "model/KMCalRecurrenceRule.h"

#include <algorithm>
#include <climits>

namespace km::google {
namespace {

namespace zc = km::zonecal;

QList<int> listOrEmpty(const KMCalNumberList &l) { return l.value_or(QList<int>()); }

// Each weekday goes to BYDAY; the week number of the last entry, when it has one, to BYSETPOS.
void appendNthWeekDays(ICRecurrenceRule &out, const KMCalNthWeekDaySet &set)
{
    QList<std::pair<int, int>> nth;
    for (const KMCalNthWeekDayRef &n : set)
        if (n)
            nth.append({n->dow(), n->weekNum()});
    std::sort(nth.begin(), nth.end()); // the set has no order of its own
    for (const auto &[dow, week] : nth) {
        out.repeatsOnWeekDays().append(dow);
        out.nthOccurrences().append(0);
    }
    if (!nth.isEmpty() && nth.last().second != 0)
        out.repeatsOnSetPosition().append(nth.last().second);
}

} // namespace

std::optional<QString> GoogleCalendarObjectTransformer::transformOutgoingRecurrence(const KMCalRecurrenceRule *rule,
                                                                                    km::Date start,
                                                                                    bool isDateOnly) const
{
    if (!rule)
        return std::nullopt;
    const qint64 type = rule->recurrenceType();
    const int frequency = type == 3   ? ICAL_YEARLY_RECURRENCE
                          : type == 2 ? ICAL_MONTHLY_RECURRENCE
                          : type == 1 ? ICAL_WEEKLY_RECURRENCE
                                      : ICAL_DAILY_RECURRENCE;
    ICRecurrenceRule out(frequency);
    if (type == 1) {
        for (int d : listOrEmpty(rule->daysOfTheWeek())) {
            out.repeatsOnWeekDays().append(d);
            out.nthOccurrences().append(0);
        }
    } else if (type == 2) {
        if (const QList<int> days = listOrEmpty(rule->daysOfTheMonth()); !days.isEmpty())
            out.setRepeatsOnMonthDays(days);
        else
            appendNthWeekDays(out, rule->nthWeekDaysOfTheMonth());
    } else if (type == 3) {
        // Without months a yearly rule carries no BY part at all.
        if (const QList<int> months = listOrEmpty(rule->monthsOfTheYear()); !months.isEmpty()) {
            out.setRepeatsOnMonths(months);
            appendNthWeekDays(out, rule->nthWeekDaysOfTheMonth());
        }
    }
    const qint64 interval = rule->interval();
    out.setInterval(unsigned(std::clamp<qint64>(interval, 0, INT_MAX)));

    if (const auto end = rule->recurrenceEnd()) {
        if (end->usesEndDate() && end->endDate()) {
            const km::TimeZone local = cachedDefaultTimeZone();
            if (isDateOnly) {
                out.setRepeatUntilDate(std::make_shared<ICDate>(*end->endDate(), local.qTimeZone(), true));
            } else {
                // The end date's day (local wall clock) at the first occurrence's time of day in
                // the rule's zone, written in UTC. Read back in the rule's zone too: mixing the
                // local zone in would end a series made elsewhere hours early, losing its last day.
                const km::TimeZone z = tornel_currentCalendarCacheForTimeZone(rule->creationTimeZone().value_or(local))
                                           .timeZone();
                const zc::WallClock s = zc::components(z, start.seconds());
                const zc::WallClock e = zc::components(local, end->endDate()->seconds());
                const double until = zc::timeFromComponents(z, e.year, e.month, e.day, s.hour, s.minute, s.second);
                out.setRepeatUntilDate(ICDate::dateWithUTCDate(km::Date(until)));
            }
        } else if (end->occurrenceCount() > 0) {
            out.setRepeatCount(unsigned(std::min<qint64>(end->occurrenceCount(), INT_MAX)));
        }
    }
    return out.iCalString();
}

GoogleCalendarObjectTransformer::IncomingRecurrence
GoogleCalendarObjectTransformer::transformIncomingRecurrence(const QStringList &lines, KMCalCalendarStore *store) const
{
    IncomingRecurrence result;
    const std::optional<QList<ICPropertyPtr>> properties = propertiesWithStrings(lines);
    if (!properties)
        return result;
    for (const ICPropertyPtr &p : *properties) {
        if (auto rrule = std::dynamic_pointer_cast<ICRecurrenceRule>(p)) {
            if (!result.rule)
                result.rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule, store, {},
                                                                                                 std::nullopt);
        } else if (auto exdate = std::dynamic_pointer_cast<ICExceptionDate>(p)) {
            const ICDatePtr &d = exdate->date();
            if (!d)
                continue;
            if (d->isDateOnly()) {
                const km::TimeZone local = cachedDefaultTimeZone();
                d->setTimeZone(local.qTimeZone());
                if (const auto midnight = dateUsingHourMinuteSecond(d->date(), 0, 0, 0))
                    result.excludedDates.append(*midnight);
            } else {
                result.excludedDates.append(d->date());
            }
        }
    }
    return result;
}

} // namespace km::google
