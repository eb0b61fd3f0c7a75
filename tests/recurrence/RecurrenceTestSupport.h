// Shared helpers of the recurrence tests: zones, wall-clock times, expansion by rule type, and
// readable texts of the times an expansion gives.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "foundation/dates/ZoneCalendar.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"
#include "foundation/dates/DateTimeFunctions.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

namespace rt {

// An unknown name gives UTC rather than an error, so a misspelt zone shows up as shifted times in
// a test and not as a failure here.
inline km::TimeZone zone(const char *name)
{
    return km::TimeZone::named(QString::fromLatin1(name)).value_or(km::TimeZone::utc());
}

// Fields left out mean midnight: at(z, 2024, 3, 31) is 00:00:00 on that day as the zone's clocks
// show it.
inline double at(const km::TimeZone &z, long y, long mo, long d, long h = 0, long mi = 0, long s = 0)
{
    return km::zonecal::timeFromComponents(z, y, mo, d, h, mi, double(s));
}

// "2024-03-31 09:00" (":ss" when the seconds are not 0) in the zone.
inline QString text(const km::TimeZone &z, double t)
{
    const km::zonecal::WallClock w = km::zonecal::components(z, t);
    // The zero-padded widths are relied on elsewhere: days() cuts the first 10 characters, and
    // tests compare endings such as " 09:00".
    QString s = QStringLiteral("%1-%2-%3 %4:%5")
                    .arg(w.year, 4, 10, QLatin1Char('0'))
                    .arg(w.month, 2, 10, QLatin1Char('0'))
                    .arg(w.day, 2, 10, QLatin1Char('0'))
                    .arg(w.hour, 2, 10, QLatin1Char('0'))
                    .arg(w.minute, 2, 10, QLatin1Char('0'));
    // A time that is off by some seconds gets a longer text, so it fails a comparison with "09:00"
    // instead of passing as the same minute.
    if (w.second)
        s += QStringLiteral(":%1").arg(w.second, 2, 10, QLatin1Char('0'));
    return s;
}

inline QStringList texts(const km::TimeZone &z, const QList<km::Date> &times)
{
    QStringList out;
    for (km::Date d : times)
        out.append(text(z, d.seconds()));
    return out;
}

// Day-only texts "2024-03-31".
inline QStringList days(const km::TimeZone &z, const QList<km::Date> &times)
{
    QStringList out;
    // Repeated days are kept and the order is that of the expansion, so duplicates and misplaced
    // occurrences show in the comparison.
    for (km::Date d : times)
        out.append(text(z, d.seconds()).left(10));
    return out;
}

inline QList<km::Date> expand(const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double start, double duration,
                              bool allDay, double from, double to, qint64 stop = 2147483647)
{
    using E = KMRecurringEventExpander;
    // The rule's own type picks the expansion. A type outside these four gives an empty list,
    // which a test can't tell from a rule without occurrences in the window.
    switch (rule.recurrenceType()) {
    case KMCalRecurrenceDaily:
        return E::PerformDailyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stop);
    case KMCalRecurrenceWeekly:
        return E::PerformWeeklyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stop);
    case KMCalRecurrenceMonthly:
        return E::PerformMonthlyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stop);
    case KMCalRecurrenceYearly:
        return E::PerformYearlyExpansionWithRecurrenceRule(rule, start, duration, allDay, from, to, stop);
    default:
        return {};
    }
}

// A rule made in the zone (its creation zone).
inline std::unique_ptr<KMCalInMemoryRecurrenceRule> rule(const km::TimeZone &z)
{
    // Neither type nor interval is set here. A caller that builds on this sets them itself, as
    // ruleFrom() does.
    auto r = std::make_unique<KMCalInMemoryRecurrenceRule>();
    r->setCreationTimeZone(z);
    return r;
}

// Tests that pin the default zone (and the en_US locale) in a fresh container.
class PinnedTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        // The pin is made after the container is set up and released before it is torn down, so it
        // lives wholly inside the container's life. A subclass that overrides SetUp has to call
        // this one first.
        km::test::ContainerTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
    }
    void TearDown() override
    {
        pin.reset();
        km::test::ContainerTest::TearDown();
    }
    // Works only between SetUp and TearDown, as the pin is null outside them.
    void pinZone(const char *name) { pin->setZone(QString::fromLatin1(name)); }
    std::unique_ptr<km::test::TimeZonePin> pin;
};

} // namespace rt

namespace rt {

// "2024-03-15 10:00", "2024-03-15 10:00:30" or "2024-03-15" read in the zone.
inline double parse(const km::TimeZone &z, const QString &s)
{
    // A text without a time has one part, so "00:00" stands in for the second. Missing seconds
    // read as 0, since toLong() of an empty string is 0; so does text that isn't a number.
    const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList d = parts.value(0).split(QLatin1Char('-'));
    const QStringList t = parts.value(1, QStringLiteral("00:00")).split(QLatin1Char(':'));
    return at(z, d.value(0).toLong(), d.value(1).toLong(), d.value(2).toLong(), t.value(0).toLong(), t.value(1).toLong(),
              t.value(2).toLong());
}

inline QList<int> numbers(const QString &s)
{
    QList<int> out;
    // Empty parts are skipped, so "" gives an empty list and "2,,4" gives 2 and 4. A part that
    // isn't a number becomes 0.
    for (const QString &p : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.append(p.toInt());
    return out;
}

// A rule from a short text: "weekly every=2 wd=1,7 md=10,20 mo=3,9 nth=2,4@-1 count=4 cached=<day>
// until=<day>" ("wd=" alone is an empty list). Lists are set as given, without the setters' cleaning.
inline std::unique_ptr<KMCalInMemoryRecurrenceRule> ruleFrom(const km::TimeZone &z, const QString &pattern)
{
    auto r = rule(z);
    // Set before the tokens are read, so that "every=" can replace it.
    r->setInterval(1);
    // Setters run in the order of the tokens. The days of "cached=" and "until=" are read at noon
    // in cachedDefaultTimeZone(), not in z. An unknown token fails the test but doesn't stop the
    // parsing.
    for (const QString &token : pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = token.section(QLatin1Char('='), 0, 0);
        // Empty for a token without "=", such as "daily".
        const QString value = token.section(QLatin1Char('='), 1);
        if (key == u"daily")
            r->setRecurrenceType(KMCalRecurrenceDaily);
        else if (key == u"weekly")
            r->setRecurrenceType(KMCalRecurrenceWeekly);
        else if (key == u"monthly")
            r->setRecurrenceType(KMCalRecurrenceMonthly);
        else if (key == u"yearly")
            r->setRecurrenceType(KMCalRecurrenceYearly);
        else if (key == u"every")
            r->setInterval(value.toLongLong());
        else if (key == u"wd")
            r->setDaysOfTheWeek(numbers(value));
        else if (key == u"md")
            r->setDaysOfTheMonth(numbers(value));
        else if (key == u"mo")
            r->setMonthsOfTheYear(numbers(value));
        else if (key == u"nth") {
            // All weekdays of the token share one week: "2,4@-1" gives weekdays 2 and 4, both with
            // week -1. Without "@" the week is 0.
            const int week = value.section(QLatin1Char('@'), 1).toInt();
            KMCalNthWeekDaySet set;
            for (int d : numbers(value.section(QLatin1Char('@'), 0, 0)))
                set.append(r->generateNthWeekDayWithDayOfWeek(d, week));
            r->setNthWeekDaysOfTheMonth(set);
        } else if (key == u"count")
            r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(value.toLongLong()));
        else if (key == u"cached")
            r->setCachedRecurrenceEndTime(parse(cachedDefaultTimeZone(), value + QStringLiteral(" 12:00")));
        else if (key == u"until")
            r->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(parse(cachedDefaultTimeZone(), value + QStringLiteral(" 12:00"))));
        else
            ADD_FAILURE() << "unknown rule token " << token.toStdString();
    }
    return r;
}

} // namespace rt
