// The month picker: a date set before and after loading, the month step's clamp, No Date shown
// and hidden, a click on a neighbouring month's day, and the picker inside a real menu.
#include "calendarviews/KMDMiniMonthViewPickerController.h"

#include "calendarviews/KMDMiniMonthView.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace kmd_mini_month_view_picker_controller_test {

namespace {

using km::test::TimeZonePin;

// Both helpers go through MiniMonthModel, so expected values use the same default zone and the
// same idea of a day's start as the grid.
double dayStart(int y, int m, int d) { return MiniMonthModel::startOfDate(QDate(y, m, d)); }
QDate dayOf(km::Date date) { return MiniMonthModel::dateForTime(date.seconds()); }

// An empty optional in choices stands for No Date, while an empty list means that the delegate was
// not called at all.
struct RecordingDelegate : KMDMiniMonthViewPickerProtocol {
    void didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *) override
    {
        // The choice is recorded before the menu closes, so it is kept whatever closing the menu
        // sets off.
        choices.append(date);
        if (menu)
            menu->close();
    }
    QList<std::optional<km::Date>> choices;
    QMenu *menu = nullptr;
};

class PickerTest : public ::testing::Test {
protected:
    // Sunday-first grids.
    PickerTest() : pin(QStringLiteral("Europe/Paris"))
    {
        // The grid reads its first weekday from the shared defaults, where 1 means Sunday. It is
        // stored before a test builds its picker, because the expected cells depend on it.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(1, QStringLiteral("KMFirstDayOfMonthView"));
    }
    ~PickerTest() override
    {
        // The defaults are shared by the whole process, so the key is removed to keep Sunday-first
        // grids out of later tests.
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(QStringLiteral("KMFirstDayOfMonthView"));
    }
    TimeZonePin pin;
    // A member of the fixture outlives the pickers, which are local to each test, so their pointer
    // to it stays valid until they are gone.
    RecordingDelegate delegate;
};

TEST_F(PickerTest, DateBeforeAndAfterLoading)
{
    KMDMiniMonthViewPickerController picker;
    picker.setDelegate(&delegate);
    // One hour past midnight shows that the picker keeps the day and does not need an exact day
    // start. The date is held until viewDidLoad applies it, and setting it must not load the view.
    picker.setSelectedDate(km::Date(dayStart(2027, 1, 20) + 3600));
    EXPECT_FALSE(picker.isViewLoaded());
    picker.viewDidLoad();
    EXPECT_EQ(picker.miniMonthView()->firstTimeInMonth(), dayStart(2027, 1, 1));
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), QDate(2027, 1, 20));
    // Loaded: 15 March moves the grid to March and titles it.
    picker.setSelectedDate(km::Date(dayStart(2027, 3, 15) + 3600));
    EXPECT_EQ(picker.miniMonthView()->firstTimeInMonth(), dayStart(2027, 3, 1));
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), QDate(2027, 3, 15));
    EXPECT_EQ(picker.monthLabel()->text(), QStringLiteral("March 2027"));
    // None changes nothing shown.
    picker.setSelectedDate(std::nullopt);
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), QDate(2027, 3, 15));
    // Dates set by code are not choices, so the delegate hears nothing of the three calls above.
    EXPECT_TRUE(delegate.choices.isEmpty());
}

TEST_F(PickerTest, MonthStepClampsAndTellsNoOne)
{
    KMDMiniMonthViewPickerController picker;
    picker.setDelegate(&delegate);
    picker.setSelectedDate(km::Date(dayStart(2027, 1, 31)));
    picker.viewDidLoad();
    picker.nextMonthButton()->click();
    // February 2027 has 28 days, so 31 January steps to the 28th and does not spill over into
    // March.
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), QDate(2027, 2, 28));
    EXPECT_EQ(picker.miniMonthView()->firstTimeInMonth(), dayStart(2027, 2, 1));
    EXPECT_EQ(picker.monthLabel()->text(), QStringLiteral("February 2027"));
    picker.previousMonthButton()->click();
    // Stepping back gives 28 January and not the 31st: the step starts from the day now shown and
    // keeps no memory of the one before the clamp.
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), QDate(2027, 1, 28));
    picker.todayButton()->click();
    EXPECT_EQ(dayOf(picker.miniMonthView()->displayedDate()), dayOf(km::Date::now()));
    EXPECT_TRUE(delegate.choices.isEmpty());
}

TEST_F(PickerTest, NoDateButtonHiddenOrTellingNone)
{
    KMDMiniMonthViewPickerController picker;
    picker.setDelegate(&delegate);
    picker.setShowNoDate(false);
    // There is no call to viewDidLoad in this test, so showing the picker has to load the view.
    picker.show();
    EXPECT_TRUE(picker.isViewLoaded());
    EXPECT_FALSE(picker.noDateButton()->isVisible());
    picker.hide();
    // The option changes after loading here, so the button already built must follow it.
    picker.setShowNoDate(true);
    picker.show();
    ASSERT_TRUE(picker.noDateButton()->isVisible());
    picker.noDateButton()->click();
    ASSERT_EQ(delegate.choices.size(), 1);
    // The delegate was called once and was given no date, which is how No Date differs from
    // closing the picker without a choice.
    EXPECT_FALSE(delegate.choices[0].has_value());
}

TEST_F(PickerTest, DayClickInsideARealMenuReachesTheDelegateAndClosesTheMenu)
{
    QMenu menu;
    // The picker lives on the heap because setDefaultWidget hands it to the action, which deletes
    // it. A local one would be destroyed twice.
    auto *picker = new KMDMiniMonthViewPickerController;
    picker->setDelegate(&delegate);
    picker->setSelectedDate(km::Date(dayStart(2026, 12, 10)));
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(picker);
    menu.addAction(action);
    delegate.menu = &menu;
    // A popup another test left open would take the events.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    menu.popup(QPoint(20, 20));
    // The cell positions are read only after the menu is visible, when the grid has the size the
    // menu gave it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 60000));
    KMDMiniMonthView *grid = picker->miniMonthView();
    ASSERT_EQ(grid->firstTimeInMonth(), dayStart(2026, 12, 1));
    // The last row of December 2026 holds 2 January 2027: the grid moves there.
    const MiniMonthLayout layout = grid->currentLayout();
    // The grid starts on Sunday 29 November 2026, so 2 January is 34 days on: row 34 / 7 = 4,
    // column 34 % 7 = 6. The layout was taken before the click because the click changes the
    // month.
    const int index = int(grid->model().firstDayInView.daysTo(QDate(2027, 1, 2)));
    QTest::mouseClick(grid, Qt::LeftButton, {}, layout.cellRect(index / 7, index % 7).center().toPoint());
    ASSERT_EQ(delegate.choices.size(), 1);
    EXPECT_EQ(dayOf(*delegate.choices[0]), QDate(2027, 1, 2));
    EXPECT_EQ(grid->firstTimeInMonth(), dayStart(2027, 1, 1));
    EXPECT_EQ(picker->monthLabel()->text(), QStringLiteral("January 2027"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 60000));
}

} // namespace

} // namespace kmd_mini_month_view_picker_controller_test
