// Rule ends, nth weekdays, pattern and rule equality, copying and the adjustments that follow the
// item's date.
#include "RecurrenceTestSupport.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "recurrence/KMCalInMemoryNthWeekDay.h"

#include <gtest/gtest.h>

namespace rule_model_test {

using Rule = KMCalInMemoryRecurrenceRule;
using End = KMCalRecurrenceEnd;

class RuleModel : public rt::PinnedTest {
protected:
    // The same zone that PinnedTest pins, so an end of day worked out in the default zone matches
    // a time written with day().
    km::TimeZone paris = rt::zone("Europe/Paris");
    // Reads the forms that rt::parse() takes; a text without a time is midnight in Paris.
    double day(const char *text) { return rt::parse(paris, QString::fromLatin1(text)); }
};

TEST_F(RuleModel, EndsNormaliseToTheEndOfTheirDay)
{
    // The time of day is dropped: 14:30 becomes 23:59:59 on the same day, so an occurrence later
    // that day still falls before the end.
    const End date = End::initWithEndDate(km::Date(day("2024-05-01 14:30")));
    EXPECT_TRUE(date.usesEndDate());
    EXPECT_EQ(date.endTime(), day("2024-05-01 23:59:59"));
    // The description is in UTC. Paris is two hours ahead in May, so 23:59:59 there prints as
    // 21:59:59.
    EXPECT_EQ(date.description(), QStringLiteral("End On: 2024-05-01 21:59:59 +0000"));

    // An end made without a date still counts as a date end; callers have to look at endDate()
    // before they use it.
    const End noDate = End::initWithEndDate(std::nullopt);
    EXPECT_TRUE(noDate.usesEndDate());
    EXPECT_FALSE(noDate.endDate().has_value());

    const End count = End::initWithOccurrenceCount(10);
    EXPECT_FALSE(count.usesEndDate());
    EXPECT_FALSE(count.hasCachedEndDate());
    EXPECT_EQ(count.description(), QStringLiteral("End After 10 Occurrences"));

    // A cached time is moved to the end of its day as well, here from 08:00 to 23:59:59.
    const End cached = End::initWithOccurrenceCountCachedEndTime(10, day("2024-06-03 08:00"));
    EXPECT_TRUE(cached.hasCachedEndDate());
    EXPECT_EQ(cached.cachedEndTime(), day("2024-06-03 23:59:59"));
    // kDistantFuture stands for "no cached time", so passing it is the same as caching nothing.
    EXPECT_FALSE(End::initWithOccurrenceCountCachedEndTime(10, km::Date::kDistantFuture).hasCachedEndDate());

    // withEndTime stores the time as given; copies drop a cached time but keep a date.
    EXPECT_EQ(date.withEndTime(5.5).endTime(), 5.5);
    // withEndTime() gives a new end and leaves the one it is called on as it was.
    EXPECT_EQ(date.endTime(), day("2024-05-01 23:59:59"));
    EXPECT_FALSE(cached.copy().hasCachedEndDate());
    EXPECT_EQ(cached.copy().occurrenceCount(), 10);
    EXPECT_EQ(date.copy().endTime(), date.endTime());
}

TEST_F(RuleModel, EndEquality)
{
    // Date ends are compared with a tolerance of less than one second: half a second apart is
    // equal, a full second is not.
    const End a = End::initWithEndTime(day("2024-05-01"));
    EXPECT_TRUE(a.isEqualToRecurrenceEnd(a.withEndTime(a.endTime() + 0.5)));
    EXPECT_FALSE(a.isEqualToRecurrenceEnd(a.withEndTime(a.endTime() + 1)));
    EXPECT_FALSE(a.isEqualToRecurrenceEnd(End::initWithOccurrenceCount(-1).withEndTime(0)));
    // The cached time is no part of the comparison, so count ends are equal when their counts are,
    // whether or not the last occurrence has been worked out.
    EXPECT_TRUE(End::initWithOccurrenceCount(4).isEqualToRecurrenceEnd(
        End::initWithOccurrenceCountCachedEndTime(4, day("2024-01-01"))));
    EXPECT_FALSE(End::initWithOccurrenceCount(4).isEqualToRecurrenceEnd(End::initWithOccurrenceCount(5)));
}

TEST_F(RuleModel, EndArchivesKeepTheirKeys)
{
    End::registerCoding();
    // One end of each kind: a count with a cached time, a date, and a count alone.
    for (const End &end : {End::initWithOccurrenceCountCachedEndTime(7, day("2024-06-03")),
                           End::initWithEndTime(day("2024-05-01")), End::initWithOccurrenceCount(3)}) {
        km::Error error;
        const QByteArray data = km::KeyedArchiver::archivedData(*end.codable(), &error);
        // Stops the test here, since there is nothing to decode from an empty archive.
        ASSERT_FALSE(data.isEmpty());
        const km::CodablePtr back = km::KeyedUnarchiver::unarchivedObjectOfClass<km::Codable>(
            data, {End::kArchiveClassName}, &error);
        const auto decoded = End::fromCodable(back);
        ASSERT_TRUE(decoded.has_value());
        // The cached time isn't compared here; EndArchivesNameTheirKeys checks that it is written.
        EXPECT_EQ(decoded->occurrenceCount(), end.occurrenceCount());
        EXPECT_EQ(decoded->endTime(), end.endTime());
    }
}

// Writes an end under another class name, so that a reader of its own can look at the keys.
class EndKeysProbe : public km::Codable {
public:
    // Holds its own End and passes the coder straight on to it, so the keys in the archive are the
    // ones End writes itself.
    explicit EndKeysProbe(End end) : m_end(end) {}
    QString archiveClassName() const override { return QStringLiteral("KMCalRecurrenceEndKeysProbe"); }
    void encodeWithCoder(km::KeyedArchiver &coder) const override { m_end.encodeWithCoder(coder); }

private:
    End m_end;
};
// Carries the result out of the registered reader, which captures nothing and can return only a
// decoded object.
QString g_probedKeys;

// The archive holds "occurrenceCount" and then "endTime" for a date end or "cachedEndTime" for a
// count end, never both.
TEST_F(RuleModel, EndArchivesNameTheirKeys)
{
    km::KeyedUnarchiver::registerClass(QStringLiteral("KMCalRecurrenceEndKeysProbe"),
                                       [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
                                           QStringList keys;
                                           // The text follows the order of this list, not that of
                                           // the archive, so the test shows which keys are present
                                           // and not the order they were written in. Values are
                                           // read as doubles and printed without decimals, so a
                                           // count of 7 gives "7".
                                           for (const char *k : {"occurrenceCount", "endTime", "cachedEndTime"})
                                               if (coder.containsValueForKey(QString::fromLatin1(k)))
                                                   keys.append(QStringLiteral("%1=%2").arg(QString::fromLatin1(k)).arg(
                                                       coder.decodeDouble(QString::fromLatin1(k)), 0, 'f', 0));
                                           g_probedKeys = keys.join(QLatin1Char(' '));
                                           // The decoded object is a placeholder: the test looks
                                           // only at the keys noted above.
                                           return std::make_shared<EndKeysProbe>(End());
                                       });
    // Both times are already at the end of their day, so the ends keep them unchanged and the
    // expected texts can be built from the same values.
    const double cached = day("2024-06-03 23:59:59"), date = day("2024-05-01 23:59:59");
    // A count end without a cached time still writes "cachedEndTime", and a date end writes
    // "occurrenceCount" as -1, so the count key is there in each case.
    const struct {
        End end;
        QString keys;
    } cases[] = {
        {End::initWithOccurrenceCountCachedEndTime(7, cached),
         QStringLiteral("occurrenceCount=7 cachedEndTime=%1").arg(cached, 0, 'f', 0)},
        {End::initWithOccurrenceCount(3), QStringLiteral("occurrenceCount=3 cachedEndTime=63113904000")},
        {End::initWithEndTime(date), QStringLiteral("occurrenceCount=-1 endTime=%1").arg(date, 0, 'f', 0)},
    };
    for (const auto &c : cases) {
        km::Error error;
        const QByteArray data = km::KeyedArchiver::archivedData(EndKeysProbe(c.end), &error);
        ASSERT_FALSE(data.isEmpty());
        // Without this, a read that never reached the reader would leave the keys of the case
        // before and could pass by mistake.
        g_probedKeys.clear();
        km::KeyedUnarchiver::unarchivedObjectOfClass<km::Codable>(
            data, {QStringLiteral("KMCalRecurrenceEndKeysProbe")}, &error);
        EXPECT_EQ(g_probedKeys, c.keys);
    }
}

// Rules that share an end (a copy, a snapshot) never see each other's cached time.
TEST_F(RuleModel, SharedEndsStayApart)
{
    Rule a;
    a.setDailyRecurrenceWithIntervalEnd(1, End::initWithOccurrenceCount(5));
    Rule b;
    b.copyDataFromRecurrenceRule(a);
    // Cleared after the copy, so the flag is down in a alone and b keeps its own.
    a.clearRecurrenceEndChanged();
    a.setCachedRecurrenceEndTime(day("2024-01-05 10:00"));
    // Storing a cached time isn't a change to the end: the flag stays down and the count stays 5.
    EXPECT_FALSE(a.recurrenceEndChanged());
    EXPECT_TRUE(a.recurrenceEnd()->hasCachedEndDate());
    EXPECT_EQ(a.recurrenceEnd()->occurrenceCount(), 5);
    EXPECT_FALSE(b.recurrenceEnd()->hasCachedEndDate());
    b.setCachedRecurrenceEndTime(day("2024-01-09 10:00"));
    EXPECT_TRUE(b.recurrenceEndChanged()); // it was set by the copy and stays so
    // The later cached time of b doesn't reach a, which still has the end of 5 January.
    EXPECT_EQ(a.recurrenceEnd()->cachedEndTime(), day("2024-01-05 23:59:59"));
}

TEST_F(RuleModel, NthWeekdayNumbers)
{
    // Week numbers above 5 or below -1 read as -1, the last: 6 and -2 both do. storedWeekNumber()
    // still gives the number as it was passed, and 0 is left alone.
    EXPECT_EQ(KMCalInMemoryNthWeekDay(2, 6).weekNumber(), -1);
    EXPECT_EQ(KMCalInMemoryNthWeekDay(2, -2).weekNumber(), -1);
    EXPECT_EQ(KMCalInMemoryNthWeekDay(2, -2).storedWeekNumber(), -2);
    EXPECT_EQ(KMCalInMemoryNthWeekDay(2, 0).weekNumber(), 0);
    EXPECT_EQ(KMCalInMemoryNthWeekDay(2, 5).weekNum(), 5);
    EXPECT_TRUE(KMCalInMemoryNthWeekDay::isEqualToKMCalNthWeekDay(KMCalInMemoryNthWeekDay(3, 2), KMCalInMemoryNthWeekDay(3, 2)));
    // The weekday alone isn't enough: 3 in week 2 differs from 3 in the last week.
    EXPECT_FALSE(KMCalInMemoryNthWeekDay::isEqualToKMCalNthWeekDay(KMCalInMemoryNthWeekDay(3, 2), KMCalInMemoryNthWeekDay(3, -1)));
}

TEST_F(RuleModel, PatternEquality)
{
    // Two answers are expected for each pair. samePattern leaves the ends aside, while equal takes
    // them in, so a pair can have the first without the second but not the other way round.
    struct Case {
        const char *what, *a, *b;
        int fdowA, fdowB;
        bool samePattern, equal;
    };
    // The first day of the week counts for weekly rules and for nth weekdays, but not for daily
    // ones. Day lists are compared in order, nth weekdays as a set: "md=1,15" differs from
    // "md=15,1", yet "nth=2,4@2" equals "nth=4,2@2".
    const Case cases[] = {
        {"weekly rules that differ in the first day of the week", "weekly wd=2", "weekly wd=2", 1, 2, false, false},
        {"daily rules that differ in the first day of the week", "daily", "daily", 1, 2, true, true},
        {"nth weekday rules that differ in the first day of the week", "monthly nth=2@1", "monthly nth=2@1", 1, 2, false,
         false},
        {"day lists in another order", "monthly md=1,15", "monthly md=15,1", 0, 0, false, false},
        {"a list against none", "monthly md=1", "monthly", 0, 0, false, false},
        {"rules that differ only in their ends", "daily count=3", "daily until=2024-02-01", 0, 0, true, false},
        {"count ends of different counts", "daily count=3", "daily count=4", 0, 0, true, false},
        {"nth weekday sets in another order", "monthly nth=2,4@2", "monthly nth=4,2@2", 0, 0, true, true},
        {"nth weekday sets of other weeks", "monthly nth=2,4@2", "monthly nth=2,4@3", 0, 0, false, false},
        {"intervals", "daily every=2", "daily every=3", 0, 0, false, false},
        {"types", "daily", "weekly", 0, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = rt::ruleFrom(paris, QString::fromLatin1(c.a));
        auto b = rt::ruleFrom(paris, QString::fromLatin1(c.b));
        // Set by hand, because the pattern text has no token for the first day of the week.
        a->setFdow(c.fdowA);
        b->setFdow(c.fdowB);
        EXPECT_EQ(a->hasSameRecurrencePatternAs(*b), c.samePattern);
        EXPECT_EQ(a->isEqualToRecurrenceRule(*b), c.equal);
    }
    // Date ends less than a second apart are equal.
    auto a = rt::ruleFrom(paris, QStringLiteral("daily until=2024-02-01"));
    Rule b(*a);
    // withEndTime() is needed here: an end made from a time would be moved to the end of its day,
    // and the half second would be lost.
    b.setRecurrenceEnd(a->recurrenceEnd()->withEndTime(a->recurrenceEnd()->endTime() - 0.5));
    EXPECT_TRUE(a->isEqualToRecurrenceRule(b));
    EXPECT_FALSE(a->isEqualToRecurrenceRule(*rt::ruleFrom(paris, QStringLiteral("daily"))));
}

TEST_F(RuleModel, CopyMakesOwnNthWeekdays)
{
    auto a = rt::ruleFrom(paris, QStringLiteral("yearly every=2 mo=5 nth=1@2 count=4"));
    a->setFdow(2);
    Rule b;
    b.copyDataFromRecurrenceRule(*a);
    EXPECT_TRUE(b.isEqualToRecurrenceRule(*a));
    EXPECT_EQ(b.creationTimeZone(), a->creationTimeZone());
    ASSERT_EQ(b.nthWeekDaysOfTheMonth().size(), 1);
    // Compares the pointers, not the values. The rules are equal, but each has to hold its own nth
    // weekday object.
    EXPECT_NE(b.nthWeekDaysOfTheMonth().first(), a->nthWeekDaysOfTheMonth().first());
    // Changes the copy through its pointer; with a shared object the week of a would become 3 too.
    b.nthWeekDaysOfTheMonth().first()->setWeekNum(3);
    EXPECT_EQ(a->nthWeekDaysOfTheMonth().first()->weekNum(), 2);
}

TEST_F(RuleModel, MakeExplicitAndSimplify)
{
    // Weekdays count from 1 for Sunday, so Wednesday 3 January 2024 is 4.
    struct Case {
        const char *what, *pattern, *start;
        const char *explicitLists; // "wd/md/mo" after makeRuleExplicitForTime
        // A list is dropped only if the start alone explains it. "wd=4" goes for a Wednesday
        // start, but "wd=2,4" stays because of its second day, and "mo=8" stays because the start
        // is in July.
        const char *simpleLists;   // after simplifyForTime of that
    };
    // Lists as "wd=.. md=.. mo=.." with "-" for none.
    const Case cases[] = {
        {"weekly without days takes the start's weekday", "weekly", "2024-01-03 10:00", "wd=4 md=- mo=-", "wd=- md=- mo=-"},
        {"weekly with two days stays", "weekly wd=2,4", "2024-01-03 10:00", "wd=2,4 md=- mo=-", "wd=2,4 md=- mo=-"},
        {"monthly without days takes the start's day", "monthly", "2024-01-03 10:00", "wd=- md=3 mo=-", "wd=- md=- mo=-"},
        {"monthly with nth weekdays stays", "monthly nth=2@1", "2024-01-03 10:00", "wd=- md=- mo=-", "wd=- md=- mo=-"},
        {"yearly without months takes the start's month", "yearly", "2024-07-03 10:00", "wd=- md=- mo=7", "wd=- md=- mo=-"},
        {"yearly with another month stays", "yearly mo=8", "2024-07-03 10:00", "wd=- md=- mo=8", "wd=- md=- mo=8"},
        {"daily stays", "daily", "2024-01-03 10:00", "wd=- md=- mo=-", "wd=- md=- mo=-"},
    };
    auto lists = [](const Rule &r) {
        auto one = [](const KMCalNumberList &l) {
            // "-" means that no list is set. An empty list gives an empty text instead, so the two
            // can be told apart.
            if (!l)
                return QStringLiteral("-");
            QStringList p;
            for (int v : *l)
                p.append(QString::number(v));
            return p.join(QLatin1Char(','));
        };
        return QStringLiteral("wd=%1 md=%2 mo=%3").arg(one(r.daysOfTheWeek()), one(r.daysOfTheMonth()), one(r.monthsOfTheYear()));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = rt::ruleFrom(paris, QString::fromLatin1(c.pattern));
        r->makeRuleExplicitForTime(day(c.start));
        EXPECT_EQ(lists(*r).toStdString(), std::string(c.explicitLists));
        // Runs on the rule just made explicit and with the same start, so a list added by the
        // first step is taken away again.
        r->simplifyForTime(day(c.start));
        EXPECT_EQ(lists(*r).toStdString(), std::string(c.simpleLists));
    }
}

TEST_F(RuleModel, RulesFollowTheirItemsDate)
{
    auto weekly = rt::ruleFrom(paris, QStringLiteral("weekly wd=2,4"));
    // Monday (2) moves to Tuesday (3): the old weekday is taken out and the new one added at the
    // end, so {2, 4} becomes {4, 3}, unsorted.
    weekly->updateRuleFromOriginalTimeChangingTo(day("2024-01-01 10:00"), day("2024-01-02 10:00"));
    EXPECT_EQ(weekly->daysOfTheWeek(), (QList<int>{4, 3}));
    weekly->setDaysOfTheWeek(QList<int>{2, 4});
    // Wednesday (4) is in the list already, so the rule stays as it is: 2 isn't removed and 4
    // isn't doubled.
    weekly->updateRuleFromOriginalTimeChangingTo(day("2024-01-01 10:00"), day("2024-01-03 10:00"));
    EXPECT_EQ(weekly->daysOfTheWeek(), (QList<int>{2, 4}));
    // Only the hour changes, and the weekday with it stays the same.
    weekly->updateRuleFromOriginalTimeChangingTo(day("2024-01-01 10:00"), day("2024-01-01 18:00"));
    EXPECT_EQ(weekly->daysOfTheWeek(), (QList<int>{2, 4}));
    // kDistantFuture isn't taken as a real new date, so the rule is left alone.
    weekly->updateRuleFromOriginalTimeChangingTo(day("2024-01-01 10:00"), km::Date::kDistantFuture);
    EXPECT_EQ(weekly->daysOfTheWeek(), (QList<int>{2, 4}));

    // The last Friday moved to the last Friday of another month stays the last; to the second, the second.
    auto lastFriday = rt::ruleFrom(paris, QStringLiteral("monthly nth=6@-1"));
    // 23 February 2024 is both the fourth and the last Friday of its month. As the rule was on the
    // last one, -1 is kept rather than 4.
    lastFriday->updateRuleFromOriginalTimeChangingTo(day("2024-01-26 10:00"), day("2024-02-23 10:00"));
    ASSERT_EQ(lastFriday->nthWeekDaysOfTheMonth().size(), 1);
    EXPECT_EQ(lastFriday->nthWeekDaysOfTheMonth().first()->weekNum(), -1);
    // 9 February is the second Friday and not the last, so the rule goes over from -1 to week 2,
    // with the weekday still 6.
    lastFriday->updateRuleFromOriginalTimeChangingTo(day("2024-02-23 10:00"), day("2024-02-09 10:00"));
    EXPECT_EQ(lastFriday->nthWeekDaysOfTheMonth().first()->weekNum(), 2);
    EXPECT_EQ(lastFriday->nthWeekDaysOfTheMonth().first()->dow(), 6);
    // A fifth weekday that is not the last of a rule on week numbers stays the fifth.
    auto fourth = rt::ruleFrom(paris, QStringLiteral("monthly nth=3@4"));
    // From the fourth Tuesday to 30 January, which is the fifth and also the last. The rule
    // counted in week numbers, so it gets 5 and not -1.
    fourth->updateRuleFromOriginalTimeChangingTo(day("2024-01-23 10:00"), day("2024-01-30 10:00"));
    EXPECT_EQ(fourth->nthWeekDaysOfTheMonth().first()->weekNum(), 5);

    auto days = rt::ruleFrom(paris, QStringLiteral("monthly md=10"));
    days->updateRuleFromOriginalTimeChangingTo(day("2024-01-10 10:00"), day("2024-01-12 10:00"));
    EXPECT_EQ(days->daysOfTheMonth(), (QList<int>{12}));
    // A rule on days of the month stays one: 10 becomes 12, and no nth weekday is added.
    EXPECT_TRUE(days->nthWeekDaysOfTheMonth().isEmpty());

    auto yearly = rt::ruleFrom(paris, QStringLiteral("yearly mo=3 nth=1@2"));
    // From the second Sunday of March to the second Sunday of April. With an nth weekday set, the
    // month list is left at 3, and week 2 and weekday 1 hold for both dates.
    yearly->updateRuleFromOriginalTimeChangingTo(day("2024-03-10 10:00"), day("2024-04-14 10:00"));
    EXPECT_EQ(yearly->monthsOfTheYear(), (QList<int>{3}));
    ASSERT_EQ(yearly->nthWeekDaysOfTheMonth().size(), 1);
    EXPECT_EQ(yearly->nthWeekDaysOfTheMonth().first()->weekNum(), 2);
    EXPECT_EQ(yearly->nthWeekDaysOfTheMonth().first()->dow(), 1);

    auto months = rt::ruleFrom(paris, QStringLiteral("yearly mo=3,9"));
    // Without nth weekdays the month follows the item: 3 is taken out and 4 added at the end, so
    // {3, 9} becomes {9, 4}.
    months->updateRuleFromOriginalTimeChangingTo(day("2024-03-10 10:00"), day("2024-04-10 10:00"));
    EXPECT_EQ(months->monthsOfTheYear(), (QList<int>{9, 4}));

    auto daily = rt::ruleFrom(paris, QStringLiteral("daily wd=2"));
    // A daily rule isn't adjusted, even if it carries a weekday list that holds the old date's
    // weekday.
    daily->updateRuleFromOriginalTimeChangingTo(day("2024-01-01 10:00"), day("2024-01-02 10:00"));
    EXPECT_EQ(daily->daysOfTheWeek(), (QList<int>{2}));
}

} // namespace rule_model_test
