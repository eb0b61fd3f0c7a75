// The item's rule steps, with a stand-in for the store's rule entity that tracks end changes.
#include "ModelTestSupport.h"

#include "model/KMCalEvent.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "support/ModelStoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using namespace km::ostore;
using km::Date;

namespace {

// One object plays both parts the event code needs, a stored object the context can insert and a
// recurrence rule, so a test can watch the calls the event makes on its rule.
class TrackingRule : public ManagedObject, public KMCalInMemoryRecurrenceRule {
public:
    // The new end goes to the in-memory rule first, then the flag goes up, even when the end
    // equals the old one. Nothing lowers it again, so a check has to start with a fresh rule.
    void setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end) override
    {
        KMCalInMemoryRecurrenceRule::setRecurrenceEnd(end);
        endChanged = true;
    }
    bool recurrenceEndChanged() const override { return endChanged; }
    bool endChanged = false;
};

class RuleStepsTest : public km::test::ModelStoreTest {
protected:
    void SetUp() override
    {
        ModelStoreTest::SetUp();
        // Must run before a test inserts a rule, or the cast to TrackingRule would have no such
        // object to find.
        EntityClassRegistry::add<TrackingRule>(QStringLiteral("KMCalRecurrenceRule"));
    }
    ObjectRef<KMCalEvent> root()
    {
        auto e = insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
        e->setToOne(u"rootItem", e.get());
        return e;
    }
};

TEST_F(RuleStepsTest, StartChangeDropsTheCachedEndOfACountedRuleOnly)
{
    struct Case {
        const char *name;
        KMCalRecurrenceEnd end;
        bool replaced;
    } cases[] = {
        {"ten occurrences with a cached end",
         KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(10, 900000), true},
        {"an end date", KMCalRecurrenceEnd::initWithEndTime(900000), false},
    };
    for (const Case &c : cases) {
        auto e = root();
        auto rule = insert(QStringLiteral("KMCalRecurrenceRule")).as<TrackingRule>();
        ASSERT_TRUE(rule);
        // The qualified call bypasses the override, so endChanged stays false here and can turn
        // true only through a call made by the event.
        rule->KMCalInMemoryRecurrenceRule::setRecurrenceEnd(c.end);
        e->setRecurrenceRuleFixRule(rule.get(), false);
        e->setStartDate(Date(100000));
        const auto end = rule->recurrenceEnd();
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(rule->endChanged, c.replaced) << c.name;
        if (c.replaced) {
            EXPECT_EQ(end->occurrenceCount(), 10) << c.name;
            EXPECT_FALSE(end->hasCachedEndDate()) << c.name;
        } else {
            EXPECT_TRUE(end->isEqualToRecurrenceEnd(c.end)) << c.name;
        }
    }
}

TEST_F(RuleStepsTest, ARuleEndChangeAloneMarksSyncRecordsDirty)
{
    auto e = root();
    auto rule = insert(QStringLiteral("KMCalRecurrenceRule")).as<TrackingRule>();
    e->setRecurrenceRuleFixRule(rule.get(), false);
    // Saving settles the two inserts, so the true below can come only from the rule's new end.
    save();
    EXPECT_FALSE(e->shouldUpdateSyncInfoRecordsOnSave());
    rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(3));
    EXPECT_TRUE(e->shouldUpdateSyncInfoRecordsOnSave());
}

TEST_F(RuleStepsTest, FixingARuleNamesTheStartsWeekday)
{
    // The start is midnight UTC, still Thursday in zones west of it, so the weekday depends on the
    // zone.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    auto e = root();
    e->setStartDate(Date(820454400));   // Friday 1 January 2027, 01:00 in Paris
    auto rule = insert(QStringLiteral("KMCalRecurrenceRule")).as<TrackingRule>();
    rule->setRecurrenceType(KMCalRecurrenceWeekly);
    e->setRecurrenceRuleFixRule(rule.get(), true);
    ASSERT_TRUE(rule->daysOfTheWeek());
    // Friday is 6, which fits a count that begins with Sunday as 1.
    EXPECT_EQ(*rule->daysOfTheWeek(), QList<int>{6});
    EXPECT_TRUE(e->hasRecurrence());
    e->setRecurrenceRuleFixRule(nullptr, false);
    EXPECT_EQ(e->value(u"hasRecurrenceInternal").toLongLong(), 0);
}

} // namespace
