// The folders' index kept between runs: a new start shows the last reading before the folders are
// checked, the check finds what changed while no program ran (also a rewrite that kept size and
// modification time), reads only those files, and tells the store's observers.
#include "SysCalFixture.h"

#include "platform/base/NotificationCenter.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/TreeIndex.h"
#include "platform/syscalendar/VdirTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// A store made and destroyed in a block of its own stands for one run of the program and leaves an
// index behind; the next store is the new start. The cases hold the new start at chosen points
// with a Gate and use differences of itemReadCount() to tell an answer from the index from one
// that read files.
class TreeIndexTest : public SysCalFixture {
protected:
    void SetUp() override
    {
        SysCalFixture::SetUp();
        // Has to be set before a case makes its first store. The directory lies beside the
        // calendar root, so the index is never scanned as a collection.
        setTreeIndexDirectory(indexDir());
    }
    void TearDown() override
    {
        // The hooks go first, so no reconciliation that starts from now on can stop at a gate;
        // after that the ones already waiting are let go.
        VdirTree::setBeforeReconcileForTesting(nullptr);
        VdirTree::setBeforeIndexItemsForTesting(nullptr);
        // A failed case must not leave a reconciliation waiting.
        if (m_gate)
            m_gate->open.release(100);
        // The directory is a setting of the whole process, so it is put back for the cases that
        // follow.
        setTreeIndexDirectory(QString());
        SysCalFixture::TearDown();
    }
    QString indexDir() const { return m_dir.path() + QStringLiteral("/index"); }
    // Trees and index files are looked up by this path with symbolic links resolved. It is empty
    // for a path that does not exist, which is why it is used only after SetUp() has made the
    // root.
    QString canonicalRoot() const { return QFileInfo(root()).canonicalFilePath(); }

    // An event on Monday 4 January 2027, 10:00 to 11:00 in Berlin. The extra lines go in just
    // before END:VEVENT, so they may be properties or whole parts such as a VALARM.
    static QByteArray event(const QString &uid, const QString &title, const QStringList &more = {})
    {
        return calendar(QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                                    QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:") + title,
                                    QStringLiteral("DTSTART;TZID=Europe/Berlin:20270104T100000"),
                                    QStringLiteral("DTEND;TZID=Europe/Berlin:20270104T110000")}
                        + more + QStringList{QStringLiteral("END:VEVENT")});
    }
    QStringList titlesOn(EKEventStore &s, double from, double to)
    {
        QStringList out;
        for (const EKEventPtr &e :
             s.eventsMatchingPredicate(s.predicateForEventsWithStartDateEndDateCalendars(km::Date(from), km::Date(to), std::nullopt)))
            out << e->title();
        // Sorted, so the expected lists do not depend on the order in which the store returns
        // events of the same time.
        out.sort();
        return out;
    }
    QStringList day4(EKEventStore &s) { return titlesOn(s, at("Europe/Berlin", 2027, 1, 4), at("Europe/Berlin", 2027, 1, 5)); }

    // Holds every reconciliation until release() (or the end of the case).
    struct Gate {
        // Starts with no permits: acquire() blocks until someone releases, and each release(1)
        // lets one waiter through.
        QSemaphore open;
        // Counts arrivals and is never lowered, so zero means that the hook has not run at all on
        // this gate.
        std::atomic<int> waiting{0};
    };
    std::shared_ptr<Gate> m_gate;
    std::shared_ptr<Gate> holdReconciliation()
    {
        // Call this before making the store whose check is to be held. An earlier gate is opened
        // wide first, since nobody could release its waiters once m_gate points elsewhere.
        auto gate = std::make_shared<Gate>();
        if (m_gate)
            m_gate->open.release(100);
        m_gate = gate;
        // The hook shares ownership of the gate, so a reconciliation on another thread can still
        // use it after the case has dropped its own pointer.
        VdirTree::setBeforeReconcileForTesting([gate](const QString &) {
            ++gate->waiting;
            gate->open.acquire();
        });
        return gate;
    }
    // Starts the root's tree on `thread`, held before it reads the index's items, and returns once
    // it waits there; releasing the gate's `open` lets it go on.
    std::shared_ptr<Gate> startHeldBeforeTheItems(std::thread &thread, std::shared_ptr<VdirTree> &made)
    {
        // This gate is not kept in m_gate, so TearDown() does not open it: the caller must release
        // it and then join the thread.
        auto itemsHeld = std::make_shared<Gate>();
        VdirTree::setBeforeIndexItemsForTesting([itemsHeld](const QString &) {
            ++itemsHeld->waiting;
            itemsHeld->open.acquire();
        });
        // shared() itself stops in the hook, hence a thread of its own. It writes the caller's
        // variable, which may be read only after the join and has to outlive the thread.
        thread = std::thread([this, &made] { made = VdirTree::shared(canonicalRoot()); });
        // Polls for up to 10000 waits of 1 ms, about ten seconds, so a hook that is never reached
        // fails the case and does not hang it.
        for (int waited = 0; itemsHeld->waiting.load() == 0 && waited < 10000; ++waited)
            QThread::msleep(1);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the gate.
        EXPECT_EQ(itemsHeld->waiting.load(), 1);
        return itemsHeld;
    }
};

// The looks of a reading's folders, one line each.
QStringList looksOf(const TreeSnapshot &s)
{
    // The items are left out on purpose: a reading that has only the folders can then compare
    // equal to the complete one. The colour is written with its alpha, so a lost transparency
    // shows.
    QStringList out;
    for (const auto &[name, f] : s.folders)
        out << QStringLiteral("%1 %2 %3 %4 %5%6%7")
                   .arg(f.name, f.path, f.displayName, f.color.name(QColor::HexArgb))
                   .arg(f.writable)
                   .arg(f.hasEvents)
                   .arg(f.hasTodos);
    return out;
}

// Rewrites a file in place with bytes of the same size and puts its modification time back.
void rewriteKeepingSizeAndTime(const QString &path, const QByteArray &bytes)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    // The caller has to supply text of equal length, as "Bravo1" and "Bravo2" do; otherwise the
    // size alone would give the edit away.
    ASSERT_EQ(qint64(before.st_size), bytes.size());
    QFile f(path);
    // Opened for reading and writing, the file is overwritten where it is and keeps its inode; a
    // temporary moved over it would bring a new one.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
    // Closing flushes the buffered bytes. It must come before the times are put back, or the late
    // write would move the modification time again.
    f.close();
    // Access and modification time can be restored to the nanosecond. The status change time
    // cannot be set this way and still moves, which leaves it as the only trace in stat().
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Makes sure the disguise worked on this file system. If the inode or the nanoseconds
    // differed, the case would pass without testing the hard edit.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(TreeIndexTest, StartShowsTheIndexThenFindsWhatChangedWhileNotRunning)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeFile(work + QStringLiteral("/a.ics"), event(QStringLiteral("a"), QStringLiteral("Alpha")));
    writeFile(work + QStringLiteral("/b.ics"), event(QStringLiteral("b"), QStringLiteral("Bravo1")));
    writeFile(work + QStringLiteral("/c.ics"), event(QStringLiteral("c"), QStringLiteral("Charlie")));
    // Readings taken right after a file changed are not trusted by the next start: these are older.
    QThread::msleep(2100);

    // The first run reads the folders and leaves the index.
    {
        auto first = newStore();
        EXPECT_EQ(day4(*first), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo1"), QStringLiteral("Charlie")}));
    }
    // The first store is gone by now, so the index has to be on disk without any further call.
    ASSERT_TRUE(QFile::exists(treeIndexPath(indexDir(), canonicalRoot())));

    // While no program runs: an edit that keeps size, inode and modification time, a removal, a new file.
    rewriteKeepingSizeAndTime(work + QStringLiteral("/b.ics"), event(QStringLiteral("b"), QStringLiteral("Bravo2")));
    ASSERT_TRUE(QFile::remove(work + QStringLiteral("/c.ics")));
    writeFile(work + QStringLiteral("/d.ics"), event(QStringLiteral("d"), QStringLiteral("Delta")));

    // In place before the second store exists, so its check cannot get ahead of the assertions on
    // the old reading.
    auto gate = holdReconciliation();
    const quint64 readsBefore = itemReadCount();
    auto second = newStore();
    // At once: the last run's reading, nothing read yet.
    EXPECT_EQ(day4(*second), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo1"), QStringLiteral("Charlie")}));
    // The old titles came from the index alone: Bravo1 is no longer in any file, and no item was
    // opened.
    EXPECT_EQ(itemReadCount(), readsBefore);
    // The store's tree, found again by its root. The case needs it to ask about the check and to
    // wait for its end.
    const auto tree = VdirTree::shared(canonicalRoot());
    EXPECT_FALSE(tree->isReconciled());

    std::atomic<int> notices{0};
    // Registered while the check is still held, so its notice cannot be missed. The counter is
    // atomic because the notice may come from another thread.
    const auto token = km::NotificationCenter::defaultCenter().observe(kEKEventStoreChangedNotification, second.get(),
                                                                       [&notices](const km::Notification &) { ++notices; });
    gate->open.release();
    ASSERT_TRUE(tree->waitUntilReconciled());
    // Removed before the count is read, so nothing later can change it and the callback does not
    // outlive the counter.
    km::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(day4(*second), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo2"), QStringLiteral("Delta")}));
    // The edited and the new file were read; the unchanged one was not.
    EXPECT_EQ(itemReadCount() - readsBefore, 2u);
    // An edit, a removal and a new file are told together, in one notice for the whole check.
    EXPECT_EQ(notices.load(), 1);
}

TEST_F(TreeIndexTest, IndexGivesWhatTheFilesGive)
{
    // Zones named, UTC, floating and of the file's own; all-day; series with exceptions and a
    // moved occurrence; alarms, participants, a to-do.
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#11223380"));
    const QString todo = makeFolder(QStringLiteral("todo"));
    // Five weekdays from Monday the 4th give 4 to 8 January. The exception takes out the 5th,
    // which leaves four occurrences.
    writeFile(work + QStringLiteral("/named.ics"),
              event(QStringLiteral("named"), QStringLiteral("Named"),
                    {QStringLiteral("LOCATION:Room 1"), QStringLiteral("DESCRIPTION:Notes"),
                     QStringLiteral("RRULE:FREQ=DAILY;COUNT=5;BYDAY=MO,TU,WE,TH,FR"),
                     QStringLiteral("EXDATE;TZID=Europe/Berlin:20270105T100000"),
                     QStringLiteral("ORGANIZER;CN=Boss:mailto:boss@example.org"),
                     QStringLiteral("ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:me@example.org"),
                     QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT15M"),
                     QStringLiteral("DESCRIPTION:Soon"), QStringLiteral("END:VALARM")}));
    // At +03:00 the series starts at 05:00 UTC on 4, 11, 18 and 25 January; 1 February at 05:00 is
    // past UNTIL. The second component moves the 11th to the 12th at 09:00, so there are still
    // four.
    writeFile(work + QStringLiteral("/own-zone.ics"),
              calendar({QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:Custom Zone"), QStringLiteral("BEGIN:STANDARD"),
                        QStringLiteral("DTSTART:19700101T000000"), QStringLiteral("TZOFFSETFROM:+0300"),
                        QStringLiteral("TZOFFSETTO:+0300"), QStringLiteral("END:STANDARD"), QStringLiteral("END:VTIMEZONE"),
                        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:own"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                        QStringLiteral("SUMMARY:Own zone"), QStringLiteral("DTSTART;TZID=Custom Zone:20270104T080000"),
                        QStringLiteral("DURATION:PT90M"), QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20270201T000000Z"),
                        QStringLiteral("END:VEVENT"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:own"),
                        QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:Own zone moved"),
                        QStringLiteral("RECURRENCE-ID;TZID=Custom Zone:20270111T080000"),
                        QStringLiteral("DTSTART;TZID=Custom Zone:20270112T090000"),
                        QStringLiteral("DTEND;TZID=Custom Zone:20270112T093000"), QStringLiteral("END:VEVENT")}));
    // Two events with different UIDs in one file. The second has no zone, so the moment it means
    // depends on the default zone pinned by the fixture.
    writeFile(work + QStringLiteral("/utc-floating.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:utc"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                        QStringLiteral("SUMMARY:UTC"), QStringLiteral("DTSTART:20270104T120000Z"),
                        QStringLiteral("DTEND:20270104T130000Z"), QStringLiteral("END:VEVENT"),
                        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:utc2"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                        QStringLiteral("SUMMARY:Floating"), QStringLiteral("DTSTART:20270104T150000"),
                        QStringLiteral("DTEND:20270104T160000"), QStringLiteral("END:VEVENT")}));
    // Days 4 and -1 (the month's last) with COUNT=4 give 4 January, 31 January, 4 February and 28
    // February. DTEND is exclusive, so each lasts two days.
    writeFile(work + QStringLiteral("/all-day.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:day"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                        QStringLiteral("SUMMARY:All day"), QStringLiteral("DTSTART;VALUE=DATE:20270104"),
                        QStringLiteral("DTEND;VALUE=DATE:20270106"), QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=4,-1;COUNT=4"),
                        QStringLiteral("END:VEVENT")}));
    writeFile(todo + QStringLiteral("/t.ics"),
              calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                        QStringLiteral("SUMMARY:Milk"), QStringLiteral("PRIORITY:3"),
                        QStringLiteral("DUE;TZID=Europe/Berlin:20270104T180000"), QStringLiteral("END:VTODO")}));

    // Turns everything the case compares into text, one line for each calendar, occurrence and
    // reminder. The lines are not sorted, so a different order from the index fails as well.
    const auto describe = [](EKEventStore &s) {
        QStringList out;
        for (const auto &c : s.calendarsForEntityType(EKEntityTypeEvent))
            out << QStringLiteral("calendar %1 %2").arg(c->title(), c->color().name(QColor::HexArgb));
        const auto events = s.eventsMatchingPredicate(s.predicateForEventsWithStartDateEndDateCalendars(
            km::Date(at("UTC", 2027, 1, 1)), km::Date(at("UTC", 2027, 5, 1)), std::nullopt));
        for (const EKEventPtr &e : events)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|alarms %8|attendees %9|rules %10|%11")
                       .arg(e->title())
                       .arg(e->startDate().seconds(), 0, 'f', 0)
                       .arg(e->endDate().seconds(), 0, 'f', 0)
                       .arg(e->isAllDay())
                       .arg(QString::fromLatin1(e->timeZone().id()), e->location(), e->notes())
                       .arg(e->alarms().size())
                       .arg(e->attendees().size())
                       .arg(e->recurrenceRules().size())
                       .arg(e->eventIdentifier());
        for (const auto &r : s.remindersMatchingPredicate(
                 s.predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(std::nullopt, std::nullopt, std::nullopt)))
            out << QStringLiteral("reminder %1 %2").arg(r->title()).arg(r->priority());
        return out;
    };

    QStringList fromFiles;
    {
        auto first = newStore();
        fromFiles = describe(*first);
    }
    // The files give 4 + 4 + 2 + 4 = 14 occurrences, besides the calendars and the reminder. This
    // keeps two nearly empty lists from passing as equal.
    ASSERT_GT(fromFiles.size(), 12);
    auto gate = holdReconciliation();
    const quint64 readsBefore = itemReadCount();
    auto second = newStore();
    EXPECT_EQ(describe(*second), fromFiles);
    // Still the old count, so the equal description was built from the index and not from a second
    // reading of the files.
    EXPECT_EQ(itemReadCount(), readsBefore);
    gate->open.release();
    ASSERT_TRUE(VdirTree::shared(canonicalRoot())->waitUntilReconciled());
    // Read within moments of their last change, the files were read again, to the same result.
    EXPECT_EQ(describe(*second), fromFiles);
}

TEST_F(TreeIndexTest, DamagedOrForeignIndexIsNotUsed)
{
    // One event is enough here: its title tells which source the store answered from.
    const QString work = makeFolder(QStringLiteral("work"));
    writeFile(work + QStringLiteral("/a.ics"), event(QStringLiteral("a"), QStringLiteral("Alpha")));
    {
        auto first = newStore();
    }
    const QString path = treeIndexPath(indexDir(), canonicalRoot());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Kept in memory so that the second damage can start again from an intact index.
    const QByteArray whole = f.readAll();
    f.close();
    // The index still says Alpha and the file now says Amber, so a store that used the index would
    // give itself away.
    writeFile(work + QStringLiteral("/a.ics"), event(QStringLiteral("a"), QStringLiteral("Amber")));

    // Cut short, or written for another default zone: the folders are read at once, as without an index.
    const std::vector<std::function<void()>> damages{
        [&] { writeFile(path, whole.left(whole.size() / 2)); },
        [&] {
            // Puts the intact index back in place of whatever the first round left there, so the
            // changed default zone is the only reason to refuse it.
            writeFile(path, whole);
            pinZone("America/New_York");
        },
    };
    for (const auto &damage : damages) {
        damage();
        // A fresh gate for each round. Were the index accepted, the later check would stop here
        // and the tree would not yet count as reconciled.
        auto gate = holdReconciliation();
        auto store = newStore();
        EXPECT_TRUE(VdirTree::shared(canonicalRoot())->isReconciled());
        // No check ran after the start: the folders had been read directly, so there was nothing
        // left to compare.
        EXPECT_EQ(gate->waiting.load(), 0);
        // Three UTC days around the event, wide enough to hold it whichever default zone the round
        // has pinned.
        EXPECT_EQ(titlesOn(*store, at("UTC", 2027, 1, 3), at("UTC", 2027, 1, 6)), QStringList{QStringLiteral("Amber")});
        gate->open.release(8);
    }
}

// A start hands out the index's folders before reading its items: the Today view's calendar
// filter does not wait for the whole index.
TEST_F(TreeIndexTest, FoldersComeBeforeTheItemsAndAreTheFoldersOfTheWholeReading)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#ff336699"));
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    // A folder without items has to be handed out too, so the index must record folders and not
    // just the items' paths.
    makeFolder(QStringLiteral("empty"));
    writeFile(work + QStringLiteral("/a.ics"), event(QStringLiteral("a"), QStringLiteral("Alpha")));
    writeFile(home + QStringLiteral("/b.ics"), event(QStringLiteral("b"), QStringLiteral("Bravo")));
    writeFile(home + QStringLiteral("/t.ics"),
              calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t"), QStringLiteral("SUMMARY:Task"),
                        QStringLiteral("END:VTODO")}));
    QStringList calendarsFromFiles;
    {
        auto first = newStore();
        // The identifier is compared along with the title, as a calendar filter saved by
        // identifier must match before and after the items are read.
        for (const EKCalendarPtr &c : first->calendarsForEntityType(EKEntityTypeEvent))
            calendarsFromFiles << c->calendarIdentifier() + u' ' + c->title();
    }
    ASSERT_EQ(calendarsFromFiles.size(), 3);

    std::shared_ptr<VdirTree> made;
    std::thread start;
    const auto itemsHeld = startHeldBeforeTheItems(start, made);
    // Returns although the other thread is still inside its own shared() for the same root: the
    // tree can be had before its items are.
    const auto tree = VdirTree::shared(canonicalRoot());
    const auto before = tree->folders();
    EXPECT_EQ(before->folders.size(), 3u);
    // Null means that the items have not been read yet, which is different from a folder that is
    // read and empty.
    for (const auto &[name, f] : before->folders)
        EXPECT_EQ(f.items, nullptr) << name.toStdString();
    QStringList calendarsBefore;
    {
        // Made while the items are held. If listing calendars waited for the items, the case would
        // hang here, because the gate is opened only further down.
        auto store = newStore();
        for (const EKCalendarPtr &c : store->calendarsForEntityType(EKEntityTypeEvent))
            calendarsBefore << c->calendarIdentifier() + u' ' + c->title();
    }
    itemsHeld->open.release();
    // After the join the tree has its items, so the comparisons below see the complete reading.
    start.join();

    // Includes the flags for events and to-dos: the early folders must already know that "home"
    // holds both, without any item to look at.
    EXPECT_EQ(looksOf(*before), looksOf(*tree->snapshot()));
    EXPECT_EQ(looksOf(*tree->folders()), looksOf(*tree->snapshot()));
    EXPECT_EQ(calendarsBefore, calendarsFromFiles);
    auto store = newStore();
    EXPECT_EQ(day4(*store), QStringList{QStringLiteral("Alpha")} + QStringList{QStringLiteral("Bravo")});
    // Waits for the background check to end, so it is not still reading the tree while the case is
    // taken down.
    ASSERT_TRUE(tree->waitUntilReconciled());
}

// An index whose folders were handed out but whose items cannot be read back: the folders are
// read as without an index, and the tree's subscribers hear that the folders changed.
TEST_F(TreeIndexTest, FoldersOfAnIndexRefusedAfterThemAreReplacedAndTold)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeFile(work + QStringLiteral("/a.ics"), event(QStringLiteral("a"), QStringLiteral("Alpha")));
    {
        // Leaves a good index that calls the folder Work; the bytes are then altered by hand.
        auto first = newStore();
    }
    const QString path = treeIndexPath(indexDir(), canonicalRoot());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // A zone this system does not know in the item's values (the header's default zone comes
    // first): the folder's section is refused, the looks are not.
    const qsizetype header = bytes.indexOf("Europe/Berlin") + 1;
    ASSERT_GT(header, 0);
    const QByteArray sections = bytes.mid(header);
    // The zone has to occur a second time, in the item's values, or the replacement would change
    // nothing.
    ASSERT_TRUE(sections.contains("Europe/Berlin"));
    // The false name has the same 13 letters' length as the real one, so all lengths and positions
    // in the file still hold and only the zone is unknown.
    writeFile(path, bytes.left(header) + QByteArray(sections).replace("Europe/Berlin", "Europe/Berlix"));
    // The index says Work and the folder now says Office, so the display name shows which of the
    // two a reading came from.
    writeFile(work + QStringLiteral("/displayname"), "Office");

    std::shared_ptr<VdirTree> made;
    std::thread start;
    const auto itemsHeld = startHeldBeforeTheItems(start, made);
    const auto tree = VdirTree::shared(canonicalRoot());
    // Still the index's name: the damage lies in the items, and those have not been reached yet.
    EXPECT_EQ(tree->folders()->folders.at(QStringLiteral("work")).displayName, QStringLiteral("Work"));
    std::atomic<int> told{0};
    // Subscribed while the start is held, so the change is sure to come after it.
    const VdirTree::Token token = tree->subscribe([&told] { ++told; });
    itemsHeld->open.release();
    // Joined before unsubscribing: the refusal and the new reading happen on that thread, and the
    // notice has to be counted first.
    start.join();
    tree->unsubscribe(token);

    EXPECT_EQ(told.load(), 1);
    // Already true without a wait, because the folders were read directly once the index had been
    // refused.
    EXPECT_TRUE(tree->isReconciled());
    EXPECT_EQ(tree->folders()->folders.at(QStringLiteral("work")).displayName, QStringLiteral("Office"));
    auto store = newStore();
    // The item itself comes through as well: its file was never damaged, only the index's copy of
    // it.
    EXPECT_EQ(day4(*store), QStringList{QStringLiteral("Alpha")});
}

} // namespace
