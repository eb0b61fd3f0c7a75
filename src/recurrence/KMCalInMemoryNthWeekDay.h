// An nth-weekday entry held in memory (rules that live outside the store).
#pragma once

#include "recurrence/RecurrenceRuleProtocols.h"

class KMCalInMemoryNthWeekDay : public nthWeekDayProtocol {
public:
    KMCalInMemoryNthWeekDay(int dayOfTheWeek = 1, int weekNumber = 1) : m_day(dayOfTheWeek), m_week(weekNumber) {}
    static KMCalNthWeekDayRef make(int dayOfTheWeek, int weekNumber)
    {
        return std::make_shared<KMCalInMemoryNthWeekDay>(dayOfTheWeek, weekNumber);
    }

    int dayOfTheWeek() const { return m_day; }
    // The stored number when it lies in -1..5, else -1 (logged; the stored number stays).
    int weekNumber() const;
    // A stored week number checked the same way (for every nth-weekday class).
    static int checkedWeekNumber(int stored);
    int storedWeekNumber() const { return m_week; }

    int dow() const override { return m_day; }
    void setDow(int dow) override { m_day = dow; }
    int weekNum() const override { return weekNumber(); }
    void setWeekNum(int weekNum) override { m_week = weekNum; }

    // Same weekday and same week number (any two entries answering the protocol).
    static bool isEqualToKMCalNthWeekDay(const nthWeekDayProtocol &a, const nthWeekDayProtocol &b);
    // A copy that belongs to no rule.
    KMCalNthWeekDayRef copy() const { return make(m_day, m_week); }

private:
    int m_day;
    int m_week;
};
