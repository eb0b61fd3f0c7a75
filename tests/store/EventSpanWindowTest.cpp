// Day queries bound the start on both sides by the longest event the store keeps: the rows they
// find are the same as without the bound, whatever is saved, edited or deleted since.
#include "model/KMCalEvent.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/StoreTest.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{

using km::Date;
using Requests = KMCalCalendarStoreFetchRequests;

const Date kFirstDay(757382400); // 2025-01-01 00:00 UTC
constexpr double kDay = 86400, kHour = 3600;

class EventSpanWindowTest : public km::test::ParisStoreTest
{
protected:
    km::ostore::Context *context() { return store()->managedObjectContext(); }

    KMCalEvent *add(const QString &title, double fromDay, double length, bool allDay = false)
    {
        auto e = context()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        const Date start = kFirstDay.addingTimeInterval(fromDay * kDay);
        // Set as stored: a timed event without a zone is floating.
        e->setValue(u"isAllDay", allDay);
        e->setValue(u"startDateInternal", QVariant::fromValue(start));
        e->setValue(u"endDateInternal", QVariant::fromValue(start.addingTimeInterval(length)));
        return e.get();
    }

    void save()
    {
        ASSERT_TRUE(context()->save());
        context()->reset();
    }

    QStringList titlesOn(int day, bool window)
    {
        const Date start = kFirstDay.addingTimeInterval(day * kDay);
        KMFetchRequest r = Requests::eventFetchRequestWithStartDateEndDate(start, start.addingTimeInterval(kDay - 1));
        r.includesSubentities = true;
        if (!window)
            r.storedRowBounds.reset();
        QStringList titles;
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &r))
            titles << o->value(u"title").toString();
        titles.sort();
        return titles;
    }

    // Every day of the fixture's range finds the same events with and without the bound.
    void expectSameDays(const char *when)
    {
        for (int day = -5; day <= 90; ++day)
            ASSERT_EQ(titlesOn(day, true), titlesOn(day, false)) << when << ", day " << day;
    }

    double keptLongest()
    {
        sqlite3 *db = context()->coordinator()->connection()->handle();
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT longest FROM \"_Span_KMCalEvent_startDateInternal\"", -1, &s, nullptr),
                  SQLITE_OK);
        const double v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    }

    KMCalEvent *byTitle(const QString &title)
    {
        KMFetchRequest r = Requests::requestFor(QStringLiteral("KMCalEvent"),
                                                Requests::parse(u"title == %@", {title}));
        const auto found = KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &r);
        return found.size() == 1 ? dynamic_cast<KMCalEvent *>(found.first().get()) : nullptr;
    }
};

TEST_F(EventSpanWindowTest, DayQueriesFindTheSameEventsAsTheUnboundedQuery)
{
    add(QStringLiteral("hour"), 10 + 9 / 24.0, kHour);
    add(QStringLiteral("three days"), 20 + 18 / 24.0, 3 * kDay);
    add(QStringLiteral("all-day week"), 30, 7 * kDay, true);
    add(QStringLiteral("floating night"), 40 + 23 / 24.0, 2 * kHour);
    add(QStringLiteral("no end"), 45, 0)->setValue(u"endDateInternal", QVariant());
    // A cached occurrence keeps its series' start: left out of the kept span, found by its entity.
    KMCalEvent *root = add(QStringLiteral("series"), -300, kHour);
    auto occurrence = context()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventOccurrence"));
    occurrence->setTitle(QStringLiteral("occurrence"));
    occurrence->setValue(u"isAllDay", false);
    occurrence->setValue(u"startDateInternal", root->value(u"startDateInternal"));
    occurrence->setValue(u"endDateInternal", QVariant::fromValue(kFirstDay.addingTimeInterval(-2 * kDay + kHour)));
    occurrence->setToOne(u"rootItem", root);
    save();
    EXPECT_EQ(keptLongest(), 7 * kDay);
    EXPECT_EQ(titlesOn(-2, true), QStringList{"occurrence"});
    expectSameDays("first save");
    EXPECT_EQ(titlesOn(36, true), QStringList{"all-day week"});
    EXPECT_EQ(titlesOn(22, true), QStringList{"three days"});

    // Longer than anything kept so far: found on its last day, 39 days after its start.
    add(QStringLiteral("forty days"), 50, 40 * kDay);
    save();
    EXPECT_EQ(keptLongest(), 40 * kDay);
    EXPECT_EQ(titlesOn(89, true), QStringList{"forty days"});
    expectSameDays("a longer event");

    // An edit that makes an event the longest raises the kept value too.
    KMCalEvent *hour = byTitle(QStringLiteral("hour"));
    ASSERT_TRUE(hour);
    hour->setValue(u"endDateInternal",
                   QVariant::fromValue(kFirstDay.addingTimeInterval((10 + 9 / 24.0) * kDay + 70 * kDay)));
    save();
    EXPECT_EQ(keptLongest(), 70 * kDay);
    EXPECT_EQ(titlesOn(79, true), (QStringList{"forty days", "hour"}));
    expectSameDays("an edit making the longest");

    // Shortening and deleting the longest events leave an upper bound: still the same rows.
    hour = byTitle(QStringLiteral("hour"));
    hour->setValue(u"endDateInternal",
                   QVariant::fromValue(kFirstDay.addingTimeInterval((10 + 9 / 24.0) * kDay + kHour)));
    context()->deleteObject(byTitle(QStringLiteral("forty days")));
    save();
    EXPECT_EQ(keptLongest(), 70 * kDay);
    expectSameDays("the longest shortened, the next deleted");

    // The next analysis at opening sets it from the rows left.
    KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze();
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::reopenPersistentStore();
    drainMainQueue();
    EXPECT_EQ(keptLongest(), 7 * kDay);
    expectSameDays("after the recompute");
    EXPECT_EQ(titlesOn(10, true), QStringList{"hour"});
}

// A window's events come with their rows: reading every attribute of them runs no query per event.
TEST_F(EventSpanWindowTest, AWindowReadsItsEventsInTheFetch)
{
    constexpr int kEvents = 30;
    for (int i = 0; i < kEvents; ++i)
        add(QStringLiteral("event %1").arg(i), 3 + i / 10.0, kHour, i % 7 == 0);
    save();
    sqlite3 *db = context()->coordinator()->connection()->handle();
    int statements = 0;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void *count, void *, void *) {
        ++*static_cast<int *>(count);
        return 0;
    }, &statements);
    KMFetchRequest r = Requests::eventFetchRequestWithStartDateEndDate(kFirstDay, kFirstDay.addingTimeInterval(7 * kDay));
    QStringList titles;
    {
        const km::ostore::ObjectList events = KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &r);
        for (const auto &o : events) {
            EXPECT_FALSE(o->isFault());
            for (const auto *a : o->entity()->attributes())
                (void)o->value(a->name);
            titles << o->value(u"title").toString();
        }
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    EXPECT_EQ(titles.size(), kEvents);
    EXPECT_LE(statements, 3);
}

TEST_F(EventSpanWindowTest, AStoreMadeBeforeSpansWereKeptGetsThemAtOpening)
{
    add(QStringLiteral("ten days"), 5, 10 * kDay);
    save();
    sqlite3 *db = context()->coordinator()->connection()->handle();
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TRIGGER \"_Span_KMCalEvent_startDateInternal__insert\"; "
                           "DROP TRIGGER \"_Span_KMCalEvent_startDateInternal__update\"; "
                           "DROP TABLE \"_Span_KMCalEvent_startDateInternal\"",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::reopenPersistentStore();
    drainMainQueue();
    EXPECT_EQ(keptLongest(), 10 * kDay);
    EXPECT_EQ(titlesOn(14, true), QStringList{"ten days"});
}

} // namespace
