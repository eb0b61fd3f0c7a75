// System events as KMCalEventEK rows: the field mapping both ways over a vdir folder, all-day
// ends, cached reads by day, temporary mirrors, the series event of a detached occurrence and
// the text filter of the fetch operation.
#include "EventItems.h"
#include "EventKitFixture.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/KMCalEventEK.h"
#include "eventkit/KMEKEventFetchOperation.h"
#include "intermediary/BXEvent.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "support/TimeZonePin.h"

#include <QFile>

namespace km::eventkit::test {
namespace {

using km::syscal::EKEventPtr;

// Creates the folder in SetUp but leaves the controller to start(), so that each test can write
// its event files first and have them in place when the sources are read.
class EventMirrorTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    }
    void start()
    {
        startController();
        // Past the first reconciliation the calendar has its mirror row, which the event rows are
        // then linked to.
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    // Gives an empty string when the file cannot be opened, so a content check fails with a
    // readable message. The bytes are read unchanged, line ends included.
    QString fileOf(const QString &stem) const
    {
        QFile f(folder + QLatin1Char('/') + stem + QStringLiteral(".ics"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString folder;
};

// Follows one event through a full circle: file to system event, to row, back into the file by a
// save, and finally a foreign change copied into the same row.
TEST_F(EventMirrorTest, FieldsMapBothWaysAndTheSaveWritesTheFile)
{
    writeItem(folder, QStringLiteral("meet"),
              vevent(QStringLiteral("meet-1"),
                     {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                      QStringLiteral("SUMMARY:Planning"), QStringLiteral("LOCATION:Room 4"),
                      QStringLiteral("URL:https://example.org/agenda"), QStringLiteral("STATUS:TENTATIVE"),
                      QStringLiteral("TRANSP:TRANSPARENT")}));
    start();
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);

    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->externalIdentifier(), safeExternalCalendarIdentifier(*events.first()));
    EXPECT_EQ(row->title(), QStringLiteral("Planning"));
    EXPECT_EQ(row->startDate()->seconds(), utc(2026, 12, 28, 9).seconds());
    EXPECT_EQ(row->endDate()->seconds(), utc(2026, 12, 28, 10).seconds());
    EXPECT_EQ(row->locationWithProperties(), QStringLiteral("Room 4"));
    EXPECT_EQ(row->value(u"url").toString(), QStringLiteral("https://example.org/agenda"));
    // The TENTATIVE status of the file arrives as 1.
    EXPECT_EQ(row->eventStatus(), 1);
    // Compared with the event and not with a fixed number, since the row takes over the system's
    // availability value as it is.
    EXPECT_EQ(row->busyStatus(), events.first()->availability());
    ASSERT_TRUE(row->calendar());
    EXPECT_EQ(row->calendar()->value(u"title").toString(), QStringLiteral("Work"));
    // An event that belongs to no series is its own root item.
    EXPECT_EQ(row->toOne(u"rootItem"), row);
    // A row fresh from the copy has no related data cached and no pending difference to the system
    // event.
    EXPECT_FALSE(row->relatedPropertiesAreCached());
    EXPECT_FALSE(row->_coreDataPropertiesNeedUpdating());

    // An edit of the row goes into the file and the row stays in step with it.
    row->setTitle(QStringLiteral("Planning (moved)"));
    row->setStartDate(utc(2026, 12, 28, 11));
    row->setEndDate(utc(2026, 12, 28, 12));
    km::Error error;
    ASSERT_TRUE(row->saveChangesToEKStoreSpanCommit(controller->eventKitStore(), 2, true, &error)) << error.toString().toStdString();
    EXPECT_TRUE(error.isNull());
    const QString text = fileOf(QStringLiteral("meet"));
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Planning (moved)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("20261228T110000Z"))) << text.toStdString();
    // The location was not edited; a save must carry fields it did not change through to the file.
    EXPECT_TRUE(text.contains(QStringLiteral("LOCATION:Room 4"))) << text.toStdString();
    rescan();
    const QList<EKEventPtr> after = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(after.size(), 1);
    // After the re-read the row already holds these values, so the comparison finds nothing to
    // copy. A true here would mean that the program's own save looks like a foreign change.
    EXPECT_FALSE(row->updateDataIfNecessaryFromEkEvent(after.first()));

    // A change made by another program is noticed and copied.
    writeItem(folder, QStringLiteral("meet"),
              vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:Retro")}));
    rescan();
    const QList<EKEventPtr> changed = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(changed.size(), 1);
    // The rewritten file has neither LOCATION nor URL. The copy therefore has to clear those
    // fields in the row and not just overwrite the ones that are present.
    EXPECT_TRUE(row->updateDataIfNecessaryFromEkEvent(changed.first()));
    EXPECT_EQ(row->title(), QStringLiteral("Retro"));
    EXPECT_TRUE(row->locationWithProperties().isEmpty());
    EXPECT_TRUE(row->value(u"url").toString().isEmpty());
}

// Midnight GMT on 10 March is still 16:00 on 9 March in Los Angeles, eight hours behind, so a
// lookup that mixed the two zones would put the fair on the wrong day.
TEST_F(EventMirrorTest, AllDayEventIsFoundByItsLocalDayWestOfGMTAndSavedWithAnExclusiveEnd)
{
    // Both the process's zone and the calendar layer's zone have to change; the second call
    // replaces the Berlin provider from the fixture.
    km::test::TimeZonePin zone(QStringLiteral("America/Los_Angeles"));
    km::syscal::setTimeZoneProvider([] { return QTimeZone("America/Los_Angeles"); });
    writeItem(folder, QStringLiteral("fair"),
              vevent(QStringLiteral("fair-1"), {QStringLiteral("DTSTART;VALUE=DATE:20270310"),
                                                QStringLiteral("DTEND;VALUE=DATE:20270311"), QStringLiteral("SUMMARY:Fair")}));
    start();
    const km::TimeZone la = *km::TimeZone::named(QStringLiteral("America/Los_Angeles"));
    const auto local = [&](int d, int h, int m, int s) {
        return km::Date::fromQDateTime(QDateTime(QDate(2027, 3, d), QTime(h, m, s), la.qTimeZone()));
    };
    const QList<EKEventPtr> events = systemEvents(local(9, 0, 0, 0), local(12, 0, 0, 0));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isAllDay());
    // The row ends one second before the system event does, which keeps the event from reaching
    // into the following day.
    EXPECT_EQ(row->endDate()->seconds(), events.first()->endDate().seconds() - 1);

    // Asks for the whole local day of the event, from 0:00:00 to 23:59:59, and must get the very
    // row that was cached.
    const km::ostore::ObjectList found =
        controller->eventsWithStartDateEndDateCalendarsUsingStore(local(10, 0, 0, 0), local(10, 23, 59, 59), store());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().get(), row);
    // The next day, from one second past midnight, must not find it.
    EXPECT_TRUE(controller->eventsWithStartDateEndDateCalendarsUsingStore(local(11, 0, 0, 1), local(11, 23, 59, 59), store())
                    .isEmpty());
    // Noon lies inside the all-day span, so identifier and date together lead to the row.
    EXPECT_EQ(KMCalEventEK::kmCalEventEKForCalendarIdentifierOnDateForStore(row->externalIdentifier(), local(10, 12, 0, 0),
                                                                            store()),
              row);

    row->setTitle(QStringLiteral("Spring fair"));
    km::Error error;
    ASSERT_TRUE(row->saveChangesToEKStoreSpanCommit(controller->eventKitStore(), 2, true, &error));
    const QString text = fileOf(QStringLiteral("fair"));
    // The second taken off in the row is given back on saving: the file keeps the exclusive end,
    // 11 March, for an event on 10 March.
    EXPECT_TRUE(text.contains(QStringLiteral("DTEND;VALUE=DATE:20270311"))) << text.toStdString();
    // The event the row holds has its original end again, so repeated saves do not shorten it
    // second by second.
    EXPECT_EQ(row->heldEKEvent()->endDate().seconds(), events.first()->endDate().seconds());
}

// The series has occurrences on 28, 29 and 30 December at 9:00 UTC, the second of them moved to
// 10:00. The tests cover how a row finds its own occurrence again and how a moved one finds the
// series.
TEST_F(EventMirrorTest, OccurrencesOfASeriesFindTheirSystemEventsAndTheDetachedOneItsSeries)
{
    // A zero-length daily series with one moved occurrence.
    writeItem(folder, QStringLiteral("standup"),
              vevent(QStringLiteral("standup-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                   QStringLiteral("DTEND:20261228T090000Z"), QStringLiteral("SUMMARY:Standup"),
                                                   QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}) +
                  vevent(QStringLiteral("standup-1"), {QStringLiteral("RECURRENCE-ID:20261229T090000Z"),
                                                       QStringLiteral("DTSTART:20261229T100000Z"),
                                                       QStringLiteral("DTEND:20261229T100000Z"),
                                                       QStringLiteral("SUMMARY:Standup (late)")}));
    writeItem(folder, QStringLiteral("single"),
              vevent(QStringLiteral("single-1"), {QStringLiteral("DTSTART:20270105T090000Z"),
                                                  QStringLiteral("DTEND:20270105T100000Z"), QStringLiteral("SUMMARY:Once")}));
    start();
    // Ends on 2 January, so the single event of 5 January stays out and the three occurrences come
    // in order of their start.
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2027, 1, 2));
    ASSERT_EQ(events.size(), 3);
    const EKEventPtr detached = events.at(1);
    ASSERT_TRUE(detached->isDetached());

    // The last occurrence is cached first on purpose: the root must be chosen by start date, and
    // with this order a choice by insertion would give the wrong row.
    KMCalEventEK *third = cacheRow(events.at(2));
    KMCalEventEK *first = cacheRow(events.at(0));
    KMCalEventEK *second = cacheRow(detached);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(second->isDetached());
    EXPECT_FALSE(third->isDetached());

    // Fetched rows look their events up again, through the widened window.
    for (KMCalEventEK *row : {second, third}) {
        // Clearing the cache time and refreshing without merging makes the row drop what it held,
        // so that ekEvent() has to search. As start and end are equal here, a search window of
        // exactly that span would have no width.
        row->setTimeEKObjectCached(std::nullopt);
        store()->managedObjectContext()->refresh(row, false);
        const EKEventPtr ek = row->ekEvent();
        ASSERT_TRUE(ek) << row->title().toStdString();
        // The start tells the occurrences apart, as they do not differ in their series; a lookup
        // that returned a neighbour would fail here.
        EXPECT_EQ(ek->startDate().seconds(), row->startDate()->seconds());
    }
    // Occurrences share one identifier: the earliest cached one stands for the series.
    EXPECT_EQ(third->realRootItem(), first);
    // The earliest row stands for itself.
    EXPECT_EQ(first->realRootItem(), first);

    // The suffix marks the identifier of a moved occurrence; without it the series lookup below
    // would not be put to the test.
    ASSERT_TRUE(detached->eventIdentifier().contains(QStringLiteral("/RID=")));
    const EKEventPtr root = controller->rootEKEventForEKEvent(*detached);
    ASSERT_TRUE(root);
    // The plain title shows that the series itself was returned and not the moved occurrence,
    // which is called "Standup (late)".
    EXPECT_EQ(root->title(), QStringLiteral("Standup"));
    EXPECT_TRUE(root->hasRecurrenceRules());
    // Asking with the series event again still gives an event, while the single one below, which
    // does not recur, gives null.
    EXPECT_FALSE(controller->rootEKEventForEKEvent(*root) == nullptr);
    const QList<EKEventPtr> single = systemEvents(utc(2027, 1, 4), utc(2027, 1, 6));
    ASSERT_EQ(single.size(), 1);
    EXPECT_FALSE(controller->rootEKEventForEKEvent(*single.first()));

    // One occurrence saved alone becomes a detached one; the rest of the series keeps its title.
    ASSERT_TRUE(third->cacheRelatedData());
    // Changes this one row; the save below uses span 0, which confines the change to this
    // occurrence.
    third->setTitle(QStringLiteral("Standup (moved)"));
    km::Error error;
    ASSERT_TRUE(third->saveChangesToEKStoreSpanCommit(controller->eventKitStore(), 0, true, &error))
        << error.toString().toStdString();
    // The save also updates the row in hand, which now counts as detached without being cached
    // anew.
    EXPECT_TRUE(third->isDetached());
    const QString text = fileOf(QStringLiteral("standup"));
    // One RECURRENCE-ID was in the file from the start, for 29 December; the second belongs to the
    // occurrence just saved.
    EXPECT_EQ(text.count(QStringLiteral("RECURRENCE-ID")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Standup (moved)")));
    // The line end is part of the search, since "SUMMARY:Standup" alone would also match the two
    // longer titles. Either kind of line end is accepted.
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Standup\r\n")) || text.contains(QStringLiteral("SUMMARY:Standup\n")));

    // A snapshot of the moved occurrence reaches its series through the registered controller.
    const auto snapshot = BXEvent::initWithEKObject(*detached);
    // The snapshot is made from the system event alone, without a row, yet its root item has to be
    // the series.
    ASSERT_TRUE(snapshot->rootItem());
    EXPECT_EQ(snapshot->rootItem()->title(), QStringLiteral("Standup"));
}

// For a detached event the suffix goes when its tail is short: ten digits after /RID= are cut,
// eleven stay, and after the exception marker eight characters are cut but thirteen stay. Two
// suffixes in a row both go. An event that is not detached keeps its identifier whole, and so does
// one without a suffix.
TEST(EventSeriesIdentifier, DetachedSuffixesAreCutOnlyWhenShortEnough)
{
    struct Case {
        const char *identifier;
        bool detached;
        const char *base;
    };
    const Case cases[] = {
        {"cal:uid/RID=123456789", true, "cal:uid"},
        {"cal:uid/RID=1234567890", true, "cal:uid"},
        {"cal:uid/RID=12345678901", true, "cal:uid/RID=12345678901"},
        {"cal:uid<!ExceptionDate!>20270310", true, "cal:uid"},
        {"cal:uid<!ExceptionDate!>20270310T0900", true, "cal:uid<!ExceptionDate!>20270310T0900"},
        {"cal:uid/RID=1/RID=2", true, "cal:uid"},
        {"cal:uid/RID=123", false, "cal:uid/RID=123"},
        {"cal:plain", true, "cal:plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EventKitController::baseEventIdentifier(QString::fromUtf8(c.identifier), c.detached),
                  QString::fromUtf8(c.base))
            << c.identifier;
}

// A cached read of the default store brings its range into the window; the filled rows carry the
// system event's values through the row mapping.
TEST_F(EventMirrorTest, CachedReadFillsItsRangeWithMappedRows)
{
    writeItem(folder, QStringLiteral("a"),
              vevent(QStringLiteral("a"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                           QStringLiteral("SUMMARY:Standup"), QStringLiteral("LOCATION:Room 4")}));
    start();
    // The result is ignored: this read serves to ask for the range, which is filled while the main
    // queue is pumped below.
    controller->eventsWithStartDateEndDateCalendarsUsingStore(utc(2026, 12, 27), utc(2026, 12, 29), store());
    ASSERT_TRUE(pumpUntil([&] { return controller->cacheContainsDataForRangeStartingOn(utc(2026, 12, 27), utc(2026, 12, 29)); }));
    // Forgets the objects in memory, so that the second read has to bring the rows from the store
    // and shows what was really saved.
    store()->managedObjectContext()->reset();
    const km::ostore::ObjectList rows =
        controller->eventsWithStartDateEndDateCalendarsUsingStore(utc(2026, 12, 27), utc(2026, 12, 29), store());
    ASSERT_EQ(rows.size(), 1);
    auto *row = dynamic_cast<KMCalEventEK *>(rows.first().get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(u"title").toString(), QStringLiteral("Standup"));
    EXPECT_EQ(row->startDate()->seconds(), utc(2026, 12, 28, 9).seconds());
    // The link to the calendar must survive the save and the reload as well as the plain values.
    EXPECT_TRUE(row->toOne(u"calendar"));
    EXPECT_FALSE(row->value(u"externalIdentifier").toString().isEmpty());
}

// Reads the same range twice into a temporary store, first directly and then through the queue,
// and checks at the end that the default store stayed empty. The cancelled event must be missing
// from both results.
TEST_F(EventMirrorTest, TemporaryReadsMirrorWithoutSavingAndLeaveCancelledEventsOut)
{
    writeItem(folder, QStringLiteral("a"),
              vevent(QStringLiteral("a"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                           QStringLiteral("SUMMARY:Kept")}));
    writeItem(folder, QStringLiteral("b"),
              vevent(QStringLiteral("b"), {QStringLiteral("DTSTART:20261228T110000Z"), QStringLiteral("DTEND:20261228T120000Z"),
                                           QStringLiteral("SUMMARY:Dropped"), QStringLiteral("STATUS:CANCELLED")}));
    start();
    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    // std::nullopt stands for no restriction by calendar. An empty list, as in the later call,
    // means that no calendar is chosen and gives no events.
    const km::ostore::ObjectList mirrors = controller->eventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
        utc(2026, 12, 27), utc(2026, 12, 29), std::nullopt, temporary.get());
    ASSERT_EQ(mirrors.size(), 1);
    EXPECT_EQ(mirrors.first()->value(u"title").toString(), QStringLiteral("Kept"));
    // The controller can recognise such mirrors, which tells them apart from the cached rows of
    // the default store.
    EXPECT_TRUE(EventKitController::isEventKitTemporaryObject(mirrors.first().get()));
    EXPECT_TRUE(controller->eventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
                              utc(2026, 12, 27), utc(2026, 12, 29), km::ostore::ObjectList{}, temporary.get())
                    .isEmpty());

    km::ostore::ObjectList viaQueue;
    bool done = false;
    // The callback runs while pumpUntil drains the main queue, and refers to locals that live
    // until the test ends. It stores the objects first and sets done last, so the wait ends with
    // the result in place.
    controller->fetchEventsWithStartDateEndDateCalendarsCacheIntoTemporaryStore(
        utc(2026, 12, 27), utc(2026, 12, 29), std::nullopt, temporary, [&](const km::ostore::ObjectList &objects) {
            viaQueue = objects;
            done = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_EQ(viaQueue.size(), 1);
    EXPECT_EQ(viaQueue.first()->value(u"title").toString(), QStringLiteral("Kept"));
    // Comes after the last look at the mirrors in viaQueue, which belong to this store.
    temporary->invalidateStoreReference();
    // Nothing reached the default store (read directly: the cached read would fill the window).
    const auto stored = EventKitController::ekEventFetchRequestWithStartDateEndDate(utc(2026, 12, 27), utc(2026, 12, 29));
    // The request is optional, so it has to be present before it is dereferenced.
    ASSERT_TRUE(stored);
    EXPECT_TRUE(store()->objectsForFetchRequest(*stored).isEmpty());
}

// Runs the fetch operation over four events with different search texts, then in its counting
// mode, and last with an empty choice of calendars.
TEST_F(EventMirrorTest, TextFilterMatchesWordStartsShortTextsAnywhereLongOnesAndNotesOnlyWhenAsked)
{
    const QStringList titles{QStringLiteral("Team meeting"), QStringLiteral("Party \U0001F389 tonight"),
                             QStringLiteral("Budget (draft)"), QStringLiteral("Lunch")};
    int n = 0;
    for (const QString &title : titles) {
        QStringList lines{QStringLiteral("DTSTART:20261228T%10000Z").arg(10 + n),
                          QStringLiteral("DTEND:20261228T%13000Z").arg(10 + n), QStringLiteral("SUMMARY:") + title};
        // Lunch alone has a location and notes, so a match on those words can be traced to the one
        // event.
        if (title == QLatin1String("Lunch"))
            lines << QStringLiteral("LOCATION:Cafe Mercato") << QStringLiteral("DESCRIPTION:bring the quarterly figures");
        writeItem(folder, QStringLiteral("e%1").arg(n), vevent(QStringLiteral("e%1").arg(n), lines));
        ++n;
    }
    start();

    // The text searched for, whether the notes are searched too, and the titles expected in the
    // order of the result.
    struct Case {
        QString text;
        bool comments;
        QStringList expected;
    };
    // "me" begins "meeting" and also "Mercato", the location of Lunch. "ee" lies inside a word and
    // is too short for that, while "eeti" is long enough to match anywhere. "dr" shows that a word
    // may start after a bracket. "d." and "[x" are taken literally: as a pattern "d." would match
    // the start of "draft", and "[x" would be malformed. "quarterly" occurs in the notes alone, so
    // it depends on the flag.
    const QList<Case> cases{
        {QStringLiteral("me"), false, {QStringLiteral("Team meeting"), QStringLiteral("Lunch")}},
        {QStringLiteral("ee"), false, {}},
        {QStringLiteral("eeti"), false, {QStringLiteral("Team meeting")}},
        {QStringLiteral("\U0001F389"), false, {QStringLiteral("Party \U0001F389 tonight")}},
        {QStringLiteral("dr"), false, {QStringLiteral("Budget (draft)")}},
        {QStringLiteral("d."), false, {}},
        {QStringLiteral("[x"), false, {}},
        {QStringLiteral("quarterly"), false, {}},
        {QStringLiteral("quarterly"), true, {QStringLiteral("Lunch")}},
        {QStringLiteral("fig"), true, {QStringLiteral("Lunch")}},
    };
    // Makes a fresh operation for each run over the same two days, so that no result or setting
    // carries over from one case to the next.
    const auto operation = [this] {
        auto op = std::make_shared<KMEKEventFetchOperation>(controller.get());
        op->setStartDate(utc(2026, 12, 27));
        op->setEndDate(utc(2026, 12, 29));
        return op;
    };
    for (const Case &c : cases) {
        auto op = operation();
        op->setSearchString(c.text);
        op->searchComments = c.comments;
        // Does its work before it returns; the results are read straight away, without pumping the
        // main queue.
        op->start();
        const auto snapshots = op->fetchedBXObjects();
        // A search without matches still has to give a list, though an empty one; a missing list
        // is a different answer, as the counting run shows.
        ASSERT_TRUE(snapshots) << c.text.toStdString();
        QStringList got;
        for (const auto &snapshot : *snapshots)
            got << std::dynamic_pointer_cast<BXEvent>(snapshot)->title();
        EXPECT_EQ(got, c.expected) << c.text.toStdString() << (c.comments ? " with notes" : "");
        // The count is that of the matches after filtering, not of the events in the range.
        EXPECT_EQ(op->fetchedCount(), c.expected.size());
    }

    auto counting = operation();
    // In this mode the operation reports the number of events, here all four as no text is set,
    // and makes no snapshots.
    counting->onlyReturnCount = true;
    counting->start();
    EXPECT_EQ(counting->fetchedCount(), 4);
    EXPECT_FALSE(counting->fetchedBXObjects());

    auto filtered = operation();
    // An empty list of calendars selects nothing. Leaving the calendars unset, as the runs above
    // do, applies no such limit.
    filtered->setCalendars(km::ostore::ObjectList{});
    filtered->start();
    ASSERT_TRUE(filtered->fetchedBXObjects());
    EXPECT_TRUE(filtered->fetchedBXObjects()->isEmpty());
}

} // namespace
} // namespace km::eventkit::test
