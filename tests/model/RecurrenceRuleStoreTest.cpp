// The stored recurrence rule against a store file: the end read back from its stored pair, the end
// written only after it was set, nth weekdays in the store, pattern equality and copies.
#include "ModelTestSupport.h"

#include "model/KMCalNthWeekDay.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/ModelStoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using namespace km::ostore;
using km::Date;
using km::model::test::date;

namespace {

// Times in Europe/Paris.
constexpr double kMar4At1430 = 794323800;       // Wednesday 4 March 2026 14:30
// The stored end keeps the day and not the time: an end set at 14:30 reads back as this second.
constexpr double kMar4EndOfDay = 794357999;     // 23:59:59 that day
// The stored form holds the local wall clock as if it were GMT. Paris is an hour ahead on this
// day, so 14:30 GMT is 3600 seconds later than 14:30 there.
constexpr double kMar4At1430GMTForm = 794327400;
constexpr double kMar4EndOfDayGMTForm = 794361599;
constexpr double kJan30LastFriday = 791456400;  // Friday 30 January 2026 10:00
// Exactly 14 days after the January date and also at 10:00, so a move between the two changes the
// day alone.
constexpr double kFeb13SecondFriday = 792666000;

// Runs each test in Paris time on a store that can be closed and opened again, so that values are
// checked as the file holds them and not as the objects in memory do.
class RecurrenceRuleStoreTest : public km::test::ModelStoreTest {
protected:
    void SetUp() override
    {
        // The zone is pinned after the base has set up and released before it is torn down, in
        // reverse order.
        km::test::ModelStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
    }
    void TearDown() override
    {
        pin.reset();
        km::test::ModelStoreTest::TearDown();
    }

    ObjectRef<KMCalRecurrenceRule> newRule() { return insert(QStringLiteral("KMCalRecurrenceRule")).as<KMCalRecurrenceRule>(); }
    // Inserted objects get their permanent IDs at the save.
    ObjectID savedID(const ObjectRef<> &object)
    {
        save();
        return object->objectID();
    }
    // Saves, reopens the store and returns the rule fetched anew. Callers replace their reference
    // with the result, and any other object they still need has to be fetched again by its ID.
    ObjectRef<KMCalRecurrenceRule> reread(const ObjectRef<KMCalRecurrenceRule> &rule)
    {
        const ObjectID id = savedID(rule);
        reopen();
        return refetch(id).as<KMCalRecurrenceRule>();
    }
    qint64 rowsOf(const QString &entity) { return context->count(FetchRequest(entity)); }

    std::unique_ptr<km::test::TimeZonePin> pin;
};

// Writes the raw pair of count and date and checks the end built from it. A count of -1 means
// none, so the date then decides: with one it is a date end, without one there is no end.
TEST_F(RecurrenceRuleStoreTest, StoredEndPairReadsBackAsTheEnd)
{
    struct Case {
        const char *name;
        QVariant count, endDate;
        bool hasEnd, usesEndDate;
        // The last two columns are not checked for rows without an end, so their zeros are
        // fillers.
        qint64 occurrenceCount;
        double endTime;
    };
    const Case cases[] = {
        {"no end", qlonglong(-1), QVariant(), false, false, 0, 0},
        {"date end", qlonglong(-1), date(kMar4At1430GMTForm), true, true, -1, kMar4EndOfDay},
        {"count end, nothing cached", qlonglong(10), QVariant(), true, false, 10, Date::kDistantFuture},
        {"count end, cached", qlonglong(10), date(kMar4At1430GMTForm), true, false, 10, kMar4EndOfDay},
        {"missing count", QVariant(), QVariant(), false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = newRule();
        // Raw values go past the setter of the end, which would mark it as changed and write a
        // pair of its own.
        rule->setValue(u"occurrenceCount", c.count);
        rule->setValue(u"endDate", c.endDate);
        rule = reread(rule);
        ASSERT_TRUE(rule);
        const auto end = rule->recurrenceEnd();
        ASSERT_EQ(end.has_value(), c.hasEnd);
        // Building the end from the row must not count as setting it, or the next save would
        // rewrite the stored pair.
        EXPECT_FALSE(rule->recurrenceEndChanged());
        if (!end)
            continue;
        EXPECT_EQ(end->usesEndDate(), c.usesEndDate);
        EXPECT_EQ(end->occurrenceCount(), c.occurrenceCount);
        EXPECT_EQ(end->endTime(), c.endTime);
        // A stored date next to a count is a cached end. Without one, a count end reports the
        // distant future as its time.
        EXPECT_EQ(end->hasCachedEndDate(), !c.usesEndDate && c.endTime != Date::kDistantFuture);
    }
}

TEST_F(RecurrenceRuleStoreTest, StoredEndIsRewrittenOnlyAfterTheEndWasSet)
{
    auto rule = newRule();
    rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(5));
    EXPECT_TRUE(rule->recurrenceEndChanged());
    rule = reread(rule);
    EXPECT_EQ(rule->value(u"occurrenceCount").toLongLong(), 5);
    // An invalid value and a null one both count as no stored date.
    EXPECT_FALSE(rule->value(u"endDate").isValid() && !rule->value(u"endDate").isNull());

    // A cached end reaches the row without counting as a change of the end.
    rule->setCachedRecurrenceEndTime(kMar4At1430);
    EXPECT_FALSE(rule->recurrenceEndChanged());
    rule = reread(rule);
    // The cached time was 14:30 in Paris, but the row gets the last second of that day in its GMT
    // form, 794361599. Read back, it is 794357999, the same wall clock in Paris.
    EXPECT_TRUE(km::model::test::sameValue(rule->value(u"endDate"), date(kMar4EndOfDayGMTForm)));
    EXPECT_EQ(rule->value(u"occurrenceCount").toLongLong(), 5);
    EXPECT_EQ(rule->recurrenceEnd()->endTime(), kMar4EndOfDay);

    // Another change leaves the stored pair as it is, even one that does not match the end.
    rule->setValue(u"occurrenceCount", qlonglong(7));
    rule = reread(rule);
    // The interval makes the rule dirty without touching the end. If the save rewrote the pair for
    // any change, it could not be relied on to leave the 7 and the date alone.
    rule->setInterval(3);
    rule = reread(rule);
    EXPECT_EQ(rule->value(u"occurrenceCount").toLongLong(), 7);
    EXPECT_TRUE(km::model::test::sameValue(rule->value(u"endDate"), date(kMar4EndOfDayGMTForm)));

    // A date end and then no end.
    rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(kMar4At1430));
    rule = reread(rule);
    // A date end puts -1 in place of the count; with the old 7 left there, the row would read back
    // as a count end.
    EXPECT_EQ(rule->value(u"occurrenceCount").toLongLong(), -1);
    EXPECT_TRUE(km::model::test::sameValue(rule->value(u"endDate"), date(kMar4EndOfDayGMTForm)));
    rule->setRecurrenceEnd(std::nullopt);
    rule = reread(rule);
    EXPECT_EQ(rule->value(u"occurrenceCount").toLongLong(), -1);
    // This also shows that the stored date was cleared, since a count of -1 beside a date would
    // read as a date end.
    EXPECT_FALSE(rule->recurrenceEnd().has_value());
    EXPECT_TRUE(rule->creationTimeZone().has_value());
}

// Week numbers from -1 to 5 read as stored; 6 and -2 read as -1, the last week. The final check
// makes sure that reading does not correct the row itself.
TEST_F(RecurrenceRuleStoreTest, WeekNumberOutsideItsRangeReadsLastAndKeepsTheRow)
{
    const struct {
        qlonglong stored;
        int read;
    } cases[] = {{6, -1}, {-2, -1}, {0, 0}, {5, 5}, {-1, -1}};
    for (const auto &c : cases) {
        auto entry = insert(QStringLiteral("KMCalNthWeekDay")).as<KMCalNthWeekDay>();
        entry->setValue(u"weekNumber", c.stored);
        const ObjectID id = savedID(entry);
        reopen();
        entry = refetch(id).as<KMCalNthWeekDay>();
        EXPECT_EQ(entry->weekNumber(), c.read) << c.stored;
        EXPECT_EQ(entry->weekNum(), c.read) << c.stored;
        EXPECT_EQ(entry->value(u"weekNumber").toLongLong(), c.stored);
    }
}

// The pattern leaves out the end, which the full comparison includes. The first weekday counts for
// weekly rules but not for daily ones, and month days are compared in their order.
TEST_F(RecurrenceRuleStoreTest, PatternEqualityOfStoredRules)
{
    struct Case {
        const char *name;
        std::function<void(KMCalRecurrenceRule &)> a, b;
        bool samePattern, equal;
    };
    // The returned function captures its argument by value, because it is called long after this
    // lambda has returned.
    const auto weekly = [](qint64 fdow) {
        return [fdow](KMCalRecurrenceRule &r) {
            r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2, 4}, std::nullopt);
            r.setFdow(fdow);
        };
    };
    const auto daily = [](qint64 fdow) {
        return [fdow](KMCalRecurrenceRule &r) {
            r.setDailyRecurrenceWithIntervalEnd(1, std::nullopt);
            r.setFdow(fdow);
        };
    };
    const auto monthlyDays = [](QList<int> days) {
        return [days](KMCalRecurrenceRule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, days, std::nullopt); };
    };
    const auto lastFriday = [](qint64 count) {
        return [count](KMCalRecurrenceRule &r) {
            r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                1, 6, -1, KMCalRecurrenceEnd::initWithOccurrenceCount(count));
        };
    };
    const Case cases[] = {
        {"weekly rules differing in first weekday", weekly(1), weekly(2), false, false},
        {"daily rules differing in first weekday", daily(1), daily(2), true, true},
        {"days of the month in another order", monthlyDays({1, 15}), monthlyDays({15, 1}), false, false},
        {"nth weekdays differing only in their ends", lastFriday(5), lastFriday(6), true, false},
        {"the same nth weekday rule", lastFriday(5), lastFriday(5), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = newRule(), b = newRule();
        c.a(*a);
        c.b(*b);
        // The ID of b is taken before a is reread, since that reopens the store and b can then be
        // found just by its ID.
        const ObjectID bID = savedID(b);
        a = reread(a);
        b = refetch(bID).as<KMCalRecurrenceRule>();
        EXPECT_EQ(a->hasSameRecurrencePatternAs(*b), c.samePattern);
        EXPECT_EQ(a->isEqualToRecurrenceRule(*b), c.equal);
    }
}

// Starts from the rule "last Friday of the month" and moves its occurrence of 30 January 2026. The
// rule must follow to the new position with one entry in the store.
TEST_F(RecurrenceRuleStoreTest, MovingANthWeekdayRuleDeletesTheDroppedEntries)
{
    struct Case {
        const char *name;
        double to;
        int weekNumber;
    };
    // Dropped entries leave the store; the rule keeps one new entry.
    const Case cases[] = {
        {"to the second Friday", kFeb13SecondFriday, 2},
        {"to the last Friday of the next month", kJan30LastFriday + 28 * 86400.0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the entries of the previous case, because the row counts below cover the whole
        // entity.
        for (const ObjectRef<> &o : context->fetch(FetchRequest(QStringLiteral("KMCalNthWeekDay"))))
            context->deleteObject(o.get());
        auto rule = newRule();
        rule->setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 6, -1, std::nullopt);
        rule = reread(rule);
        ASSERT_EQ(rowsOf(QStringLiteral("KMCalNthWeekDay")), 1);
        rule->updateRuleFromOriginalTimeChangingTo(kJan30LastFriday, c.to);
        rule = reread(rule);
        // The row is counted after a save, so an old entry that was merely detached from the rule
        // would make this 2.
        EXPECT_EQ(rowsOf(QStringLiteral("KMCalNthWeekDay")), 1);
        const auto entries = rule->nthWeekDaysOfTheMonth();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0]->dow(), 6);
        // 27 February is both the fourth and the last Friday of its month, and the rule stays on
        // -1. The 13th is not the last, so it becomes week 2.
        EXPECT_EQ(entries[0]->weekNum(), c.weekNumber);
        EXPECT_EQ(KMCalNthWeekDay::fromRef(entries[0])->toOne(u"recurrenceRule"), rule.get());
    }
}

// Copies a rule together with its entry, and also the entry alone, then checks after reopening who
// owns what.
TEST_F(RecurrenceRuleStoreTest, CopiesOwnTheirEntriesAndKeepTheCalculatedEnd)
{
    auto source = newRule();
    source->setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
        2, 3, 2, QList<int>{3}, KMCalRecurrenceEnd::initWithEndTime(kMar4At1430));
    source->setValue(u"calculatedEndDate", date(kMar4EndOfDay));
    source = reread(source);

    auto copy = source->copy();
    ASSERT_TRUE(copy);
    auto entry = KMCalNthWeekDay::fromRef(source->nthWeekDaysOfTheMonth().value(0))->copy();
    // The order matters: saving for the copy's ID also saves the entry, which has a permanent ID
    // to read just after that.
    const ObjectID copyID = savedID(copy), sourceID = source->objectID(), entryID = entry->objectID();
    reopen();
    copy = refetch(copyID).as<KMCalRecurrenceRule>();
    source = refetch(sourceID).as<KMCalRecurrenceRule>();
    entry = refetch(entryID).as<KMCalNthWeekDay>();

    EXPECT_TRUE(copy->isEqualToRecurrenceRule(*source));
    EXPECT_TRUE(km::model::test::sameValue(copy->value(u"calculatedEndDate"), date(kMar4EndOfDay)));
    ASSERT_EQ(copy->nthWeekDaysOfTheMonth().size(), 1);
    ASSERT_EQ(source->nthWeekDaysOfTheMonth().size(), 1);
    EXPECT_NE(KMCalNthWeekDay::fromRef(copy->nthWeekDaysOfTheMonth()[0]),
              KMCalNthWeekDay::fromRef(source->nthWeekDaysOfTheMonth()[0]));
    // One entry belongs to the source, one to its copy, and the third was copied alone.
    EXPECT_EQ(rowsOf(QStringLiteral("KMCalNthWeekDay")), 3);
    // An entry copied alone belongs to no rule, yet it equals the original, so that comparison
    // does not depend on the owner.
    EXPECT_EQ(entry->toOne(u"recurrenceRule"), nullptr);
    EXPECT_TRUE(entry->isEqualToKMCalNthWeekDay(KMCalNthWeekDay::fromRef(source->nthWeekDaysOfTheMonth()[0])));
}

} // namespace
