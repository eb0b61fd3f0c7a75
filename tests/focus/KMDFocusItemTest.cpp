// The focus item tree over a store: node operations, the sections of a day by kind of day and zone,
// attendees placed before the events report, wanted tests from the section setting, smart-filter
// sections, the view filter and cancellation.
#include "focus/FocusPreferencesViewController.h"
#include "focus/FocusStoreTest.h"
#include "focus/IFocusSmartGroupRequests.h"
#include "focus/IFocusWeather.h"
#include "focus/KMDAttendeeFocusItem.h"
#include "focus/KMDCalendarFilterController.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDNoteFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "focus/KMDWeatherFocusItem.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/ServiceSlot.h"
#include "support/TestClock.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using km::Date;
using km::ostore::ObjectRef;
using Items = KMDFocusItem::Items;

namespace kmd_focus_item_test {

// Counted in seconds from the start of 2001 UTC, the same scale as the values that
// day(n).seconds() yields for due and start times.
constexpr double kNow = 346892400; // 2011-12-29 23:00 UTC
const QString kSections = QStringLiteral("KMTodayViewSections");

// Builds one entry of the section setting. The key names a built-in section, or carries a group's
// ID string when the type is the smart filter one.
QVariantMap section(const QString &key, bool on, const QString &type = QStringLiteral("KMTodayViewSectionTypeStandard"))
{
    return {{QStringLiteral("KMTodayViewSectionTypeKey"), type},
            {QStringLiteral("KMTodayViewSectionIDKey"), key},
            {QStringLiteral("KMTodayViewSectionEnabledKey"), on}};
}

// Tasks are the only rows that recurse: each subtask is appended after ">", giving "Due 0>Sub 0".
// The form is flat, so "A>B>C" can mean two subtasks of A or a chain of three; keep test data to
// one subtask where the difference matters. Rows that match none of the casts fall back to their
// title.
QString name(const KMDFocusItem::Ptr &item)
{
    if (auto t = std::dynamic_pointer_cast<KMDTaskFocusItem>(item)) {
        QString s = t->taskRow()->title;
        for (const auto &c : t->items())
            s += QStringLiteral(">") + name(c);
        return s;
    }
    if (auto e = std::dynamic_pointer_cast<KMDEventFocusItem>(item))
        return e->eventRow().title;
    if (auto a = std::dynamic_pointer_cast<KMDAttendeeFocusItem>(item))
        return a->attendeeRow().name;
    if (auto n = std::dynamic_pointer_cast<KMDNoteFocusItem>(item))
        return n->noteRow().title;
    return item->title();
}

// "Section[child,child]" per shown section, joined by " | "; the weather row as "Weather".
std::string outline(const Items &items)
{
    QStringList out;
    for (const auto &item : items) {
        // Tested before the general form, since the weather row is a top level item with no
        // section children to list. A section without children still prints its brackets, as in
        // "No Events[]", which tells it apart from a section that is not shown.
        if (std::dynamic_pointer_cast<KMDWeatherFocusItem>(item)) {
            out << QStringLiteral("Weather");
            continue;
        }
        QStringList children;
        for (const auto &c : item->items())
            children << name(c);
        out << item->title() + QStringLiteral("[") + children.join(QLatin1Char(',')) + QStringLiteral("]");
    }
    return out.join(QStringLiteral(" | ")).toStdString();
}

// Always has a usable, fresh report, so a missing weather row can only come from the day or from
// the section setting. With three forecast days, the day table expects the row for offsets 0 and 1
// and none for -2 and 10.
class FakeWeather : public IFocusWeather {
public:
    bool usable() const override { return true; }
    bool isReportFresh() const override { return true; }
    int forecastDayCount() const override { return 3; }
};

// Answers with the request for open starred tasks whatever the group's entity, and with nothing
// for the title "Broken". A group of notes therefore gets a valid request here, so the tree itself
// has to leave that group out.
class FakeSmartGroups : public IFocusSmartGroupRequests {
public:
    std::optional<KMFetchRequest> fetchRequest(const km::ostore::ManagedObject *group) override
    {
        if (group->value(u"title").toString() == QStringLiteral("Broken"))
            return std::nullopt;
        return KMCalCalendarStoreFetchRequests::taskFetchRequestWithStarredIncludingCompleted(false);
    }
};

class FakeFilter : public KMDCalendarFilterController {
public:
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *) override
    {
        // Sticky: a single call off the main thread turns the flag false for good, even if later
        // calls come from the main thread.
        onMain = onMain && km::MainQueue::isCurrent();
        ++calls;
        return km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Standup")});
    }
    bool onMain = true;
    int calls = 0;
};

// What a completion callback received. The call count is kept beside the last values, so a second
// report shows up instead of silently replacing the first.
struct Report {
    int calls = 0;
    bool atOnce = false;
    bool hadBefore = false;
    Items items;
};

class FocusTreeTest : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // Completed tasks are off for all tests here, which is why the "Done" subtasks of the day
        // table appear in no expected outline.
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
    }
    void TearDown() override
    {
        // The slots were given plain pointers to fakes that live on a test's stack. Those fakes
        // are gone when the test body ends, also when an ASSERT leaves it early, so the slots are
        // emptied here.
        km::store::ServiceSlot<IFocusWeather>::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusSmartGroupRequests>::setRegistered(nullptr);
        StoreTest::TearDown();
    }
    // Returns a root that has not started fetching. Tests can still set a filter, an override or
    // the empty events option on it before they pass it to run().
    std::shared_ptr<KMDFocusRootItem> root(Date date)
    {
        auto r = std::make_shared<KMDFocusRootItem>(date, kSections);
        r->setReferenceDate(date);
        r->setSectionOrder(FocusPreferencesViewController::PreferredSortOrderForKey(kSections));
        return r;
    }
    // Starts the root and runs the main queue until its first report (or a generous deadline).
    static std::shared_ptr<Report> run(const std::shared_ptr<KMDFocusRootItem> &r)
    {
        // Shared with the callback, because waitFor() may give up before the root reports; a late
        // report then still writes into live memory.
        auto report = std::make_shared<Report>();
        r->fetchSubItemsWithCompletion([report](const std::optional<Items> &before, const Items &now, bool atOnce) {
            ++report->calls;
            report->hadBefore = before.has_value();
            report->atOnce = atOnce;
            report->items = now;
        });
        // This holds only for a root that has not been built yet, since a built one calls back
        // inside the fetch. Give run() a new root each time.
        EXPECT_EQ(report->calls, 0) << "a build never reports before it returns";
        waitFor([&] { return report->calls > 0; });
        return report;
    }
    // Part of the fixture, so the clock is in place before SetUp() and the test body ask for the
    // time.
    km::test::TestClock clock{kNow};
};

TEST_F(FocusTreeTest, NodeOperations)
{
    auto parent = std::make_shared<KMDFocusItem>(), other = std::make_shared<KMDFocusItem>();
    auto a = KMDFocusItem::focusItemWithTitle(QStringLiteral("A"));
    auto b = KMDFocusItem::focusItemWithTitle(QStringLiteral("B"));
    b->setPreferedIndex(7);
    // Adding the same child twice keeps one entry, and a null child is ignored, so four calls
    // leave two items. The preferred index is separate from the position: b keeps 7 although it
    // stands at index 1.
    parent->addItem(a);
    parent->addItem(a);
    parent->addItem(nullptr);
    parent->addItem(b);
    EXPECT_EQ(parent->items(), (Items{a, b}));
    EXPECT_EQ(a->preferedIndex(), 0u);
    EXPECT_EQ(b->preferedIndex(), 7u);
    EXPECT_EQ(a->parentItem(), parent);

    other->removeItem(a); // not its child
    EXPECT_EQ(parent->items().size(), 2);
    EXPECT_EQ(other->indexOfItem(a), KMDFocusItem::NSNotFound);
    EXPECT_EQ(parent->indexOfItem(nullptr), KMDFocusItem::NSNotFound);
    EXPECT_EQ(parent->indexOfItem(b), 1u);

    b->removeFromParent();
    EXPECT_EQ(parent->items(), (Items{a}));
    EXPECT_EQ(b->parentItem(), nullptr);

    // Replacing the list must also clear the parent of the children that drop out, or a would go
    // on pointing at a node that no longer holds it.
    parent->replaceItemsWithItems({b});
    EXPECT_EQ(a->parentItem(), nullptr);
    EXPECT_EQ(parent->items(), (Items{b}));

    // A plain node has nothing to query and answers inside the call, so a callback that captures
    // locals by reference is enough here.
    Report r;
    parent->fetchSubItemsWithCompletion([&](const std::optional<Items> &, const Items &now, bool atOnce) {
        r.atOnce = atOnce;
        r.items = now;
    });
    EXPECT_TRUE(r.atOnce);
    EXPECT_EQ(r.items, (Items{b}));
    EXPECT_TRUE(a->description().endsWith(QStringLiteral(": Title: A")));
}

// The fixture of one day: an event with attendees, a due task with an open and a completed
// subtask, a task starting that day; and one task overdue for the current day.
TEST_F(FocusTreeTest, SectionsByDayAndZone)
{
    // At the pinned moment it is 00:00 on 30 December in Paris, 18:00 on the 29th in New York,
    // 10:00 on the 30th on Lord Howe and 13:00 on the 29th in Apia. Samoa skipped 30 December
    // 2011, so the day after the 29th is the 31st there. A day computed by adding hours in UTC
    // would pick the wrong items in some of these zones.
    const char *const zones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia"};
    struct Case {
        const char *kind;
        long offset;
        QStringList expected;
    };
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        km::test::TimeZonePin pin{QString::fromLatin1(zone)};
        FakeWeather weather;
        km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
        setWanted({QStringLiteral("KMTodayShowWeather"), QStringLiteral("KMTodayShowEvents"),
                   QStringLiteral("KMTodayShowDueTasks"), QStringLiteral("KMTodayShowOverdueTasks"),
                   QStringLiteral("KMTodayShowTaskStarting"), QStringLiteral("KMTodayShowMeetings")});
        // All case days are in the store together, so today's overdue section lists "Due -2"
        // beside "Late". Overdue appears for today only: the past day shows its own due task under
        // "Tasks" and leaves "Late" out. Section titles name the day for today and tomorrow and
        // stay general for other days.
        const Case cases[] = {
            {"today", 0,
             {QStringLiteral("Weather"), QStringLiteral("Events[Meet 0]"), QStringLiteral("Due today[Due 0>Sub 0]"),
              QStringLiteral("Overdue[Late,Due -2>Sub -2]"), QStringLiteral("Tasks Starting Today[Begins 0]"),
              QStringLiteral("Meeting Attendees[Ann 0,Bob 0]")}},
            {"tomorrow", 1,
             {QStringLiteral("Weather"), QStringLiteral("Events[Meet 1]"), QStringLiteral("Due Tomorrow[Due 1>Sub 1]"),
              QStringLiteral("Tasks Starting Tomorrow[Begins 1]"), QStringLiteral("Meeting Attendees[Ann 1,Bob 1]")}},
            {"past", -2,
             {QStringLiteral("Events[Meet -2]"), QStringLiteral("Tasks[Due -2>Sub -2]"),
              QStringLiteral("Tasks Starting[Begins -2]"), QStringLiteral("Meeting Attendees[Ann -2,Bob -2]")}},
            {"future", 10,
             {QStringLiteral("Events[Meet 10]"), QStringLiteral("Tasks[Due 10>Sub 10]"),
              QStringLiteral("Tasks Starting[Begins 10]"), QStringLiteral("Meeting Attendees[Ann 10,Bob 10]")}},
        };
        // Items of every case day and of the zone, so each day must pick its own.
        m_calendar = {};
        // Keeps each object that has to be deleted at the end of the zone's pass; otherwise the
        // next zone would find this one's events and tasks as well.
        QList<ObjectRef<>> made;
        made << task(QStringLiteral("Late"), day(-3).seconds());
        for (const Case &c : cases) {
            const QString n = QString::number(c.offset);
            const double noon = day(c.offset).seconds();
            made << event(QStringLiteral("Meet ") + n, noon - 2 * kHour,
                          {QStringLiteral("Ann ") + n, QStringLiteral("Bob ") + n});
            ObjectRef<KMCalTask> due = task(QStringLiteral("Due ") + n, noon + 3 * kHour);
            made << due << task(QStringLiteral("Sub ") + n, noon + 4 * kHour, due.get());
            ObjectRef<KMCalTask> done = task(QStringLiteral("Done ") + n, noon + 4 * kHour, due.get());
            done->setCompletedTime(noon);
            // Due five days after it starts, which gives days 3, 5, 6 and 15 for the offsets -2,
            // 0, 1 and 10. None of these is a case day and none is past, so the task turns up only
            // in the starting section.
            ObjectRef<KMCalTask> begins = task(QStringLiteral("Begins ") + n, noon + 5 * 86400.0);
            begins->setStartDateIncludesTime(true);
            begins->setStartTime(noon - 3 * kHour);
            made << done << begins;
        }
        save();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.kind);
            auto r = root(day(c.offset));
            const auto report = run(r);
            EXPECT_EQ(report->calls, 1);
            EXPECT_FALSE(report->atOnce);
            EXPECT_FALSE(report->hadBefore);
            EXPECT_EQ(outline(report->items), c.expected.join(QStringLiteral(" | ")).toStdString());
            // Counts the sections that are wanted, not those shown. Overdue counts for today only,
            // which gives 6 or 5; the past and future days count 5 although only four sections
            // appear, because weather is wanted but has no row.
            EXPECT_EQ(r->numberOfWantedGroups(), c.offset == 0 ? 6u : 5u);
            EXPECT_TRUE(r->isCompleted());

            // A built root answers at once with what it has.
            Report again;
            // The earlier items arrive as the first argument, which was empty on the first fetch,
            // and the list must be the same one rather than the result of a second query.
            r->fetchSubItemsWithCompletion([&](const std::optional<Items> &before, const Items &now, bool atOnce) {
                again.hadBefore = before.has_value();
                again.atOnce = atOnce;
                again.items = now;
            });
            EXPECT_TRUE(again.atOnce && again.hadBefore);
            EXPECT_EQ(again.items, report->items);
        }
        for (auto &o : made)
            ctx()->deleteObject(o.get());
        save();
        // The fake is local to this pass of the loop, so the slot must let go of it before the
        // next pass begins.
        km::store::ServiceSlot<IFocusWeather>::setRegistered(nullptr);
    }
}

// Which sections are wanted decides what is queried and when the root reports.
TEST_F(FocusTreeTest, WantedSectionsAndEarlyReports)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    FakeWeather weather;
    km::store::ServiceSlot<IFocusWeather>::setRegistered(&weather);
    event(QStringLiteral("Meet"), day(0).seconds(), {QStringLiteral("Ann")});
    event(QStringLiteral("Alone"), day(0).seconds() + kHour);
    task(QStringLiteral("Due"), day(0).seconds());
    save();
    const QString events = QStringLiteral("KMTodayShowEvents"), meetings = QStringLiteral("KMTodayShowMeetings");
    // The due task is in the store but wanted by no case, so it must never appear. "only meetings"
    // runs the events query without showing an events section, because attendees are taken from
    // the events. With two entries for one key the first decides, so the disabled one wins. A
    // setting that is not a list counts as no sections, and single entries that are not maps are
    // passed over.
    struct Case {
        const char *name;
        QVariant setting;
        bool showEmpty;
        long offset;
        std::string expected;
        QStringList queried; // keys of the sections whose query ran
    } cases[] = {
        {"empty list", QVariantList(), false, 0, "", {}},
        {"not a list", QVariant(QStringLiteral("KMTodayShowEvents")), false, 0, "", {}},
        {"only weather", QVariantList{section(QStringLiteral("KMTodayShowWeather"), true)}, false, 0, "Weather", {}},
        {"only meetings", QVariantList{section(meetings, true)}, false, 0, "Meeting Attendees[Ann]", {events}},
        {"bad entries skipped", QVariantList{42, QStringLiteral("x"), section(events, true)}, false, 0,
         "Events[Meet,Alone]", {events}},
        {"first entry counts", QVariantList{section(events, false), section(events, true)}, false, 0, "", {}},
        {"override wants nothing", QVariantList{section(events, true)}, false, -1, "", {}},
        {"empty events shown", QVariantList{section(events, true)}, true, 5, "No Events[]", {events}},
        {"empty events hidden", QVariantList{section(events, true)}, false, 5, "", {events}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As read from a shared file the other program wrote: no kind check on the way in.
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(c.setting, kSections);
        // An offset of -1 is a marker, not yesterday: the case runs for today with an empty
        // override list, which must win over the enabled events entry in the setting.
        auto r = root(day(c.offset < 0 ? 0 : c.offset));
        if (c.offset < 0)
            r->setOverrideGroupSettings(QStringList());
        r->setShowEmptyEventsSection(c.showEmpty);
        const auto report = run(r);
        // A root with nothing to show still reports once, with an empty list; a caller waiting for
        // the callback would otherwise wait for ever.
        EXPECT_EQ(report->calls, 1);
        EXPECT_EQ(outline(report->items), c.expected);
        QStringList queried;
        // Goes through allItems(), not the reported items, because a section can run its query and
        // stay hidden, as events does in "only meetings" and "empty events hidden".
        for (const auto &item : r->allItems())
            if (auto s = std::dynamic_pointer_cast<KMDFetchRequestFocusItem>(item); s && s->fetchCompleted())
                queried << s->key();
        EXPECT_EQ(queried, c.queried);
    }
}

// The attendees are in place when the events section reports: the root reports once, with both.
TEST_F(FocusTreeTest, AttendeesPlacedBeforeEventsReport)
{
    km::test::TimeZonePin pin{QStringLiteral("America/New_York")};
    for (int i = 0; i < 5; ++i)
        event(QStringLiteral("Meet %1").arg(i), day(0).seconds() + i * kHour, {QStringLiteral("P%1").arg(i)});
    save();
    setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowMeetings")});
    // How the query results and the main queue interleave can differ between runs, so one good
    // pass proves little. Each round starts a new root, since a built one would answer from what
    // it already has.
    for (int round = 0; round < 20; ++round) {
        auto r = root(day(0));
        const auto report = run(r);
        EXPECT_EQ(report->calls, 1);
        EXPECT_EQ(outline(report->items),
                  "Events[Meet 0,Meet 1,Meet 2,Meet 3,Meet 4] | Meeting Attendees[P0,P1,P2,P3,P4]");
    }
}

TEST_F(FocusTreeTest, CancelledRootNeverReports)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    task(QStringLiteral("Due"), day(0).seconds());
    save();
    setWanted({QStringLiteral("KMTodayShowDueTasks")});
    auto r = root(day(0));
    int calls = 0;
    r->fetchSubItemsWithCompletion([&](const std::optional<Items> &, const Items &, bool) { ++calls; });
    // Called before the main queue has run, so the section's query may already be under way while
    // nothing has been reported.
    r->cancel();
    // Only due tasks are wanted, yet the section stands at index 2, after weather and events:
    // allItems() also holds sections that are not wanted, in the preferred order. A change to that
    // order moves this index.
    auto due = std::dynamic_pointer_cast<KMDFetchRequestFocusItem>(r->allItems().at(2));
    ASSERT_TRUE(due);
    EXPECT_TRUE(due->isCancelled());
    // Cancelling does not keep the section from completing its fetch; it only keeps the root
    // silent. The zero count means something only after the query has ended, when a stray report
    // would have had its cause.
    waitFor([&] { return due->fetchCompleted(); });
    EXPECT_TRUE(due->fetchCompleted());
    EXPECT_FALSE(due->isFetching());
    EXPECT_EQ(calls, 0);
    // A cancelled root stays silent for later fetches too, unlike a built one, which answers at
    // once.
    r->fetchSubItemsWithCompletion([&](const std::optional<Items> &, const Items &, bool) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// The view filter narrows events only; its predicate is asked for on the main thread.
TEST_F(FocusTreeTest, ViewFilterNarrowsEventsOnMain)
{
    km::test::TimeZonePin pin{QStringLiteral("Australia/Lord_Howe")};
    event(QStringLiteral("Standup"), day(0).seconds());
    event(QStringLiteral("Lunch"), day(0).seconds() + kHour);
    task(QStringLiteral("Due"), day(0).seconds());
    save();
    setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks")});
    auto filter = std::make_shared<FakeFilter>();
    auto r = root(day(0));
    r->setFilterController(filter);
    const auto report = run(r);
    // "Due" does not match the filter's title test either, so its presence shows that the
    // predicate is not applied to tasks. "Lunch" is the event it removes.
    EXPECT_EQ(outline(report->items), "Events[Standup] | Due today[Due]");
    EXPECT_EQ(filter->calls, 1);
    EXPECT_TRUE(filter->onMain);
}

// Smart groups: a wanted task group gets a section today only; a group of other items, a group
// without a buildable request and an unwanted group show nothing.
TEST_F(FocusTreeTest, SmartFilterSections)
{
    km::test::TimeZonePin pin{QStringLiteral("Pacific/Apia")};
    FakeSmartGroups requests;
    km::store::ServiceSlot<IFocusSmartGroupRequests>::setRegistered(&requests);
    ObjectRef<KMCalTask> starred = task(QStringLiteral("Starred"), std::nullopt);
    starred->setFlagged(true);
    // Not starred, so the fake's request must leave it out of the "Flagged" section.
    task(QStringLiteral("Plain"), std::nullopt);
    auto group = [&](const QString &title, const QString &entity) {
        ObjectRef<> g = ctx()->insert(QStringLiteral("KMSmartGroup"));
        g->setValue(u"title", title);
        g->setValue(u"groupEntityName", entity);
        return g;
    };
    ObjectRef<> tasks = group(QStringLiteral("Flagged"), QStringLiteral("KMCalTask"));
    ObjectRef<> notes = group(QStringLiteral("Notes too"), QStringLiteral("KMCalNote"));
    ObjectRef<> broken = group(QStringLiteral("Broken"), QStringLiteral("KMCalTask"));
    ObjectRef<> unwanted = group(QStringLiteral("Unwanted"), QStringLiteral("KMCalTask"));
    save();
    const QString smart = QStringLiteral("KMTodayViewSectionTypeSmartFilter");
    auto key = [](const ObjectRef<> &g) { return AlmanderID::AlmanderIDFromObject(g.get()).stringValue(); };
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(
        QVariantList{section(key(tasks), true, smart), section(key(notes), true, smart),
                     section(key(broken), true, smart), section(key(unwanted), false, smart)},
        kSections);
    for (long offset : {0L, 1L}) {
        SCOPED_TRACE(offset);
        auto r = root(day(offset));
        // Three of the four groups are enabled, so today counts 3 although only one gets a
        // section: the notes group and the one without a request still count as wanted. Tomorrow
        // counts none, because smart filters belong to today.
        EXPECT_EQ(r->numberOfWantedGroups(), offset == 0 ? 3u : 0u);
        const auto report = run(r);
        EXPECT_EQ(outline(report->items), offset == 0 ? "Flagged[Starred]" : "");
        if (offset == 0) {
            // Stops the test here if the list is empty, before the next line reads its first item.
            ASSERT_EQ(report->items.size(), 1);
            EXPECT_EQ(report->items[0]->icon(), QStringLiteral("smartFilterHeader"));
        }
    }
}

// A declined event is listed only with "KMShowDeclinedEvents" on; its attendees always are. A
// subtask whose parent is not in the section is listed at its top level.
TEST_F(FocusTreeTest, DeclinedEventsAndOrphanSubtasks)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->setObjectForKey(QStringLiteral("Me"), QStringLiteral("KMOwnerName"));
    defaults->setObjectForKey(QStringLiteral("me@example.org"), QStringLiteral("KMOwnerEmail"));
    // The refusal is stored on the attendee, not on the event. The event is made with one
    // attendee, named like the owner set above, so first() is the owner's own entry.
    ObjectRef<KMCalEvent> declined = event(QStringLiteral("Declined"), day(0).seconds(), {QStringLiteral("Me")});
    static_cast<KMCalAttendee *>(declined->toMany(u"attendees").first().get())->setStatus(2);
    event(QStringLiteral("Kept"), day(0).seconds() + kHour);
    // Due three days on, so it is outside today's section and its subtask has no parent there to
    // sit under. The outline must read "Orphan", neither dropping the task nor pulling in "Later
    // parent".
    ObjectRef<KMCalTask> later = task(QStringLiteral("Later parent"), day(3).seconds());
    task(QStringLiteral("Orphan"), day(0).seconds(), later.get());
    save();
    setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowDueTasks"),
               QStringLiteral("KMTodayShowMeetings")});
    // Only the setting changes between the two passes, and a new root has to pick it up. "Kept"
    // has no attendees, so "Meeting Attendees[Me]" comes from the declined event in both passes,
    // even when that event is not listed.
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        defaults->setBoolForKey(show, QStringLiteral("KMShowDeclinedEvents"));
        const auto report = run(root(day(0)));
        EXPECT_EQ(outline(report->items), std::string(show ? "Events[Declined,Kept]" : "Events[Kept]") +
                                              " | Due today[Orphan] | Meeting Attendees[Me]");
    }
}

} // namespace kmd_focus_item_test
