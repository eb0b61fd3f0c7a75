// Hostile things in a tree: FIFOs and device links where a folder's files or items belong, long
// RDATE lists, and the temporary files killed writers leave. Nothing blocks, nothing grows past the
// layer's bounds, and only this layer's own stale temporaries are removed.
#include "SysCalFixture.h"

#include "platform/syscalendar/Occurrences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// Each case lays its odd files in the tree before it makes a store, so the store's first look at
// the folder already meets them.
class SpecialFilesTest : public SysCalFixture {
protected:
    // Ages a file's modification time by the given seconds.
    static void age(const QString &path, int seconds)
    {
        // utimes() takes the access time first and the modification time second. Both become now
        // minus the given seconds, so age(p, 120) makes a file look untouched for two minutes.
        struct timeval times[2];
        ::gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
};

TEST_F(SpecialFilesTest, FifosAndDeviceLinksAreRefusedWithoutBlocking)
{
    const QString cal = makeFolder(QStringLiteral("cal"));
    // Nobody opens these FIFOs for writing, so a plain blocking open for reading would wait for
    // ever. They stand where the folder's name, its colour and an item are looked for, one for
    // each way of reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cal + QStringLiteral("/displayname")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cal + QStringLiteral("/color")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cal + QStringLiteral("/pipe.ics")).constData(), 0600), 0);
    // /dev/zero never reaches an end of file: a reader that followed the link and read to the end
    // would go on until memory ran out.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(cal + QStringLiteral("/zero.ics")).constData()), 0);
    writeFile(cal + QStringLiteral("/real.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:real"), QStringLiteral("SUMMARY:Real"),
                        QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("END:VEVENT")}));

    // A watchdog: a reader that blocks on a FIFO would hang here.
    std::atomic<bool> done{false};
    // Waits at most 600 times 100 ms, one minute, and leaves the loop early once done is set.
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) {
            std::fprintf(stderr, "SpecialFilesTest: the store blocked on a special file\n");
            // A main thread stuck in a system call cannot be joined or unwound, so the whole
            // process ends here without running destructors.
            std::_Exit(1);
        }
    });
    auto store = newStore();
    const auto cals = store->calendarsForEntityType(EKEntityTypeEvent);
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 2, 1)), km::Date(at("UTC", 2027, 4, 1)), {}));
    // The watchdog is joined before the first ASSERT: a failed ASSERT returns from the case, and
    // destroying a thread that is still joinable ends the program.
    done = true;
    watchdog.join();
    ASSERT_EQ(cals.size(), 1);
    EXPECT_EQ(cals.first()->title(), QStringLiteral("cal")) << "a FIFO displayname reads as none";
    EXPECT_FALSE(cals.first()->color().isValid());
    // Only real.ics gives an event. The pipe and the device link add none, and they do not keep
    // the good file beside them from being read.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first()->title(), QStringLiteral("Real"));
}

TEST_F(SpecialFilesTest, AFifteenMegabyteLineIsReadInOnePass)
{
    // libical's own line reader takes time quadratic in a line's length: most of a minute here.
    const QString cal = makeFolder(QStringLiteral("cal"));
    const QString description(15 * 1000 * 1000, QLatin1Char('x'));
    writeFile(cal + QStringLiteral("/long.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:long"), QStringLiteral("SUMMARY:Long"),
                        QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("DESCRIPTION:") + description,
                        QStringLiteral("END:VEVENT")}));
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) {
            std::fprintf(stderr, "SpecialFilesTest: a 15 MB line took more than 30 s\n");
            std::_Exit(1);
        }
    });
    auto store = newStore();
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 2, 1)), km::Date(at("UTC", 2027, 4, 1)), {}));
    done = true;
    watchdog.join();
    ASSERT_EQ(events.size(), 1);
    // Comparing the length shows that the text arrived whole, not cut at some buffer size.
    EXPECT_EQ(events.first()->notes().size(), description.size());
}

TEST_F(SpecialFilesTest, LongDateListsStopAtTheExpansionBound)
{
    const QString cal = makeFolder(QStringLiteral("cal"));
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:many"), QStringLiteral("SUMMARY:Many"),
                      QStringLiteral("DTSTART:20270101T100000Z"), QStringLiteral("DURATION:PT1H")};
    // 15000 dates, one a day from 2027 on, a line each.
    for (int i = 0; i < 15000; ++i)
        lines << QStringLiteral("RDATE:") + QDate(2027, 1, 2).addDays(i).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T100000Z");
    lines << QStringLiteral("END:VEVENT");
    writeFile(cal + QStringLiteral("/many.ics"), calendar(lines));
    auto store = newStore();
    // The last date, 14999 days after 2 January 2027, falls in January 2068. The window runs to
    // 2080, so it cuts nothing off and only the expansion bound can limit the count.
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2026, 12, 1)), km::Date(at("UTC", 2080, 1, 1)), {}));
    EXPECT_LE(events.size(), kMaxOccurrencesPerItem + 1);
    // The lower limit shows that the item keeps its occurrences up to the bound and is not dropped
    // as a whole. One either way leaves open whether DTSTART itself counts.
    EXPECT_GE(events.size(), kMaxOccurrencesPerItem - 1);
    EXPECT_TRUE(warned(QStringLiteral("stopped after")));
}

TEST_F(SpecialFilesTest, ScansRemoveOnlyOwnTemporariesOlderThanAMinute)
{
    const QString cal = makeFolder(QStringLiteral("cal"));
    const QString oldOwn = cal + QStringLiteral("/.item.ics.3f9a2c.tmp");
    const QString newOwn = cal + QStringLiteral("/.item.ics.77aa.tmp");
    // These two names lack the ".<item>.ics.<letters>.tmp" form of the layer's own temporaries.
    // They are aged as well, so only their names can save them.
    const QString foreign = cal + QStringLiteral("/.tmpabc123");
    const QString oldForeignish = cal + QStringLiteral("/.notes.txt.swp");
    for (const QString &p : {oldOwn, newOwn, foreign, oldForeignish})
        writeFile(p, "partial");
    // newOwn is left out on purpose: it has the right name but a fresh time, so only its age keeps
    // it.
    age(oldOwn, 120);
    age(foreign, 120);
    age(oldForeignish, 120);
    auto store = newStore();
    store->refreshSourcesIfNecessary();
    EXPECT_FALSE(QFileInfo::exists(oldOwn));
    EXPECT_TRUE(QFileInfo::exists(newOwn)) << "a writer may still be using it";
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(oldForeignish));
}

} // namespace
