// Reminder lists as projects: reconciliation with the ignore list, renamed lists, title and colour
// of the mirrors, their write-back hooks, lookups, and the import of one list into a project.
#include "ReminderFixture.h"

#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMProject.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace reminder_lists_test {

KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

class ReminderListsTest : public ReminderFixture {
protected:
    // Sorted, so that comparisons do not depend on the order in which the dictionary yields its
    // rows.
    QStringList projectTitles()
    {
        QStringList titles;
        for (const auto &row : controller->projectDictionaryUsingStore(store()))
            titles << row->title();
        titles.sort();
        return titles;
    }
    // Looks the identifier up by title, because tests name lists by title while settings and
    // mirrors use identifiers. The first match wins, so titles should be unique.
    QString listID(const QString &title)
    {
        for (const auto &list : controller->allReminderCalendars())
            if (list->title() == title)
                return list->calendarIdentifier();
        return {};
    }
    // The tree is re-read first, then the projects are matched against the lists found. The other
    // way round, a change on disk would be missed until the next call.
    void reconcile()
    {
        controller->eventKitReminderStore()->refreshSourcesIfNecessary();
        controller->_updateEKProjectsCacheUsingStore(store());
    }
};

TEST_F(ReminderListsTest, IgnoreListAndFilter)
{
    makeListFolder(QStringLiteral("home"), QStringLiteral("Home"));
    startReminders();
    // No value means no restriction, which is different from a filter that names lists.
    EXPECT_FALSE(controller->ekReminderCalendarsFilter().has_value());
    EXPECT_EQ(projectTitles(), (QStringList{QStringLiteral("Home"), QStringLiteral("Tasks")}));

    // One list ignored loses its mirror and leaves the filter.
    defaults()->setObjectForKey(QVariantList{listID(QStringLiteral("Home"))}, EventKitController::kReminderListsToIgnoreKey);
    reconcile();
    EXPECT_EQ(projectTitles(), (QStringList{QStringLiteral("Tasks")}));
    ASSERT_TRUE(controller->ekReminderCalendarsFilter().has_value());
    // The filter names the lists that stay, not the ignored ones: of two lists one is ignored, so
    // one entry is left.
    EXPECT_EQ(controller->ekReminderCalendarsFilter()->size(), 1);

    // Every list ignored: the setting goes and every list is mirrored.
    defaults()->setObjectForKey(QVariantList{listID(QStringLiteral("Home")), listID(QStringLiteral("Tasks"))},
                                EventKitController::kReminderListsToIgnoreKey);
    reconcile();
    EXPECT_FALSE(defaults()->objectForKey(EventKitController::kReminderListsToIgnoreKey).isValid());
    EXPECT_EQ(projectTitles(), (QStringList{QStringLiteral("Home"), QStringLiteral("Tasks")}));
}

TEST_F(ReminderListsTest, RenamedListKeepsItsProject)
{
    startReminders();
    KMProjectEK *before = controller->projectDictionaryUsingStore(store()).value(listID(QStringLiteral("Tasks"))).get();
    ASSERT_TRUE(before);
    // The object ID is taken before the rename. It tells an updated row from one deleted and made
    // anew, which the title alone could not.
    const auto id = before->objectID();
    // Only the displayname file changes. The folder, and with it the list's identity, stays the
    // same.
    writeFile(folder() + QStringLiteral("/displayname"), "Chores");
    reconcile();
    const auto rows = controller->projectDictionaryUsingStore(store());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.begin().value()->objectID(), id);
    EXPECT_EQ(rows.begin().value()->title(), QStringLiteral("Chores"));
}

TEST_F(ReminderListsTest, TitleAndColourOfTheMirror)
{
    makeListFolder(QStringLiteral("blank"), QString(), QStringLiteral("#000000"));
    makeListFolder(QStringLiteral("red"), QStringLiteral("Red"), QStringLiteral("#FF0000"));
    startReminders();
    const auto rows = controller->projectDictionaryUsingStore(store());
    // Keyed by folder name, because the list "blank" was given no display name it could be found
    // by.
    QHash<QString, KMProjectEK *> byFolder;
    for (const auto &list : controller->allReminderCalendars())
        byFolder.insert(list->folderName(), rows.value(list->calendarIdentifier()).get());
    ASSERT_TRUE(byFolder.value(QStringLiteral("blank")) && byFolder.value(QStringLiteral("red")));
    // A list coloured #000000 gets a mirror without a colour, while #FF0000 is carried over as it
    // is.
    EXPECT_FALSE(byFolder.value(QStringLiteral("blank"))->itemColor());
    ASSERT_TRUE(byFolder.value(QStringLiteral("red"))->itemColor());
    EXPECT_EQ(byFolder.value(QStringLiteral("red"))->itemColor()->toQColor(), QColor(Qt::red));
    EXPECT_EQ(byFolder.value(QStringLiteral("red"))->value(u"externalTypeInteger").toLongLong(), KMProject::TasksOnly);
    // A mirror just read from its list agrees with it. If it did not, every reconciliation would
    // find something to update.
    EXPECT_FALSE(byFolder.value(QStringLiteral("red"))->_coreDataPropertiesNeedUpdating());
    // Lookups by list and by the mirror's URI find the same row.
    KMProjectEK *red = byFolder.value(QStringLiteral("red"));
    EXPECT_EQ(controller->kmProjectWithObjectURIUsingStore(red->objectURI(), store()), red);
    EXPECT_EQ(controller->kmProjectWithEKCalendarUsingStore(red->ekCalendar(), store()), red);
}

TEST_F(ReminderListsTest, DefaultListOnlyWhileEnabled)
{
    // Starts with access to reminders neither granted nor refused, which already counts as not
    // enabled: there must be no default project yet.
    startController(unansweredReminders());
    EXPECT_FALSE(controller->enabledReminders());
    EXPECT_EQ(controller->defaultEKProjectUsingStore(store()), nullptr);
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    KMProjectEK *standard = controller->defaultEKProjectUsingStore(store());
    ASSERT_TRUE(standard);
    // The mirror and its list are tied by this identifier, so equality proves that the project
    // stands for the event store's own default list.
    EXPECT_EQ(standard->value(u"externalIdentifier").toString(),
              controller->eventKitReminderStore()->defaultCalendarForNewReminders()->calendarIdentifier());
}

TEST_F(ReminderListsTest, EditsGoBackOnlyForTitleAndColourAndWaitForAccess)
{
    startController(unansweredReminders());
    ASSERT_FALSE(controller->ekReminderAuthorizationCheckComplete());
    controller->projectDictionaryUsingStore(store());
    KMProjectEK *row = controller->projectDictionaryUsingStore(store()).begin().value().get();
    ASSERT_TRUE(row);
    // The field held is by how much the number of waiting reminder changes grows. Setting the
    // sequence number concerns only the local row and adds 0; a new title has to reach the list
    // and adds 1.
    const struct {
        const char *what;
        const char16_t *key;
        QVariant value;
        int held;
    } cases[] = {
        {"notes-like field", u"sequence", QVariant(qlonglong(7)), 0},
        {"title", u"title", QVariant(QStringLiteral("Renamed")), 1},
    };
    for (const auto &c : cases) {
        // Taken anew for each case, since nothing empties the queue while access is unanswered and
        // the counts add up.
        const int before = controller->pendingReminderCount();
        row->setValue(c.key, c.value);
        // saveChanges returns an error object, so false here means that the save went through.
        EXPECT_FALSE(store()->saveChanges()) << c.what;
        EXPECT_EQ(controller->pendingReminderCount() - before, c.held) << c.what;
    }
    // A save asked for before access is known is held, not lost.
    const int before = controller->pendingReminderCount();
    // No error is reported although nothing could be written yet. The growing count is the only
    // sign that the change is waiting.
    EXPECT_FALSE(row->saveChangesToEKStoreCommit(controller->eventKitReminderStore(), true));
    EXPECT_EQ(controller->pendingReminderCount(), before + 1);
}

TEST_F(ReminderListsTest, NewProjectBecomesAList)
{
    startReminders();
    // Marks the work as the controller's own, so that the list comes from the explicit call below
    // and not from the store's write-back.
    store()->setIsEventKitControllerOperation(true);
    auto *row = dynamic_cast<KMProjectEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), KMProjectEK::kEntityName));
    ASSERT_TRUE(row);
    row->setValue(u"title", QStringLiteral("Errands"));
    EXPECT_FALSE(row->saveChangesToEKStoreCommit(controller->eventKitReminderStore(), true));
    store()->setIsEventKitControllerOperation(false);
    // The new row had no identifier. The call creates the list and writes the list's identifier
    // into the row, which ties the two together.
    const QString identifier = row->value(u"externalIdentifier").toString();
    ASSERT_FALSE(identifier.isEmpty());
    // Re-reads the tree, so that the title checked below is the one found after a refresh.
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    const auto list = controller->eventKitReminderStore()->calendarWithIdentifier(identifier);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Errands"));
}

TEST_F(ReminderListsTest, ImportMovesTheListsTasks)
{
    startReminders();
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:One")});
    writeTodo(QStringLiteral("b"), {QStringLiteral("SUMMARY:Two")});
    KMCalTask *one = mirrorTask(reminder(QStringLiteral("a")));
    KMCalTask *two = mirrorTask(reminder(QStringLiteral("b")));
    ASSERT_TRUE(one && two);
    // The mirrors are saved as the controller's own rows, so their reminders are not written back.
    // The target project further down is saved with the flag off, like one made by the user.
    store()->setIsEventKitControllerOperation(true);
    ASSERT_FALSE(store()->saveChanges());
    store()->setIsEventKitControllerOperation(false);
    KMProject *list = one->project();
    ASSERT_TRUE(list);
    auto *target = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMProject")));
    ASSERT_TRUE(target);
    target->setValue(u"title", QStringLiteral("Home"));
    ASSERT_FALSE(store()->saveChanges());

    // -1 stands for "not finished", so that an import that ends with 0 tasks moved would still end
    // the wait and fail on the count.
    int moved = -1;
    controller->setImportFinishedForTesting([&moved](int n) { moved = n; });
    // The two cases that must not start come first. The import that does start goes on after the
    // call returns, so nothing may overwrite the two settings after it. "P|garbage" shows that a
    // source which is set but cannot be read as an identifier is refused as well.
    const struct {
        const char *what;
        QString from, to;
        bool started;
    } cases[] = {
        {"nothing set", QString(), QString(), false},
        {"malformed source", QStringLiteral("P|garbage"), AlmanderID::AlmanderIDFromObject(target).stringValue(), false},
        {"both set", AlmanderID::AlmanderIDFromObject(list).stringValue(), AlmanderID::AlmanderIDFromObject(target).stringValue(), true},
    };
    for (const auto &c : cases) {
        defaults()->setObjectForKey(c.from, EventKitController::kConvertFromReminderListKey);
        defaults()->setObjectForKey(c.to, EventKitController::kConvertToSyncAccountKey);
        EXPECT_EQ(controller->importAllRemindersIntoAlmanderProjectNow(), c.started) << c.what;
    }
    // The import answers through the callback later, so the test has to keep events running until
    // the number arrives.
    ASSERT_TRUE(pumpUntil([&] { return moved >= 0; }));
    EXPECT_EQ(moved, 2);
    // The rows were loaded before the import. They are refreshed so that project() gives the saved
    // state and not the one held in memory.
    store()->managedObjectContext()->refresh(one, true);
    store()->managedObjectContext()->refresh(two, true);
    EXPECT_EQ(one->project(), target);
    EXPECT_EQ(two->project(), target);
}

TEST_F(ReminderListsTest, TemporaryMirrorsByIdentifier)
{
    startReminders();
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("Buy milk")});
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    KMCalTask *task = mirrorTask(reminderTitled(QStringLiteral("Buy milk")));
    KMProjectEK *list = controller->projectDictionaryUsingStore(store()).value(listID(QStringLiteral("Tasks"))).get();
    ASSERT_TRUE(task && list);
    const AlmanderID taskID = AlmanderID::AlmanderIDFromObject(task);
    const AlmanderID listIdentifier = AlmanderID::AlmanderIDFromObject(list);

    auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    // The identifier was made from a row of the default store, but the object is asked for in the
    // temporary one. It has to be a new object with the same contents, which is why the pointers
    // must differ.
    auto *copy = dynamic_cast<KMCalTask *>(controller->ekObjectWithIdentifier(taskID, temporary.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, task);
    EXPECT_EQ(copy->title(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(copy->isEKReminder());
    auto *listCopy = dynamic_cast<KMProjectEK *>(controller->ekObjectWithIdentifier(listIdentifier, temporary.get()));
    ASSERT_TRUE(listCopy);
    EXPECT_NE(listCopy, list);
    EXPECT_EQ(listCopy->title(), QStringLiteral("Tasks"));

    // A reminder whose file is gone names nothing.
    for (const QFileInfo &file : QDir(folder()).entryInfoList({QStringLiteral("*.ics")}, QDir::Files)) {
        QFile f(file.filePath());
        // The file is recognised by its contents, again because its name is not known.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("SUMMARY:Buy milk"))
            QFile::remove(file.filePath());
    }
    // Until the re-read the event store may still know the reminder, although its file is gone.
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
    // The temporary store has already given out a copy for this identifier. The answer must still
    // be null, so the lookup has to go back to the reminder and not to the earlier copy.
    EXPECT_EQ(controller->ekObjectWithIdentifier(taskID, temporary.get()), nullptr);
}

} // namespace reminder_lists_test
} // namespace km::eventkit::test
