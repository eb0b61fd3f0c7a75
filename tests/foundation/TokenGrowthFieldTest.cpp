/*
 * Checks a token field that grows in height as its tokens wrap, turns typed text into tokens and
 * opens a menu on a token. Typed text passes through the delegate to become an object, and the
 * tests read the result back from the field's value, its chips and its change signal. Menus also
 * come from the delegate, which first says whether an object has one. The last test runs a menu
 * command that replaces the tokens while the click on a chip is still being handled, so the order
 * of timer, click and deferred deletion matters there.
 */
#include "foundation/LVTokenGrowthField.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct UpperDelegate : LVTokenFieldDelegate {
    QVariant tokenFieldRepresentedObjectForEditingString(LVTokenGrowthField *, const QString &text) override
    {
        return text.toUpper();
    }
    bool tokenFieldHasMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &o) override
    {
        return o.toString() != QLatin1String("NOMENU");
    }
    QMenu *tokenFieldMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &o) override
    {
        auto *menu = new QMenu;
        // The single action carries the object's text, so a test can tell which token the menu was
        // built for.
        menu->addAction(o.toString());
        return menu;
    }
};

TEST(TokenGrowthFieldTest, HeightFollowsTheTokensWhileTheWidthFollowsTheLayout)
{
    LVTokenGrowthField field;
    field.resize(220, 30);
    const int empty = field.heightForWidth(220);
    // The size hint has to agree with the height for the width the field was just given.
    EXPECT_EQ(field.sizeHint().height(), empty);
    field.setObjectValue({QStringLiteral("one")});
    EXPECT_EQ(field.heightForWidth(220), empty) << "one token and the edit line fit one row";
    QVariantList many;
    for (int i = 0; i < 8; ++i)
        many << QStringLiteral("attendee number %1").arg(i);
    field.setObjectValue(many);
    const int wrapped = field.heightForWidth(220);
    EXPECT_GT(wrapped, empty);
    EXPECT_LT(field.heightForWidth(2000), wrapped) << "a wider field needs fewer rows";
    field.setObjectValue({});
    EXPECT_EQ(field.heightForWidth(220), empty) << "and shrinks again";
    EXPECT_TRUE(field.hasHeightForWidth());
}

TEST(TokenGrowthFieldTest, TypedTextBecomesTokensAndTokensHaveMenus)
{
    UpperDelegate delegate;
    // The field is declared after its delegate and so destroyed before it; the pointer it holds
    // stays valid to the end.
    LVTokenGrowthField field;
    field.setDelegate(&delegate);
    field.resize(300, 30);
    QSignalSpy changed(&field, &LVTokenGrowthField::tokensChanged);
    QTest::keyClicks(field.editLine(), QStringLiteral("ann,bo"));
    QTest::keyClick(field.editLine(), Qt::Key_Return);
    EXPECT_EQ(field.objectValue(), (QVariantList{QStringLiteral("ANN"), QStringLiteral("BO")}));
    // One signal comes from the comma after "ann" and one from Return after "bo".
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(field.tokenButtons().size(), 2);
    EXPECT_EQ(field.displayStringAt(1), QStringLiteral("BO"));
    QMenu *menu = field.popUpMenuForTokenAt(0, false);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("ANN"));
    field.setObjectValue({QStringLiteral("NOMENU")});
    EXPECT_EQ(field.popUpMenuForTokenAt(0, false), nullptr);
    EXPECT_EQ(changed.size(), 2) << "setting the value tells no one";
    field.setEditable(false);
    QTest::keyClicks(field.editLine(), QStringLiteral("cy"));
    QTest::keyClick(field.editLine(), Qt::Key_Return);
    QTest::keyClick(field.editLine(), Qt::Key_Backspace);
    // A field that is not editable ignores all three inputs: "CY" is not added and Backspace does
    // not remove the token that was there.
    EXPECT_EQ(field.objectValue().size(), 1);
}

// A menu command that replaces the tokens while the chip that opened the menu is being clicked.
TEST(TokenGrowthFieldTest, AMenuCommandMayReplaceTheTokensOfTheClickedChip)
{
    struct ReplacingDelegate : LVTokenFieldDelegate {
        LVTokenGrowthField *field = nullptr;
        bool hasMenu = true;
        bool tokenFieldHasMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &) override { return hasMenu; }
        QMenu *tokenFieldMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &) override
        {
            auto *menu = new QMenu;
            QObject::connect(menu->addAction(QStringLiteral("Replace")), &QAction::triggered, [this] {
                field->setObjectValue({QStringLiteral("new")});
            });
            return menu;
        }
    } delegate;
    LVTokenGrowthField field;
    // The menu command reaches the field through this pointer, so it must be set before the click.
    delegate.field = &field;
    field.setDelegate(&delegate);
    field.setObjectValue({QStringLiteral("old")});
    field.resize(300, 30);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QToolButton *chip = field.tokenButtons().value(0);
    ASSERT_TRUE(chip);
    // The timer is queued before the click because its work has to happen while the click is still
    // in progress, with the menu open.
    QTimer::singleShot(0, [&] {
        QMenu *menu = field.lastMenu();
        ASSERT_TRUE(menu);
        // Triggering the action swaps "old" for "new" while the chip of "old" is still handling
        // its mouse event; the field must survive that.
        menu->actions().value(0)->trigger();
        menu->close();
    });
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(field.objectValue(), (QVariantList{QStringLiteral("new")}));
    // Objects released with deleteLater() wait for an event loop, and none runs here, so their
    // deletion is forced. Afterwards just the chip of "new" may remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field.tokenButtons().size(), 1);
}

} // namespace
