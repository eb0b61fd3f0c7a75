// The alarm rows: how an offset row shows and reads offsets, the all-day row's days and time of day
// in the default zone (a day without an hour of its own included), the count field's visibility,
// the buttons and which messages reach the host.
#include "editors/AlarmRows.h"

#include "editors/QDDatePicker.h"
#include "foundation/dates/DateValue.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Logs each message by name in the order it arrives. It does not record which row sent it.
class RecordingHost : public AlarmRowDelegate {
public:
    void addAlarmRow() override { calls << u"add"_s; }
    void removeAlarmRow(AlarmRowView *) override { calls << u"remove"_s; }
    void alarmValueChanged(AlarmRowView *) override { calls << u"changed"_s; }
    void toggleAlarmRowTypes(AlarmRowView *) override { calls << u"toggle"_s; }
    QStringList calls;
};

// Answers only one message; the rows send the others to nobody.
class AddOnlyHost : public AlarmRowDelegate {
public:
    void addAlarmRow() override { ++adds; }
    int adds = 0;
};

// Acts as a user's choice. Qt emits activated only for user interaction, not for setCurrentIndex,
// so the signal is sent by hand. The tag is the item's data, not its position in the list.
void chooseTag(QComboBox *popUp, int tag)
{
    popUp->setCurrentIndex(popUp->findData(tag));
    emit popUp->activated(popUp->currentIndex());
}

// One offset in seconds with the unit tag and count it should show. A positive offset lies before
// the event and a negative one after it.
struct Shown {
    double seconds;
    int tag;
    const char *count;
};

TEST(AlarmRowsTest, AnOffsetRowShowsTheLargestUnitThatFits)
{
    // Tags 10, 11 and 12 are minutes, hours and days before; 13, 14 and 15 are the same units
    // after. One whole hour or day still shows in the smaller unit, so 3600 is 60 minutes and
    // 86400 is 24 hours, while 172800 becomes 2 days.
    const Shown table[] = {
        {0, 10, "0"},        {3600, 10, "60"},   {7200, 11, "2"},      {86400, 11, "24"},   {172800, 12, "2"},
        {90000, 11, "25"},   {5400, 11, "1.5"},  {-5400, 13, "90"},    {-172800, 15, "2"},  {-7200, 14, "2"},
    };
    RelativeAlarmRowView row;
    RecordingHost host;
    row.setDelegate(&host);
    for (const Shown &s : table) {
        row.setRelativeAlarmTrigger(s.seconds);
        EXPECT_EQ(row.selectedTag(), s.tag) << s.seconds;
        EXPECT_EQ(row.textField()->text(), QString::fromLatin1(s.count)) << s.seconds;
        // The fractional count is left out of the round trip, because reading takes only the whole
        // leading number: 1.5 hours reads back as 3600, not 5400.
        if (s.count != u"1.5"_s) {
            EXPECT_EQ(row.relativeTrigger(), s.seconds) << s.seconds;
        }
    }
    // Setting a value tells nobody.
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(AlarmRowsTest, ACountReadsItsWholeLeadingNumberInCLocaleDigits)
{
    RelativeAlarmRowView row;
    row.setRelativeAlarmTrigger(7200);
    // The 7200 set above leaves the unit at hours, so 7 reads as 7 * 3600 = 25200. Leading space
    // and trailing words are ignored, and text without a leading ASCII digit counts as 0, as the
    // Arabic-Indic three shows.
    const std::pair<const char *, double> table[] = {
        {"1.5", 3600}, {"1,5", 3600}, {"abc", 0}, {"7", 25200}, {" 3 hours", 10800}, {"", 0}, {"\u0663", 0}};
    for (const auto &[text, seconds] : table) {
        row.textField()->setText(QString::fromUtf8(text));
        EXPECT_EQ(row.relativeTrigger(), seconds) << text;
    }
    row.textField()->setText(u"7"_s);
    chooseTag(row.timeUnitPopup(), 13);
    // The count stays positive in the field and the unit supplies the sign: 7 minutes after is 7 *
    // -60 = -420.
    EXPECT_EQ(row.relativeTrigger(), -420);
    // Tag 16 switches the row's type and tag 17 means on the day itself, so neither has a length
    // in seconds.
    EXPECT_EQ(AlarmUnitTag::secondsPerUnit(16), 0);
    EXPECT_EQ(AlarmUnitTag::secondsPerUnit(17), 0);
}

TEST(AlarmRowsTest, UserChangesButtonsAndTheSwitchReachTheHost)
{
    RecordingHost host;
    RelativeAlarmRowView row;
    row.setDelegate(&host);
    row.setRelativeAlarmTrigger(900);
    // One typed character gives one change message, and the unit chosen next gives the second.
    QTest::keyClicks(row.textField(), u"5"_s);
    chooseTag(row.timeUnitPopup(), 11);
    // Choosing tag 16 sends only the toggle message, with no value change beside it.
    chooseTag(row.timeUnitPopup(), 16);
    row.plusButton()->click();
    row.minusButton()->click();
    EXPECT_EQ(host.calls, (QStringList{u"changed"_s, u"changed"_s, u"toggle"_s, u"add"_s, u"remove"_s}));

    // A hidden plus button has no image and is disabled.
    row.setPlusButtonIsHidden(true);
    EXPECT_TRUE(row.plusButtonIsHidden());
    EXPECT_TRUE(row.plusButton()->icon().isNull());
    EXPECT_FALSE(row.plusButton()->isEnabled());
    row.setPlusButtonIsHidden(false);
    EXPECT_FALSE(row.plusButtonIsHidden());
    EXPECT_FALSE(row.plusButton()->icon().isNull());

    // The none button adds as the plus button does; a host without the other messages is fine.
    AddOnlyHost adds;
    NoAlarmsAlarmRow none;
    none.setDelegate(&adds);
    none.noneButton()->click();
    none.plusButton()->click();
    EXPECT_EQ(adds.adds, 2);
    row.setDelegate(&adds);
    row.minusButton()->click();
    chooseTag(row.timeUnitPopup(), 16);
    // The row now talks to a host that answers only the add message, so its remove and toggle
    // requests leave the count at 2.
    EXPECT_EQ(adds.adds, 2);

    AbsoluteAlarmRowView date;
    date.setDelegate(&host);
    host.calls.clear();
    date.setAbsoluteAlarmTrigger(QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC));
    EXPECT_TRUE(host.calls.isEmpty());
    // Two QDateTime values are equal when they name the same instant, so this holds whatever zone
    // the picker works in.
    EXPECT_EQ(date.absoluteTrigger(), QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC));
    // A change in the picker itself is reported, unlike the trigger set from code above.
    date.datePicker()->setDateTime(date.datePicker()->dateTime().addDays(1));
    EXPECT_EQ(host.calls, QStringList{u"changed"_s});

    EXPECT_EQ(row.sizeHint(), QSize(185, 22));
    EXPECT_EQ(none.sizeHint(), QSize(185, 22));
    EXPECT_EQ(AllDayRelativeAlarmRowView().sizeHint(), QSize(185, 44));
}

// An all-day offset is counted from midnight of the reference day, so these tests need a fixed
// zone. The pin is a member of the fixture and therefore covers the whole test body.
class AllDayRowTest : public ::testing::Test {
protected:
    // Midnight at the start of a day in Paris.
    static QDateTime parisMidnight(int y, int m, int d)
    {
        return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Paris"));
    }
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
};

TEST_F(AllDayRowTest, DaysBeforeOrAfterOrOnTheDayAtATimeOfDayInTheDefaultZone)
{
    AllDayRelativeAlarmRowView row;
    row.setReferenceDate(parisMidnight(2027, 1, 12));
    // A negative offset lies after midnight: 28800 seconds are 8 hours, so the alarm is at 08:00
    // on the day itself and no day count is needed.
    row.setRelativeAlarmTrigger(-28800);
    EXPECT_EQ(row.selectedTag(), 17);
    EXPECT_TRUE(row.textField()->isHidden());
    // With the count hidden, the unit pop-up's constraint shrinks to 2. It returns to the loaded
    // constant when the count shows again.
    EXPECT_EQ(row.timeUnitConstraint()->constant(), 2);
    EXPECT_EQ(row.timePicker()->dateValue().toTimeZone(QTimeZone("Europe/Paris")).time(), QTime(8, 0));
    EXPECT_EQ(row.relativeTrigger(), -28800);

    // 54000 seconds are 15 hours before midnight, which is 09:00 on the previous day. The row
    // therefore shows 1 day before at 9:00.
    row.setRelativeAlarmTrigger(54000);
    EXPECT_EQ(row.selectedTag(), 12);
    EXPECT_EQ(row.textField()->text(), u"1"_s);
    EXPECT_FALSE(row.textField()->isHidden());
    EXPECT_EQ(row.timeUnitConstraint()->constant(), row.loadedConstraintConstant());
    EXPECT_EQ(row.timePicker()->dateValue().toTimeZone(QTimeZone("Europe/Paris")).time(), QTime(9, 0));
    EXPECT_EQ(row.relativeTrigger(), 54000);

    // Two days after, at 10:00.
    row.setRelativeAlarmTrigger(-(2 * 86400 + 36000));
    EXPECT_EQ(row.selectedTag(), 15);
    EXPECT_EQ(row.textField()->text(), u"2"_s);
    // Reading puts the two parts together again: 2 days after plus 10 hours gives 208800 seconds
    // past midnight.
    EXPECT_EQ(row.relativeTrigger(), -(2 * 86400 + 36000));
}

TEST_F(AllDayRowTest, OnTheDayOfTheSpringChangeNineOClockIsEightHoursAfterMidnight)
{
    // 31 March 2024: the clocks in Paris go from 02:00 to 03:00.
    AllDayRelativeAlarmRowView row;
    row.setReferenceDate(parisMidnight(2024, 3, 31));
    row.setRelativeAlarmTrigger(-28800);
    EXPECT_EQ(row.selectedTag(), 17);
    // Two hours after midnight the clock jumps to 03:00, and the remaining six hours lead to
    // 09:00. Adding 8 hours to the wall clock would give 08:00.
    EXPECT_EQ(row.timePicker()->dateValue().toTimeZone(QTimeZone("Europe/Paris")).time(), QTime(9, 0));
    EXPECT_EQ(row.relativeTrigger(), -28800);
    // The day is read in the program's zone, not the system's.
    km::test::TimeZonePin newYork{u"America/New_York"_s};
    // Midnight in Paris is still the evening of 30 March in New York, so the same controls now
    // give another offset.
    EXPECT_NE(row.relativeTrigger(), -28800);
}

TEST_F(AllDayRowTest, LeavingOnTheDayShowsTheCountAgainAndFocusesIt)
{
    QWidget window;
    auto *row = new AllDayRelativeAlarmRowView(&window);
    RecordingHost host;
    row->setDelegate(&host);
    row->setReferenceDate(parisMidnight(2027, 1, 12));
    row->setRelativeAlarmTrigger(54000);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // On the day: the count hides (animated) and the time picker takes the focus.
    QSignalSpy adjusted(row, &AllDayRelativeAlarmRowView::countFieldAdjusted);
    chooseTag(row->timeUnitPopup(), 17);
    // The host hears of the change at once, while the animation is still running.
    EXPECT_EQ(host.calls, QStringList{u"changed"_s});
    EXPECT_TRUE(row->isAnimating());
    ASSERT_TRUE(adjusted.wait(60000));
    EXPECT_TRUE(row->textField()->isHidden());
    EXPECT_EQ(row->timeUnitConstraint()->constant(), 2);
    EXPECT_TRUE(row->timePicker()->hasFocus());

    // Days before again: the count it held shows and has the focus.
    chooseTag(row->timeUnitPopup(), 12);
    ASSERT_TRUE(adjusted.wait(60000));
    EXPECT_FALSE(row->textField()->isHidden());
    // The hidden field keeps its text, so the count from the 54000 set earlier is there again.
    EXPECT_EQ(row->textField()->text(), u"1"_s);
    EXPECT_TRUE(row->textField()->hasFocus());
    EXPECT_EQ(row->timeUnitConstraint()->constant(), row->loadedConstraintConstant());
    chooseTag(row->timeUnitPopup(), 16);
    EXPECT_EQ(host.calls.last(), u"toggle"_s);
}

TEST(AlarmRowsTest, TheInterfaceFileHoldsOneRowOfEachValueKindAndTheFactoryKeepsTheWantedOne)
{
    RecordingHost host;
    // The rows come back as plain pointers that the caller must delete. The row for no alarms is
    // not among them, though the factory loop below can make it.
    const QList<AlarmRowView *> rows = loadAlarmRowView(&host);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->kind(), AlarmRowView::Kind::Absolute);
    EXPECT_EQ(rows[1]->kind(), AlarmRowView::Kind::Relative);
    EXPECT_EQ(rows[2]->kind(), AlarmRowView::Kind::AllDayRelative);
    for (AlarmRowView *row : rows) {
        EXPECT_EQ(row->delegate(), &host);
        delete row;
    }
    for (auto kind : {AlarmRowView::Kind::NoAlarms, AlarmRowView::Kind::Absolute, AlarmRowView::Kind::Relative,
                      AlarmRowView::Kind::AllDayRelative}) {
        std::unique_ptr<AlarmRowView> row(makeAlarmRowOfKind(kind));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->kind(), kind);
    }
}

} // namespace

#include "editors/EditorServices.h"
#include "editors/ExpandedDatePicker.h"

namespace {

TEST(AlarmRowsTest, TheEditorsStartUpStepGivesTheTimePanesRealRowsAndTheExpandedPicker)
{
    // The factories are static and shared by the whole test program. Clearing this one first
    // proves that registerServices installs it, and both are cleared at the end so later tests do
    // not inherit them.
    AlarmRowView::setFactory({});
    EditorServices::registerServices();
    ASSERT_TRUE(AlarmRowView::factory());
    std::unique_ptr<AlarmRowView> row(AlarmRowView::factory()(AlarmRowView::Kind::Relative));
    EXPECT_NE(dynamic_cast<RelativeAlarmRowView *>(row.get()), nullptr);
    ASSERT_TRUE(ExpandedDatePickerWindow::factory());
    const auto window = ExpandedDatePickerWindow::factory()(QRect(0, 0, 115, 30), QDDatePicker::HourMinuteElements, false);
    EXPECT_NE(dynamic_cast<QDDatePickerExpandedWindow *>(window.get()), nullptr);
    AlarmRowView::setFactory({});
    ExpandedDatePickerWindow::setFactory({});
}

} // namespace
