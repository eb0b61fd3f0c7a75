// Where tasks show in the calendar views: the flags of their dates, the all-day bar and the block
// of the time grid, under a fixed now (Tuesday 2026-03-10 12:00 in Paris).
#include "ItemStoreTest.h"

#include "foundation/dates/TimeZone.h"
#include "model/ItemProfile.h"
#include "support/TimeZonePin.h"

#include <QDateTime>

namespace km::model::test {
namespace task_placement_test {

using km::model::kContinuesAfterKey;
using km::model::kContinuesBeforeKey;
using km::model::kEndTimeKey;
using km::model::kStartTimeKey;

// Seconds since 2001 of a Paris wall-clock reading "MM-DD hh:mm:ss" in 2026.
double paris(const char *text)
{
    const QDateTime dt = QDateTime::fromString(QStringLiteral("2026-") + QString::fromLatin1(text),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Uses the parsed value only as a clock reading: days since 2001 times 86400 plus the seconds
    // of the day, with no zone applied. The zone comes in on the next line. For "03-10 12:00:00"
    // that is 9199 * 86400 + 43200 = 794836800, and Paris, an hour ahead of UTC, makes it
    // 794833200.
    const double wall = QDate(2001, 1, 1).daysTo(dt.date()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
    return km::TimeZone::named(QStringLiteral("Europe/Paris"))->timeFromLocalTime(wall);
}

// Whether a date has a time is told by its flag, not by its text: date-only dates are written with
// 00:00:00, and so is a real due time of midnight.
struct Dates {
    const char *start = nullptr;  // nullptr: none
    bool startHasTime = false;
    const char *due = nullptr;
    bool dueHasTime = false;
};

// The expected bar or block. The two flags tell that the task goes on before or after the part
// shown.
struct Placement {
    const char *start, *end;
    bool before, after;
};

class TaskPlacementTest : public ItemStoreTest {
protected:
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        // The expectations below are written for this noon; a test that needs another day moves
        // the clock itself.
        clock.set(paris("03-10 12:00:00"));
    }
    // Sets each flag ahead of its date. A missing text is passed on as an empty date, so nothing
    // set at insertion can remain.
    ObjectRef<KMCalTask> taskWith(const Dates &d)
    {
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setToOne(u"calendar", calendar().get());
        t->setStartDateIncludesTime(d.startHasTime);
        t->setStartDate(d.start ? std::optional(Date(paris(d.start))) : std::nullopt);
        t->setDueDateIncludesTime(d.dueHasTime);
        t->setEndDate(d.due ? std::optional(Date(paris(d.due))) : std::nullopt);
        return t;
    }
    // Turns a placement into text, so that a failure shows readable Paris times. Fractions of a
    // second are cut off, so an end just short of midnight still reads 23:59:59.
    static std::string describe(const std::optional<QVariantMap> &p)
    {
        if (!p)
            return "none";
        const auto text = [](const QVariant &v) {
            const double t = v.value<Date>().seconds();
            const QDateTime utc = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(t));
            return utc.toTimeZone(QTimeZone("Europe/Paris")).toString(QStringLiteral("MM-dd HH:mm:ss")).toStdString();
        };
        return text(p->value(kStartTimeKey)) + " " + text(p->value(kEndTimeKey)) +
               (p->value(kContinuesBeforeKey).toBool() ? " before" : "") +
               (p->value(kContinuesAfterKey).toBool() ? " after" : "");
    }
    static std::string describe(const std::optional<Placement> &p)
    {
        if (!p)
            return "none";
        // Builds the expected value through itemProfile, so both sides go through the same keys
        // and the same formatting.
        QVariantMap m = km::model::itemProfile(paris(p->start), paris(p->end), p->before, p->after);
        return describe(std::optional(m));
    }

    // Set up with the fixture object, before SetUp runs, so the zone already holds when the clock
    // is set and tasks are made.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
};

TEST_F(TaskPlacementTest, BaseDisplayConditionsDescribeTheDates)
{
    // The flags are written as separate bits so that rows can be compared. The first and last rows
    // differ in one bit only, 0x200 against 0x100: a due time of 03-10 00:00 counts as 03-09, like
    // the row that is due on that day.
    struct Case {
        Dates dates;
        quint32 flags;
    } cases[] = {
        {{"03-10 09:00:00", true, "03-10 11:00:00", true}, 0x1 | 0x8 | 0x200 | 0x40},
        {{"03-09 00:00:00", false, "03-11 00:00:00", false}, 0x2 | 0x10 | 0x200 | 0x80},
        {{nullptr, false, "03-09 00:00:00", false}, 0x4 | 0x10 | 0x100 | 0x80},
        {{"03-08 10:00:00", true, nullptr, false}, 0x1 | 0x20 | 0x80},
        // A due time of midnight belongs to the day before.
        {{"03-09 22:00:00", true, "03-10 00:00:00", true}, 0x1 | 0x8 | 0x100 | 0x40},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> t = taskWith(c.dates);
        EXPECT_EQ(t->baseDisplayConditions(), c.flags) << c.dates.start << " " << (c.dates.due ? c.dates.due : "-");
    }
}

TEST_F(TaskPlacementTest, ConditionsAreKeptAcrossMidnightAndDroppedByADateChange)
{
    ObjectRef<KMCalTask> t = taskWith({"03-10 09:00:00", true, "03-10 11:00:00", true});
    const quint32 today = t->baseDisplayConditions();
    // Passing midnight alone must not change the answer; the conditions are worked out again only
    // when a date is set.
    clock.set(paris("03-11 12:00:00"));
    EXPECT_EQ(t->baseDisplayConditions(), today);
    // The new due time is still on 03-10, but the clock now stands on 03-11, so working it out
    // again swaps 0x200 for 0x100: 0x249 becomes 0x149.
    t->setDueDate(Date(paris("03-10 11:30:00")));
    EXPECT_EQ(t->baseDisplayConditions(), (today & ~0x200u) | 0x100);

    // A completed task answers what it kept, and shows on its completion day.
    t->setCompletedTime(paris("03-11 08:00:00"));
    EXPECT_EQ(t->baseDisplayConditions(), (today & ~0x200u) | 0x100);
    EXPECT_EQ(describe(t->allDayItemProfileStartEndTimesWithSettings(0x1400)),
              describe(std::optional(Placement{"03-11 00:00:00", "03-11 23:59:59", false, false})));
    // A completed task has no block in the time grid, not even on its completion day.
    EXPECT_FALSE(t->itemProfileStartEndTimesWithSettings(0x1400, 30, paris("03-11 12:00:00")));
}

TEST_F(TaskPlacementTest, AllDayPlacementFollowsTheSettings)
{
    // For this date-only span, style 0 covers Monday to Wednesday and style 1 only the due day,
    // Wednesday.
    const Dates monToWed{"03-09 00:00:00", false, "03-11 00:00:00", false};
    // With overdue on, the bar moves to today. With it off, style 1 leaves the bar on its own day,
    // while style 0 draws it today and marks it as continuing from before.
    const Dates dueYesterday{nullptr, false, "03-09 00:00:00", false};
    // In style 0 only the full days between the ends get a bar, 03-10 and 03-11, with both flags
    // set because the task begins earlier and ends later. Style 1 gives no bar. The last row has
    // no due date, and its bar runs up to today.
    const Dates timedSpan{"03-09 10:00:00", true, "03-12 15:00:00", true};
    struct Case {
        const char *label;
        Dates dates;
        quint32 settings;
        std::optional<Placement> expected;
    } cases[] = {
        {"date-only span, style 0", monToWed, 0x1800, Placement{"03-09 00:00:00", "03-11 23:59:59", false, false}},
        {"date-only span, style 1", monToWed, 0x1400, Placement{"03-11 00:00:00", "03-11 23:59:59", false, false}},
        {"date-only span, style 0, overdue off", monToWed, 0x2800,
         Placement{"03-09 00:00:00", "03-11 23:59:59", false, false}},
        {"overdue on today", dueYesterday, 0x1400, Placement{"03-10 00:00:00", "03-10 23:59:59", false, false}},
        {"overdue kept on its day", dueYesterday, 0x2400, Placement{"03-09 00:00:00", "03-09 23:59:59", false, false}},
        {"overdue, style 0, off", dueYesterday, 0x2800, Placement{"03-10 00:00:00", "03-10 23:59:59", true, false}},
        {"timed span, style 0", timedSpan, 0x2800, Placement{"03-10 00:00:00", "03-11 23:59:59", true, true}},
        {"timed span, style 1", timedSpan, 0x2400, std::nullopt},
        {"timed start only, style 0", {"03-08 10:00:00", true, nullptr, false}, 0x2800,
         Placement{"03-09 00:00:00", "03-10 23:59:59", true, true}},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> t = taskWith(c.dates);
        EXPECT_EQ(describe(t->allDayItemProfileStartEndTimesWithSettings(c.settings)), describe(c.expected))
            << c.label;
    }
}

TEST_F(TaskPlacementTest, TimedPlacementStretchesAndClampsTheBlock)
{
    // Blocks end a second before the due time: due 15:00 gives 14:59:59, and the start lies 30
    // minutes earlier. A ten-minute task is stretched from its start instead, 09:00 to 09:30.
    // Where a task crosses midnight, the block is cut at the end of the day or ends at the due
    // time, and in these rows it is 75 minutes long, as from 22:44:59 to 23:59:59.
    struct Case {
        const char *label;
        Dates dates;
        quint32 settings;
        const char *day;
        std::optional<Placement> expected;
    } cases[] = {
        {"due only, style 1", {nullptr, false, "03-10 15:00:00", true}, 0x2400, "03-10 12:00:00",
         Placement{"03-10 14:29:59", "03-10 14:59:59", false, false}},
        {"start late, due tomorrow, style 0", {"03-10 23:50:00", true, "03-11 10:00:00", true}, 0x2800,
         "03-10 12:00:00", Placement{"03-10 22:44:59", "03-10 23:59:59", false, true}},
        {"same day", {"03-10 09:00:00", true, "03-10 11:00:00", true}, 0x1400, "03-10 12:00:00",
         Placement{"03-10 09:00:00", "03-10 10:59:59", false, false}},
        {"same day, short", {"03-10 09:00:00", true, "03-10 09:10:00", true}, 0x1800, "03-10 12:00:00",
         Placement{"03-10 09:00:00", "03-10 09:30:00", false, false}},
        {"due day of a span", {"03-09 23:50:00", true, "03-10 10:00:00", true}, 0x2800, "03-10 12:00:00",
         Placement{"03-10 08:44:59", "03-10 09:59:59", true, false}},
        {"another day", {"03-10 09:00:00", true, "03-10 11:00:00", true}, 0x1400, "03-11 12:00:00", std::nullopt},
        {"date-only dates", {"03-10 00:00:00", false, "03-10 00:00:00", false}, 0x1400, "03-10 12:00:00",
         std::nullopt},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> t = taskWith(c.dates);
        // The day asked for is separate from the clock, which stays on 03-10: the row "another
        // day" changes only this argument and gets no block. Date-only tasks get none either.
        EXPECT_EQ(describe(t->itemProfileStartEndTimesWithSettings(c.settings, 30, paris(c.day))), describe(c.expected))
            << c.label;
    }
}

} // namespace task_placement_test
} // namespace km::model::test
