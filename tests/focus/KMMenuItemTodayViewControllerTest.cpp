// The Today popover view over a store in Europe/Paris: the chosen day (month steps, day picks, the
// day change while shown), quick entry with a fake parser and item makers, the heat map (counts
// and the switch), and the saved view filter with a fake filter controller.
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDMonthContainerView.h"
#include "focus/KMMenuItemTodayViewController.h"
#include "focus/MiniMonthGridView.h"
#include "focus/TodayViewFilterState.h"
#include "focus/TodayViewParts.h"

#include "foundation/PlatformNotices.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXFactory.h"
#include "model/KMCalEvent.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

namespace km_menu_item_today_view_controller_test {

using km::Date;

constexpr double kHour = 3600;
// The view reads its saved state under this key when it appears and writes it when it disappears;
// the state tests fill and inspect the entry directly.
const QString kStateKey = QStringLiteral("KMAlmanderMenuState");

// A parser whose task marker is a leading "-"; the summary names the kind, the text and the
// preferred day.
class FakeParser : public INLParserAttributedStringGenerator {
public:
    // The list belongs to the fixture and is not owned here, so it must outlive the parser.
    explicit FakeParser(QList<Date> *preferred) : m_preferred(preferred) {}
    // Appends instead of replacing, so a test can count how often a day was passed on as well as
    // read which one it was.
    void setPreferredDate(Date date) override { m_preferred->append(date); }
    QString processNLPIsTask(const QString &text, bool *isTask) override
    {
        *isTask = text.startsWith(QLatin1Char('-'));
        // "-buy milk" gives "buy milk" and a task; a text without the marker comes back unchanged
        // as an event.
        return *isTask ? text.mid(1) : text;
    }
    QString attributedStringForTaskNLPString(const QString &text) override { return QStringLiteral("task ") + text; }
    QString attributedStringForEventNLPString(const QString &text) override { return QStringLiteral("event ") + text; }

private:
    QList<Date> *m_preferred;
};

// Records how the view configures it and treats any archive that starts with "filter:" as
// readable.
class FakeFilter : public ITodayViewFilter {
public:
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *) override { return {}; }
    void setFilterDelegate(Delegate d) override { delegate = std::move(d); }
    void setUsesModalInterface(bool on) override { modal = on; }
    void setShowsEventFilter(bool on) override { eventFilter = on; }
    bool hasViewFilter() const override { return !archive.isEmpty(); }
    QByteArray viewFilterArchive() const override { return archive; }
    bool setViewFilterFromArchive(const QByteArray &data) override
    {
        ++decodes;
        // Refuses before anything is assigned, so the earlier archive survives unreadable data.
        // The state test relies on that.
        if (!data.startsWith("filter:"))
            return false;
        archive = data;
        return true;
    }

    Delegate delegate;
    bool modal = false;
    bool eventFilter = false;
    QByteArray archive;
    int decodes = 0;
};

// Fills the shared parts with fakes before a view is made and keeps hold of what they record. The
// view asks for its parts while it is being made, so a test that wants one missing has to clear it
// before make().
class TodayViewTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        BXFactory::registerFactory();
        TodayViewParts &parts = TodayViewParts::shared();
        // The parts are one shared object, so they are emptied first; whatever is not set below is
        // then truly absent, such as a mini month.
        parts = {};
        parts.makeNLPGenerator = [this] { return std::make_unique<FakeParser>(&preferredDates); };
        parts.taskFromNLPString = [this](const QString &text) {
            made << QStringLiteral("task:") + text;
            // Read at the moment of the call, so a test can change the outcome after the view
            // exists.
            return makerSucceeds;
        };
        parts.eventFromNLPString = [this](const QString &text, Date reference) {
            made << QStringLiteral("event:") + text;
            eventReferences << reference;
            return makerSucceeds;
        };
        parts.makeViewFilter = [this] {
            auto f = std::make_shared<FakeFilter>();
            // A second owner, so the test can inspect the very filter the view is using.
            filters << f;
            return f;
        };
    }
    void TearDown() override
    {
        // The view goes first, while the parts, the factory and the store it works with still
        // exist, and before the lists its parser writes to are destroyed with the fixture.
        view.reset();
        TodayViewParts::shared() = {};
        BXFactory::unregisterFactory();
        ParisStoreTest::TearDown();
    }
    // Turns a wall clock time in Paris into a Date. The default of noon keeps a plain day well
    // away from both midnights.
    static Date paris(int y, int m, int d, int h = 12, int min = 0)
    {
        QDateTime t(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Paris"));
        return Date::fromQDateTime(t);
    }
    static QDate dayOf(Date d) { return MiniMonthGridView::dateForTime(d.seconds()); }
    // Runs the main queue and the event loop until the condition holds or the time is up. It
    // reports no failure on a time-out, so callers check the state afterwards. With a condition
    // that stays false it simply lets the given time pass.
    static void waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(5);
        }
    }
    // Makes a new view and destroys the one before it, so references from an earlier call are dead
    // after this. The window is not shown; a test that needs that calls show().
    KMMenuItemTodayViewController &make()
    {
        view = std::make_unique<KMMenuItemTodayViewController>();
        view->resize(380, 640);
        return *view;
    }
    QDate shownDay() const { return dayOf(view->focusDayItemsController()->firstDateInView()); }
    // The focus list loads a new day after a short delay.
    QDate shownDayOnceLoaded(const QDate &expected)
    {
        // Returns the day actually shown and not a yes or no, so after a time-out the caller's
        // comparison prints the wrong day.
        waitFor([&] { return shownDay() == expected; }, 60000);
        return shownDay();
    }
    // setText() sends textChanged but not textEdited, so the view's quick entry has to react to
    // the former for these tests to work.
    void type(const QString &text) { view->nlpTextField()->setText(text); }
    // Inserts the event without saving it; the caller saves once all its events are in.
    km::ostore::ManagedObject *event(const QString &title, Date start, Date end, qint64 busy = 0)
    {
        auto *ctx = store()->managedObjectContext();
        auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setStartTime(start.seconds());
        e->setEndTime(end.seconds());
        e->setBusyStatus(busy);
        e->setToOne(u"calendar", calendar());
        // A single event is its own root item.
        e->setToOne(u"rootItem", e.get());
        return e.get();
    }

    km::ostore::ManagedObject *calendar()
    {
        // Made on first use and then shared, so the events of a test lie in one calendar.
        if (!m_calendar) {
            m_calendar = store()->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
            m_calendar->setValue(u"title", QStringLiteral("Home"));
        }
        return m_calendar.get();
    }

    // As a member it is in force before SetUp() runs. Today is therefore Wednesday, 14 February
    // 2024, 10:00 in Paris, unless a test moves the clock.
    km::test::TestClock clock{paris(2024, 2, 14, 10).seconds()};
    km::ostore::ObjectRef<> m_calendar;
    std::unique_ptr<KMMenuItemTodayViewController> view;
    QList<Date> preferredDates;
    QList<Date> eventReferences;
    QStringList made;
    bool makerSucceeds = true;
    QList<std::shared_ptr<FakeFilter>> filters;
};

// Checks the state right after loading: today's date, the narrow list with its own section key,
// and the one filter handed on to the list.
TEST_F(TodayViewTest, LoadsOnTodayWithTitleAndFilterWiring)
{
    KMMenuItemTodayViewController &v = make();
    EXPECT_EQ(shownDayOnceLoaded(QDate(2024, 2, 14)), QDate(2024, 2, 14));
    EXPECT_EQ(v.monthLabel()->text(), QStringLiteral("February 2024"));
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Today"));
    auto *focus = v.focusDayItemsController();
    EXPECT_TRUE(focus->narrowView());
    EXPECT_EQ(focus->sectionPreferencesKey(), QStringLiteral("KMTodaySidebarViewSections"));
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0]->modal);
    EXPECT_TRUE(filters[0]->eventFilter);
    // Compares the objects themselves: the list must use the filter the view got from the parts,
    // or changes to it would not reach the items shown.
    EXPECT_EQ(focus->focusFilterController().get(), filters[0].get());
    EXPECT_EQ(v.resultsAlpha(), 0.0);
    EXPECT_TRUE(v.resultsTextField()->isHidden());
    EXPECT_TRUE(v.nlpTextField()->toolTip().startsWith(QStringLiteral("some event (at/on) <start_date_time>")));
    // Five blank lines separate six paragraphs of help.
    EXPECT_EQ(v.nlpTextField()->toolTip().count(QStringLiteral("\n\n")), 5);
}

// A month step lands on the first of the month and does not carry the day over: 31 January leads
// to 1 February, not to 29 February. The rows also cross the year in both directions.
TEST_F(TodayViewTest, MonthStepsShowTheFirstDayOfTheNewMonth)
{
    struct Case {
        QDate from;
        int step;
        QDate shown;
        const char *title;
    };
    const Case cases[] = {
        {{2024, 1, 31}, +1, {2024, 2, 1}, "February 2024"},
        {{2024, 2, 29}, +1, {2024, 3, 1}, "March 2024"},
        {{2024, 12, 15}, +1, {2025, 1, 1}, "January 2025"},
        {{2024, 3, 31}, -1, {2024, 2, 1}, "February 2024"},
        {{2024, 1, 1}, -1, {2023, 12, 1}, "December 2023"},
    };
    for (const Case &c : cases) {
        // Set before the view is made, because a new view starts on the clock's day.
        clock.set(paris(c.from.year(), c.from.month(), c.from.day()).seconds());
        KMMenuItemTodayViewController &v = make();
        if (c.step > 0)
            v.nextMonth();
        else
            v.prevMonth();
        EXPECT_EQ(shownDayOnceLoaded(c.shown), c.shown) << c.from.toString(Qt::ISODate).toStdString();
        // The mini month has to follow as well, not just the list and the title.
        EXPECT_EQ(dayOf(v.miniMonthView()->displayedDate()), c.shown);
        EXPECT_EQ(v.monthLabel()->text().toStdString(), c.title);
    }
}

TEST_F(TodayViewTest, PickedDayAndGotoToday)
{
    KMMenuItemTodayViewController &v = make();
    v.nextMonth();
    auto *grid = dynamic_cast<MiniMonthGridView *>(v.miniMonthView());
    ASSERT_NE(grid, nullptr) << "without a registered mini month the grid serves";
    // Sends the grid's signal as a click on the day would, without needing to know where the day
    // is drawn.
    emit grid->clicked(QDate(2024, 3, 20));
    EXPECT_EQ(shownDayOnceLoaded(QDate(2024, 3, 20)), QDate(2024, 3, 20));
    v.gotoToday();
    EXPECT_EQ(shownDayOnceLoaded(QDate(2024, 2, 14)), QDate(2024, 2, 14));
    EXPECT_EQ(v.monthLabel()->text(), QStringLiteral("February 2024"));
}

// A change of day counts only while the view is visible. The first half checks the move, the
// second that a hidden view stays where it is.
TEST_F(TodayViewTest, MidnightWhileShownMovesToTheNewDay)
{
    KMMenuItemTodayViewController &v = make();
    v.show();
    waitFor([&] { return false; }, 50);
    // Moves away from today first, so the check shows that the new day replaces a month the user
    // had chosen.
    v.nextMonth();
    clock.set(paris(2024, 2, 15, 0, 0).seconds() + 1);
    // Moving the test clock sends no notice, so it is posted by hand, one second after midnight
    // has passed on that clock.
    km::NotificationCenter::defaultCenter().post(km::PlatformNotices::kDayChanged);
    EXPECT_EQ(shownDayOnceLoaded(QDate(2024, 2, 15)), QDate(2024, 2, 15));
    EXPECT_EQ(v.monthLabel()->text(), QStringLiteral("February 2024"));

    // Hidden, the view no longer follows the day.
    v.hide();
    v.nextMonth();
    // The load of 1 March must be finished before the next notice. Otherwise the final check could
    // not tell a view that stayed from one still loading.
    ASSERT_EQ(shownDayOnceLoaded(QDate(2024, 3, 1)), QDate(2024, 3, 1));
    clock.set(paris(2024, 2, 16, 0, 0).seconds() + 1);
    km::NotificationCenter::defaultCenter().post(km::PlatformNotices::kDayChanged);
    // Nothing is expected to happen, so there is no condition to wait for; half a second gives a
    // wrong move time to appear.
    waitFor([&] { return false; }, 500);
    EXPECT_EQ(shownDay(), QDate(2024, 3, 1));
}

// Follows quick entry through its states. Parsing starts at the third character, and the month
// label moves down to make room for the summary.
TEST_F(TodayViewTest, QuickEntryStates)
{
    KMMenuItemTodayViewController &v = make();
    const double constant = v.monthLayoutConstant();
    // If the two places were equal, the checks for the move below would pass without any movement.
    ASSERT_NE(constant, KMMenuItemTodayViewController::kQuickEntryMonthLabelTop);

    // One or two characters: no summary; Return saves nothing and clears the field.
    type(QStringLiteral("ab"));
    EXPECT_FALSE(v.isInNLP());
    // No preferred day was passed on, so the parser was not consulted for two characters.
    EXPECT_TRUE(preferredDates.isEmpty());
    v.saveNLP();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_TRUE(v.nlpTextField()->text().isEmpty());

    // A third character parses and moves the month label down; clearing moves it back.
    type(QStringLiteral("lun"));
    EXPECT_TRUE(v.isInNLP());
    EXPECT_EQ(v.resultsTextField()->text(), QStringLiteral("event lun"));
    // The label arrives after a delay, so its place is waited for; the summary must then be fully
    // opaque.
    waitFor([&] { return v.monthLabelTop() == KMMenuItemTodayViewController::kQuickEntryMonthLabelTop; });
    EXPECT_EQ(v.monthLabelTop(), KMMenuItemTodayViewController::kQuickEntryMonthLabelTop);
    EXPECT_EQ(v.resultsAlpha(), 1.0);
    EXPECT_FALSE(v.resultsTextField()->isHidden());
    type(QString());
    EXPECT_FALSE(v.isInNLP());
    // The summary is hidden at the end of the way back, so once that holds, the label's place and
    // the opacity are final.
    waitFor([&] { return v.resultsTextField()->isHidden(); });
    EXPECT_EQ(v.monthLabelTop(), constant);
    EXPECT_EQ(v.resultsAlpha(), 0.0);
}

TEST_F(TodayViewTest, PickingADayReparsesAgainstIt)
{
    KMMenuItemTodayViewController &v = make();
    type(QStringLiteral("lunch tomorrow"));
    ASSERT_TRUE(v.isInNLP());
    // Drops the entries from typing, so the single one expected below comes from picking the day.
    preferredDates.clear();
    auto *grid = dynamic_cast<MiniMonthGridView *>(v.miniMonthView());
    emit grid->clicked(QDate(2024, 2, 20));
    ASSERT_EQ(preferredDates.size(), 1);
    EXPECT_EQ(dayOf(preferredDates[0]), QDate(2024, 2, 20));
    EXPECT_EQ(shownDayOnceLoaded(QDate(2024, 2, 20)), QDate(2024, 2, 20));
}

TEST_F(TodayViewTest, SaveMakesTheParsedKindAndEndsQuickEntry)
{
    struct Case {
        const char *text;
        bool makerSucceeds;
        const char *made;
    };
    const Case cases[] = {
        {"-buy milk", true, "task:buy milk"},
        {"lunch at noon", true, "event:lunch at noon"},
        {"???", false, "event:???"},
    };
    for (const Case &c : cases) {
        KMMenuItemTodayViewController &v = make();
        made.clear();
        eventReferences.clear();
        makerSucceeds = c.makerSucceeds;
        type(QString::fromUtf8(c.text));
        v.saveNLP();
        EXPECT_EQ(made, QStringList{QString::fromUtf8(c.made)}) << c.text;
        // The task maker gets no reference day, so the list stays empty for a task. For events the
        // day is the one shown, here today.
        if (!eventReferences.isEmpty()) {
            EXPECT_EQ(dayOf(eventReferences[0]), QDate(2024, 2, 14));
        }
        EXPECT_FALSE(v.isInNLP());
        EXPECT_TRUE(v.nlpTextField()->text().isEmpty());
    }
}

// The parser is removed before make(). Without one, neither the entry field nor its help button
// has a purpose, and both are hidden.
TEST_F(TodayViewTest, WithoutParserQuickEntryIsHidden)
{
    TodayViewParts::shared().makeNLPGenerator = nullptr;
    KMMenuItemTodayViewController &v = make();
    EXPECT_TRUE(v.nlpTextField()->isHidden());
    EXPECT_TRUE(v.helpButton()->isHidden());
}

// Feeds single events straight into the counting function, without a store. The end is exclusive:
// 20:00 to midnight counts on the 13th alone, while 22:00 to 01:00 counts on two days. An event
// without length still counts on its day, and one that ends before it starts counts nowhere.
TEST_F(TodayViewTest, HeatMapCounts)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    struct Case {
        const char *name;
        Date start, end;
        qint64 busy;
        QList<QDate> days;
    };
    const Case cases[] = {
        {"22:00 to 01:00 the next day", paris(2024, 2, 10, 22), paris(2024, 2, 11, 1), 0, {{2024, 2, 10}, {2024, 2, 11}}},
        {"free", paris(2024, 2, 12, 9), paris(2024, 2, 12, 10), 1, {}},
        {"tentative", paris(2024, 2, 12, 9), paris(2024, 2, 12, 10), 2, {{2024, 2, 12}}},
        {"ends at midnight", paris(2024, 2, 13, 20), paris(2024, 2, 14, 0), 0, {{2024, 2, 13}}},
        {"all day", paris(2024, 2, 15, 0), paris(2024, 2, 16, 0), 0, {{2024, 2, 15}}},
        {"instant at midnight", paris(2024, 2, 17, 0), paris(2024, 2, 17, 0), 0, {{2024, 2, 17}}},
        {"end before start", paris(2024, 2, 19, 9), paris(2024, 2, 18, 9), 0, {}},
    };
    // Day numbers of the range to count, both ends included: 29 January to 10 March 2024 is 3 + 29
    // + 10 = 42 days, six full weeks.
    const qint64 first = dayNumberInTimeZone(zone, paris(2024, 1, 29).seconds());
    const qint64 last = dayNumberInTimeZone(zone, paris(2024, 3, 10).seconds());
    for (const Case &c : cases) {
        auto e = std::make_shared<BXEvent>();
        e->setStartDate(c.start);
        e->setEndDate(c.end);
        e->setBusyStatus(c.busy);
        const IMiniMonthView::HeatMap map = KMMenuItemTodayViewController::heatMapDictionaryForEvents({e}, zone, first, last);
        QList<QDate> days;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            EXPECT_EQ(it.value(), 1) << c.name;
            // The keys are days counted from 1 January 2001, so adding them to that date gives the
            // day back.
            days << QDate(2001, 1, 1).addDays(it.key());
        }
        // Sorted so the comparison does not depend on the order of the map.
        std::sort(days.begin(), days.end());
        EXPECT_EQ(days, c.days) << c.name;
    }
    // An event of years counts on the grid's days only.
    auto years = std::make_shared<BXEvent>();
    years->setStartDate(paris(2020, 1, 1));
    years->setEndDate(paris(2030, 1, 1));
    const IMiniMonthView::HeatMap map = KMMenuItemTodayViewController::heatMapDictionaryForEvents({years}, zone, first, last);
    // The ten years are clipped to the range, which leaves one entry for each of its 42 days, the
    // first and the last included.
    EXPECT_EQ(map.size(), last - first + 1);
    EXPECT_TRUE(map.contains(first) && map.contains(last));
}

// Uses stored events and the real fetch. 10 February counts 1, and 11 February counts 2: the late
// event that runs past midnight and the review. The free one is left out.
TEST_F(TodayViewTest, HeatMapSwitch)
{
    event(QStringLiteral("Late"), paris(2024, 2, 10, 22), paris(2024, 2, 11, 1));
    event(QStringLiteral("Review"), paris(2024, 2, 11, 9), paris(2024, 2, 11, 10));
    event(QStringLiteral("Free"), paris(2024, 2, 11, 11), paris(2024, 2, 11, 12), 1);
    ASSERT_TRUE(store()->saveChanges().isNull());

    KMMenuItemTodayViewController &v = make();
    auto *grid = dynamic_cast<MiniMonthGridView *>(v.miniMonthView());
    EXPECT_FALSE(v.isFetchingHeatMap()) << "with the heat map off no fetch runs";
    // The menu is not opened here, so the update that would come before showing it is called by
    // hand. Its first action is the switch.
    v.menuNeedsUpdate(v.contextMenuMonth());
    EXPECT_FALSE(v.contextMenuMonth()->actions().first()->isChecked());

    v.showEventHeatmapOptionClicked();
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMDMenuShowHeatMap")));
    // The setting changes at once, but the counts arrive from a fetch that runs on, so they are
    // read only after it ends.
    waitFor([&] { return !v.isFetchingHeatMap(); });
    EXPECT_EQ(grid->heatMapCountForDate(QDate(2024, 2, 10)), 1);
    EXPECT_EQ(grid->heatMapCountForDate(QDate(2024, 2, 11)), 2);
    v.menuNeedsUpdate(v.contextMenuMonth());
    EXPECT_TRUE(v.contextMenuMonth()->actions().first()->isChecked());

    v.showEventHeatmapOptionClicked();
    // Switching off clears the counts directly; there is no fetch to wait for.
    EXPECT_EQ(grid->heatMapCountForDate(QDate(2024, 2, 11)), 0);
}

// A stored archive replaces the filter only if it is byte data, within the size limit and accepted
// by the filter. In every other row the filter already set must remain.
TEST_F(TodayViewTest, ViewStateKeepsTheFilterAndRefusesBadData)
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    struct Case {
        const char *name;
        QVariant stored;
        QByteArray after;
    };
    // The oversized archive starts with "filter:", so the fake would accept it. It is 7 bytes
    // above the maximum, and the size check alone can refuse it.
    const Case cases[] = {
        {"archive", QVariantMap{{TodayViewFilterState::kRestoreKeyViewFilter, QByteArray("filter:work")}}, "filter:work"},
        {"unreadable archive", QVariantMap{{TodayViewFilterState::kRestoreKeyViewFilter, QByteArray("junk")}}, "filter:old"},
        {"oversized archive",
         QVariantMap{{TodayViewFilterState::kRestoreKeyViewFilter,
                      QByteArray("filter:") + QByteArray(TodayViewFilterState::kMaximumArchiveSize, 'x')}},
         "filter:old"},
        {"not data", QVariantMap{{TodayViewFilterState::kRestoreKeyViewFilter, QStringLiteral("filter:text")}}, "filter:old"},
        {"no entry", QVariantMap{{QStringLiteral("other"), 1}}, "filter:old"},
    };
    for (const Case &c : cases) {
        defaults->setObjectForKey(c.stored, kStateKey);
        make();
        // Set between making the view and its appearance, since the saved state is applied in
        // viewWillAppear().
        filters.last()->archive = "filter:old";
        view->viewWillAppear(false);
        EXPECT_EQ(filters.last()->archive, c.after) << c.name;
    }
    // Saving stores the filter; without one the key goes.
    view->viewWillDisappear(false);
    EXPECT_EQ(defaults->dictionaryForKey(kStateKey).value(TodayViewFilterState::kRestoreKeyViewFilter).toByteArray(),
              QByteArray("filter:old"));
    filters.last()->archive.clear();
    view->viewWillDisappear(false);
    EXPECT_FALSE(defaults->objectForKey(kStateKey).isValid());
}

// A view without a filter has nothing to restore or save. The entry must come through both calls
// unchanged, so a filter saved earlier is not lost.
TEST_F(TodayViewTest, WithoutFilterControllerTheStateIsNeitherReadNorWritten)
{
    TodayViewParts::shared().makeViewFilter = nullptr;
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QVariantMap stored{{TodayViewFilterState::kRestoreKeyViewFilter, QByteArray("filter:x")}};
    defaults->setObjectForKey(stored, kStateKey);
    KMMenuItemTodayViewController &v = make();
    v.viewWillAppear(false);
    v.viewWillDisappear(false);
    EXPECT_EQ(defaults->dictionaryForKey(kStateKey), stored);
    EXPECT_EQ(v.filterController(), nullptr);
}

// A mouse press that a widget ignores is passed on to its parent. The parent here counts presses,
// so zero means the month area accepted the click on its background itself.
TEST_F(TodayViewTest, MonthAreaKeepsBackgroundClicks)
{
    struct Recorder : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } outer;
    // Owned by the outer widget, which destroys it at the end of the test.
    auto *area = new KMDMonthContainerView(&outer);
    area->resize(100, 50);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(outer.presses, 0);
}

} // namespace km_menu_item_today_view_controller_test
