// Edits of mirrored rows written back: a store save reaches the file (and khal), spans on a
// repeating event, deletes of occurrences and calendars, a commit that meets a file changed by
// another process, and reminders held until reminder access is settled.
#include "EventItems.h"
#include "EventKitFixture.h"

#include "eventkit/KMCalEventEK.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalTask.h"
#include "peers/FakeNotificationServer.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/VdirFiles.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace km::eventkit::test {
namespace {

using km::syscal::EKEventPtr;

// Follows edits from a mirrored row to the file behind it. A test writes calendar files, starts
// the controller, takes the row that mirrors a system event, changes it and saves the store; it
// then reads the folder, and often khal's listing, to see what arrived. The order matters: files
// come before the start, or are followed by a rescan, and a span edit comes before the save that
// commits it. Tests that need a refusal use a read-only calendar under a second root.
class WriteBackTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    }
    // The mirror rows come from an asynchronous pass, so a test may look them up only once the
    // first reconciliation is counted.
    void start()
    {
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    // Starts over a folder holding one meeting on 28 December, 09:00 to 10:00 UTC; its cached row.
    KMCalEventEK *startWithMeeting(const QString &folderPath, const QString &summary)
    {
        writeItem(folderPath, QStringLiteral("meet"),
                  vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                    QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:") + summary}));
        start();
        const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
        // A function that returns a value cannot use the fatal ASSERT macros. The count is
        // therefore only reported here, and a null row is returned for the caller to assert on.
        EXPECT_EQ(events.size(), 1);
        return events.size() == 1 ? cacheRow(events.first()) : nullptr;
    }
    // The texts of the folder's .ics files, by file name.
    QMap<QString, QString> files() const
    {
        // Reads the folder afresh on each call and covers only the "work" folder; files of other
        // calendars have to be checked by path. A file that cannot be opened is left out, so it
        // shows as a missing entry.
        QMap<QString, QString> texts;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                texts.insert(name, QString::fromUtf8(f.readAll()));
        }
        return texts;
    }
    // A missing file gives an empty text, so a check that the text contains something fails
    // instead of crashing.
    QString fileOf(const QString &stem) const { return files().value(stem + QStringLiteral(".ics")); }
    // The title of the program's own calendar holding an event of that title (none: nullopt).
    std::optional<QString> ownEventCalendarOf(const QString &title)
    {
        KMFetchRequest request(QStringLiteral("KMCalEvent"));
        // Rows of derived entities are left out, and a row whose calendar is a KMCalCalendarEK is
        // passed over below. A match is therefore an event that no longer hangs on a mirror.
        request.includesSubentities = false;
        for (const auto &row : store()->objectsForFetchRequest(request))
            if (row->value(u"title").toString() == title && row->toOne(u"calendar") &&
                !row->toOne(u"calendar")->isKindOfEntity(u"KMCalCalendarEK"))
                return row->toOne(u"calendar")->value(u"title").toString();
        return std::nullopt;
    }
    // Titles of mirrored rows that have no file.
    QStringList strandedTitles()
    {
        KMFetchRequest request(QStringLiteral("KMCalEventEK"));
        QStringList titles;
        // The external identifier is what ties a mirrored row to a system event. An empty one
        // marks a row that was never written out.
        for (const auto &row : store()->objectsForFetchRequest(request))
            if (row->value(u"externalIdentifier").toString().isEmpty())
                titles << row->value(u"title").toString();
        return titles;
    }
    // Applies the row's edits for the span as the editors do, then saves the store.
    km::Error applyAndSave(KMCalEventEK *row, int span)
    {
        // The two steps fail separately: a refused span edit is reported here as a test failure,
        // while an error of the commit is returned for the caller to judge. The span edit only
        // hands the change to the batch; the file is written by the save.
        km::ostore::ManagedObject *result = nullptr;
        km::Error error;
        EXPECT_TRUE(KMCalCalendarStoreSpanEdits::updateEventForSpan(store(), row, span, &result, &error))
            << error.toString().toStdString();
        return store()->saveChanges();
    }
    QString folder;
};

TEST_F(WriteBackTest, SavingTheStoreWritesTitleTimeAndAlarmsThatKhalLists)
{
    KMCalEventEK *row = startWithMeeting(folder, QStringLiteral("Planning"));
    ASSERT_TRUE(row);
    row->cacheRelatedData();

    // The title, both times and the alarms change in one save, so the file has to take them all
    // from a single commit.
    row->setTitle(QStringLiteral("Budget review"));
    row->setStartDate(utc(2026, 12, 28, 13));
    row->setEndDate(utc(2026, 12, 28, 14));
    // The offset is in seconds before the start: -900 is 15 minutes, which the file must show as
    // -PT15M.
    row->setToMany(u"alarms", KMCalAlarm::alarmsFromEKAlarms({{-900, std::nullopt}}, store()));
    const km::Error error = applyAndSave(row, 2);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    // A commit that went through leaves no batch behind, so a later save does not send this edit
    // again.
    EXPECT_FALSE(controller->batchChangesWaitingToCommit());

    const QString text = fileOf(QStringLiteral("meet"));
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Budget review"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DTSTART:20261228T130000Z"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BEGIN:VALARM"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-PT15M"))) << text.toStdString();
    const QString listed = QString::fromUtf8(
        khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("2d")}));
    // khal prints local time, one hour ahead of UTC in December: 13:00Z to 14:00Z is listed as
    // 14:00-15:00.
    EXPECT_TRUE(listed.contains(QStringLiteral("14:00-15:00 Budget review"))) << listed.toStdString();
    // The old title must be gone from khal's list, which shows that the event was changed in place
    // and not added a second time.
    EXPECT_FALSE(listed.contains(QStringLiteral("Planning"))) << listed.toStdString();
}

// A file written with bare line feeds (as vdirsyncer writes them) keeps them on every line after
// an edit; the edited lines hold the new values and the untouched ones their bytes.
TEST_F(WriteBackTest, AnEditKeepsTheLineFeedsOfTheFile)
{
    const QByteArray lf = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//vdirsyncer//EN\nBEGIN:VEVENT\nUID:lf-1\n"
                          "DTSTAMP:20261201T080000Z\nDTSTART:20261228T090000Z\nDTEND:20261228T100000Z\n"
                          "SUMMARY:Planning\nX-OTHER:kept as it was\nEND:VEVENT\nEND:VCALENDAR\n";
    // Written byte for byte instead of through writeItem, whose files end their lines with a
    // carriage return and a line feed, as the series checks further down expect.
    writeFile(folder + QStringLiteral("/lf.ics"), lf);
    start();
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    row->setTitle(QStringLiteral("Budget review"));
    ASSERT_TRUE(applyAndSave(row, 0).isNull());
    QFile f(folder + QStringLiteral("/lf.ics"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are checked, since the line endings are the subject here. One line written
    // with a carriage return is enough to fail.
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains('\r')) << text.toStdString();
    // The line feed on both sides pins the whole line, so neither a leftover of the old title nor
    // a carriage return can hide in the match.
    EXPECT_TRUE(text.contains("\nSUMMARY:Budget review\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nX-OTHER:kept as it was\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//vdirsyncer//EN\n")) << text.toStdString();
    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("1d")}));
    // Only the title was edited, so the time is still 09:00Z, listed as 10:00.
    EXPECT_TRUE(listed.contains(QStringLiteral("10:00-11:00 Budget review"))) << listed.toStdString();
}

// Editing the second of four daily occurrences gives two outcomes. Span 0 keeps one file and adds
// an override for 29 December. Spans 1 and 2 split the series: the old file ends before the 29th
// with an UNTIL, and a second file carries the changed title from there on.
TEST_F(WriteBackTest, SpansOnARepeatingEventGiveTheirFileResults)
{
    struct Case {
        int span;
        int files;            // .ics files in the folder afterwards
        int overrides;        // RECURRENCE-ID lines in the series' file
        bool seriesEnds;      // the old series got an UNTIL
    };
    // All occurrences reach the system store as this and the future ones of the occurrence edited.
    const Case cases[] = {{0, 1, 1, false}, {1, 2, 0, true}, {2, 2, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.span);
        // The case before may have left two files, and the count below takes in the whole folder,
        // so each case begins with an empty one.
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        writeItem(folder, QStringLiteral("standup"),
                  vevent(QStringLiteral("standup-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                       QStringLiteral("DTEND:20261228T093000Z"),
                                                       QStringLiteral("SUMMARY:Standup"),
                                                       QStringLiteral("RRULE:FREQ=DAILY;COUNT=4")}));
        // The controller is started once, in the first case. Later cases keep it and only have the
        // changed folder read again.
        if (!controller)
            start();
        else
            rescan();
        const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2027, 1, 2));
        ASSERT_EQ(events.size(), 4);
        // The second occurrence is taken because the first would leave nothing in front of the
        // split for the old series to keep.
        KMCalEventEK *second = cacheRow(events.at(1));
        ASSERT_TRUE(second);
        second->cacheRelatedData();
        second->setTitle(QStringLiteral("Standup (changed)"));
        const km::Error error = applyAndSave(second, c.span);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();

        const QMap<QString, QString> texts = files();
        EXPECT_EQ(texts.size(), c.files);
        const QString series = texts.value(QStringLiteral("standup.ics"));
        EXPECT_EQ(series.count(QStringLiteral("RECURRENCE-ID")), c.overrides) << series.toStdString();
        EXPECT_EQ(series.contains(QStringLiteral("UNTIL=")), c.seriesEnds) << series.toStdString();
        // The line ending is part of the match, as "SUMMARY:Standup" alone would also be found in
        // "SUMMARY:Standup (changed)". The old series keeps its title in all three cases.
        EXPECT_TRUE(series.contains(QStringLiteral("SUMMARY:Standup\r\n"))) << series.toStdString();
        const QString all = QStringList(texts.values()).join(QString());
        // Joined over all files, since the changed title is in the series' own file for span 0 and
        // in the new file otherwise. It must be there exactly once.
        EXPECT_EQ(all.count(QStringLiteral("SUMMARY:Standup (changed)")), 1) << all.toStdString();
        store()->managedObjectContext()->deleteObject(second);
        // Marks the save as the bridge's own, so that dropping the row is not passed on as the
        // deletion of an event. The flag has to be cleared again afterwards, or the next case's
        // edit would not be written either.
        store()->setIsEventKitControllerOperation(true);
        store()->saveChanges();
        store()->setIsEventKitControllerOperation(false);
    }
}

// Rules the program's own rule would widen: an edit of the series through its row keeps the
// file's RRULE as it was, and the occurrences stay the file's.
TEST_F(WriteBackTest, EditsKeepARuleTheProgramWouldWidenAsTheFileHasIt)
{
    // Each rule limits its days in a way that a plain frequency does not. The first gives Monday
    // 28 December to Friday 1 January and then Monday 4 January; an ordinary daily rule would add
    // Saturday the 2nd. The monthly one falls on each Monday: 28 December, 4 and 11 January.
    const char *rules[] = {
        "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=6",
        "RRULE:FREQ=MONTHLY;BYDAY=MO;COUNT=3",
        "RRULE:FREQ=WEEKLY;BYMONTH=12,1;BYDAY=MO,WE;COUNT=5",
        "RRULE:FREQ=DAILY;BYMONTH=12;COUNT=10",
    };
    for (const char *rule : rules) {
        SCOPED_TRACE(rule);
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        // 28 December 2026 is a Monday.
        writeItem(folder, QStringLiteral("odd"),
                  vevent(QStringLiteral("odd-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                   QStringLiteral("DTEND:20261228T093000Z"),
                                                   QStringLiteral("SUMMARY:Odd"), QString::fromLatin1(rule)}));
        if (!controller)
            start();
        else
            rescan();
        // Asks the system store anew on each call, so the same window can be compared before and
        // after the edit.
        const auto startsOf = [this] {
            QList<double> starts;
            for (const EKEventPtr &e : systemEvents(utc(2026, 12, 27), utc(2027, 2, 1)))
                starts << e->startDate().seconds();
            return starts;
        };
        const QList<double> before = startsOf();
        // The shortest series has three occurrences, and the rule limited to December still shows
        // four in this window (28 to 31 December). Fewer would mean that the file was not read as
        // intended.
        ASSERT_GE(before.size(), 3);
        // The first occurrence is edited with span 2, so the change covers the whole series and no
        // earlier part is left to split off. That is why one file is enough for the checks below.
        KMCalEventEK *first = cacheRow(systemEvents(utc(2026, 12, 27), utc(2026, 12, 29)).value(0));
        ASSERT_TRUE(first);
        first->cacheRelatedData();
        first->setTitle(QStringLiteral("Odd (renamed)"));
        const km::Error error = applyAndSave(first, 2);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();

        const QString text = fileOf(QStringLiteral("odd"));
        EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Odd (renamed)"))) << text.toStdString();
        // Exactly one rule: it may be neither dropped nor written a second time beside the
        // original.
        EXPECT_EQ(text.count(QStringLiteral("RRULE:")), 1) << text.toStdString();
        // Matching up to the line ending makes sure that nothing was appended to the rule.
        EXPECT_TRUE(text.contains(QString::fromLatin1(rule) + QStringLiteral("\r\n"))) << text.toStdString();
        EXPECT_EQ(startsOf(), before);
        store()->managedObjectContext()->deleteObject(first);
        // As in the test of the spans, the row is dropped under the bridge's flag, so that only
        // the database changes before the next rule is tried.
        store()->setIsEventKitControllerOperation(true);
        store()->saveChanges();
        store()->setIsEventKitControllerOperation(false);
    }
}

TEST_F(WriteBackTest, DeletingOneOccurrenceAddsItsExdate)
{
    writeItem(folder, QStringLiteral("gym"),
              vevent(QStringLiteral("gym-1"), {QStringLiteral("DTSTART:20261228T170000Z"), QStringLiteral("DTEND:20261228T180000Z"),
                                               QStringLiteral("SUMMARY:Gym"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    start();
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2027, 1, 2));
    ASSERT_EQ(events.size(), 3);
    KMCalEventEK *second = cacheRow(events.at(1));
    ASSERT_TRUE(second);
    // Span 0 removes only the occurrence of 29 December. The series stays in its file, and the
    // deletion is recorded there as an exception at that occurrence's start, 17:00Z.
    KMCalCalendarStoreSpanEdits::deleteEventForSpan(store(), second, 0);
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QString text = fileOf(QStringLiteral("gym"));
    EXPECT_TRUE(text.contains(QStringLiteral("EXDATE:20261229T170000Z"))) << text.toStdString();
    // The folder is read again before counting, so the two remaining occurrences come from the
    // file as saved.
    rescan();
    EXPECT_EQ(systemEvents(utc(2026, 12, 27), utc(2027, 1, 2)).size(), 2);
}

// A removal the calendar refuses keeps the row: the event is still in its file.
TEST_F(WriteBackTest, DeleteTheCalendarRefusesKeepsTheRowAndTellsTheUser)
{
    km::test::FakeNotificationServer server;
    // Started before the controller, so that it is there to receive whatever the controller sends.
    ASSERT_TRUE(server.start());
    useSecondSource(4); // subscribed: read-only
    const QString feed = makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    KMCalEventEK *row = startWithMeeting(feed, QStringLiteral("New Year"));
    ASSERT_TRUE(row);
    // Nothing is pending after this save, so what follows comes from the deletion alone.
    ASSERT_TRUE(store()->saveChanges().isNull());

    KMCalCalendarStoreSpanEdits::deleteEventForSpan(store(), row, 2);
    // The refusal already counts before the save: the row must not be marked as deleted in the
    // meantime.
    EXPECT_FALSE(row->isDeleted());
    store()->saveChanges();
    // The notification arrives through the event loop, after the save has returned.
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1; }));
    EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Holidays")))
        << server.notifies().first().summary.toStdString();
    EXPECT_FALSE(row->isDeleted());
    EXPECT_TRUE(QFile::exists(feed + QStringLiteral("/meet.ics")));
}

TEST_F(WriteBackTest, CommitMeetingAFileRewrittenByAnotherProcessFailsAlertsOnceAndRestoresTheRow)
{
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    KMCalEventEK *row = startWithMeeting(folder, QStringLiteral("Planning"));
    ASSERT_TRUE(row);

    row->setTitle(QStringLiteral("Mine"));
    km::ostore::ManagedObject *result = nullptr;
    km::Error error;
    // The edit enters the batch while the file is still as it was read. The other process must
    // write between this call and the save, because the conflict is met only at the commit.
    ASSERT_TRUE(KMCalCalendarStoreSpanEdits::updateEventForSpan(store(), row, 2, &result, &error));
    const QString path = folder + QStringLiteral("/meet.ics");
    // Same UID and same times with another title, so it is still the same event and only its
    // content conflicts.
    const QString theirs = QString::fromUtf8(km::test::calendarText(
        vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                          QStringLiteral("SUMMARY:Theirs from elsewhere")})));
    // The text is passed as an argument and printed with '%s', so the shell and printf leave its
    // characters alone. The lone "sh" fills $0, which makes the text $1 and the path $2.
    runPeer(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""),
                                        QStringLiteral("sh"), theirs, path});

    const km::Error saved = store()->saveChanges();
    EXPECT_FALSE(saved.isNull());
    // The failed batch stays marked until a commit goes through.
    EXPECT_TRUE(controller->batchChangesWaitingToCommit());
    // The other program's version must survive: the failed commit does not write over it.
    EXPECT_TRUE(fileOf(QStringLiteral("meet")).contains(QStringLiteral("SUMMARY:Theirs from elsewhere")));
    // The notification and the restored title arrive separately through the event loop, so the
    // wait is for both.
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1 && row->title() != QLatin1String("Mine"); }));
    // Leaves time for a second notification; without the pause, the count of one would prove
    // little.
    pumpFor(0.3);
    ASSERT_EQ(server.notifies().size(), 1);
    EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Work"))) << server.notifies().first().summary.toStdString();
    EXPECT_FALSE(server.notifies().first().body.isEmpty());
    EXPECT_EQ(row->title(), QStringLiteral("Theirs from elsewhere"));
    // The restored title is the row's saved state and not a new edit. Otherwise the next save
    // would send it to the file again.
    EXPECT_FALSE(row->hasChanges());
    // The next save has nothing left of the failed batch.
    EXPECT_TRUE(store()->saveChanges().isNull());
}

TEST_F(WriteBackTest, NewRowsBecomeFilesAndOnesTheCalendarRefusesLeaveTheDatabase)
{
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    useSecondSource(4); // subscribed: read-only
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    start();
    KMCalCalendarEK *work = mirrorFor(eventCalendarID(QStringLiteral("work")));
    KMCalCalendarEK *feed = nullptr;
    // The read-only calendar is looked up by its title among all the mirrors.
    for (const auto &row : EventKitController::fetchMirrors(store()))
        if (row->title() == QLatin1String("Holidays"))
            feed = row.get();
    ASSERT_TRUE(work && feed);
    // Builds a row as a new event has it, with title, times and calendar but no external
    // identifier. Nothing reaches a file until the store is saved.
    const auto newEvent = [&](const QString &title, KMCalCalendarEK *calendar) {
        auto *row = dynamic_cast<KMCalEventEK *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
        row->setTitle(title);
        row->setStartDate(utc(2026, 12, 30, 15));
        row->setEndDate(utc(2026, 12, 30, 16));
        row->setToOne(u"calendar", calendar);
        return row;
    };

    newEvent(QStringLiteral("Dentist"), work);
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QMap<QString, QString> texts = files();
    // The test does not know the new file's name, so it counts the files and takes the only one.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("SUMMARY:Dentist"))) << texts.first().toStdString();
    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-30"), QStringLiteral("1d")}));
    // 15:00Z is listed as 16:00, one hour ahead of UTC.
    EXPECT_TRUE(listed.contains(QStringLiteral("16:00-17:00 Dentist"))) << listed.toStdString();

    // Covers the mirrored rows of all calendars, so the refused row is counted until it has been
    // removed.
    const auto storedTitles = [&] {
        KMFetchRequest request;
        request.entityName = QStringLiteral("KMCalEventEK");
        QStringList titles;
        for (const auto &row : store()->objectsForFetchRequest(request))
            titles << row->value(u"title").toString();
        return titles;
    };
    newEvent(QStringLiteral("Not mine to add"), feed);
    EXPECT_FALSE(store()->saveChanges().isNull());
    // The save returns its error at once, but the row leaves and the notification arrives later.
    // Both are awaited before the details are checked.
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1 && storedTitles().size() == 1; }));
    EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("Dentist")});
    EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Holidays")));
    // Nothing may be left in the read-only folder, not even a partly written item.
    EXPECT_TRUE(QDir(secondRoot() + QStringLiteral("/feed")).entryList({QStringLiteral("*.ics")}).isEmpty());
    // What was typed is kept in the program's own calendar, and the one notification says where.
    const std::optional<QString> kept = ownEventCalendarOf(QStringLiteral("Not mine to add"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(server.notifies().first().body.contains(QStringLiteral("\u201CNot mine to add\u201D")))
        << server.notifies().first().body.toStdString();
    EXPECT_TRUE(server.notifies().first().body.contains(*kept)) << server.notifies().first().body.toStdString();
}

// Rows the current release left under a mirror without a file: at start the ones whose folder
// takes them become files (khal lists them), the others move to the program's own calendar, all
// named in one notification; none is lost, and a second start finds nothing left to do.
TEST_F(WriteBackTest, StrandedRowsAreWrittenOutOrMovedAtStart)
{
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    useSecondSource(4); // subscribed: read-only
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    // The mirrors and their stranded rows as a start of the current release left them: inserted by
    // the bridge's own hand, so no save wrote them.
    {
        EventKitFixture::startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
        drainMainQueue(); // the first start's own repair found nothing
        KMCalCalendarEK *work = mirrorFor(eventCalendarID(QStringLiteral("work")));
        KMCalCalendarEK *feed = nullptr;
        for (const auto &row : EventKitController::fetchMirrors(store()))
            if (row->title() == QLatin1String("Holidays"))
                feed = row.get();
        ASSERT_TRUE(work && feed);
        // Set before the rows are inserted and cleared only after the save. Without it, the save
        // would write files for them and there would be nothing to repair.
        store()->setIsEventKitControllerOperation(true);
        struct Stranded {
            const char *title;
            KMCalCalendarEK *calendar;
            int hour;
        };
        // Two rows belong to the writable folder and one to the read-only calendar, so the repair
        // has to take both ways out. The hours differ so that khal's lines can be told apart.
        for (const Stranded &s : {Stranded{"Dentist", work, 15}, Stranded{"Lunch with Ana", work, 11},
                                  Stranded{"Parade", feed, 9}}) {
            auto *row = dynamic_cast<KMCalEventEK *>(
                KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
            ASSERT_TRUE(row);
            row->setTitle(QString::fromUtf8(s.title));
            row->setStartDate(utc(2026, 12, 30, s.hour));
            row->setEndDate(utc(2026, 12, 30, s.hour + 1));
            row->setToOne(u"calendar", s.calendar);
        }
        ASSERT_TRUE(store()->saveChanges().isNull());
        store()->setIsEventKitControllerOperation(false);
        // Confirms the starting point: the rows are saved, but no file exists for them.
        ASSERT_TRUE(files().isEmpty());
        // Dropping the controller while the database keeps its rows stands for the end of a run;
        // the start below then meets them as left over.
        controller.reset();
    }
    EventKitFixture::startController();
    // Waits for both results of the repair: "Parade" found under one of the program's own
    // calendars, and two files in the work folder.
    ASSERT_TRUE(pumpUntil([&] { return !ownEventCalendarOf(QStringLiteral("Parade")) ? false : files().size() == 2; }));
    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-30"), QStringLiteral("1d")}));
    EXPECT_TRUE(listed.contains(QStringLiteral("16:00-17:00 Dentist"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("12:00-13:00 Lunch with Ana"))) << listed.toStdString();
    // No mirrored row may be left without an identifier: the two written ones have received theirs
    // and the moved one is no longer a mirrored row.
    EXPECT_EQ(strandedTitles(), QStringList());
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1; }));
    EXPECT_TRUE(server.notifies().first().body.contains(QStringLiteral("\u201CParade\u201D")))
        << server.notifies().first().body.toStdString();
    // Only the moved event is named; the ones that became files need no message.
    EXPECT_FALSE(server.notifies().first().body.contains(QStringLiteral("Dentist")));

    // Once repaired, a later start writes nothing twice.
    controller.reset();
    EventKitFixture::startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // Gives the later start's own repair time to run, so that a file or notification made twice
    // would show in the counts.
    pumpFor(0.5);
    EXPECT_EQ(files().size(), 2);
    // Called directly as well, so the result does not depend only on when the start did its
    // repair.
    EXPECT_EQ(controller->repairStrandedItemsUsingStore(store()).written, 0);
    EXPECT_EQ(server.notifies().size(), 1);
}

TEST_F(WriteBackTest, CommitTakesTheEnabledStoresAndOnlyAnEventCommitAnnouncesTheBatch)
{
    useSecondSource(4); // subscribed: read-only
    const QString feed = makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    // The meeting is in the read-only calendar, which is what makes each edit below be refused
    // while the batch is still marked.
    KMCalEventEK *row = startWithMeeting(feed, QStringLiteral("Fixed"));
    ASSERT_TRUE(row);
    int notices = 0;
    // The block counts in a local variable, so the observer has to be removed before the test
    // returns.
    const auto token = km::NotificationCenter::defaultCenter().observe(KMEventKitUpdateNotification, nullptr,
                                                                       [&](const km::Notification &) { ++notices; });
    struct Case {
        bool events, reminders;
        bool waitingAfter;
        int notices;
    };
    // With events on, the commit clears the batch and announces it once. With only reminders on,
    // it clears the batch silently. With both off there is no store to commit to, so the batch
    // keeps waiting and nothing is announced.
    const Case cases[] = {{true, false, false, 1}, {false, true, false, 0}, {false, false, true, 0}};
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("events %1 reminders %2").arg(c.events).arg(c.reminders).toStdString());
        defaults->setBoolForKey(c.events, EventKitController::kSupportOnKey);
        defaults->setBoolForKey(c.reminders, EventKitController::kReminderSupportOnKey);
        // The reminder store needs its setting and the authorization together, so both are
        // switched for each case.
        controller->setReminderAuthorizationStatusForTesting(c.reminders ? km::syscal::EKAuthorizationStatusAuthorized : 0);
        // A refused save still leaves the batch waiting.
        row->setTitle(QStringLiteral("Moved"));
        km::Error error;
        EXPECT_FALSE(controller->updateEventForSpan(row, 0, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_TRUE(controller->batchChangesWaitingToCommit());
        // Reset directly before the commit, so that notices sent by the refused edit are not
        // counted.
        notices = 0;
        // The caller already has the refusal: the commit itself went through.
        EXPECT_TRUE(controller->commitBatch().isNull());
        EXPECT_EQ(controller->batchChangesWaitingToCommit(), c.waitingAfter);
        EXPECT_EQ(notices, c.notices);
    }
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(WriteBackTest, CalendarMirrorGoesWithItsFolderAndStaysWhenTheFolderCannotGo)
{
    useSecondSource(4); // subscribed: read-only
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    makeFolder(QStringLiteral("old"), QStringLiteral("Old"));
    start();
    // Both rows are looked up before anything is deleted: one whose folder can be removed and one
    // in the read-only calendar.
    KMCalCalendarEK *old = mirrorFor(eventCalendarID(QStringLiteral("old")));
    KMCalCalendarEK *feed = nullptr;
    for (const auto &row : EventKitController::fetchMirrors(store()))
        if (row->title() == QLatin1String("Holidays"))
            feed = row.get();
    ASSERT_TRUE(old && feed);

    struct Case {
        KMCalCalendarEK *mirror;
        bool failure;
        bool folderLeft;
        QString folderPath;
    };
    const Case cases[] = {{old, false, false, root() + QStringLiteral("/old")},
                          {feed, true, true, secondRoot() + QStringLiteral("/feed")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folderPath.toStdString());
        // Left without a value until the block runs, so an unreported result differs from a
        // reported success, which is a null error.
        std::optional<km::Error> reported;
        KMCalCalendarStoreLookups::deleteCalendar(store(), c.mirror, [&](km::Error e) { reported = e; });
        // No pumping comes first: the block has to be called before deleteCalendar returns.
        ASSERT_TRUE(reported);
        EXPECT_EQ(!reported->isNull(), c.failure) << reported->toString().toStdString();
        EXPECT_EQ(QFileInfo::exists(c.folderPath), c.folderLeft);
    }
    rescan();
    // Run directly after the rescan, so that the mirrors are compared with the folders as they are
    // now without waiting for the controller's own pass.
    controller->_updateEKCalendarCacheUsingStore(store());
    // "Old" went with its folder, "Holidays" stayed because its folder could not go, and "Work" is
    // the folder made in the set-up.
    EXPECT_EQ(mirrorTitles(), (QStringList{QStringLiteral("Holidays"), QStringLiteral("Work")}));
}

TEST_F(WriteBackTest, DeletedReminderTasksLoseTheirFilesAndExtraValues)
{
    const QString chores = makeFolder(QStringLiteral("chores"), QStringLiteral("Chores"));
    // "laundry" gets a file but no task, so it shows that the deletion takes only the reminder it
    // was asked for.
    for (const char *stem : {"dishes", "laundry"})
        writeItem(chores, QString::fromLatin1(stem),
                  {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:%1-1").arg(QLatin1String(stem)),
                   QStringLiteral("DTSTAMP:20261201T000000Z"), QStringLiteral("SUMMARY:%1").arg(QLatin1String(stem)),
                   QStringLiteral("END:VTODO")});
    start();
    // Tasks mirrored as the reminder cache leaves them; one names a reminder that is gone.
    store()->setIsEventKitControllerOperation(true);
    QList<KMCalTask *> tasks;
    for (const char *key : {"dishes", "no-such-file"}) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        ASSERT_TRUE(task);
        task->setExternalType(1);
        // The identifier is the file's stem, "dishes", and not the UID "dishes-1". The same key is
        // used for the extra values, so removing the reminder can clear them too.
        task->setValue(u"externalIdentifier", QString::fromLatin1(key));
        KMCache::eventKitExtraDataCache()->setObjectForKey(QVariantMap{{QStringLiteral("iconString"), QStringLiteral("x")}},
                                                           QString::fromLatin1(key));
        tasks << task;
    }
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Cleared before the deletions, so that the next save does hand them over to the reminder
    // store.
    store()->setIsEventKitControllerOperation(false);

    for (KMCalTask *task : tasks) {
        // Asked for while the task still exists, before deleteObject. The call also succeeds for
        // the task without a reminder; the file itself is checked only after the save.
        ASSERT_TRUE(KMCalCalendarStoreLookups::deleteReminderForTaskOnSave(store(), task));
        store()->managedObjectContext()->deleteObject(task);
    }
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_EQ(QDir(chores).entryList({QStringLiteral("*.ics")}), QStringList{QStringLiteral("laundry.ics")});
    EXPECT_FALSE(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("dishes")).isValid());
    // Nothing was removed for the task without a reminder.
    EXPECT_TRUE(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("no-such-file")).isValid());
}

TEST_F(WriteBackTest, RemindersWaitForAccessAndOnlyRecentOnesAreReleased)
{
    // The clock stands at noon on 27 December and moves only when told to, so the age of a waiting
    // entry is exact and does not depend on the test's speed.
    km::test::TestClock clock(utc(2026, 12, 27, 12).seconds());
    // The folder is the reminder list the tasks go to (made here as one, so a list while empty).
    km::syscal::addReminderListFolder(QFileInfo(folder).canonicalFilePath());
    start();
    const auto newTask = [&](int externalType) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        task->setExternalType(externalType);
        return task;
    };
    // One task of type 0 and two of type 1. Only the latter are accepted for waiting, which is why
    // three registrations below give a count of two.
    KMCalTask *plain = newTask(0);
    KMCalTask *early = newTask(1);
    KMCalTask *late = newTask(1);
    // Saved as the bridge's own work: the save hooks hand nothing over.
    store()->setIsEventKitControllerOperation(true);
    ASSERT_TRUE(store()->saveChanges().isNull());
    store()->setIsEventKitControllerOperation(false);
    EXPECT_EQ(controller->pendingReminderCount(), 0);

    controller->registerToSaveWhenAuthorized(plain);
    controller->registerToSaveWhenAuthorized(early);
    // At the release "early" has waited 61 seconds and "late" none, so the limit of one minute
    // falls between them.
    clock.advance(61);
    controller->registerToSaveWhenAuthorized(late);
    EXPECT_EQ(controller->pendingReminderCount(), 2);
    // Released once access is granted; only the entry younger than a minute is written.
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    // Called directly, so that the release happens at this point of the test clock.
    controller->_processPendingUnsavedReminders();
    // Both entries leave the queue: the one that is too old is dropped and does not stay for a
    // later release.
    EXPECT_EQ(controller->pendingReminderCount(), 0);
    const QMap<QString, QString> written = files();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().contains(QStringLiteral("BEGIN:VTODO"))) << written.first().toStdString();

    // Settled and refused: nothing is held any more.
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusDenied);
    // The same task that was accepted before is now turned away, so the difference comes from the
    // denied status alone.
    controller->registerToSaveWhenAuthorized(late);
    EXPECT_EQ(controller->pendingReminderCount(), 0);
}

} // namespace
} // namespace km::eventkit::test
