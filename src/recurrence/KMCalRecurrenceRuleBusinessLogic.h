// The rule logic that does not depend on where a rule lives: typed setters that turn a pattern into
// rule fields, list cleaning, weekday-set tests and the rule's text. One object serves one rule,
// which owns it; the reference back to the rule is not owning.
#pragma once

#include "recurrence/RecurrenceRuleProtocols.h"

#include <QList>
#include <QSet>
#include <QString>

// The typed setters: each turns a pattern into the fields of typedSetterTarget() (nothing happens
// without one). The business logic sets its represented rule; a rule class that owns its business
// logic gets the same setters by deriving from this too.
class KMCalRecurrenceTypedSetters {
public:
    virtual ~KMCalRecurrenceTypedSetters() = default;

    using End = std::optional<KMCalRecurrenceEnd>;
    void setDailyRecurrenceWithIntervalEnd(quint64 interval, const End &end);
    void setWeeklyRecurrenceWithIntervalEnd(quint64 interval, const End &end);
    void setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(quint64 interval, const KMCalNumberList &days, const End &end);
    void setMonthlyRecurrenceWithIntervalEnd(quint64 interval, const End &end);
    void setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(quint64 interval, const KMCalNumberList &days,
                                                              const End &end);
    void setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(quint64 interval, quint64 dayOfWeek,
                                                                             qint64 weekOfMonth, const End &end);
    void setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(quint64 interval, const QList<int> &days,
                                                                              qint64 weekOfMonth, const End &end);
    void setYearlyRecurrenceWithIntervalEnd(quint64 interval, const End &end);
    void setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(quint64 interval, const KMCalNumberList &months,
                                                              const End &end);
    void setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
        quint64 interval, quint64 dayOfWeek, qint64 weekOfMonth, const KMCalNumberList &months, const End &end);
    void setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
        quint64 interval, const QList<int> &days, qint64 weekOfMonth, const KMCalNumberList &months, const End &end);

protected:
    virtual RecurrenceRuleBusinessLogicProtocol *typedSetterTarget() const = 0;
};

class KMCalRecurrenceRuleBusinessLogic : public KMCalRecurrenceTypedSetters {
public:
    KMCalRecurrenceRuleBusinessLogic() = default;
    explicit KMCalRecurrenceRuleBusinessLogic(RecurrenceRuleBusinessLogicProtocol *rule) : m_rule(rule) {}

    RecurrenceRuleBusinessLogicProtocol *representedRule() const { return m_rule; }
    void setRepresentedRule(RecurrenceRuleBusinessLogicProtocol *rule) { m_rule = rule; }

    // Values below 1 become 1, above the bound (7, 31, 12) the bound; order and duplicates stay.
    static KMCalNumberList cleanedArrayForDaysOfTheWeek(const KMCalNumberList &days);
    static KMCalNumberList cleanedArrayForDaysOfTheMonth(const KMCalNumberList &days);
    static KMCalNumberList cleanedArrayForMonthsOfTheYear(const KMCalNumberList &months);

    static bool containsOnlyWeekends(const KMCalNthWeekDaySet &set);
    static bool containsOnlyWeekdays(const KMCalNthWeekDaySet &set);
    static bool containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set);

    // The week numbers (weekNumber true) or the weekdays of system-calendar day-of-week entries, in
    // their order. Entries are values or pointers answering dayOfTheWeek() and weekNumber(); a null
    // pointer is left out, so the two lists of one input stay index for index.
    template <class DaysOfWeek>
    static QList<int> daysOfWeekFromEKDaysOfWeekWeekNumber(const DaysOfWeek &days, bool weekNumber)
    {
        QList<int> out;
        for (const auto &entry : days) {
            if constexpr (requires { entry->dayOfTheWeek(); }) {
                if (entry)
                    out.append(int(weekNumber ? entry->weekNumber() : entry->dayOfTheWeek()));
            } else {
                out.append(int(weekNumber ? entry.weekNumber() : entry.dayOfTheWeek()));
            }
        }
        return out;
    }

    // "Every 2 Weeks on Mon and Thu", "Last Fri of Every Month", ... (strings table "AlmanderCommon",
    // names in the current locale).
    QString humanReadableDescription() const;
    QString _ordinalStringForInt(qint64 n) const;
    QString _weekdayString() const;
    QString _monthString() const;
    QString _intervalModifierString(const QString &unit) const;

    // The detailed text of any rule, for log lines.
    static QString detailedDescriptionOfRule(const RecurrenceRuleReadOnlyPropertiesProcotol &rule);

protected:
    RecurrenceRuleBusinessLogicProtocol *typedSetterTarget() const override { return m_rule; }

private:
    RecurrenceRuleBusinessLogicProtocol *m_rule = nullptr;
};
