// Snapshot fetches through the real factory: the rows and what the snapshots read come with the
// fetch, so the snapshots equal those made one object at a time and the number of queries does not
// grow with the number of items (events with calendar, tags, attendees and alarms, series with
// rules, weekdays and exceptions, occurrence rows, tasks with a parent). A window fetch whose
// series are read by the occurrence step in its own store answers what the fetch of the series
// as snapshots answers.
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXFactory.h"
#include "intermediary/BXSnapshotClasses.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/SqliteConnection.h"
#include "series/KMSeriesExpander.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMCoreDataFetchOperation.h"
#include "SeriesStoreTest.h"

#include <gtest/gtest.h>

namespace snapshot_fetch_test {

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::store::BXObjectList;

namespace {

constexpr double kDay = 86400;
constexpr double kJan1At10 = 788950800; // Thursday 1 January 2026 10:00, Europe/Paris

class SnapshotFetchTest : public km::test::SeriesStoreTest {
protected:
    void SetUp() override
    {
        SeriesStoreTest::SetUp();
        BXFactory::registerFactory();
        bxcoding::registerSnapshotClasses();
    }
    void TearDown() override
    {
        BXFactory::unregisterFactory();
        SeriesStoreTest::TearDown();
    }

    // Each group: an event with tags, an attendee and an alarm; a monthly series on the second
    // Wednesday with a moved exception and an occurrence row; a task with a tag under a parent.
    void addGroups(int groups)
    {
        if (!calendar) {
            calendar = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
            calendar->setValue(u"title", QStringLiteral("Work"));
        }
        for (int i = 0; i < groups; ++i) {
            const double start = kJan1At10 + i * kDay;
            auto tag = ctx()->insert(QStringLiteral("KMTag"));
            tag->setValue(u"title", QStringLiteral("tag %1").arg(i));
            auto e = event(QStringLiteral("event %1").arg(i), start, calendar.get());
            e->setToMany(u"tags", {tag});
            auto a = ctx()->insert(QStringLiteral("KMCalAttendee"));
            a->setValue(u"email", QStringLiteral("a%1@example.com").arg(i));
            e->setToMany(u"attendees", {a});
            auto alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
            e->setToMany(u"alarms", {alarm});
            e->setValue(u"alarmCountInternal", 1);

            auto root = event(QStringLiteral("series %1").arg(i), start, calendar.get());
            auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
            rule->businessLogic().setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                1, 4, 2, std::nullopt);
            root->setRecurrenceRuleFixRule(rule.get(), true);
            const ObjectList rows =
                KMSeriesExpander::OccurrencesForEvent(root.get(), start, start + 100 * kDay, {});
            if (rows.size() > 1)
                KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(
                    store(), root.get(), dynamic_cast<KMCalEvent *>(rows[1].get())->startDate().value());

            auto parent = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            parent->setTitle(QStringLiteral("parent %1").arg(i));
            auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            task->setTitle(QStringLiteral("task %1").arg(i));
            task->setToOne(u"parentTask", parent.get());
            task->setToMany(u"tags", {tag});
        }
        save();
    }
    ObjectRef<KMCalEvent> event(const QString &title, double start, KMCalCalendar *calendar)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setIsAllDay(false);
        e->setStartDate(Date(start));
        e->setEndDate(Date(start + 3600));
        e->setToOne(u"calendar", calendar);
        return e;
    }
    static std::shared_ptr<KMCoreDataFetchOperation> run(const QString &entity, bool preFetch)
    {
        auto operation = std::make_shared<KMCoreDataFetchOperation>();
        operation->setRequest(KMFetchRequest(entity));
        operation->preFetchRelationships = preFetch;
        operation->start();
        return operation;
    }
    static QByteArray archive(const km::store::BXObjectPtr &snapshot)
    {
        auto *object = dynamic_cast<BXIntermediaryObject *>(snapshot.get());
        return object ? km::KeyedArchiver::archivedData(*object) : QByteArray();
    }

    ObjectRef<KMCalCalendar> calendar;
};

TEST_F(SnapshotFetchTest, FetchedSnapshotsEqualSnapshotsOfSingleObjects)
{
    addGroups(3);
    for (const QString &entity : {QStringLiteral("KMCalEvent"), QStringLiteral("KMCalTask")}) {
        for (const bool preFetch : {false, true}) {
            SCOPED_TRACE(entity.toStdString() + (preFetch ? " prefetched" : " plain"));
            const BXObjectList fetched = run(entity, preFetch)->fetchedBXObjects().value_or(BXObjectList());
            ASSERT_GE(fetched.size(), 6);
            // The same objects one at a time, each its own faults, in a context of its own.
            km::ostore::Context fresh(ctx()->coordinator());
            for (const auto &snapshot : fetched) {
                const AlmanderID id = snapshot->identifier();
                if (id.managedObjectID().isNull())
                    continue; // the inbox: a project of a calendar
                SCOPED_TRACE(id.stringValue().toStdString());
                ObjectRef<> object = fresh.existingObject(id.managedObjectID());
                ASSERT_TRUE(object);
                const auto single = BXFactory::BXObjectForManagedObjectPreFetchRelationships(object.get(), preFetch);
                ASSERT_TRUE(single);
                const QByteArray expected = archive(single);
                ASSERT_FALSE(expected.isEmpty());
                EXPECT_EQ(archive(snapshot), expected);
            }
        }
    }
}

// The notes' and locations' fields of fetched snapshots, for items with and without them: what the
// item holds, and what a snapshot of the single object holds.
TEST_F(SnapshotFetchTest, NotesAndLocationsOfFetchedSnapshotsAreTheItemsOwn)
{
    calendar = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    struct Case {
        const char *title;
        bool task;
        QString notes;
        QStringList locations;
        bool hasNotes, html;
        QString abbreviation, full;
    };
    const QList<Case> cases{
        {"bare", false, {}, {}, false, false, {}, {}},
        {"plain notes", false, QStringLiteral("bring the slides"), {}, true, false, {}, {}},
        {"html notes", false, QStringLiteral("<p>bring</p>"), {}, true, true, {}, {}},
        {"two places", false, {}, {QStringLiteral("Room 4"), QStringLiteral("Hall")}, false, false,
         QStringLiteral("Room 4"), QStringLiteral("Room 4 Hall ")},
        {"an untitled place and notes", false, QStringLiteral("notes"), {QString()}, true, false, {}, QStringLiteral(" ")},
        {"task with a place", true, {}, {QStringLiteral("Shop")}, false, false, QStringLiteral("Shop"),
         QStringLiteral("Shop ")},
        {"bare task", true, {}, {}, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> task;
        ObjectRef<KMCalEvent> event;
        if (c.task) {
            task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            task->setTitle(QString::fromLatin1(c.title));
        } else {
            event = this->event(QString::fromLatin1(c.title), kJan1At10, calendar.get());
        }
        KMCalCalendarItem *item = task ? static_cast<KMCalCalendarItem *>(task.get()) : event.get();
        if (!c.notes.isEmpty())
            item->setNotes(c.notes);
        ObjectList places;
        for (const QString &title : c.locations) {
            auto l = ctx()->insert(QStringLiteral("KMLocation"));
            l->setValue(u"title", title);
            places << l;
        }
        if (!places.isEmpty())
            item->setToMany(u"locations", places);
    }
    save();
    for (const bool preFetch : {false, true}) {
        QHash<QString, km::store::BXObjectPtr> byTitle;
        for (const QString &entity : {QStringLiteral("KMCalEvent"), QStringLiteral("KMCalTask")})
            for (const auto &snapshot : run(entity, preFetch)->fetchedBXObjects().value_or(BXObjectList()))
                if (auto item = std::dynamic_pointer_cast<BXCalendarItem>(snapshot))
                    byTitle.insert(item->title(), snapshot);
        km::ostore::Context fresh(ctx()->coordinator());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.title) + (preFetch ? " prefetched" : " plain"));
            const auto snapshot = std::dynamic_pointer_cast<BXCalendarItem>(byTitle.value(QString::fromLatin1(c.title)));
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->hasNotes(), c.hasNotes);
            EXPECT_EQ(snapshot->hasHTMLNotes(), c.html);
            EXPECT_EQ(snapshot->hasLocation(), !c.locations.isEmpty());
            EXPECT_EQ(snapshot->locationAbbreviation(), c.abbreviation);
            EXPECT_EQ(snapshot->locationsFullDescription(), c.full);
            ObjectRef<> object = fresh.existingObject(snapshot->identifier().managedObjectID());
            ASSERT_TRUE(object);
            EXPECT_EQ(archive(snapshot), archive(BXFactory::BXObjectForManagedObjectPreFetchRelationships(object.get(), preFetch)));
        }
    }
}

// The colour and editability of fetched snapshots, which read the calendar and the item's own
// colour once for both: the item's own colour first, then its first tag's, the task's project's, the
// calendar's, else black; read-only when the item, its calendar or the task's project is.
TEST_F(SnapshotFetchTest, ColourAndEditabilityOfFetchedSnapshotsFollowTheItemAndItsCalendar)
{
    const km::Color red = km::Color::calibratedRGB(1, 0, 0), green = km::Color::calibratedRGB(0, 1, 0),
                    blue = km::Color::calibratedRGB(0, 0, 1), grey = km::Color::calibratedWhite(0.5);
    auto coloured = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    coloured->setValue(u"title", QStringLiteral("Coloured"));
    coloured->setColor(blue);
    auto locked = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    locked->setValue(u"title", QStringLiteral("Locked"));
    locked->setColor(grey);
    locked->setValue(u"readOnly", true);
    struct Case {
        const char *title;
        bool task;
        KMCalCalendar *calendar;
        std::optional<km::Color> own, tag, project;
        bool readOnly, projectReadOnly;
        km::Color color;
        bool expectReadOnly;
    };
    const km::Color black = km::Color::blackColor();
    const QList<Case> cases{
        {"no calendar", false, nullptr, {}, {}, {}, false, false, black, false},
        {"own colour", false, coloured.get(), red, green, {}, false, false, red, false},
        {"tag colour", false, coloured.get(), {}, green, {}, false, false, green, false},
        {"calendar colour", false, coloured.get(), {}, {}, {}, false, false, blue, false},
        {"locked calendar", false, locked.get(), {}, {}, {}, false, false, grey, true},
        {"read-only event", false, coloured.get(), {}, {}, {}, true, false, blue, true},
        {"task of a project", true, coloured.get(), {}, {}, red, false, false, red, false},
        {"task of a locked project", true, coloured.get(), {}, {}, {}, false, true, blue, true},
        {"task in a locked calendar", true, locked.get(), green, {}, {}, false, false, green, true},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalCalendarItem> item;
        if (c.task) {
            auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            task->setTitle(QString::fromLatin1(c.title));
            task->setToOne(u"calendar", c.calendar);
            if (c.project || c.projectReadOnly) {
                auto project = ctx()->insert(QStringLiteral("KMProject"));
                project->setValue(u"title", QString::fromLatin1(c.title));
                if (c.project)
                    project->setValue(u"itemColor", QVariant::fromValue(*c.project));
                project->setValue(u"readOnly", c.projectReadOnly);
                task->setToOne(u"project", project.get());
            }
            item = ObjectRef<KMCalCalendarItem>(task.get());
        } else {
            item = ObjectRef<KMCalCalendarItem>(event(QString::fromLatin1(c.title), kJan1At10, c.calendar).get());
        }
        if (c.own)
            item->setValue(u"itemColor", QVariant::fromValue(*c.own));
        if (c.tag) {
            auto tag = ctx()->insert(QStringLiteral("KMTag"));
            tag->setValue(u"title", QString::fromLatin1(c.title));
            tag->setValue(u"color", QVariant::fromValue(*c.tag));
            item->setToMany(u"tags", {tag});
        }
        item->setValue(u"readOnly", c.readOnly);
    }
    save();
    for (const bool preFetch : {false, true}) {
        QHash<QString, std::shared_ptr<BXCalendarItem>> byTitle;
        for (const QString &entity : {QStringLiteral("KMCalEvent"), QStringLiteral("KMCalTask")})
            for (const auto &snapshot : run(entity, preFetch)->fetchedBXObjects().value_or(BXObjectList()))
                if (auto item = std::dynamic_pointer_cast<BXCalendarItem>(snapshot))
                    byTitle.insert(item->title(), item);
        km::ostore::Context fresh(ctx()->coordinator());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.title) + (preFetch ? " prefetched" : " plain"));
            const auto snapshot = byTitle.value(QString::fromLatin1(c.title));
            ASSERT_TRUE(snapshot);
            ASSERT_TRUE(snapshot->color());
            EXPECT_TRUE(snapshot->color()->isEqualToColor(c.color));
            EXPECT_EQ(snapshot->readOnly(), c.expectReadOnly);
            EXPECT_EQ(snapshot->itemColor().has_value(), c.own.has_value());
            // The item's own accessors, which read the calendar themselves, agree.
            const ObjectRef<KMCalCalendarItem> object =
                fresh.existingObject(snapshot->identifier().managedObjectID()).as<KMCalCalendarItem>();
            ASSERT_TRUE(object);
            EXPECT_TRUE(object->color().isEqualToColor(c.color));
            EXPECT_EQ(object->isEditable(), !c.expectReadOnly);
        }
    }
}

// From the main thread the occurrence step reads the series in the store it makes for its run;
// inside a store block they are fetched as snapshots first. Both answer the same snapshots in the
// same order: events, occurrence rows, moved occurrences and the series whose first occurrence
// lies in the window (relationships loaded), before and after the rows of the window exist.
TEST_F(SnapshotFetchTest, SeriesReadByTheOccurrenceStepGiveTheSnapshotsOfTheSnapshotFetch)
{
    addGroups(3);
    const auto window = [](double from, double days, bool inStoreBlock) {
        const KMFetchRequest request = KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(
            Date(from), Date(from + days * kDay));
        std::optional<BXObjectList> found;
        const auto fetch = [&] {
            found = KMCalCalendarStoreBXFetching::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
                nullptr, request, true, false);
        };
        if (inStoreBlock)
            KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *) { fetch(); });
        else
            fetch();
        QList<QByteArray> archives;
        for (const auto &snapshot : found.value_or(BXObjectList()))
            archives << archive(snapshot);
        return archives;
    };
    struct Case {
        const char *name;
        double from, days;
        int atLeast;
    };
    // The first holds the events, the series' own first occurrences and the moved ones; the
    // later only occurrence rows.
    for (const Case &c : {Case{"first window", kJan1At10 - kDay, 60, 9}, Case{"later window", kJan1At10 + 59 * kDay, 60, 3}}) {
        SCOPED_TRACE(c.name);
        // The rows of a window are made by its first fetch: once by each road, on stores alike.
        const QList<QByteArray> made = window(c.from, c.days, false);
        const QList<QByteArray> snapshotRoad = window(c.from, c.days, true);
        const QList<QByteArray> ownStore = window(c.from, c.days, false);
        ASSERT_GE(snapshotRoad.size(), c.atLeast);
        EXPECT_FALSE(snapshotRoad.contains(QByteArray()));
        EXPECT_EQ(ownStore, snapshotRoad);
        EXPECT_EQ(made.size(), snapshotRoad.size());
    }
}

TEST_F(SnapshotFetchTest, QueriesOfASnapshotFetchDoNotGrowWithItsItems)
{
    const auto queries = [](const QString &entity, bool preFetch) {
        const quint64 before = km::ostore::SqliteConnection::statementsPrepared();
        run(entity, preFetch);
        return km::ostore::SqliteConnection::statementsPrepared() - before;
    };
    const auto window = [] {
        const quint64 before = km::ostore::SqliteConnection::statementsPrepared();
        const auto found = KMCalCalendarStoreBXFetching::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
            nullptr,
            KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(Date(kJan1At10 - kDay),
                                                                                 Date(kJan1At10 + 60 * kDay)),
            true, false);
        EXPECT_TRUE(found && !found->isEmpty());
        return km::ostore::SqliteConnection::statementsPrepared() - before;
    };
    addGroups(2);
    window(); // the occurrence cache of the window is filled once
    QList<quint64> few;
    for (const bool preFetch : {false, true})
        few << queries(QStringLiteral("KMCalEvent"), preFetch) << queries(QStringLiteral("KMCalTask"), preFetch);
    few << window();
    addGroups(8);
    window();
    QList<quint64> many;
    for (const bool preFetch : {false, true})
        many << queries(QStringLiteral("KMCalEvent"), preFetch) << queries(QStringLiteral("KMCalTask"), preFetch);
    many << window();
    EXPECT_EQ(many, few);
}

} // namespace

} // namespace snapshot_fetch_test
