// The task's dates and includes-time flags across zones, overdue, and the typed accessors.
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalTask.h"
#include "support/ModelStoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace task_attributes_test {

using namespace km::ostore;
using km::Date;

namespace {

// Seconds from the start of 1970 to the start of 2001 in UTC: 11323 days of 86400 seconds. Date
// counts from 2001 and QDateTime from 1970.
constexpr double kUnixOffset = 978307200;

// Reads an instant as date and time in the named zone. The cast drops fractions of a second, so
// comparisons are exact to the second only.
QDateTime wallClock(Date d, const char *zone)
{
    return QDateTime::fromSecsSinceEpoch(qint64(d.timeIntervalSinceReferenceDate() + kUnixOffset),
                                         QTimeZone(QByteArray(zone)));
}

// The inverse of wallClock: takes a local date and time in the named zone and gives the instant,
// independent of the pinned zone.
Date at(const char *zone, int y, int m, int day, int h, int min, int s = 0)
{
    const QDateTime dt(QDate(y, m, day), QTime(h, min, s), QTimeZone(QByteArray(zone)));
    return Date(double(dt.toSecsSinceEpoch()) - kUnixOffset);
}

class TaskAttributesTest : public km::test::ModelStoreTest {
protected:
    ObjectRef<KMCalTask> task() { return insert(QStringLiteral("KMCalTask")).as<KMCalTask>(); }
};

// Runs every ordered pair of the three zones, including a zone with itself. 29 March 2026 is the
// day Paris moves to summer time and lasts 23 hours there, so an end of day found by adding 86399
// seconds to midnight would land at 00:59:59 on the 30th.
TEST_F(TaskAttributesTest, DateOnlyDatesKeepTheirDayAcrossZonesTimedKeepTheInstant)
{
    const char *zones[] = {"Europe/Paris", "Australia/Lord_Howe", "Pacific/Apia"};
    for (const char *from : zones) {
        for (const char *to : zones) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            km::test::TimeZonePin pin(QString::fromLatin1(from));
            const Date timedDue = at(from, 2026, 3, 29, 9, 0);
            ObjectRef<KMCalTask> dateOnly = task(), timed = task();
            // The all-day flag is set before the dates, so the setters normalise them: a due time
            // of 09:00 becomes 23:59:59 and a start of 16:45 becomes 00:00 on the same day.
            dateOnly->setIsAllDay(true);
            dateOnly->setDueTime(timedDue.timeIntervalSinceReferenceDate());
            dateOnly->setStartDate(at(from, 2026, 3, 28, 16, 45));
            EXPECT_EQ(wallClock(*dateOnly->endDate(), from), QDateTime(QDate(2026, 3, 29), QTime(23, 59, 59), QTimeZone(QByteArray(from))));
            EXPECT_EQ(wallClock(*dateOnly->startDate(), from).time(), QTime(0, 0));
            // The stored value is the local end date passed through adjustedToGMT, not the instant
            // itself. This lets the 29th come back as the 29th in another zone.
            EXPECT_EQ(KMCalTask::dateFrom(dateOnly->value(u"endDateInternal")), km::adjustedToGMT(*dateOnly->endDate()));
            timed->setDueDateIncludesTime(true);
            timed->setEndDate(timedDue);
            EXPECT_EQ(timed->endDate(), timedDue);

            pin.setZone(QString::fromLatin1(to));
            // The local dates are worked out again after the zone has changed; the pin has to move
            // first, or they would be computed for the old zone.
            dateOnly->updateTransientDateFields();
            timed->updateTransientDateFields();
            EXPECT_EQ(wallClock(*dateOnly->endDate(), to).date(), QDate(2026, 3, 29));
            EXPECT_EQ(wallClock(*dateOnly->endDate(), to).time(), QTime(23, 59, 59));
            EXPECT_EQ(wallClock(*dateOnly->startDate(), to), QDateTime(QDate(2026, 3, 28), QTime(0, 0), QTimeZone(QByteArray(to))));
            // A timed task keeps its instant and lets the wall clock differ: 09:00 in Paris on
            // that day is 07:00 UTC and 20:00 in Apia.
            EXPECT_EQ(timed->endDate(), timedDue);
        }
    }
}

TEST_F(TaskAttributesTest, IncludesTimeFlagsNormaliseTheDates)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    ObjectRef<KMCalTask> t = task();
    // The flag goes on before the date. In the other order the date would be taken as date-only
    // and 14:30 would be lost.
    t->setDueDateIncludesTime(true);
    t->setEndDate(at("Europe/Paris", 2026, 5, 9, 14, 30));
    EXPECT_TRUE(t->dueDateIncludesTime());
    // Turning the flag off rewrites the date at once: 14:30 becomes 23:59:59 on the same day, and
    // the stored value follows.
    t->setDueDateIncludesTime(false);
    EXPECT_FALSE(t->dueDateIncludesTime());
    EXPECT_EQ(*t->endDate(), at("Europe/Paris", 2026, 5, 9, 23, 59, 59));
    EXPECT_EQ(KMCalTask::dateFrom(t->value(u"endDateInternal")), km::adjustedToGMT(*t->endDate()));
    // While date-only, a timed value moves to the end of its day; once timed it stays.
    t->setDueTime(at("Europe/Paris", 2026, 5, 10, 9, 0).timeIntervalSinceReferenceDate());
    EXPECT_EQ(*t->endDate(), at("Europe/Paris", 2026, 5, 10, 23, 59, 59));
    // The time is set again after the flag goes on, since the date-only value holds no trace of
    // 09:00.
    t->setDueDateIncludesTime(true);
    t->setDueTime(at("Europe/Paris", 2026, 5, 10, 9, 0).timeIntervalSinceReferenceDate());
    EXPECT_EQ(*t->endDate(), at("Europe/Paris", 2026, 5, 10, 9, 0));

    t->setStartDateIncludesTime(true);
    t->setStartDate(at("Europe/Paris", 2026, 5, 9, 16, 45));
    // A start date moves to the beginning of its day, where a due date moves to the end: 16:45
    // becomes 00:00.
    t->setStartDateIncludesTime(false);
    EXPECT_EQ(*t->startDate(), at("Europe/Paris", 2026, 5, 9, 0, 0));
    t->setStartDateIncludesTime(true);
    // Clearing the start date also turns its flag off, although it was just switched on. The
    // missing date then reads as the distant future, so a caller cannot detect it by testing for
    // zero.
    t->setStartDate(std::nullopt);
    EXPECT_FALSE(t->startDateIncludesTime());
    EXPECT_EQ(t->startTime(), Date::distantFuture().timeIntervalSinceReferenceDate());
}

TEST_F(TaskAttributesTest, ClearingTheDueDateDeletesTheAlarms)
{
    ObjectRef<KMCalTask> t = task();
    // The task starts out timed, so that being all-day at the end can only come from clearing the
    // due date.
    t->setDueDateIncludesTime(true);
    t->setEndTime(800000000);
    ObjectRef<> a1 = insert(QStringLiteral("KMCalAlarm")), a2 = insert(QStringLiteral("KMCalAlarm"));
    t->setToMany(u"alarms", {a1, a2});
    save();
    t->setEndDate(std::nullopt);
    EXPECT_TRUE(t->isAllDay());
    EXPECT_TRUE(t->toMany(u"alarms").isEmpty());
    // The alarms are deleted as objects, not just unlinked from the task. The last save shows that
    // the store accepts the result.
    EXPECT_TRUE(a1->isDeleted());
    EXPECT_TRUE(a2->isDeleted());
    save();
}

// An all-day task becomes overdue when its day is over, a timed one once its instant has passed.
// At 23:59:59 the all-day task is due that very second and not yet overdue; at 00:00:00 it is.
TEST_F(TaskAttributesTest, OverdueAroundMidnight)
{
    km::test::TimeZonePin pin(QStringLiteral("Pacific/Apia"));
    km::test::TestClock clock(at("Pacific/Apia", 2026, 5, 9, 23, 59, 58).timeIntervalSinceReferenceDate());
    ObjectRef<KMCalTask> dateOnly = task(), timed = task(), done = task(), undated = task();
    dateOnly->setIsAllDay(true);
    // 08:00 is moved to 23:59:59 because the task is all-day, so the rows at 10:00:01 and 23:59:59
    // still expect it not to be overdue.
    dateOnly->setEndDate(at("Pacific/Apia", 2026, 5, 9, 8, 0));
    timed->setDueDateIncludesTime(true);
    timed->setEndDate(at("Pacific/Apia", 2026, 5, 9, 10, 0));
    done->setDueDateIncludesTime(true);
    done->setEndDate(at("Pacific/Apia", 2026, 5, 1, 10, 0));
    done->setCompletedTime(800000000);
    const struct {
        Date now;
        bool dateOnlyOverdue, timedOverdue;
    } cases[] = {
        {at("Pacific/Apia", 2026, 5, 9, 9, 59, 59), false, false},
        {at("Pacific/Apia", 2026, 5, 9, 10, 0, 1), false, true},
        {at("Pacific/Apia", 2026, 5, 9, 23, 59, 59), false, true},
        {at("Pacific/Apia", 2026, 5, 10, 0, 0, 0), true, true},
    };
    for (const auto &c : cases) {
        // The first row sets the clock back from its starting time, so isOverdue has to read the
        // clock on each call and cannot keep an earlier answer.
        clock.set(c.now.timeIntervalSinceReferenceDate());
        EXPECT_EQ(dateOnly->isOverdue(), c.dateOnlyOverdue) << c.now.timeIntervalSinceReferenceDate();
        EXPECT_EQ(timed->isOverdue(), c.timedOverdue) << c.now.timeIntervalSinceReferenceDate();
        EXPECT_FALSE(done->isOverdue());
        EXPECT_FALSE(undated->isOverdue());
    }
}

TEST_F(TaskAttributesTest, TypedAccessorsAndNames)
{
    ObjectRef<KMCalTask> t = task();
    EXPECT_EQ(t->priority(), 0);
    EXPECT_FALSE(t->flagged());
    t->setAction(4);
    EXPECT_EQ(t->value(u"actionInteger").toLongLong(), 4);
    // Type 1 marks a reminder. Clearing the mark turns 1 into 0 but leaves 2 alone, so another
    // external type is not wiped; setting it turns 0 into 1.
    for (const auto &[before, set, after] : {std::tuple{0, false, 0}, {1, false, 0}, {2, false, 2}, {0, true, 1}}) {
        t->setExternalType(before);
        t->setIsEKReminder(set);
        EXPECT_EQ(t->externalType(), after) << before << set;
    }
    t->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("A3"))));
    // Only the letter changes and the number stays, so "A3" becomes "C3".
    t->setFCAlphaPriority(QStringLiteral("C"));
    EXPECT_EQ(KMCalFCPriority::fromValue(t->value(u"FCPriority"))->priorityString(), QStringLiteral("C3"));
    t->setValue(u"url", QStringLiteral("message://%3Cid%3E"));
    EXPECT_TRUE(t->isCreatedFromEmail());

    // The position in the list is the action number: 1 gives "NextAction" and 10 gives
    // "Reference". Action 0 and numbers outside 0 to 10 give an empty name.
    const QStringList icons{QString(), QStringLiteral("NextAction"), QStringLiteral("Active"), QStringLiteral("Planning"),
                            QStringLiteral("Delegated"), QStringLiteral("Waiting"), QStringLiteral("Hold"),
                            QStringLiteral("Postponed"), QStringLiteral("Someday"), QStringLiteral("Cancelled"),
                            QStringLiteral("Reference")};
    for (int i = 0; i < icons.size(); ++i)
        EXPECT_EQ(KMCalTask::iconNameForAction(i), icons[i]);
    EXPECT_EQ(KMCalTask::iconNameForAction(11), QString());
    EXPECT_EQ(KMCalTask::iconNameForAction(-1), QString());
}

} // namespace

} // namespace task_attributes_test
