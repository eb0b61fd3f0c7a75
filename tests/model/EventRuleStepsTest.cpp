// The event's rule steps on the stored rule: fixing a rule for the start, dropping a counted
// end's cached date when the start moves, a rule-end change marking the event for sync, and the
// cached end a save computes for a counted series.
#include "ItemStoreTest.h"

#include "model/KMCalRecurrenceRule.h"
#include "store/IRecurrenceExpander.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "support/TimeZonePin.h"

namespace km::model::test {
namespace {

// Timed events expand with their own length.
class TimedExpander : public km::store::IRecurrenceExpander {
public:
    double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *root) const override
    {
        return dynamic_cast<const KMCalEvent *>(root)->duration();
    }
};

class EventRuleStepsTest : public ItemStoreTest {
protected:
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        km::store::IRecurrenceExpander::setRegistered(&expander);
    }
    void TearDown() override
    {
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    ObjectRef<KMCalRecurrenceRule> weeklyRule()
    {
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(KMCalRecurrenceWeekly);
        return rule;
    }
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    TimedExpander expander;
};

TEST_F(EventRuleStepsTest, FixingTheRuleNamesTheStartsWeekday)
{
    ObjectRef<KMCalEvent> e = event(820454400); // Friday 1 January 2027, 01:00 in Paris
    ObjectRef<KMCalRecurrenceRule> rule = weeklyRule();
    e->setRecurrenceRuleFixRule(rule.get(), true);
    EXPECT_EQ(rule->daysOfTheWeek(), KMCalNumberList(QList<int>{6}));
    EXPECT_TRUE(e->hasRecurrence());
    save();
}

TEST_F(EventRuleStepsTest, MovingTheStartDropsOnlyACountedEndsCachedDate)
{
    struct Case {
        const char *name;
        KMCalRecurrenceEnd end;
        bool dropped;
    } cases[] = {
        {"ten occurrences", KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(10, kNow + 70 * 86400), true},
        {"an end date", KMCalRecurrenceEnd::initWithEndTime(kNow + 70 * 86400), false},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalEvent> e = event(kNow);
        ObjectRef<KMCalRecurrenceRule> rule = weeklyRule();
        rule->setRecurrenceEnd(c.end);
        e->setRecurrenceRuleFixRule(rule.get(), true);
        save();
        rule->setRecurrenceEnd(c.end);
        e->setStartTime(kNow + 3600);
        const auto end = rule->recurrenceEnd();
        ASSERT_TRUE(end) << c.name;
        if (c.dropped) {
            EXPECT_EQ(end->occurrenceCount(), 10) << c.name;
            EXPECT_FALSE(end->hasCachedEndDate()) << c.name;
        } else {
            EXPECT_TRUE(end->isEqualToRecurrenceEnd(c.end)) << c.name;
        }
        // The save of the updated event computes the counted series' end again.
        save();
        EXPECT_EQ(rule->recurrenceEnd()->hasCachedEndDate(), c.dropped) << c.name;
        if (c.dropped) { // the tenth weekly occurrence, at the end of its day
            EXPECT_EQ(rule->recurrenceEnd()->cachedEndTime(),
                      ::endOfDayInTimeZone(cachedDefaultTimeZone(), kNow + 3600 + 9 * 7 * 86400))
                << c.name;
        }
    }
}

TEST_F(EventRuleStepsTest, ARuleEndChangeAloneMarksTheEventForSync)
{
    ObjectRef<KMCalEvent> e = event(kNow);
    ObjectRef<KMCalRecurrenceRule> rule = weeklyRule();
    e->setRecurrenceRuleFixRule(rule.get(), true);
    ObjectRef<> record = syncRecord(e.get(), account().get(), QStringLiteral("remote"));
    save();
    record->setValue(u"needsSync", false);
    save();
    EXPECT_FALSE(e->shouldUpdateSyncInfoRecordsOnSave());
    rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(3));
    EXPECT_TRUE(e->shouldUpdateSyncInfoRecordsOnSave());
    // Together with another change the save marks the record.
    e->setTitle(QStringLiteral("Weekly"));
    save();
    EXPECT_TRUE(record->value(u"needsSync").toBool());
}

} // namespace
} // namespace km::model::test
