/*
 * Converts repetition rules between libical's fixed-size recurrence struct and value objects built
 * on Qt lists. Reading copies each BY-array up to its end marker into a list; writing starts from
 * a cleared struct and puts the lists back with a marker after the last value. An end given as a
 * count travels both ways, while an end date comes in as seconds from the caller and is not
 * written out here.
 */
#include "platform/syscalendar/EKRecurrenceRule.h"

namespace km::syscal {

// An interval below 1 is raised to 1, so 0 or -3 both mean every period.
EKRecurrenceRule::EKRecurrenceRule(int frequency, int interval, std::optional<EKRecurrenceEnd> end)
    : m_frequency(frequency), m_interval(std::max(1, interval)), m_end(end)
{
}

EKRecurrenceRule::EKRecurrenceRule(int frequency, int interval, QList<EKRecurrenceDayOfWeek> daysOfTheWeek,
                                   QList<int> daysOfTheMonth, QList<int> monthsOfTheYear, QList<int> weeksOfTheYear,
                                   QList<int> daysOfTheYear, QList<int> setPositions, std::optional<EKRecurrenceEnd> end)
    : m_frequency(frequency), m_interval(std::max(1, interval)), m_daysOfTheWeek(std::move(daysOfTheWeek)),
      m_daysOfTheMonth(std::move(daysOfTheMonth)), m_monthsOfTheYear(std::move(monthsOfTheYear)),
      m_weeksOfTheYear(std::move(weeksOfTheYear)), m_daysOfTheYear(std::move(daysOfTheYear)),
      m_setPositions(std::move(setPositions)), m_end(end)
{
}

namespace {

// Stops at the end marker or at the array's size, so a completely full array without a marker is
// read safely within bounds.
QList<int> listOf(const short *a, int size)
{
    QList<int> out;
    for (int i = 0; i < size && a[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(a[i]);
    return out;
}

// The last slot is reserved for the end marker: at most size - 1 values are stored and later ones
// are dropped. An empty list writes the marker first, which libical reads as an absent BY-part.
void fill(short *a, int size, const QList<int> &values)
{
    int i = 0;
    for (int v : values) {
        if (i >= size - 1)
            break;
        a[i++] = short(v);
    }
    a[i] = ICAL_RECURRENCE_ARRAY_MAX;
}

// libical's by_day form: the sign of the position, then abs(position) * 8 + weekday.
short encodeDay(int weekday, int position)
{
    // The second Tuesday is 2 * 8 + 3 = 19, the last Friday is -(1 * 8 + 6) = -14, and every
    // Monday (position 0) is just 2.
    const int v = std::abs(position) * 8 + weekday;
    return short(position < 0 ? -v : v);
}

} // namespace

std::optional<EKRecurrenceRule> EKRecurrenceRule::fromIcal(const icalrecurrencetype &r, std::optional<double> untilSeconds)
{
    int f;
    switch (r.freq) {
    case ICAL_DAILY_RECURRENCE: f = EKRecurrenceFrequencyDaily; break;
    case ICAL_WEEKLY_RECURRENCE: f = EKRecurrenceFrequencyWeekly; break;
    case ICAL_MONTHLY_RECURRENCE: f = EKRecurrenceFrequencyMonthly; break;
    case ICAL_YEARLY_RECURRENCE: f = EKRecurrenceFrequencyYearly; break;
    default: return std::nullopt;
    }
    QList<EKRecurrenceDayOfWeek> days;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        days.append({int(icalrecurrencetype_day_day_of_week(r.by_day[i])), icalrecurrencetype_day_position(r.by_day[i])});
    std::optional<EKRecurrenceEnd> end;
    // A count takes precedence over an end date; with neither, the rule repeats without end.
    if (r.count > 0)
        end = EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(r.count);
    else if (untilSeconds)
        end = EKRecurrenceEnd::recurrenceEndWithEndDate(km::Date(*untilSeconds));
    QList<int> months;
    // Masks off the leap-month flag that libical can keep in a month value.
    for (int m : listOf(r.by_month, ICAL_BY_MONTH_SIZE))
        months.append(icalrecurrencetype_month_month(short(m)));
    EKRecurrenceRule rule(f, r.interval, days, listOf(r.by_month_day, ICAL_BY_MONTHDAY_SIZE), months,
                          listOf(r.by_week_no, ICAL_BY_WEEKNO_SIZE), listOf(r.by_year_day, ICAL_BY_YEARDAY_SIZE),
                          listOf(r.by_set_pos, ICAL_BY_SETPOS_SIZE), end);
    // Monday is the iCalendar default week start, so it is stored as 0, the same as not set.
    if (r.week_start != ICAL_NO_WEEKDAY && r.week_start != ICAL_MONDAY_WEEKDAY)
        rule.m_firstDayOfTheWeek = int(r.week_start);
    else if (r.week_start == ICAL_MONDAY_WEEKDAY)
        rule.m_firstDayOfTheWeek = 0;
    return rule;
}

icalrecurrencetype EKRecurrenceRule::toIcal() const
{
    icalrecurrencetype r;
    // Must come before the fields are set: it resets them all and marks each BY-array as empty.
    icalrecurrencetype_clear(&r);
    static const icalrecurrencetype_frequency freqs[] = {ICAL_DAILY_RECURRENCE, ICAL_WEEKLY_RECURRENCE,
                                                         ICAL_MONTHLY_RECURRENCE, ICAL_YEARLY_RECURRENCE};
    // The table's order follows the frequency values 0 to 3; the clamp keeps the index inside it,
    // so 7 would become yearly.
    r.freq = freqs[std::clamp(m_frequency, 0, 3)];
    r.interval = short(std::max(1, m_interval));
    if (m_firstDayOfTheWeek >= 1 && m_firstDayOfTheWeek <= 7)
        r.week_start = icalrecurrencetype_weekday(m_firstDayOfTheWeek);
    QList<int> days;
    for (const auto &d : m_daysOfTheWeek)
        days.append(encodeDay(std::clamp(d.dayOfTheWeek, 1, 7), d.weekNumber));
    fill(r.by_day, ICAL_BY_DAY_SIZE, days);
    fill(r.by_month_day, ICAL_BY_MONTHDAY_SIZE, m_daysOfTheMonth);
    fill(r.by_month, ICAL_BY_MONTH_SIZE, m_monthsOfTheYear);
    fill(r.by_week_no, ICAL_BY_WEEKNO_SIZE, m_weeksOfTheYear);
    fill(r.by_year_day, ICAL_BY_YEARDAY_SIZE, m_daysOfTheYear);
    fill(r.by_set_pos, ICAL_BY_SETPOS_SIZE, m_setPositions);
    if (m_end && !m_end->endDate && m_end->occurrenceCount > 0)
        r.count = m_end->occurrenceCount;
    return r;
}

} // namespace km::syscal
