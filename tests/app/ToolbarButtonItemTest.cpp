/*
 * Checks how a toolbar item's enabled state is decided and when a click reaches its target. Each
 * table row gets a new bar, target and delegate, runs validateItems once and compares the item's
 * state with the row's expectation. The other test counts the target's triggered signals.
 */
#include "app/ToolbarButtonItem.h"

#include <QSignalSpy>
#include <QToolBar>
#include <gtest/gtest.h>

namespace toolbar_button_item_test {

namespace {

struct AnsweringDelegate : ToolbarButtonItem::Delegate {
    bool toolbarAnswer = true;
    // Empty leaves toolbarAnswer standing; a set value wins both ways, so false turns a yes into a
    // no.
    std::optional<bool> interfaceAnswer;
    bool validateToolbarItem(const ToolbarButtonItem &) override { return toolbarAnswer; }
    std::optional<bool> validateUserInterfaceItem(const ToolbarButtonItem &) override { return interfaceAnswer; }
};

enum class Target { None, Enabled, Disabled };

struct ValidateCase {
    const char *name;
    bool delegate;
    bool toolbarAnswer;
    std::optional<bool> interfaceAnswer;
    Target target;
    // Differs from enabledAfter in every row but the "left as it is" one, so a validation that did
    // nothing would fail the other six.
    bool enabledBefore;
    bool enabledAfter;
};

TEST(ToolbarButtonItem, ValidationAsksTheDelegateElseFollowsTheTarget)
{
    const ValidateCase cases[] = {
        {"target that cannot act now disables", false, true, {}, Target::Disabled, true, false},
        {"target that can act enables", false, true, {}, Target::Enabled, false, true},
        {"no delegate, no target: left as it is", false, true, {}, Target::None, false, false},
        {"delegate refuses over an able target", true, false, {}, Target::Enabled, true, false},
        {"delegate decides, target ignored", true, true, {}, Target::Disabled, false, true},
        {"interface answer overrides a yes", true, true, false, Target::Enabled, true, false},
        {"interface answer overrides a no", true, false, true, Target::None, false, true},
    };
    for (const ValidateCase &c : cases) {
        SCOPED_TRACE(c.name);
        QToolBar bar;
        QAction target;
        target.setEnabled(c.target == Target::Enabled);
        AnsweringDelegate delegate;
        delegate.toolbarAnswer = c.toolbarAnswer;
        delegate.interfaceAnswer = c.interfaceAnswer;
        auto *item = new ToolbarButtonItem(QStringLiteral("item"), &bar);
        if (c.delegate)
            item->setDelegate(&delegate);
        if (c.target != Target::None)
            item->setTargetAction(&target);
        // Comes after the target is attached, so the row's starting state holds whatever attaching
        // did to it.
        item->setEnabled(c.enabledBefore);
        bar.addAction(item);
        // Added last so that last() finds it below, and disabled so that a wrongly enabling pass
        // would show.
        bar.addAction(QStringLiteral("plain"))->setEnabled(false);
        ToolbarButtonItem::validateItems(bar);
        EXPECT_EQ(item->isEnabled(), c.enabledAfter);
        EXPECT_FALSE(bar.actions().last()->isEnabled()) << "other actions are not validated";
    }
}

TEST(ToolbarButtonItem, ClickSendsTheTargetActionOnlyWhenItCanAct)
{
    QAction target;
    QSignalSpy sent(&target, &QAction::triggered);
    ToolbarButtonItem item(QStringLiteral("today"));
    item.setTargetAction(&target);
    item.trigger();
    // No validateItems call follows, so the second trigger tests the click itself: the count must
    // stay at 1.
    target.setEnabled(false);
    item.trigger();
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(item.itemIdentifier(), QStringLiteral("today"));
}

} // namespace

} // namespace toolbar_button_item_test
