// The calendar mirror: folders of the tree as KMCalCalendarEK rows, the ignore list and filter,
// lookups by "kmek" URI, and what a row writes back to its folder.
#include "EventKitFixture.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFile>
#include <thread>

namespace km::eventkit::test {
namespace mirror_test {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// A missing or unreadable file gives an empty array, the same as an empty file, so a comparison
// with the expected text fails in the test instead of stopping here.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The tests lay out folders on disk, let the controller run a pass, and compare the rows in the
// store with what the folders hold. Some add rows by hand to reach states that the folders alone
// do not produce.
class MirrorTest : public EventKitFixture {
protected:
    // A row made as the controller makes them (no system calendar is made for it on save).
    KMCalCalendarEK *insertRow(const QString &identifier, std::optional<double> createdOffset)
    {
        // The flag stays on after this returns, so several rows can be inserted in one go.
        // saveAsController() has to follow, or later saves would still count as the controller's
        // own.
        store()->setIsEventKitControllerOperation(true);
        auto *row = dynamic_cast<KMCalCalendarEK *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendarEK")));
        row->setValue(u"title", identifier);
        // An empty identifier leaves the row without any external identifier, the state that the
        // dictionary test needs.
        if (!identifier.isEmpty())
            row->setExternalIdentifier(identifier);
        // The offset is in seconds from now: -60.0 dates the row a minute ago and 60.0 a minute
        // ahead. No offset writes an invalid QVariant, which leaves the row without a date.
        row->setValue(u"createdDate", createdOffset ? QVariant::fromValue(km::Date::now().addingTimeInterval(*createdOffset))
                                                    : QVariant());
        return row;
    }
    void saveAsController()
    {
        // The flag goes off only after the save, since the save is the step at which a row would
        // otherwise get a system calendar.
        ASSERT_TRUE(store()->saveChanges().isNull());
        store()->setIsEventKitControllerOperation(false);
    }
    void reconcile()
    {
        // The rescan comes first so that the pass compares rows with the folders as they are now.
        // The pass is called directly, so its result can be checked as soon as this returns.
        rescan();
        controller->_updateEKCalendarCacheUsingStore(store());
    }
};

TEST_F(MirrorTest, FoldersBecomeRowsThatFollowRenamesAndRemovals)
{
    useSecondSource(4);
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#FF0000"));
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), {}, secondRoot());
    startController();
    // The first pass comes from the start-up and not from a call in the test, so the event loop is
    // pumped until it has been counted.
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // The expected titles are in alphabetical order, not in the order in which the folders were
    // made (Work, Home, Holidays).
    EXPECT_EQ(mirrorTitles(), (QStringList{QStringLiteral("Holidays"), QStringLiteral("Home"), QStringLiteral("Work")}));

    KMCalCalendarEK *workRow = mirrorFor(eventCalendarID(QStringLiteral("work")));
    ASSERT_TRUE(workRow);
    ASSERT_TRUE(workRow->color());
    EXPECT_TRUE(workRow->color()->isEqualToColor(km::Color::fromQColor(QColor(255, 0, 0))));
    EXPECT_FALSE(workRow->readOnly());
    // Comparing two booleans checks both directions at once: the row from the second root must be
    // read-only and the other rows must not be.
    for (const auto &row : EventKitController::fetchMirrors(store()))
        EXPECT_EQ(row->readOnly(), row->title() == QLatin1String("Holidays")) << row->title().toStdString();
    // The object ID is kept to show later that the rename changed this row. A deleted and newly
    // inserted row would give the same title but another ID.
    const km::ostore::ObjectID workID = workRow->objectID();

    const QString homeID = eventCalendarID(QStringLiteral("home"));
    // This puts an entry for the home calendar in the extra data cache. The check after it makes
    // sure that the entry exists, as its absence at the end would otherwise prove nothing.
    mirrorFor(homeID)->businessLogic()->setExtraDictionaryValueForKey(QStringLiteral("*"), QStringLiteral("iconString"));
    ASSERT_TRUE(KMCache::eventKitExtraDataCache()->objectForKey(homeID).isValid());

    // Only the displayname file changes. The folder keeps its name, so eventCalendarID("work")
    // still finds the row afterwards.
    writeFile(work + QStringLiteral("/displayname"), "Office");
    ASSERT_TRUE(QDir(home).removeRecursively());
    reconcile();
    EXPECT_EQ(mirrorTitles(), (QStringList{QStringLiteral("Holidays"), QStringLiteral("Office")}));
    ASSERT_TRUE(mirrorFor(eventCalendarID(QStringLiteral("work"))));
    EXPECT_EQ(mirrorFor(eventCalendarID(QStringLiteral("work")))->objectID(), workID);
    EXPECT_FALSE(KMCache::eventKitExtraDataCache()->objectForKey(homeID).isValid());
}

// A row without a calendar may have been added while a pass was running, so its creation date
// decides. A date ahead of the pass keeps the row; an earlier date or none lets it go.
TEST_F(MirrorTest, RowWithoutCalendarGoesOnlyWhenMadeBeforeThePass)
{
    startController();
    const struct {
        const char *identifier;
        std::optional<double> createdOffset;
        bool survives;
    } cases[] = {
        {"made-before", -60.0, false},
        {"no-date", std::nullopt, false},
        {"made-during", 60.0, true},
    };
    // The test makes no folder for these identifiers, so the rows differ only in their dates. One
    // save and one pass serve the three of them.
    for (const auto &c : cases)
        insertRow(QString::fromLatin1(c.identifier), c.createdOffset);
    saveAsController();
    reconcile();
    for (const auto &c : cases)
        EXPECT_EQ(mirrorFor(QString::fromLatin1(c.identifier)) != nullptr, c.survives) << c.identifier;
}

// A call made during a pass must neither wait for it nor run a pass of its own.
TEST_F(MirrorTest, SecondReconciliationReturnsAtOnceWhileOneRuns)
{
    makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    const int before = controller->reconciliationCount();
    KMCalCalendarStore *mainStore = store();
    bool secondReturned = false;
    int countWhileFirstRuns = -1;
    // The hook runs inside the first pass and joins a second thread there. If the second call
    // waited for the first, each would wait for the other and the test would hang. The join also
    // makes the plain bool safe to read afterwards.
    controller->setDuringReconciliationForTesting([&] {
        std::thread([&] {
            controller->_updateEKCalendarCacheUsingStore(mainStore);
            secondReturned = true;
        }).join();
        // Read while the first pass is still held in the hook, so a pass counted by the second
        // call would show up here as before + 1.
        countWhileFirstRuns = controller->reconciliationCount();
    });
    controller->_updateEKCalendarCacheUsingStore(mainStore);
    // The hook captures locals by reference and must not outlive them.
    controller->setDuringReconciliationForTesting(nullptr);
    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(countWhileFirstRuns, before);
    EXPECT_EQ(controller->reconciliationCount(), before + 1);
    EXPECT_EQ(mirrorTitles(), QStringList{QStringLiteral("A")});
}

// Each case writes the two lists, runs a pass, then checks the stored settings, the filter and the
// mirrored rows.
TEST_F(MirrorTest, IgnoreListAndReadListGiveTheFilter)
{
    for (const char *name : {"a", "b", "c"})
        makeFolder(QString::fromLatin1(name), QString::fromLatin1(name).toUpper());
    startController();
    // Turns letters into calendar identifiers, so "ac" gives those of folders a and c. The result
    // is sorted because the comparisons below are not about order; an empty string gives an empty
    // list.
    const auto ids = [this](const QString &letters) {
        QStringList out;
        for (const QChar l : letters)
            out << eventCalendarID(QString(l));
        out.sort();
        return out;
    };
    // In the first case, reading only "a" out of a, b and c becomes ignoring "bc", and the read
    // list goes. In the second, ignoring "abc" would leave nothing to show, so the choice is
    // dropped and the three calendars stay mirrored.
    const struct {
        const char *name;
        const char *ignore, *read;
        const char *ignoreAfter; // null: the setting is gone
        bool readRemoved;
        const char *filter;      // letters of the filter ("" = all calendars)
        const char *mirrors;
    } cases[] = {
        {"older read list converts", "", "a", "bc", true, "a", "A"},
        {"ignoring every calendar drops the list", "abc", "", nullptr, false, "abc", "A B C"},
        {"ignoring one", "b", "", "b", false, "ac", "A C"},
        {"no choice", "", "", "", false, "", "A B C"},
    };
    // The cases share one controller and store, so each starts from the rows of the one before.
    // After the first case only A is mirrored, and the second must bring B and C back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList ignore = ids(QString::fromLatin1(c.ignore)), read = ids(QString::fromLatin1(c.read));
        const auto asList = [](const QStringList &l) { return QVariant(QVariantList(l.cbegin(), l.cend())); };
        defaults()->setObjectForKey(asList(ignore), EventKitController::kCalendarsToIgnoreKey);
        // An empty read list is written as an invalid QVariant, so the setting is absent, while an
        // empty ignore list is stored as a list with no entries.
        defaults()->setObjectForKey(read.isEmpty() ? QVariant() : asList(read), EventKitController::kCalendarsToReadKey);
        // The lists were written straight to the defaults, so the controller is told of the change
        // by hand before the pass.
        controller->setSettingsChanged(true);
        reconcile();

        const QVariant stored = defaults()->objectForKey(EventKitController::kCalendarsToIgnoreKey);
        if (c.ignoreAfter) {
            QStringList storedIDs = stored.toStringList();
            storedIDs.sort();
            EXPECT_EQ(storedIDs, ids(QString::fromLatin1(c.ignoreAfter)));
        } else {
            // A missing setting and an empty list both count as gone here; the controller's own
            // array must be empty too.
            EXPECT_FALSE(stored.isValid() && !stored.toList().isEmpty());
            EXPECT_TRUE(controller->ekCalendarIgnoreStringIdentifiersArray().isEmpty());
        }
        EXPECT_EQ(defaults()->objectForKey(EventKitController::kCalendarsToReadKey).isValid(), !c.readRemoved && !read.isEmpty());
        QStringList filter;
        // No filter and an empty filter both end up as an empty list, which the table writes as
        // "".
        for (const auto &calendar : controller->ekCalendarsFilter().value_or(EventKitController::EKCalendarList()))
            filter << calendar->calendarIdentifier();
        filter.sort();
        EXPECT_EQ(filter, ids(QString::fromLatin1(c.filter)));
        EXPECT_EQ(mirrorTitles().join(QLatin1Char(' ')), QString::fromLatin1(c.mirrors));
    }
}

// The folder appears after the first pass and the test only rescans, without asking for another
// pass. The lookup itself has to come up with the row.
TEST_F(MirrorTest, KmekUriFindsARowOfACalendarMadeJustNow)
{
    makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    makeFolder(QStringLiteral("fresh"), QStringLiteral("Fresh"));
    rescan();
    const QString fresh = eventCalendarID(QStringLiteral("fresh"));
    // The hash goes into the address as a signed 64-bit number, the form that objectURI() prints,
    // so it may start with a minus sign.
    const QUrl uri(QStringLiteral("kmek://calendar/%1").arg(qint64(EventKitController::ekPrimaryKeyHasher(fresh))));
    km::ostore::ManagedObject *found = KMCalCalendarStoreLookups::objectWithURI(store(), uri);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value(u"title").toString(), QStringLiteral("Fresh"));
    EXPECT_TRUE(EventKitController::ObjectIsEKType(found));
    // The last part of the address may also be the identifier itself, which comes back unchanged.
    EXPECT_EQ(KMCalCalendarEK::EKIdentifierStringFromURI(QUrl(QStringLiteral("kmek://calendar/%1").arg(fresh))), fresh);
    EXPECT_FALSE(KMCalCalendarStoreLookups::objectWithURI(store(), QUrl(QStringLiteral("kmek://calendar/1"))));
}

TEST_F(MirrorTest, UriPrintsTheHashSignedAndDictionarySkipsRowsWithoutIdentifier)
{
    makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // Neither row has a calendar behind it, so both are dated a minute ahead to outlast any pass
    // that runs meanwhile.
    KMCalCalendarEK *named = insertRow(QStringLiteral("Work"), 60.0);
    insertRow(QString(), 60.0);
    saveAsController();
    // The literal pins both the hash of "Work" and its sign. An unsigned print of the same bits
    // would give a different, positive number.
    EXPECT_EQ(named->objectURI().toString(), QStringLiteral("kmek://calendar/-7284872554419283552"));

    // Without the reset, a dictionary built before the two inserts could be returned and lack
    // "Work".
    controller->resetCalendarDictionaryCache();
    const EventKitController::CalendarDictionary dictionary = controller->calendarDictionaryUsingStore(store());
    QStringList keys = dictionary.keys();
    keys.sort();
    QStringList expected{eventCalendarID(QStringLiteral("a")), QStringLiteral("Work")};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(controller->almanderIDForEKCalendarExternalIdentifier(eventCalendarID(QStringLiteral("a"))).isNull());
}

TEST_F(MirrorTest, RowWritesTitleAndColourToItsFolderAndKeepsAColourTheSourceCannotHold)
{
    useSecondSource(4);
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#FF0000"));
    makeFolder(QStringLiteral("feed"), QStringLiteral("Holidays"), QStringLiteral("#00FF00"), secondRoot());
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    const km::Color blue = km::Color::fromQColor(QColor(0, 0, 255));

    KMCalCalendarEK *workRow = mirrorFor(eventCalendarID(QStringLiteral("work")));
    ASSERT_TRUE(workRow);
    workRow->setValue(u"title", QStringLiteral("Office"));
    workRow->setColor(blue);
    // The row writes its folder directly here, before any save of the store, so the two files can
    // be read right away.
    EXPECT_TRUE(workRow->saveChangesToEKStoreCommit(controller->eventKitStore(), true).isNull());
    EXPECT_EQ(fileText(work + QStringLiteral("/displayname")), QByteArray("Office"));
    EXPECT_EQ(fileText(work + QStringLiteral("/color")), QByteArray("#0000FF"));

    KMCalCalendarEK *feedRow = nullptr;
    for (const auto &row : EventKitController::fetchMirrors(store()))
        if (row->title() == QLatin1String("Holidays"))
            feedRow = row.get();
    ASSERT_TRUE(feedRow);
    // The work row's changes are stored first, which leaves the feed's colour as the new change
    // when its folder refuses the write.
    ASSERT_TRUE(store()->saveChanges().isNull());
    feedRow->setColor(blue);
    // The subscribed folder refuses the write; the colour stays with the program and wins.
    EXPECT_FALSE(feedRow->saveChangesToEKStoreCommit(controller->eventKitStore(), true).isNull());
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The feed folder still says #00FF00, so this pass meets a colour that differs from the row's
    // and must not put green back.
    reconcile();
    ASSERT_TRUE(feedRow->color());
    EXPECT_TRUE(feedRow->color()->isEqualToColor(blue));
}

// A row read back from the database (after a restart, or made by another context) holds no
// calendar yet: its save writes the calendar it names, never a new folder.
TEST_F(MirrorTest, RowReadBackFromTheDatabaseWritesItsOwnFolder)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // Saved first because the reset below discards whatever has not reached the database.
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QString identifier = eventCalendarID(QStringLiteral("work"));
    // Rows fetched before the reset must not be used after it, so mirrorFor() fetches the row
    // anew.
    store()->managedObjectContext()->reset();

    KMCalCalendarEK *row = mirrorFor(identifier);
    ASSERT_TRUE(row);
    row->setValue(u"title", QStringLiteral("Office"));
    EXPECT_TRUE(row->saveChangesToEKStoreCommit(controller->eventKitStore(), true).isNull());
    EXPECT_EQ(fileText(work + QStringLiteral("/displayname")), QByteArray("Office"));
    // A save that took the row for a new calendar would leave a second folder beside "work".
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("work")});
    EXPECT_EQ(row->externalIdentifier(), identifier);
}

TEST_F(MirrorTest, RowMadeInTheProgramGetsAFolderAtItsFirstSave)
{
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // Inserted without the controller flag, unlike insertRow(), so the store's save also makes the
    // system calendar and sets the row's identifier.
    auto *row = dynamic_cast<KMCalCalendarEK *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendarEK")));
    ASSERT_TRUE(row);
    row->setValue(u"title", QStringLiteral("Trips"));
    row->setColor(km::Color::fromQColor(QColor(0, 128, 0)));
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_FALSE(row->externalIdentifier().isEmpty());
    // The test does not choose the new folder's name, so it asks the calendar for it instead of
    // deriving it from the title.
    const auto calendar = controller->eventKitStore()->calendarWithIdentifier(row->externalIdentifier());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(fileText(root() + QLatin1Char('/') + calendar->folderName() + QStringLiteral("/displayname")), QByteArray("Trips"));
    // The green value 128 is 80 in hexadecimal, hence #008000.
    EXPECT_EQ(fileText(root() + QLatin1Char('/') + calendar->folderName() + QStringLiteral("/color")), QByteArray("#008000"));
    reconcile();
    // The pass must match the new folder to the row that made it. Otherwise "Trips" would be
    // listed twice.
    EXPECT_EQ(mirrorTitles(), (QStringList{QStringLiteral("Trips"), QStringLiteral("Work")}));
}

} // namespace mirror_test
} // namespace km::eventkit::test
