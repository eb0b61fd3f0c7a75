// The store's occurrence cache over the window cases: the answer equals the pure expansion with the
// exceptions in their places, the rows stay one per date, the span grows or is rebuilt; the
// background widening after a change notification; the reset; the rule clean-up at save.
#include "SeriesTestSupport.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalAlarm.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QSet>

namespace occurrence_cache_test {

using namespace km::ostore;
using km::Date;
using namespace km::test;

using Cache = KMCalCalendarStoreOccurrenceCache;

// 05:00 on the day that many days after 1 January.
double at(int day)
{
    return kJan1At10 + day * kDay - 5 * 3600;
}

class OccurrenceCacheTest : public SeriesTest {
protected:
    // Sorted, so that comparisons do not depend on the order in which the cache answers. Each
    // object must be a KMCalEvent, since the cast result is used unchecked.
    static QList<double> answerTimes(const ObjectList &objects)
    {
        QList<double> times;
        for (const auto &o : objects)
            times << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
        std::sort(times.begin(), times.end());
        return times;
    }
};

// Each case starts a new series, caches days 10 to 20 and then asks for a window lying differently
// to that span. Series of earlier cases stay in the store, which does no harm as answers and rows
// are read per root.
TEST_F(OccurrenceCacheTest, WindowCasesAnswerThePureExpansionWithoutDuplicates)
{
    struct Case {
        const char *name;
        int from, to;   // days of the window after a cache of days 10..20
        bool spanFromFirst;
    };
    const Case cases[] = {
        {"inside", 12, 16, false},      {"forward", 15, 25, false}, {"backward", 5, 15, false},
        {"after", 25, 28, false},       {"before", 3, 6, false},    {"covering", 5, 25, false},
        {"from the start", -2, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = series();
        auto deleted = exception(root.get(), kJan1At10 + 13 * kDay, true);
        auto moved = exception(root.get(), kJan1At10 + 14 * kDay, false, 7200);
        ASSERT_FALSE(store()->saveChanges());
        Cache::expandEvent(store(), root.get(), Date(at(10)), Date(at(21)));

        const ObjectList answer = Cache::expandEvent(store(), root.get(), Date(at(c.from)), Date(at(c.to)));
        QList<double> expected;
        // The series begins on day 0, so a window from day -2 yields days 0, 1 and 2. For
        // "inside", days 12 to 15, the expected times are day 12, day 14 at 12:00 and day 15: day
        // 13 is deleted and day 14 is moved by two hours.
        for (int day = std::max(c.from, 0); day < c.to; ++day)
            if (day != 13)
                expected << kJan1At10 + day * kDay + (day == 14 ? 7200 : 0);
        EXPECT_EQ(answerTimes(answer), expected);
        EXPECT_EQ(QSet<ObjectRef<>>(answer.begin(), answer.end()).size(), answer.size());
        // The root stands for its own first occurrence, so it is part of the answer when the
        // window reaches back to day 0.
        EXPECT_EQ(answer.contains(ObjectRef<>(root.get())), c.from <= 0);
        // A moved occurrence is answered by the exception object itself and not by a row.
        EXPECT_EQ(answer.contains(ObjectRef<>(moved.get())), c.from <= 14 && 14 < c.to);

        const QList<double> rows = rowTimes(root.get());
        EXPECT_EQ(QSet<double>(rows.begin(), rows.end()).size(), rows.size());
        // None of these dates may have a row: day 13 is deleted, day 14 is held by its exception
        // and day 0 by the root. A row would show the item twice or bring a deleted one back.
        EXPECT_FALSE(rows.contains(kJan1At10 + 13 * kDay));
        EXPECT_FALSE(rows.contains(kJan1At10 + 14 * kDay));
        EXPECT_FALSE(rows.contains(kJan1At10));
        // Once the window takes in the first occurrence nothing can lie before it, and the span's
        // start is stored as the distant past. For the other cases it stays an ordinary date.
        EXPECT_EQ(root->localOccurrenceCacheStartDate()->isDistantPast(), c.spanFromFirst);
        EXPECT_FALSE(store()->hasChanges());
    }
}

TEST_F(OccurrenceCacheTest, BlockFormDeliversWhatTheSynchronousFormAnswers)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    // Days 2 to 8, seven times. This also warms the cache, so the block form below finds days 4 to
    // 8 stored and has to add days 9 to 11.
    const QList<double> expected = answerTimes(Cache::expandEvent(store(), root.get(), Date(at(2)), Date(at(9))));
    std::optional<QList<double>> delivered;
    Cache::expandEvent(store(), root.get(), Date(at(4)), Date(at(12)),
                       [&](const ObjectList &found) { delivered = answerTimes(found); });
    km::MainThreadWait::until([&] { return delivered.has_value(); }, 60);
    ASSERT_TRUE(delivered);
    QList<double> want;
    for (int day = 4; day < 12; ++day)
        want << kJan1At10 + day * kDay;
    EXPECT_EQ(*delivered, want);
    EXPECT_EQ(expected.size(), 7);
}

TEST_F(OccurrenceCacheTest, ChangeNotificationWidensStaleCachesInOneBackgroundSave)
{
    auto a = series();
    auto b = series(1);
    ASSERT_FALSE(store()->saveChanges());
    // Leaves both series with a span of days 1 and 2 only, which makes them stale for the window
    // up to day 39.
    Cache::expandEvent(store(), a.get(), Date(at(1)), Date(at(3)));
    Cache::expandEvent(store(), b.get(), Date(at(1)), Date(at(3)));
    // Built by hand and passed straight to the cache, so the test does not depend on who posts or
    // observes it.
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSUpdatedObjectsKey, QVariant::fromValue(ObjectList{a, b})}}};
    Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(at(40)));
    store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    // The background save reaches the main thread through its queue, so the queue is drained
    // before the rows are read.
    drainMainQueue();
    // Days 1 to 39; day 0 is the root and lies outside the window.
    EXPECT_EQ(rowTimes(a.get()).size(), 39);
    EXPECT_EQ(rowTimes(b.get()).size(), 5);   // weekly: days 7, 14, 21, 28, 35
}

// Runs the same widening with different batch limits. The stored rows and spans must not depend on
// the limit, only the number of saves may.
TEST_F(OccurrenceCacheTest, BackgroundWideningSavedInBatchesStoresWhatOneSaveStores)
{
    // Daily series stand at 0, 2 and 4, weekly ones at 1 and 3. The exceptions below take one row
    // each from series 2 and 4, so the row counts are 39, 5, 38, 5 and 38.
    const ObjectList roots{series(), series(1), series(), series(1), series()};
    exception(dynamic_cast<KMCalEvent *>(roots[2].get()), kJan1At10 + 5 * kDay, false, 7200);
    exception(dynamic_cast<KMCalEvent *>(roots[4].get()), kJan1At10 + 6 * kDay, true);
    ASSERT_FALSE(store()->saveChanges());
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSInsertedObjectsKey, QVariant::fromValue(roots)}}};
    // What one run left behind: the row times per root, the start and end of each root's span in
    // turn, and the number of change notifications seen.
    struct Fill {
        QList<QList<double>> rows;
        QList<QVariant> spans;
        int saves = 0;
    };
    auto fill = [&](qsizetype rowsPerSave) {
        Fill f;
        Cache::setRowsPerSaveForTesting(rowsPerSave);
        // Each save posts one change notification, which makes them a count of saves. The observer
        // refers to the local `f`, so it is removed before the lambda returns, and before the
        // reset below can add to the count.
        const auto token = km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, nullptr, [&f](const km::Notification &) { ++f.saves; });
        Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(at(40)));
        store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
        drainMainQueue();
        km::NotificationCenter::defaultCenter().removeObserver(token);
        Cache::setRowsPerSaveForTesting(0);
        for (const ObjectRef<> &root : roots) {
            f.rows << rowTimes(dynamic_cast<KMCalEvent *>(root.get()));
            f.spans << root->value(u"occurrenceCacheStartDate") << root->value(u"occurrenceCacheEndDate");
        }
        // Comes last, after rows and spans have been copied, so that the next run starts from an
        // empty cache.
        Cache::resetOccurrenceCache(store());
        return f;
    };
    // With 0 the 125 rows go into a single save; it is also the value each run puts back at its
    // end.
    const Fill one = fill(0), batched = fill(1), pairs = fill(60);
    EXPECT_EQ(batched.rows, one.rows);
    EXPECT_EQ(pairs.rows, one.rows);
    EXPECT_EQ(batched.spans, one.spans);
    EXPECT_EQ(pairs.spans, one.spans);
    EXPECT_EQ(one.rows[0].size(), 39);
    EXPECT_EQ(one.rows[2].size(), 38);   // the moved occurrence is the exception, not a row
    EXPECT_EQ(one.rows[4].size(), 38);
    // A root's rows are not split over saves: a limit of 1 gives one save per root and not one per
    // row.
    EXPECT_EQ(batched.saves, 5);
    // The limit is met only by a whole series: 39 + 5 = 44 is below 60, adding 38 makes 82 and
    // triggers the save, and the remaining 43 go into the last one.
    EXPECT_EQ(pairs.saves, 2);   // 39 + 5 + 38 rows, then 5 + 38
    EXPECT_EQ(one.saves, 1);
}

// Every stored row of a fill, read back from the database: the root's columns but its own uid,
// times and span; the root's calendar, rule, tags and alarms; its own copies of the attendees,
// locations and notes. The rule is made explicit for the root's start.
TEST_F(OccurrenceCacheTest, FilledRowsStoreTheRootsColumnsWithTheirOwnTimes)
{
    // Left out of the column comparison below because each row has its own value or none; they are
    // checked one by one instead.
    const QStringList ownPerRow = {QStringLiteral("uid"), QStringLiteral("endDate"), QStringLiteral("endDateInternal"),
                                   QStringLiteral("occurrenceDate"), QStringLiteral("occurrenceDateInternal"),
                                   QStringLiteral("occurrenceCacheStartDate"),
                                   QStringLiteral("occurrenceCacheEndDate")};
    struct Case {
        const char *name;
        qint64 type;
        std::optional<KMCalRecurrenceEnd> end;
        bool allDay;
        int days;
        bool nthWeekday;   // monthly on the first Thursday, explicit from the start
        bool owned;        // an attendee, a location, notes, a tag and an alarm
        bool exceptions;   // day 2 moved by two hours, day 3 deleted
        int to;            // the window is days 0 to `to`
        QList<int> rowDays;
    };
    // 1 January is a Thursday here, so the monthly rule without days next falls on day 31, 1
    // February, and the first Thursday on day 35, 5 February. The window ends at 05:00: a 10:00
    // row of day 10 is outside, while an all-day row, starting at midnight, is inside. A count of
    // 6 means days 0 to 5; day 0 is the root and days 2 and 3 are exceptions that still use up the
    // count, leaving 1, 4 and 5. "until" ends a minute after day 4 begins, so day 4 is kept.
    const Case cases[] = {
        {"daily", 0, std::nullopt, false, 1, false, false, false, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"weekly without days", 1, std::nullopt, false, 1, false, false, false, 40, {7, 14, 21, 28, 35}},
        {"monthly without days", 2, std::nullopt, false, 1, false, false, false, 40, {31}},
        {"monthly on the first Thursday", 2, std::nullopt, false, 1, true, false, false, 40, {35}},
        {"all-day over three days", 0, std::nullopt, true, 3, false, false, false, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"owned objects", 0, std::nullopt, false, 1, false, true, false, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"exceptions and a count", 0, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(6), false, 1, false, false,
         true, 40, {1, 4, 5}},
        {"until", 0, KMCalRecurrenceEnd::recurrenceEndWithEndTime(kJan1At10 + 4 * kDay + 60), false, 1, false, false,
         false, 40, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cache::resetOccurrenceCache(store());
        auto root = series(c.type, c.end, c.allDay, c.days);
        root->setTitle(QStringLiteral("Stand-up"));
        root->setSensitivity(2);
        auto *rule = root->recurrenceRule();
        if (c.nthWeekday)
            rule->setNthWeekDaysOfTheMonth({rule->generateNthWeekDayWithDayOfWeek(5, 1)});
        // Covers both ways a row relates to the root's objects: it points to the same tags and
        // alarms, but gets its own attendees, locations and notes.
        if (c.owned) {
            auto attendee = ctx()->insert(QStringLiteral("KMCalAttendee"));
            attendee->setValue(u"emailAddress", QStringLiteral("ann@example.org"));
            root->setToMany(u"attendees", {attendee});
            auto place = ctx()->insert(QStringLiteral("KMLocation"));
            place->setValue(u"title", QStringLiteral("Room 4"));
            root->setToMany(u"locations", {place});
            root->setNotes(QStringLiteral("Agenda"));
            root->setToMany(u"tags", {ctx()->insert(QStringLiteral("KMTag"))});
            auto alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
            alarm->setRelativeTrigger(600);
            root->setToMany(u"alarms", {ObjectRef<>(alarm.get())});
        }
        if (c.exceptions) {
            exception(root.get(), kJan1At10 + 2 * kDay, false, 7200);
            exception(root.get(), kJan1At10 + 3 * kDay, true);
        }
        ASSERT_FALSE(store()->saveChanges());
        Cache::expandEvent(store(), root.get(), Date(at(0)), Date(at(c.to)));
        ASSERT_FALSE(store()->hasChanges());
        // The identifier is taken first, as it is the way back to the root once the reference is
        // dropped and the context reset. From there on values come from the database and not from
        // objects still in memory.
        const ObjectID rootID = root->objectID();
        root = {};
        ctx()->reset();

        const ObjectRef<> storedRoot = ctx()->existingObject(rootID);
        auto *stored = dynamic_cast<KMCalEvent *>(storedRoot.get());
        ASSERT_NE(stored, nullptr);
        FetchRequest request(QStringLiteral("KMCalEventOccurrence"));
        request.predicate =
            km::pred::Predicate::parse(u"rootItem == %@", QVariantList{QVariant::fromValue(storedRoot)});
        ObjectList rows = ctx()->fetch(request);
        // The request sets no order, and the loop below pairs row k with rowDays[k], which
        // ascends.
        std::sort(rows.begin(), rows.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
            return dynamic_cast<KMCalEvent *>(a.get())->occurrenceTime() <
                   dynamic_cast<KMCalEvent *>(b.get())->occurrenceTime();
        });
        ASSERT_EQ(rows.size(), c.rowDays.size());
        QSet<QString> uids;
        // The root's uid goes in as well, so a row that had merely copied it would leave the set
        // smaller than rows plus one.
        uids.insert(stored->uid());
        for (qsizetype k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(c.rowDays[k]);
            auto *row = dynamic_cast<KMCalEvent *>(rows[k].get());
            for (const AttributeDesc *a : stored->entity()->attributes())
                if (!a->transient && !ownPerRow.contains(a->name)) {
                    EXPECT_EQ(row->value(a->name), stored->value(a->name)) << a->name.toStdString();
                }
            const double t = kJan1At10 + c.rowDays[k] * kDay;
            // All-day rows begin at midnight in the default time zone, not at 10:00.
            EXPECT_EQ(row->occurrenceTime(), c.allDay ? ::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), t) : t);
            // A three-day row ends one second before midnight three days after its start; a timed
            // one lasts an hour.
            EXPECT_EQ(row->endTime(), c.allDay ? row->occurrenceTime() + c.days * kDay - 1 : t + 3600);
            // The span describes the cache of a whole series and belongs to the root; a row must
            // not carry a copy.
            EXPECT_FALSE(row->value(u"occurrenceCacheStartDate").isValid());
            EXPECT_FALSE(row->value(u"occurrenceCacheEndDate").isValid());
            uids.insert(row->uid());
            EXPECT_EQ(row->toOne(u"rootItem"), stored);
            EXPECT_EQ(row->toOne(u"calendar"), stored->toOne(u"calendar"));
            EXPECT_EQ(row->toOne(u"recurrenceRule"), stored->toOne(u"recurrenceRule"));
            EXPECT_EQ(row->tags(), stored->tags());
            EXPECT_EQ(row->toMany(u"alarms"), stored->toMany(u"alarms"));
            for (const char16_t *key : {u"attendees", u"locations"}) {
                // Pairs the objects by index, which works here because these cases have at most
                // one object under each key.
                const ObjectList mine = row->toMany(key), roots = stored->toMany(key);
                ASSERT_EQ(mine.size(), roots.size());
                for (qsizetype j = 0; j < mine.size(); ++j) {
                    // Copies, not shared objects: a different object with the same stored values,
                    // its uid apart.
                    EXPECT_NE(mine[j], roots[j]);
                    for (const AttributeDesc *a : roots[j]->entity()->attributes())
                        if (!a->transient && a->name != u"uid") {
                            EXPECT_EQ(mine[j]->value(a->name), roots[j]->value(a->name)) << a->name.toStdString();
                        }
                }
            }
            EXPECT_EQ(row->notes(), stored->notes());
            // Without owned objects a row must not get an empty notes object; with them it gets
            // its own, holding the same text.
            EXPECT_EQ(row->notesInfo() != nullptr, c.owned);
            if (c.owned) {
                EXPECT_NE(row->notesInfo(), stored->notesInfo());
            }
        }
        EXPECT_EQ(uids.size(), rows.size() + 1);
        const auto *storedRule = stored->recurrenceRule();
        ASSERT_NE(storedRule, nullptr);
        // The rule was created without days, and the expansion wrote them in from the root's
        // start: 5 is Thursday in this numbering, where Sunday is 1.
        if (c.type == 1) {
            EXPECT_EQ(storedRule->daysOfTheWeek(), KMCalNumberList(QList<int>{5}));
        }
        if (c.type == 2) {
            // The start gives day 1 of the month. A rule that already names its weekday is left as
            // it is, with no day of the month added.
            EXPECT_EQ(storedRule->daysOfTheMonth(), c.nthWeekday ? KMCalNumberList() : KMCalNumberList(QList<int>{1}));
        }
    }
}

TEST_F(OccurrenceCacheTest, ResetDropsRowsAndSpans)
{
    auto root = series(0, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(5));
    ASSERT_FALSE(store()->saveChanges());
    Cache::expandEvent(store(), root.get(), Date(at(0)), Date(at(10)));
    // A count of 5 means days 0 to 4 and the root is the first, which leaves four rows although
    // the window runs to day 9.
    ASSERT_EQ(rowTimes(root.get()).size(), 4);
    Cache::resetOccurrenceCache(store());
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
    // The span must be unset and not just empty, so that the series counts as never expanded.
    EXPECT_FALSE(root->value(u"occurrenceCacheStartDate").isValid());
    EXPECT_FALSE(root->value(u"occurrenceCacheEndDate").isValid());
    EXPECT_FALSE(store()->hasChanges());
}

// Two rules are without items at the second save: the one taken from the series and the one never
// attached to anything. Both have to go, hence the count of zero.
TEST_F(OccurrenceCacheTest, RuleWithoutItemsIsDeletedAtSave)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    auto orphan = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    root->setRecurrenceRuleFixRule(nullptr, false);
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_EQ(ctx()->count(FetchRequest(QStringLiteral("KMCalRecurrenceRule"))), 0);
    EXPECT_TRUE(orphan->isDeleted() || !orphan->isValid());
}

TEST_F(OccurrenceCacheTest, EndlessSeriesIsExpandedOnlyOverBoundedWindows)
{
    const Date noEnd(Date::kDistantFuture - 1);   // also the marker of a span reaching the series' end
    struct Case {
        const char *name;
        bool cacheMarkedToTheEnd;
        int from;   // first window day; the window ends on day 6 or never
        bool windowEnds;
        int answered, rows;
    };
    // The cache holds days 10 to 20, which is 11 rows. The first window answers days 3 to 5, but
    // the gap of days 6 to 9 is filled too so that the span stays unbroken: 3 + 4 + 11 = 18 rows.
    // The second has no end to expand to, so it answers nothing and adds no rows.
    const Case cases[] = {
        {"window before a span marked as reaching the end", true, 3, true, 3, 18},
        {"window without an end", false, 25, false, 0, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = series();
        ASSERT_FALSE(store()->saveChanges());
        Cache::expandEvent(store(), root.get(), Date(at(10)), Date(at(21)));
        // Sets the end by hand to the value that means "reaches the series' end", though the rows
        // stop at day 20. Taking it as a real date would mean expanding an endless series up to
        // it.
        if (c.cacheMarkedToTheEnd)
            root->setLocalOccurrenceCacheEndDate(noEnd);

        const ObjectList answer =
            Cache::expandEvent(store(), root.get(), Date(at(c.from)), c.windowEnds ? Date(at(6)) : noEnd);
        EXPECT_EQ(answer.size(), c.answered);
        EXPECT_EQ(rowTimes(root.get()).size(), c.rows);
    }
}

TEST_F(OccurrenceCacheTest, ChangeNotificationWithoutWindowEndQueuesNoExpansion)
{
    auto root = series();
    ASSERT_FALSE(store()->saveChanges());
    const km::Notification n{KMCalendarStoreChangedNotification, store(),
                             {{NSInsertedObjectsKey, QVariant::fromValue(ObjectList{root})}}};
    // Tries the marker value just below the distant future and the distant future itself; both
    // have to count as no end.
    for (const double end : {Date::kDistantFuture - 1, Date::kDistantFuture}) {
        Cache::CacheExpansionForNewEventsFromNotification(store(), n, Date(at(1)), Date(end));
        EXPECT_EQ(store()->backgroundWorkQueue()->operationCount(), 0);
    }
    store()->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    // Reading the count alone could miss an operation that had already finished; the empty list of
    // rows shows that none did any work.
    EXPECT_TRUE(rowTimes(root.get()).isEmpty());
}

} // namespace occurrence_cache_test
