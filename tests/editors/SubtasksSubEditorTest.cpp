// The subtasks pane: editing strings only for checklist items' strings, none and empty titles
// kept apart, typed tokens written in order, the type control through its table, the factory.
#include "editors/SubtasksSubEditor.h"

#include "editors/SubEditorFactory.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SubtasksSubEditorTest, EditingStringsOnlyForChecklistStrings)
{
    SubtasksSubEditor pane;
    struct Case {
        int taskType;
        QVariant object;
        std::optional<QString> editing;
    };
    // Both the type and the object must fit. QVariant can convert 42 and a list of one string to
    // text, so a check for convertibility would wrongly accept them; the object has to be a string
    // itself.
    const QList<Case> cases = {
        {1, u"Milk"_s, u"Milk"_s},
        {0, u"Milk"_s, std::nullopt},
        {1, 42, std::nullopt},
        {1, QVariant(QStringList{u"Milk"_s}), std::nullopt},
        {1, QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taskType);
        pane.setTaskType(c.taskType);
        EXPECT_EQ(pane.tokenFieldEditingStringForRepresentedObject(pane.tokenField(), c.object), c.editing);
    }
}

TEST(SubtasksSubEditorTest, NoneAndEmptyTitlesDifferAndTypedTokensAreWritten)
{
    SubtasksSubEditor pane;
    EXPECT_EQ(pane.taskType(), 0);
    EXPECT_FALSE(pane.childTasks().has_value());
    EXPECT_FALSE(pane.childTasksValue().isValid());
    // An empty list still counts as a value, whereas no list at all is an empty optional, seen
    // through the QVariant accessors as an invalid variant. Setting an invalid variant leads back
    // to none.
    pane.setChildTasks(QStringList());
    ASSERT_TRUE(pane.childTasks().has_value());
    EXPECT_TRUE(pane.childTasks()->isEmpty());
    EXPECT_TRUE(pane.childTasksValue().isValid());
    pane.setChildTasksValue(QVariant());
    EXPECT_FALSE(pane.childTasks().has_value());

    pane.setChildTasks(QStringList{u"Call"_s, u"Write"_s});
    EXPECT_EQ(pane.tokenField()->objectValue(), (QVariantList{u"Call"_s, u"Write"_s}));
    // Attached after the titles are set, so it counts only what typing causes: four letters and
    // Return make one change, sent when the token is committed.
    QSignalSpy changes(&pane, &SubtasksSubEditor::childTasksChanged);
    QLineEdit *edit = pane.tokenField()->editLine();
    QTest::keyClicks(edit, u"Send"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(pane.childTasks(), (QStringList{u"Call"_s, u"Write"_s, u"Send"_s}));
    EXPECT_EQ(changes.count(), 1);

    // The segments choose the type through its table, and follow it.
    QSignalSpy types(&pane, &SubtasksSubEditor::taskTypeChanged);
    // The click moves the type from 0 to 1 and the setter moves it back, which makes two signals.
    // The button that follows the setter must not report a third change.
    pane.taskTypeControl()->button(1)->click();
    EXPECT_EQ(pane.taskType(), 1);
    pane.setTaskType(0);
    EXPECT_TRUE(pane.taskTypeControl()->button(0)->isChecked());
    EXPECT_EQ(types.count(), 2);

    SubEditorFactory factory;
    // The cast proves the pane's class, and the lookup by section name must return this same
    // object, not a second pane.
    auto *made = qobject_cast<SubtasksSubEditor *>(factory.subtasksChooser());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(factory.paneForSectionType(u"Subtasks / Checklist Items"_s), made);
}

} // namespace
