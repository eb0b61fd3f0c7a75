// The focus day items controller over a store fixture: coalesced reloads, a change saved while a
// load is in flight, the user's place across refreshes and a fresh start on another day, changes
// held back while a summary is open, the no-items text, row heights and the outline's changes.
#include "focus/FocusItemCellRenderers.h"
#include "focus/FocusStoreTest.h"
#include "focus/IFocusWeather.h"
#include "focus/IFocusWeatherReports.h"
#include "focus/KMDCalendarFilterController.h"
#include "focus/KMDFocusDayItemGroupRow.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDFocusRowRenderers.h"
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitItemSource.h"
#include "store/ServiceSlot.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include "focus/ITodayViewFilter.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kmd_calendar_focus_day_items_controller_test {

// Writes the list on one line with bars between the entries, so the leading blanks that rows()
// uses for the level stay visible.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

using km::Date;
using km::ostore::ObjectRef;
using Controller = KMDCalendarFocusDayItemsController;
using Model = KMDCalendarFocusDayItemsControllerModel;

// Counted in seconds from the start of 2001 in UTC: 4014 days and 23 hours. Paris is one hour
// ahead in winter, so with the zone pinned in SetUp this is midnight at the start of 30 December
// 2011, the day the tests call day(0).
constexpr double kNow = 346892400; // 2011-12-29 23:00 UTC
const QString kSections = QStringLiteral("KMTodayViewSections");
const QString kEvents = QStringLiteral("KMTodayShowEvents");
const QString kDueTasks = QStringLiteral("KMTodayShowDueTasks");
const QString kWeather = QStringLiteral("KMTodayShowWeather");
const QString kMeetings = QStringLiteral("KMTodayShowMeetings");

class FakeWeather : public IFocusWeather {
public:
    bool usable() const override { return isUsable; }
    bool isReportFresh() const override { return isFresh; }
    int forecastDayCount() const override { return 3; }
    // The index is recorded before the answer is chosen, so a request that gets no widget still
    // leaves a trace. The method is const, which is why the list is mutable.
    std::unique_ptr<QWidget> viewControllerAtDayFromNow(unsigned index) const override
    {
        askedDays.append(index);
        if (!hasDetail)
            return nullptr;
        auto detail = std::make_unique<QWidget>();
        detail->resize(300, 200);
        return detail;
    }
    bool isUsable = true;
    bool isFresh = true;
    bool hasDetail = true;
    mutable QList<unsigned> askedDays;
};

class FakeWeatherReports : public IFocusWeatherReports {
public:
    // Neither callback runs here. The test takes a pair from the list and calls one of the two,
    // and so decides when the report arrives and whether it fails.
    void fetchReport(std::function<void()> onSuccess, std::function<void()> onError) override
    {
        pending.append({std::move(onSuccess), std::move(onError)});
    }
    void startRefreshTimer() override { timerRunning = true; }
    void stopRefreshTimer() override { timerRunning = false; }
    QList<std::pair<std::function<void()>, std::function<void()>>> pending;
    bool timerRunning = false;
};

// The predicate is a default one and restricts nothing by itself. What counts in the tests is that
// the controller has a filter at all, since that decides whether the group row offers its button.
class NoFilter : public KMDCalendarFilterController {
public:
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *) override { return {}; }
};

// A Today view filter whose view the "Filter >" action shows.
class ShownFilter : public ITodayViewFilter {
public:
    void setFilterDelegate(Delegate) override {}
    void setUsesModalInterface(bool) override {}
    void setShowsEventFilter(bool) override {}
    bool hasViewFilter() const override { return false; }
    QByteArray viewFilterArchive() const override { return {}; }
    bool setViewFilterFromArchive(const QByteArray &) override { return false; }
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *) override { return {}; }
    // The view is a member of the filter, not a heap object. Whoever shows it must take it out of
    // its own widget again, because a parent that deleted it would delete part of this object.
    QWidget *filterView() override { return &view; }
    QWidget view;
};

// Records the group row's filter action, which the row actions own.
class RecordingController : public KMDCalendarFocusDayItemsController {
public:
    // The base method is not called, so a click on the group row leaves only the key here and
    // opens no window. The sheet and popover test reaches the real method with a qualified call.
    void presentFilter(const KMDFocusItem::Ptr &group) override { filtered << group->key(); }
    QStringList filtered;
};

// System events: none, but the events query can be held inside, after its store read.
class HoldingSystemEvents : public km::store::IEventKitItemSource {
public:
    bool enabledEvents() const override { return true; }
    // Holds one query for each call to arm: the flag is cleared on entry, so the follow-up load
    // passes straight through. The wait gives up the lock while it sleeps, which lets release()
    // take it from the test's thread, and it ends after 20 seconds if no release comes.
    km::ostore::ObjectList eventsWithStartDateEndDate(Date, Date, const std::optional<km::ostore::ObjectList> &,
                                                      KMCalCalendarStore *) override
    {
        std::unique_lock lock(m_mutex);
        if (m_armed) {
            m_armed = false;
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
            m_holding = false;
        }
        return {};
    }
    km::ostore::ManagedObject *ekObjectWithIdentifier(const AlmanderID &, KMCalTemporaryCalendarStore *) override
    {
        return nullptr;
    }
    km::ostore::ManagedObject *calendarWithObjectURI(const QUrl &, KMCalCalendarStore *) override { return nullptr; }
    void deleteCalendar(km::ostore::ManagedObject *, KMCalCalendarStore *) override {}
    bool updateEventForSpan(km::ostore::ManagedObject *, int, km::Error *) override { return false; }
    bool deleteEventForSpan(km::ostore::ManagedObject *, int) override { return true; }

    // The release flag is put back as well, since it stays true from the case before and would let
    // the next held query through at once.
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_released = false;
    }
    // Blocks the calling thread without running its event loop, so a load that still has to be
    // started by a timer or a queued event must be under way before this is called. Returns false
    // when no query was held within 20 seconds.
    bool waitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_holding; });
    }
    // The flag carries the release and the notification only wakes the waiter, so a release that
    // comes just before the query starts to wait is not lost.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false, m_holding = false, m_released = false;
};

class FixedRenderer : public IFocusRowRenderer {
public:
    explicit FixedRenderer(int height, int *lastWidth) : m_height(height), m_lastWidth(lastWidth) {}
    // The renderers are made by a factory and handed over, so the test has none to ask afterwards.
    // The measured width goes out through a pointer to an int of the test instead.
    int measure(const KMDFocusItem &, int width, bool) override
    {
        *m_lastWidth = width;
        return m_height;
    }
    void paint(QPainter *, const QRect &, const QPalette &, const KMDFocusItem &, const FocusRowStyle &) override {}

private:
    int m_height;
    int *m_lastWidth;
};

// Tests build a controller with make(), bring up a day with show() and read the result through
// rows(), selectedTitles() and find(). After a change they call settle() before they look, because
// loads start late and finish later. One test may call make() several times, and the controller
// before it is then destroyed.
class FocusDayItemsControllerTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
        setWanted({kEvents, kDueTasks});
    }
    // The registrations are static and outlive a test, while the fakes behind them are locals of
    // the test body. Without clearing them the next test would find a pointer to an object that is
    // gone.
    void TearDown() override
    {
        controller.reset();
        km::store::ServiceSlot<IFocusWeather>::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusWeatherReports>::setRegistered(nullptr);
        km::store::IEventKitItemSource::setRegistered(nullptr);
        KMDBaseCalendarViewController::setSummaryFactory(nullptr);
        KMDFocusRowRenderers::reset();
        pin.reset();
        StoreTest::TearDown();
    }

    // Lets the store's change notifications arrive and every delayed request run out, then waits
    // for the load it started.
    void settle()
    {
        // The condition is never true, so this runs for its full length. Checking the controller
        // straight away could find nothing pending simply because the store's notification had not
        // arrived yet.
        waitFor([] { return false; }, 350);
        // All three states have to be clear: a request still waiting for its delay, a day being
        // loaded, and a root item being built. A follow-up load asked for during the first one is
        // waited for in the same way.
        waitFor([this] {
            return !controller->hasPendingReload() && !controller->loadingDate() && !controller->reloadingFocusRootItem();
        });
    }

    // The layout is chosen before the widget is shown and before a day is loaded, so the first
    // rows are already measured for it. The model tester ends the run on the first broken model
    // rule, and stays attached while the test goes on.
    RecordingController &make(bool narrow = false)
    {
        controller = std::make_unique<RecordingController>();
        controller->setNarrowView(narrow);
        controller->resize(300, 240);
        controller->show();
        tester = std::make_unique<QAbstractItemModelTester>(controller->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A load that reaches the list replaces the whole tree with one model reset, so the tests
        // read this count as the number of loads. Tests that need an exact number set it to zero
        // right before they act.
        QObject::connect(controller->model(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        return *controller;
    }
    // A failed assertion here ends only this helper, not the test that called it, so the checks
    // after it still run.
    void show(Date date)
    {
        controller->jumpToDate(date);
        settle();
        ASSERT_TRUE(controller->shownDate());
    }

    // The displayed rows top to bottom, indented by level.
    QStringList rows() const
    {
        QStringList out;
        auto *view = controller->outlineView();
        // The view's order is followed, not the model's, so rows under a closed parent are left
        // out. A section heading has level 0 and gets no blank, an event in it gets one, as in
        // "Events" and " Standup".
        for (QModelIndex i = controller->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
            int level = 0;
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                ++level;
            out << QString(level, QLatin1Char(' ')) + i.data().toString();
        }
        return out;
    }
    QStringList selectedTitles() const
    {
        QStringList out;
        for (const QModelIndex &i : controller->outlineView()->selectionModel()->selectedRows())
            out << i.data().toString();
        // The selection model gives the rows in no promised order, so the titles are sorted before
        // they are compared.
        out.sort();
        return out;
    }
    // Searches the model, not the view, so it also finds rows whose parent is closed. The first
    // match wins, and without one the index is invalid, which callers have to check before they
    // rely on it.
    QModelIndex find(const QString &title) const
    {
        return controller->model()
            ->match(controller->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }

    km::test::TestClock clock{kNow};
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
    int resets = 0;
};

TEST_F(FocusDayItemsControllerTest, RequestsWithinTheDelayMakeOneLoad)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    make();
    show(day(0));
    ASSERT_EQ(rows(), (QStringList{QStringLiteral("Events"), QStringLiteral(" Standup")}));

    // The cases run in order on one controller, and each starts from what the one before left
    // behind. An empty list of expected rows means that the rows must be the same as before the
    // act.
    struct Case {
        const char *name;
        std::function<void()> act;
        int loads;
        QStringList expected;
    };
    const Case cases[] = {
        {"three saves", [&] {
             // All three events get the same start time, two hours after the first one, so their
             // order has to come from the titles: Retro stands before Review although it was saved
             // later.
             for (const char *t : {"Lunch", "Review", "Retro"}) {
                 event(QString::fromLatin1(t), day(0).seconds() + 2 * kHour);
                 save();
             }
         }, 1,
         {QStringLiteral("Events"), QStringLiteral(" Standup"), QStringLiteral(" Lunch"), QStringLiteral(" Retro"),
          QStringLiteral(" Review")}},
        {"a jump to another time of the shown day", [&] { controller->jumpToDate(Date(day(0).seconds() + 5 * kHour)); },
         0, {}},
        {"a colour setting and a data change", [&] {
             // Two different reasons for a reload fall within one delay here, a setting and an
             // explicit request, and they must share one load. The value 2 is read back from the
             // controller at the end of the test.
             KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(2, QStringLiteral("KMCalendarColorDisplay"));
             controller->reloadAllData();
         }, 1, {}},
        {"the section list changes", [&] { setWanted({kEvents}); }, 1, {}},
        {"a smart group saved", [&] {
             // No section shows this group, so the rows stay the same, yet the save still has to
             // cause one load.
             ObjectRef<> group = ctx()->insert(QStringLiteral("KMSmartGroup"));
             group->setValue(u"title", QStringLiteral("Starred"));
             save();
         }, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = rows();
        resets = 0;
        c.act();
        // Checked before and after the load: refreshing a day that is already shown must not bring
        // up the spinner.
        EXPECT_TRUE(controller->activityIndicator()->isHidden());
        settle();
        EXPECT_EQ(resets, c.loads);
        EXPECT_EQ(rows(), c.expected.isEmpty() ? before : c.expected);
        EXPECT_TRUE(controller->activityIndicator()->isHidden());
    }
    EXPECT_EQ(controller->eventColorStyle(), 2);
}

// The window's opening asks for its day twice (loaded, then shown): the second request joins the
// first load of the empty list, which still starts at once, not after the coalescing delay.
TEST_F(FocusDayItemsControllerTest, ARequestNeverPutsBackTheFirstLoadOfAnEmptyList)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    make();
    controller->jumpToDate(day(0));
    controller->jumpToDate(day(0));
    // These rounds handle what is ready and never sleep, so a load that waits for the coalescing
    // delay would not be reached. The loop stops as soon as a load is under way, or already
    // finished, and both count as an immediate start.
    for (int i = 0; i < 20 && !controller->reloadingFocusRootItem() && !controller->shownDate(); ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(controller->reloadingFocusRootItem() || controller->shownDate()) << "the load waits for the delay";
    settle();
    resets = 0;
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Events"), QStringLiteral(" Standup")}));
    // Once shown, requests coalesce again: two within the delay make one load.
    controller->reloadAllData();
    controller->reloadAllData();
    QCoreApplication::processEvents();
    // One pass through the events is enough for an immediate load to begin, so an empty pointer
    // shows that the two requests are still waiting out the delay.
    EXPECT_EQ(controller->reloadingFocusRootItem(), nullptr);
    settle();
    EXPECT_EQ(resets, 1);
}

// A change saved after the load's query ran, while that load is still in flight, is not lost.
TEST_F(FocusDayItemsControllerTest, ChangeSavedDuringALoadShowsAfterIt)
{
    HoldingSystemEvents system;
    km::store::IEventKitItemSource::setRegistered(&system);
    event(QStringLiteral("Standup"), day(0).seconds());
    event(QStringLiteral("Planning"), day(1).seconds());
    save();
    make();
    show(day(0));

    struct Case {
        const char *name;
        std::function<void()> startLoad;
        long savedOn;
        QStringList expected;
    };
    // Each case saves on the day it loads and puts that day's number in the title. The addition on
    // day 0 is therefore missing from the rows expected for day 1.
    const Case cases[] = {
        {"a refresh of the shown day", [&] { controller->reloadAllData(); }, 0,
         {QStringLiteral("Events"), QStringLiteral(" Standup"), QStringLiteral(" Late addition 0")}},
        {"another day loading", [&] { controller->jumpToDate(day(1)); }, 1,
         {QStringLiteral("Events"), QStringLiteral(" Planning"), QStringLiteral(" Late addition 1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Armed only once the list is at rest, so the query that gets held belongs to the load
        // started next and not to an earlier one.
        system.arm();
        c.startLoad();
        // The load has to be running before the blocking wait below, because waitFor keeps the
        // event loop going and waitUntilHolding does not. The save that follows then surely comes
        // after the query read the store.
        waitFor([&] { return controller->reloadingFocusRootItem() != nullptr; });
        ASSERT_TRUE(system.waitUntilHolding()) << "the events query read the store";
        event(QStringLiteral("Late addition %1").arg(c.savedOn), day(c.savedOn).seconds() + kHour);
        save();
        // The change's reload request comes due while the load is still held.
        waitFor([] { return false; }, 400);
        waitFor([this] { return !controller->hasPendingReload(); });
        EXPECT_FALSE(controller->hasPendingReload());
        // This is the moment a change could get lost: its request is no longer pending, but the
        // load in flight read the store before the save. The controller has to remember that
        // another load is due.
        EXPECT_TRUE(controller->reloadingFocusRootItem() != nullptr);
        system.release();
        settle();
        EXPECT_EQ(rows(), c.expected);
    }
}

// An event deleted by a save on another thread (a sync, a folder read again) leaves the list once
// that save is merged: the list hears of the deletion itself.
TEST_F(FocusDayItemsControllerTest, EventDeletedByABackgroundSaveLeavesTheList)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    const auto review = event(QStringLiteral("Review"), day(0).seconds() + kHour);
    save();
    // The id is taken while the object still exists. The block below looks the event up again in
    // the store it is given and does not touch the object created on this side.
    const km::ostore::ObjectID gone = review->objectID();
    make();
    show(day(0));
    ASSERT_EQ(rows(), (QStringList{QStringLiteral("Events"), QStringLiteral(" Standup"), QStringLiteral(" Review")}));
    QList<AlmanderID> heard;
    // Collects the deleted ids from the notifications of this store. The callback writes to a
    // local list by reference, so it is removed before the test returns.
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store(), [&](const km::Notification &n) {
            heard << n.userInfo.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
        });
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->managedObjectContext()->deleteObject(s->objectWithID(gone));
        EXPECT_TRUE(s->saveChanges().isNull());
    });
    settle();
    km::NotificationCenter::defaultCenter().removeObserver(token);
    // The deletion must be announced exactly once and with the right id. Correct rows alone would
    // not show this, since any other reload would also drop the event.
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.value(0).managedObjectID(), gone);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Events"), QStringLiteral(" Standup")}));
}

TEST_F(FocusDayItemsControllerTest, RefreshKeepsThePlaceAndAnotherDayStartsFresh)
{
    setWanted({kDueTasks});
    QList<ObjectRef<KMCalTask>> tasks;
    // Titles run from "Task 00" to "Task 11" with due times one minute apart, so sorting by title
    // and sorting by time give the same order. Together with the parent below they fill more than
    // the 240 points of height, which the scroll check needs.
    for (int i = 0; i < 12; ++i)
        tasks << task(QStringLiteral("Task %1").arg(i, 2, 10, QLatin1Char('0')), day(0).seconds() + i * 60);
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Task 99 parent"), day(0).seconds() + 3000);
    // The subtasks are due three days later, so on day 0 they can appear only under their parent
    // and not as rows of their own.
    task(QStringLiteral("Sub a"), day(3).seconds(), parent.get());
    task(QStringLiteral("Sub b"), day(3).seconds(), parent.get());
    task(QStringLiteral("Tomorrow"), day(1).seconds());
    save();
    make();
    show(day(0));
    auto *view = controller->outlineView();

    struct Case {
        const char *name;
        std::function<void()> change;
        QStringList selected;
    };
    // "Task 50" is due at 2000 seconds, between "Task 11" at 660 and the parent at 3000, so it
    // adds a row without touching a selected one. The second case deletes one of the two selected
    // tasks, and the other must stay selected.
    const Case cases[] = {
        {"an unrelated change", [&] {
             task(QStringLiteral("Task 50"), day(0).seconds() + 2000);
             save();
         }, {QStringLiteral("Task 03"), QStringLiteral("Task 05")}},
        {"a selected row goes away", [&] {
             ctx()->deleteObject(tasks[5].get());
             save();
         }, {QStringLiteral("Task 03")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selection, expansion and scroll position are set again for each case, so a case does not
        // depend on what the one before managed to keep.
        view->selectionModel()->clearSelection();
        for (const char *t : {"Task 03", "Task 05"}) {
            if (const QModelIndex i = find(QString::fromLatin1(t)); i.isValid())
                view->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        view->expand(find(QStringLiteral("Task 99 parent")));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        const int scroll = view->verticalScrollBar()->value();
        // At 0 the comparison after the reload would prove nothing, since a list that jumped back
        // to the top would pass as well.
        ASSERT_GT(scroll, 0);
        c.change();
        settle();
        EXPECT_EQ(selectedTitles(), c.selected);
        EXPECT_TRUE(view->isExpanded(find(QStringLiteral("Task 99 parent"))));
        EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    }

    // Another day: empty at once with the spinner, then at the top with nothing selected, groups
    // open and subtasks closed.
    controller->_actualReloadWithDateAndIndicatorInfo({{QStringLiteral("date"), QVariant::fromValue(day(1))},
                                                       {QStringLiteral("showIndicator"), true}});
    EXPECT_EQ(controller->model()->rowCount(), 0);
    EXPECT_FALSE(controller->activityIndicator()->isHidden());
    settle();
    EXPECT_TRUE(controller->activityIndicator()->isHidden());
    // This is the same day that held the selection, the open parent and the scroll position
    // before. Coming back to it is still a change of day, so none of these may return.
    controller->jumpToDate(day(0));
    settle();
    EXPECT_EQ(selectedTitles(), QStringList());
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view->isExpanded(controller->model()->index(0, 0)));
    EXPECT_FALSE(view->isExpanded(find(QStringLiteral("Task 99 parent"))));
}

TEST_F(FocusDayItemsControllerTest, ChangeWaitsWhileASummaryOrATitleEditIsOpen)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    KMDBaseCalendarViewController::setSummaryFactory(
        [](const AlmanderID &) { return std::make_unique<QLabel>(QStringLiteral("Summary")); });
    make();
    show(day(0));
    // Declared outside the cases because one lambda creates the editor and another destroys it.
    std::unique_ptr<QLineEdit> titleEditor;

    struct Case {
        const char *name;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"item summary",
         [&] {
             // The summary is opened by id, which the row hands out through its role, and not by
             // index. An index would not survive the model reset that follows once the summary is
             // closed.
             const AlmanderID id = find(QStringLiteral("Standup")).data(Model::AlmanderIDRole).value<AlmanderID>();
             controller->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
                 id, QRect(0, 0, 10, 10), controller->outlineView(), 2);
             ASSERT_TRUE(controller->isSummaryPopoverShowing());
         },
         // The popover's close applies the held-back change.
         [&] { controller->dismissSummaryView(); }},
        {"title edited in place",
         [&] {
             titleEditor = std::make_unique<QLineEdit>(controller->outlineView()->viewport());
             titleEditor->show();
             controller->activateWindow();
             // Qt gives keyboard focus only to a widget in the active window, so without this wait
             // the line edit might not have the focus and the controller would not see an edit.
             ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
             titleEditor->setFocus();
             ASSERT_TRUE(controller->isInlineEditing());
         },
         // The next change after the edit brings both.
         [&] {
             titleEditor.reset();
             event(QStringLiteral("After the edit"), day(0).seconds() + 3 * kHour);
             save();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const QStringList before = rows();
        // The case's name is part of the title because rows from earlier cases stay in the list.
        // With one title for both, the second case would pass on the row left by the first.
        event(QStringLiteral("Held back (%1)").arg(QString::fromLatin1(c.name)), day(0).seconds() + kHour);
        save();
        settle();
        // The change has been noticed but not applied: the controller notes that a reload is owed,
        // and the rows stay as they were when the summary or the editor opened.
        EXPECT_TRUE(controller->isReloadDelayed());
        EXPECT_EQ(rows(), before);

        c.close();
        settle();
        EXPECT_FALSE(controller->isReloadDelayed());
        EXPECT_TRUE(rows().contains(QStringLiteral(" Held back (%1)").arg(QString::fromLatin1(c.name))));
    }
}

TEST_F(FocusDayItemsControllerTest, NoItemsTextAndWeatherNotices)
{
    FakeWeather weather;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    setWanted({kWeather, kDueTasks});
    task(QStringLiteral("Tomorrow's task"), day(1).seconds());
    task(QStringLiteral("Far task"), day(7).seconds());
    save();
    make();
    controller->viewWillAppear(false);

    struct Case {
        const char *name;
        QStringList wanted;
        long offset;
        bool usable;
        bool noItems;
        int weatherReloads;
    };
    // A weather row alone does not count as an item, so the first case shows the text above a list
    // that is not empty. The last case asks for events instead of tasks, which leaves the task on
    // day 7 out and the list empty.
    const Case cases[] = {
        {"only the weather row", {kWeather, kDueTasks}, 0, true, true, 1},
        {"weather and a task", {kWeather, kDueTasks}, 1, true, false, 1},
        {"a task, weather unusable", {kWeather, kDueTasks}, 7, false, false, 0},
        {"nothing at all, weather unusable", {kWeather, kEvents}, 7, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before the section list, so that the reload caused by that setting already sees
        // the new state of the weather service.
        weather.isUsable = c.usable;
        setWanted(c.wanted);
        settle();
        show(day(c.offset));
        EXPECT_EQ(!controller->noItemsIndicator()->isHidden(), c.noItems);
        EXPECT_EQ(controller->noItemsIndicator()->text(), QStringLiteral("No items on this date"));
        // Loads for the section list and the new day are over by now, so what is counted comes
        // from the notification alone. It brings a reload where the weather is usable and none
        // where it is not.
        resets = 0;
        km::NotificationCenter::defaultCenter().post(QStringLiteral("WeatherReadyForViewingNotification"), nullptr);
        settle();
        EXPECT_EQ(resets, c.weatherReloads);
    }
}

TEST_F(FocusDayItemsControllerTest, RowHeightsAndTheOutlinesChanges)
{
    FakeWeather weather;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    setWanted({kWeather, kEvents, kMeetings});
    event(QStringLiteral("Standup"), day(0).seconds(), {QStringLiteral("Ann")});
    save();
    int eventWidth = 0, weatherWidth = 0;
    // The heights 37 and 71 differ from the others expected below, so finding them shows that
    // these renderers were asked. The weather renderer is registered for the narrow layout only,
    // which is why the wide one keeps a height of 56.
    KMDFocusRowRenderers::registerRenderer(Controller::identifierForEventRowCell(),
                                           [&] { return std::make_unique<FixedRenderer>(37, &eventWidth); });
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("weatherCellNarrow"),
                                           [&] { return std::make_unique<FixedRenderer>(71, &weatherWidth); });

    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        make(narrow);
        show(day(0));
        auto *view = controller->outlineView();
        struct Row {
            QString title;
            int height;
        };
        // The weather row has no title to search for. A null string marks it, and the loop takes
        // the first row of the model instead.
        const Row expected[] = {
            {QString(), narrow ? 71 : 56}, {QStringLiteral("Events"), 23},
            {QStringLiteral("Standup"), 37},               {QStringLiteral("Meeting Attendees"), 23},
            {QStringLiteral("Ann"), 42},
        };
        for (const Row &r : expected) {
            SCOPED_TRACE(r.title.toStdString());
            const QModelIndex index = r.title.isNull() ? controller->model()->index(0, 0) : find(r.title);
            ASSERT_TRUE(index.isValid());
            EXPECT_EQ(view->visualRect(index).height(), r.height);
        }
        EXPECT_EQ(view->indentation(), narrow ? 6 : 8);
        // Events are measured at the width they are drawn in, the view less one indentation. In a
        // view 300 wide that is 292 in the wide layout and 294 in the narrow one.
        EXPECT_EQ(eventWidth, view->width() - view->indentation());

        // Event cells start at x = 5 and keep their right edge; other rows keep theirs.
        const QRect standard(14, 0, 200, 20);
        // The standard cell begins at 14 and is 200 wide, so it ends at 214. Starting at 5 with
        // the same right edge gives a width of 209.
        EXPECT_EQ(view->frameOfCellAtColumnRow(find(QStringLiteral("Standup")), standard), QRect(5, 0, 209, 20));
        EXPECT_EQ(view->frameOfCellAtColumnRow(find(QStringLiteral("Ann")), standard), standard);

        // The space bar goes to the controller, not to the tree.
        int spaces = 0;
        view->setSpaceKeyHandler([&] { ++spaces; });
        view->setCurrentIndex(find(QStringLiteral("Standup")));
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(spaces, 1);
        // The row was selected when it became the current one. The key press must leave that
        // selection alone, which it would not be sure to do if the tree handled the space bar
        // itself.
        EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("Standup")});
        // Group rows and the weather row cannot be selected.
        EXPECT_FALSE(controller->model()->flags(find(QStringLiteral("Events"))) & Qt::ItemIsSelectable);
        EXPECT_FALSE(controller->model()->flags(controller->model()->index(0, 0)) & Qt::ItemIsSelectable);
    }
}

TEST_F(FocusDayItemsControllerTest, RowViewsDrawSeparatorAndColourByLayout)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    struct Case {
        const char *name;
        bool narrow;
        qint64 colorStyle;
        bool separator;
        bool coloured;
    };
    const Case cases[] = {
        {"wide, plain rows", false, 0, true, false},
        {"narrow, rows in their colour", true, 2, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the controller is made, so the style is in force from its first load and no
        // extra reload has to be waited for.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(c.colorStyle, QStringLiteral("KMCalendarColorDisplay"));
        make(c.narrow);
        show(day(0));
        auto *view = controller->outlineView();
        const QModelIndex row = find(QStringLiteral("Standup"));
        const QRect rect = view->visualRect(row);
        // The viewport is grabbed, not the whole view, so the picture uses the same coordinates as
        // visualRect and needs no shift for a frame or a scroll bar.
        const QImage image = view->viewport()->grab().toImage();
        // Two points from the right edge a short title does not reach, so the sample hits the
        // row's background and not a letter.
        const int x = view->viewport()->width() - 2;
        const QColor base = view->palette().color(QPalette::Base);
        const QVariant titleColor = row.data(Model::TitleColorRole);
        const QColor background = c.coloured ? titleColor.value<QColor>() : base;
        // Without this check a row colour equal to the plain background would let the coloured
        // case pass even if nothing had been filled in.
        ASSERT_TRUE(!c.coloured || (titleColor.isValid() && background.rgb() != base.rgb()));
        EXPECT_EQ(image.pixelColor(x, rect.center().y()).rgb(), background.rgb());
        // The bottom of a QRect is its last line inside, so this sample lies within the row. In
        // the wide layout the grey separator is there, in the narrow one the row's colour runs
        // through to the end.
        EXPECT_EQ(image.pixelColor(x, rect.bottom()).rgb(), c.separator ? QColor(230, 230, 230).rgb() : background.rgb());
    }
}

TEST_F(FocusDayItemsControllerTest, TitleShowsTheIsoWeekWhenAsked)
{
    for (const bool iso : {false, true}) {
        SCOPED_TRACE(iso);
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(iso, QStringLiteral("KMShowISOWeekNumbers"));
        const QString title = Controller::_titleStringForDate(day(0)); // Friday 30 December 2011
        EXPECT_TRUE(title.contains(QStringLiteral("2011")));
        // The week that contains Friday 30 December 2011 begins on Monday 26 December and is
        // number 52 of that year. Comparing with the setting also checks that the number is absent
        // when it is switched off.
        EXPECT_EQ(title.endsWith(QStringLiteral(" (52)")), iso);
    }
}

TEST_F(FocusDayItemsControllerTest, StaleWeatherIsFetchedAndTheDayReloadsWhenItArrives)
{
    FakeWeather weather;
    // The report stays stale for the whole test, so the load that follows the first answer asks
    // for another one. The second case lives on that request.
    weather.isFresh = false;
    FakeWeatherReports reports;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    km::store::ServiceSlot<IFocusWeatherReports>::setRegistered(&reports);
    setWanted({kWeather, kEvents});
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    make();
    controller->viewWillAppear(false);
    EXPECT_TRUE(reports.timerRunning);
    show(day(0));

    struct Case {
        const char *name;
        bool arrives;
        int reloads;
        bool logged;
    };
    const Case cases[] = {
        {"the report arrives", true, 1, false},
        {"the report fails", false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one fetch must be waiting: the first comes from opening the list, the second
        // from the reload after the first report arrived. More than one would mean that a request
        // already under way was repeated.
        ASSERT_EQ(reports.pending.size(), 1);
        // Not a structured binding: clang 14 lets no lambda capture one.
        const auto answers = reports.pending.takeFirst();
        resets = 0;
        // The settling happens inside the recorded stretch, so a line logged a little later is
        // caught too. It also gives a wrong reload after the failure time to show up in the count.
        const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"), [&] {
            c.arrives ? answers.first() : answers.second();
            settle();
        });
        EXPECT_EQ(resets, c.reloads);
        EXPECT_EQ(lines.filter(QStringLiteral("Weather would not load")).size(), c.logged ? 1 : 0);
    }
    controller->viewDidDisappear(false);
    EXPECT_FALSE(reports.timerRunning);
}

TEST_F(FocusDayItemsControllerTest, NarrowEventsGroupOffersTheFilter)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    struct Case {
        const char *name;
        bool narrow;
        bool filter;
        bool button;
    };
    const Case cases[] = {
        {"wide with a filter", false, true, false},
        {"narrow without a filter", true, false, false},
        {"narrow with a filter", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new controller, so a filter set in one case and the list of recorded
        // keys do not carry over to the next.
        make(c.narrow);
        if (c.filter)
            controller->setFilterController(std::make_shared<NoFilter>());
        show(day(0));
        KMDFocusDayItemGroupRow row(QRectF(0, 0, 300, 23));
        controller->outlineViewDidAddGroupRow(row, controller->model()->focusItem(find(QStringLiteral("Events"))));
        EXPECT_EQ(row.labelText(), QStringLiteral("EVENTS"));
        EXPECT_EQ(!row.isButtonHidden(), c.button);
        // The click is sent even when the button is hidden. A row without the filter must then
        // have no action behind it, so the recorded list stays empty.
        row.collapseButtonClicked();
        EXPECT_EQ(controller->filtered, c.button ? QStringList{kEvents} : QStringList());
        if (c.button) {
            EXPECT_EQ(row.collapseShowText(), QStringLiteral("Filter >"));
        }
    }
    // A built-in section's heading is in the session's language.
    ASSERT_TRUE(km::installTranslations(km::kBuiltInTranslations, QLocale(QStringLiteral("de_DE"))));
    KMDFocusDayItemGroupRow german(QRectF(0, 0, 300, 23));
    // The row is still found as "Events", so the model's title is not translated. The heading is
    // put into German and into capitals when the group row is filled in.
    controller->outlineViewDidAddGroupRow(german, controller->model()->focusItem(find(QStringLiteral("Events"))));
    EXPECT_EQ(german.labelText(), QStringLiteral("TERMINE"));
    km::removeTranslations();
}

TEST_F(FocusDayItemsControllerTest, TheFilterShowsInASheetOrAPopover)
{
    event(QStringLiteral("Standup"), day(0).seconds());
    save();
    for (const bool popover : {false, true}) {
        SCOPED_TRACE(popover ? "popover" : "sheet");
        make(true);
        controller->setFilterShowsAsPopover(popover);
        auto filter = std::make_shared<ShownFilter>();
        controller->setFilterController(filter);
        show(day(0));
        const KMDFocusItem::Ptr events = controller->model()->focusItem(find(QStringLiteral("Events")));
        // The qualified name skips the recording override and runs the controller's own method,
        // which is what opens the sheet or the popover.
        controller->KMDCalendarFocusDayItemsController::presentFilter(events);
        EXPECT_TRUE(filter->view.isVisible());
        // Holds in both forms: the filter's view must sit in a window of its own and not be placed
        // inside the controller's.
        EXPECT_NE(filter->view.window(), controller->window());
        auto *sheet = controller->window()->findChild<QDialog *>(QStringLiteral("FilterSheet"));
        // The dialog is looked up by object name under the controller's window, so it is found
        // only if it was made a child of it. With a popover there must be no such dialog.
        EXPECT_EQ(sheet != nullptr, !popover);
        if (sheet) {
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            sheet->accept();
            // The filter's view goes back to its owner.
            EXPECT_EQ(filter->view.parentWidget(), nullptr);
            EXPECT_FALSE(filter->view.isVisible());
        }
    }
}

// With the real item cells: the model stays sound across reloads while rows are measured and
// painted, a task changed in the store is drawn again, and event rows keep their 40-point minimum.
TEST_F(FocusDayItemsControllerTest, RealItemCellsAcrossReloads)
{
    registerFocusItemCellRenderers();
    event(QStringLiteral("Standup"), day(0).seconds());
    auto sendInvoice = task(QStringLiteral("Send invoice"), day(0).seconds() + 8 * kHour);
    task(QStringLiteral("Call back"), day(0).seconds() + 9 * kHour);
    save();
    make();
    show(day(0));
    auto *view = controller->outlineView();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Grabbing paints the widget right here, so the real cells are measured and drawn in each
        // round before the heights are read, and not at some later paint event.
        controller->grab();
        for (QModelIndex i = controller->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
            const auto kind = controller->model()->kindOfIndex(i);
            if (kind == KMDCalendarFocusDayItemsControllerModel::Kind::Event) {
                // Real cells take their height from their content and the font, so only lower
                // bounds are checked and no exact values.
                EXPECT_GE(view->visualRect(i).height(), 40);
            }
            if (kind == KMDCalendarFocusDayItemsControllerModel::Kind::Task) {
                EXPECT_GT(view->visualRect(i).height(), 12);
            }
        }
        // Each round ends with a different kind of reload: a saved change, a trip to another day
        // and back, and an explicit request. The painting at the start of the next round then
        // works on the rows it brought.
        if (round == 0) {
            sendInvoice->setPercentComplete(40);
            save();
        } else if (round == 1) {
            controller->jumpToDate(day(1));
            // The first jump has to finish before the second. Otherwise both could fall within one
            // delay and end on the day already shown, which needs no load.
            settle();
            controller->jumpToDate(day(0));
        } else {
            controller->reloadAllData();
        }
        settle();
    }
    // The count runs from the first load on and is only a lower bound, enough to show that the
    // tree really was replaced between the rounds.
    EXPECT_GE(resets, 2);
}

// A double click on the weather row opens the weather service's detail for the day shown, in a
// popover anchored to the first row; a service without detail opens nothing.
TEST_F(FocusDayItemsControllerTest, DoubleClickOnTheWeatherRowOpensTheDetailPopover)
{
    FakeWeather weather;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    setWanted({kWeather, kDueTasks});
    task(QStringLiteral("Task in two days"), day(2).seconds());
    save();
    make();
    controller->resize(320, 480);
    controller->show();
    controller->viewWillAppear(false);
    show(day(2));
    const QModelIndex first = controller->model()->index(0, 0);
    // Without a weather row in first place the double clicks below would hit a task or a heading,
    // and the test would check something else.
    ASSERT_EQ(controller->model()->kindOfIndex(first), KMDCalendarFocusDayItemsControllerModel::Kind::Weather);

    weather.hasDetail = false;
    controller->doubleClickOutlineView(first);
    // The day goes to the service as a distance from today, here 2. The request is made and
    // recorded although the answer is empty, and an empty answer must leave no popover behind.
    EXPECT_EQ(weather.askedDays, QList<unsigned>{2});
    EXPECT_EQ(controller->weatherDetailPopover(), nullptr);

    weather.hasDetail = true;
    controller->doubleClickOutlineView(first);
    Popover *popover = controller->weatherDetailPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    ASSERT_NE(popover->contentViewController(), nullptr);
    auto *view = controller->outlineView();
    const QRect row = view->visualRect(first);
    const QPoint rowCenter = view->viewport()->mapToGlobal(row.center());
    // Only the vertical centres are compared, since the popover is meant to line up with the row.
    // Halving odd heights can put the two one point apart.
    EXPECT_LE(std::abs(popover->window()->geometry().center().y() - rowCenter.y()), 1);
    popover->close();
    // The controller gives the popover up after it has closed, so the pointer is read only once
    // the events have run.
    settle();
    EXPECT_EQ(controller->weatherDetailPopover(), nullptr);
}

// The stand-in main application sends RefreshWeather over the private bus: the helper's link posts
// the weather-ready notification and the shown day reloads for its weather row, once.
TEST_F(FocusDayItemsControllerTest, RefreshWeatherFromTheMainApplicationReloadsTheWeatherRow)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-focus-link"));
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    // Locals are destroyed in reverse order, so the link declared further down goes before the
    // connection is closed, also when a failed assertion ends the test early.
    struct Disconnect {
        ~Disconnect() { QDBusConnection::disconnectFromBus(QStringLiteral("km-focus-link")); }
    } disconnect;
    FakeWeather weather;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    setWanted({kWeather, kDueTasks});
    task(QStringLiteral("Today's task"), day(0).seconds());
    save();
    make();
    controller->viewWillAppear(false);
    show(day(0));

    auto link = std::make_unique<KMDistributedController>(bus);
    link->setMainApplicationExecutable(km::test::FakeMainApp::mainAppExecutable());
    // The helper's side listens before the main application starts, so the call has somewhere to
    // go. The executable is set first, while no one can be connected yet.
    ASSERT_TRUE(link->setupXPCListener());
    km::test::FakeMainApp main;
    ASSERT_TRUE(main.start());
    // Set to zero after the day is shown, so the first load is not taken for the one the message
    // causes.
    resets = 0;
    const auto r = main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::RefreshWeather));
    ASSERT_EQ(r.error, QString()) << r.message.toStdString();
    // The message comes from another process and may take long, hence the generous limit. The
    // settling after it gives a second reload time to appear, which makes the exact count below
    // mean something.
    waitFor([this] { return resets > 0; }, 60000);
    settle();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(find(QStringLiteral("Today's task")).isValid());
    link.reset();
}

} // namespace kmd_calendar_focus_day_items_controller_test
