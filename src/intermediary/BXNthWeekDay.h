// Snapshot of one nth-weekday entry of a rule: weekday 1 Sunday .. 7 Saturday and the week of the
// month (negative counts from the end).
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "recurrence/RecurrenceRuleProtocols.h"

// Serves two sides at once: as a snapshot it is read and archived like the others, and through
// nthWeekDayProtocol recurrence code can use it without knowing its class.
class BXNthWeekDay : public BXIntermediaryObject, public nthWeekDayProtocol {
    BX_SNAPSHOT_CLASS(BXNthWeekDay)
public:
    static std::shared_ptr<BXNthWeekDay> initWithKMCalNthWeekDay(ManagedObject *entry)
    {
        return initWithManagedObject<BXNthWeekDay>(entry);
    }
    // For example, make(2, -1) stands for the last Monday of the month and make(1, 3) for the
    // third Sunday.
    static std::shared_ptr<BXNthWeekDay> make(qint64 dayOfTheWeek, qint64 weekNumber);

    QString CoreDataClass() const override { return QStringLiteral("KMCalNthWeekDay"); }

    qint64 dayOfTheWeek() const { return m_dayOfTheWeek; }
    void setDayOfTheWeek(qint64 v) { m_dayOfTheWeek = v; }
    qint64 weekNumber() const { return m_weekNumber; }
    void setWeekNumber(qint64 v) { m_weekNumber = v; }
    // The protocol works in int while the fields are 64-bit; the small weekday and week numbers
    // fit both.
    int dow() const override { return int(m_dayOfTheWeek); }
    void setDow(int dow) override { m_dayOfTheWeek = dow; }
    int weekNum() const override { return int(m_weekNumber); }
    void setWeekNum(int weekNum) override { m_weekNumber = weekNum; }
    // Compares the two numbers alone, so entries from different store objects are equal when they
    // name the same day.
    bool isEqualToKMCalNthWeekDay(const BXNthWeekDay &other) const
    {
        return m_dayOfTheWeek == other.m_dayOfTheWeek && m_weekNumber == other.m_weekNumber;
    }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;

private:
    // The default 0 lies outside 1 to 7 and so names no weekday.
    qint64 m_dayOfTheWeek = 0;
    qint64 m_weekNumber = 0;
};
