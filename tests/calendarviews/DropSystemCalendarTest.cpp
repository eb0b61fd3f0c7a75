// Drops of events of a vdir calendar through the real bridge: a moved event and a moved
// occurrence ("this occurrence") are read back by khal on their new days, and a calendar folder
// that cannot be written to makes the drop of a repeating event answer NO, with the event named in
// the log.
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"

#include "eventkit/EventItems.h"
#include "eventkit/EventKitFixture.h"
#include "eventkit/KMCalEventEK.h"
#include "support/LoggedLines.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

class DropSystemCalendarTest : public EventKitFixture {
protected:
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        EventKitFixture::TearDown();
    }
    // The cached rows of the system events in the days, by title.
    KMCalEventEK *row(const QString &title, int index = 0)
    {
        int seen = 0;
        for (const km::syscal::EKEventPtr &e : systemEvents(utc(2026, 12, 27), utc(2027, 1, 3)))
            if (e->title() == title && seen++ == index)
                return cacheRow(e);
        return nullptr;
    }
    bool drop(KMCalEventEK *event, double day)
    {
        KMCalendarItemDropOnDateHandler handler({AlmanderID::AlmanderIDFromObject(event)});
        handler.setDroppedDate(km::Date(day));
        return handler.assignNewDates();
    }
    QString folder;
};

TEST_F(DropSystemCalendarTest, MovesAreWrittenToTheFilesThatKhalReads)
{
    folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(folder, QStringLiteral("dentist"),
              vevent(QStringLiteral("dentist-1"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                                   QStringLiteral("SUMMARY:Dentist")}));
    writeItem(folder, QStringLiteral("gym"),
              vevent(QStringLiteral("gym-1"), {QStringLiteral("DTSTART:20261228T170000Z"), QStringLiteral("DTEND:20261228T180000Z"),
                                               QStringLiteral("SUMMARY:Gym"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    KMCalEventEK *dentist = row(QStringLiteral("Dentist"));
    KMCalEventEK *gym = row(QStringLiteral("Gym"), 1);
    ASSERT_TRUE(dentist && gym);
    ASSERT_TRUE(store()->saveChanges().isNull());

    auto prompter = km::test::ScriptedPrompter::install();
    EXPECT_TRUE(drop(dentist, utc(2026, 12, 31).seconds() + 12 * 3600));
    EXPECT_TRUE(prompter->questions.isEmpty());
    prompter->press(QStringLiteral("Change This Occurrence"));
    EXPECT_TRUE(drop(gym, utc(2027, 1, 1).seconds() + 12 * 3600));
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_FALSE(prompter->questions[0].buttons.contains(QStringLiteral("Change All Occurrences")))
        << prompter->transcript().join(u'\n').toStdString();

    const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("2026-12-28"), QStringLiteral("6d")}));
    const QString dec31 = listed.mid(listed.indexOf(QStringLiteral("2026-12-31")));
    EXPECT_FALSE(listed.left(listed.indexOf(QStringLiteral("2026-12-31"))).contains(QStringLiteral("Dentist")))
        << listed.toStdString();
    EXPECT_TRUE(dec31.contains(QStringLiteral("Dentist"))) << listed.toStdString();
    EXPECT_EQ(listed.count(QStringLiteral("Gym")), 3) << listed.toStdString();
    const QString jan1 = listed.mid(listed.indexOf(QStringLiteral("2027-01-01")));
    EXPECT_TRUE(jan1.contains(QStringLiteral("Gym"))) << listed.toStdString();
}

TEST_F(DropSystemCalendarTest, AFailedWriteOfARepeatingEventAnswersNo)
{
    folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(folder, QStringLiteral("gym"),
              vevent(QStringLiteral("gym-1"), {QStringLiteral("DTSTART:20261228T170000Z"), QStringLiteral("DTEND:20261228T180000Z"),
                                               QStringLiteral("SUMMARY:Gym"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    KMCalEventEK *gym = row(QStringLiteral("Gym"), 1);
    ASSERT_TRUE(gym);
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The calendar folder is replaced by a plain file: nothing can be written into it (not even
    // by root, which folder permissions would not stop).
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");
    // Each change is written at once, so the span edit itself reports the failure.
    controller->setAutoCommit(true);

    auto prompter = km::test::ScriptedPrompter::install();
    prompter->press(QStringLiteral("Change This Occurrence"));
    bool answer = true;
    const QStringList lines = km::test::linesLoggedBy(m_dir.path() + QStringLiteral("/logs"), QStringLiteral("drop"),
                                                      [&] { answer = drop(gym, utc(2027, 1, 1).seconds() + 12 * 3600); });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("moving the repeating event"))) << lines.join(u'\n').toStdString();
    QFile f(folder);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a folder"));
}

} // namespace
} // namespace km::eventkit::test
