// New tasks from the defaults, relative date codes, the default alarm, date moves of many tasks and
// copies of a task with its children.
#include "TaskBehaviourTest.h"

#include "foundation/dates/NSDateExtensions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDateTime>
#include <QTimeZone>

namespace km::model::test {
namespace task_defaults_test {

// Equals a calendar day only where no clock change lies between the two instants. The
// daylight-saving cases below therefore write out both wall-clock times instead of adding this.
constexpr double kDay = 86400;
constexpr qint64 kReferenceEpoch = 978307200; // 2001-01-01 in Unix seconds

// Seconds since 2001 of a wall-clock reading in Paris.
double paris(int y, int m, int d, int h = 0, int mi = 0, int sec = 0)
{
    // Naming the zone keeps the result independent of the machine's own time zone, with summer
    // time applied: 11 May 2026 09:00 is 07:00 UTC and gives 800175600. Whole seconds fit a double
    // exactly, so the tests can compare with EXPECT_EQ.
    const QDateTime dt(QDate(y, m, d), QTime(h, mi, sec), QTimeZone("Europe/Paris"));
    return double(dt.toSecsSinceEpoch() - kReferenceEpoch);
}

class TaskDefaultsTest : public TaskBehaviourTest {
protected:
    KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }
    // The due time is set again after the flag is cleared, so its setter also runs on the task in
    // date-only form. The start goes in last, once the due date is in place.
    ObjectRef<KMCalTask> dateOnly(double start, double due)
    {
        ObjectRef<KMCalTask> t = task(due);
        t->setDueDateIncludesTime(false);
        t->setDueTime(due);
        t->setStartTime(start);
        return t;
    }
};

TEST_F(TaskDefaultsTest, RelativeDateCodesOnEveryWeekday)
{
    // Sunday 10 May 2026 at noon, then each day of that week.
    for (int day = 0; day < 7; ++day) {
        const double base = paris(2026, 5, 10 + day, 12);
        SCOPED_TRACE(day);
        // Indexed by the loop's day, 0 being Sunday. No step is 0: on the Friday (index 5) code 3
        // goes 7 days ahead, and on the Monday (index 1) code 4 does the same.
        const int toFriday[] = {5, 4, 3, 2, 1, 7, 6}, toMonday[] = {1, 7, 6, 5, 4, 3, 2};
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(1, base), base);
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(2, base), base + kDay);
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(3, base), base + toFriday[day] * kDay);
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(4, base), base + toMonday[day] * kDay);
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(5, base), base + 7 * kDay);
        // Code 8 is two days ahead and code 12 is six. Codes 6 and 7 depend on the length of the
        // month and are checked in the next test.
        for (int code = 8; code <= 12; ++code)
            EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(code, base), base + (code - 6) * kDay);
        // Numbers outside 1 to 12 give the distant future, which stands for no date, instead of
        // falling back to the base.
        for (const qint64 none : {qint64(0), qint64(13), qint64(-1)})
            EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(none, base), km::Date::kDistantFuture);
    }
}

TEST_F(TaskDefaultsTest, RelativeDateCodesAcrossMonthEndsAndDaylightSaving)
{
    // Code 7 gives midnight at the start of the month's last day, even if that is before the base:
    // 31 January 15:00 becomes 31 January 00:00. Code 6 goes one month on and keeps the time. Noon
    // on 28 March to noon on 29 March is only 82800 seconds, so adding kDay would land on 13:00.
    struct Case {
        qint64 code;
        double base, expected;
    } cases[] = {
        {7, paris(2026, 1, 31, 15), paris(2026, 1, 31)},
        {7, paris(2028, 2, 15, 15), paris(2028, 2, 29)},
        {6, paris(2026, 1, 15, 15), paris(2026, 2, 15, 15)},
        // The clocks go forward on 29 March 2026: a day step keeps the time of day.
        {2, paris(2026, 3, 28, 12), paris(2026, 3, 29, 12)},
        {5, paris(2026, 3, 25, 12), paris(2026, 4, 1, 12)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(c.code, c.base), c.expected) << c.code;
    // A base of 0 stands for now.
    EXPECT_EQ(KMCalTask::DefaultTimeHandlerBaseTime(1, 0), kNow);
}

TEST_F(TaskDefaultsTest, ANewTaskDueTomorrowGetsTheEightOClockAlarm)
{
    // The stored 2 matches date code 2, one day after now. 28800 seconds after midnight is 08:00.
    settings()->setIntegerForKey(2, QStringLiteral("KMTaskDefaultDates"));
    settings()->setIntegerForKey(28800, QStringLiteral("KMTaskAlarmDatedSetAtTime"));
    settings()->setIntegerForKey(2, QStringLiteral("KMTaskDefaultImportance"));
    ObjectRef<KMCalTask> t = KMCalTask::taskWithDefaultsUsingStore(s());
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->dueDateIncludesTime());
    // A due date without a time is held as the end of its day, so the expected value is not
    // midnight.
    EXPECT_EQ(t->dueTime(), km::endOfDay(km::Date(kNow + kDay)).seconds());
    EXPECT_FALSE(t->startDate());
    EXPECT_EQ(t->priority(), 2);
    ASSERT_NE(t->project(), nullptr);
    EXPECT_TRUE(t->project()->isInbox());
    const ObjectList alarms = t->toMany(u"alarms");
    ASSERT_EQ(alarms.size(), 1);
    // relativeTrigger counts seconds back from the due time. Subtracting it from the end of the
    // day has to come out at 08:00 on the clock.
    EXPECT_EQ(t->dueTime() - alarms.first()->value(u"relativeTrigger").toDouble(), paris(2026, 5, 10, 8));
    EXPECT_EQ(alarms.first()->value(u"action").toLongLong(), 3);
    save();

    // The default date code is still 2 here, so the next task is dated and only this switch can
    // account for the missing alarm.
    settings()->setBoolForKey(false, QStringLiteral("KMTaskAlarmDatedSetAtTimeEnabled"));
    EXPECT_TRUE(KMCalTask::taskWithDefaultsUsingStore(s())->toMany(u"alarms").isEmpty());
    settings()->setIntegerForKey(0, QStringLiteral("KMTaskDefaultDates"));
    ObjectRef<KMCalTask> undated = KMCalTask::taskWithDefaultsUsingStore(s());
    EXPECT_FALSE(undated->dueDate());
    EXPECT_TRUE(undated->toMany(u"alarms").isEmpty());
    save();
}

TEST_F(TaskDefaultsTest, SettingBothDatesKeepsTheDueDateAfterTheStart)
{
    ObjectRef<KMCalTask> t = dateOnly(paris(2026, 5, 1), paris(2026, 5, 2));
    // The start, 10 May, is later than the due date, 8 May. The start wins and the due date is
    // pulled up to the same day.
    KMCalTask::UpdateTaskWithNewStartTimeWithNewDueTime(t.get(), paris(2026, 5, 10), paris(2026, 5, 8));
    EXPECT_TRUE(km::isSameDayAs(*t->startDate(), km::Date(paris(2026, 5, 10))));
    EXPECT_TRUE(km::isSameDayAs(*t->dueDate(), km::Date(paris(2026, 5, 10))));
    // A start in the distant future removes the start date. Nothing then holds the due date back,
    // and 8 May is kept as given.
    KMCalTask::UpdateTaskWithNewStartTimeWithNewDueTime(t.get(), km::Date::kDistantFuture, paris(2026, 5, 8));
    EXPECT_FALSE(t->startDate());
    EXPECT_TRUE(km::isSameDayAs(*t->dueDate(), km::Date(paris(2026, 5, 8))));
}

TEST_F(TaskDefaultsTest, MovingTheDatesOfManyTasks)
{
    ObjectRef<KMCalTask> span = dateOnly(paris(2026, 5, 7), paris(2026, 5, 9));
    ObjectRef<KMCalTask> timed = task(paris(2026, 5, 20, 14));
    ObjectRef<KMCalTask> undated = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    undated->setToOne(u"calendar", calendar().get());
    KMCalTask::ChangeDueDatesWithDateWithTasks(km::Date(paris(2026, 5, 5, 10)), {span, timed, undated});
    // The two days between start and due survive the move: 7 to 9 May becomes 3 to 5 May.
    EXPECT_TRUE(km::isSameDayAs(*span->dueDate(), km::Date(paris(2026, 5, 5))));
    EXPECT_TRUE(km::isSameDayAs(*span->startDate(), km::Date(paris(2026, 5, 3))));
    // A timed task takes only the day from the given date and keeps its own 14:00; the 10:00
    // passed in is not used.
    EXPECT_EQ(timed->dueTime(), paris(2026, 5, 5, 14));
    ASSERT_TRUE(undated->dueDate());
    // A task that had no due date gets the default alarm together with its first one.
    EXPECT_EQ(undated->toMany(u"alarms").size(), 1);

    ObjectRef<KMCalTask> starting = dateOnly(paris(2026, 5, 10), paris(2026, 5, 11));
    KMCalTask::ChangeStartDatesWithDateWithTasks(km::Date(paris(2026, 5, 12)), {starting});
    EXPECT_TRUE(km::isSameDayAs(*starting->startDate(), km::Date(paris(2026, 5, 12))));
    // Moving the start carries the due date along by the same two days, 11 to 13 May.
    EXPECT_TRUE(km::isSameDayAs(*starting->dueDate(), km::Date(paris(2026, 5, 13))));
    save();
}

TEST_F(TaskDefaultsTest, CopyingARepeatingTaskWithItsChildrenAlarmAndLocation)
{
    ObjectRef<KMCalTask> source = task(paris(2026, 5, 11, 9));
    // A date-only due date with a timed start: the copy must not depend on the attribute order.
    source->setDueDateIncludesTime(false);
    source->setStartDateIncludesTime(true);
    source->setStartTime(paris(2026, 5, 10, 18, 30));
    repeatWeekly(source.get());
    ObjectRef<> alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
    alarm->setValue(u"relativeTrigger", 600.0);
    source->setToMany(u"alarms", {alarm});
    ObjectRef<> location = ctx()->insert(QStringLiteral("KMLocation"));
    location->setValue(u"title", QStringLiteral("Office"));
    source->setToMany(u"locations", {location});
    ObjectRef<KMCalTask> parent = task(kNow);
    // The parent and the completed state are set because the copy is expected to have neither;
    // without them those two checks would prove nothing.
    source->setParentTask(parent.get());
    childOf(source.get(), QStringLiteral("One"));
    childOf(source.get(), QStringLiteral("Two"));
    source->setIsCompleted(true);
    save();

    ObjectRef<KMCalTask> copy = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    copy->copyTaskDataFromTask(source.get());
    EXPECT_FALSE(copy->isCompleted());
    EXPECT_NE(copy->uid(), source->uid());
    EXPECT_EQ(copy->parentTask(), nullptr);
    for (const char *key : {"isAllDay", "startDateIncludesTimeInteger", "endDateInternal", "startDateInternal", "endDate",
                            "startDate"})
        EXPECT_TRUE(sameValue(copy->value(QString::fromLatin1(key)), source->value(QString::fromLatin1(key))))
            << key << ": " << describe(copy->value(QString::fromLatin1(key))) << " vs "
            << describe(source->value(QString::fromLatin1(key)));
    ASSERT_EQ(copy->toMany(u"alarms").size(), 1);
    // Same content but another object, so a later change to one task's alarm leaves the other's
    // alone. The location and the recurrence rule follow the same rule.
    EXPECT_NE(copy->toMany(u"alarms").first().get(), alarm.get());
    EXPECT_EQ(copy->toMany(u"alarms").first()->value(u"relativeTrigger").toDouble(), 600.0);
    ASSERT_EQ(copy->toMany(u"locations").size(), 1);
    EXPECT_NE(copy->toMany(u"locations").first().get(), location.get());
    ASSERT_TRUE(copy->recurrenceRule());
    EXPECT_NE(copy->recurrenceRule(), source->recurrenceRule());
    EXPECT_EQ(copy->countOf(u"subTasks"), 2);
    // Children are duplicated, not moved. A move would also give the copy two, but would leave the
    // source with none, which the count after the loop rules out.
    for (const ObjectRef<> &c : copy->toMany(u"subTasks"))
        EXPECT_FALSE(source->toMany(u"subTasks").contains(c));
    EXPECT_EQ(source->countOf(u"subTasks"), 2);
    EXPECT_EQ(source->toMany(u"alarms").size(), 1);
    save();
}

} // namespace task_defaults_test
} // namespace km::model::test
