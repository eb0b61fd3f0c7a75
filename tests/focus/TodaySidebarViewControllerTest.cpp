// The Today sidebar (day chooser across midnight, layout, the filter shared between two sidebars
// through the settings) and the Today navigation stack (titles, and which pops save the editor).
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/MiniMonthGridView.h"
#include "focus/TodayNavigationController.h"
#include "focus/TodaySidebarViewController.h"
#include "focus/TodayViewFilterState.h"
#include "focus/TodayViewParts.h"

#include "foundation/PlatformNotices.h"
#include "calendarviews/IItemEditor.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using km::Date;

namespace today_sidebar_view_controller_test {

// The sidebars keep their filter state in the shared group defaults under this key. The tests read
// the entry directly, so they check what was stored and not just what a sidebar reports.
const QString kFilterKey = QStringLiteral("KMSidebarFilterState");

// Treats the archive as opaque bytes: any data is accepted, and an empty archive means no filter.
// A test plays the user by changing `archive` and then calling a `delegate` callback, since
// assigning the bytes alone notifies nobody.
class SharedFilter : public ITodayViewFilter {
public:
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *) override { return {}; }
    void setFilterDelegate(Delegate d) override { delegate = std::move(d); }
    void setUsesModalInterface(bool) override {}
    void setShowsEventFilter(bool) override {}
    bool hasViewFilter() const override { return !archive.isEmpty(); }
    QByteArray viewFilterArchive() const override { return archive; }
    bool setViewFilterFromArchive(const QByteArray &data) override
    {
        // Counts every load, even of identical bytes, so a needless reload shows up although
        // `archive` would look the same afterwards.
        ++decodes;
        archive = data;
        return true;
    }
    Delegate delegate;
    QByteArray archive;
    int decodes = 0;
};

// Reads the arguments as Paris wall-clock time and gives the absolute instant. For example, 18:00
// on 28 February 2024 is 17:00 UTC, because Paris is at UTC+1 in winter.
Date paris(int y, int m, int d, int h = 12, int min = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Paris")));
}

class SidebarTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // Start from default parts so that no hook set earlier in the process reaches this test;
        // only the filter factory is then replaced.
        TodayViewParts::shared() = {};
        TodayViewParts::shared().makeViewFilter = [this] {
            auto f = std::make_shared<SharedFilter>();
            // Filters are recorded in creation order, so with two sidebars `filters[0]` belongs to
            // the one constructed first. The shared pointer keeps a filter readable by the test
            // whoever else drops it.
            filters << f;
            return f;
        };
    }
    void TearDown() override
    {
        // The factory lambda captured `this`, so it must be gone before the fixture is destroyed.
        TodayViewParts::shared() = {};
        ParisStoreTest::TearDown();
    }
    // Polls `done`, running the main queue and the Qt event loop between checks so that
    // asynchronous loading can progress. A timeout is silent: callers must check the result
    // themselves.
    static void waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(5);
        }
    }
    static QDate shown(TodaySidebarViewController &s)
    {
        return MiniMonthGridView::dateForTime(s.focusDayItemsController()->firstDateInView().seconds());
    }
    // Returns the day actually shown, even after a timeout, so the caller's EXPECT_EQ reports the
    // wrong date and not merely that waiting failed.
    static QDate shownOnceLoaded(TodaySidebarViewController &s, const QDate &expected)
    {
        waitFor([&] { return shown(s) == expected; });
        return shown(s);
    }

    // The evening before a leap day: tomorrow is 29 February, and once midnight passes it becomes
    // 1 March, so the test crosses a month end as well.
    km::test::TestClock clock{paris(2024, 2, 28, 18).seconds()};
    QList<std::shared_ptr<SharedFilter>> filters;
};

TEST_F(SidebarTest, TabItemAndLayout)
{
    TodaySidebarViewController sidebar;
    EXPECT_EQ(sidebar.title(), QStringLiteral("Today"));
    EXPECT_EQ(sidebar.tooltip(), QStringLiteral("Show the Today Sidebar"));
    EXPECT_EQ(sidebar.tag(), 3);
    auto *focus = sidebar.focusDayItemsController();
    EXPECT_TRUE(focus->narrowView());
    EXPECT_TRUE(focus->filterShowsAsPopover());
    EXPECT_EQ(focus->sectionPreferencesKey(), QStringLiteral("KMTodaySidebarViewSections"));
    EXPECT_TRUE(sidebar.refilterOnDisplay());
    sidebar.resize(300, 500);
    sidebar.show();
    // The header's height is taken as it comes; the check is that the item list fills the rest. A
    // header of 60 would leave the list at y 60 with a height of 440.
    const int header = sidebar.headerView()->height();
    EXPECT_EQ(sidebar.headerView()->geometry(), QRect(0, 0, 300, header));
    EXPECT_EQ(focus->geometry(), QRect(0, header, 300, 500 - header));
}

TEST_F(SidebarTest, TomorrowStaysTheDayAfterTheCurrentDayAcrossMidnight)
{
    TodaySidebarViewController sidebar;
    EXPECT_EQ(shownOnceLoaded(sidebar, QDate(2024, 2, 28)), QDate(2024, 2, 28));
    // Button 1 chooses tomorrow and button 0 today.
    sidebar.dayChooserSegmentedControl()->button(1)->click();
    EXPECT_EQ(shownOnceLoaded(sidebar, QDate(2024, 2, 29)), QDate(2024, 2, 29));

    // Moves the clock one second past midnight into 29 February, then posts the day change by
    // hand. The clock must move first, so that whoever handles the notice already reads the new
    // day.
    clock.set(paris(2024, 2, 29, 0, 0).seconds() + 1);
    km::NotificationCenter::defaultCenter().post(km::PlatformNotices::kDayChanged);
    // The choice is relative to the current day: 29 February plus one is 1 March. A sidebar that
    // had kept the chosen date would still show 29 February.
    EXPECT_EQ(shownOnceLoaded(sidebar, QDate(2024, 3, 1)), QDate(2024, 3, 1));

    sidebar.dayChooserSegmentedControl()->button(0)->click();
    EXPECT_EQ(shownOnceLoaded(sidebar, QDate(2024, 2, 29)), QDate(2024, 2, 29));
}

TEST_F(SidebarTest, FilterChangeIsSavedAndPickedUpByTheOtherSidebarWhenShown)
{
    TodaySidebarViewController first;
    TodaySidebarViewController second;
    // Fatal on mismatch, because the code below indexes both filters.
    ASSERT_EQ(filters.size(), 2);
    // A new sidebar starts with a refilter pending. Showing both clears that flag, so a flag set
    // later can only come from the filter change.
    first.viewWillAppear(false);
    second.viewWillAppear(false);
    ASSERT_FALSE(first.refilterOnDisplay());
    ASSERT_FALSE(second.refilterOnDisplay());
    // Appearing may already have loaded the filter, so later loads are compared with this count
    // and not with zero.
    const int firstDecodes = filters[0]->decodes;

    filters[0]->archive = "filter:work";
    filters[0]->delegate.eventFilterChanged();
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()
                  ->dictionaryForKey(kFilterKey)
                  .value(TodayViewFilterState::kRestoreKeyViewFilter)
                  .toByteArray(),
              QByteArray("filter:work"));
    EXPECT_FALSE(first.refilterOnDisplay()) << "the poster is not told";
    EXPECT_TRUE(second.refilterOnDisplay());

    first.viewWillAppear(false);
    EXPECT_EQ(filters[0]->decodes, firstDecodes) << "the changed sidebar does not reload from the settings";
    second.viewWillAppear(false);
    EXPECT_EQ(filters[1]->archive, QByteArray("filter:work"));
    EXPECT_FALSE(second.refilterOnDisplay());

    // Clearing the filter removes the saved state.
    filters[1]->archive.clear();
    // This time the change comes from the second sidebar and through the task callback, which
    // covers the other direction and the other notification.
    filters[1]->delegate.taskFilterChanged();
    EXPECT_FALSE(KMDefaultKeys::sharedGroupDefaults()->objectForKey(kFilterKey).isValid());
    EXPECT_TRUE(first.refilterOnDisplay());
}

// A pushed item editor: Escape and Ctrl+. pop it, as the editors' cancel keys do.
class FakeEditor : public TLViewController, public IItemEditor {
public:
    explicit FakeEditor(const QString &title) { setWindowTitle(title); setFocusPolicy(Qt::StrongFocus); }
    QWidget *view() override { return this; }
    void setDelegate(KMDBaseCalendarViewController *) override {}
    bool discardChanges() const override { return discard; }
    bool userCanceledEditor() const override { return canceled; }
    bool confirmCancelChangesIfNecessary() override { return true; }
    bool saveEditorChanges() override
    {
        ++saves;
        return true;
    }

    bool discard = false;
    bool canceled = false;
    int saves = 0;

protected:
    // Pops without saving or setting a flag, leaving the save decision to the navigation
    // controller. Other keys are swallowed, as the base handler is not called.
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool cancelKey = event->key() == Qt::Key_Escape ||
                               (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier);
        if (cancelKey && navigationController())
            navigationController()->popViewControllerAnimated(false);
    }
};

TEST(TodayNavigationControllerTest, PopSavesTheEditorUnlessDiscardedOrCancelled)
{
    enum class Pop { BackButton, Escape, CtrlPeriod };
    struct Case {
        const char *name;
        Pop pop;
        bool discard, canceled;
        int saves;
    };
    const Case cases[] = {
        {"back button", Pop::BackButton, false, false, 1},
        {"back button, discard flag", Pop::BackButton, true, false, 0},
        {"back button, editor cancelled", Pop::BackButton, false, true, 0},
        {"escape", Pop::Escape, false, false, 0},
        {"ctrl+period", Pop::CtrlPeriod, false, false, 0},
    };
    // Each case gets its own window and stack, so save counts and earlier key presses cannot carry
    // over.
    for (const Case &c : cases) {
        QWidget window;
        window.resize(300, 400);
        auto *nav = new TodayNavigationController(&window);
        nav->resize(300, 400);
        auto *back = new QPushButton(QStringLiteral("Back"), nav);
        nav->setBackButton(back);
        nav->setRootViewController(new TLViewController);
        auto *editor = new FakeEditor(QStringLiteral("Edit"));
        editor->discard = c.discard;
        editor->canceled = c.canceled;
        nav->reallyPushViewControllerAnimated(editor, false);
        window.show();
        back->show();
        switch (c.pop) {
        case Pop::BackButton:
            // A key press earlier on does not make the click a cancel.
            QTest::keyClick(editor, Qt::Key_A);
            QTest::mouseClick(back, Qt::LeftButton);
            break;
        case Pop::Escape:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        case Pop::CtrlPeriod:
            QTest::keyClick(editor, Qt::Key_Period, Qt::ControlModifier);
            break;
        }
        // Only the root may remain. Without this check, the cases expecting zero saves would also
        // pass if nothing had been popped.
        EXPECT_EQ(nav->viewControllers().size(), 1) << c.name;
        // The editor is read after its pop, so this relies on the pop not deleting it immediately.
        EXPECT_EQ(editor->saves, c.saves) << c.name;
    }
}

// The window title and the label must change together; a pushed controller without a title leaves
// both at the last one set.
TEST(TodayNavigationControllerTest, TitlesFollowTheTopControllerThatHasOne)
{
    QWidget window;
    auto *nav = new TodayNavigationController(&window);
    QLabel label;
    nav->setTitleLabel(&label);
    auto *root = new TLViewController;
    root->setWindowTitle(QStringLiteral("Today"));
    nav->setRootViewController(root);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Today"));
    EXPECT_EQ(label.text(), QStringLiteral("Today"));

    nav->reallyPushViewControllerAnimated(new TLViewController, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Today")) << "an untitled controller changes nothing";
    EXPECT_EQ(label.text(), QStringLiteral("Today"));

    auto *titled = new TLViewController;
    titled->setWindowTitle(QStringLiteral("Lunch"));
    nav->reallyPushViewControllerAnimated(titled, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lunch"));
    EXPECT_EQ(label.text(), QStringLiteral("Lunch"));
}

} // namespace today_sidebar_view_controller_test
