// A span of time seen as days: two inclusive instants, either of which may be missing. A range
// that stands for whole days runs from 00:00:00 of its first day to 23:59:59 of its last in the
// default time zone. A plain value; BXMutableCalendarDateRange adds union and intersection.
#pragma once

#include "intermediary/BXDateUtilities.h"
#include "intermediary/BXIndexSet.h"
#include "platform/base/Date.h"

#include <QString>
#include <functional>
#include <optional>

class BXWeekTheme;

class BXCalendarDateRange {
public:
    using OptDate = std::optional<km::Date>;

    BXCalendarDateRange() = default;
    BXCalendarDateRange(OptDate fromDate, OptDate toDate) : m_fromDate(fromDate), m_toDate(toDate) {}
    virtual ~BXCalendarDateRange() = default;
    // The distant future stands for a missing end.
    static BXCalendarDateRange initWithFromAbsoluteTime(double from, double to);
    static BXCalendarDateRange calendarDateRangeFromDate(OptDate fromDate, OptDate toDate)
    {
        return BXCalendarDateRange(fromDate, toDate);
    }
    static BXCalendarDateRange calendarDateRangeFromAbsoluteTime(double from, double to)
    {
        return initWithFromAbsoluteTime(from, to);
    }
    // Always a plain range, also from a mutable one.
    BXCalendarDateRange copy() const { return BXCalendarDateRange(m_fromDate, m_toDate); }

    OptDate fromDate() const { return m_fromDate; }
    OptDate toDate() const { return m_toDate; }
    void setFromDate(OptDate d) { m_fromDate = d; }
    void setToDate(OptDate d) { m_toDate = d; }
    // "<from>-<to>" in seconds with six decimals (a missing end as 0); made when asked for.
    QString uniqueIdentifier() const;

    bool isValidRange() const;
    bool containsDate(OptDate d) const;
    double duration() const { return seconds(m_toDate) - seconds(m_fromDate); }
    long numberOfDays() const;
    km::Date dateForDayAtIndex(long k) const;
    BXIndexSet dayIntervalIndexes() const;
    BXIndexSet indexesForWeekendDays() const;
    bool intersectsWithStartDate(OptDate start, OptDate end) const;
    bool intersectsRange(const BXCalendarDateRange &other) const;
    bool intersectsRange(const BXCalendarDateRange &other, bool timeOnly) const;
    BXCalendarDateRange rangeExpandedByDays(long n) const;

    // Both ends set and equal; a range with a missing end still equals itself. One-sided like the
    // class test: a plain range may equal a mutable one, not the reverse.
    virtual bool isEqual(const BXCalendarDateRange &other) const;
    size_t hash() const;
    QString description() const;

    void enumerateDaysWithIndexHandler(const km::BXDayHandler &handler) const;
    void enumerateDaysWithHandler(const std::function<void(km::Date)> &handler) const;
    void enumerateSubRangesInChunksOf(long days, const std::function<void(const BXCalendarDateRange &)> &handler) const;
    void enumerateWeekRangesWithTheme(const BXWeekTheme &theme,
                                      const std::function<void(const BXCalendarDateRange &)> &handler) const;

protected:
    static double seconds(OptDate d) { return d ? d->seconds() : 0.0; }

private:
    static QString _displayStringFromDate(OptDate d);

    OptDate m_fromDate;
    OptDate m_toDate;
};

class BXMutableCalendarDateRange : public BXCalendarDateRange {
public:
    using BXCalendarDateRange::BXCalendarDateRange;
    explicit BXMutableCalendarDateRange(const BXCalendarDateRange &other)
        : BXCalendarDateRange(other.fromDate(), other.toDate())
    {
    }

    void unionRange(const BXCalendarDateRange &other);
    void intersectRange(const BXCalendarDateRange &other);
    bool isEqual(const BXCalendarDateRange &other) const override;
};

namespace km {

using BXChunkHandler = std::function<void(long index, const BXCalendarDateRange &range)>;

// The whole days of the week at an offset from d's week (0 its own, -1 the one before).
BXCalendarDateRange bx_dateRangeForWeekAtOffset(Date d, long offset, int firstDayOfWeek, long numDaysInWeek);
BXCalendarDateRange bx_dateRangeForWeekAtOffset(Date d, long offset, const BXWeekTheme &theme);
// Sub-ranges of `days` days with noon ends, the last cut at b's noon. A length below 1 counts as 1.
void enumerateDateRangesFromDate(std::optional<Date> a, std::optional<Date> b, long days,
                                 const BXChunkHandler &handler);

} // namespace km
