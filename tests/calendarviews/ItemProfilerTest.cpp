// The overlap layout: the worked examples as a table, invariants over generated runs (overlapping
// items below the column cap never share a column, spans never cover a sibling's column, position
// within depth), the column cap, overlap-mode cascades, and the all-day selection with its
// continuation flags, skips and stacking order.
#include "calendarviews/ItemProfiler.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>
#include <random>

namespace item_profiler_test {

using km::Date;

namespace {

constexpr double kDay0 = 800000000; // 2026-05-09 06:13 UTC, a Saturday
constexpr double kHour = 3600, kDay = 86400;

class ItemProfilerTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        day = beginningOfDayInTimeZone(cachedDefaultTimeZone(), kDay0);
    }
    void TearDown() override
    {
        pin.reset();
        ContainerTest::TearDown();
    }
    std::shared_ptr<BXEvent> event(double start, double end, bool allDay = false)
    {
        auto e = BXIntermediaryObject::init<BXEvent>();
        e->setStartDate(Date(start));
        e->setEndDate(Date(end));
        e->setIsAllDay(allDay);
        return e;
    }
    // Hours from 00:00 of the test day.
    std::shared_ptr<BXEvent> at(double fromHour, double toHour) { return event(day + fromHour * kHour, day + toHour * kHour); }
    const ItemProfileEntry &entry(const ItemProfileDictionary &p, const BXCalendarItemPtr &item)
    {
        return p.entries.find(item->almanderID()).value();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    double day = 0;
};

TEST_F(ItemProfilerTest, WorkedExamples)
{
    struct Expect {
        qint64 position, depth, span, indent;
    };
    struct Case {
        const char *name;
        QList<std::pair<double, double>> hours;
        bool overlap;
        double offset;
        QList<Expect> expected;
        qint64 maxDepth;
    } cases[] = {
        {"one item", {{9, 10}}, false, 0, {{1, 1, 1, 0}}, 1},
        {"back to back items are no siblings", {{9, 10}, {10, 11}}, false, 0, {{1, 1, 1, 0}, {1, 1, 1, 0}}, 1},
        {"A-D: D takes the lowest freed column and widens",
         {{9, 12}, {9, 10}, {9, 10}, {10, 11}},
         false,
         0,
         {{1, 3, 1, 0}, {2, 3, 1, 0}, {3, 3, 1, 0}, {2, 3, 2, 0}},
         3},
        {"overlap: a late start cascades", {{9, 11}, {9.75, 10.5}}, true, 1800, {{1, 1, 1, 0}, {1, 1, 1, 1}}, 1},
        {"overlap: an early start takes a column", {{9, 11}, {9.25, 10.5}}, true, 1800, {{1, 2, 1, 0}, {2, 2, 1, 0}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ItemProfiler::Items items;
        for (auto [from, to] : c.hours)
            items << at(from, to);
        ItemProfileDictionary profile;
        ItemProfiler::profileItemsIntoDictionaryWithOverlapForTimeOffset(items, profile, c.overlap, c.offset);
        for (int i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const ItemProfileEntry &e = entry(profile, items[i]);
            EXPECT_EQ(e.position, c.expected[i].position);
            EXPECT_EQ(e.depth, c.expected[i].depth);
            EXPECT_EQ(e.colSpan, c.expected[i].span);
            EXPECT_EQ(e.indent.value_or(-1), c.expected[i].indent);
        }
        EXPECT_EQ(profile.maxDepth, c.maxDepth);
    }
}

TEST_F(ItemProfilerTest, SiblingsCallerTimesAndTheDictionaryForm)
{
    ItemProfiler::Items items{at(9, 12), at(9, 10), at(10, 11)};
    ItemProfileDictionary profile;
    // The caller's times replace the item's: the third now starts at 9:30 and overlaps the second.
    profile.entries[items[2]->almanderID()].startTime = day + 9.5 * kHour;
    ItemProfiler::profileItemsIntoDictionary(items, profile);
    EXPECT_EQ(entry(profile, items[2]).position, 3);
    EXPECT_EQ(entry(profile, items[0]).immediateSiblings(),
              (QList<AlmanderID>{items[1]->almanderID(), items[2]->almanderID()}));

    const QVariantMap d = entry(profile, items[2]).dictionary();
    EXPECT_EQ(d.value(ItemProfiler::kPositionKey).toLongLong(), 3);
    EXPECT_EQ(d.value(ItemProfiler::kStartTimeKey).value<Date>().seconds(), day + 9.5 * kHour);
    EXPECT_EQ(d.value(ItemProfiler::kImmediateSiblingsKey).toList().size(), 2);

    // An empty run writes nothing.
    ItemProfileDictionary untouched;
    ItemProfiler::profileItemsIntoDictionary({}, untouched);
    EXPECT_TRUE(untouched.isEmpty());
}

TEST_F(ItemProfilerTest, TwentyTwoSimultaneousItemsShareColumnTwentyOne)
{
    ItemProfiler::Items items;
    for (int i = 0; i < 22; ++i)
        items << at(9, 10);
    ItemProfileDictionary profile;
    ItemProfiler::profileItemsIntoDictionary(items, profile);
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entry(profile, items[i]).position, std::min(i + 1, 21));
        EXPECT_EQ(entry(profile, items[i]).depth, 21);
    }
    EXPECT_EQ(profile.maxDepth, 21);
    // The 22nd does not see the 21st among its siblings.
    EXPECT_FALSE(entry(profile, items[21]).immediateSiblings().contains(items[20]->almanderID()));
}

TEST_F(ItemProfilerTest, GeneratedRunsKeepTheLayoutInvariants)
{
    std::mt19937 rng(80);
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        const int n = 1 + int(rng() % 40);
        std::vector<std::pair<double, double>> spans;
        for (int i = 0; i < n; ++i) {
            const double start = day + double(rng() % 48) * 900;
            spans.push_back({start, start + double(1 + rng() % 12) * 900});
        }
        std::sort(spans.begin(), spans.end());
        ItemProfiler::Items items;
        for (auto [s, e] : spans)
            items << event(s, e);
        ItemProfileDictionary profile;
        ItemProfiler::profileItemsIntoDictionary(items, profile);
        qint64 deepest = 0;
        for (int i = 0; i < n; ++i) {
            const ItemProfileEntry &a = entry(profile, items[i]);
            ASSERT_GE(a.position, 1);
            ASSERT_LE(a.position, a.depth);
            ASSERT_LE(a.depth, 21);
            ASSERT_GE(a.colSpan, 1);
            ASSERT_LE(a.position + a.colSpan - 1, a.depth);
            deepest = std::max(deepest, a.depth);
            for (int j = i + 1; j < n; ++j) {
                const ItemProfileEntry &b = entry(profile, items[j]);
                const bool overlapping = spans[i].first < spans[j].second && spans[j].first < spans[i].second;
                if (overlapping && a.position <= 20 && b.position <= 20)
                    ASSERT_NE(a.position, b.position) << "items " << i << " and " << j;
            }
            for (const AlmanderID &s : a.immediateSiblings()) {
                const qint64 p = profile.entries.value(s).position;
                ASSERT_FALSE(p > a.position && p < a.position + a.colSpan) << "span of " << i << " covers a sibling";
            }
        }
        EXPECT_EQ(profile.maxDepth, deepest);
    }
}

TEST_F(ItemProfilerTest, AllDaySelectionColumnsFlagsSkipsAndOrder)
{
    auto allDay = [&](double fromDay, double days) {
        return event(day + fromDay * kDay, day + (fromDay + days) * kDay - 1, true);
    };
    auto before = allDay(-2, 4);     // continues before, columns 0-1
    auto ended = allDay(-3, 2);      // ends before the first day
    auto after = allDay(6, 3);       // continues after, column 6
    auto beyond = allDay(7, 1);      // starts after the last column
    auto shortOne = allDay(2, 1);    // same start day as longOne, shorter
    auto longOne = allDay(2, 3);
    auto timedMulti = event(day + 3 * kDay + 20 * kHour, day + 4 * kDay + 2 * kHour);
    auto timed = event(day + 5 * kDay + 9 * kHour, day + 5 * kDay + 10 * kHour);

    struct Case {
        const char *name;
        bool multiDaySwitch;
        QList<std::shared_ptr<BXEvent>> expected;
    } cases[] = {
        {"all-day only", false, {before, longOne, shortOne, after}},
        {"timed multi-day events too", true, {before, longOne, shortOne, timedMulti, after}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ItemProfiler::Items out;
        ItemProfileDictionary profile;
        profile.maxDepth = 4; // cleared first
        ItemProfiler::
            determineAllDayItemsForProfilingForEventsAndTasksStoringAllDayItemsInShowTimedMultiDayEventsAsAllDayShowTravelEventsAsAllDayUsingProfileDictionaryIncludeTasksForViewStartingOnAbsoluteTimeWithColumnCount(
                {shortOne, timed, after, ended, before, beyond, longOne, timedMulti}, {}, out, c.multiDaySwitch, false,
                profile, false, day + 12 * kHour, 7);
        ItemProfiler::Items expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected);
        EXPECT_FALSE(profile.maxDepth);
        const ItemProfileEntry &b = entry(profile, before), &a = entry(profile, after);
        EXPECT_TRUE(b.continuesBefore);
        EXPECT_FALSE(b.continuesAfter);
        EXPECT_EQ(b.startingCol, 0);
        EXPECT_EQ(b.endCol, 1);
        EXPECT_TRUE(a.continuesAfter);
        EXPECT_EQ(a.startingCol, 6);
        EXPECT_EQ(a.endCol, 6);
        EXPECT_FALSE(profile.entries.contains(ended->almanderID()));
        EXPECT_FALSE(profile.entries.contains(beyond->almanderID()));
        EXPECT_EQ(b.dictionary().value(ItemProfiler::kStartingColKey).toLongLong(), 0);
    }
}

TEST_F(ItemProfilerTest, SettingsWordFollowsKMReloadSettings)
{
    KMSharedUserDefaultsController *d = KMDefaultKeys::sharedGroupDefaults();
    d->setIntegerForKey(0, QStringLiteral("KMTasksShowInCalendarStyle"));
    d->setBoolForKey(true, QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(ItemProfiler::allDaySettingsWord(), 0x1800u);
    d->setIntegerForKey(1, QStringLiteral("KMTasksShowInCalendarStyle"));
    d->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(ItemProfiler::cachedTaskCalendarStyle(), 1);
    EXPECT_EQ(ItemProfiler::allDaySettingsWord(), 0x2400u);
}

} // namespace

} // namespace item_profiler_test
