// A repetition rule: frequency, interval, BY-lists and an end (date or count).
#pragma once

#include "platform/base/Date.h"

#include <QList>
#include <libical/ical.h>
#include <optional>

namespace km::syscal {

enum EKRecurrenceFrequency : int {
    EKRecurrenceFrequencyDaily = 0, EKRecurrenceFrequencyWeekly = 1,
    EKRecurrenceFrequencyMonthly = 2, EKRecurrenceFrequencyYearly = 3,
};

struct EKRecurrenceDayOfWeek {
    int dayOfTheWeek = 1; // 1 Sunday .. 7 Saturday
    int weekNumber = 0;   // 0: every; +n / -n: the n-th from the start / end
    friend bool operator==(const EKRecurrenceDayOfWeek &, const EKRecurrenceDayOfWeek &) = default;
};

struct EKRecurrenceEnd {
    std::optional<km::Date> endDate;
    int occurrenceCount = 0;
    static EKRecurrenceEnd recurrenceEndWithEndDate(km::Date d) { return {d, 0}; }
    static EKRecurrenceEnd recurrenceEndWithOccurrenceCount(int n) { return {std::nullopt, n}; }
    friend bool operator==(const EKRecurrenceEnd &, const EKRecurrenceEnd &) = default;
};

class EKRecurrenceRule {
public:
    EKRecurrenceRule() = default;
    EKRecurrenceRule(int frequency, int interval, std::optional<EKRecurrenceEnd> end);
    // The full initialiser.
    EKRecurrenceRule(int frequency, int interval, QList<EKRecurrenceDayOfWeek> daysOfTheWeek,
                     QList<int> daysOfTheMonth, QList<int> monthsOfTheYear, QList<int> weeksOfTheYear,
                     QList<int> daysOfTheYear, QList<int> setPositions, std::optional<EKRecurrenceEnd> end);

    int frequency() const { return m_frequency; }
    int interval() const { return m_interval; }
    int firstDayOfTheWeek() const { return m_firstDayOfTheWeek; } // 0: not set
    void setFirstDayOfTheWeek(int d) { m_firstDayOfTheWeek = d; }
    const QList<EKRecurrenceDayOfWeek> &daysOfTheWeek() const { return m_daysOfTheWeek; }
    const QList<int> &daysOfTheMonth() const { return m_daysOfTheMonth; }
    const QList<int> &monthsOfTheYear() const { return m_monthsOfTheYear; }
    const QList<int> &weeksOfTheYear() const { return m_weeksOfTheYear; }
    const QList<int> &daysOfTheYear() const { return m_daysOfTheYear; }
    const QList<int> &setPositions() const { return m_setPositions; }
    const std::optional<EKRecurrenceEnd> &recurrenceEnd() const { return m_end; }
    void setRecurrenceEnd(std::optional<EKRecurrenceEnd> end) { m_end = end; }

    // From libical's rule (false for SECONDLY to HOURLY, which have no frequency here); UNTIL is
    // read as `untilSeconds`.
    static std::optional<EKRecurrenceRule> fromIcal(const icalrecurrencetype &r, std::optional<double> untilSeconds);
    // To libical's rule; the end date is left to the caller (it depends on the start's type).
    icalrecurrencetype toIcal() const;

    friend bool operator==(const EKRecurrenceRule &, const EKRecurrenceRule &) = default;

private:
    int m_frequency = EKRecurrenceFrequencyDaily;
    int m_interval = 1;
    int m_firstDayOfTheWeek = 0;
    QList<EKRecurrenceDayOfWeek> m_daysOfTheWeek;
    QList<int> m_daysOfTheMonth, m_monthsOfTheYear, m_weeksOfTheYear, m_daysOfTheYear, m_setPositions;
    std::optional<EKRecurrenceEnd> m_end;
};

} // namespace km::syscal
