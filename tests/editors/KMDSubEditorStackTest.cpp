/*
 * Drives a KMDSubEditorStack with fake panes and a fake option picker, checking pane order, picker
 * state, animation timing and hit testing. The fixture hands the stack a lookup function that
 * returns raw pointers to five optional panes it owns, and adds two permanent panes. Options are
 * registered in a fixed order, so Icon is index 0 and URL is 4, in the picker's set and in the
 * index-based calls alike. Tests compare the stack's list of visible panes with the widgets in its
 * column, which disagree only while a closing animation runs.
 */
#include "editors/KMDSubEditorStack.h"

#include <QMap>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class FakePane : public SubEditorViewController {
public:
    // The view and the controller get the same object name, so shownNames(), which reads
    // controllers, and layoutNames(), which reads views, can be compared directly.
    FakePane(const QString &name, int height, int pin = 0)
    {
        auto *view = new QWidget;
        view->setObjectName(name);
        view->setMinimumHeight(0);
        m_height = height;
        setView(view);
        setPinToPosition(pin);
        setObjectName(name);
    }
    int height() const { return m_height; }

private:
    int m_height;
};

class FakeFieldPicker : public KMDEditorFieldPicker {
public:
    QSet<int> activeOptions() const override { return on; }
    void setOptionAtIndexToState(int index, int state) override
    {
        if (state)
            on.insert(index);
        else
            on.remove(index);
    }
    void resetSelectedOptions() override { on.clear(); }
    QSet<int> on;
};

class SubEditorStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString &type : {u"Icon"_s, u"Tags"_s, u"Attendees"_s, u"Comments"_s, u"URL"_s})
            panes[type] = std::make_unique<FakePane>(type, 60);
        timeChooser = std::make_unique<FakePane>(u"time"_s, 120, 1);
        status = std::make_unique<FakePane>(u"status"_s, 30);
        // The lookup answers null for an unknown type, and the pointers it returns stay owned by
        // the fixture.
        stack = std::make_unique<KMDSubEditorStack>([this](const QString &type) -> SubEditorViewController * {
            auto it = panes.find(type);
            return it == panes.end() ? nullptr : it->second.get();
        });
        QList<SubEditorSectionInfo> options;
        // List order sets the option indexes. The dereference needs types that
        // SubEditorInfoForType knows; an unknown one gives an empty optional.
        for (const QString &type : {u"Icon"_s, u"Tags"_s, u"Attendees"_s, u"Comments"_s, u"URL"_s})
            options << *SubEditorSectionInfo::SubEditorInfoForType(type);
        stack->setOptions(options);
        stack->setFieldPicker(&picker);
        stack->setPermanentSubEditors({timeChooser.get(), status.get()});
    }
    void TearDown() override
    {
        // The stack goes first because it holds raw pointers to the panes.
        stack.reset();
        panes.clear();
    }
    QStringList shownNames() const
    {
        QStringList out;
        for (SubEditorViewController *p : stack->visibleSubEditors())
            out << p->objectName();
        return out;
    }
    // The order of the pane views in the column.
    QStringList layoutNames() const
    {
        QStringList out;
        // Dividers share the layout with the panes and are dropped by name; items without a widget
        // are skipped too.
        auto *layout = stack->stackView()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget(); w && w->objectName() != u"subEditorDivider"_s)
                out << w->objectName();
        return out;
    }

    std::map<QString, std::unique_ptr<FakePane>> panes;
    std::unique_ptr<FakePane> timeChooser, status;
    FakeFieldPicker picker;
    std::unique_ptr<KMDSubEditorStack> stack;
};

TEST(SubEditorStackRules, InsertIndexAndDurations)
{
    struct Case {
        QList<int> pins;
        int option;
        QSet<int> active;
        int shown;
        int want;
        bool beyond;
    };
    // The index is the panes pinned above plus the active options before this one. In the second
    // case 2 permanent panes and options 0 and 1 give 4. In the last, 2 + 4 = 6 exceeds the 3
    // shown, so the result is 3 and beyond is set.
    const QList<Case> cases = {
        {{1, 0}, 4, {}, 2, 2, false},           // first optional pane: below both permanent ones
        {{1, 0}, 4, {0, 1, 4}, 4, 4, false},    // after the options on before it
        {{1, 2}, 3, {0}, 3, 2, false},          // a pane pinned below the optional ones stays below
        {{1, 0}, -1, {0, 1}, 4, 2, false},      // not an option
        {{1, 0}, 4, {0, 1, 2, 3}, 3, 3, true},  // past the end: the end
    };
    for (const Case &c : cases) {
        bool beyond = false;
        EXPECT_EQ(subEditorInsertIndex(c.pins, c.option, c.active, c.shown, &beyond), c.want);
        EXPECT_EQ(beyond, c.beyond);
    }
    // The duration steps up just past 50 and just past 100, so both sides of each edge are
    // checked.
    EXPECT_DOUBLE_EQ(subEditorAnimationDuration(50), 0.1);
    EXPECT_DOUBLE_EQ(subEditorAnimationDuration(51), 0.2);
    EXPECT_DOUBLE_EQ(subEditorAnimationDuration(100), 0.2);
    EXPECT_DOUBLE_EQ(subEditorAnimationDuration(101), 0.3);

    KMDEditorSectionInputs in;
    in.notes = u"Bring slides"_s;
    in.URL = u"https://example.org"_s;
    // The order counts: URL comes before Comments here, the reverse of their option order in the
    // fixture.
    EXPECT_EQ(sectionsRequiredForInfo(in), (QStringList{u"URL"_s, u"Comments"_s}));
    in.hasItemColor = true;
    in.tagCount = 1;
    EXPECT_EQ(sectionsRequiredForInfo(in), (QStringList{u"Icon"_s, u"Tags"_s, u"URL"_s, u"Comments"_s}));
    EXPECT_FALSE(SubEditorSectionInfo::SubEditorInfoForType(u"Weather"_s));
}

TEST_F(SubEditorStackTest, OptionalPanesFollowTheOptionOrderBelowThePermanentOnes)
{
    // Shown in reverse of the option order, so the expected order can't come from the order of the
    // calls.
    stack->showSubEditor(u"URL"_s, false);
    stack->showSubEditor(u"Icon"_s, false);
    EXPECT_EQ(shownNames(), (QStringList{u"time"_s, u"status"_s, u"Icon"_s, u"URL"_s}));
    EXPECT_EQ(layoutNames(), shownNames());
    EXPECT_EQ(picker.on, (QSet<int>{0, 4}));
    // A shown pane is not added twice.
    stack->showSubEditor(u"URL"_s, false);
    EXPECT_EQ(shownNames().size(), 4);
    EXPECT_EQ(stack->subEditorViewControllerForSectionType(u"Photos"_s), nullptr);

    stack->removeAllSubEditors();
    EXPECT_EQ(shownNames(), (QStringList{u"time"_s, u"status"_s}));
    EXPECT_EQ(layoutNames(), shownNames());
    EXPECT_TRUE(picker.on.isEmpty());
}

TEST_F(SubEditorStackTest, AnimatedCloseLeavesTheListAtOnceAndTheColumnAtTheEnd)
{
    stack->setSetupIsDone(true);
    EXPECT_TRUE(timeChooser->isActive());
    FakePane *url = panes[u"URL"_s].get();
    stack->showSubEditorAtIndex(4, true, true);
    EXPECT_TRUE(stack->isAnimating());
    EXPECT_FALSE(url->isActive());
    // The spy can start after the animation does, since the finish is delivered only once wait()
    // runs the event loop.
    QSignalSpy done(stack.get(), &KMDSubEditorStack::animationsFinished);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(url->isActive());
    EXPECT_TRUE(url->becomeFirstResponderWhenBecomingActive());

    stack->hideSubEditorAtIndex(4, true, true);
    EXPECT_FALSE(shownNames().contains(u"URL"_s));
    EXPECT_TRUE(layoutNames().contains(u"URL"_s));
    EXPECT_FALSE(picker.on.contains(4));
    // wait() needs a new emission, so the one from opening does not satisfy it.
    ASSERT_TRUE(done.wait(60000));
    EXPECT_FALSE(layoutNames().contains(u"URL"_s));
    // The height limit is back at Qt's default; a leftover one would cap the pane when shown
    // again.
    EXPECT_EQ(url->view()->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(SubEditorStackTest, SetUpTellsThePanesOnceDoneAndPointsFindTheirPane)
{
    stack->showSubEditor(u"Tags"_s, false);
    EXPECT_FALSE(panes[u"Tags"_s]->isActive());
    stack->setSetupIsDone(true);
    EXPECT_TRUE(panes[u"Tags"_s]->isActive());

    QWidget *column = stack->stackView();
    column->resize(300, 600);
    // Forces the geometry to be computed now, as the column is never shown and no event loop runs
    // here.
    column->layout()->activate();
    const QWidget *tagsView = panes[u"Tags"_s]->view();
    EXPECT_EQ(stack->subEditorAtPoint(tagsView->geometry().center()), panes[u"Tags"_s].get());
    EXPECT_EQ(stack->subEditorAtPoint(timeChooser->view()->geometry().center()), timeChooser.get());
    // The bottom row of the 600-high column lies below the last pane.
    EXPECT_EQ(stack->subEditorAtPoint(QPoint(150, 599)), nullptr);
}

} // namespace
