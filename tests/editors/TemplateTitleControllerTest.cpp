// The template heading pane: its defaults, the focus only when its view is in a shown window,
// the controls writing the values, and the factory making it pinned to the top.
#include "editors/TemplateTitleController.h"

#include "editors/SubEditorFactory.h"
#include "foundation/LVTokenGrowthField.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TemplateTitleTest, DefaultsAndTheFocusOnlyInAShownWindow)
{
    // Declared before the windows, so the factory is destroyed after them. The pane is used
    // through a plain pointer that this test never deletes.
    SubEditorFactory factory;
    auto *pane = qobject_cast<TemplateTitleController *>(factory.templateOptionsChooser());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(factory.templateOptionsChooser(), pane);
    EXPECT_EQ(pane->pinToPosition(), 1);
    EXPECT_EQ(pane->triggerType(), 2);
    EXPECT_FALSE(pane->triggerTitle().has_value());
    EXPECT_FALSE(pane->keywords().has_value());
    EXPECT_FALSE(pane->showInNewMenu());
    EXPECT_TRUE(pane->triggerTypeControl()->button(2)->isChecked());

    // Not in a window: no focus changes.
    QWidget other;
    auto *elsewhere = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    // A widget reports focus only while its window is active, so the checks on hasFocus have to
    // wait for the window system.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    elsewhere->setFocus();
    // Set once for both activations: the first finds the view in no window and leaves the focus
    // alone, the second finds it in a shown one and takes it.
    pane->setBecomeFirstResponderWhenBecomingActive(true);
    pane->viewBecameActive();
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_FALSE(pane->templateNameField()->hasFocus());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(pane->view());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pane->viewBecameActive();
    EXPECT_TRUE(pane->templateNameField()->hasFocus());
    layout->removeWidget(pane->view());
    // A QWidget deletes its children, so the view is taken out before the local window is
    // destroyed.
    pane->view()->setParent(nullptr);
}

TEST(TemplateTitleTest, TheControlsWriteTheValues)
{
    TemplateTitleController pane;
    QTest::keyClicks(pane.templateNameField(), u"Standup"_s);
    EXPECT_EQ(pane.triggerTitle(), u"Standup"_s);
    QTest::keyClicks(pane.keywordsField()->editLine(), u"daily"_s);
    // Return turns the typed text into a token, and the keywords then read as a list of one entry.
    QTest::keyClick(pane.keywordsField()->editLine(), Qt::Key_Return);
    EXPECT_EQ(pane.keywords(), QStringList{u"daily"_s});
    pane.triggerTypeControl()->button(1)->click();
    EXPECT_EQ(pane.triggerType(), 1);
    pane.showInNewMenuBox()->click();
    EXPECT_TRUE(pane.showInNewMenu());

    // From here the other direction: values set in code have to show in the controls.
    pane.setTriggerType(0);
    EXPECT_TRUE(pane.triggerTypeControl()->button(0)->isChecked());
    pane.setKeywords(std::nullopt);
    EXPECT_TRUE(pane.keywordsField()->objectValue().isEmpty());
    // An invalid QVariant means no title at all, so the value becomes nullopt and not an empty
    // string, while the field shows empty text.
    pane.setTriggerTitleValue(QVariant());
    EXPECT_FALSE(pane.triggerTitle().has_value());
    EXPECT_TRUE(pane.templateNameField()->text().isEmpty());
}

} // namespace
