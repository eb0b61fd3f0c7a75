// The event menu on a daily event of a vdir calendar through the real bridge: the span question
// offers this and the later occurrences, and "this occurrence" writes its EXDATE, which khal reads
// back as the occurrence gone.
#include "calendarviews/EventRowMenuController.h"

#include "eventkit/EventItems.h"
#include "eventkit/EventKitFixture.h"
#include "eventkit/KMCalEventEK.h"
#include "store/KMFetchRequest.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

class EventMenuSystemCalendarTest : public EventKitFixture {};

TEST_F(EventMenuSystemCalendarTest, DeletesOneOccurrenceAndKhalSeesItGone)
{
    const QString folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(folder, QStringLiteral("gym"),
              vevent(QStringLiteral("gym-1"), {QStringLiteral("DTSTART:20261228T170000Z"), QStringLiteral("DTEND:20261228T180000Z"),
                                               QStringLiteral("SUMMARY:Gym"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    // The item is written before the controller starts, so the first reconciliation already finds
    // it.
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // The window reaches past both ends of the series, so all three days, 28 to 30 December, come
    // back, and index 1 is the 29th.
    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2027, 1, 2));
    ASSERT_EQ(events.size(), 3);
    KMCalEventEK *second = cacheRow(events.at(1));
    ASSERT_TRUE(second);
    // saveChanges() returns null on success. The save comes before the row and its ID are made
    // from the cached event.
    ASSERT_TRUE(store()->saveChanges().isNull());
    EventRow row = EventRow::eventRowWithEvent(*second);
    // The test fills in the ID itself after building the row; the menu's result is a list of such
    // IDs.
    row.almanderID = AlmanderID::AlmanderIDFromObject(second);

    // The prompter has to be in place before deleteItems() asks its question. The shared pointer
    // keeps the recorded questions readable after uninstall().
    auto prompter = km::test::ScriptedPrompter::install();
    EventRowMenuController menu;
    menu.setEventRows({row});
    prompter->press(QStringLiteral("Delete This Occurrence"));
    const std::optional<QList<AlmanderID>> deleted = menu.deleteItems();
    km::test::ScriptedPrompter::uninstall();
    // An empty optional would mean that the deletion was stopped, for example by Cancel.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->size(), 1);
    ASSERT_EQ(prompter->questions.size(), 1);
    // The second occurrence gets no button for deleting the whole series.
    EXPECT_EQ(prompter->questions[0].buttons,
              (QStringList{QStringLiteral("Delete This Occurrence"), QStringLiteral("Delete Future Occurrences"),
                           QStringLiteral("Cancel")}));

    QFile file(folder + QStringLiteral("/gym.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The excluded date is the start of the second occurrence in UTC: the 28th at 17:00 plus one
    // day.
    EXPECT_TRUE(text.contains(QStringLiteral("EXDATE:20261229T170000Z"))) << text.toStdString();
    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("4d")}));
    // Four days from the 28th cover the whole series, so the two titles left are those of the 28th
    // and the 30th.
    EXPECT_EQ(listed.count(QStringLiteral("Gym")), 2) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("2026-12-29"))) << listed.toStdString();
}

// Duplicate on a system event: a second file with its own UID, at the same time, which khal lists
// beside the first; the database keeps no row of it without its file.
TEST_F(EventMenuSystemCalendarTest, DuplicateMakesASecondFileKhalLists)
{
    const QString folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(folder, QStringLiteral("review"),
              vevent(QStringLiteral("review-1"), {QStringLiteral("DTSTART:20261228T130000Z"), QStringLiteral("DTEND:20261228T140000Z"),
                                                  QStringLiteral("SUMMARY:Review")}));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *cached = cacheRow(events.first());
    ASSERT_TRUE(cached);
    EventRow row = EventRow::eventRowWithEvent(*cached);
    row.almanderID = AlmanderID::AlmanderIDFromObject(cached);

    EventRowMenuController menu;
    menu.setEventRows({row});
    menu.duplicate();

    // The folder is read straight after duplicate(), without pumping events, so the second file
    // must be written before that call returns.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files);
    ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
    QStringList uids;
    for (const QString &name : names) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Review"))) << text.toStdString();
        // iCalendar lines end in CRLF, but the pattern takes a bare LF as well. Matching at the
        // start of the line keeps other properties that merely contain the text out of the list.
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\\r?\\n"))))
            if (line.startsWith(QStringLiteral("UID:")))
                uids << line;
    }
    // One UID per file; the size check also guards the two index reads below.
    ASSERT_EQ(uids.size(), 2);
    EXPECT_NE(uids[0], uids[1]);
    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("1d")}));
    // khal prints local time, here an hour ahead of UTC: 13:00Z to 14:00Z is listed as
    // 14:00-15:00. Two matches show that the copy kept both the time and the title.
    EXPECT_EQ(listed.count(QStringLiteral("14:00-15:00 Review")), 2) << listed.toStdString();
    // The fetch has no filter, so it covers the cached original as well as any row made for the
    // copy.
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    for (const auto &stored : store()->objectsForFetchRequest(request))
        EXPECT_FALSE(stored->value(u"externalIdentifier").toString().isEmpty());
}

} // namespace
} // namespace km::eventkit::test
