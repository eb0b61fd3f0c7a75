// The overlap layout: the worked examples as a table, invariants over generated runs (overlapping
// items below the column cap never share a column, spans never cover a sibling's column, position
// within depth), the column cap, overlap-mode cascades, and the all-day selection with its
// continuation flags, skips and stacking order. The entries by identifier answer as a hash keyed
// by identifier did, and generated runs lay out as the former layout over such a hash did.
#include "calendarviews/ItemProfiler.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/ObjectID.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace item_profiler_test {

using km::Date;

namespace {

constexpr double kDay0 = 800000000; // 2026-05-09 06:13 UTC, a Saturday
constexpr double kHour = 3600, kDay = 86400;

// Events here are intermediary objects built in memory, and the tests find their layout again by
// identifier.
class ItemProfilerTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // The pin comes before the day is worked out, since the start of the day is taken in the
        // default zone. For Paris it is 799970400, which is 29600 seconds (8:13:20) before kDay0.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        day = beginningOfDayInTimeZone(cachedDefaultTimeZone(), kDay0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the pin goes before the container.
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
    // Only for an item that already has an entry, as the lookup result is used unchecked. The
    // reference points into the dictionary, so the dictionary must outlive it.
    const ItemProfileEntry &entry(const ItemProfileDictionary &p, const BXCalendarItemPtr &item)
    {
        return p.entries.find(item->almanderID()).value();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    double day = 0;
};

TEST_F(ItemProfilerTest, WorkedExamples)
{
    // Positions count columns from 1, while the indent counts from 0.
    struct Expect {
        qint64 position, depth, span, indent;
    };
    // In the A-D case A, B and C fill columns 1 to 3 at 9:00. B and C end at 10:00, so D takes
    // column 2, the lowest free one, and spans 2 and 3. In overlap mode with an offset of 1800
    // seconds, a start 2700 seconds later cascades with indent 1, while one only 900 seconds later
    // takes a second column.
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
            // An indent that was never set reads as -1, so it cannot pass for an indent of 0.
            EXPECT_EQ(e.indent.value_or(-1), c.expected[i].indent);
        }
        EXPECT_EQ(profile.maxDepth, c.maxDepth);
    }
}

TEST_F(ItemProfilerTest, SiblingsCallerTimesAndTheDictionaryForm)
{
    // By its own times the third item only touches the second at 10:00 and would get column 2.
    // Starting at 9:30 it overlaps both others and needs column 3.
    ItemProfiler::Items items{at(9, 12), at(9, 10), at(10, 11)};
    ItemProfileDictionary profile;
    // The caller's times replace the item's: the third now starts at 9:30 and overlaps the second.
    profile.entries[items[2]->almanderID()].startTime = day + 9.5 * kHour;
    ItemProfiler::profileItemsIntoDictionary(items, profile);
    // The time entered before the layout has to survive it, as the dictionary check further down
    // confirms.
    EXPECT_EQ(entry(profile, items[2]).position, 3);
    EXPECT_EQ(entry(profile, items[0]).immediateSiblings(),
              (QList<AlmanderID>{items[1]->almanderID(), items[2]->almanderID()}));

    const QVariantMap d = entry(profile, items[2]).dictionary();
    EXPECT_EQ(d.value(ItemProfiler::kPositionKey).toLongLong(), 3);
    EXPECT_EQ(d.value(ItemProfiler::kStartTimeKey).value<Date>().seconds(), day + 9.5 * kHour);
    EXPECT_EQ(d.value(ItemProfiler::kImmediateSiblingsKey).toList().size(), 2);

    // An empty run writes nothing.
    ItemProfileDictionary untouched;
    // The maximum depth must stay unset too, since an empty run returns before writing any result.
    ItemProfiler::profileItemsIntoDictionary({}, untouched);
    EXPECT_TRUE(untouched.isEmpty());
}

// Columns stop at 21. Items 1 to 21 get a column each, and the 22nd is put into column 21 on top
// of the 21st.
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
    // The seed is fixed, so a failing run number comes up again with the same items.
    std::mt19937 rng(80);
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        const int n = 1 + int(rng() % 40);
        std::vector<std::pair<double, double>> spans;
        for (int i = 0; i < n; ++i) {
            // Starts fall on quarter hours across 12 hours and lengths run from 15 minutes to 3
            // hours, which makes touching ends and equal starts common.
            const double start = day + double(rng() % 48) * 900;
            spans.push_back({start, start + double(1 + rng() % 12) * 900});
        }
        // Sorted by start, because a column is given away as soon as an item starts at or after
        // the end of the one in it. An earlier start that came later in the list could then land
        // on an overlapping item.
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
                // Strict comparisons: an item ending at 10:00 and one starting at 10:00 do not
                // overlap and may share a column.
                const bool overlapping = spans[i].first < spans[j].second && spans[j].first < spans[i].second;
                // Column 21 is left out, as overlapping items share it once the cap is reached.
                if (overlapping && a.position <= 20 && b.position <= 20) {
                    ASSERT_NE(a.position, b.position) << "items " << i << " and " << j;
                }
            }
            for (const AlmanderID &s : a.immediateSiblings()) {
                const qint64 p = profile.entries.value(s).position;
                // A sibling may stand directly after the span but not inside it. With position 2
                // and span 2, a sibling in column 3 fails and one in column 4 passes.
                ASSERT_FALSE(p > a.position && p < a.position + a.colSpan) << "span of " << i << " covers a sibling";
            }
        }
        // The reported maximum must be the depth that some item really has, not merely an upper
        // bound.
        EXPECT_EQ(profile.maxDepth, deepest);
    }
}

// Identifiers of every kind, with equal ones by each road (object ID, UUID, system identity, the
// same instance) and the uneven ones: a system identifier shared by two rows that each equal a
// third, and an empty one that equals any identifier of its type without one (but not back).
QList<AlmanderID> identifierPool()
{
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *event = model->entity(u"KMCalEvent");
    const auto row = [event](qint64 pk, const char *uid, const char *safe = nullptr) {
        AlmanderID id = AlmanderID::AlmanderIDWrapperForManagedObjectID(
            km::ostore::ObjectID::permanent(event, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), pk),
            QString::fromLatin1(uid));
        // Left alone when no text is passed, so the pool holds rows both with and without a system
        // identifier.
        if (safe)
            id.setSafeIdentifier(QString::fromLatin1(safe));
        return id;
    };
    const auto text = [](const char *t) { return AlmanderID::AlmanderIDFromString(QString::fromLatin1(t)); };
    const QUuid u1 = QUuid::createUuid(), u2 = QUuid::createUuid();
    const AlmanderID first = AlmanderID::AlmanderIDFromUUID(u1);
    // The order matters, because the test picks identifiers by index: 6 and 9 are the uneven pair,
    // 4, 7 and 8 the shared system identifier, and the last two are the empty ones. Insert new
    // identifiers without moving these, or adjust the indexes.
    return {
        first,
        first, // the same instance
        AlmanderID::AlmanderIDFromUUID(u1),
        AlmanderID::AlmanderIDFromUUID(u2),
        row(1, "uid-1"),
        row(1, "another uid"),
        row(2, "uid-2"),
        row(1, "uid-1", "ext-1"),
        row(3, "uid-3", "ext-1"),
        row(4, "uid-4", ""),
        text("E:::KMCalEventEK:::757382400.000000:::2:::ext-9:::cal-1"),
        text("E:::KMCalEventEK:::757382400.000000:::2:::ext-9:::cal-1"),
        text("E:::KMCalEventEK:::757382400.000000:::2:::ext-9:::cal-2"),
        text("E:::KMCalEventEK:::0.000000:::0:::(null):::(null)"),
        text("E:::KMCalEventEK:::0.000000:::0:::(null):::(null)"),
        text("C:::KMCalCalendarEK:::0:::cal-5:::(null):::(null)"),
        text("M:::KMCalEvent:::x-coredata://0B6C1C3E-0000-4000-8000-000000000000/KMCalEvent/p9:::(null):::u9"),
        AlmanderID(),
        AlmanderID(),
    };
}

TEST_F(ItemProfilerTest, EntriesFindWhatTheFormerHashFound)
{
    const QList<AlmanderID> pool = identifierPool();
    // The last two are default-made identifiers and test false, so the check stops before them.
    for (int i = 0; i < pool.size() - 2; ++i)
        ASSERT_TRUE(pool[i]) << "identifier " << i;
    // Equality depends on which side each identifier stands, so the entries must compare in the
    // same direction as the hash to give the same answers.
    ASSERT_TRUE(pool[9] == pool[6] && !(pool[6] == pool[9])) << "the empty system identifier's unevenness";
    // Identifier 7 equals both 4 and 8, which do not equal each other. What a lookup finds, and
    // how many entries there are, can therefore depend on the order of insertion.
    ASSERT_TRUE(pool[4] == pool[7] && pool[7] == pool[8] && !(pool[4] == pool[8])) << "the shared system identifier";

    std::vector<int> order(size_t(pool.size()));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(144);
    // The first round adds the identifiers in pool order, the second in reverse and the others
    // shuffled, because the result may depend on that order.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            std::reverse(order.begin(), order.end());
        else if (round > 1)
            std::shuffle(order.begin(), order.end(), rng);
        // The former container: a hash by identifier, whose hash is the type.
        QHash<AlmanderID, qint64> former;
        ItemProfileDictionary profile;
        for (int k : order) {
            if (!former.contains(pool[k]))
                former.insert(pool[k], k);
            // Whoever comes first keeps the entry. Its position holds the pool index, so a later
            // lookup shows which identifier's entry answered.
            if (!profile.entries.contains(pool[k]))
                profile.entries[pool[k]].position = k;
            ASSERT_EQ(profile.entries.size(), former.size()) << "after adding " << k;
        }
        for (int p = 0; p < pool.size(); ++p) {
            SCOPED_TRACE(p);
            // Checked before the values, because 0 is both the pool index of the first identifier
            // and the answer for a missing entry.
            ASSERT_EQ(profile.entries.contains(pool[p]), former.contains(pool[p]));
            EXPECT_EQ(profile.entries.value(pool[p]).position, former.value(pool[p], 0));
            const auto found = profile.entries.find(pool[p]);
            // Each identifier was either added or found equal to one already there, so a lookup
            // must succeed for the whole pool.
            ASSERT_TRUE(found != profile.entries.end());
            EXPECT_EQ(found.value().position, former.value(pool[p]));
            EXPECT_TRUE(found.key() == pool[p]);
        }
        // Replacing keeps one entry per identifier.
        profile.entries.insert(pool[order[0]], ItemProfileEntry());
        EXPECT_EQ(profile.entries.size(), former.size());
    }
    ItemProfileDictionary empty;
    EXPECT_FALSE(empty.entries.contains(pool[0]));
    EXPECT_TRUE(empty.entries.find(pool[0]) == empty.entries.end());
    // Reading a missing entry gives a default one with position 0.
    EXPECT_EQ(empty.entries.value(pool[17]).position, 0);
}

// The layout as it was made over a hash by identifier, each sibling appended as it was met.
void formerLayout(const ItemProfiler::Items &items, QHash<AlmanderID, ItemProfileEntry> &profile, std::optional<qint64> &maxDepthOut,
                  bool overlap, double offset)
{
    const int n = int(items.size());
    // An empty run leaves the maximum depth as the caller passed it.
    if (n == 0)
        return;
    const qint64 cut = ItemProfiler::kDepthCut;
    // The mapper holds the index of the item now in each column, or -1 if the column is free. It
    // has one slot more than the cut, for the last column that overflowing items share.
    // allSiblings collects the current group of connected items, and inPosition1 the items placed
    // in the first column.
    QList<int> mapper(int(cut) + 1, -1), allSiblings, inPosition1;
    QList<double> start(n), end(n);
    QList<ItemProfileEntry *> entries(n);
    // One key list is shared by the entries of a run, because siblings are stored as indexes into
    // it.
    auto keys = std::make_shared<QList<AlmanderID>>(n);
    for (int i = 0; i < n; ++i) {
        (*keys)[i] = items[i]->almanderID();
        ItemProfileEntry &e = profile[(*keys)[i]];
        // A reused entry still holds the layout of its last run, so that is cleared. Its start and
        // end times stay, as they may be the caller's.
        e.siblingIndexes.clear();
        e.runKeys = keys;
        e.depth = e.position = e.colSpan = 0;
    }
    for (int i = 0; i < n; ++i) {
        // Pointers into the hash are taken in a second loop. The first loop may insert keys, and a
        // growing QHash moves its values.
        entries[i] = &profile[(*keys)[i]];
        start[i] = entries[i]->startTime ? *entries[i]->startTime : items[i]->startTime();
        end[i] = entries[i]->endTime ? *entries[i]->endTime : items[i]->endTime();
    }
    qint64 depth = 0, maxDepth = 0, indent = 0;
    for (int i = 0; i < n; ++i) {
        // After the last column was used the depth steps back to the cut. That column is then not
        // searched, so it yields no siblings, and the next item that finds no free column
        // overwrites it.
        depth = std::min(depth, cut);
        // In overlap mode a start at least the offset after the latest first-column item opens a
        // fresh set of columns on top of the old one. The indent is the number of first-column
        // items still running at that time.
        if (overlap && !inPosition1.isEmpty() && start[i] - start[inPosition1.last()] >= offset) {
            mapper.fill(-1);
            depth = 0;
            allSiblings.clear();
            indent = 0;
            for (int p : std::as_const(inPosition1))
                if (end[p] > start[i])
                    ++indent;
        }
        bool running = false;
        for (int c = 0; c < depth; ++c)
            if (mapper[c] >= 0) {
                // An end equal to the new start already frees the column, so back to back items do
                // not become siblings.
                if (end[mapper[c]] <= start[i])
                    mapper[c] = -1;
                else
                    running = true;
            }
        // With nothing running a new group begins. This is why 9-10 and 10-11 each end up with
        // depth 1.
        if (!running) {
            depth = 0;
            allSiblings.clear();
        }
        depth = std::min(depth, cut);
        ItemProfileEntry &e = *entries[i];
        int freeColumn = -1;
        // The search goes on after a free column is found, because the occupied columns further
        // right must still be recorded as siblings, on both sides.
        for (int c = 0; c < depth; ++c) {
            if (mapper[c] < 0) {
                if (freeColumn < 0)
                    freeColumn = c;
                continue;
            }
            e.siblingIndexes << mapper[c];
            entries[mapper[c]]->siblingIndexes << i;
        }
        // Filling a free column leaves the depth alone.
        if (freeColumn >= 0) {
            mapper[freeColumn] = i;
            e.position = freeColumn + 1;
            e.depth = depth;
        } else {
            // No column is free, so a new one opens on the right, and the items of the group
            // placed earlier are raised to the new depth. Three items at 9:00 thus all end with
            // depth 3.
            mapper[int(depth)] = i;
            e.position = e.depth = ++depth;
            maxDepth = std::max(maxDepth, depth);
            for (int g : std::as_const(allSiblings))
                entries[g]->depth = std::max(entries[g]->depth, depth);
        }
        e.indent = indent;
        if (e.position == 1)
            inPosition1 << i;
        allSiblings << i;
    }
    // Spans need a pass of their own, since sibling lists and depths are final only after the last
    // item is placed.
    for (ItemProfileEntry *e : std::as_const(entries)) {
        // The limit is the first column the item may not cover: one past the depth, or the nearest
        // sibling on the right. For position 2 and depth 3 without such a sibling it is 4, giving
        // a span of 2.
        qint64 limit = e->depth + 1;
        for (int s : std::as_const(e->siblingIndexes))
            if (e->position < entries[s]->position && entries[s]->position < limit)
                limit = entries[s]->position;
        e->colSpan = e->position == e->depth ? 1 : limit - e->position;
    }
    maxDepthOut = maxDepth;
}

TEST_F(ItemProfilerTest, GeneratedRunsLayOutAsTheFormerLayout)
{
    std::mt19937 rng(144);
    // These three carry over between the runs that reuse a dictionary. Both containers must go
    // through the same changes, or later comparisons mean nothing.
    ItemProfileDictionary kept;
    QHash<AlmanderID, ItemProfileEntry> keptFormer;
    ItemProfiler::Items keptItems;
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE(run);
        // Up to 60 items, some dense enough to pass the column cap; some listed twice (one entry
        // for both), some with the caller's times; every fourth run in overlap mode; every third
        // run's dictionary keeps the entries of the run before.
        const int n = 1 + int(rng() % 60);
        // One-minute steps put the starts within 48 minutes, while each item lasts at least 15, so
        // many overlap at once.
        const double step = run % 5 == 0 ? 60 : 900;
        std::vector<std::pair<double, double>> spans;
        for (int i = 0; i < n; ++i) {
            const double s0 = day + double(rng() % 48) * step;
            spans.push_back({s0, s0 + double(1 + rng() % 12) * 900});
        }
        std::sort(spans.begin(), spans.end());
        ItemProfiler::Items items;
        for (auto [s0, e0] : spans) {
            items << event(s0, e0);
            // A repeated item shares one entry, so its later placement overwrites the position of
            // the first.
            if (rng() % 10 == 0)
                items << items.last();
        }
        const bool overlap = run % 4 == 3;
        // Offsets are 0, 900, 1800 or 2700 seconds. With 0, overlap mode cascades at each item
        // that does not start before the latest one in the first column.
        const double offset = double(rng() % 4) * 900;
        ItemProfileDictionary fresh;
        QHash<AlmanderID, ItemProfileEntry> freshFormer;
        const bool reuse = run % 3 == 2;
        ItemProfileDictionary &profile = reuse ? kept : fresh;
        QHash<AlmanderID, ItemProfileEntry> &former = reuse ? keptFormer : freshFormer;
        // Up to five items from the last reusing run return at random places, so these lists need
        // not be in start order. The two layouts must agree even then.
        if (reuse)
            for (int i = 0; i < keptItems.size() && i < 5; ++i)
                items.insert(int(rng() % quint32(items.size())), keptItems[i]);
        for (const BXCalendarItemPtr &item : std::as_const(items))
            if (rng() % 8 == 0) {
                const double t = day + double(rng() % 48) * 900;
                // The same time goes into both containers. In a reused dictionary it stays in the
                // entry for later runs.
                profile.entries[item->almanderID()].startTime = t;
                former[item->almanderID()].startTime = t;
            }
        // Copied before the layout runs, so both start from the same maximum depth.
        std::optional<qint64> formerMax = profile.maxDepth;
        ItemProfiler::profileItemsIntoDictionaryWithOverlapForTimeOffset(items, profile, overlap, offset);
        formerLayout(items, former, formerMax, overlap, offset);
        EXPECT_EQ(profile.maxDepth, formerMax);
        ASSERT_EQ(profile.entries.size(), former.size());
        for (int i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const ItemProfileEntry &a = entry(profile, items[i]);
            const ItemProfileEntry b = former.value(items[i]->almanderID());
            EXPECT_EQ(a.position, b.position);
            EXPECT_EQ(a.depth, b.depth);
            EXPECT_EQ(a.colSpan, b.colSpan);
            EXPECT_EQ(a.indent, b.indent);
            EXPECT_EQ(a.startTime, b.startTime);
            ASSERT_EQ(a.immediateSiblings(), b.immediateSiblings());
        }
        // Only reusing runs update the list, because the kept dictionaries have no entries for the
        // items of the others.
        if (reuse)
            keptItems = items;
    }
}

TEST_F(ItemProfilerTest, AllDaySelectionColumnsFlagsSkipsAndOrder)
{
    // The end is one second before midnight, so a length of 4 from day -2 covers days -2 to 1 and
    // ends in column 1, not 2.
    auto allDay = [&](double fromDay, double days) {
        return event(day + fromDay * kDay, day + (fromDay + days) * kDay - 1, true);
    };
    auto before = allDay(-2, 4);     // continues before, columns 0-1
    auto ended = allDay(-3, 2);      // ends before the first day
    auto after = allDay(6, 3);       // continues after, column 6
    auto beyond = allDay(7, 1);      // starts after the last column
    auto shortOne = allDay(2, 1);    // same start day as longOne, shorter
    auto longOne = allDay(2, 3);
    // Runs from 20:00 to 02:00. It crosses midnight without being all-day, so the switch alone
    // decides whether it is included.
    auto timedMulti = event(day + 3 * kDay + 20 * kHour, day + 4 * kDay + 2 * kHour);
    // Starts and ends on the same day, so it is left out in both cases.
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
        // The events go in unsorted. They come out by start day, and of two that start on the same
        // day the longer comes first.
        ItemProfiler::Items out;
        ItemProfileDictionary profile;
        profile.maxDepth = 4; // cleared first
        // The start is given as noon of the first day, yet the columns must count from that day's
        // midnight. An event beginning earlier is cut to column 0 and flagged.
        ItemProfiler::
            determineAllDayItemsForProfilingForEventsAndTasksStoringAllDayItemsInShowTimedMultiDayEventsAsAllDayShowTravelEventsAsAllDayUsingProfileDictionaryIncludeTasksForViewStartingOnAbsoluteTimeWithColumnCount(
                {shortOne, timed, after, ended, before, beyond, longOne, timedMulti}, {}, out, c.multiDaySwitch, false,
                profile, false, day + 12 * kHour, 7);
        ItemProfiler::Items expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected);
        // The old depth must be gone altogether, not set to 0, since the selection does not lay
        // out columns.
        EXPECT_FALSE(profile.maxDepth);
        const ItemProfileEntry &b = entry(profile, before), &a = entry(profile, after);
        EXPECT_TRUE(b.continuesBefore);
        EXPECT_FALSE(b.continuesAfter);
        EXPECT_EQ(b.startingCol, 0);
        EXPECT_EQ(b.endCol, 1);
        EXPECT_TRUE(a.continuesAfter);
        EXPECT_EQ(a.startingCol, 6);
        EXPECT_EQ(a.endCol, 6);
        // Skipped events must not leave an entry behind either.
        EXPECT_FALSE(profile.entries.contains(ended->almanderID()));
        EXPECT_FALSE(profile.entries.contains(beyond->almanderID()));
        EXPECT_EQ(b.dictionary().value(ItemProfiler::kStartingColKey).toLongLong(), 0);
    }
}

// The settings are read when the notification is posted, so each change is followed by a post
// before the word is checked.
TEST_F(ItemProfilerTest, SettingsWordFollowsKMReloadSettings)
{
    KMSharedUserDefaultsController *d = KMDefaultKeys::sharedGroupDefaults();
    d->setIntegerForKey(0, QStringLiteral("KMTasksShowInCalendarStyle"));
    d->setBoolForKey(true, QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(ItemProfiler::allDaySettingsWord(), 0x1800u);
    // Both settings change before the second post, so a word worked out once and then kept would
    // fail here.
    d->setIntegerForKey(1, QStringLiteral("KMTasksShowInCalendarStyle"));
    d->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(ItemProfiler::cachedTaskCalendarStyle(), 1);
    EXPECT_EQ(ItemProfiler::allDaySettingsWord(), 0x2400u);
}

} // namespace

} // namespace item_profiler_test
