/*
 * Exercises the base calendar view controller through a subclass that records its hooks and an
 * editor that logs its calls. Store and system notices are posted to the notification center and
 * reach the hooks only once the main queue runs, so those tests post, call settle() and then
 * compare the recorded order. Opening items, building fetch requests and showing popovers are
 * driven by direct calls on the controller. The editor and summary factories are static and refer
 * to locals of a test, so TearDown clears them. Popover placement is checked on its own as plain
 * geometry.
 */
#include "calendarviews/KMDBaseCalendarViewController.h"

#include "app/PlatformNotices.h"
#include "eventkit/EventKitController.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

// Records the hooks in the order they ran.
class RecordingController : public KMDBaseCalendarViewController {
public:
    QStringList calls;
    QList<Date> jumps;
    int opened = 0;
    bool tasksShown = false;
    // Empty until the first jump; until then the range of the base class applies.
    std::optional<BXCalendarDateRange> range;

    void calendarDidInsertItemsTimestamp(const QVariantList &items, Date) override { calls << QStringLiteral("insert %1").arg(items.size()); }
    void calendarDidUpdateItemsTimestamp(const QVariantList &items, Date) override { calls << QStringLiteral("update %1").arg(items.size()); }
    void calendarDidDeleteItemsTimestamp(const QVariantList &items, Date) override
    {
        // Deletions must arrive as identifiers, unlike the objects posted for inserts and updates.
        for (const QVariant &v : items)
            EXPECT_EQ(v.metaType(), QMetaType::fromType<AlmanderID>());
        calls << QStringLiteral("delete %1").arg(items.size());
    }
    void calendarDataChanged() override { calls << QStringLiteral("changed"); }
    void reloadAllData() override { calls << QStringLiteral("reload"); }
    void reloadAllDataWhenConvenient() override { calls << QStringLiteral("reload when convenient"); }
    void calendarDayChanged() override { calls << QStringLiteral("day"); }
    // Stands in for opening an editor, so the tests can count how often the controller gets that
    // far without a popover coming up.
    void _internalOpenEditorForCalendarItemWithAlmanderID(const AlmanderID &) override { ++opened; }
    bool showTasksInCalendar() const override { return tasksShown; }
    BXCalendarDateRange visibleDateRange() const override
    {
        return range ? range->copy() : KMDBaseCalendarViewController::visibleDateRange();
    }
    void jumpToDate(Date date) override
    {
        jumps << date;
        // The new range reaches an hour to each side of the date, so opening the same item again
        // finds it in view and needs no second jump.
        range = BXCalendarDateRange(date.addingTimeInterval(-3600), date.addingTimeInterval(3600));
        didJumpToDate(date);
    }
};

// Holds a controller on top of a test store. The controller is a plain member pointer so that
// TearDown can destroy it before the store goes.
class BaseCalendarViewControllerTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Called only to have the store in place before the controller is made; the same store
        // later serves as the sender of the change notices.
        store();
        controller = std::make_unique<RecordingController>();
    }
    void TearDown() override
    {
        // The order counts: the controller goes first, then the factories, and the queue is
        // drained while the store still exists, so work left in it does not run after the store's
        // teardown.
        controller.reset();
        KMDBaseCalendarViewController::setEditorFactory(nullptr);
        KMDBaseCalendarViewController::setSummaryFactory(nullptr);
        drainMainQueue();
        StoreTest::TearDown();
    }
    ObjectRef<> insert(const QString &entity) { return store()->managedObjectContext()->insert(entity); }
    // Posts with the test store as the sender, since the controller takes no notice of changes
    // from another sender.
    void postChange(const QVariantMap &info) { km::NotificationCenter::defaultCenter().post(KMCalendarStoreChangedNotification, store(), info); }
    static void settle()
    {
        // Work run from the queue can queue more work or post events, so a single pass might stop
        // too early. Three passes let such follow-ups run.
        for (int i = 0; i < 3; ++i) {
            drainMainQueue();
            QCoreApplication::processEvents();
        }
    }
    std::unique_ptr<RecordingController> controller;
};

TEST_F(BaseCalendarViewControllerTest, StoreChangesBecomeHooksInOrder)
{
    const auto event = insert("KMCalEvent"), task = insert("KMCalTask"), project = insert("KMProject");
    // Only the identifier of this event is used, as the payload of a deletion notice. The event is
    // not really deleted.
    const AlmanderID gone = AlmanderID::AlmanderIDFromObject(insert("KMCalEvent").get());
    // Each row is one notice and the hooks it should lead to. The project appears alone, giving no
    // hook at all, and next to an event, where the count stays at one: it is filtered out object
    // by object and does not spoil the rest of the notice. The closing "changed" comes once per
    // notice, after the others.
    struct Case {
        const char *name;
        QVariantMap info;
        bool fromWorker;
        QStringList calls;
    } cases[] = {
        {"only classes of no interest", {{NSInsertedObjectsKey, QVariant::fromValue(ObjectList{project})}}, false, {}},
        {"insert, update and delete",
         {{NSInsertedObjectsKey, QVariant::fromValue(ObjectList{event, project})},
          {NSUpdatedObjectsKey, QVariant::fromValue(ObjectList{task})},
          {KMDeletedObjectIDsKey, QVariant::fromValue(QList<AlmanderID>{gone})}},
         false,
         {"insert 1", "update 1", "delete 1", "changed"}},
        {"posted on a worker", {{KMDeletedObjectIDsKey, QVariant::fromValue(QList<AlmanderID>{gone})}}, true, {"delete 1", "changed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->calls.clear();
        if (c.fromWorker) {
            std::thread worker([&] { postChange(c.info); });
            // Joining first makes sure the notice has been posted in full, so the empty list
            // checked below shows a deferred hook and not a slow thread.
            worker.join();
        } else {
            postChange(c.info);
        }
        EXPECT_TRUE(controller->calls.isEmpty()); // never inline
        settle();
        EXPECT_EQ(controller->calls, c.calls);
    }
    // Another store's changes are not this view's.
    controller->calls.clear();
    // The fixture's address serves as a foreign sender. The payload holds an event that would
    // otherwise count as an insert.
    km::NotificationCenter::defaultCenter().post(KMCalendarStoreChangedNotification, this,
                                                 {{NSInsertedObjectsKey, QVariant::fromValue(ObjectList{event})}});
    settle();
    EXPECT_TRUE(controller->calls.isEmpty());
}

TEST_F(BaseCalendarViewControllerTest, OtherNoticesScheduleReloads)
{
    // The two EventKit notices are posted in the name of the registered controller, the other ones
    // without a sender.
    const void *eventKit = EventKitController::registeredController();
    // The lists are compared in order, so a changed time zone has to run the day hook before the
    // reload. An EventKit refresh reloads at once, while an update uses the variant that may wait.
    const struct {
        QString name;
        const void *sender;
        QStringList calls;
    } cases[] = {
        {DatabaseRefreshedNotification, nullptr, {"reload"}},
        {KMEventKitRefreshNotification, eventKit, {"reload"}},
        {KMEventKitUpdateNotification, eventKit, {"reload when convenient"}},
        {km::app::PlatformNotices::kDayChanged, nullptr, {"day"}},
        {DateTimeTimeZoneChanged, nullptr, {"day", "reload"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        controller->calls.clear();
        km::NotificationCenter::defaultCenter().post(c.name, c.sender);
        settle();
        EXPECT_EQ(controller->calls, c.calls);
    }
}

TEST_F(BaseCalendarViewControllerTest, VisibleRangeAnnouncedOnlyWhenChanged)
{
    int posts = 0;
    // Listens to this controller alone, so announcements by other views would not be counted.
    const auto token = km::NotificationCenter::defaultCenter().observe(
        CalendarViewVisibleDateRangeDidChange, controller.get(), [&](const km::Notification &) { ++posts; });
    controller->_checkVisibleDateRange();
    controller->_checkVisibleDateRange();
    // The first check announces the range because none has been announced yet; the second finds
    // the same range and stays silent.
    EXPECT_EQ(posts, 1);
    // Moving the first date by one day moves the range, so the next check announces once more.
    controller->setFirstDateInView(controller->firstDateInView().addingTimeInterval(86400));
    controller->_checkVisibleDateRange();
    EXPECT_EQ(posts, 2);
    // The observer holds a reference to the local counter and must be gone before the test
    // returns.
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(BaseCalendarViewControllerTest, OpeningAnItemJumpsFirstWhenOutsideTheRange)
{
    const Date start(800000000);
    auto *event = dynamic_cast<KMCalEvent *>(insert("KMCalEvent").get());
    ASSERT_NE(event, nullptr);
    event->setStartDate(start);
    event->setEndDate(start.addingTimeInterval(3600));
    auto *task = dynamic_cast<KMCalTask *>(insert("KMCalTask").get());
    task->setStartDate(start);
    ASSERT_FALSE(store()->saveChanges());

    controller->openCalendarItemWithAlmanderID(AlmanderID::AlmanderIDFromObject(event));
    // The start lies outside the initial range, so the controller jumps there before it opens the
    // event. The jump is done by the time the call returns, and no identifier is left waiting for
    // data.
    EXPECT_EQ(controller->jumps, QList<Date>{start});
    EXPECT_EQ(controller->opened, 1);
    EXPECT_FALSE(controller->almanderIDToOpenAfterDataLoads());
    controller->openCalendarItemWithAlmanderID(AlmanderID::AlmanderIDFromObject(event));
    // The range left by the first jump already contains the start, so this time the item opens
    // directly.
    EXPECT_EQ(controller->jumps.size(), 1);
    EXPECT_EQ(controller->opened, 2);

    // A task opens only when the view shows tasks, and by its start date only in a style that shows it.
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The last number is the running total, which stands at 2 from the event. With tasks hidden,
    // or shown in style 0, it stays at 2; only style 1 with tasks shown brings it to 3. The task
    // starts at the same time as the event, so it is already within the range.
    const struct { bool shown; qint64 style; int opened; } cases[] = {{false, 1, 2}, {true, 0, 2}, {true, 1, 3}};
    for (const auto &c : cases) {
        controller->tasksShown = c.shown;
        defaults->setIntegerForKey(c.style, QStringLiteral("KMTasksShowInCalendarStyle"));
        controller->openCalendarItemWithAlmanderID(AlmanderID::AlmanderIDFromObject(task));
        EXPECT_EQ(controller->opened, c.opened) << c.shown << " " << c.style;
    }
}

TEST_F(BaseCalendarViewControllerTest, RequestBuiltOnWorkerWhileMainWaits)
{
    const auto filter = km::pred::Predicate::parse(u"title BEGINSWITH 'Work'");
    std::atomic<int> built{0};
    // The callback insists on the main thread although the request is built on a worker, so the
    // worker has to use a filter that was obtained on the main thread.
    controller->setFilterController([&](KMCalCalendarStore *) {
        EXPECT_TRUE(km::MainThreadWait::isMainThread());
        return filter;
    });
    // Repeated because a deadlock or race between the two threads need not show in a single run.
    for (int i = 0; i < 20; ++i) {
        std::optional<KMFetchRequest> request;
        std::thread worker([&] {
            request = controller->eventFetchRequestForViewWithStartTimeEndTime(1000000, 2000000);
            // Counted before the wake, so the main thread finds its condition met when it looks
            // again.
            ++built;
            km::MainThreadWait::wake();
        });
        // Main is busy waiting for the worker; the request must not need it.
        EXPECT_TRUE(km::MainThreadWait::until([&] { return built == i + 1; }, 60));
        // The join also makes the worker's write to the request visible here before it is read.
        worker.join();
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->filterPredicate().isNull());
        EXPECT_EQ(request->relationshipKeyPathsForPrefetching, QStringList{"tags"});
        // This call widens the range by a day at both ends: 1000000 becomes 913600 and 2000000
        // becomes 2086400.
        EXPECT_EQ(request->eventPredicateStartDate, Date(1000000 - 86400));
        EXPECT_EQ(request->eventPredicateEndDate, Date(2000000 + 86400));
    }
    controller->setFilterController(nullptr);
    const KMFetchRequest plain = controller->eventFetchRequestForViewWithStartTimeEndTimeExtendTimeUsingStore(10, 20, false, store());
    EXPECT_TRUE(plain.filterPredicate().isNull());
    // With extension switched off, the start stays exactly as passed in.
    EXPECT_EQ(plain.eventPredicateStartDate, Date(10));
}

// An editor whose answers the test sets.
class FakeEditor : public IItemEditor {
public:
    explicit FakeEditor(QStringList *log) : log(log) {}
    QWidget *view() override { return &widget; }
    void setDelegate(KMDBaseCalendarViewController *) override {}
    bool discardChanges() const override { return false; }
    bool userCanceledEditor() const override { return false; }
    bool confirmCancelChangesIfNecessary() override { return true; }
    bool saveEditorChanges() override
    {
        *log << QStringLiteral("save");
        // Read anew at every save, so a test can let a save fail and then succeed while the same
        // editor stays open. The pointer must be set before an editor is asked to save.
        return *saves;
    }
    // The time is written with arg() on a double, and the tests build their expected text in the
    // same way, so both sides are formatted alike.
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(Date t, bool) override { *log << QStringLiteral("event %1").arg(t.seconds()); }
    void setupEditorWithNewTaskWithReferenceTime(Date t) override { *log << QStringLiteral("task %1").arg(t.seconds()); }

    QStringList *log;
    // Shared by all editors because the factory creates them out of the test's reach. It points to
    // a local of the running test and is null between tests.
    inline static bool *saves = nullptr;
    QWidget widget;
};

TEST_F(BaseCalendarViewControllerTest, OnePopoverAndDeferredRequests)
{
    QStringList log;
    // Starts out refusing, so the first attempt to close the editor fails.
    bool saves = false;
    FakeEditor::saves = &saves;
    // The requested type is ignored and an editor is returned for any of them, so a type that
    // shows nothing further down was turned away by the controller and not by the factory.
    KMDBaseCalendarViewController::setEditorFactory([&](const QString &) { return std::make_unique<FakeEditor>(&log); });
    KMDBaseCalendarViewController::setSummaryFactory([&](const AlmanderID &) {
        log << QStringLiteral("summary");
        return std::make_unique<QLabel>(QStringLiteral("summary"));
    });
    controller->resize(400, 300);
    controller->show();
    // A recognizable first date, which should turn up in the log when a new event comes without a
    // date of its own.
    controller->setFirstDateInView(Date(5000));
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(insert("KMCalEvent").get());
    const QRect anchor(10, 10, 20, 20);

    controller->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(id, anchor, controller.get(), Popover::MinXEdge);
    ASSERT_TRUE(controller->isSummaryPopoverShowing());
    // The summary sits to the right of the anchor whatever edge was asked for.
    EXPECT_GT(controller->editingPopover()->window()->x(), controller->mapToGlobal(anchor.topRight()).x());
    // A second summary replaces the first at once.
    controller->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(id, anchor, controller.get(), 0);
    // Two entries show that the second request built a new summary instead of keeping the first.
    EXPECT_EQ(log, (QStringList{"summary", "summary"}));
    EXPECT_TRUE(controller->isSummaryPopoverShowing());

    // A new event closes the summary first; distant future means the view's first date.
    controller->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalEvent"), controller.get(), anchor, Popover::MinYEdge, Date::distantFuture(), false);
    ASSERT_TRUE(controller->isEditorShowing());
    EXPECT_FALSE(controller->isSummaryPopoverShowing());
    EXPECT_EQ(log.last(), QStringLiteral("event 5000"));

    // While an editor shows, summaries are dropped; a new task waits for the editor, which keeps
    // its unsaved changes while its save fails.
    controller->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(id, anchor, controller.get(), 0);
    controller->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalTask"), controller.get(), anchor, Popover::MinYEdge, Date::distantFuture(), true);
    // The log already holds two summaries and the event, so what follows index 3 is the result of
    // the last two calls. A single save means that the summary was never built and that the
    // request for a task tried to close the open editor.
    EXPECT_EQ(log.mid(3), QStringList{"save"});
    EXPECT_TRUE(controller->editingPopover()->isShown());
    // The refused task is kept as a handler to run when the editor closes.
    EXPECT_TRUE(controller->hasEditorClosedHandler());

    // Once the save works the editor closes and the task editor opens with no date.
    saves = true;
    // Closing asks for a save again, which now works; the editor goes away and the waiting handler
    // opens the task in the same call. The distant future is passed on unchanged, while for the
    // event it was replaced by the first date.
    controller->editingPopover()->performClose();
    EXPECT_EQ(log.mid(4), (QStringList{"save", QStringLiteral("task %1").arg(Date::kDistantFuture)})) << log.join(" / ").toStdString();
    EXPECT_FALSE(controller->hasEditorClosedHandler());
    ASSERT_TRUE(controller->isEditorShowing());

    // cancelEditor closes without asking the editor.
    controller->cancelEditor(controller->editorController());
    EXPECT_FALSE(controller->isEditorShowing());
    // The count is still six, so cancelling did not add a save.
    EXPECT_EQ(log.size(), 6);

    // A type without an editor shows nothing.
    controller->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        QStringLiteral("KMCalNote"), controller.get(), anchor, 1, Date(0), true);
    EXPECT_FALSE(controller->editingPopover()->isShown());
    // Anything still queued runs while the saves pointer is valid, before it is cleared.
    settle();
    FakeEditor::saves = nullptr;
}

// A new task without exact time takes its due time from the default-dates setting relative to the
// day chosen (or now); where the setting gives no date, a day chosen stays the due time.
TEST_F(BaseCalendarViewControllerTest, NewTaskDueTimeFromTheDefaultDatesSettingAndTheDayChosen)
{
    QStringList log;
    // Saves succeed throughout, so closing an editor is not held up here.
    bool saves = true;
    FakeEditor::saves = &saves;
    KMDBaseCalendarViewController::setEditorFactory([&](const QString &) { return std::make_unique<FakeEditor>(&log); });
    controller->resize(400, 300);
    controller->show();
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    // Five days ahead, so the chosen day cannot be mistaken for today, and already passed through
    // rule 1, so applying that rule again should leave it as it is.
    const double day = KMCalTask::DefaultTimeHandlerBaseTime(1, Date::now().seconds() + 5 * 86400.0);
    // Rules are combined with a day or the distant future, with and without exact time. In the
    // last row the rule would give a date, but exact time switches it off and the distant future
    // comes through unchanged.
    const struct {
        qint64 rule;
        double reference;
        bool exact;
        double expected;
    } cases[] = {
        {0, day, false, day},                                                     // no rule: the day chosen
        {1, day, false, day},                                                     // the base itself
        {2, day, false, KMCalTask::DefaultTimeHandlerBaseTime(2, day)},           // a day later
        {0, Date::kDistantFuture, false, Date::kDistantFuture},                   // no day, no rule: no date
        {0, day, true, day},                                                      // exact: as given
        {2, Date::kDistantFuture, true, Date::kDistantFuture},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule << " " << c.reference << " " << c.exact);
        // The setting has to be in place before the popover opens, since the due time is handed to
        // the editor while it is being set up.
        defaults->setIntegerForKey(c.rule, QStringLiteral("KMTaskDefaultDates"));
        log.clear();
        controller->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
            QStringLiteral("KMCalTask"), controller.get(), QRect(10, 10, 20, 20), Popover::MinYEdge, Date(c.reference), c.exact);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), QStringLiteral("task %1").arg(c.expected));
        // The editor must be closed before the next row; while it is open, a further request would
        // wait for it instead of opening.
        controller->cancelEditor(controller->editorController());
        settle();
    }
    defaults->removeObjectForKey(QStringLiteral("KMTaskDefaultDates"));
    FakeEditor::saves = nullptr;
}

TEST(PopoverOrigin, EachEdgePlacesTheWindowBesideTheAnchor)
{
    // The origins follow from a gap of 4 and the integer center of the anchor, (109, 104). On the
    // left, x is 100 - 60 - 4 = 36 and y is 104 - 20 = 84; on the right, x is 120 + 4 = 124.
    // Above, y is 100 - 40 - 4 = 56 and x is 109 - 30 = 79; below, y is 110 + 4 = 114.
    const QRect anchor(100, 100, 20, 10);
    const QSize size(60, 40);
    const struct { int edge; QPoint origin; } cases[] = {
        {Popover::MinXEdge, {36, 84}}, {Popover::MaxXEdge, {124, 84}},
        {Popover::MinYEdge, {79, 56}}, {Popover::MaxYEdge, {79, 114}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Popover::originForEdge(size, anchor, c.edge), c.origin) << c.edge;
}

} // namespace
