// The store's series questions on the default store: the cached end of a count-limited series and
// the occurrence test, with the series expander registered.
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

namespace series_end_test {

using namespace km::ostore;
using km::Date;

namespace {

constexpr double kDay = 86400;
constexpr double kJan1At10 = 788950800;   // Thursday 1 January 2026 10:00, Europe/Paris
// The window runs from 31 January 10:00 to 7 February 10:00, well clear of the events placed on 1
// January.
constexpr double kWindowStart = kJan1At10 + 30 * kDay;
constexpr double kWindowEnd = kWindowStart + 7 * kDay;

class SeriesEndTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        km::test::ParisStoreTest::SetUp();
        // Has to follow the base set-up and come before any question to the store, since expansion
        // goes through the registered expander.
        SeriesServices::registerServices();
    }
    void TearDown() override
    {
        // The registration is static and would outlast this test, so it is withdrawn before the
        // base class tears down the store.
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::test::ParisStoreTest::TearDown();
    }

    Context *context() { return store()->managedObjectContext(); }

    // A one-hour event that is its own rootItem, which is what makes it a root. The entity name
    // can select another kind of event that shares the KMCalEvent class. Nothing is saved here;
    // the caller does that where the test needs it.
    ObjectRef<KMCalEvent> event(double start, const QString &entity = QStringLiteral("KMCalEvent"))
    {
        auto e = context()->insertAs<KMCalEvent>(entity);
        e->setIsAllDay(false);
        e->setToOne(u"rootItem", e.get());
        e->setStartDate(Date(start));
        e->setEndDate(Date(start + 3600));
        return e;
    }

    // A root event from 1 January 10:00 with a rule of the type and end.
    ObjectRef<KMCalEvent> series(qint64 type, std::optional<KMCalRecurrenceEnd> end)
    {
        auto e = event(kJan1At10);
        auto rule = context()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(type);
        rule->setInterval(1);
        // Without a value the series has no end.
        rule->setRecurrenceEnd(end);
        e->setRecurrenceRuleFixRule(rule.get(), false);
        return e;
    }

    static KMCalRecurrenceRule *ruleOf(const ObjectRef<KMCalEvent> &e)
    {
        return e->recurrenceRule();
    }

    // A stored row of the series in [t, t + 1 h].
    void row(const ObjectRef<KMCalEvent> &root, const QString &entity, double t)
    {
        // Start and occurrence date are equal, so the row sits in its original place. The entity
        // decides whether it counts as a cached occurrence or as an exception; rootItem ties it to
        // the series.
        auto o = context()->insertAs<KMCalEvent>(entity);
        o->setIsAllDay(false);
        o->setToOne(u"rootItem", root.get());
        o->setStartDate(Date(t));
        o->setOccurrenceDate(Date(t));
        o->setEndDate(Date(t + 3600));
    }

};

TEST_F(SeriesEndTest, CountLimitedSeriesGetTheirLastOccurrenceAsCachedEnd)
{
    // The first occurrence counts as one of the five, so the last falls four days later, on 5
    // January. The cached end is the end of that day, not 11:00 when the occurrence itself is
    // over.
    const double fifthDayEnd = ::endOfDayInTimeZone(::cachedDefaultTimeZone(), kJan1At10 + 4 * kDay);
    struct Case {
        const char *name;
        qint64 type;
        std::optional<KMCalRecurrenceEnd> end;
        bool root;
        std::optional<double> cachedEnd;   // nullopt: the end stays without a cached time
    };
    // The weekly pair marks the limit: 125 occurrences still get a cached end, 124 weeks after the
    // first, and 126 get none. That last day is 18 May 2028, in summer time, where the sum of
    // fixed days gives 11:00 local time; taking the end of the day absorbs the shifted hour.
    const Case cases[] = {
        {"daily, 5 times", KMCalRecurrenceDaily, KMCalRecurrenceEnd::initWithOccurrenceCount(5), true, fifthDayEnd},
        {"weekly, 125 times", KMCalRecurrenceWeekly, KMCalRecurrenceEnd::initWithOccurrenceCount(125), true,
         ::endOfDayInTimeZone(::cachedDefaultTimeZone(), kJan1At10 + 124 * 7 * kDay)},
        {"weekly, 126 times", KMCalRecurrenceWeekly, KMCalRecurrenceEnd::initWithOccurrenceCount(126), true, std::nullopt},
        {"unknown rule type", 4, KMCalRecurrenceEnd::initWithOccurrenceCount(5), true, std::nullopt},
        {"not the root", KMCalRecurrenceDaily, KMCalRecurrenceEnd::initWithOccurrenceCount(5), false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = series(c.type, c.end);
        // Points rootItem at another event. Rule and count are the same as in the first case, so
        // only the root check can explain the missing cached end.
        if (!c.root)
            e->setToOne(u"rootItem", event(kJan1At10).get());
        store()->setCachedEndDateForRecurringEvent(e.get());
        const auto end = ruleOf(e)->recurrenceEnd();
        ASSERT_TRUE(end);
        // The cached time is added beside the count and must not replace it: the series stays
        // limited by its number of occurrences in every case.
        EXPECT_EQ(end->occurrenceCount(), c.end->occurrenceCount());
        EXPECT_EQ(end->hasCachedEndDate(), c.cachedEnd.has_value());
        if (c.cachedEnd) {
            EXPECT_EQ(end->cachedEndTime(), *c.cachedEnd);
        }
    }
    // Date ends are left alone.
    auto dated = series(KMCalRecurrenceDaily, KMCalRecurrenceEnd::initWithEndTime(kJan1At10 + 3 * kDay));
    store()->setCachedEndDateForRecurringEvent(dated.get());
    // The end was given as 10:00 on 4 January and reads back as the end of that day, so the last
    // day counts in full.
    EXPECT_EQ(ruleOf(dated)->recurrenceEnd()->endTime(), ::endOfDayInTimeZone(::cachedDefaultTimeZone(), kJan1At10 + 3 * kDay));
}

TEST_F(SeriesEndTest, OccurrenceTestAnswersFromDatesEndsRowsOrExpansion)
{
    // With nothing to expand, a series of this type can only be answered from its stored rows. The
    // cases below use it to tell a row that was found from an occurrence that was calculated.
    constexpr qint64 kNoExpansion = 9;   // a type that expands to nothing
    struct Case {
        const char *name;
        // A function rather than a finished event, so that each event is created in the loop,
        // directly before its own save and question.
        std::function<ObjectRef<KMCalEvent>()> make;
        bool expected;
    };
    const Case cases[] = {
        {"single event in the window", [&] { return event(kWindowStart + kDay); }, true},
        {"single event before the window", [&] { return event(kJan1At10); }, false},
        {"system-calendar event in the window", [&] { return event(kWindowStart + kDay, QStringLiteral("KMCalEventEK")); }, true},
        {"system-calendar event before the window", [&] { return event(kJan1At10, QStringLiteral("KMCalEventEK")); }, false},
        {"daily series without end", [&] { return series(KMCalRecurrenceDaily, std::nullopt); }, true},
        {"series ended by a date before the window",
         [&] { return series(KMCalRecurrenceDaily, KMCalRecurrenceEnd::initWithEndTime(kJan1At10 + 5 * kDay)); }, false},
        // A cached end before the window answers before any row is counted.
        {"ended series with a row in the window",
         [&] {
             // Five daily occurrences put the cached end at the end of 5 January, before the
             // window opens on 31 January. The occurrence and the exception added on 1 February
             // would each give true if rows were looked at first.
             auto e = series(KMCalRecurrenceDaily, KMCalRecurrenceEnd::initWithOccurrenceCount(5));
             store()->setCachedEndDateForRecurringEvent(e.get());
             row(e, QStringLiteral("KMCalEventOccurrence"), kWindowStart + kDay);
             row(e, QStringLiteral("KMCalEventException"), kWindowStart + kDay);
             return e;
         },
         false},
        {"cached occurrence in the window",
         [&] {
             auto e = series(kNoExpansion, std::nullopt);
             row(e, QStringLiteral("KMCalEventOccurrence"), kWindowStart + kDay);
             return e;
         },
         true},
        {"exception in the window",
         [&] {
             auto e = series(kNoExpansion, std::nullopt);
             row(e, QStringLiteral("KMCalEventException"), kWindowStart + 2 * kDay);
             return e;
         },
         true},
        {"rows outside the window, nothing to expand",
         [&] {
             auto e = series(kNoExpansion, std::nullopt);
             // The row lies on 8 February, a day after the window closes. It must not count merely
             // because it belongs to the series.
             row(e, QStringLiteral("KMCalEventOccurrence"), kWindowEnd + kDay);
             return e;
         },
         false},
        {"series starting after the window", [&] {
             auto e = series(KMCalRecurrenceDaily, std::nullopt);
             // The start moves to 8 February, a day past the window, and the end moves with it to
             // keep the hour's length. The rule is daily and endless, so expansion must not reach
             // back before the start.
             e->setStartDate(Date(kWindowEnd + kDay));
             e->setEndDate(Date(kWindowEnd + kDay + 3600));
             return e;
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = c.make();
        // Saved first, so the question is asked about stored rows. Events of earlier cases stay in
        // the same store, some with rows in the window, so an answer that did not keep to the
        // given series would fail the later false cases.
        ASSERT_TRUE(store()->saveChanges().isNull());
        EXPECT_EQ(store()->eventHasOccurrenceBetweenAnd(e.get(), Date(kWindowStart), Date(kWindowEnd)), c.expected);
    }
}

} // namespace

} // namespace series_end_test
