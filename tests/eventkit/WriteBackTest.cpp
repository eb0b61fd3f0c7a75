// Edits of mirrored rows written back: a store save reaches the file (and khal), spans on a
// repeating event, deletes of occurrences and calendars, a commit that meets a file changed by
// another process, and reminders held until reminder access is settled.
#include "EventKitFixture.h"

#include "eventkit/KMCalEventEK.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalTask.h"
#include "peers/FakeNotificationServer.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/LoggedLines.h"
#include "support/VdirFiles.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>

namespace km::eventkit::test {
namespace {

using km::syscal::EKEventPtr;

km::Date utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC));
}

QStringList vevent(const QString &uid, const QStringList &lines)
{
    return QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                       QStringLiteral("DTSTAMP:20261201T000000Z")} +
           lines + QStringList{QStringLiteral("END:VEVENT")};
}

class WriteBackTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    }
    void start()
    {
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    QList<EKEventPtr> systemEvents(km::Date from, km::Date to) const
    {
        auto *s = controller->eventKitStore();
        return s->eventsMatchingPredicate(s->predicateForEventsWithStartDateEndDateCalendars(from, to, std::nullopt));
    }
    // A cached row of the default store, as the cache fill makes them.
    KMCalEventEK *cacheRow(const EKEventPtr &event)
    {
        store()->setIsEventKitControllerOperation(true);
        auto *row = dynamic_cast<KMCalEventEK *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
        EXPECT_TRUE(row);
        if (row) {
            row->copyDataFromEkEvent(event);
            row->setToOne(u"calendar", controller->kmCalCalendarWithEKCalendarUsingStore(event->calendar(), store()));
        }
        EXPECT_TRUE(store()->saveChanges().isNull());
        store()->setIsEventKitControllerOperation(false);
        return row;
    }
    // The texts of the folder's .ics files, by file name.
    QMap<QString, QString> files() const
    {
        QMap<QString, QString> texts;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                texts.insert(name, QString::fromUtf8(f.readAll()));
        }
        return texts;
    }
    QString fileOf(const QString &stem) const { return files().value(stem + QStringLiteral(".ics")); }
    // Applies the row's edits for the span as the editors do, then saves the store.
    km::Error applyAndSave(KMCalEventEK *row, int span)
    {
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
    writeItem(folder, QStringLiteral("meet"),
              vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:Planning")}));
    start();
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    row->cacheRelatedData();

    row->setTitle(QStringLiteral("Budget review"));
    row->setStartDate(utc(2026, 12, 28, 13));
    row->setEndDate(utc(2026, 12, 28, 14));
    row->setToMany(u"alarms", KMCalAlarm::alarmsFromEKAlarms({{-900, std::nullopt}}, store()));
    const km::Error error = applyAndSave(row, 2);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_FALSE(controller->batchChangesWaitingToCommit());

    const QString text = fileOf(QStringLiteral("meet"));
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Budget review"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DTSTART:20261228T130000Z"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BEGIN:VALARM"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-PT15M"))) << text.toStdString();
    const QString listed = QString::fromUtf8(
        khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("2d")}));
    EXPECT_TRUE(listed.contains(QStringLiteral("14:00-15:00 Budget review"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Planning"))) << listed.toStdString();
}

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
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        writeItem(folder, QStringLiteral("standup"),
                  vevent(QStringLiteral("standup-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                       QStringLiteral("DTEND:20261228T093000Z"),
                                                       QStringLiteral("SUMMARY:Standup"),
                                                       QStringLiteral("RRULE:FREQ=DAILY;COUNT=4")}));
        if (!controller)
            start();
        else
            rescan();
        const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2027, 1, 2));
        ASSERT_EQ(events.size(), 4);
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
        EXPECT_TRUE(series.contains(QStringLiteral("SUMMARY:Standup\r\n"))) << series.toStdString();
        const QString all = QStringList(texts.values()).join(QString());
        EXPECT_EQ(all.count(QStringLiteral("SUMMARY:Standup (changed)")), 1) << all.toStdString();
        store()->managedObjectContext()->deleteObject(second);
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
    KMCalCalendarStoreSpanEdits::deleteEventForSpan(store(), second, 0);
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QString text = fileOf(QStringLiteral("gym"));
    EXPECT_TRUE(text.contains(QStringLiteral("EXDATE:20261229T170000Z"))) << text.toStdString();
    rescan();
    EXPECT_EQ(systemEvents(utc(2026, 12, 27), utc(2027, 1, 2)).size(), 2);
}

TEST_F(WriteBackTest, CommitMeetingAFileRewrittenByAnotherProcessFailsAlertsOnceAndRestoresTheRow)
{
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    writeItem(folder, QStringLiteral("meet"),
              vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:Planning")}));
    start();
    const QList<EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);

    row->setTitle(QStringLiteral("Mine"));
    km::ostore::ManagedObject *result = nullptr;
    km::Error error;
    ASSERT_TRUE(KMCalCalendarStoreSpanEdits::updateEventForSpan(store(), row, 2, &result, &error));
    const QString path = folder + QStringLiteral("/meet.ics");
    const QString theirs = QString::fromUtf8(km::test::calendarText(
        vevent(QStringLiteral("meet-1"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                          QStringLiteral("SUMMARY:Theirs from elsewhere")})));
    runPeer(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""),
                                        QStringLiteral("sh"), theirs, path});

    const km::Error saved = store()->saveChanges();
    EXPECT_FALSE(saved.isNull());
    EXPECT_TRUE(fileOf(QStringLiteral("meet")).contains(QStringLiteral("SUMMARY:Theirs from elsewhere")));
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1 && row->title() != QLatin1String("Mine"); }));
    pumpFor(0.3);
    ASSERT_EQ(server.notifies().size(), 1);
    EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Work"))) << server.notifies().first().summary.toStdString();
    EXPECT_FALSE(server.notifies().first().body.isEmpty());
    EXPECT_EQ(row->title(), QStringLiteral("Theirs from elsewhere"));
    EXPECT_FALSE(row->hasChanges());
    // The next save has nothing left of the failed batch.
    EXPECT_TRUE(store()->saveChanges().isNull());
}

TEST_F(WriteBackTest, CalendarMirrorGoesWithItsFolderAndStaysWhenTheFolderCannotGo)
{
    useSecondSource(4); // subscribed: read-only
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    makeFolder(QStringLiteral("old"), QStringLiteral("Old"));
    start();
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
        std::optional<km::Error> reported;
        KMCalCalendarStoreLookups::deleteCalendar(store(), c.mirror, [&](km::Error e) { reported = e; });
        ASSERT_TRUE(reported);
        EXPECT_EQ(!reported->isNull(), c.failure) << reported->toString().toStdString();
        EXPECT_EQ(QFileInfo::exists(c.folderPath), c.folderLeft);
    }
    rescan();
    controller->_updateEKCalendarCacheUsingStore(store());
    EXPECT_EQ(mirrorTitles(), (QStringList{QStringLiteral("Holidays"), QStringLiteral("Work")}));
}

TEST_F(WriteBackTest, RemindersWaitForAccessAndOnlyRecentOnesAreReleased)
{
    km::test::TestClock clock(utc(2026, 12, 27, 12).seconds());
    start();
    const auto newTask = [&](int externalType) {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        task->setExternalType(externalType);
        return task;
    };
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
    clock.advance(61);
    controller->registerToSaveWhenAuthorized(late);
    EXPECT_EQ(controller->pendingReminderCount(), 2);
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("km.eventkit.test"),
                                                      [&] { controller->_processPendingUnsavedReminders(); });
    // Only the entry younger than a minute is taken up again.
    EXPECT_EQ(lines.filter(QStringLiteral("is not written to the reminder store")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(controller->pendingReminderCount(), 0);

    // Settled and refused: nothing is held any more.
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusDenied);
    controller->registerToSaveWhenAuthorized(late);
    EXPECT_EQ(controller->pendingReminderCount(), 0);
}

} // namespace
} // namespace km::eventkit::test
