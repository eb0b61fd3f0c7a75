// A start with the folders' index the program keeps: the day's snapshot fetch answers with the
// last run's reading before the folders are checked; once checked, it gives what another program
// changed while none ran, and the controller's cache update follows the tree's notice.
#include "EventKitFixture.h"

#include "intermediary/BXEvent.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/VdirTree.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTimeZone>

namespace km::eventkit::test {
namespace start_from_index_test {

using BX = KMCalCalendarStoreBXFetching;
using Builders = KMCalCalendarStoreFetchRequests;

km::Date utc(int day, int hour = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(2027, 3, day), QTime(hour, 0), QTimeZone::utc()));
}

QStringList event(const QString &uid, const QString &title)
{
    return {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20270101T000000Z"),
            QStringLiteral("SUMMARY:") + title, QStringLiteral("DTSTART:20270310T090000Z"),
            QStringLiteral("DTEND:20270310T093000Z"), QStringLiteral("END:VEVENT")};
}

class StartFromIndexTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        km::syscal::setTreeIndexDirectory(m_dir.path() + QStringLiteral("/index"));
    }
    void TearDown() override
    {
        km::syscal::VdirTree::setBeforeReconcileForTesting(nullptr);
        // A failed case must not leave a reconciliation waiting.
        m_open->release(100);
        km::syscal::setTreeIndexDirectory(QString());
        EventKitFixture::TearDown();
    }
    // The titles of the day's system events in the store's snapshot fetch (the Today list's).
    QStringList dayTitles()
    {
        const KMFetchRequest request = Builders::eventFetchRequestWithStartDateEndDate(utc(10), utc(10, 23));
        const auto found = BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(store(), request, false, false);
        QStringList out;
        for (const auto &snapshot : found.value_or(km::store::BXObjectList()))
            if (auto e = std::dynamic_pointer_cast<BXEvent>(snapshot))
                out << e->title();
        out.sort();
        return out;
    }
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>();
    void stop()
    {
        drainMainQueue();
        controller.reset();
        drainMainQueue();
    }
};

TEST_F(StartFromIndexTest, DayShowsTheLastReadingFirstThenWhatChangedWhileNotRunning)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(work, QStringLiteral("a"), event(QStringLiteral("a"), QStringLiteral("Keep")));
    writeItem(work, QStringLiteral("b"), event(QStringLiteral("b"), QStringLiteral("Edit me")));
    writeItem(work, QStringLiteral("c"), event(QStringLiteral("c"), QStringLiteral("Remove me")));
    // Readings taken right after a change are not trusted by the next start: these files are older.
    QThread::msleep(2100);
    startController();
    EXPECT_EQ(dayTitles(), (QStringList{QStringLiteral("Edit me"), QStringLiteral("Keep"), QStringLiteral("Remove me")}));
    stop();

    // While the program does not run.
    writeItem(work, QStringLiteral("b"), event(QStringLiteral("b"), QStringLiteral("Edited")));
    ASSERT_TRUE(QFile::remove(work + QStringLiteral("/c.ics")));
    writeItem(work, QStringLiteral("d"), event(QStringLiteral("d"), QStringLiteral("New")));

    km::syscal::VdirTree::setBeforeReconcileForTesting([open = m_open](const QString &) { open->acquire(); });
    const quint64 readsBefore = km::syscal::itemReadCount();
    startController();
    EXPECT_EQ(dayTitles(), (QStringList{QStringLiteral("Edit me"), QStringLiteral("Keep"), QStringLiteral("Remove me")}));
    const int reconciliations = controller->reconciliationCount();

    m_open->release();
    const auto tree = km::syscal::VdirTree::shared(QFileInfo(root()).canonicalFilePath());
    ASSERT_TRUE(tree->waitUntilReconciled());
    EXPECT_EQ(dayTitles(), (QStringList{QStringLiteral("Edited"), QStringLiteral("Keep"), QStringLiteral("New")}));
    EXPECT_EQ(km::syscal::itemReadCount() - readsBefore, 2u);
    // The tree's notice reaches the controller, whose cache update runs again.
    EXPECT_TRUE(pumpUntil([&] { return controller->reconciliationCount() > reconciliations; }, 60));
}

} // namespace start_from_index_test
} // namespace km::eventkit::test
