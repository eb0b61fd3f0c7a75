/*
 * Turns recurrence patterns into rule fields and rule fields back into text. The typed setters
 * fetch their target rule, write type, interval and end through one shared helper, then store the
 * day and month lists that the pattern needs and replace the nth-weekday set. The text side reads
 * the same fields: humanReadableDescription() branches on the recurrence type and puts a phrase
 * together from the weekday, month, ordinal and interval helpers. Weekdays are numbered from 1 for
 * Sunday to 7 for Saturday throughout, and week -1 means the last one of the month.
 */
#include "recurrence/KMCalRecurrenceRuleBusinessLogic.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "recurrence/RecurrenceText.h"

#include <QLocale>
#include <QtDebug>
#include <algorithm>

using km::recurrence::formatText;
using km::recurrence::localizedFormat;

namespace {

// Clamps each number into 1..upper and keeps a missing list missing, so callers can still tell no
// list from an empty one. With upper 7, {0, 3, 9} becomes {1, 3, 7}.
KMCalNumberList cleaned(const KMCalNumberList &list, int upper)
{
    if (!list)
        return std::nullopt;
    QList<int> r;
    r.reserve(list->size());
    for (int v : *list)
        r.append(std::clamp(v, 1, upper));
    return r;
}

// Names by position: out-of-range numbers are held at the nearest name.
QString weekdayName(int dow, QLocale::FormatType format)
{
    const int d = std::clamp(dow, 1, 7);
    // Sunday, 1 here, is 7 for Qt, and the other days move down by one: Monday 2 becomes 1,
    // Saturday 7 becomes 6.
    const int qtDay = d == 1 ? 7 : d - 1; // Qt counts from Monday
    return QLocale().standaloneDayName(qtDay, format);
}

QString monthName(int month, QLocale::FormatType format)
{
    return QLocale().standaloneMonthName(std::clamp(month, 1, 12), format);
}

// "a", "a and b", "a, b and c".
QString joinedList(const QStringList &items)
{
    if (items.isEmpty())
        return QString();
    if (items.size() == 1)
        return items.first();
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + KMLocalizedString(QStringLiteral(" and ")) +
           items.last();
}

// True if the set has exactly count entries, all in the same week and with an accepted weekday.
// With weekendOnly the accepted days are 1 and 7, which no single low..high range can express, so
// the bounds are ignored then.
bool allWithWeek(const KMCalNthWeekDaySet &set, qsizetype count, int low, int high, bool weekendOnly)
{
    if (set.size() != count)
        return false;
    // The first entry sets the week that the others must share. The counts passed in are above
    // zero, so the size check has already ruled out an empty set here. A null first entry gets a
    // placeholder 0 and is rejected in the loop.
    const int week = set.first() ? set.first()->weekNum() : 0;
    for (const KMCalNthWeekDayRef &n : set) {
        if (!n || n->weekNum() != week)
            return false;
        const int d = n->dow();
        // Monday to Friday of week 1 pass with bounds 2 and 6; putting Friday in week 2 fails the
        // week test above, as the days then no longer form one group.
        if (weekendOnly ? !(d == 1 || d == 7) : (d < low || d > high))
            return false;
    }
    return true;
}

} // namespace

namespace {

using End = KMCalRecurrenceTypedSetters::End;

// The platform's descriptions of a rule's values in log lines.
// "(\n    1,\n    15\n)", "(null)" for a missing list.
QString listDescription(const KMCalNumberList &list)
{
    if (!list)
        return QStringLiteral("(null)");
    if (list->isEmpty())
        return QStringLiteral("(\n)");
    QStringList parts;
    for (int v : *list)
        parts.append(QStringLiteral("    ") + QString::number(v));
    return QStringLiteral("(\n") + parts.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// "{(\n    <nth weekday: dow 2, week -1>\n)}".
QString nthWeekDaysDescription(const KMCalNthWeekDaySet &set)
{
    if (set.isEmpty())
        return QStringLiteral("{(\n)}");
    QStringList parts;
    // Null entries are left out of the text instead of being dereferenced.
    for (const KMCalNthWeekDayRef &n : set)
        if (n)
            parts.append(QStringLiteral("    <nth weekday: dow %1, week %2>").arg(n->dow()).arg(n->weekNum()));
    return QStringLiteral("{(\n") + parts.join(QStringLiteral(",\n")) + QStringLiteral("\n)}");
}

// The part shared by all typed setters. It leaves the day and month lists alone, so each setter
// has to write those its pattern uses.
void applyCommon(RecurrenceRuleBusinessLogicProtocol *rule, qint64 type, quint64 interval, const End &end)
{
    // A zero interval is logged but still stored; it is not raised to 1.
    if (interval == 0)
        qWarning("Warning! Creating a recurrence rule with an interval of 0");
    rule->setRecurrenceType(type);
    // Capped before the cast, because an unsigned interval above the signed maximum would
    // otherwise come out negative.
    rule->setInterval(qint64(std::min<quint64>(interval, quint64(std::numeric_limits<qint64>::max()))));
    rule->setRecurrenceEnd(end);
}

// Replaces the rule's whole nth-weekday set with one entry for each given day, all in the same
// week. The rule itself makes the entries, so they have the kind it works with. Days {2, 4} with
// week -1 give the last Monday and the last Wednesday; no days give an empty set.
void setNthWeekDays(RecurrenceRuleBusinessLogicProtocol *rule, const QList<int> &days, qint64 weekOfMonth)
{
    KMCalNthWeekDaySet set;
    // Clamped rather than plainly cast, so that a huge week number cannot wrap round to a small
    // one that looks valid.
    const int week = int(std::clamp<qint64>(weekOfMonth, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    for (int d : days)
        set.append(rule->generateNthWeekDayWithDayOfWeek(d, week));
    rule->setNthWeekDaysOfTheMonth(set);
}

} // namespace

void KMCalRecurrenceTypedSetters::setDailyRecurrenceWithIntervalEnd(quint64 interval, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceDaily, interval, end);
    // Clears entries left by an earlier nth-weekday pattern, since the same rule can be set up
    // again with another one.
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setWeeklyRecurrenceWithIntervalEnd(quint64 interval, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceWeekly, interval, end);
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(quint64 interval,
                                                                                     const KMCalNumberList &days,
                                                                                     const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceWeekly, interval, end);
    // Out-of-range days are pulled to the nearest valid day and not dropped, so the list keeps its
    // length. A missing list is passed on as missing.
    rule->setDaysOfTheWeek(KMCalRecurrenceRuleBusinessLogic::cleanedArrayForDaysOfTheWeek(days));
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setMonthlyRecurrenceWithIntervalEnd(quint64 interval, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceMonthly, interval, end);
    // Needed for the plain pattern to read as such: humanReadableDescription() takes a non-empty
    // set on a monthly rule as something like "Last Fri of Every Month" instead of "Every Month".
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(quint64 interval,
                                                                                       const KMCalNumberList &days,
                                                                                       const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceMonthly, interval, end);
    // Days are clamped to 1..31 whatever the month, so {0, 15, 40} is stored as {1, 15, 31}.
    rule->setDaysOfTheMonth(KMCalRecurrenceRuleBusinessLogic::cleanedArrayForDaysOfTheMonth(days));
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
    quint64 interval, quint64 dayOfWeek, qint64 weekOfMonth, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceMonthly, interval, end);
    // The cap just makes the unsigned number fit an int before it becomes a one-day list; it is
    // not a weekday range check.
    setNthWeekDays(rule, {int(std::min<quint64>(dayOfWeek, quint64(std::numeric_limits<int>::max())))}, weekOfMonth);
}

void KMCalRecurrenceTypedSetters::setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(
    quint64 interval, const QList<int> &days, qint64 weekOfMonth, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceMonthly, interval, end);
    // Several days in one week make group patterns: {1, 7} with week -1 reads back as the last
    // weekend, and {2, 3, 4, 5, 6} with week 1 as the first weekday.
    setNthWeekDays(rule, days, weekOfMonth);
}

void KMCalRecurrenceTypedSetters::setYearlyRecurrenceWithIntervalEnd(quint64 interval, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceYearly, interval, end);
    rule->setNthWeekDaysOfTheMonth({});
}

namespace {
// Clamps first and sorts afterwards, on a copy, so the caller's list keeps its order: {12, 3, 0}
// becomes {12, 3, 1} and then {1, 3, 12}. A missing list stays missing.
KMCalNumberList sortedMonths(const KMCalNumberList &months)
{
    KMCalNumberList m = KMCalRecurrenceRuleBusinessLogic::cleanedArrayForMonthsOfTheYear(months);
    if (m)
        std::sort(m->begin(), m->end());
    return m;
}
} // namespace

void KMCalRecurrenceTypedSetters::setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(quint64 interval,
                                                                                       const KMCalNumberList &months,
                                                                                       const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceYearly, interval, end);
    rule->setMonthsOfTheYear(sortedMonths(months));
    // With an empty set and at least one month, the rule reads as "Every March" rather than as a
    // weekday within March.
    rule->setNthWeekDaysOfTheMonth({});
}

void KMCalRecurrenceTypedSetters::setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
    quint64 interval, quint64 dayOfWeek, qint64 weekOfMonth, const KMCalNumberList &months, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceYearly, interval, end);
    rule->setMonthsOfTheYear(sortedMonths(months));
    // Months and the nth weekday are stored separately and combine in the text: months {11}, day 5
    // and week 4 read as "4th Thu in November".
    setNthWeekDays(rule, {int(std::min<quint64>(dayOfWeek, quint64(std::numeric_limits<int>::max())))}, weekOfMonth);
}

void KMCalRecurrenceTypedSetters::setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
    quint64 interval, const QList<int> &days, qint64 weekOfMonth, const KMCalNumberList &months, const End &end)
{
    RecurrenceRuleBusinessLogicProtocol *const rule = typedSetterTarget();
    if (!rule)
        return;
    applyCommon(rule, KMCalRecurrenceYearly, interval, end);
    rule->setMonthsOfTheYear(sortedMonths(months));
    setNthWeekDays(rule, days, weekOfMonth);
}

KMCalNumberList KMCalRecurrenceRuleBusinessLogic::cleanedArrayForDaysOfTheWeek(const KMCalNumberList &days)
{
    return cleaned(days, 7);
}
KMCalNumberList KMCalRecurrenceRuleBusinessLogic::cleanedArrayForDaysOfTheMonth(const KMCalNumberList &days)
{
    return cleaned(days, 31);
}
KMCalNumberList KMCalRecurrenceRuleBusinessLogic::cleanedArrayForMonthsOfTheYear(const KMCalNumberList &months)
{
    return cleaned(months, 12);
}

bool KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekends(const KMCalNthWeekDaySet &set)
{
    // The bounds 1 and 7 have no effect here, because the weekend flag replaces the range test.
    return allWithWeek(set, 2, 1, 7, true);
}
bool KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekdays(const KMCalNthWeekDaySet &set)
{
    return allWithWeek(set, 5, 2, 6, false);
}
bool KMCalRecurrenceRuleBusinessLogic::containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set)
{
    return allWithWeek(set, 7, 1, 7, false);
}

// Gives the English suffix through a localizable format, chosen from the last two digits. 10 to 20
// take "th" before the last digit is looked at, so 12 and 112 give "12th" and "112th", while 22
// gives "22nd" and 101 gives "101st".
QString KMCalRecurrenceRuleBusinessLogic::_ordinalStringForInt(qint64 n) const
{
    const qint64 h = n % 100; // C remainder: negative numbers take "th"
    QString key;
    if (h >= 10 && h <= 20)
        key = QStringLiteral("%dth");
    else {
        switch (n % 10) {
        case 1: key = QStringLiteral("%dst"); break;
        case 2: key = QStringLiteral("%dnd"); break;
        case 3: key = QStringLiteral("%drd"); break;
        default: key = QStringLiteral("%dth"); break;
        }
    }
    return localizedFormat(key, {QVariant(n)});
}

// Names the rule's weekdays: one day by its full name, known groups by one word, other lists by
// short names in weekday order. Without a rule or days it gives an empty string.
QString KMCalRecurrenceRuleBusinessLogic::_weekdayString() const
{
    const QList<int> days = m_rule ? m_rule->daysOfTheWeek().value_or(QList<int>()) : QList<int>();
    if (days.isEmpty())
        return QString();
    if (days.size() == 1)
        return weekdayName(days.first(), QLocale::LongFormat);
    // The group tests get a sorted copy without duplicates, so {7, 1, 7} reaches them as {1, 7}.
    QList<int> set = days;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    if (isWeekendDaysArray(set))
        return KMLocalizedString(QStringLiteral("Weekend"));
    if (isWeekdaysArray(set))
        return KMLocalizedString(QStringLiteral("Weekday"));
    if (isEveryDayArray(set))
        return KMLocalizedString(QStringLiteral("day"));
    QList<int> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (int d : sorted)
        names.append(weekdayName(d, QLocale::ShortFormat));
    return joinedList(names);
}

// One month gets its full name, several get short names in calendar order, so {9, 3} reads "Mar
// and Sep". No rule or no months gives an empty string.
QString KMCalRecurrenceRuleBusinessLogic::_monthString() const
{
    const QList<int> months = m_rule ? m_rule->monthsOfTheYear().value_or(QList<int>()) : QList<int>();
    if (months.isEmpty())
        return QString();
    if (months.size() == 1)
        return monthName(months.first(), QLocale::LongFormat);
    QList<int> sorted = months;
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (int m : sorted)
        names.append(monthName(m, QLocale::ShortFormat));
    return joinedList(names);
}

// Puts the interval in front of a unit that follows "every": with "month", 1 gives "month", 2
// gives "other month" and 3 gives "3rd month". Without a rule the interval counts as 1.
QString KMCalRecurrenceRuleBusinessLogic::_intervalModifierString(const QString &unit) const
{
    const qint64 i = m_rule ? m_rule->interval() : 1;
    if (i == 1)
        return unit;
    if (i == 2)
        return localizedFormat(QStringLiteral("other %@"), {unit});
    return formatText(QStringLiteral("%@ %@"), {_ordinalStringForInt(i), unit});
}

QString KMCalRecurrenceRuleBusinessLogic::humanReadableDescription() const
{
    if (!m_rule)
        return QString();
    const RecurrenceRuleBusinessLogicProtocol &r = *m_rule;
    const qint64 i = r.interval();
    // Everything but 1 takes the plural wording.
    const bool plural = i != 1;
    const KMCalNthWeekDaySet nth = r.nthWeekDaysOfTheMonth();

    // Fills the two leading words of an nth-weekday phrase, such as "Last" and "Fri" or "1st" and
    // "Weekday". The set must not be empty, because its first entry is read; both callers handle
    // the empty case before they get here.
    auto prefixAndName = [&](QString *prefix, QString *name) {
        // The first entry's week can speak for the whole set because the group tests below also
        // require one common week. Sets that fail them, such as Monday of week 1 with Tuesday of
        // week 2, get the custom name and lose the prefix.
        const int week = nth.first() ? nth.first()->weekNum() : 0;
        *prefix = week == -1 ? KMLocalizedString(QStringLiteral("Last")) : _ordinalStringForInt(week);
        if (nth.size() == 1) {
            *name = weekdayName(nth.first() ? nth.first()->dow() : 1, QLocale::ShortFormat);
        } else if (containsOnlyWeekends(nth)) {
            *name = KMLocalizedString(QStringLiteral("Weekend"));
        } else if (containsOnlyWeekdays(nth)) {
            *name = KMLocalizedString(QStringLiteral("Weekday"));
        } else if (containsEveryDayOfTheWeek(nth)) {
            *name = KMLocalizedString(QStringLiteral("Day"));
        } else {
            *name = KMLocalizedString(QStringLiteral("Custom Monthly Recurrence"));
            *prefix = QString();
        }
    };

    switch (r.recurrenceType()) {
    case KMCalRecurrenceDaily:
        return plural ? localizedFormat(QStringLiteral("Every %d Days"), {QVariant(i)})
                      : KMLocalizedString(QStringLiteral("Every Day"));
    case KMCalRecurrenceWeekly: {
        // A missing list and an empty one are treated alike here, both as no particular days.
        const bool hasDays = !r.daysOfTheWeek().value_or(QList<int>()).isEmpty();
        // Days {2, 5} read "Every Mon and Thu" at interval 1 and "Every 2 Weeks on Mon and Thu" at
        // interval 2.
        if (hasDays)
            return plural ? localizedFormat(QStringLiteral("Every %d Weeks on %@"), {QVariant(i), _weekdayString()})
                          : localizedFormat(QStringLiteral("Every %@"), {_weekdayString()});
        return plural ? localizedFormat(QStringLiteral("Every %d Weeks"), {QVariant(i)})
                      : KMLocalizedString(QStringLiteral("Every Week"));
    }
    case KMCalRecurrenceMonthly: {
        const QList<int> days = r.daysOfTheMonth().value_or(QList<int>());
        // Days of the month take precedence: if the list has entries, the nth-weekday set is not
        // looked at.
        if (!days.isEmpty()) {
            QStringList ordinals;
            // The ordinals follow the stored order, unlike weekday and month names, which are
            // sorted. {1, 15} at interval 2 gives "1st and 15th of every other month".
            for (int d : days)
                ordinals.append(_ordinalStringForInt(d));
            return joinedList(ordinals) +
                   localizedFormat(QStringLiteral(" of every %@"),
                                   {_intervalModifierString(KMLocalizedString(QStringLiteral("month")))});
        }
        if (nth.isEmpty())
            return plural ? localizedFormat(QStringLiteral("Every %d Months"), {QVariant(i)})
                          : KMLocalizedString(QStringLiteral("Every Month"));
        QString prefix, name;
        prefixAndName(&prefix, &name);
        return plural ? localizedFormat(QStringLiteral("%@ %@ of Every %d Months"), {prefix, name, QVariant(i)})
                      : localizedFormat(QStringLiteral("%@ %@ of Every Month"), {prefix, name});
    }
    case KMCalRecurrenceYearly: {
        const bool hasMonths = !r.monthsOfTheYear().value_or(QList<int>()).isEmpty();
        if (nth.isEmpty() && !hasMonths)
            return plural ? localizedFormat(QStringLiteral("Every %d Years"), {QVariant(i)})
                          : KMLocalizedString(QStringLiteral("Every Year"));
        // Here the interval is worked into the month text: March at interval 3 gives "Every 3rd
        // March", with no mention of years.
        if (nth.isEmpty())
            return localizedFormat(QStringLiteral("Every %@"), {_intervalModifierString(_monthString())});
        QString prefix, name;
        prefixAndName(&prefix, &name);
        return plural ? localizedFormat(QStringLiteral("%@ %@ in %@ Every %d Years"),
                                        {prefix, name, _monthString(), QVariant(i)})
                      : localizedFormat(QStringLiteral("%@ %@ in %@"), {prefix, name, _monthString()});
    }
    default:
        // An unknown type is not fatal: the full field dump goes to the log and the caller gets a
        // generic text to show.
        KM_LOG_ERROR(QStringLiteral("[KMCalRecurrenceRuleBusinessLogic humanReadableDescription] Failed to intepret "
                                    "repeating pattern into a readable string: %1")
                         .arg(r.detailedDescription()));
        return KMLocalizedString(QStringLiteral("Custom Repeat"));
    }
}

// Uses just the read-only rule interface and is static, so any rule can be dumped without a
// business logic object. One labelled line is written for each field, and missing values show as
// "(null)".
QString KMCalRecurrenceRuleBusinessLogic::detailedDescriptionOfRule(const RecurrenceRuleReadOnlyPropertiesProcotol &rule)
{
    using namespace km::recurrence;
    QString s = QStringLiteral("KMCalRecurrence Description:\n");
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceDaily: s += QStringLiteral("Type: Daily\n"); break;
    case KMCalRecurrenceWeekly: s += QStringLiteral("Type: Weekly\n"); break;
    case KMCalRecurrenceMonthly: s += QStringLiteral("Type: Monthly\n"); break;
    case KMCalRecurrenceYearly: s += QStringLiteral("Type: Yearly\n"); break;
    default: s += QStringLiteral("Type: Unknown!!\n"); break;
    }
    // Each line is filled in before it is appended, so a percent sign in text already collected is
    // never taken for a placeholder.
    s += QStringLiteral("reccurenceInterval: %1\n").arg(rule.interval());
    s += QStringLiteral("firstDayOfTheWeek: %1\n").arg(rule.fdow());
    s += QStringLiteral("monthsOfTheYear: %1\n").arg(listDescription(rule.monthsOfTheYear()));
    s += QStringLiteral("nthWeekDaysOfTheMonth: %1\n").arg(nthWeekDaysDescription(rule.nthWeekDaysOfTheMonth()));
    s += QStringLiteral("daysOfTheMonth: %1\n").arg(listDescription(rule.daysOfTheMonth()));
    s += QStringLiteral("daysOfTheWeek: %1\n").arg(listDescription(rule.daysOfTheWeek()));
    const auto end = rule.recurrenceEnd();
    // The end may be absent, so it is tested before its description is asked for.
    s += QStringLiteral("recurrenceEnd: %1\n").arg(end ? end->description() : QStringLiteral("(null)"));
    return s;
}
