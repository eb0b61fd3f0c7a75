/*
 * Works on ranges between two optional instants: tests for overlap, counts days, and splits a
 * range into days, chunks or weeks. Most day arithmetic first moves to noon in the cached default
 * time zone, so that a clock change of an hour cannot push the result into a neighbouring day.
 * Splitting does not return lists but calls a handler for each piece, largely through the
 * functions in namespace km. The mutable subclass changes its ends in place, while the base class
 * returns new ranges.
 */
#include "intermediary/BXCalendarDateRange.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "intermediary/BXWeekTheme.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>

using km::Date;

BXCalendarDateRange BXCalendarDateRange::initWithFromAbsoluteTime(double from, double to)
{
    auto end = [](double t) -> OptDate {
        // Date::kDistantFuture stands for an open end, on either side, and becomes an empty
        // optional.
        if (t == Date::kDistantFuture)
            return std::nullopt;
        return Date(t);
    };
    return BXCalendarDateRange(end(from), end(to));
}

QString BXCalendarDateRange::uniqueIdentifier() const
{
    return QString::asprintf("%f-%f", seconds(m_fromDate), seconds(m_toDate));
}

// A range of zero length is valid; one with a missing end is not.
bool BXCalendarDateRange::isValidRange() const { return m_fromDate && m_toDate && !(*m_toDate < *m_fromDate); }

bool BXCalendarDateRange::containsDate(OptDate d) const
{
    return d && m_fromDate && m_toDate && *m_fromDate <= *d && *d <= *m_toDate;
}

long BXCalendarDateRange::numberOfDays() const
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    // The extra second carries an end at 23:59:59 into the next day, so that the last day counts.
    // From the 3rd at 00:00:00 to the 5th at 23:59:59 gives 6 - 3 = 3.
    return long(dayNumberInTimeZone(zone, seconds(m_toDate) + 1.0) - dayNumberInTimeZone(zone, seconds(m_fromDate)));
}

Date BXCalendarDateRange::dateForDayAtIndex(long k) const
{
    const double from = seconds(m_fromDate);
    // Index 0 returns the start with its time of day, other indexes return a midnight. For a start
    // on the 3rd at 15:30, index 0 gives the 3rd at 15:30 and index 2 the 5th at 00:00.
    if (k == 0)
        return Date(from);
    const km::TimeZone zone = cachedDefaultTimeZone();
    double t = noonInTimeZone(zone, from);
    addDaysToTime(&t, k);
    return Date(beginningOfDayInTimeZone(zone, t));
}

BXIndexSet BXCalendarDateRange::dayIntervalIndexes() const
{
    BXMutableIndexSet set;
    enumerateDaysWithHandler([&set](Date day) { set.addIndex(km::dayInterval(day)); });
    return set.copy();
}

BXIndexSet BXCalendarDateRange::indexesForWeekendDays() const
{
    BXMutableIndexSet set;
    // The numbers are positions within this range, whereas dayIntervalIndexes collects day numbers
    // that do not depend on it.
    enumerateDaysWithIndexHandler([&set](long index, Date day) {
        if (km::isWeekend(day))
            set.addIndex(index);
    });
    return set.copy();
}

bool BXCalendarDateRange::intersectsWithStartDate(OptDate startDate, OptDate endDate) const
{
    const double start = seconds(startDate), end = seconds(endDate);
    const double from = seconds(m_fromDate), to = seconds(m_toDate);
    // The other range starts inside, ends inside or encloses this one. Ends are inclusive: for 10
    // to 20, a range 20 to 30 intersects, and 5 to 25 is caught by the third test alone.
    return (start >= from && start <= to) || (end >= from && end <= to) || (start <= from && end >= to);
}

bool BXCalendarDateRange::intersectsRange(const BXCalendarDateRange &other) const
{
    return intersectsWithStartDate(other.m_fromDate, other.m_toDate);
}

bool BXCalendarDateRange::intersectsRange(const BXCalendarDateRange &other, bool timeOnly) const
{
    if (!timeOnly)
        return intersectsRange(other);
    // Each end is reduced to the seconds since its own midnight, so the dates play no part. 09:00
    // to 10:00 becomes 32400 to 36000 and meets 09:30 to 11:00 of another day, which starts at
    // 34200.
    auto timeOfDay = [](OptDate d) {
        const Date t(seconds(d));
        return t.seconds() - km::beginningOfDay(t).seconds();
    };
    const double start = timeOfDay(other.m_fromDate), end = timeOfDay(other.m_toDate);
    const double from = timeOfDay(m_fromDate), to = timeOfDay(m_toDate);
    return (start >= from && start <= to) || (end >= from && end <= to) || (start <= from && end >= to);
}

BXCalendarDateRange BXCalendarDateRange::rangeExpandedByDays(long n) const
{
    auto move = [n](OptDate d) -> OptDate { return d ? OptDate(km::dateByAddingDays(*d, n)) : std::nullopt; };
    return BXCalendarDateRange(move(m_fromDate), move(m_toDate));
}

bool BXCalendarDateRange::isEqual(const BXCalendarDateRange &other) const
{
    return m_fromDate == other.m_fromDate && m_toDate == other.m_toDate;
}

// Equal ends print the same text, so ranges that isEqual accepts also share a hash. Ends that
// differ beyond the sixth decimal may collide, which a hash permits.
size_t BXCalendarDateRange::hash() const { return qHash(uniqueIdentifier()); }

QString BXCalendarDateRange::_displayStringFromDate(OptDate d)
{
    if (!d)
        return QStringLiteral("(null)");
    // The platform's default zone and locale, as the shared display formatter has.
    static const QString format = QStringLiteral("yyyy/M/d HH:mm:ss");
    // The constant moves from Date's zero point to the Unix epoch Qt counts from. floor rounds
    // down before that zero point too: -0.5 becomes -1, where a plain cast would give 0.
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(d->seconds())) + 978307200).toString(format);
}

QString BXCalendarDateRange::description() const
{
    auto day = [](OptDate d) { return long(d ? km::dayInterval(*d) : 0); };
    return QStringLiteral("{ %1-%2 to %3-%4 (%5 days) }")
        .arg(_displayStringFromDate(m_fromDate))
        .arg(day(m_fromDate))
        .arg(_displayStringFromDate(m_toDate))
        .arg(day(m_toDate))
        .arg(numberOfDays());
}

void BXCalendarDateRange::enumerateDaysWithIndexHandler(const km::BXDayHandler &handler) const
{
    km::bx_enumerateDaysFromDate(m_fromDate, m_toDate, handler);
}

void BXCalendarDateRange::enumerateDaysWithHandler(const std::function<void(Date)> &handler) const
{
    // Needed because the wrapping lambda is never empty itself; an empty handler would throw when
    // called from inside it.
    if (!handler)
        return;
    km::bx_enumerateDaysFromDate(m_fromDate, m_toDate, [&handler](long, Date day) { handler(day); });
}

void BXCalendarDateRange::enumerateSubRangesInChunksOf(long days,
                                                       const std::function<void(const BXCalendarDateRange &)> &handler) const
{
    if (!handler)
        return;
    km::enumerateDateRangesFromDate(m_fromDate, m_toDate, days,
                                    [&handler](long, const BXCalendarDateRange &range) { handler(range); });
}

void BXCalendarDateRange::enumerateWeekRangesWithTheme(const BXWeekTheme &theme,
                                                       const std::function<void(const BXCalendarDateRange &)> &handler) const
{
    if (!handler || !m_fromDate)
        return;
    // A week of at least one day, so every step moves forward and the loop ends.
    const long length = std::max(1L, theme.numberOfDaysInWeek());
    auto weekEnd = [length](Date start) { return km::endOfDay(km::dateByAddingDays(start, length - 1)); };
    Date start = theme.dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(*m_fromDate);
    Date end = weekEnd(start);
    // The first week is delivered before the end is looked at. Weeks are not cut to the range, so
    // the first may begin before m_fromDate and the last may finish after m_toDate.
    handler(calendarDateRangeFromDate(start, end));
    const bool skipWeekend = theme.onlyShowWeekdays() && km::dayOfWeek(*m_fromDate) == 2;
    // A missing end stops after the first week.
    while (m_toDate && start < *m_toDate && end < *m_toDate) {
        // Jumps over two days between weeks: if a week ends on the 7th at 23:59:59, the end moves
        // to the 9th and the next week starts on the 10th at 00:00.
        if (skipWeekend)
            end = km::dateByAddingDays(end, 2);
        start = Date(end.seconds() + 1.0);
        end = weekEnd(start);
        handler(calendarDateRangeFromDate(start, end));
    }
}

void BXMutableCalendarDateRange::unionRange(const BXCalendarDateRange &other)
{
    // The result also covers a gap between the two ranges: 10 to 20 joined with 30 to 40 becomes
    // 10 to 40.
    if (seconds(other.fromDate()) < seconds(fromDate()))
        setFromDate(other.fromDate());
    if (seconds(other.toDate()) > seconds(toDate()))
        setToDate(other.toDate());
}

void BXMutableCalendarDateRange::intersectRange(const BXCalendarDateRange &other)
{
    // Must be tested before an end is changed. Without overlap both ends are cleared and
    // isValidRange turns false; ranges that merely touch, 10 to 20 and 20 to 30, leave 20 to 20.
    if (!intersectsRange(other)) {
        setFromDate(std::nullopt);
        setToDate(std::nullopt);
        return;
    }
    if (seconds(other.fromDate()) > seconds(fromDate()))
        setFromDate(other.fromDate());
    if (seconds(other.toDate()) < seconds(toDate()))
        setToDate(other.toDate());
}

bool BXMutableCalendarDateRange::isEqual(const BXCalendarDateRange &other) const
{
    // Equal ends are not enough here: the other range must be mutable as well.
    return dynamic_cast<const BXMutableCalendarDateRange *>(&other) && BXCalendarDateRange::isEqual(other);
}

namespace km {

BXCalendarDateRange bx_dateRangeForWeekAtOffset(Date d, long offset, int firstDayOfWeek, long numDaysInWeek)
{
    const Date noon(noonInTimeZone(cachedDefaultTimeZone(), d.seconds()));
    const Date weekStart = bx_dateForStartOfTheWeekWithFirstDayOfWeek(noon, firstDayOfWeek);
    // The offset counts blocks of numDaysInWeek days and may be negative. With a week start on the
    // 3rd, seven days and offset 1, the range runs from the 10th at 00:00 to the end of the 16th.
    const Date from = bx_dateForStartOfDay(bx_dateByAddingDays(weekStart, offset * numDaysInWeek));
    const Date to = bx_dateForEndOfDay(bx_dateByAddingDays(from, numDaysInWeek - 1));
    return BXCalendarDateRange::calendarDateRangeFromAbsoluteTime(from.seconds(), to.seconds());
}

BXCalendarDateRange bx_dateRangeForWeekAtOffset(Date d, long offset, const BXWeekTheme &theme)
{
    return bx_dateRangeForWeekAtOffset(d, offset, theme.firstDayOfWeek(), theme.numberOfDaysInWeek());
}

void enumerateDateRangesFromDate(std::optional<Date> a, std::optional<Date> b, long days, const BXChunkHandler &handler)
{
    if (!handler || !a || !b || *b < *a)
        return;
    // A size below 1 would keep the loop from moving forward.
    const long c = days < 1 ? 1 : days;
    const Date s(noonInTimeZone(cachedDefaultTimeZone(), a->seconds()));
    const Date e(noonInTimeZone(cachedDefaultTimeZone(), b->seconds()));
    for (long i = 0;; ++i) {
        // Computed from the first day each time, not from the previous chunk. The 1st to the 10th
        // in chunks of 4 gives 1 to 4, 5 to 8 and 9 to 10, the last one cut at the end; the ends
        // passed on lie at noon.
        const Date chunkStart = dateByAddingDays(s, i * c);
        Date chunkEnd = dateByAddingDays(chunkStart, c - 1);
        if (chunkEnd > e)
            chunkEnd = e;
        handler(i, BXCalendarDateRange(chunkStart, chunkEnd));
        if (!(chunkEnd < e))
            break;
    }
}

} // namespace km
