/*
 * Checks which stretches of a day tasks and events fill in the all-day area and on the timeline.
 * Each test builds facts with task() or plain start and end seconds, calls a profile function, and
 * compares the returned map, mostly through pieceOf() and expectPiece(), with times made by
 * paris(). The two task tests complement each other: of one span from Monday 09:00 to Thursday
 * 17:00, the all-day area takes Tuesday and Wednesday and the timeline takes the two ends.
 */
#include "intermediary/BXDisplayProfile.h"

#include "foundation/dates/TimeZone.h"
#include "model/ItemProfile.h"
#include "platform/base/Date.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace display_profile_test {

using km::Date;
using namespace bxprofile;

namespace {

// Week of Monday 5 January 2026 in Paris (UTC+1).
double paris(int day, int h = 0, int m = 0, int s = 0)
{
    // The zone is named, so results do not depend on the machine. Paris stays at UTC+1 all
    // January, so adding seconds to a result moves the wall clock equally.
    return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(h, m, s), QTimeZone("Europe/Paris"))).seconds();
}

struct Piece {
    double start, end;
    bool before, after;
};

// A flag missing from the map reads as false here, because an invalid QVariant converts to false.
// A test that must tell the two apart has to ask the map itself, as AllDayEventSpans does.
std::optional<Piece> pieceOf(const std::optional<QVariantMap> &p)
{
    if (!p)
        return std::nullopt;
    return Piece{p->value(km::model::kStartTimeKey).value<Date>().seconds(),
                 p->value(km::model::kEndTimeKey).value<Date>().seconds(),
                 p->value(km::model::kContinuesBeforeKey).toBool(), p->value(km::model::kContinuesAfterKey).toBool()};
}

void expectPiece(const std::optional<QVariantMap> &got, const std::optional<Piece> &want, const char *name)
{
    const auto p = pieceOf(got);
    // A failed ASSERT leaves only this helper, so the calling loop goes on with its next case.
    // Equal presence is also what lets the lines below dereference want.
    ASSERT_EQ(p.has_value(), want.has_value()) << name;
    if (!p)
        return;
    EXPECT_EQ(p->start, want->start) << name;
    EXPECT_EQ(p->end, want->end) << name;
    EXPECT_EQ(p->before, want->before) << name;
    EXPECT_EQ(p->after, want->after) << name;
}

class DisplayProfileTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the pin is in place before zone is looked up.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    const km::TimeZone zone = *km::TimeZone::named(QStringLiteral("Europe/Paris"));

    // Leaves completed at its default; a test that needs a finished task sets it on a copy.
    TaskFacts task(std::optional<double> start, bool startTimed, std::optional<double> end, bool endTimed) const
    {
        TaskFacts t;
        t.start = start;
        t.end = end;
        t.startIncludesTime = startTimed;
        t.endIncludesTime = endTimed;
        t.zone = zone;
        return t;
    }
};

TEST_F(DisplayProfileTest, TaskConditionBits)
{
    // Wednesday noon. The task due at 09:00 that day still counts as not before today, so the end
    // is compared by day and not by moment.
    const double now = paris(7, 12);
    struct Case {
        const char *name;
        TaskFacts facts;
        quint32 bits;
    } cases[] = {
        {"timed, same day, future", task(paris(8, 9), true, paris(8, 10), true), kStartTimed | kEndTimed | kSameDay | kEndNotBeforeToday},
        {"date-only, other days, past", task(paris(5), false, paris(6, 12), false), kStartDateOnly | kEndDateOnly | kOtherDays | kEndBeforeToday},
        {"nothing", task(std::nullopt, false, std::nullopt, false), kNoStart | kNoEnd | kSameDay},
        {"due today is not before today", task(std::nullopt, false, paris(7, 9), true), kNoStart | kEndTimed | kOtherDays | kEndNotBeforeToday},
    };
    for (const Case &c : cases)
        EXPECT_EQ(taskBaseDisplayConditions(c.facts, now), c.bits) << c.name;
}

TEST_F(DisplayProfileTest, AllDayTaskRules)
{
    const double now = paris(7, 12);
    const quint32 style0 = kStyleZero | kOverdueNotOnToday, styleN = kStyleNotZero | kOverdueNotOnToday;
    // The same span as the first case, so completion alone makes the difference: done on Tuesday
    // at 15:00, the task fills Tuesday only.
    TaskFacts completed = task(paris(5, 9), true, paris(8, 17), true);
    completed.completed = paris(6, 15);
    // In style 0 today stands in for a missing date: a Monday start without an end runs through
    // Wednesday and continues after, and a Thursday end without a start begins on Wednesday and
    // continues before.
    struct Case {
        const char *name;
        TaskFacts facts;
        quint32 settings;
        std::optional<Piece> want;
    } cases[] = {
        {"style 0, timed Monday 09:00 to Thursday 17:00", task(paris(5, 9), true, paris(8, 17), true), style0,
         Piece{paris(6), paris(7, 23, 59, 59), true, true}},
        {"overdue shown on today", task(paris(5, 9), true, paris(5, 17), true), kStyleZero | kOverdueOnToday,
         Piece{paris(7), paris(7, 23, 59, 59), false, false}},
        {"style 0, date-only start, no end runs to now", task(paris(5), false, std::nullopt, false), style0,
         Piece{paris(5), paris(7, 23, 59, 59), false, true}},
        {"style 0, no start, date-only end from now", task(std::nullopt, false, paris(8, 12), false), style0,
         Piece{paris(7), paris(8, 23, 59, 59), true, false}},
        {"style not 0, date-only end inside a day: that day only", task(paris(5), false, paris(8, 12), false), styleN,
         Piece{paris(8), paris(8, 23, 59, 59), false, false}},
        {"style not 0, date-only end at midnight: nothing", task(std::nullopt, false, paris(9), false), styleN, std::nullopt},
        {"style not 0, timed end: not in the all-day area", task(paris(5, 9), true, paris(8, 17), true), styleN, std::nullopt},
        {"neither start nor end", task(std::nullopt, false, std::nullopt, false), style0, std::nullopt},
        {"completed: its completion day", completed, style0, Piece{paris(6), paris(6, 23, 59, 59), false, false}},
    };
    for (const Case &c : cases)
        expectPiece(taskAllDayProfile(c.facts, c.settings, now), c.want, c.name);
}

TEST_F(DisplayProfileTest, TimelineTaskRules)
{
    const double now = paris(7, 12);
    const quint32 style0 = kStyleZero | kOverdueNotOnToday;
    // A piece cut at one side gets both amounts, 1800 + 2700 = 4500 seconds. The first day runs
    // from 09:00 to 10:15; the last day counts back from 16:59:59 to 15:44:59.
    const double m = 30 * 60, extra = 2700;
    const TaskFacts span = task(paris(5, 9), true, paris(8, 17), true);
    const TaskFacts dueOnly = task(std::nullopt, false, paris(8, 17), true);
    TaskFacts completed = span;
    completed.completed = paris(6, 15);
    // One hour is above the 30 minute minimum, so the piece keeps its length and ends one second
    // early, at 09:59:59.
    const TaskFacts overdue = task(paris(5, 9), true, paris(5, 10), true);
    struct Case {
        const char *name;
        TaskFacts facts;
        quint32 settings;
        double display;
        std::optional<Piece> want;
    } cases[] = {
        {"first day: from the start, minimum plus 45 minutes", span, style0, paris(5, 12),
         Piece{paris(5, 9), paris(5, 9) + m + extra, false, true}},
        {"last day: up to the end", span, style0, paris(8, 12),
         Piece{paris(8, 16, 59, 59) - m - extra, paris(8, 16, 59, 59), true, false}},
        {"a day in between: nothing", span, style0, paris(6, 12), std::nullopt},
        {"style not 0, only a timed due date: minimum length", dueOnly, kStyleNotZero | kOverdueNotOnToday, paris(8, 12),
         Piece{paris(8, 16, 59, 59) - m, paris(8, 16, 59, 59), false, false}},
        {"overdue shown on today: not on the timeline", overdue, kStyleZero | kOverdueOnToday, paris(5, 12), std::nullopt},
        {"overdue, shown where it is", overdue, style0, paris(5, 12), Piece{paris(5, 9), paris(5, 9, 59, 59), false, false}},
        {"completed: never", completed, style0, paris(5, 12), std::nullopt},
    };
    for (const Case &c : cases)
        expectPiece(taskTimedProfile(c.facts, c.settings, 30, c.display, now), c.want, c.name);
}

TEST_F(DisplayProfileTest, TimelineEventPieces)
{
    const km::TimeZone dubai = *km::TimeZone::named(QStringLiteral("Asia/Dubai")); // 3 hours east of Paris
    // Tuesday is the day drawn in each case. An event begun on Monday keeps its real start, and
    // its end reaches at least midnight plus the minimum plus 45 minutes: 30 gives 01:15 and 15
    // gives 01:00, both later than the real 00:30. For the Dubai calendar 10:00 moves to 13:00,
    // the wall clock there.
    struct Case {
        const char *name;
        double start, end;
        km::TimeZone zone;
        int minDuration;
        double display;
        std::optional<Piece> want;
    } cases[] = {
        {"23:30 to 00:30, second day", paris(5, 23, 30), paris(6, 0, 30), zone, 30, paris(6, 12),
         Piece{paris(5, 23, 30), paris(6) + 30 * 60 + 2700, true, false}},
        {"23:00 to 00:30, 15 minutes", paris(5, 23), paris(6, 0, 30), zone, 15, paris(6, 12),
         Piece{paris(5, 23), paris(6) + 3600, true, false}},
        {"10 minutes drawn 30", paris(6, 10), paris(6, 10, 10), zone, 30, paris(6, 12),
         Piece{paris(6, 10), paris(6, 10, 30), false, false}},
        {"ends at the day start: nothing", paris(5, 22), paris(6), zone, 30, paris(6, 12), std::nullopt},
        {"calendar 3 hours east", paris(6, 10), paris(6, 11), dubai, 30, paris(6, 12),
         Piece{paris(6, 13), paris(6, 13, 59, 59), false, false}},
        {"through the whole day: neither end clamped", paris(5, 12), paris(7, 12), zone, 30, paris(6, 12),
         Piece{paris(5, 12), paris(7, 11, 59, 59), true, true}},
    };
    for (const Case &c : cases)
        expectPiece(eventTimedProfile(c.start, c.end, c.zone, c.minDuration, c.display), c.want, c.name);
    const auto withId = eventTimedProfile(paris(6, 10), paris(6, 11), zone, 30, paris(6, 12), QStringLiteral("cal"));
    ASSERT_TRUE(withId);
    EXPECT_EQ(withId->value(kCalendarIdentifierKey).toString(), QStringLiteral("cal"));
}

TEST_F(DisplayProfileTest, AllDayEventSpans)
{
    // All-day dates pass through unchanged, so the end stays at midnight and is not pulled back a
    // second.
    const QVariantMap allDay = eventAllDayProfile(paris(5), paris(7), true);
    EXPECT_EQ(allDay.value(km::model::kStartTimeKey).value<Date>().seconds(), paris(5));
    EXPECT_EQ(allDay.value(km::model::kEndTimeKey).value<Date>().seconds(), paris(7));
    EXPECT_FALSE(allDay.contains(km::model::kContinuesBeforeKey));
    // A timed event widens to whole days: Monday 22:00 goes back to 00:00, and Tuesday 09:00 goes
    // on to 23:59:59.
    const QVariantMap timed = eventAllDayProfile(paris(5, 22), paris(6, 9), false);
    EXPECT_EQ(timed.value(km::model::kStartTimeKey).value<Date>().seconds(), paris(5));
    EXPECT_EQ(timed.value(km::model::kEndTimeKey).value<Date>().seconds(), paris(6, 23, 59, 59));
    // 22:00 in Paris is 01:00 the next day three hours east.
    const QVariantMap east =
        eventAllDayProfile(paris(5, 22), paris(6, 9), false, *km::TimeZone::named(QStringLiteral("Asia/Dubai")));
    EXPECT_EQ(east.value(km::model::kStartTimeKey).value<Date>().seconds(), paris(6));
}

} // namespace

} // namespace display_profile_test
