// The shared settings controller: lenient reads, writes that reach the file before the refresh,
// observers, refreshes without echo, damaged and mistyped suites, and a writer killed mid-write.
#include "SettingsFixture.h"

#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/PropertyList.h"
#include "settings/SuiteFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using km::settings::SuiteFile;

namespace controller_test {

// Drives the controller returned by defaults() and compares what its getters answer, what the
// property list on disk holds and which refreshes went out. The getters answer from a cache laid
// over registered defaults, so changes made through a second SuiteFile handle show up after a
// reload. SetUp() registers the defaults first and empties the refresh record last, so that a case
// counts the refreshes it caused itself. The closing test works on SuiteFile directly and runs
// this same test program again as the writer that dies.
class ControllerTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        KMDefaultKeys::initializeDefaults();
        clearRefreshes();
    }
    // Parses the file anew on each call and bypasses the controller's cache, so a value seen here
    // has really been written. A root that is not a dictionary gives an empty map.
    QVariantMap onDisk() const { return km::PropertyList::readFile(suitePath()).toMap(); }
    // Another program writing the suite (its own handle on the same file).
    void otherProgramWrites(const std::function<void(QVariantMap &)> &change)
    {
        // The separate handle leaves the controller's cache as it was; a case has to call
        // reloadKey() or reloadSettings() to see the change. A failed ASSERT here ends this
        // helper, not the calling test.
        SuiteFile other(suitePath());
        ASSERT_TRUE(other.update(change));
    }
};

// Runs the event loop until pred holds (queued deliveries), for at most a few seconds.
template <typename P> bool spinUntil(P pred)
{
    QElapsedTimer t;
    t.start();
    // processEvents() returns at once when nothing is pending, so the short sleep keeps the loop
    // from spinning at full speed. The limit is 60000 ms, and a condition that already holds costs
    // no wait.
    while (!pred() && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition met during the last pass still counts as
    // success.
    return pred();
}

TEST_F(ControllerTest, TypedGettersAreLenientAndNeverFail)
{
    const QString k = QStringLiteral("KMTestValue"); // not in the registry: any kind may be stored
    // One stored value and what every typed getter must make of it. A null string means that the
    // value has no text form, which differs from an empty text.
    struct Case {
        QVariant stored;
        QString string;
        qint64 integer;
        double real;
        bool boolean;
        int arraySize; // -1: not an array
    };
    // Numbers are taken from the front of a text: "  -7.5kg" gives -7 as an integer and -7.5 as a
    // real, and its text keeps the blanks. "YES" is true yet counts 0, "0010" is 10 and true, and
    // 3.9 is cut to 3, not rounded to 4.
    const Case cases[] = {
        {qint64(5), "5", 5, 5.0, true, -1},
        {QStringLiteral("12"), "12", 12, 12.0, true, -1},
        {QStringLiteral("  -7.5kg"), "  -7.5kg", -7, -7.5, true, -1},
        {QStringLiteral("YES"), "YES", 0, 0.0, true, -1},
        {QStringLiteral("no"), "no", 0, 0.0, false, -1},
        {QStringLiteral("0010"), "0010", 10, 10.0, true, -1},
        {3.9, "3.9", 3, 3.9, true, -1},
        {true, "1", 1, 1.0, true, -1},
        {QVariantList{1, 2}, QString(), 0, 0.0, false, 2},
        {QVariantMap{{"a", 1}}, QString(), 0, 0.0, false, -1},
        {QByteArray("xyz"), QString(), 0, 0.0, false, -1},
        {QVariant::fromValue(km::Date(10.0)), QString(), 0, 0.0, false, -1},
    };
    for (const Case &c : cases) {
        // The same key is reused for all rows, so each write must also replace a value of another
        // kind.
        ASSERT_TRUE(defaults()->setObjectForKey(c.stored, k));
        // Lists, maps and dates may have no useful text, so the type name is what identifies the
        // row in a failure message.
        const std::string what = c.stored.toString().toStdString() + " (" + c.stored.metaType().name() + ")";
        EXPECT_EQ(defaults()->stringForKey(k), c.string) << what;
        // QString's == treats null and empty as equal, so the line above would accept an empty
        // text where none is expected.
        EXPECT_EQ(defaults()->stringForKey(k).isNull(), c.string.isNull()) << what;
        EXPECT_EQ(defaults()->integerForKey(k), c.integer) << what;
        EXPECT_DOUBLE_EQ(defaults()->doubleForKey(k), c.real) << what;
        EXPECT_FLOAT_EQ(defaults()->floatForKey(k), float(c.real)) << what;
        EXPECT_EQ(defaults()->boolForKey(k), c.boolean) << what;
        // The -1 of a non-array becomes 0 here: such a value must read as an empty array, not
        // fail.
        EXPECT_EQ(defaults()->arrayForKey(k).size(), std::max(c.arraySize, 0)) << what;
        // The stored map has one entry, so "not empty" is expected for that row and "empty" for
        // all the others.
        EXPECT_EQ(defaults()->dictionaryForKey(k).isEmpty(), c.stored.typeId() != QMetaType::QVariantMap) << what;
        EXPECT_EQ(defaults()->dataForKey(k).isNull(), c.stored.typeId() != QMetaType::QByteArray) << what;
    }
    // Nothing stored and no default: nothing, 0, NO.
    const QString none = QStringLiteral("KMTestNeverWritten");
    EXPECT_FALSE(defaults()->objectForKey(none).isValid());
    EXPECT_TRUE(defaults()->stringForKey(none).isNull());
    EXPECT_EQ(defaults()->integerForKey(none), 0);
    EXPECT_FALSE(defaults()->boolForKey(none));
    EXPECT_TRUE(defaults()->URLForKey(none).isEmpty());
}

TEST_F(ControllerTest, DefaultsAreNotStoredAndKeyValueReadingSkipsThem)
{
    // The 5 comes from the registered defaults. Key-value reading looks past them, which lets a
    // caller tell "never set" from "set to the default".
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
    EXPECT_FALSE(defaults()->valueForKey(KMKey::KMFontSize).isValid());
    // Key-value writes touch the cache only.
    defaults()->setValueForKey(qint64(10), KMKey::KMFontSize);
    // The typed getter sees the 10 although it was not stored in the file, so the cache is asked
    // before the defaults.
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 10);
    EXPECT_TRUE(refreshes().isEmpty());
    EXPECT_FALSE(onDisk().contains(KMKey::KMFontSize));
}

TEST_F(ControllerTest, WriteReachesTheFileBeforeTheRefreshAndIsAnnouncedOnce)
{
    QVariantMap seenOnDiskAtRefresh;
    // The file is read from inside the sender. If the refresh went out before the write, the map
    // captured here would lack the key and the check for 15 below would fail.
    defaults()->setRefreshSender([&](const QString &key) {
        seenOnDiskAtRefresh = onDisk();
        EXPECT_EQ(key, QStringLiteral("KMFontSize"));
    });
    int notifications = 0;
    // Listens for notifications posted by this controller. The token is given back before the
    // removal step further down, so the count covers the first write alone.
    const auto token = km::NotificationCenter::defaultCenter().observe(
        NSUserDefaultsDidChangeNotification, defaults(), [&](const km::Notification &) { ++notifications; });
    int observed = 0;
    QVariant oldSeen, newSeen;
    // This observer stays registered for both halves of the test, which is why its count goes from
    // 1 to 2.
    defaults()->addObserver(KMKey::KMFontSize, [&](const QString &, const QVariant &o, const QVariant &n) {
        ++observed;
        oldSeen = o;
        newSeen = n;
    });
    ASSERT_TRUE(defaults()->setIntegerForKey(15, KMKey::KMFontSize));
    km::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(seenOnDiskAtRefresh.value("KMFontSize"), QVariant(qint64(15)));
    EXPECT_EQ(observed, 1);
    // Observers are given stored values: before the first write the old value is invalid, not the
    // default 5.
    EXPECT_FALSE(oldSeen.isValid());
    EXPECT_EQ(newSeen, QVariant(qint64(15)));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 15);

    // Removal: the default reads again, observers are told once, one refresh.
    int refreshesSeen = 0;
    // Replaces the sender above, whose captured map belongs to the first half, with a plain
    // counter for the removal.
    defaults()->setRefreshSender([&](const QString &) { ++refreshesSeen; });
    ASSERT_TRUE(defaults()->removeObjectForKey(KMKey::KMFontSize));
    EXPECT_EQ(observed, 2);
    EXPECT_EQ(oldSeen, QVariant(qint64(15)));
    EXPECT_FALSE(newSeen.isValid());
    EXPECT_EQ(refreshesSeen, 1);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
    EXPECT_FALSE(onDisk().contains("KMFontSize"));
}

TEST_F(ControllerTest, NoValueRemovesTheKey)
{
    // QVariant::fromValue(nullptr) is a valid QVariant that is null, so a check of isValid() alone
    // would take it for a value to store.
    for (const QVariant &nil : {QVariant(), QVariant::fromValue(nullptr)}) {
        // One key has a registered default and the other has none, so after the removal they read
        // 5 and 0.
        for (const QString &key : {QStringLiteral("KMFontSize"), QStringLiteral("KMTestUnregistered")}) {
            SCOPED_TRACE(key.toStdString() + " " + (nil.isValid() ? "nullptr" : "null"));
            // Something must be stored first, or there would be no removal to announce. The
            // refresh of this write is dropped on the next line.
            ASSERT_TRUE(defaults()->setIntegerForKey(10, key));
            clearRefreshes();
            int observed = 0;
            // Starts as a valid value, so the check for an invalid one proves that the observer
            // assigned it.
            QVariant newSeen = 1;
            const auto token = defaults()->addObserver(key, [&](const QString &, const QVariant &, const QVariant &n) {
                ++observed;
                newSeen = n;
            });
            EXPECT_TRUE(defaults()->setObjectForKey(nil, key));
            // The observer refers to variables of this round and has to go before they do.
            defaults()->removeObserver(token);
            EXPECT_EQ(observed, 1);
            EXPECT_FALSE(newSeen.isValid());
            EXPECT_FALSE(defaults()->valueForKey(key).isValid());
            EXPECT_EQ(defaults()->integerForKey(key), key == QLatin1String("KMFontSize") ? 5 : 0);
            EXPECT_FALSE(onDisk().contains(key));
            // Compares the whole list: one refresh, for this key, although the call was a set and
            // not a remove.
            EXPECT_EQ(refreshes(), QStringList{key});
        }
    }
}

TEST_F(ControllerTest, RefreshFromTheOtherProgramIsReadWithoutEcho)
{
    int observed = 0;
    defaults()->addObserver(KMKey::KMShowISOWeekNumbers, [&](const QString &, const QVariant &, const QVariant &) { ++observed; });
    otherProgramWrites([](QVariantMap &m) { m.insert("KMShowISOWeekNumbers", true); });
    EXPECT_FALSE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers)); // not before the refresh
    // Takes the place of an incoming refresh: the key is read from the file again, and observers
    // hear of the difference.
    defaults()->reloadKey(KMKey::KMShowISOWeekNumbers);
    EXPECT_TRUE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
    EXPECT_EQ(observed, 1);
    // The other program removes the key: the default reads again.
    otherProgramWrites([](QVariantMap &m) { m.remove("KMShowISOWeekNumbers"); });
    defaults()->reloadKey(KMKey::KMShowISOWeekNumbers);
    EXPECT_FALSE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
    EXPECT_FALSE(defaults()->valueForKey(KMKey::KMShowISOWeekNumbers).isValid());
    EXPECT_EQ(observed, 2);
    // Neither reload sent a refresh of its own. An echo would announce the other program's change
    // back to it.
    EXPECT_TRUE(refreshes().isEmpty()) << refreshes().join(',').toStdString();
}

TEST_F(ControllerTest, WritersKeepEachOthersKeys)
{
    ASSERT_TRUE(defaults()->setIntegerForKey(10, KMKey::KMFontSize));
    otherProgramWrites([](QVariantMap &m) { m.insert("KMOwnerName", QStringLiteral("Ada")); });
    // The controller has not reloaded since the other program wrote KMOwnerName. Its write must
    // therefore merge one key into the file's present content; writing out its cache would drop
    // "Ada".
    ASSERT_TRUE(defaults()->setBoolForKey(true, KMKey::KMThemeUsesDark));
    const QVariantMap disk = onDisk();
    EXPECT_EQ(disk.value("KMFontSize"), QVariant(qint64(10)));
    EXPECT_EQ(disk.value("KMOwnerName"), QVariant(QStringLiteral("Ada")));
    EXPECT_EQ(disk.value("KMThemeUsesDark"), QVariant(true));
    // The whole reload takes stored keys and leaves the others.
    defaults()->setValueForKey(QStringLiteral("cached only"), "KMTestCachedOnly");
    // KMOwnerName enters the cache here. The cached-only key is missing from the file, and that
    // must not be read as a removal.
    defaults()->reloadSettings();
    EXPECT_EQ(defaults()->stringForKey(KMKey::KMOwnerName), QStringLiteral("Ada"));
    EXPECT_EQ(defaults()->stringForKey("KMTestCachedOnly"), QStringLiteral("cached only"));
}

// A value set to what the file already says (as every start does with some keys) leaves the
// file alone: no new file, no sync. A value equal only by QVariant's loose comparison (true
// against 1, 0.0 against 0) is written, so the stored kind stays the one given.
TEST_F(ControllerTest, ValueSetToWhatTheFileHoldsLeavesTheFile)
{
    // An atomic write makes a new file: a new inode.
    const auto inode = [&] {
        // Gives 0 when the file cannot be examined, so a missing file differs from an existing
        // one.
        struct stat st {};
        return ::stat(QFile::encodeName(suitePath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char *name;
        QVariant stored, set;
        bool rewritten;
    };
    // The last two rows pair values that QVariant's == calls equal but whose kinds differ, so they
    // must be written. The list holds a plain int, which must not make it look changed.
    const Case cases[] = {
        {"same integer", qint64(0), qint64(0), false},
        {"same string", QStringLiteral("Ada"), QStringLiteral("Ada"), false},
        {"same list", QVariantList{1, QStringLiteral("a")}, QVariantList{1, QStringLiteral("a")}, false},
        {"another integer", qint64(0), qint64(1), true},
        {"bool for integer 1", qint64(1), true, true},
        {"real for integer 0", qint64(0), 0.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults()->setObjectForKey(c.stored, "KMTestValue"));
        // Kept as XML text because it tells kinds apart: true and 1 are written as different
        // elements, while comparing the maps with == could let them pass as equal.
        const QByteArray before = km::PropertyList::toXml(onDisk());
        const auto id = inode();
        clearRefreshes();
        ASSERT_TRUE(defaults()->setObjectForKey(c.set, "KMTestValue"));
        EXPECT_EQ(inode() != id, c.rewritten);
        // Compares the type, since == would accept 1 for true. An int would be expected back as
        // qint64, the kind in which integers are read from the file.
        EXPECT_EQ(onDisk().value("KMTestValue").metaType(), c.set.metaType() == QMetaType::fromType<int>()
                                                               ? QMetaType::fromType<qint64>()
                                                               : c.set.metaType());
        // The refresh is sent once in every row, also where the file was left alone.
        EXPECT_EQ(refreshes(), QStringList{"KMTestValue"});
        if (!c.rewritten) {
            EXPECT_EQ(km::PropertyList::toXml(onDisk()), before);
        }
    }
}

TEST_F(ControllerTest, URLRoundTripsBeforeAndAfterReload)
{
    // Three shapes that a careless conversion would spoil: a custom scheme with host and path, a
    // scheme with nothing after its slashes, and a local path with a space.
    const QUrl object(QStringLiteral("x-coredata://3F2A6C1E-0000-4000-8000-000000000001/KMCalCalendar/p7"));
    const QUrl reminders(QStringLiteral("reminders://"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/some file.ics"));
    ASSERT_TRUE(defaults()->setURLForKey(object, KMKey::KMDefaultCalendarID_URL));
    ASSERT_TRUE(defaults()->setURLForKey(reminders, KMKey::KMDefaultTaskCalendarID_URL));
    ASSERT_TRUE(defaults()->setURLForKey(file, "KMTestFileURL"));
    // The first pass reads from the controller that did the writing, the second after reopen(), so
    // the stored form must give back equal URLs too.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(defaults()->URLForKey(KMKey::KMDefaultCalendarID_URL), object) << pass;
        EXPECT_EQ(defaults()->URLForKey(KMKey::KMDefaultTaskCalendarID_URL), reminders) << pass;
        EXPECT_EQ(defaults()->URLForKey("KMTestFileURL"), file) << pass;
        reopen();
    }
}

TEST_F(ControllerTest, ObserverContextsAndRemoval)
{
    QThread worker;
    // QThread's default run() is an event loop, which the calls queued for onWorker need in order
    // to be delivered.
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    // Both are written on the worker and read on the test's thread, hence atomics.
    std::atomic<int> calls{0};
    std::atomic<QThread *> calledOn{nullptr};
    const auto t1 = defaults()->addObserver(KMKey::KMFontSize, &onWorker,
                                            [&](const QString &, const QVariant &, const QVariant &) {
                                                // Set before the counter is raised, so once the test
                                                // reads 1 from calls, the thread is known as well.
                                                calledOn = QThread::currentThread();
                                                ++calls;
                                            });
    int everyKey = 0;
    // An empty key observes all keys. Without a context the call is made during the write itself,
    // so a plain int is enough here.
    const auto t2 = defaults()->addObserver(QString(), [&](const QString &, const QVariant &, const QVariant &) { ++everyKey; });
    defaults()->setIntegerForKey(1, KMKey::KMFontSize);
    // A second key tells the two observers apart: the one for all keys reaches 2, the one for
    // KMFontSize stays at 1.
    defaults()->setIntegerForKey(1, KMKey::KMDetailViewFontSize);
    EXPECT_TRUE(spinUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(calledOn.load(), &worker);
    EXPECT_EQ(everyKey, 2);
    defaults()->removeObserver(t1);
    defaults()->removeObserver(t2);
    defaults()->setIntegerForKey(10, KMKey::KMFontSize);
    // A call that must not come cannot be waited for, so a stray one gets 50 ms to arrive before
    // the counts are checked again.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(everyKey, 2);
    // The thread must have ended before its QThread is destroyed, as Qt aborts the program
    // otherwise. onWorker is declared later and so goes first, when its thread no longer runs.
    worker.quit();
    worker.wait();

    // A destroyed context is never called.
    int dead = 0;
    {
        // The context dies at the end of this block with its observer still registered; the write
        // after it must not reach the callback.
        QObject context;
        defaults()->addObserver(KMKey::KMFontSize, &context, [&](const QString &, const QVariant &, const QVariant &) { ++dead; });
    }
    defaults()->setIntegerForKey(0, KMKey::KMFontSize);
    EXPECT_EQ(dead, 0);
}

TEST_F(ControllerTest, DamagedSuiteReadsDefaultsAndIsKeptAside)
{
    // Cut off inside the number. A reader that kept what it had parsed so far would answer 1; the
    // expected 5 is the default.
    const QByteArray garbage("<?xml version=\"1.0\"?><plist><dict><key>KMFontSize</key><integer>1");
    QDir().mkpath(QFileInfo(suitePath()).absolutePath());
    writeFile(suitePath(), garbage);
    reopen();
    KMDefaultKeys::initializeDefaults();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
    const QStringList copies = QDir(QFileInfo(suitePath()).absolutePath()).entryList({"*.corrupt-*"}, QDir::Files);
    // Exactly one copy, holding the damaged bytes unchanged, so the old content can still be
    // examined after the next write replaces the file.
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QFileInfo(suitePath()).absolutePath() + "/" + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), garbage);
    // Writing goes on and gives a sound file again.
    ASSERT_TRUE(defaults()->setIntegerForKey(10, KMKey::KMFontSize));
    EXPECT_EQ(onDisk().value("KMFontSize"), QVariant(qint64(10)));

    // A file whose root is not a dictionary is damaged too; a later refresh keeps the cache.
    writeFile(suitePath(), km::PropertyList::toXml(QVariantList{1, 2}));
    // The file holds an array now. Both ways of reloading must keep the 10 from the cache and not
    // fall back to the default 5.
    defaults()->reloadKey(KMKey::KMFontSize);
    defaults()->reloadSettings();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 10);
}

// The suite is read in either encoding, and never past its size limit: a suite that is a link
// to an endless file reads as damaged, is not copied aside, and the next write replaces it.
TEST_F(ControllerTest, SuiteInEitherEncodingAndReadWithinItsLimit)
{
    QDir().mkpath(QFileInfo(suitePath()).absolutePath());
    QProcess python;
    // Python writes the binary form, so the reader is not tested against this library's own
    // writer.
    python.start(QString::fromLatin1(km::test::systemPython()),
                 {"-c", "import plistlib,sys\nplistlib.dump({'KMFontSize':12},open(sys.argv[1],'wb'),fmt=plistlib.FMT_BINARY)\n",
                  suitePath()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    reopen();
    KMDefaultKeys::initializeDefaults();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 12);

    // QFile::link() does not replace an existing file, so the suite has to be removed first.
    ASSERT_TRUE(QFile::remove(suitePath()));
    // Reading /dev/zero never reaches an end: without a limit the reopening below would not
    // return, and neither would copying the file aside.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), suitePath()));
    reopen();
    KMDefaultKeys::initializeDefaults();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
    EXPECT_TRUE(QDir(QFileInfo(suitePath()).absolutePath()).entryList({"*.corrupt-*"}, QDir::Files).isEmpty());
    ASSERT_TRUE(defaults()->setIntegerForKey(10, KMKey::KMFontSize));
    // The write has to replace the link itself. Written through the link, the data would vanish
    // into the device and the next read would be endless again.
    EXPECT_FALSE(QFileInfo(suitePath()).isSymLink());
    EXPECT_EQ(onDisk().value("KMFontSize"), QVariant(qint64(10)));
}

TEST_F(ControllerTest, MistypedStoredValuesReadTheirDefaultsAndTheRestStays)
{
    QDir().mkpath(QFileInfo(suitePath()).absolutePath());
    const QVariantMap stored{
        {"KMFontSize", QVariantList{1}},                   // integer key holding an array
        {"KMShowISOWeekNumbers", QVariantMap{{"x", 1}}},    // boolean key holding a dictionary
        {"KMColorToday", QStringLiteral("red")},            // colour key holding a text
        {"KMMessageCheck", qint64(3)},                      // date key holding a number
        {"KMDefaultNewEventDuration", QStringLiteral("1800")}, // a number as text reads as the number
        {"KMOwnerName", QStringLiteral("Ada")},
    };
    // Written without the controller, because setObjectForKey() refuses a value of the wrong kind,
    // as the end of this test shows.
    ASSERT_TRUE(km::PropertyList::writeFile(suitePath(), stored));
    reopen();
    KMDefaultKeys::initializeDefaults();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
    EXPECT_FALSE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
    ASSERT_TRUE(KMDefaultKeys::colorForKey(KMKey::KMColorToday).has_value());
    EXPECT_FLOAT_EQ(float(KMDefaultKeys::colorForKey(KMKey::KMColorToday)->red()), 0.975f);
    // The default of this date key is the distant past, so the stored 3 was not taken for a number
    // of seconds.
    EXPECT_TRUE(defaults()->objectForKey(KMKey::KMMessageCheck).value<km::Date>().isDistantPast());
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMDefaultNewEventDuration), 1800);
    EXPECT_EQ(defaults()->stringForKey(KMKey::KMOwnerName), QStringLiteral("Ada"));
    // The file is left as it was.
    EXPECT_EQ(onDisk(), stored);
    // Writing a mistyped value is refused and changes nothing.
    EXPECT_FALSE(defaults()->setObjectForKey(QVariantMap{{"a", 1}}, KMKey::KMDefaultAlarm));
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMDefaultAlarm), 900);
    EXPECT_TRUE(refreshes().isEmpty());
}

TEST_F(ControllerTest, ConcurrentWritersAndReaders)
{
    // Each thread writes 0 to 24 to a key of its own, so the final value is known whatever the
    // interleaving: 24 for all four keys.
    constexpr int kThreads = 4, kWrites = 25;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    // The values read are ignored; the reader is there so that lookups overlap with the writes.
    std::thread reader([&] {
        while (!stop)
            (void)defaults()->integerForKey(KMKey::KMFontSize), (void)defaults()->stringForKey("KMTest0");
    });
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i)
                defaults()->setIntegerForKey(i, QStringLiteral("KMTest%1").arg(t));
        });
    for (auto &th : threads)
        th.join();
    // Set after the writers have been joined, so the reader keeps running until the last write is
    // done.
    stop = true;
    reader.join();
    const QVariantMap disk = onDisk();
    for (int t = 0; t < kThreads; ++t) {
        // The threads share one file. If two writers both started from the same old content, the
        // later one would erase the other's key or bring back an older number.
        EXPECT_EQ(disk.value(QStringLiteral("KMTest%1").arg(t)), QVariant(qint64(kWrites - 1)));
        EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMTest%1").arg(t)), kWrites - 1);
    }
    // 4 * 25 = 100: every write sends its own refresh, and none are merged or lost between
    // threads.
    EXPECT_EQ(refreshes().size(), kThreads * kWrites);
}

// A writer killed while its new file is half written leaves the previous file intact, and the
// next writer takes over its lock.
TEST(SuiteFileKill, KilledWriterLeavesThePreviousFile)
{
    // The test program starts itself again with this variable set. The child takes this branch and
    // must not come out of it alive.
    const QByteArray childDir = qgetenv("KM_SUITE_KILL_CHILD");
    if (!childDir.isEmpty()) {
        SuiteFile suite(QFile::decodeName(childDir) + "/suite.plist");
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the temporary file and
        // the lock stay as they were at that moment.
        SuiteFile::setWriteInterruptHookForTesting([] { std::raise(SIGKILL); });
        suite.update([](QVariantMap &m) {
            m.insert("KMOwnerName", QStringLiteral("new"));
            m.insert("KMTestLarge", QString(200000, u'x'));
        });
        ADD_FAILURE() << "the hook should have killed this process";
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/suite.plist";
    SuiteFile suite(path);
    ASSERT_TRUE(suite.update([](QVariantMap &m) { m.insert("KMOwnerName", QStringLiteral("old")); }));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KM_SUITE_KILL_CHILD", dir.path());
    child.setProcessEnvironment(env);
    // The filter limits the child to this test; the variable set above keeps it from starting a
    // child in turn.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SuiteFileKill.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Qt reports death by a signal as CrashExit. A child that got past the hook would end normally
    // with a failed test, and this check would catch it.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QByteArray after = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(after, before);
    // Read through the handle opened before the child ran, which must still work after the other
    // writer's death.
    EXPECT_EQ(suite.read().value("KMOwnerName"), QVariant(QStringLiteral("old")));
    // Shows that the child died after it had begun its new file; without this, an unchanged suite
    // would prove little.
    EXPECT_FALSE(QDir(dir.path()).entryList({"suite.plist.tmp-*"}, QDir::Files).isEmpty()); // the dead writer's
    // The next write is not blocked by the dead writer's lock and clears its temporary file.
    ASSERT_TRUE(suite.update([](QVariantMap &m) { m.insert("KMOwnerName", QStringLiteral("next")); }));
    EXPECT_EQ(SuiteFile(path).read().value("KMOwnerName"), QVariant(QStringLiteral("next")));
    EXPECT_TRUE(QDir(dir.path()).entryList({"suite.plist.tmp-*"}, QDir::Files).isEmpty());
}

} // namespace controller_test
