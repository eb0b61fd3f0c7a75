// The custom repeat editor: the pickers' lists to and from their buttons and pop-ups, the
// container's heights, a planted control of the wrong kind, the defaults from the start date, the
// saves by frequency, the interval, Cancel, Return and Escape, and the overlay on its window.
#include "editors/CustomRecurrence.h"

#include "support/LoggedLines.h"
#include "support/TimeZonePin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives null when the tag is missing or belongs to something that isn't a button. The tests use
// the result unchecked, so they must pass a tag that exists. Tags are 100 plus the number: 102 is
// Monday, 117 the 17th, 112 December.
QAbstractButton *buttonAt(KMDCustomRecurrencePicker *p, int tag) { return qobject_cast<QAbstractButton *>(p->viewWithTag(tag)); }

// Setting the index from code doesn't emit activated, which Qt keeps for user choices, so it is
// emitted by hand. The tag must be in the list: findData gives -1 otherwise, which clears the
// selection.
void choose(QComboBox *popUp, int tag)
{
    popUp->setCurrentIndex(popUp->findData(tag));
    emit popUp->activated(popUp->currentIndex());
}

// Builds one entry of an nth-weekday list. Weekdays run from 1 for Sunday to 7 for Saturday, so
// nth(4, 3) is the third Wednesday.
QVariantMap nth(int weekday, int week) { return {{u"dayOfTheWeek"_s, weekday}, {u"weekNumber"_s, week}}; }

TEST(RecurrencePickersTest, ButtonsReadInTagOrderWhateverTheClickOrder)
{
    KMDCustomWeeklyRecurrencePicker weekly;
    buttonAt(&weekly, 106)->click(); // Friday
    buttonAt(&weekly, 102)->click(); // Monday
    // Friday was clicked first, yet Monday's 2 comes before Friday's 6: the list follows the tags
    // and not the clicks.
    EXPECT_EQ(weekly.recurrenceDaysOfTheWeek(), (QVariantList{2, 6}));
    EXPECT_EQ(weekly.tagGroup()->button(106), buttonAt(&weekly, 106));
    weekly.setRecurrenceDaysOfTheWeek({1, 7});
    weekly.updateInterfaceToReflectState();
    for (int tag = 101; tag <= 107; ++tag)
        EXPECT_EQ(buttonAt(&weekly, tag)->isChecked(), tag == 101 || tag == 107) << tag;
    buttonAt(&weekly, 101)->click();
    buttonAt(&weekly, 107)->click();
    // The last checked day can be switched off too, which leaves an empty list.
    EXPECT_EQ(weekly.recurrenceDaysOfTheWeek(), QVariantList{});
}

TEST(RecurrencePickersTest, NthItemsGiveOneEntryPerWeekdayOfTheDayKind)
{
    KMDCustomMonthlyRecurrencePicker monthly;
    choose(monthly.nthQualifierField(), 2);
    // Tags from 100 up name a kind of day and not one weekday. 102 stands for Sunday and Saturday,
    // so one choice gives two entries with the same week number; 101 below gives the five from
    // Monday to Friday.
    choose(monthly.nthDayField(), 102);
    EXPECT_TRUE(monthly.interfaceIsUsingNthWeekdayRule());
    EXPECT_EQ(monthly.nthWeekDaysOfTheMonth().toList(), (QVariantList{nth(1, 2), nth(7, 2)}));
    EXPECT_TRUE(monthly.recurrenceDaysOfTheMonth().isEmpty());
    choose(monthly.nthDayField(), 101);
    EXPECT_EQ(monthly.nthWeekDaysOfTheMonth().toList(), (QVariantList{nth(2, 2), nth(3, 2), nth(4, 2), nth(5, 2), nth(6, 2)}));
    choose(monthly.nthQualifierField(), -1);
    choose(monthly.nthDayField(), 4);
    EXPECT_EQ(monthly.nthWeekDaysOfTheMonth().toList(), QVariantList{nth(4, -1)});

    // A day click under the nth radio switches to the days and keeps only them.
    buttonAt(&monthly, 117)->click();
    EXPECT_FALSE(monthly.interfaceIsUsingNthWeekdayRule());
    EXPECT_EQ(monthly.recurrenceDaysOfTheMonth(), QVariantList{17});
    monthly.monthlyRecurrenceTypeChanged();
    // The rule not in use is an invalid QVariant, which a caller can tell from an empty list.
    EXPECT_FALSE(monthly.nthWeekDaysOfTheMonth().isValid());
}

TEST(RecurrencePickersTest, ShowingNthSetsSelectsTheWeekAndTheDayKind)
{
    struct Case {
        QVariantList set;
        int week, day;
    };
    // The reverse of the test above: the set of weekdays decides the kind. Two entries for 1 and 7
    // show as 102, all seven as 100, and a single weekday shows as its own number, here 5 for
    // Thursday.
    const Case table[] = {
        {{nth(2, 1), nth(3, 1), nth(4, 1), nth(5, 1), nth(6, 1)}, 1, 101},
        {{nth(1, 2), nth(7, 2)}, 2, 102},
        {{nth(1, 3), nth(2, 3), nth(3, 3), nth(4, 3), nth(5, 3), nth(6, 3), nth(7, 3)}, 3, 100},
        {{nth(5, -1)}, -1, 5},
    };
    for (const Case &c : table) {
        // Each row gets a new picker, so a selection left by the row before can't make it pass.
        KMDCustomMonthlyRecurrencePicker monthly;
        monthly.setNthWeekDaysOfTheMonth(c.set);
        monthly.updateInterfaceToReflectState();
        EXPECT_TRUE(monthly.interfaceIsUsingNthWeekdayRule());
        EXPECT_EQ(monthly.nthQualifierField()->currentData().toInt(), c.week);
        EXPECT_EQ(monthly.nthDayField()->currentData().toInt(), c.day);
    }
    // Monday and Wednesday match no kind: the day pop-up keeps its selection.
    KMDCustomMonthlyRecurrencePicker monthly;
    // Picked beforehand so that a selection left alone can be told from one that was reset.
    choose(monthly.nthDayField(), 6);
    monthly.setNthWeekDaysOfTheMonth(QVariantList{nth(2, 1), nth(4, 1)});
    monthly.updateInterfaceToReflectState();
    EXPECT_EQ(monthly.nthDayField()->currentData().toInt(), 6);

    // The yearly box follows the nth rule; its pop-ups turn it on.
    KMDCustomYearlyRecurrencePicker yearly;
    EXPECT_FALSE(yearly.interfaceIsUsingNthWeekdayRule());
    yearly.setNthWeekDaysOfTheMonth(QVariantList{nth(1, 2), nth(7, 2)});
    yearly.setRecurrenceMonthsOfTheYear({3, 12});
    yearly.updateInterfaceToReflectState();
    EXPECT_TRUE(yearly.nthDayCheckbox()->isChecked());
    EXPECT_EQ(yearly.nthDayField()->currentData().toInt(), 102);
    EXPECT_TRUE(buttonAt(&yearly, 103)->isChecked());
    EXPECT_TRUE(buttonAt(&yearly, 112)->isChecked());
    // Unticking the box drops the nth rule but leaves the months as they were.
    yearly.nthDayCheckbox()->click();
    EXPECT_FALSE(yearly.nthWeekDaysOfTheMonth().isValid());
    EXPECT_EQ(yearly.recurrenceMonthsOfTheYear(), (QVariantList{3, 12}));
    choose(yearly.nthDayField(), 3);
    EXPECT_TRUE(yearly.nthDayCheckbox()->isChecked());
    // Only the day was picked, so the week is still the 2 from the list set earlier.
    EXPECT_EQ(yearly.nthWeekDaysOfTheMonth().toList(), QVariantList{nth(3, 2)});
}

TEST(RecurrencePickersTest, TheContainerIsAsTallAsItsPickerAndAPlantedLabelIsSkipped)
{
    KMDCustomRecurrenceView view;
    EXPECT_EQ(view.intrinsicContentSize(), QSize(210, 135));
    // The pickers are children of the view, which deletes them. The bare container is 135 high;
    // showing one picker raises that to the height beside it, for example 135 + 40 = 175 for the
    // daily one.
    const std::pair<KMDCustomRecurrencePicker *, int> pickers[] = {
        {new KMDCustomDailyRecurrencePicker(&view), 175}, {new KMDCustomWeeklyRecurrencePicker(&view), 215},
        {new KMDCustomMonthlyRecurrencePicker(&view), 377}, {new KMDCustomYearlyRecurrencePicker(&view), 363}};
    // All are hidden first, so each height below comes from a single visible picker.
    for (const auto &[p, _] : pickers)
        p->hide();
    for (const auto &[p, height] : pickers) {
        p->show();
        EXPECT_EQ(view.intrinsicContentSize().height(), height);
        EXPECT_TRUE(KMDCustomRecurrenceView::_viewIsCustomRecurrencePicker(p));
        p->hide();
    }
    EXPECT_FALSE(KMDCustomRecurrenceView::_viewIsCustomRecurrencePicker(&view));

    KMDCustomWeeklyRecurrencePicker weekly;
    // The real button has to go first, or the tag lookup could find it instead of the label that
    // takes over its tag.
    delete weekly.viewWithTag(105);
    auto *planted = new QLabel(&weekly);
    planted->setProperty("tag", 105);
    QTemporaryDir logs;
    // The click happens inside the callback, because the lines wanted are those logged while it
    // runs.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"pickers"_s, [&] {
        buttonAt(&weekly, 102)->click();
    });
    // The label costs the picker nothing but its own day: Monday is still read.
    EXPECT_EQ(weekly.recurrenceDaysOfTheWeek(), QVariantList{2});
    ASSERT_EQ(lines.filter(u"Found unexpected view type (QLabel) with tag 105"_s).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(u"Found unexpected"_s).first().contains(u"dowButtonPressed"_s));
}

class RecordingDelegate : public KMDCustomRecurrencePickerDelegate {
public:
    void customRecurrencePickerDidSave(CustomRecurrenceEditor *) override { ++saves; }
    void customRecurrencePickerDidCancel(CustomRecurrenceEditor *) override { ++cancels; }
    int saves = 0, cancels = 0;
};

class CustomEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editorWindow.setGeometry(100, 100, 600, 700);
        editorWindow.show();
        controller.setDelegate(&delegate);
        controller.setCenterPoint(editorWindow.geometry().center());
        // Wednesday 17 March 2027.
        controller.setReferenceDate(QDateTime(QDate(2027, 3, 17), QTime(10, 0), QTimeZone("Europe/Paris")));
        controller.setFrameTrackingWindow(&editorWindow);
    }
    // Members are built in this order and destroyed in reverse. The time zone is therefore pinned
    // before the window and the controller exist, and the controller goes before the delegate and
    // the window it was given.
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
    QWidget editorWindow;
    RecordingDelegate delegate;
    KMDCustomRecurrenceRuleController controller;
};

TEST_F(CustomEditorTest, DefaultsComeFromTheStartDate)
{
    controller.setupEditorWithDefaultValues();
    EXPECT_EQ(controller.recurrenceType(), 1);
    EXPECT_EQ(controller.interval(), 1);
    EXPECT_EQ(controller.frequencyPopup()->currentIndex(), 1);
    EXPECT_EQ(controller.shownPicker(), controller.weeklyView());
    // The start date is a Wednesday, weekday 4, hence tag 104.
    EXPECT_TRUE(buttonAt(controller.weeklyView(), 104)->isChecked());

    controller.frequencyChanged(2);
    EXPECT_EQ(controller.shownPicker(), controller.monthlyView());
    EXPECT_FALSE(controller.monthlyView()->interfaceIsUsingNthWeekdayRule());
    EXPECT_TRUE(buttonAt(controller.monthlyView(), 117)->isChecked());
    // The 17th falls in the days 15 to 21, so it is the third Wednesday: week 3, weekday 4. The
    // pop-ups are prepared this way even though the plain day list is the rule in force.
    EXPECT_EQ(controller.monthlyView()->nthQualifierField()->currentData().toInt(), 3);
    EXPECT_EQ(controller.monthlyView()->nthDayField()->currentData().toInt(), 4);

    controller.frequencyChanged(3);
    EXPECT_TRUE(buttonAt(controller.yearlyView(), 103)->isChecked());
    EXPECT_FALSE(controller.yearlyView()->nthDayCheckbox()->isChecked());

    // The overlay sits on the editor window, centred on it.
    FrameTrackingWindow *w = controller.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &editorWindow);
    EXPECT_EQ(w->geometry().width(), 210);
    // The window follows the picker's height: at once when opened, animated on a swap.
    KMDCustomRecurrenceRuleController fresh;
    fresh.setupEditorWithDefaultValues();
    EXPECT_EQ(fresh.window()->height(), 215);
    fresh.frequencyChanged(2);
    // Still short of the full height right after the swap, which shows that the change is
    // animated. The wait below ends as soon as 377 is reached; its minute is just an upper limit.
    EXPECT_LT(fresh.window()->height(), 377);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.window()->height() == 377; }, 60000));
    // 105 is half the overlay's width of 210, so the mapped x is its middle.
    const QPoint centre = w->mapToGlobal(QPoint(105, KMDCustomRecurrenceView().intrinsicContentSize().height()));
    EXPECT_EQ(centre.x(), editorWindow.geometry().center().x());
    EXPECT_EQ(controller.view()->backgroundColor(), QColor(Qt::white));

    // An index outside the four logs and keeps the type.
    QTemporaryDir logs;
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"custom"_s, [&] { controller.frequencyChanged(7); });
    EXPECT_EQ(lines.filter(u"Unexpected frequency index! (7)"_s).size(), 1);
    // Still 3, the yearly type chosen earlier in this test.
    EXPECT_EQ(controller.recurrenceType(), 3);
}

TEST_F(CustomEditorTest, SavesByFrequency)
{
    controller.setupEditorWithDefaultValues();
    controller.frequencyChanged(2);
    // Picking a day in the pop-up switches from the day list to the nth rule. The week stays at
    // the default 3, so day 2 gives the third Monday.
    choose(controller.monthlyView()->nthDayField(), 2);
    controller.okClicked();
    EXPECT_EQ(delegate.saves, 1);
    EXPECT_EQ(controller.recurrenceType(), 2);
    // After a save, the lists that the chosen rule doesn't use are invalid, not merely empty.
    EXPECT_FALSE(controller.recurrenceDaysOfTheMonth().isValid());
    EXPECT_EQ(controller.nthWeekDaysOfTheMonth().toList(), QVariantList{nth(2, 3)});
    EXPECT_FALSE(controller.recurrenceDaysOfTheWeek().isValid());
    // The window is checked after pending events have run, not straight after the click on OK.
    QApplication::processEvents();
    EXPECT_EQ(controller.window(), nullptr);

    KMDCustomRecurrenceRuleController yearly;
    yearly.setDelegate(&delegate);
    // After type and interval, the third argument holds the weekdays, the fifth the months and the
    // sixth the nth entries. Here that is every 2 years in March and September, on the third
    // Wednesday.
    yearly.setupEditorWithRecurrenceType(3, 2, {}, {}, QVariantList{3, 9}, QVariantList{nth(4, 3)});
    EXPECT_TRUE(yearly.yearlyView()->nthDayCheckbox()->isChecked());
    yearly.yearlyView()->nthDayCheckbox()->click();
    yearly.okClicked();
    EXPECT_EQ(yearly.recurrenceMonthsOfTheYear().toList(), (QVariantList{3, 9}));
    EXPECT_FALSE(yearly.nthWeekDaysOfTheMonth().isValid());
    EXPECT_EQ(yearly.interval(), 2);

    // Nothing is validated: an emptied weekly selection comes back empty.
    KMDCustomRecurrenceRuleController weekly;
    weekly.setupEditorWithRecurrenceType(1, 1, QVariantList{4}, {}, {}, {});
    buttonAt(weekly.weeklyView(), 104)->click();
    weekly.okClicked();
    // Valid but empty: the weekly rule is in use and has no days, unlike the invalid value of an
    // unused list.
    EXPECT_TRUE(weekly.recurrenceDaysOfTheWeek().isValid());
    EXPECT_TRUE(weekly.recurrenceDaysOfTheWeek().toList().isEmpty());

    // A type outside 0–3 shows nothing new and changes nothing.
    KMDCustomRecurrenceRuleController odd;
    odd.setupEditorWithRecurrenceType(9, 1, {}, {}, {}, {});
    EXPECT_EQ(odd.shownPicker(), nullptr);
}

TEST_F(CustomEditorTest, TheIntervalCancelReturnAndEscape)
{
    controller.setupEditorWithRecurrenceType(0, 0, {}, {}, {}, {});
    // An interval of 0 is raised to 1.
    EXPECT_EQ(controller.interval(), 1);
    QTest::keyClicks(controller.intervalField(), u"5"_s);
    // The 5 is typed after the 1 already in the field, giving 15.
    EXPECT_EQ(controller.interval(), 15);
    controller.intervalField()->clear();
    // Clearing the field from code doesn't emit textEdited, so the signal is sent by hand as if
    // the user had deleted the text. An empty field counts as 1.
    emit controller.intervalField()->textEdited(QString());
    EXPECT_EQ(controller.interval(), 1);

    QTest::keyClick(controller.intervalField(), Qt::Key_Escape);
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(delegate.saves, 0);

    // A second controller, since Escape has ended the first one's editing. Both report to the same
    // delegate, so the single save counted below comes from Return.
    KMDCustomRecurrenceRuleController again;
    again.setDelegate(&delegate);
    again.setupEditorWithDefaultValues();
    QTest::keyClick(again.intervalField(), Qt::Key_Return);
    EXPECT_EQ(delegate.saves, 1);
}

TEST_F(CustomEditorTest, TheOverlayKeepsItsOffsetWhenTheEditorWindowMoves)
{
    controller.setupEditorWithDefaultValues();
    FrameTrackingWindow *w = controller.window();
    ASSERT_NE(w, nullptr);
    const QPointF offset = w->trackingOffset();
    editorWindow.move(300, 50);
    // Lets the window's move reach the overlay before the offset is compared.
    QApplication::processEvents();
    EXPECT_EQ(w->trackingOffset(), offset);
}

} // namespace
