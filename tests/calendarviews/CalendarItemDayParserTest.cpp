// The per-day split under four default zones: events over the day table (midnight ends, range
// edges, calendar zones, all-day dates), tasks in styles 0, 1 and 2, notes on their pin day; every
// key is the default zone's day number, and a zone change moves the keys with it.
#include "calendarviews/CalendarItemDayParser.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>
#include <random>

namespace calendar_item_day_parser_test {

using km::Date;

namespace {

// Seconds count from 2001-01-01 UTC. Noon UTC falls on 9 May in every zone below: 08:00 in New
// York, 14:00 in Paris, 22:30 on Lord Howe. Day 0 is therefore the same calendar date in each
// pass.
constexpr double kNow = 800020800; // 2026-05-09 12:00 UTC
constexpr double kHour = 3600, kDay = 86400;
// Zones on both sides of UTC; Lord Howe adds an offset that is not a whole number of hours.
const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "UTC"};

class CalendarItemDayParserTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("UTC"));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the pin was made after the container, so it goes
        // before it.
        pin.reset();
        ContainerTest::TearDown();
    }
    // Call this before at(), key() or days(). Until then today is 0, and after a change of zone
    // made any other way it would still hold the old zone's midnight.
    void zone(const char *name)
    {
        pin->setZone(QString::fromLatin1(name));
        today = beginningOfDayInTimeZone(cachedDefaultTimeZone(), kNow);
    }
    // A time at hours from 00:00 of the day `days` after today in the default zone.
    double at(double days, double hours = 0) const
    {
        // Days are stepped from noon, not from midnight, so a day of 23 or 25 hours still lands on
        // the intended date before it is cut back to its beginning. Hours are then added as plain
        // elapsed time. With today on 9 May, at(1, 22) is 22:00 on 10 May and at(7) - 1 is
        // 23:59:59 on 15 May.
        const km::TimeZone z = cachedDefaultTimeZone();
        return beginningOfDayInTimeZone(z, noonInTimeZone(z, today) + days * kDay) + hours * kHour;
    }
    // Takes noon of the day, well away from both midnights.
    qint64 key(double days) const { return dayNumberInTimeZone(cachedDefaultTimeZone(), at(days, 12)); }
    // Finds the item by pointer, so another object with equal values does not count. A day gives
    // one key even if it lists the item twice; tests that care about that compare the lists
    // themselves.
    template <class T> static QList<qint64> keysOf(const CalendarItemDayDictionary<T> &d, const std::shared_ptr<T> &item)
    {
        QList<qint64> keys;
        for (auto it = d.begin(); it != d.end(); ++it)
            if (it.value().contains(item))
                keys << it.key();
        // Sorted so that the result does not rest on the dictionary's iteration order. The offsets
        // given to days() must be ascending for the same reason, as that function keeps their
        // order.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    QList<qint64> days(std::initializer_list<double> offsets) const
    {
        QList<qint64> k;
        for (double o : offsets)
            k << key(o);
        return k;
    }
    std::shared_ptr<BXEvent> event(double start, double end, bool allDay = false,
                                   std::optional<km::TimeZone> calendarZone = std::nullopt)
    {
        auto e = BXIntermediaryObject::init<BXEvent>();
        e->setStartDate(Date(start));
        e->setEndDate(Date(end));
        e->setIsAllDay(allDay);
        // Without a zone the event gets no calendar at all, and its days are then those of the
        // default zone.
        if (calendarZone) {
            auto c = BXIntermediaryObject::init<BXCalendar>();
            c->setTimeZone(calendarZone);
            e->setCalendar(c);
        }
        return e;
    }
    std::shared_ptr<BXTask> task(std::optional<double> start, std::optional<double> due,
                                 std::optional<double> completed = std::nullopt)
    {
        auto t = BXIntermediaryObject::init<BXTask>();
        if (start)
            t->setStartDate(Date(*start));
        // A due date here is a moment and not a whole day, hence the flag set along with it.
        if (due) {
            t->setDueDate(Date(*due));
            t->setDueDateIncludesTime(true);
        }
        if (completed)
            t->setCompletedDate(Date(*completed));
        return t;
    }
    void taskSettings(qint64 style, bool overdueOnToday, bool showCompleted)
    {
        KMSharedUserDefaultsController *d = KMDefaultKeys::sharedGroupDefaults();
        d->setIntegerForKey(style, QStringLiteral("KMTasksShowInCalendarStyle"));
        d->setBoolForKey(overdueOnToday, QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
        d->setBoolForKey(showCompleted, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
    }
    // Initialised with the fixture object, so it is in place before SetUp runs, while the pin
    // waits for the container's own SetUp.
    km::test::TestClock clock{kNow};
    std::unique_ptr<km::test::TimeZonePin> pin;
    double today = 0;
};

TEST_F(CalendarItemDayParserTest, EventsByDayInEveryZone)
{
    for (const char *z : kZones) {
        SCOPED_TRACE(z);
        zone(z);
        // The range: today and the six days after it.
        const double from = at(0), to = at(7) - 1;
        // With today on 9 May this runs from 22:00 on 10 May to 02:00 on 11 May and belongs to
        // both days.
        auto overnight = event(at(1, 22), at(2, 2));
        // Ends exactly as day 2 begins. An end is exclusive, so day 2 does not get it.
        auto toMidnight = event(at(1, 22), at(2));
        auto fromBefore = event(at(-2, 10), at(0, 1));
        auto endedBefore = event(at(-2, 10), at(-1, 1));
        // The exception to the exclusive end: only events that end before the range starts are
        // dropped, so one that ends on its first instant is filed on the first day.
        auto endsAtRangeStart = event(at(-1, 10), at(0));
        auto afterRange = event(at(7, 1), at(7, 2));
        // An all-day end is the last second of its last day: at(5) - 1 is 23:59:59 on day 4, which
        // gives days 3 and 4.
        auto allDay = event(at(3), at(5) - 1, true);
        // Has neither start nor end. It must be left out without disturbing the other events in
        // the list.
        auto missingStart = BXIntermediaryObject::init<BXEvent>();
        const auto d = CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(
            {overnight, toMidnight, fromBefore, endedBefore, endsAtRangeStart, afterRange, allDay, missingStart}, from,
            to);
        EXPECT_EQ(keysOf(d, overnight), days({1, 2}));
        EXPECT_EQ(keysOf(d, toMidnight), days({1}));
        EXPECT_EQ(keysOf(d, fromBefore), days({0}));
        EXPECT_TRUE(keysOf(d, endedBefore).isEmpty());
        EXPECT_EQ(keysOf(d, endsAtRangeStart), days({0}));
        EXPECT_TRUE(keysOf(d, afterRange).isEmpty());
        EXPECT_EQ(keysOf(d, allDay), days({3, 4}));
        EXPECT_TRUE(keysOf(d, missingStart).isEmpty());
        // Keys are the default zone's day numbers of the days, in input order within a day.
        EXPECT_EQ(d.value(key(1)), (QList<std::shared_ptr<BXEvent>>{overnight, toMidnight}));
        EXPECT_TRUE(CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd({}, from, to).isEmpty());
    }
}

// Generated events (timed and all-day, across the range's edges and midnights) split as filing
// each event under each of its days in turn did: the same keys, each day's events in input order.
TEST_F(CalendarItemDayParserTest, GeneratedEventsSplitAsFilingEachInTurn)
{
    // The fixed seed repeats the same sequence in every run. The generator lives outside the zone
    // loop, so each zone continues the sequence and gets events of its own.
    std::mt19937 rng(144);
    for (const char *z : kZones) {
        SCOPED_TRACE(z);
        zone(z);
        // Covers days 0 to 41, up to the last second of day 41.
        const double from = at(0), to = at(42) - 1;
        QList<std::shared_ptr<BXEvent>> events;
        for (int i = 0; i < 300; ++i) {
            // Starts fall on days -4 to 45, at a quarter hour from 00:00 to 23:45, so some lie
            // before the range and some after it. All-day events get such starts too, not just
            // midnights.
            const double start = at(double(int(rng() % 50)) - 4, double(rng() % 96) / 4);
            const bool allDay = rng() % 5 == 0;
            // All-day events last one to four days less a second. Timed ones last 0 to 39 quarter
            // hours, at most 9 h 45 min, so events of no length occur as well.
            const double length = allDay ? double(1 + rng() % 4) * kDay - 1 : double(rng() % 40) * 900;
            events << event(start, start + length, allDay);
        }
        // From here on the name means the time zone and hides the fixture's function zone().
        const km::TimeZone zone = cachedDefaultTimeZone();
        // The days of the range, noon-stepped, each with its bounds.
        struct Day {
            double begin, end;
            qint64 key;
        };
        QList<Day> range;
        const double noon = noonInTimeZone(zone, from);
        // The first day is taken even if the range ends before its noon; each later one needs its
        // noon inside the range. Here noon of day 41 is before the end and noon of day 42 after
        // it, which makes 42 days.
        for (int k = 0; k == 0 || noon + k * kDay <= to; ++k)
            range.append({beginningOfDayInTimeZone(zone, noon + k * kDay), endOfDayInTimeZone(zone, noon + k * kDay),
                          dayNumberInTimeZone(zone, noon + k * kDay)});
        // Filed on the first day ending after its start, and each later day beginning before its end.
        CalendarItemDayDictionary<BXEvent> filed;
        for (const std::shared_ptr<BXEvent> &e : std::as_const(events)) {
            // An event that began before the range stops at index 0 at once, as its start is
            // before the end of the first day.
            qsizetype first = 0;
            while (first < range.size() && !(e->startTime() < range[first].end))
                ++first;
            // Skips events that start after the last day or ended before the first. The comparison
            // is strict, so an event ending exactly at the range's start is kept on day 0.
            if (first == range.size() || (first == 0 && e->endTime() < range[0].begin))
                continue;
            // The first day is filed whatever the end is, so an event of no length still gets its
            // day.
            filed[range[first].key].append(e);
            // The strict comparison keeps an event that ends at midnight off the day that begins
            // then.
            for (qsizetype k = first + 1; k < range.size() && range[k].begin < e->endTime(); ++k)
                filed[range[k].key].append(e);
        }
        // Compares whole lists and not just keys, so a wrong order or a duplicate within a day
        // fails too.
        EXPECT_EQ(CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(events, from, to), filed);
    }
}

TEST_F(CalendarItemDayParserTest, AnEventOfAnotherZoneLandsOnItsWallClockDay)
{
    zone("Europe/Paris");
    const km::TimeZone tokyo = *km::TimeZone::named(QStringLiteral("Asia/Tokyo"));
    // 01:00 in Tokyo on the day after tomorrow is the evening before in Paris.
    const double start = beginningOfDayInTimeZone(tokyo, at(2, 12)) + 1 * kHour;
    auto e = event(start, start + kHour, false, tokyo);
    // Guards the premise: 01:00 on 11 May in Tokyo is 18:00 on 10 May in Paris, so by its instant
    // alone the event would be filed on day 1. Without this check the next expectation could hold
    // for the wrong reason.
    ASSERT_EQ(dayNumberInTimeZone(cachedDefaultTimeZone(), start), key(1));
    const auto d = CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd({e}, at(0), at(7) - 1);
    // The calendar's zone picks the date, 11 May, but the key is still the default zone's number
    // for that date.
    EXPECT_EQ(keysOf(d, e), days({2}));
}

TEST_F(CalendarItemDayParserTest, KeysFollowTheDefaultZoneAfterAZoneChange)
{
    // One instant: 23:30 in New York is the next day in Paris.
    zone("America/New_York");
    // 23:30 on 10 May in New York is 05:30 on 11 May in Paris. The ten minutes added below cross
    // no midnight in either zone, so each item has a single day.
    const double instant = at(1, 23.5);
    auto e = event(instant, instant + 600);
    auto t = task(std::nullopt, instant + 600);
    auto n = BXIntermediaryObject::init<BXNote>();
    n->setDateToPinOnCalendar(Date(instant));
    // Style 1 files a task on its due day alone, which makes it comparable with the event and the
    // note.
    taskSettings(1, false, false);
    for (const char *z : {"America/New_York", "Europe/Paris"}) {
        SCOPED_TRACE(z);
        // Moves today and the range with the zone, while the items keep the instants they were
        // given in New York.
        zone(z);
        const km::TimeZone dz = cachedDefaultTimeZone();
        const qint64 expected = dayNumberInTimeZone(dz, instant);
        const double from = at(-3), to = at(7);
        EXPECT_EQ(keysOf(CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd({e}, from, to), e),
                  QList<qint64>{expected});
        EXPECT_EQ(keysOf(CalendarItemDayParser::DictionaryOfTasksSeparatedByDayForTimesBetweenAnd({t}, from, to), t),
                  QList<qint64>{expected});
        EXPECT_EQ(keysOf(CalendarItemDayParser::DictionaryOfNotesSeparatedByDayForTimesBetweenAnd({n}, from, to), n),
                  QList<qint64>{expected});
    }
}

TEST_F(CalendarItemDayParserTest, TasksByStyle)
{
    // An empty optional leaves that date unset on the task. The two switches are part of each case
    // because they decide where an overdue task goes and whether a completed one appears.
    struct Case {
        const char *name;
        qint64 style;
        bool overdueOnToday, showCompleted;
        std::optional<double> startDays, dueDays, completedDays; // day offsets from today
        // Offsets like those above, in ascending order. They may lie outside the queried range: a
        // due day of 20 is expected although the range ends with day 4.
        QList<double> expectedDays;
    } cases[] = {
        {"style 0: started three days ago, no due date: every day through today", 0, false, false, -3, {}, {},
         {-2, -1, 0}},
        {"style 0: start and due inside the range", 0, false, false, 1, 3, {}, {1, 2, 3}},
        {"style 0: due only, in the future: from today", 0, false, false, {}, 2, {}, {0, 1, 2}},
        {"style 0: overdue, shown on today", 0, true, false, -4, -1, {}, {0}},
        {"style 0: overdue, on its due day outside the range", 0, false, false, -4, -3, {}, {-3}},
        {"style 0: neither date", 0, false, false, {}, {}, {}, {}},
        {"style 0: completed and shown", 0, false, true, 1, 3, 1, {1}},
        {"style 0: completed and hidden", 0, false, false, 1, 3, 1, {}},
        {"style 1: due day only", 1, false, false, 1, 3, {}, {3}},
        {"style 1: no due date", 1, false, false, 1, {}, {}, {}},
        {"style 1: overdue on today", 1, true, false, {}, -2, {}, {0}},
        {"style 1: overdue on its due day", 1, false, false, {}, -2, {}, {-2}},
        {"style 1: not clipped to the range", 1, false, false, {}, 20, {}, {20}},
        {"style 2: nothing", 2, true, true, 1, 3, {}, {}},
    };
    for (const char *z : kZones) {
        zone(z);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(z) + ": " + c.name);
            // Writes all three settings for each case, so none is left over from the case before.
            taskSettings(c.style, c.overdueOnToday, c.showCompleted);
            // Offsets become 09:00 for the start, 17:00 for the due date and 08:00 for completion.
            // A task due on day -1 is thus overdue at the clock's time, and one due on day 2 is
            // not.
            auto t = task(c.startDays ? std::optional<double>(at(*c.startDays, 9)) : std::nullopt,
                          c.dueDays ? std::optional<double>(at(*c.dueDays, 17)) : std::nullopt,
                          c.completedDays ? std::optional<double>(at(*c.completedDays, 8)) : std::nullopt);
            // The range: two days ago through four days ahead.
            const auto d = CalendarItemDayParser::DictionaryOfTasksSeparatedByDayForTimesBetweenAnd(
                {t}, at(-2), at(5) - 1);
            QList<qint64> expected;
            for (double o : c.expectedDays)
                expected << key(o);
            EXPECT_EQ(keysOf(d, t), expected);
        }
    }
}

TEST_F(CalendarItemDayParserTest, NotesOnTheirPinDayInsideTheRange)
{
    zone("Australia/Lord_Howe");
    // The end is midnight at the beginning of day 3, not the last second of day 2 as in the event
    // tests.
    const double from = at(0), to = at(3);
    auto pinned = [](std::optional<double> t) {
        auto n = BXIntermediaryObject::init<BXNote>();
        if (t)
            n->setDateToPinOnCalendar(Date(*t));
        return n;
    };
    // Both limits are one second apart: a note pinned exactly at the end is kept and one pinned a
    // second later is dropped.
    auto atEnd = pinned(to), pastEnd = pinned(to + 1), inside = pinned(at(1, 15)), unpinned = pinned(std::nullopt);
    const auto d =
        CalendarItemDayParser::DictionaryOfNotesSeparatedByDayForTimesBetweenAnd({atEnd, pastEnd, inside, unpinned}, from, to);
    // The instant of the end already belongs to day 3, so the note is filed there.
    EXPECT_EQ(keysOf(d, atEnd), QList<qint64>{dayNumberInTimeZone(cachedDefaultTimeZone(), to)});
    EXPECT_TRUE(keysOf(d, pastEnd).isEmpty());
    EXPECT_EQ(keysOf(d, inside), days({1}));
    EXPECT_TRUE(keysOf(d, unpinned).isEmpty());
}

TEST_F(CalendarItemDayParserTest, AnOpenEndedRangeStopsAtTheDayBound)
{
    zone("UTC");
    taskSettings(0, false, false);
    auto e = event(at(1), Date::kDistantFuture);
    // The due date lies far ahead, so the day bound and not the due date is meant to end the
    // task's run.
    auto t = task(at(1), at(1) + 50000 * kDay);
    const auto events = CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd({e}, at(0), Date::kDistantFuture);
    // The bound counts days from the start of the range. Day 0 uses one up, but the event only
    // begins on day 1, hence one less.
    EXPECT_EQ(events.size(), CalendarItemDayParser::kMaxDaysInRange - 1);
    const auto tasks = CalendarItemDayParser::DictionaryOfTasksSeparatedByDayForTimesBetweenAnd({t}, at(0), Date::kDistantFuture);
    // The task also begins on day 1 but fills the whole bound, because its days are counted from
    // its own first day.
    EXPECT_EQ(tasks.size(), CalendarItemDayParser::kMaxDaysInRange);
}

} // namespace

} // namespace calendar_item_day_parser_test
