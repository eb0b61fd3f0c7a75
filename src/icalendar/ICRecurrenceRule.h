// The RRULE property: the fields and lists of libical's recurrence structure. BYDAY is held as
// two parallel lists: weekdays (1 Sunday .. 7 Saturday) and their positions (0 = every).
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICProperty.h"

class ICRecurrenceRule : public ICProperty {
public:
    ICRecurrenceRule() = default;
    explicit ICRecurrenceRule(int frequency) : m_frequency(frequency), m_interval(1) {}

    static std::shared_ptr<ICRecurrenceRule> repeatsBySecond() { return std::make_shared<ICRecurrenceRule>(0); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByMinute() { return std::make_shared<ICRecurrenceRule>(1); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByHour() { return std::make_shared<ICRecurrenceRule>(2); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByWeekDays() { return std::make_shared<ICRecurrenceRule>(3); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByWeek() { return std::make_shared<ICRecurrenceRule>(4); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByMonth() { return std::make_shared<ICRecurrenceRule>(5); }
    static std::shared_ptr<ICRecurrenceRule> repeatsByYear() { return std::make_shared<ICRecurrenceRule>(6); }
    static std::shared_ptr<ICRecurrenceRule> noRepeats() { return std::make_shared<ICRecurrenceRule>(7); }

    static std::shared_ptr<ICRecurrenceRule> ruleWithProperty(icalproperty *p);
    // Null for a frequency outside 0 to 7.
    static std::shared_ptr<ICRecurrenceRule> ruleWithIcalRuleStruct(const icalrecurrencetype &r);

    // Starts from icalrecurrencetype_clear(), so libical's iterator gets sane defaults. Entries
    // beyond an array's size are dropped (with a log line).
    icalrecurrencetype toIcalRecurrenceType() const;
    // BYDAY values in libical's encoding: 8 * n + w, or 8 * n - w for negative n.
    QList<int> repeatsOnNthWeekDays() const;

    // RSCALE and SKIP are written back as they were read.
    ic::PropertyPtr newIcalproperty() const override;
    QString description() const;
    // Whether the program's own rule holds this rule exactly: daily by interval; weekly on
    // weekdays; monthly on days of the month, or on one weekday a month (an nth weekday, or
    // weekdays picked by one set position); yearly in months, on one day of the month the start
    // is on or one weekday a month; an end by date or count; the week start. Limits the rule's
    // frequency cannot carry (BYDAY in a daily rule, BYMONTH outside yearly ones, BYMONTHDAY with
    // BYDAY), BYSECOND, BYMINUTE, BYHOUR, BYYEARDAY, BYWEEKNO, several set positions, days from
    // the end of the month, RSCALE, SKIP, leap months and sub-daily frequencies are not held.
    // The shape alone: whether the rule holds the same occurrences as the program's rule depends
    // on the start too (a yearly day of the month must be the start's); the import compares the
    // two expansions (occurrencesFrom) before it takes a rule in.
    bool isExpressibleAsProgramRule() const;
    // The same occurrences in the shape the program's rule has, for a series starting in
    // startMonth (1..12): a monthly rule limited to months becomes a yearly one (an interval of
    // whole years, or one that steps through the same months every year), BYMONTH listing every
    // month is dropped, and a monthly BYMONTHDAY=-1 becomes the last of all seven weekdays. Any
    // other rule is copied unchanged.
    std::shared_ptr<ICRecurrenceRule> programFormFromStartMonth(int startMonth) const;
    // The occurrences libical's iterator gives for a series starting at start, up to and including
    // until, at most cap of them. *ended tells whether the rule ran out before until (or cap).
    // DTSTART itself is among them only where the rule selects it.
    QList<icaltimetype> occurrencesFrom(const icaltimetype &start, const icaltimetype &until, int cap,
                                        bool *ended = nullptr) const;
    // A copy with every list, the BYDAY positions included.
    std::shared_ptr<ICRecurrenceRule> copy() const;

    int frequency() const { return m_frequency; }
    void setFrequency(int f) { m_frequency = f; }
    unsigned interval() const { return m_interval; }
    void setInterval(unsigned i) { m_interval = i; }
    const ICDatePtr &repeatUntilDate() const { return m_until; }
    void setRepeatUntilDate(const ICDatePtr &d) { m_until = d; }
    unsigned repeatCount() const { return m_count; }
    void setRepeatCount(unsigned c) { m_count = c; }
    // Keep the end exclusive: a date sets the count to 1, a count clears the date.
    void setrepeatUntilDate(const ICDatePtr &d)
    {
        m_until = d;
        m_count = 1;
    }
    void setCount(unsigned c)
    {
        m_count = c;
        m_until.reset();
    }
    int dayWeekStarts() const { return m_weekStart; }
    void setDayWeekStarts(int w) { m_weekStart = w; }

    QList<int> &repeatsOnSeconds() { return m_seconds; }
    const QList<int> &repeatsOnSeconds() const { return m_seconds; }
    QList<int> &repeatsOnMinutes() { return m_minutes; }
    const QList<int> &repeatsOnMinutes() const { return m_minutes; }
    QList<int> &repeatsOnHours() { return m_hours; }
    const QList<int> &repeatsOnHours() const { return m_hours; }
    QList<int> &repeatsOnWeekDays() { return m_weekDays; }
    QList<int> &nthOccurrences() { return m_nth; }
    QList<int> &repeatsOnMonthDays() { return m_monthDays; }
    QList<int> &repeatsOnYearDays() { return m_yearDays; }
    const QList<int> &repeatsOnYearDays() const { return m_yearDays; }
    QList<int> &repeatsOnWeekNumbers() { return m_weekNumbers; }
    const QList<int> &repeatsOnWeekNumbers() const { return m_weekNumbers; }
    QList<int> &repeatsOnMonths() { return m_months; }
    QList<int> &repeatsOnSetPosition() { return m_setPositions; }
    const QList<int> &repeatsOnSetPosition() const { return m_setPositions; }
    const QList<int> &repeatsOnWeekDays() const { return m_weekDays; }
    const QList<int> &nthOccurrences() const { return m_nth; }
    const QList<int> &repeatsOnMonthDays() const { return m_monthDays; }
    const QList<int> &repeatsOnMonths() const { return m_months; }
    void setRepeatsOnSeconds(const QList<int> &l) { m_seconds = l; }
    void setRepeatsOnMinutes(const QList<int> &l) { m_minutes = l; }
    void setRepeatsOnHours(const QList<int> &l) { m_hours = l; }
    void setRepeatsOnWeekDays(const QList<int> &l) { m_weekDays = l; }
    void setNthOccurrences(const QList<int> &l) { m_nth = l; }
    void setRepeatsOnMonthDays(const QList<int> &l) { m_monthDays = l; }
    void setRepeatsOnYearDays(const QList<int> &l) { m_yearDays = l; }
    void setRepeatsOnWeekNumbers(const QList<int> &l) { m_weekNumbers = l; }
    void setRepeatsOnMonths(const QList<int> &l) { m_months = l; }
    void setRepeatsOnSetPosition(const QList<int> &l) { m_setPositions = l; }
    // RSCALE as read (null: none) and SKIP (libical's value; OMIT is the default).
    const QByteArray &rscale() const { return m_rscale; }
    void setRscale(const QByteArray &r) { m_rscale = r; }
    int skip() const { return m_skip; }
    void setSkip(int s) { m_skip = s; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    // The struct written: toIcalRecurrenceType() with SKIP and RSCALE (which points into this rule).
    icalrecurrencetype writtenType() const;

private:
    int m_frequency = 0;
    unsigned m_interval = 0;
    ICDatePtr m_until;
    unsigned m_count = 0;
    int m_weekStart = 0;
    QByteArray m_rscale;
    int m_skip = ICAL_SKIP_OMIT;
    QList<int> m_seconds, m_minutes, m_hours, m_weekDays, m_nth, m_monthDays, m_yearDays, m_weekNumbers, m_months,
        m_setPositions;
};

using ICRecurrenceRulePtr = std::shared_ptr<ICRecurrenceRule>;
