/*
 * Converts RRULE between libical's fixed-size struct and growable lists, judges and reshapes rules
 * for the program's own form, and expands them into occurrences. toIcalRecurrenceType() feeds
 * expansion and description(); writtenType() adds SKIP and RSCALE to it for both ways of writing.
 * Expansion first tries plain day stepping and falls back to libical's iterator. Reshaping works
 * on a copy, so the rule itself stays as it was.
 */
#include "icalendar/ICRecurrenceRule.h"

#include "icalendar/ICContentLine.h"
#include "platform/syscalendar/Occurrences.h"

#include <QDate>
#include <algorithm>
#include <cstdlib>

namespace {
// Stops at libical's end marker or at the array's size, since a completely full array has no
// marker.
template<size_t N>
void readArray(const short (&a)[N], QList<int> &out)
{
    for (size_t i = 0; i < N && a[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(a[i]);
}

template<size_t N>
void writeArray(short (&a)[N], const QList<int> &in, const char *name)
{
    const size_t n = std::min<size_t>(N, size_t(in.size()));
    if (size_t(in.size()) > N)
        ic::log(QStringLiteral("ICRecurrenceRule: %1 holds %2 entries, only %3 fit; the rest are dropped.")
                    .arg(QLatin1String(name)).arg(in.size()).arg(N));
    for (size_t i = 0; i < n; ++i)
        a[i] = static_cast<short>(in[qsizetype(i)]);
    // The end marker is written only where there is room; a full array ends by its size, as
    // readArray() expects.
    if (n < N)
        a[n] = ICAL_RECURRENCE_ARRAY_MAX;
}
} // namespace

ICRecurrenceRulePtr ICRecurrenceRule::ruleWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    return ruleWithIcalRuleStruct(icalproperty_get_rrule(p));
}

ICRecurrenceRulePtr ICRecurrenceRule::ruleWithIcalRuleStruct(const icalrecurrencetype &r)
{
    if (r.freq < ICAL_SECONDLY_RECURRENCE || r.freq > ICAL_NO_RECURRENCE)
        return nullptr;
    auto o = std::make_shared<ICRecurrenceRule>(int(r.freq));
    if (r.rscale) {
        ic::log(QStringLiteral("ICRecurrenceRule: RSCALE=%1 is not supported; the rule is read as Gregorian.").arg(QString::fromUtf8(r.rscale)));
        // Copies the text, because r's pointer belongs to the caller.
        o->m_rscale = QByteArray(r.rscale);
    }
    o->m_skip = r.skip;
    // The field is a signed short, so going through unsigned short restores large intervals: 40000
    // is held as -25536 and reads back as 40000.
    o->setInterval(static_cast<unsigned short>(r.interval));
    // COUNT is read only when there is no UNTIL. A negative count becomes 0 (no limit) instead of
    // a huge unsigned number.
    if (icaltime_is_null_time(r.until))
        o->setRepeatCount(unsigned(std::max(0, r.count)));
    else
        o->setRepeatUntilDate(ICDate::dateWithIcaltimetype(r.until, nullptr));
    o->setDayWeekStarts(r.week_start);
    readArray(r.by_second, o->m_seconds);
    readArray(r.by_minute, o->m_minutes);
    readArray(r.by_hour, o->m_hours);
    // Each entry packs weekday and position into one number, split here into two lists that must
    // stay aligned by index: 18 gives weekday 2, position 2 (second Monday), and -14 gives weekday
    // 6, position -1 (last Friday).
    for (size_t i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        o->m_weekDays.append(icalrecurrencetype_day_day_of_week(r.by_day[i]));
        o->m_nth.append(icalrecurrencetype_day_position(r.by_day[i]));
    }
    readArray(r.by_month_day, o->m_monthDays);
    readArray(r.by_year_day, o->m_yearDays);
    readArray(r.by_week_no, o->m_weekNumbers);
    for (size_t i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (icalrecurrencetype_month_is_leap(r.by_month[i]))
            ic::log(QStringLiteral("ICRecurrenceRule: leap month %1L is not supported.").arg(icalrecurrencetype_month_month(r.by_month[i])));
        // The month is stored with its leap flag, so isExpressibleAsProgramRule() can see it and
        // writing gives it back.
        o->m_months.append(r.by_month[i]);
    }
    readArray(r.by_set_pos, o->m_setPositions);
    return o;
}

QList<int> ICRecurrenceRule::repeatsOnNthWeekDays() const
{
    QList<int> out;
    for (qsizetype i = 0; i < m_weekDays.size(); ++i) {
        const int w = m_weekDays[i];
        // Weekdays beyond the end of the position list count as position 0, meaning every such
        // day.
        const int n = i < m_nth.size() ? m_nth[i] : 0;
        // The weekday is subtracted for negative positions so that the absolute value still splits
        // by 8. The last Tuesday is 8 * -1 - 3 = -11; adding would give -5, which reads as every
        // Thursday.
        out.append(n >= 0 ? 8 * n + w : 8 * n - w);
    }
    return out;
}

icalrecurrencetype ICRecurrenceRule::toIcalRecurrenceType() const
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    r.freq = static_cast<icalrecurrencetype_frequency>(m_frequency);
    r.interval = static_cast<short>(m_interval);
    // RSCALE is left out and SKIP keeps its cleared default, so expansion and description() ignore
    // both; writtenType() adds them.
    r.rscale = nullptr;
    // A rule may not have both UNTIL and COUNT. The date wins, so the count of 1 that
    // setrepeatUntilDate() stores does not reach the struct while a date is set.
    if (m_until) {
        r.until = m_until->icaltimetype();
        r.count = 0;
    } else {
        r.count = int(m_count);
        r.until = icaltime_null_time();
    }
    // 0 means unset and leaves libical's default, Monday.
    if (m_weekStart != 0)
        r.week_start = static_cast<icalrecurrencetype_weekday>(m_weekStart);
    writeArray(r.by_second, m_seconds, "BYSECOND");
    writeArray(r.by_minute, m_minutes, "BYMINUTE");
    writeArray(r.by_hour, m_hours, "BYHOUR");
    writeArray(r.by_day, repeatsOnNthWeekDays(), "BYDAY");
    writeArray(r.by_month_day, m_monthDays, "BYMONTHDAY");
    writeArray(r.by_year_day, m_yearDays, "BYYEARDAY");
    writeArray(r.by_week_no, m_weekNumbers, "BYWEEKNO");
    writeArray(r.by_month, m_months, "BYMONTH");
    writeArray(r.by_set_pos, m_setPositions, "BYSETPOS");
    return r;
}

ic::PropertyPtr ICRecurrenceRule::newIcalproperty() const
{
    // The new value copies the RSCALE text.
    return ic::PropertyPtr(icalproperty_new_rrule(writtenType()));
}

icalrecurrencetype ICRecurrenceRule::writtenType() const
{
    icalrecurrencetype r = toIcalRecurrenceType();
    r.skip = static_cast<icalrecurrencetype_skip>(m_skip);
    // The struct borrows m_rscale's buffer, so it must be used before this rule is changed or
    // destroyed.
    if (!m_rscale.isNull())
        r.rscale = const_cast<char *>(m_rscale.constData());
    return r;
}

bool ICRecurrenceRule::isExpressibleAsProgramRule() const
{
    // Daily to yearly are consecutive values. A default-constructed rule fails here, as its
    // frequency is secondly and its interval 0.
    if (m_frequency < ICAL_DAILY_RECURRENCE || m_frequency > ICAL_YEARLY_RECURRENCE || m_interval < 1)
        return false;
    if (!m_seconds.isEmpty() || !m_minutes.isEmpty() || !m_hours.isEmpty() || !m_yearDays.isEmpty()
        || !m_weekNumbers.isEmpty() || m_setPositions.size() > 1)
        return false;
    if (!m_rscale.isNull() || m_skip != ICAL_SKIP_OMIT)
        return false;
    for (int m : m_months)
        if (icalrecurrencetype_month_is_leap(short(m)))
            return false;
    // Negative days count from the month's end. programFormFromStartMonth() can first turn a lone
    // -1 into weekdays with a set position, which may pass.
    if (std::any_of(m_monthDays.begin(), m_monthDays.end(), [](int d) { return d < 1; }))
        return false;
    // For the test below, BYDAY=2TU passes by its own position and BYDAY=TU with BYSETPOS=2 by the
    // set position. BYDAY=TU alone fails, being every Tuesday, and BYDAY=2TU with BYSETPOS=1 fails
    // for having both.
    const bool positions = std::any_of(m_nth.begin(), m_nth.end(), [](int n) { return n != 0; });
    const bool setPosition = m_setPositions.size() == 1;
    // A weekday a period: one weekday with its own position or with the set position, or several
    // weekdays picked by the set position.
    const bool oneWeekdayAPeriod = m_weekDays.size() == 1 ? positions != setPosition : !positions && setPosition;
    switch (m_frequency) {
    case ICAL_DAILY_RECURRENCE:
        return m_weekDays.isEmpty() && m_monthDays.isEmpty() && m_months.isEmpty() && !setPosition;
    case ICAL_WEEKLY_RECURRENCE:
        return m_monthDays.isEmpty() && m_months.isEmpty() && !setPosition && !positions;
    case ICAL_MONTHLY_RECURRENCE:
        if (!m_months.isEmpty())
            return false;
        if (!m_monthDays.isEmpty())
            return m_weekDays.isEmpty() && !setPosition;
        return m_weekDays.isEmpty() ? !setPosition : oneWeekdayAPeriod;
    default: // yearly
        if (!m_monthDays.isEmpty()) // the start's day in the months: one day, which the start is on
            return m_monthDays.size() == 1 && !m_months.isEmpty() && m_weekDays.isEmpty() && !setPosition;
        // BYMONTH=3,6 with BYDAY=SU and BYSETPOS=-1 gives one Sunday a year, in June, not one in
        // each month, hence the single month.
        if (!m_weekDays.isEmpty()) // a set position counts across the year's months
            return !m_months.isEmpty() && oneWeekdayAPeriod && (!setPosition || m_months.size() == 1);
        return !setPosition;
    }
}

std::shared_ptr<ICRecurrenceRule> ICRecurrenceRule::programFormFromStartMonth(int startMonth) const
{
    auto out = copy();
    if (m_frequency != ICAL_MONTHLY_RECURRENCE)
        return out;
    if (!m_months.isEmpty() && m_interval >= 1 && startMonth >= 1 && startMonth <= 12) {
        QList<int> months;
        // With interval 24, start month 3 and BYMONTH=3, this gives month 3 every 2 years.
        if (m_interval % 12 == 0) { // the start's month, every interval / 12 years
            if (m_months.contains(startMonth))
                months = {startMonth};
            out->m_interval = m_interval / 12;
        } else if (12 % m_interval == 0) { // the same months each year
            // Walks one year of steps, shifting to 0..11 for the modulo so that December stays 12.
            // Interval 3 from month 11 visits 11, 2, 5 and 8, and those also in BYMONTH are kept.
            for (int m = startMonth, i = 0; i < 12 / int(m_interval); ++i, m = (m - 1 + int(m_interval)) % 12 + 1)
                if (m_months.contains(m))
                    months.append(m);
            std::sort(months.begin(), months.end());
            out->m_interval = 1;
        } else {
            // An interval such as 5 or 18 lands on different months in different years, so no
            // fixed month list can stand for it; out is still unchanged here.
            return out;
        }
        // No listed month is ever reached. A fresh copy is returned because out's interval has
        // already been changed.
        if (months.isEmpty())
            return copy();
        // Every month at interval 1 is no limit at all, so the rule stays monthly and can still
        // take the last-day step below.
        if (months.size() == 12 && out->m_interval == 1) {
            out->m_months.clear();
        } else {
            out->m_frequency = ICAL_YEARLY_RECURRENCE;
            out->m_months = months;
        }
    }
    // With all seven weekdays the monthly set holds every day, so set position -1 picks the last:
    // the 30th in a 30-day month. The weekday and position lists must be empty, as they are
    // overwritten.
    if (out->m_frequency == ICAL_MONTHLY_RECURRENCE && out->m_monthDays == QList<int>{-1} && out->m_weekDays.isEmpty()
        && out->m_setPositions.isEmpty()) {
        out->m_monthDays.clear();
        out->m_weekDays = {1, 2, 3, 4, 5, 6, 7};
        out->m_nth = QList<int>(7, 0);
        out->m_setPositions = {-1};
    }
    return out;
}

namespace {

// The days between instances of a rule that steps on the wall clock as libical steps it: a plain
// daily or weekly rule ending by COUNT or not at all, from a floating or UTC start; 0 for any
// other rule, which libical expands (from a start in a zone it moves a time the clock skips, and
// keeps it moved on the later days).
int plainStepDays(const icalrecurrencetype &r, const icaltimetype &start)
{
    if ((start.zone && start.zone != icaltimezone_get_utc_timezone()) || !icaltime_is_null_time(r.until))
        return 0;
    // The qualified name matters: without it this function would call itself.
    return km::syscal::plainStepDays(r, start);
}

// The instances of a plain-step rule as libical gives them (the start's fields on every step'th
// day), up to until or cap; false when libical must expand it (a start naming no day, a step past
// km::syscal::kPlainStepLastYear).
bool stepOccurrences(const icalrecurrencetype &r, int step, const icaltimetype &start, const icaltimetype &until,
                     int cap, QList<icaltimetype> &out, bool &ran)
{
    const QDate first(start.year, start.month, start.day);
    if (!first.isValid())
        return false;
    ran = false;
    for (qint64 k = 0;; ++k) {
        // COUNT is tested before until and cap, so a rule whose last instance just fills cap still
        // reports that it ran out. COUNT=3 with step 7 from 1 January gives 1, 8 and 15 January,
        // then ends at k = 3.
        if (r.count > 0 && k >= r.count) {
            ran = true;
            break;
        }
        const QDate d = first.addDays(k * step);
        // Instances may already be in out at this point, so on false the caller has to discard
        // them.
        if (!d.isValid() || d.year() > km::syscal::kPlainStepLastYear)
            return false;
        // Copying start keeps its time of day, zone and date-only flag; only the day moves.
        icaltimetype t = start;
        t.year = d.year();
        t.month = d.month();
        t.day = d.day();
        if (icaltime_compare(t, until) > 0 || out.size() >= cap)
            break;
        out.append(t);
    }
    return true;
}

} // namespace

QList<icaltimetype> ICRecurrenceRule::occurrencesFrom(const icaltimetype &start, const icaltimetype &until, int cap,
                                                      bool *ended) const
{
    QList<icaltimetype> out;
    bool ran = true;
    const icalrecurrencetype rule = toIcalRecurrenceType();
    // A rule stepping on the wall clock is stepped here: libical's iterator costs thousands of
    // instructions an instance.
    if (const int step = plainStepDays(rule, start);
        step > 0 && stepOccurrences(rule, step, start, until, cap, out, ran)) {
        if (ended)
            *ended = ran;
        return out;
    }
    // A failed stepping attempt can leave instances and a changed flag behind, so both are reset
    // before libical starts over.
    out.clear();
    ran = true;
    // If libical makes no iterator, the list stays empty and the rule counts as having run out.
    if (icalrecur_iterator *it = icalrecur_iterator_new(rule, start)) {
        ran = false;
        for (;;) {
            // The next instance is fetched before cap is checked, so a rule with exactly cap
            // instances is seen to end, not taken as cut short.
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t)) {
                ran = true;
                break;
            }
            if (icaltime_compare(t, until) > 0 || out.size() >= cap)
                break;
            out.append(t);
        }
        icalrecur_iterator_free(it);
    }
    if (ended)
        *ended = ran;
    return out;
}

QString ICRecurrenceRule::description() const
{
    icalrecurrencetype r = toIcalRecurrenceType();
    char *s = icalrecurrencetype_as_string_r(&r);
    const QString text = ic::str(s, QStringLiteral(""));
    // The buffer belongs to this function and is freed only after its text has been taken.
    icalmemory_free_buffer(s);
    return QStringLiteral("{ICRecurrenceRule: %1}").arg(text);
}

ICRecurrenceRulePtr ICRecurrenceRule::copy() const
{
    // The lists become independent, but the end date is copied as a pointer, so both rules refer
    // to the same date object.
    return std::make_shared<ICRecurrenceRule>(*this);
}

bool ICRecurrenceRule::writeText(QByteArray &out) const
{
    ic::ContentLine line(out, "RRULE");
    // When the direct writer declines, appendText() builds the property from the same
    // writtenType(), so both routes start from equal fields.
    return line.finishIf(line.ruleValue(writtenType()));
}
