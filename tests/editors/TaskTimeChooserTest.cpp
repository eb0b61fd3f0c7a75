// The task time pane on its own values: a start after the due date moves the due date, the time
// flags put a date without a time at the start or the end of its day and drop seconds, the
// Reminders list clears the start, alarms follow the due date, and the repeat-type mapping.
#include "editors/TaskTimeChooser.h"

#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QTimeZone kParis("Europe/Paris");

QDateTime paris(int day, int h, int m, int s = 0) { return QDateTime(QDate(2024, 3, day), QTime(h, m, s), kParis); }

class TaskTimeChooserTest : public ::testing::Test {
protected:
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
};

TEST_F(TaskTimeChooserTest, aLaterStartMovesTheDueDate)
{
    struct Row {
        const char *name;
        QDateTime start, expectedDue;
    };
    // Due 17:00 on the 30th.
    const Row rows[] = {
        {"earlier start", paris(30, 9, 0), paris(30, 17, 0)},
        {"next day 09:00: the due date's time on that day", paris(31, 9, 0), paris(31, 17, 0)},
        {"same day 18:00: the start itself", paris(30, 18, 0), paris(30, 18, 0)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TaskTimeChooser pane;
        pane.setEndDate(paris(30, 17, 0));
        pane.setStartDate(r.start);
        EXPECT_EQ(pane.endDate(), r.expectedDue);
        EXPECT_EQ(pane.startDate(), r.start);
    }
}

TEST_F(TaskTimeChooserTest, timeFlagsAndWholeMinutes)
{
    TaskTimeChooser pane;
    pane.setStartDate(paris(30, 9, 15, 42));
    EXPECT_EQ(pane.startDate(), paris(30, 9, 15));
    pane.setEndDate(paris(31, 8, 0, 0));
    pane.setStartDateIncludesTime(false);
    EXPECT_EQ(pane.startDate(), paris(30, 0, 0));
    // 31 March 2024 has 23 hours in Paris.
    pane.setEndDateIncludesTime(false);
    EXPECT_EQ(pane.endDate(), paris(31, 23, 59, 59));
    pane.setEndDateIncludesTime(true);
    EXPECT_EQ(pane.endDate(), paris(31, 23, 59));
    // No all-day state of its own: the flags stay.
    pane.setIsAllDay(true);
    EXPECT_TRUE(pane.endDateIncludesTime());
    EXPECT_FALSE(pane.startDateIncludesTime());
}

TEST_F(TaskTimeChooserTest, theRemindersListHasNoStartAndAlarmsFollowTheDueDate)
{
    TaskTimeChooser pane;
    EXPECT_FALSE(pane.allowAnyAlarms());
    pane.setStartDate(paris(30, 9, 0));
    pane.setEndDate(paris(30, 17, 0));
    EXPECT_TRUE(pane.allowAnyAlarms());
    EXPECT_EQ(pane.alarmReferenceDate(), paris(30, 17, 0));
    pane.setAccountType(1);
    EXPECT_FALSE(pane.startDate().isValid());
    pane.setStartDate(paris(30, 8, 0));
    EXPECT_FALSE(pane.startDate().isValid());

    TimeChooserTaskRecurrenceTypeTransformer transformer;
    const auto mapping = transformer.preferenceToSelectedIndexMapping();
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->size(), 3);
    for (const auto &[stored, index] : *mapping)
        EXPECT_EQ(stored, index);
}

TEST_F(TaskTimeChooserTest, theDefaultAlarmOffsetOfADateOnlyDueDate)
{
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    struct Row {
        const char *name;
        qint64 setting;
        QTime fires;
    };
    // 31 March 2024: the clocks go forward at 02:00 in Paris.
    const Row rows[] = {{"08:00", 28800, QTime(8, 0)}, {"06:30", 23400, QTime(6, 30)}, {"out of range", 90000, QTime(8, 0)},
                        {"negative", -5, QTime(8, 0)}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(r.setting, u"KMTaskAlarmDatedSetAtTime"_s);
        TaskTimeChooser pane;
        pane.setEndDateIncludesTime(false);
        pane.setEndDate(paris(31, 23, 59, 59));
        EXPECT_EQ(pane.defaultAlarmRelativeOffset(), double(QDateTime(QDate(2024, 3, 31), r.fires, kParis).secsTo(paris(31, 23, 59, 59))));
    }
    KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(u"KMTaskAlarmDatedSetAtTime"_s);
    TaskTimeChooser timed;
    timed.setEndDate(paris(31, 17, 0));
    EXPECT_EQ(timed.defaultAlarmRelativeOffset(), 0.0);
}

} // namespace
