// The stored recurrence rule of a repeating event or task. In memory the end (recurrenceEnd) is
// authoritative; the stored pair endDate / occurrenceCount follows at the next save after
// setRecurrenceEnd or setCachedRecurrenceEndTime, and is read back into the end on fetch.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICTimeZone.h"
#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKRecurrenceRule.h"
#include "recurrence/KMCalRecurrenceRuleBusinessLogic.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <QSet>

class ICComponentCommon;
class KMCalCalendarStore;

class KMCalRecurrenceRule : public km::ostore::ManagedObject,
                            public KMCalCalendarStoreObject,
                            public RecurrenceRuleBusinessLogicProtocol,
                            public KMCalRecurrenceTypedSetters {
public:
    KMCalRecurrenceRule();

    // RecurrenceRuleReadOnlyPropertiesProcotol
    KMCalNumberList daysOfTheMonth() const override;
    KMCalNumberList daysOfTheWeek() const override;
    qint64 fdow() const override;
    KMCalNumberList monthsOfTheYear() const override;
    qint64 interval() const override;
    std::optional<KMCalRecurrenceEnd> recurrenceEnd() const override;
    KMCalNthWeekDaySet nthWeekDaysOfTheMonth() const override;
    std::optional<km::TimeZone> creationTimeZone() const override;
    qint64 recurrenceType() const override;

    // RecurrenceRuleBusinessLogicProtocol
    void setDaysOfTheMonth(const KMCalNumberList &days) override;
    void setDaysOfTheWeek(const KMCalNumberList &days) override;
    void setFdow(qint64 fdow) override;
    void setMonthsOfTheYear(const KMCalNumberList &months) override;
    void setInterval(qint64 interval) override;
    // Marks the end as changed; the stored end is rewritten at the next save.
    void setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end) override;
    // Entries that are not stored entries of this context are stored as new ones.
    void setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &nthWeekDays) override;
    void setCreationTimeZone(const std::optional<km::TimeZone> &zone) override;
    void setRecurrenceType(qint64 type) override;
    // A new stored entry in the rule's context; not added to the rule.
    KMCalNthWeekDayRef generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber) override;
    QString detailedDescription() const override;
    bool recurrenceEndChanged() const override { return m_recurrenceEndChanged; }

    // A count end whose cached last occurrence is t; recurrenceEndChanged keeps its value.
    void setCachedRecurrenceEndTime(double t);
    // Seconds over endDate (the distant future when there is none).
    double endTime() const;
    void setEndTime(double t);

    KMCalRecurrenceRuleBusinessLogic &businessLogic() { return m_businessLogic; }
    QString humanReadableDescription() const { return m_businessLogic.humanReadableDescription(); }
    // The task when the rule has one, else the events.
    km::ostore::ObjectList calendarItems() const;

    void makeRuleExplicitForTime(double t);
    void simplifyForTime(double t);
    // Nth weekdays the move drops are deleted from the store.
    void updateRuleFromOriginalTimeChangingTo(double o, double n);
    bool hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const;
    bool isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const;
    // Every field of source (calculatedEndDate too for a stored source), with new copies of its nth
    // weekdays; this rule's former entries leave the relationship without being deleted.
    void copyDataFromRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &source);
    // A new rule in the same context filled from this one.
    km::ostore::ObjectRef<KMCalRecurrenceRule> copy() const;

    static QSet<int> Weekdays();
    static QSet<int> Weekends();
    static QSet<int> EveryDayOfTheWeek();
    static QList<int> AllDaysFromSet(const KMCalNthWeekDaySet &set);
    static bool containsOnlyWeekends(const KMCalNthWeekDaySet &set);
    static bool containsOnlyWeekdays(const KMCalNthWeekDaySet &set);
    static bool containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set);

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willSave() override;
    RecurrenceRuleBusinessLogicProtocol *typedSetterTarget() const override { return m_businessLogic.representedRule(); }

private:
    KMCalNumberList numberList(QStringView key) const;
    void setNumberList(QStringView key, const KMCalNumberList &list);
    void fillMissingTimeZone();

    std::optional<KMCalRecurrenceEnd> m_recurrenceEnd;
    bool m_recurrenceEndChanged = false;
    bool m_updateRecurrenceEndFieldsOnSave = false;
    KMCalRecurrenceRuleBusinessLogic m_businessLogic;

    // ---- Conversions to and from the system rule and RRULE (KMCalRecurrenceRuleConversions.cpp) ----
public:
    // Imports answer a new rule inserted into the store (saving is the caller's), or null. A rule
    // the model cannot hold (negative days of the month, several set positions, positions on
    // several weekdays or a mix of positioned and plain ones, RSCALE, leap months, a frequency
    // outside daily..yearly) is refused: null, *error says why, and the reason is logged.
    // seriesStart is the first occurrence when known: an end with a time of day then ends on the
    // last day whose occurrence does not come after it.
    static km::ostore::ObjectRef<KMCalRecurrenceRule> recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
        const km::syscal::EKRecurrenceRule *rule, bool isAllDayEvent, KMCalCalendarStore *store,
        std::optional<km::Date> seriesStart, km::Error *error = nullptr);
    bool isEqualToEkRecurrenceRule(const km::syscal::EKRecurrenceRule *rule) const;
    // The system form (nothing for an interval below 1); reads isAllDayEKCalendarItem.
    std::optional<km::syscal::EKRecurrenceRule> ekRule() const;
    // Set by the system-calendar bridge before it asks for ekRule().
    bool isAllDayEKCalendarItem() const { return m_isAllDayEKCalendarItem; }
    void setIsAllDayEKCalendarItem(bool allDay) { m_isAllDayEKCalendarItem = allDay; }

    // Whether recurrenceRuleFromiCalCalendarStoreTimeZoneList makes a rule of the RRULE.
    static bool canHoldiCalRule(const ICRecurrenceRulePtr &rule);
    // The zone list is not read: UNTIL values carry their own zone.
    static km::ostore::ObjectRef<KMCalRecurrenceRule> recurrenceRuleFromiCalCalendarStoreTimeZoneList(
        const ICRecurrenceRulePtr &rule, KMCalCalendarStore *store, const ICTimeZoneList &timeZoneList,
        std::optional<km::Date> seriesStart, km::Error *error = nullptr);
    // The repetition of a component (its RRULEs, RDATEs, EXRULEs and EXDATEs from start: DTSTART,
    // a to-do's DUE) as the model holds it: a new rule made of the first RRULE and the starts of
    // that rule's occurrences the file removes, to be held as deleted exceptions. The rule's
    // occurrences are compared with libical's over ten years (ten intervals of a rule of years):
    // occurrences the rule would add or lack, removals going on past that window, and any removal
    // where holdsRemovals is false refuse the series (null rule, *error names the property).
    struct ICalSeries {
        km::ostore::ObjectRef<KMCalRecurrenceRule> rule;
        QList<km::Date> removedOccurrences;
    };
    static ICalSeries recurrenceFromiCalComponent(const ICComponentCommon &component, const ICDate &start,
                                                  KMCalCalendarStore *store, bool holdsRemovals,
                                                  km::Error *error = nullptr);
    // Whether recurrenceFromiCalComponent takes the component's repetition in (true without RRULE).
    static bool canHoldiCalComponent(const ICComponentCommon &component, const ICDate &start, bool holdsRemovals);
    // A date end becomes a date-only UNTIL for a date-only start, else a UTC UNTIL at the start's
    // time of day on the last day the end admits.
    ICRecurrenceRulePtr iCRecurrenceRuleWithStartDateIsDateOnly(km::Date start, bool isDateOnly) const;
    // The content line "RRULE:...", ended by CR LF.
    QString iCalFormatWithStartDateIsDateOnly(km::Date start, bool isDateOnly) const;

    // Domain of the import refusals.
    static const QString kConversionErrorDomain;

private:
    bool m_isAllDayEKCalendarItem = false;
};
