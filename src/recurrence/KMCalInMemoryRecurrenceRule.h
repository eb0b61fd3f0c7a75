// A recurrence rule held in memory: the fields every rule has, its business logic (typed setters and
// text) and the rule operations. It answers both rule protocols, so the expansion and the business
// logic work on it as on a store rule.
#pragma once

#include "recurrence/KMCalRecurrenceRuleBusinessLogic.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <QSet>
#include <memory>

class KMCalInMemoryRecurrenceRule : public RecurrenceRuleBusinessLogicProtocol, public KMCalRecurrenceTypedSetters {
public:
    // A weekly rule every week without end, made in the default time zone.
    KMCalInMemoryRecurrenceRule();
    KMCalInMemoryRecurrenceRule(const KMCalInMemoryRecurrenceRule &other);
    KMCalInMemoryRecurrenceRule &operator=(const KMCalInMemoryRecurrenceRule &other);

    // RecurrenceRuleReadOnlyPropertiesProcotol
    KMCalNumberList daysOfTheMonth() const override { return m_daysOfTheMonth; }
    KMCalNumberList daysOfTheWeek() const override { return m_daysOfTheWeek; }
    qint64 fdow() const override { return m_fdow; }
    KMCalNumberList monthsOfTheYear() const override { return m_monthsOfTheYear; }
    qint64 interval() const override { return m_interval; }
    std::optional<KMCalRecurrenceEnd> recurrenceEnd() const override { return m_end; }
    KMCalNthWeekDaySet nthWeekDaysOfTheMonth() const override { return m_nth; }
    std::optional<km::TimeZone> creationTimeZone() const override { return m_zone; }
    qint64 recurrenceType() const override { return m_type; }

    // RecurrenceRuleBusinessLogicProtocol
    void setDaysOfTheMonth(const KMCalNumberList &days) override { m_daysOfTheMonth = days; }
    void setDaysOfTheWeek(const KMCalNumberList &days) override { m_daysOfTheWeek = days; }
    void setFdow(qint64 fdow) override { m_fdow = fdow; }
    void setMonthsOfTheYear(const KMCalNumberList &months) override { m_monthsOfTheYear = months; }
    void setInterval(qint64 interval) override { m_interval = interval; }
    // Marks the end as changed.
    void setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end) override;
    void setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &nthWeekDays) override { m_nth = nthWeekDays; }
    void setCreationTimeZone(const std::optional<km::TimeZone> &zone) override { m_zone = zone; }
    void setRecurrenceType(qint64 type) override { m_type = type; }
    KMCalNthWeekDayRef generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber) override;
    QString detailedDescription() const override;

    KMCalRecurrenceRuleBusinessLogic &businessLogic() { return m_logic; }
    const KMCalRecurrenceRuleBusinessLogic &businessLogic() const { return m_logic; }

    // The typed setters (KMCalRecurrenceTypedSetters) set this rule through its business logic.
    using End = KMCalRecurrenceTypedSetters::End;
    QString humanReadableDescription() const { return m_logic.humanReadableDescription(); }

    // The end and its cached last occurrence.
    bool recurrenceEndChanged() const override { return m_endChanged; }
    void clearRecurrenceEndChanged() { m_endChanged = false; }
    // A count end with t as its cached last occurrence (the distant future clears it); the end's
    // changed flag keeps its value.
    void setCachedRecurrenceEndTime(double t);

    // The rule operations.
    void makeRuleExplicitForTime(double t);
    void simplifyForTime(double t);
    void updateRuleFromOriginalTimeChangingTo(double o, double n);
    bool hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const;
    bool isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const;
    void copyDataFromRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &source);

    static QSet<int> Weekdays();
    static QSet<int> Weekends();
    static QSet<int> EveryDayOfTheWeek();
    static QList<int> AllDaysFromSet(const KMCalNthWeekDaySet &set);
    static bool containsOnlyWeekends(const KMCalNthWeekDaySet &set);
    static bool containsOnlyWeekdays(const KMCalNthWeekDaySet &set);
    static bool containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set);

protected:
    RecurrenceRuleBusinessLogicProtocol *typedSetterTarget() const override { return m_logic.representedRule(); }

private:
    qint64 m_type = KMCalRecurrenceWeekly;
    qint64 m_interval = 1;
    qint64 m_fdow = 0;
    KMCalNumberList m_daysOfTheWeek;
    KMCalNumberList m_daysOfTheMonth;
    KMCalNumberList m_monthsOfTheYear;
    KMCalNthWeekDaySet m_nth;
    std::optional<KMCalRecurrenceEnd> m_end;
    std::optional<km::TimeZone> m_zone;
    bool m_endChanged = false;
    KMCalRecurrenceRuleBusinessLogic m_logic;
};
