// The priority and percent pane: the letter keystrokes through QTest (a letter gives letter + the
// current or 1 number and moves on; a lone non-letter beeps and clears; a non-letter second keeps
// the first), the empty number on leaving, Backspace on one character, Return, list choices, the
// fields by task mode and the Reminders rule; and the three helpers.
#include "editors/PriorityPercentEditor.h"

#include "editors/SubEditorFactory.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ScriptedPrompter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives comparisons a readable text such as "B1", or "none" for an absent priority.
QString described(const std::optional<KMCalFCPriority> &p) { return p ? p->descriptionWithPriority() : u"none"_s; }

class PriorityPercentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompter = km::test::ScriptedPrompter::install();
        // Mode 0 shows the letter and number boxes; the level pop-up takes their place in mode 1.
        pane.setTaskMode(0);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(pane.view());
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        // Focus is part of what the tests check, and hasFocus() is false in a window that is not
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { km::test::ScriptedPrompter::uninstall(); }
    QLineEdit *letter() const { return pane.FCPriorityField()->lineEdit(); }
    QLineEdit *number() const { return pane.FCNumericalField()->lineEdit(); }
    void typeLetter(const QString &text)
    {
        // keyClicks() sends keys straight to the line edit whatever has the focus, so the focus is
        // put there first; otherwise a check that it moved on would mean little.
        pane.FCPriorityField()->setFocus();
        QTest::keyClicks(letter(), text);
    }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    QWidget window;
    // Declared after the window, so it is destroyed before the window whose layout holds its view.
    PriorityPercentEditor pane;
};

TEST_F(PriorityPercentTest, LetterKeystrokes)
{
    struct Case {
        std::optional<KMCalFCPriority> before;
        QString typed;
        QString priority, letterText;
        int beeps;
        bool numberFocused;
    };
    // With no priority, "b" gives B1: upper case and the number 1. After A7, "c" gives C7, because
    // the number is kept. A digit in the letter box beeps once and leaves no priority, even where
    // A3 was set before.
    const QList<Case> cases = {
        {std::nullopt, u"b"_s, u"B1"_s, u"B"_s, 0, true},
        {KMCalFCPriority(u"A"_s, 7), u"c"_s, u"C7"_s, u"C"_s, 0, true},
        {std::nullopt, u"7"_s, u"none"_s, u""_s, 1, false},
        {KMCalFCPriority(u"A"_s, 3), u"7"_s, u"none"_s, u""_s, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " after " + described(c.before).toStdString());
        pane.setFCPriority(c.before);
        // Empties the box without a keystroke, so the typed character is the first one while the
        // number box keeps its number.
        if (c.before)
            letter()->clear();
        // The count runs on in the shared prompter, so it starts again for each case.
        prompter->beeps = 0;
        typeLetter(c.typed);
        EXPECT_EQ(described(pane.FCPriority()), c.priority);
        EXPECT_EQ(letter()->text(), c.letterText);
        EXPECT_EQ(prompter->beeps, c.beeps);
        EXPECT_EQ(number()->hasFocus(), c.numberFocused);
    }

    // "B" then "7": the second character is not a letter, the first is kept.
    pane.setFCPriority(std::nullopt);
    prompter->beeps = 0;
    pane.FCPriorityField()->setFocus();
    letter()->setText(u"B"_s);
    // Puts the cursor behind the "B", which makes the "7" the second character.
    QTest::keyClick(letter(), Qt::Key_End);
    QTest::keyClicks(letter(), u"7"_s);
    EXPECT_EQ(letter()->text(), u"B"_s);
    EXPECT_EQ(prompter->beeps, 1);
}

TEST_F(PriorityPercentTest, NumberBoxBackspaceReturnAndListChoices)
{
    // Leaving an empty number box with a letter present puts "1" in it.
    pane.setFCPriority(KMCalFCPriority(u"B"_s, 4));
    // The number box needs the focus first, because it is the loss of focus that fills in the
    // missing number.
    pane.FCNumericalField()->setFocus();
    number()->clear();
    pane.FCPriorityField()->setFocus();
    EXPECT_EQ(number()->text(), u"1"_s);

    // Backspace on one character clears the priority and focuses the letter box.
    for (QLineEdit *edit : {letter(), number()}) {
        // Set again for each box, as the round before has cleared the priority.
        pane.setFCPriority(KMCalFCPriority(u"B"_s, 4));
        edit->setFocus();
        // The rule is about a box holding one character; B4 gives "B" in one box and "4" in the
        // other.
        ASSERT_EQ(edit->text().size(), 1);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(described(pane.FCPriority()), u"none"_s);
        // The letter box gets the focus even when Backspace was pressed in the number box.
        EXPECT_TRUE(letter()->hasFocus());
    }

    int dismissals = 0;
    [[maybe_unused]] auto token = km::NotificationCenter::defaultCenter().observe(u"SubEditorRequestingToDismiss"_s, &pane,
                                                                 [&](const km::Notification &) { ++dismissals; });
    // Return in either box asks for dismissal once, so the two keys add up to two notifications.
    QTest::keyClick(number(), Qt::Key_Return);
    QTest::keyClick(letter(), Qt::Key_Return);
    EXPECT_EQ(dismissals, 2);

    // List choices: a letter first gives number 1 and moves on; a number keeps the letter.
    pane.setFCPriority(std::nullopt);
    // activated() is the signal a combo box sends for a choice by the user; changing the index in
    // code does not send it. Index 2 is the third letter, C.
    emit pane.FCPriorityField()->activated(2);
    EXPECT_EQ(described(pane.FCPriority()), u"C1"_s);
    EXPECT_TRUE(number()->hasFocus());
    // Index 11 is the number 12, as the list starts at 1; in the same way the last index, 98, is
    // 99.
    emit pane.FCNumericalField()->activated(11);
    EXPECT_EQ(described(pane.FCPriority()), u"C12"_s);
    emit pane.FCPriorityField()->activated(0);
    EXPECT_EQ(described(pane.FCPriority()), u"A12"_s);
    EXPECT_EQ(pane.FCNumericalField()->count(), 99);
    EXPECT_EQ(pane.FCNumericalField()->itemText(98), u"99"_s);
}

TEST_F(PriorityPercentTest, FieldsByTaskModeAndTheRemindersRule)
{
    // The spies are made before the first change, so their counts cover the whole test.
    QSignalSpy reminder(&pane, &PriorityPercentEditor::accountTypeIsReminderChanged);
    QSignalSpy numeric(&pane, &PriorityPercentEditor::shouldEnableFCNumericalFieldChanged);
    // isHidden() asks whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(pane.priorityPopup()->isHidden());
    EXPECT_FALSE(pane.FCPriorityField()->isHidden());
    // Without a letter there is nothing to number; setting A1 below enables the box and signals
    // once.
    EXPECT_FALSE(pane.shouldEnableFCNumericalField());
    pane.setFCPriority(KMCalFCPriority(u"A"_s, 1));
    EXPECT_TRUE(pane.shouldEnableFCNumericalField());
    EXPECT_EQ(numeric.count(), 1);

    pane.setPercentComplete(40);
    // Account type 1 is the Reminders one. Partial progress has no place there, so 40 falls to 0,
    // while the 100 set further down is kept. The switch also brings the second signal for the
    // number box.
    pane.setAccountType(1);
    EXPECT_TRUE(pane.accountTypeIsReminder());
    EXPECT_EQ(reminder.count(), 1);
    EXPECT_EQ(numeric.count(), 2);
    EXPECT_EQ(pane.percentComplete(), 0);
    EXPECT_EQ(pane.percentSlider()->toolTip(), u"Not available for Reminders"_s);
    EXPECT_FALSE(pane.priorityPopup()->isHidden());
    EXPECT_TRUE(pane.FCPriorityField()->isHidden());
    EXPECT_TRUE(pane.FCNumericalField()->isHidden());

    pane.setAccountType(0);
    pane.setPercentComplete(100);
    pane.setAccountType(1);
    EXPECT_EQ(pane.percentComplete(), 100);
    // Leaving the Reminders account takes the tooltip away again.
    pane.setAccountType(0);
    EXPECT_TRUE(pane.percentSlider()->toolTip().isEmpty());
    // Mode 1 shows the level pop-up for an ordinary account as well.
    pane.setTaskMode(1);
    EXPECT_FALSE(pane.priorityPopup()->isHidden());

    // The level pop-up and the slider write their values.
    emit pane.priorityPopup()->activated(3);
    // The pop-up works with positions and the task with levels: position 3 is level 10, and level
    // 15 is position 4.
    EXPECT_EQ(pane.taskPriority(), 10);
    pane.setTaskPriority(15);
    EXPECT_EQ(pane.priorityPopup()->currentIndex(), 4);
    pane.percentSlider()->setValue(35);
    EXPECT_EQ(pane.percentComplete(), 35);
    EXPECT_EQ(pane.percentLabel()->text(), u"35% Complete:"_s);
}

TEST(PriorityPercentHelpersTest, TransformersTicksAndTheFactory)
{
    KMCompletePercentStringTransformer percent;
    EXPECT_FALSE(percent.allowsReverseTransformation());
    EXPECT_EQ(percent.transformedValue(25).toString(), u"25% Complete:"_s);
    EXPECT_FALSE(percent.transformedValue(QVariant()).isValid());
    // A text is refused even though a QVariant could turn "25" into a number.
    EXPECT_FALSE(percent.transformedValue(u"25"_s).isValid());

    TaskPriorityTransformer priority;
    // Pairs of task level and pop-up position, checked in both directions.
    const QList<QPair<int, int>> table = {{0, 0}, {1, 1}, {5, 2}, {10, 3}, {15, 4}};
    for (const auto &[value, index] : table) {
        EXPECT_EQ(priority.transformedValue(value).toInt(), index);
        EXPECT_EQ(priority.reverseTransformedValue(index).toInt(), value);
    }
    // A level outside the table gives an invalid value and is not rounded to a neighbour.
    EXPECT_FALSE(priority.transformedValue(7).isValid());

    EXPECT_EQ(KMPercentageSliderCell::tickMarkValueAtIndex(0), 0);
    // Ticks are 5 percent apart, so index 3 is 15.
    EXPECT_EQ(KMPercentageSliderCell::tickMarkValueAtIndex(3), 15);
    KMPercentageSliderCell slider;
    EXPECT_EQ(slider.tickInterval(), 5);

    // The mode must be stored before the factory makes the pane, which starts out with it.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(0, u"KMTaskMode2"_s);
    SubEditorFactory factory;
    auto *pane = qobject_cast<PriorityPercentEditor *>(factory.priorityPercentChooser());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->taskMode(), 0);
    // A second request returns the same pane, and so does the lookup by section title.
    EXPECT_EQ(factory.priorityPercentChooser(), pane);
    EXPECT_EQ(factory.paneForSectionType(u"Action, Priority & Percent Complete"_s), pane);
    // These defaults are shared, so the value is removed to keep it from other tests.
    KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(u"KMTaskMode2"_s);
}

} // namespace
