// What the expansion and the business logic need of a recurrence rule, whichever object holds it
// (the store rule, a rule snapshot, the in-memory rule).
//
// Numbering: weekdays 1 = Sunday .. 7 = Saturday, days of the month 1..31, months 1..12, rule types
// 0 daily, 1 weekly, 2 monthly, 3 yearly. A missing list (std::nullopt) differs from an empty one.
#pragma once

#include "foundation/TimeZone.h"
#include "recurrence/KMCalRecurrenceEnd.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One "nth weekday of the month" entry: dow 1..7, weekNum 1..5 (first to fifth), -1 (last), 0 (no
// position given, read as 1 by the expansion).
class nthWeekDayProtocol {
public:
    virtual ~nthWeekDayProtocol() = default;
    virtual int dow() const = 0;
    virtual void setDow(int dow) = 0;
    virtual int weekNum() const = 0;
    virtual void setWeekNum(int weekNum) = 0;
};

using KMCalNthWeekDayRef = std::shared_ptr<nthWeekDayProtocol>;
using KMCalNthWeekDaySet = QList<KMCalNthWeekDayRef>;
using KMCalNumberList = std::optional<QList<int>>;

// Rule types.
enum KMCalRecurrenceType : int {
    KMCalRecurrenceDaily = 0,
    KMCalRecurrenceWeekly = 1,
    KMCalRecurrenceMonthly = 2,
    KMCalRecurrenceYearly = 3,
};

class RecurrenceRuleReadOnlyPropertiesProcotol {
public:
    virtual ~RecurrenceRuleReadOnlyPropertiesProcotol() = default;
    virtual KMCalNumberList daysOfTheMonth() const = 0;
    virtual KMCalNumberList daysOfTheWeek() const = 0;
    virtual qint64 fdow() const = 0;
    virtual KMCalNumberList monthsOfTheYear() const = 0;
    virtual qint64 interval() const = 0;
    virtual std::optional<KMCalRecurrenceEnd> recurrenceEnd() const = 0;
    // A set: the order carries no meaning.
    virtual KMCalNthWeekDaySet nthWeekDaysOfTheMonth() const = 0;
    virtual std::optional<km::TimeZone> creationTimeZone() const = 0;
    virtual qint64 recurrenceType() const = 0;
};

class RecurrenceRuleBusinessLogicProtocol : public virtual RecurrenceRuleReadOnlyPropertiesProcotol {
public:
    virtual void setDaysOfTheMonth(const KMCalNumberList &days) = 0;
    virtual void setDaysOfTheWeek(const KMCalNumberList &days) = 0;
    virtual void setFdow(qint64 fdow) = 0;
    virtual void setMonthsOfTheYear(const KMCalNumberList &months) = 0;
    virtual void setInterval(qint64 interval) = 0;
    virtual void setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end) = 0;
    virtual void setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &nthWeekDays) = 0;
    virtual void setCreationTimeZone(const std::optional<km::TimeZone> &zone) = 0;
    virtual void setRecurrenceType(qint64 type) = 0;

    // A new entry in the rule's own storage; it is not added to the rule.
    virtual KMCalNthWeekDayRef generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber) = 0;
    // A multi-line text for log lines.
    virtual QString detailedDescription() const = 0;
    // Whether the end was set since the rule was loaded or last saved (store rules track it; a
    // rule that is never stored has nothing to report).
    virtual bool recurrenceEndChanged() const { return false; }
};
