// The template time pane: the duration in the interval picker (largest dividing unit, truncated),
// the end from the picker, the hour a first start gives, all-day within one day, and no alarms or
// repeat end.
#include "editors/TemplateEventTimeChooser.h"

#include "editors/SubEditorFactory.h"
#include "foundation/IntervalPicker.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace template_event_time_chooser_test {

using namespace Qt::StringLiterals;

namespace {

// Turns a Paris wall clock reading into a UTC instant. QDateTime compares instants, so the tests
// can hold it against a pane value in whatever zone that value carries. For example 09:00 on 21
// May 2024 is 07:00 UTC, as Paris is two hours ahead in summer.
QDateTime paris(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Paris")).toUTC();
}

class TemplatePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override { km::test::ScriptedPrompter::uninstall(); }
    void activate()
    {
        pane.viewWillBecomeActive();
        pane.viewBecameActive();
    }
    // Declared before the pane, so the local zone is pinned when the pane is constructed and stays
    // pinned until it is gone. SetUp runs after both, so the pane already exists when the defaults
    // are registered.
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    TemplateEventTimeChooser pane;
};

TEST_F(TemplatePaneTest, TheDurationShowsInTheLargestUnitThatDividesIt)
{
    // Worked through: 5400 s is no whole number of hours, so it reads as 90 minutes; 7200 s is 2
    // hours, unit 2; 14 days divide into 2 weeks, unit 4. 61.5 minutes lose their half and read
    // 61. Zero divides by every unit, so the largest one wins.
    struct Case {
        double seconds;
        long long amount;
        int unit;
    };
    const Case table[] = {{5400, 90, 1},      {7200, 2, 2},          {172800, 2, 3},
                          {14 * 86400, 2, 4}, {61.5 * 60, 61, 1},    {0, 0, 4}};
    const QDateTime start = paris(2024, 5, 21, 9, 0);
    pane.setStartDate(start);
    for (const Case &c : table) {
        pane.setEndDate(start.addMSecs(qint64(c.seconds * 1000)));
        EXPECT_EQ(pane.intervalPicker()->amount(), c.amount) << c.seconds;
        EXPECT_EQ(pane.intervalPicker()->unit(), c.unit) << c.seconds;
        EXPECT_TRUE(pane.intervalPicker()->includeHours());
    }
}

TEST_F(TemplatePaneTest, AFirstStartGivesAnHourAndThePickerSetsTheEnd)
{
    // Activated with no start, the pane has nothing to measure from, and the picker stays disabled
    // until a start arrives.
    activate();
    EXPECT_FALSE(pane.intervalPicker()->isEnabled());
    const QDateTime start = paris(2024, 5, 21, 9, 0);
    pane.setStartDate(start);
    EXPECT_TRUE(pane.intervalPicker()->isEnabled());
    EXPECT_EQ(pane.endDate(), start.addSecs(3600));
    EXPECT_EQ(pane.intervalPicker()->amount(), 1);
    EXPECT_EQ(pane.intervalPicker()->unit(), int(IntervalPicker::Hours));

    // The user picks 3 hours.
    QComboBox *unit = pane.intervalPicker()->unitPopUp();
    pane.intervalPicker()->amountField()->setValue(3);
    EXPECT_EQ(pane.endDate(), start.addSecs(10800));
    // setCurrentIndex doesn't emit activated, which Qt keeps for a user's choice, so the test
    // emits it. The amount 3 stays and changes its meaning: 3 minutes, 180 s.
    unit->setCurrentIndex(unit->findData(int(IntervalPicker::Minutes)));
    emit unit->activated(unit->currentIndex());
    EXPECT_EQ(pane.endDate(), start.addSecs(180));
}

TEST_F(TemplatePaneTest, AllDayWithinOneDayLastsADay)
{
    pane.setStartDate(paris(2024, 5, 21, 9, 0));
    pane.setEndDate(paris(2024, 5, 21, 10, 0));
    activate();
    pane.setIsAllDay(true);
    EXPECT_EQ(pane.startDate(), paris(2024, 5, 21, 0, 0));
    // From midnight on the 21st to the last second of the 22nd is 172799 s, one whole day and a
    // remainder, so the picker shows 1.
    EXPECT_EQ(pane.endDate(), paris(2024, 5, 22, 23, 59, 59));
    EXPECT_EQ(pane.intervalPicker()->amount(), 1);
    EXPECT_EQ(pane.intervalPicker()->unit(), int(IntervalPicker::Days));
    EXPECT_FALSE(pane.intervalPicker()->includeHours());
    EXPECT_FALSE(pane.intervalPicker()->includeMinutes());

    // Two days from the picker end at 23:59:59 of the second day after the start; still 2 days.
    pane.intervalPicker()->amountField()->setValue(2);
    EXPECT_EQ(pane.endDate(), paris(2024, 5, 23, 23, 59, 59));
    pane.setEndDate(pane.endDate());
    EXPECT_EQ(pane.intervalPicker()->amount(), 2);
}

TEST_F(TemplatePaneTest, NoAlarmsNoRepeatEndAndTheFactoryMakesItOncePinned)
{
    pane.setStartDate(paris(2024, 5, 21, 9, 0));
    activate();
    pane.addAlarmRow();
    EXPECT_TRUE(pane.alarmViews().isEmpty());
    EXPECT_TRUE(pane.alarms().isEmpty());
    EXPECT_FALSE(pane.isShowingEndRepeatOption());
    // In the plain time chooser item 2 repeats weekly and brings up the end row. Here the row has
    // to stay hidden although a repeat was chosen.
    pane.recurrenceMenuSelectionChanged(2);
    EXPECT_FALSE(pane.isShowingEndRepeatOption());
    EXPECT_TRUE(pane.endRecurrencePicker()->isHidden());

    SubEditorFactory factory;
    SubEditorViewController *made = factory.templateEventTimeChooser();
    ASSERT_NE(dynamic_cast<TemplateEventTimeChooser *>(made), nullptr);
    EXPECT_EQ(made->pinToPosition(), 1);
    // The factory hands out the same pane again, so values set through one pointer show through
    // the other.
    EXPECT_EQ(factory.templateEventTimeChooser(), made);
}

} // namespace

} // namespace template_event_time_chooser_test
