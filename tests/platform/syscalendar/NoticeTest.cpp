// Change notices: another process changes files; every store object over the tree hears of each
// burst once.
#include "SysCalFixture.h"

#include "platform/base/NotificationCenter.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// Each test hooks a counter to the change notice of one store, changes real files under the tree,
// sleeps long enough for the watcher to react, and compares the running total. Totals are never
// reset, so each later check counts every notice since the start of its test. The counters live on
// the test's stack and are handed to callbacks by reference, which is why each test ends by
// unhooking them.
class NoticeTest : public SysCalFixture {
protected:
    struct Counter {
        // Atomic, so the test can read the total whichever thread delivers the notice.
        std::atomic<int> count{0};
        km::NotificationCenter::Token token = 0;
    };
    // The callback keeps a reference to the counter, so the counter must not move or go away
    // before unlisten.
    void listen(const EKEventStore *store, Counter &c)
    {
        c.token = km::NotificationCenter::defaultCenter().observe(kEKEventStoreChangedNotification, store,
                                                                  [&c](const km::Notification &) { ++c.count; });
    }
    void unlisten(Counter &c) { km::NotificationCenter::defaultCenter().removeObserver(c.token); }
    // Sleeps in 20 ms steps and may overrun slightly. It runs no event loop, so a notice that
    // needed this thread's loop would not be counted.
    static void waitMs(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QThread::msleep(20);
    }
    // The title is also the UID. With no due date and no completion, the item matches the
    // unbounded incomplete predicate.
    QByteArray item(const QString &title)
    {
        return calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + title, QStringLiteral("SUMMARY:") + title,
                         QStringLiteral("END:VTODO")});
    }
};

TEST_F(NoticeTest, OneNoticePerBurstForEveryStore)
{
    const QString c = makeFolder(QStringLiteral("c"));
    for (const char *n : {"a", "b", "d"})
        writeFile(c + QLatin1Char('/') + QLatin1String(n) + QStringLiteral(".ics"), item(QLatin1String(n)));
    auto first = newStore();
    auto second = newStore();
    Counter one, two;
    listen(first.get(), one);
    listen(second.get(), two);
    // The count is not reset after this pause, so a stray notice here would break the checks for 1
    // below.
    waitMs(300);

    // Rename, rewrite in place, delete and create, from another process, in one burst.
    python(QStringLiteral("import os,sys\n"
                          "d=sys.argv[1]\n"
                          "os.rename(d+'/a.ics', d+'/renamed.ics')\n"
                          "f=open(d+'/b.ics','r+'); t=f.read(); f.seek(0); f.write(t.replace('SUMMARY:b','SUMMARY:B')); f.truncate(); f.close()\n"
                          "os.remove(d+'/d.ics')\n"
                          "open(d+'/e.ics','w').write(open(d+'/renamed.ics').read().replace(':a',':e'))\n"),
           {c});
    waitMs(2600);
    EXPECT_EQ(one.count.load(), 1);
    EXPECT_EQ(two.count.load(), 1);
    QStringList titles;
    for (const auto &r : first->remindersMatchingPredicate(first->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {})))
        titles << r->title();
    titles.sort();
    // The renamed file keeps title a, b became B, d is gone, and e is a copy of a with both UID
    // and summary replaced. The sort is case sensitive, so B comes first.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("e")}));

    // A second burst later is a second notice; a new calendar folder is watched too.
    python(QStringLiteral("import os,sys\nos.mkdir(sys.argv[1]+'/new')\n"), {root()});
    waitMs(2600);
    EXPECT_EQ(one.count.load(), 2);
    // Written only after the new folder had its own notice, so this file accounts for the third
    // one.
    writeFile(folder(QStringLiteral("new")) + QStringLiteral("/n.ics"), item(QStringLiteral("n")));
    waitMs(2600);
    EXPECT_EQ(one.count.load(), 3);
    EXPECT_EQ(two.count.load(), 3);
    // The checks above are EXPECT, which carry on after a failure, so the removal is reached
    // before the counters go out of scope.
    unlisten(one);
    unlisten(two);
}

TEST_F(NoticeTest, RescanWithoutChangeIsSilent)
{
    const QString c = makeFolder(QStringLiteral("c"));
    writeFile(c + QStringLiteral("/a.ics"), item(QStringLiteral("a")));
    auto store = newStore();
    Counter n;
    listen(store.get(), n);
    store->refreshSourcesIfNecessary();
    EXPECT_EQ(n.count.load(), 0);
    // The new text is as long as the old, so file size alone could not show the change.
    writeFile(c + QStringLiteral("/a.ics"), item(QStringLiteral("A")));
    store->refreshSourcesIfNecessary();
    EXPECT_EQ(n.count.load(), 1) << "the rescan tells of the change at once";
    waitMs(2600);
    EXPECT_EQ(n.count.load(), 1) << "the watcher finds nothing new after the rescan";
    unlisten(n);
}

} // namespace
