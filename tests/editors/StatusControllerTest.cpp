// The status pane: availability by mask at menu opening, the task layout (sensitivity only, one
// collapse), not-set items added once and counted from the top, the explicit-choice flag, and the
// factory making the pane once.
#include "editors/StatusController.h"

#include "editors/SubEditorFactory.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads the state item by item in pop-up order. It relies on QComboBox's default model, which is a
// QStandardItemModel.
QList<bool> enabledItems(QComboBox *popUp)
{
    QList<bool> out;
    auto *model = qobject_cast<QStandardItemModel *>(popUp->model());
    for (int i = 0; i < popUp->count(); ++i)
        out << model->item(i)->isEnabled();
    return out;
}

TEST(StatusControllerTest, AvailabilityByMaskWhenTheMenuOpens)
{
    StatusController status;
    // Bit n of the mask allows the item at position n: 3 is binary 0011 and enables the first two,
    // 15 is 1111 and enables four.
    status.setCalendarAvailabilityMask(3);
    status.menuNeedsUpdate();
    EXPECT_EQ(enabledItems(status.statusPopUp()), (QList<bool>{true, true, false, false}));
    status.setCalendarAvailabilityMask(15);
    // Opening the pop-up applies the new mask by itself, without a direct call of
    // menuNeedsUpdate().
    status.statusPopUp()->showPopup();
    EXPECT_EQ(enabledItems(status.statusPopUp()), (QList<bool>{true, true, true, true}));
    status.statusPopUp()->hidePopup();
    // The not-set item takes position 0.
    status.setIncludeNilBusyOption(true);
    status.setCalendarAvailabilityMask(3);
    status.menuNeedsUpdate();
    // The bits count from the top of the list, so mask 3 now covers the not-set item and the first
    // status.
    EXPECT_EQ(enabledItems(status.statusPopUp()), (QList<bool>{true, true, false, false, false}));
}

TEST(StatusControllerTest, NotSetItemsAreAddedOnceAndRemoved)
{
    StatusController status;
    status.setIncludeNilSensitivityOption(true);
    status.setIncludeNilSensitivityOption(true);
    // Four sensitivities and one not-set item, although the option was switched on twice.
    EXPECT_EQ(status.sensitivityPopUp()->count(), 5);
    EXPECT_EQ(status.sensitivityPopUp()->itemText(0), u"- Not Set -"_s);
    EXPECT_EQ(status.sensitivityPopUp()->itemData(0).toInt(), StatusController::kNotSetTag);
    // The value -1 means not set and selects the added item at the top.
    status.setSensitivity(-1);
    EXPECT_EQ(status.sensitivityPopUp()->currentIndex(), 0);
    status.setIncludeNilSensitivityOption(false);
    EXPECT_EQ(status.sensitivityPopUp()->count(), 4);
}

TEST(StatusControllerTest, TheTaskLayoutShowsSensitivityOnlyAndCollapsesOnce)
{
    StatusController status;
    status.view()->show();
    // Measured before anything is hidden, to compare with the height at the end.
    const int full = status.paneHeight();
    EXPECT_EQ(status.sensitivityTopSpace(), StatusController::kSensitivityTopSpace);
    status.setShowBusyStatusSelector(false);
    EXPECT_TRUE(status.viewIsCollapsed());
    EXPECT_TRUE(status.statusPopUp()->isHidden());
    EXPECT_TRUE(status.statusLabel()->isHidden());
    EXPECT_FALSE(status.sensitivityPopUp()->isHidden());
    EXPECT_EQ(status.sensitivityTopSpace(), 0);
    const int collapsed = status.paneHeight();
    EXPECT_LT(collapsed, full);
    // Hiding both collapses once; showing one again does not expand.
    status.setShowSensitivitySelector(false);
    status.setShowSensitivitySelector(true);
    EXPECT_TRUE(status.viewIsCollapsed());
    EXPECT_EQ(status.sensitivityTopSpace(), 0);
    // Expanding hangs on the busy status selector; showing it brings back both the spacing and the
    // full height.
    status.setShowBusyStatusSelector(true);
    EXPECT_FALSE(status.viewIsCollapsed());
    EXPECT_EQ(status.sensitivityTopSpace(), StatusController::kSensitivityTopSpace);
    EXPECT_EQ(status.paneHeight(), full);
}

TEST(StatusControllerTest, OnlyTheUsersChoiceMarksTheBusyStatusAsChosen)
{
    StatusController status;
    // Setting the status in code selects the matching text but does not count as a choice.
    status.setBusyStatus(2);
    EXPECT_EQ(status.statusPopUp()->currentText(), u"Tentative"_s);
    EXPECT_FALSE(status.busyStatusExplicitlySet());
    // Sends what the combo box sends when the user picks the item at position 1.
    emit status.statusPopUp()->activated(1);
    EXPECT_EQ(status.busyStatus(), 1);
    EXPECT_TRUE(status.busyStatusExplicitlySet());
}

TEST(StatusControllerTest, TheFactoryMakesThePaneOnce)
{
    SubEditorFactory factory;
    SubEditorViewController *pane = factory.statusChooser();
    // The factory returns the base type, so the cast checks which pane it made.
    ASSERT_NE(dynamic_cast<StatusController *>(pane), nullptr);
    EXPECT_EQ(factory.statusChooser(), pane);
}

} // namespace
