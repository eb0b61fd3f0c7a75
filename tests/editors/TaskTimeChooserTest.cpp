// The task time pane on its own values: a start after the due date moves the due date, the time
// flags put a date without a time at the start or the end of its day and drop seconds, the
// Reminders list clears the start, alarms follow the due date, and the repeat-type mapping.
#include "editors/TaskTimeChooser.h"

#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QLabel>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace task_time_chooser_test {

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

namespace {

// Due 17:00 on the 30th; a rule the event menu shows as `eventIndex`.
struct Rule {
    const char *name;
    bool has;
    int type, interval, taskType, menuIndex;
};

TEST_F(TaskTimeChooserTest, theRepeatMenuShowsTheEventItemsThreeFurtherOn)
{
    const Rule rows[] = {
        {"none", false, 0, 1, 0, 0},
        {"with the parent, no rule", false, 0, 1, 3, 2},
        {"with the parent over a rule", true, 1, 1, 3, 2},
        {"daily", true, 0, 1, 0, 4},
        {"weekly", true, 1, 1, 1, 5},
        {"every two weeks", true, 1, 2, 0, 6},
        {"monthly", true, 2, 1, 0, 7},
        {"yearly", true, 3, 1, 2, 8},
        {"every three days: custom, the last item", true, 0, 3, 0, 10},
    };
    for (const Rule &r : rows) {
        SCOPED_TRACE(r.name);
        TaskTimeChooser pane;
        pane.setStartDate(paris(30, 9, 0));
        pane.setEndDate(paris(30, 17, 0));
        pane.setRecurrenceType(r.type);
        pane.setRecurrenceInterval(r.interval);
        pane.setHasRecurrence(r.has);
        pane.setTaskRecurrenceType(r.taskType);
        EXPECT_EQ(pane.recurrenceMenuSelection(), r.menuIndex);
        EXPECT_EQ(pane.repeatPopUpMenu()->count(), 11);
        EXPECT_EQ(pane.repeatPopUpMenu()->currentIndex(), r.menuIndex);
    }
}

TEST_F(TaskTimeChooserTest, choosingRepeatItems)
{
    struct Step {
        const char *name;
        bool hasDue;
        int fromType, chosen;
        bool has;
        int type, interval, taskType;
        bool endRow;
    };
    const Step rows[] = {
        {"with the parent", true, 0, 2, false, 0, 1, 3, false},
        {"daily after with the parent", true, 3, 4, true, 0, 1, 0, true},
        {"monthly keeps from the start", true, 2, 7, true, 2, 1, 2, true},
        {"none after with the parent", true, 3, 0, false, 0, 1, 0, false},
        {"weekly without a due date: from the completion", false, 0, 5, true, 1, 1, 1, true},
    };
    for (const Step &r : rows) {
        SCOPED_TRACE(r.name);
        TaskTimeChooser pane;
        pane.setShowRepeatsWithParentOption(true);
        pane.setStartDate(paris(30, 9, 0));
        if (r.hasDue)
            pane.setEndDate(paris(30, 17, 0));
        pane.setTaskRecurrenceType(r.fromType);
        pane.setRecurrenceEnd(QVariant::fromValue(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(4)));
        pane.setRecurrenceDaysOfTheWeek(QVariantList{3});
        pane.recurrenceMenuSelectionChanged(r.chosen);
        EXPECT_EQ(pane.hasRecurrence(), r.has);
        EXPECT_EQ(pane.taskRecurrenceType(), r.taskType);
        EXPECT_EQ(pane.isShowingEndRepeatOption(), r.endRow);
        EXPECT_EQ(pane.repeatPopUpMenu()->currentIndex(), r.chosen == 0 || r.chosen == 2 ? r.chosen : pane.recurrenceMenuSelection());
        if (r.has) {
            EXPECT_EQ(pane.recurrenceType(), r.type);
            EXPECT_EQ(pane.recurrenceInterval(), r.interval);
        }
        if (r.chosen == 2) {
            EXPECT_FALSE(pane.recurrenceEnd().isValid());
            EXPECT_FALSE(pane.recurrenceDaysOfTheWeek().isValid());
        }
    }
}

TEST_F(TaskTimeChooserTest, theWithParentItemsOnlyWhileTheParentRepeats)
{
    TaskTimeChooser pane;
    for (int i : {1, 2, 3})
        EXPECT_TRUE(pane.isRepeatMenuItemHidden(i)) << i;
    pane.setShowRepeatsWithParentOption(true);
    for (int i : {1, 2, 3})
        EXPECT_FALSE(pane.isRepeatMenuItemHidden(i)) << i;
    EXPECT_FALSE(pane.isRepeatMenuItemHidden(0));
    EXPECT_FALSE(pane.isRepeatMenuItemHidden(4));
    pane.setShowRepeatsWithParentOption(false);
    EXPECT_TRUE(pane.isRepeatMenuItemHidden(2));
}

TEST_F(TaskTimeChooserTest, repeatFromTypesFollowTheDates)
{
    struct Row {
        const char *name;
        bool start, due;
        int account, chosen;
        bool hidden[3];
        int type;
    };
    const Row rows[] = {
        {"both dates", true, true, 0, 2, {false, false, false}, 2},
        {"no due date: from the due date hidden, moved to completion", true, false, 0, 0, {true, false, false}, 1},
        {"no start: from the start hidden, moved to the due date", false, true, 0, 2, {false, false, true}, 0},
        {"no dates: only completion", false, false, 0, 2, {true, false, true}, 1},
        {"Reminders: no completion, no start", true, true, 1, 1, {false, true, true}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TaskTimeChooser pane;
        pane.setStartDate(paris(30, 9, 0));
        pane.setEndDate(paris(30, 17, 0));
        pane.setHasRecurrence(true);
        pane.repeatTypeChanged(r.chosen);
        EXPECT_EQ(pane.taskRecurrenceType(), r.chosen);
        if (!r.start)
            pane.setStartDate(QDateTime());
        if (!r.due)
            pane.setEndDate(QDateTime());
        pane.setAccountType(r.account);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pane.isRepeatTypeItemHidden(i), r.hidden[i]) << i;
        EXPECT_EQ(pane.taskRecurrenceType(), r.type);
        EXPECT_EQ(pane.repeatTypePopUp()->currentIndex(), r.type);
    }
}

TEST_F(TaskTimeChooserTest, theRemindersListDimsAndDisablesTheStartPickers)
{
    TaskTimeChooser pane;
    pane.setAccountType(1);
    EXPECT_EQ(pane.startPickersOpacity(), 0.5);
    EXPECT_FALSE(pane.startDatePicker()->isEnabled());
    EXPECT_FALSE(pane.startTimePicker()->isEnabled());
    pane.setAccountType(0);
    EXPECT_EQ(pane.startPickersOpacity(), 1.0);
    EXPECT_TRUE(pane.startDatePicker()->isEnabled());
    EXPECT_TRUE(pane.startTimePicker()->isEnabled());
}

// Missing dates show as none, never as a placeholder date: a new pane, a Reminders task (no start)
// with and without a due date, and a due date removed again; the due row says so, and a time
// field is wide enough for its no-time text.
TEST_F(TaskTimeChooserTest, missingDatesShowAsNoneAndTheDueRowIsNamed)
{
    TaskTimeChooser pane;
    const auto shows = [](QDDatePicker *p) { return p->isNoDate() ? u"none"_s : p->dateValue().toTimeZone(kParis).toString(u"yyyy-MM-dd"_s); };
    struct Step {
        const char *what;
        std::function<void()> apply;
        QString start, due;
    };
    const Step steps[] = {
        {"new pane", [] {}, u"none"_s, u"none"_s},
        {"reminders task due on the 28th", [&] { pane.setAccountType(1); pane.setEndDate(paris(28, 23, 59, 59)); }, u"none"_s, u"2024-03-28"_s},
        {"due date removed", [&] { pane.setEndDate(QDateTime()); }, u"none"_s, u"none"_s},
        {"own task starting on the 27th", [&] { pane.setAccountType(0); pane.setStartDate(paris(27, 0, 0)); }, u"2024-03-27"_s, u"none"_s},
        {"its start removed", [&] { pane.setStartDate(QDateTime()); }, u"none"_s, u"none"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        EXPECT_EQ(shows(pane.startDatePicker()), step.start);
        EXPECT_EQ(shows(pane.endDatePicker()), step.due);
        for (QDDatePicker *p : {pane.startDatePicker(), pane.endDatePicker()})
            EXPECT_FALSE(p->text().contains(u"1999"_s) || p->text().contains(u"2000"_s)) << p->text().toStdString();
    }
    QStringList labels;
    for (QLabel *label : pane.endDatePicker()->parentWidget()->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(u"due:"_s)) << labels.join(u", "_s).toStdString();
    EXPECT_FALSE(labels.contains(u"ends:"_s));
    for (QDDatePicker *p : {pane.startTimePicker(), pane.endTimePicker()})
        EXPECT_GE(p->minimumWidth(), p->fontMetrics().horizontalAdvance(QDDatePicker::noDateString()) + 10);
}

TEST_F(TaskTimeChooserTest, theCompletedDateAndItsRow)
{
    TaskTimeChooser pane;
    const double closed = pane.heightConstraint()->constant();
    EXPECT_FALSE(pane.isCompletedDateRowShown());
    pane.setCompletedDate(paris(30, 10, 30));
    EXPECT_TRUE(pane.isCompletedDateRowShown());
    EXPECT_EQ(pane.completedTimePickerDate(), paris(30, 10, 30));
    const double open = pane.heightConstraint()->constant();
    EXPECT_GT(open, closed);
    pane.showCompletedDateRow(true);
    EXPECT_EQ(pane.heightConstraint()->constant(), open);

    // A time moves the date's time; nil clears both and the row stays.
    pane.setCompletedTimePickerDate(paris(1, 14, 5));
    EXPECT_EQ(pane.completedDate(), paris(30, 14, 5));
    pane.setCompletedTimePickerDate(QDateTime());
    EXPECT_FALSE(pane.completedDate().isValid());
    EXPECT_TRUE(pane.isCompletedDateRowShown());
    pane.showCompletedDateRow(false);
    EXPECT_EQ(pane.heightConstraint()->constant(), closed);

    // A time without a date: today at that time.
    pane.setCompletedTimePickerDate(paris(1, 7, 45));
    const QDateTime today = QDateTime::currentDateTime().toTimeZone(kParis);
    EXPECT_EQ(pane.completedDate(), QDateTime(today.date(), QTime(7, 45), kParis));
    EXPECT_TRUE(pane.isCompletedDateRowShown());
}

// Each time picker is empty exactly while its date has no time: the flags show in the pickers,
// a refresh from the values keeps an empty picker empty, and the user emptying or filling one
// sets its flag and puts the date where it belongs.
TEST_F(TaskTimeChooserTest, theTimePickersShowAndSetTheTimeFlags)
{
    struct Row {
        const char *name;
        bool start;   // the start time picker, else the due one
        QDateTime emptied;   // the date once the picker is emptied
    };
    const Row rows[] = {
        {"start", true, paris(30, 0, 0)},
        {"due", false, paris(30, 23, 59, 59)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TaskTimeChooser pane;
        pane.setEndDate(paris(30, 17, 0));
        pane.setStartDate(paris(30, 9, 0));
        QDDatePicker *picker = r.start ? pane.startTimePicker() : pane.endTimePicker();
        const auto date = [&] { return r.start ? pane.startDate() : pane.endDate(); };
        const auto includesTime = [&] { return r.start ? pane.startDateIncludesTime() : pane.endDateIncludesTime(); };
        const auto setIncludesTime = [&](bool on) {
            r.start ? pane.setStartDateIncludesTime(on) : pane.setEndDateIncludesTime(on);
        };
        const auto pickerDate = [&] { return r.start ? pane.startTimePickerDate() : pane.dueTimePickerDate(); };

        // Flag -> picker, and a refresh from a new date keeps the empty picker empty.
        setIncludesTime(false);
        EXPECT_TRUE(picker->isNoDate());
        EXPECT_FALSE(picker->isHidden());
        r.start ? pane.setStartDate(paris(29, 0, 0)) : pane.setEndDate(paris(31, 23, 59, 59));
        EXPECT_TRUE(picker->isNoDate());
        EXPECT_FALSE(includesTime());
        setIncludesTime(true);
        EXPECT_FALSE(picker->isNoDate());
        r.start ? pane.setStartDate(paris(30, 9, 0)) : pane.setEndDate(paris(30, 17, 0));

        // The user empties the picker: no time, the date at its day's start or end.
        picker->setDateValue(QDateTime());
        EXPECT_FALSE(includesTime());
        EXPECT_EQ(date(), r.emptied);
        EXPECT_FALSE(pickerDate().isValid());
        EXPECT_TRUE(picker->isNoDate());

        // ... and fills it again with a time (of another day, with seconds): the date keeps its
        // day and takes the time in whole minutes.
        picker->setDateValue(paris(12, 14, 30, 20));
        EXPECT_TRUE(includesTime());
        EXPECT_FALSE(picker->isNoDate());
        EXPECT_EQ(pickerDate(), paris(12, 14, 30));
        EXPECT_EQ(date(), paris(30, 14, 30));
    }
}

TEST_F(TaskTimeChooserTest, theTimePickerDatesMoveTheirDates)
{
    TaskTimeChooser pane;
    pane.setEndDate(paris(30, 17, 0));
    pane.setStartDate(paris(30, 9, 0));
    pane.setDueTimePickerDate(paris(2, 18, 45, 30));
    EXPECT_EQ(pane.endDate(), paris(30, 18, 45));
    // Cleared: the day's own end even while the flag is still on, and its start for the start.
    pane.setDueTimePickerDate(QDateTime());
    EXPECT_EQ(pane.endDate(), paris(30, 23, 59, 59));
    pane.setStartTimePickerDate(QDateTime());
    EXPECT_EQ(pane.startDate(), paris(30, 0, 0));
    pane.setStartTimePickerDate(paris(3, 8, 10));
    EXPECT_EQ(pane.startDate(), paris(30, 8, 10));
    // The kept time again after the start moved elsewhere: the start takes it.
    pane.setStartDate(paris(30, 10, 0));
    pane.startTimePicker()->setDateValue(paris(30, 8, 10));
    EXPECT_EQ(pane.startDate(), paris(30, 8, 10));
    // A start later than the due date moves it, and the due picker follows.
    pane.setDueTimePickerDate(paris(30, 17, 0));
    pane.setStartDate(paris(31, 9, 0));
    EXPECT_EQ(pane.dueTimePickerDate(), paris(31, 17, 0));
}

TEST_F(TaskTimeChooserTest, theStartPickerMovesTheStartAloneAndAClosingEditorStopsTheFlags)
{
    TaskTimeChooser pane;
    pane.setEndDate(paris(30, 17, 0));
    pane.setStartDate(paris(30, 9, 0));
    // The event pane keeps the duration; a task's due date stays.
    pane.startDatePicker()->setDateValue(paris(28, 9, 0));
    EXPECT_EQ(pane.startDate(), paris(28, 9, 0));
    EXPECT_EQ(pane.endDate(), paris(30, 17, 0));

    pane.parentEditorIsClosing();
    pane.endTimePicker()->setDateValue(QDateTime());
    EXPECT_TRUE(pane.endDateIncludesTime());
}

} // namespace

} // namespace task_time_chooser_test
