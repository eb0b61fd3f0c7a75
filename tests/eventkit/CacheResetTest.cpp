// The system-calendars switch and the mirror reset: saved-filter links and the default calendar
// across an off-and-on cycle, resets asked back to back, removal of mirrored data by entity bits,
// and saved-filter files that cannot be used.
#include "EventKitFixture.h"

#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "platform/base/PropertyList.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace km::eventkit::test {
namespace cache_reset_test {

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using Defaults = KMCalCalendarStoreDefaultCalendars;

// Switches calendar support off and on, asks for resets and removes mirrored rows directly, then
// checks what is left in the store, in the shared defaults and in the saved-filter file. While
// support is off the mirrors are gone, so that file carries the links between filters and
// calendars, and a second defaults key carries the mirrored default calendar; switching on again
// uses up both. Resets run on the controller's queue and their results can reach the main context
// later, so the tests pump until a condition holds. Direct calls to the removal, restore and
// preserve steps are checked at once.
KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

km::Date utc(int month, int day)
{
    return km::Date::fromQDateTime(QDateTime(QDate(2027, month, day), QTime(0, 0), QTimeZone::utc()));
}

class CacheResetTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        // The folder is named in lower case and the calendar by the title as given, for example
        // alpha and Alpha; tests look calendars up by title.
        for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")})
            folders[name] = makeFolder(name.toLower(), name);
        // Only Alpha gets an event, so a fill of March 2027 yields exactly one event row.
        writeItem(folders[QStringLiteral("Alpha")], QStringLiteral("a"),
                  {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:a"), QStringLiteral("DTSTAMP:20270101T000000Z"),
                   QStringLiteral("SUMMARY:Standup"), QStringLiteral("DTSTART:20270310T100000Z"),
                   QStringLiteral("DTEND:20270310T110000Z"), QStringLiteral("END:VEVENT")});
    }
    void start()
    {
        startController();
        // Waits for all three calendars, so each folder must exist before this is called; with one
        // missing the condition would not be met.
        ASSERT_TRUE(pumpUntil([this] { return mirrorTitles().size() == 3; })) << mirrorTitles().join(',').toStdString();
    }
    // Gives null when no row has the title. Callers use the result unchecked, so they must ask for
    // a calendar that start() has waited for.
    KMCalCalendarEK *mirror(const QString &title)
    {
        for (const auto &row : EventKitController::fetchMirrors(store()))
            if (row->title() == title)
                return row.get();
        return nullptr;
    }
    // A failed insertion is recorded as a test failure and the values are skipped, since there is
    // no object to set them on.
    ObjectRef<> insert(const QString &entity, const QVariantMap &values = {})
    {
        ObjectRef<> object(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity));
        EXPECT_TRUE(object) << entity.toStdString();
        for (auto it = values.cbegin(); object && it != values.cend(); ++it)
            object->setValue(it.key(), it.value());
        return object;
    }
    // A saved filter linked to the mirrors of these titles.
    km::ostore::ObjectID filterOf(const QStringList &titles)
    {
        ObjectRef<> filter = insert(QStringLiteral("SavedFilter"));
        for (const QString &title : titles)
            filter->addToMany(u"eventCalendars", mirror(title));
        EXPECT_FALSE(store()->saveChanges());
        return filter->objectID();
    }
    // A filter that no longer exists gives the same empty list as one without links. Only a later
    // non-empty result shows that the filter itself survived.
    QStringList linkedTitles(const km::ostore::ObjectID &filter)
    {
        QStringList titles;
        ManagedObject *object = store()->objectWithID(filter);
        if (object)
            for (const ObjectRef<> &calendar : object->toMany(u"eventCalendars"))
                titles << calendar->value(u"title").toString();
        titles.sort();
        return titles;
    }
    qsizetype count(const QString &entity)
    {
        KMFetchRequest request(entity);
        return KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request).size();
    }
    // Takes both conditions: the flag covers a reset, the count any other work still on the queue.
    bool resetDone() { return !controller->isResettingCache() && controller->mainEventKitQueue().operationCount() == 0; }
    void setSwitch(bool on)
    {
        // Writing the default is the whole trigger: the controller is not called, it has to notice
        // the change itself.
        defaults()->setBoolForKey(on, EventKitController::kSupportOnKey);
        // Idle and off may hold before the switch's reset started (a controller still starting is
        // off too): off is reached once the mirrored calendars are gone.
        ASSERT_TRUE(pumpUntil([&] { return resetDone() && controller->enabledEvents() == on && (on || mirrorTitles().isEmpty()); }));
        // Leaves the event loop another 0.3 s for work delivered after the condition first held.
        pumpFor(0.3);
    }
    void writeSavedFilterFile(const QByteArray &bytes) { writeFile(EventKitController::savedCalendarInfoPath(), bytes); }

    // Folder paths by calendar title. The switch test takes an entry out when it deletes the
    // folder, and a missing Beta tells it to make that folder again.
    QHash<QString, QString> folders;
};

TEST_F(CacheResetTest, SwitchOffAndOnKeepsFilterLinksAndTheDefaultCalendar)
{
    struct Case {
        const char *name;
        QString deletedWhileOff;
        QStringList linksAfter;
    };
    const QList<Case> cases = {
        {"nothing deleted", {}, {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        {"a linked calendar deleted while off", QStringLiteral("Beta"), {QStringLiteral("Alpha")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have deleted Beta, and start() needs all three calendars.
        if (!folders.contains(QStringLiteral("Beta")))
            folders[QStringLiteral("Beta")] = makeFolder(QStringLiteral("beta"), QStringLiteral("Beta"));
        start();
        const km::ostore::ObjectID filter = filterOf({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        // A second filter with a different link shows that links return to the filter they came
        // from. Gamma is deleted in neither case, so this link and the default calendar must come
        // back in both.
        const km::ostore::ObjectID other = filterOf({QStringLiteral("Gamma")});
        const QUrl defaultURL = mirror(QStringLiteral("Gamma"))->objectURI();
        defaults()->setURLForKey(defaultURL, Defaults::kDefaultCalendarKey);

        setSwitch(false);
        // The mirrors and their links go with the removal, once the main context has merged its save.
        EXPECT_TRUE(pumpUntil([&] { return mirrorTitles().isEmpty(); })) << mirrorTitles().join(u',').toStdString();
        EXPECT_TRUE(pumpUntil([&] { return linkedTitles(filter).isEmpty(); }))
            << linkedTitles(filter).join(u',').toStdString();
        EXPECT_TRUE(QFileInfo::exists(EventKitController::savedCalendarInfoPath()));
        // The default fell back to a calendar of the program's own.
        EXPECT_TRUE(pumpUntil([] { return !defaults()->URLForKey(Defaults::kDefaultCalendarKey).isEmpty(); }));
        EXPECT_FALSE(Defaults::isObjectIDForAnEKCalendar(defaults()->URLForKey(Defaults::kDefaultCalendarKey)));
        // The mirrored default is set aside under its own key while support is off, to be put back
        // later.
        EXPECT_EQ(defaults()->URLForKey(EventKitController::kDefaultEventKitCalendarKey), defaultURL);

        if (!c.deletedWhileOff.isEmpty()) {
            // take() gives the path and drops the entry in one step. The folder goes while support
            // is off, so the saved file still names a calendar that will not return.
            ASSERT_TRUE(QDir(folders.take(c.deletedWhileOff)).removeRecursively());
            rescan();
        }
        // Switching on mirrors the folders again and then applies the saved links. In the second
        // case Alpha and Beta were saved, but only Alpha can be linked.
        setSwitch(true);
        EXPECT_TRUE(pumpUntil([] { return !QFileInfo::exists(EventKitController::savedCalendarInfoPath()); }));
        EXPECT_TRUE(pumpUntil([&] { return linkedTitles(filter) == c.linksAfter; }))
            << linkedTitles(filter).join(u',').toStdString();
        EXPECT_TRUE(pumpUntil([&] { return linkedTitles(other) == QStringList{QStringLiteral("Gamma")}; }))
            << linkedTitles(other).join(u',').toStdString();
        // Compared with the URL read before the switch went off, although the mirrors were removed
        // in between.
        EXPECT_EQ(defaults()->URLForKey(Defaults::kDefaultCalendarKey), defaultURL);
        EXPECT_FALSE(defaults()->objectForKey(EventKitController::kDefaultEventKitCalendarKey).isValid());
        // The next case starts a controller of its own. The store stays, with this case's filters
        // in it, so each case makes new filters and looks at those only.
        controller.reset();
    }
}

TEST_F(CacheResetTest, ResetsAskedBackToBackRunOnce)
{
    start();
    // Gives the window a value, so that finding no minimum date afterwards can be put down to the
    // reset.
    controller->setMinCacheDateMaxCacheDate(utc(3, 1), utc(3, 31));
    // With the queue suspended, requests pile up without running and can be counted.
    controller->mainEventKitQueue().setSuspended(true);
    // Work left over from the start may still be queued, so the test compares with this count
    // instead of assuming zero.
    const int queued = controller->mainEventKitQueue().operationCount();
    controller->refreshEventKitStore();
    controller->refreshEventKitStore();
    EXPECT_EQ(controller->mainEventKitQueue().operationCount(), queued + 1);
    EXPECT_TRUE(controller->isResettingCache());
    // Read while the queue is still suspended, so the reset cannot have raised it yet; two
    // requests must then raise it by one only.
    const int reconciled = controller->reconciliationCount();
    controller->mainEventKitQueue().setSuspended(false);
    ASSERT_TRUE(pumpUntil([&] { return resetDone(); }));
    EXPECT_EQ(controller->reconciliationCount(), reconciled + 1);
    EXPECT_FALSE(controller->minCacheDate());
    EXPECT_EQ(mirrorTitles().size(), 3);

    // Once it ran, the next one is queued again.
    controller->mainEventKitQueue().setSuspended(true);
    controller->refreshEventKitStore();
    // The count can be exactly 1 here because resetDone() has just required an empty queue.
    EXPECT_EQ(controller->mainEventKitQueue().operationCount(), 1);
    controller->mainEventKitQueue().setSuspended(false);
    ASSERT_TRUE(pumpUntil([&] { return resetDone(); }));
}

TEST_F(CacheResetTest, RemovalByEntityBits)
{
    // The table shows what the bits select: 1 removes the calendars and events, 2 the reminder
    // list with its task, and 3 both. The task template outlives its list in every case and moves
    // to the inbox when the list goes.
    struct Case {
        int bits;
        bool withController;
        qsizetype mirrors, eventMirrors;
        // The window's dates follow bit 1 and the last reminder fetch date follows bit 2, so each
        // is lost only together with the rows it describes.
        bool listKept, taskKept, templateInInbox, windowKept, fetchDateKept;
    };
    // Rows before: 3 mirrors, 1 event mirror without a calendar, 1 reminder list holding a task and a
    // task template.
    const QList<Case> cases = {
        {1, true, 0, 0, true, true, false, false, true},
        {1, false, 0, 0, true, true, false, false, true},
        {2, true, 3, 1, false, false, true, true, false},
        {3, true, 0, 0, false, false, true, false, false},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << (c.withController ? "" : " without controller"));
        // Brings back the mirrors that the previous case removed.
        controller->_updateEKCalendarCacheUsingStore(store());
        ASSERT_EQ(mirrorTitles().size(), 3);
        // Without this the range could count as cached already, and the fill would then insert no
        // event.
        controller->clearCacheDates();
        controller->updateCacheToIncludeDataFrom(utc(3, 1), utc(3, 31), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return resetDone() && count(QStringLiteral("KMCalEventEK")) == 1; }));
        // An event mirror that lost its calendar is mirrored data all the same.
        KMFetchRequest events(QStringLiteral("KMCalEventEK"));
        KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &events).first()->setToOne(u"calendar", nullptr);
        ObjectRef<> list = insert(QStringLiteral("KMProjectEK"), {{QStringLiteral("title"), QStringLiteral("Errands")}});
        ObjectRef<> task = insert(QStringLiteral("KMCalTask"), {{QStringLiteral("title"), QStringLiteral("Milk")}});
        ObjectRef<> pattern = insert(QStringLiteral("KMCalTaskTemplate"), {{QStringLiteral("title"), QStringLiteral("Weekly")}});
        list->addToMany(u"tasks", task.get());
        list->addToMany(u"tasks", pattern.get());
        ASSERT_FALSE(store()->saveChanges());
        defaults()->setObjectForKey(QVariant::fromValue(utc(3, 2)), EventKitController::kReminderLastCompletedFetchKey);
        // Only the IDs are kept, so that the checks can ask the store afresh whether each row
        // still exists.
        const km::ostore::ObjectID listID = list->objectID(), taskID = task->objectID(), patternID = pattern->objectID();
        // Lets go of the test's own references before the removal, so that it does not hold on to
        // objects about to be deleted.
        list = task = pattern = nullptr;

        // Both branches run the same removal by bits; the static form is given a null controller
        // and must leave the same result, as the first two table rows show.
        if (c.withController)
            controller->RemoveAllCacheObjectsInKMCacheForEntityTypeStore(c.bits, store());
        else
            EventKitController::RemoveAllCacheObjectsInKMCacheForEntityTypeStore(c.bits, store(), nullptr);

        EXPECT_EQ(count(QStringLiteral("KMCalCalendarEK")), c.mirrors);
        EXPECT_EQ(count(QStringLiteral("KMCalEventEK")), c.eventMirrors);
        EXPECT_EQ(store()->objectWithID(listID) != nullptr, c.listKept);
        EXPECT_EQ(store()->objectWithID(taskID) != nullptr, c.taskKept);
        ManagedObject *kept = store()->objectWithID(patternID);
        // The template must survive whatever the bits; the assertion is fatal because the next
        // line dereferences it.
        ASSERT_TRUE(kept);
        const ManagedObject *project = kept->toOne(u"project");
        // With bit 1 alone the template still belongs to Errands, so this is false; with bit 2 its
        // project must be the inbox. No project at all counts as false too.
        EXPECT_EQ(project && project->value(u"title").toString() == KMProject::kInboxTitle, c.templateInInbox);
        const QVariantMap metadata = KMCalCalendarStore::Metadata().value_or(QVariantMap());
        // The two ends of the window must stay or go together.
        EXPECT_EQ(metadata.contains(KMDataModel::kMinEKCacheDateKey), c.windowKept);
        EXPECT_EQ(metadata.contains(KMDataModel::kEKCacheDateKey), c.windowKept);
        EXPECT_EQ(defaults()->objectForKey(EventKitController::kReminderLastCompletedFetchKey).isValid(), c.fetchDateKept);
        // The removal must not leave the store marked as being in a calendar operation.
        EXPECT_FALSE(store()->isEventKitControllerOperation());
        EXPECT_FALSE(store()->syncAccountsToIgnoreObjectIds()) << "the store tracks changes for sync again";

        // Back to no reminder rows for the next case.
        EventKitController::RemoveAllCacheObjectsInKMCacheForEntityTypeStore(3, store(), controller.get());
        // The template survives even bits 3, so it has to be deleted by hand.
        store()->managedObjectContext()->deleteObject(store()->objectWithID(patternID));
        ASSERT_FALSE(store()->saveChanges());
    }
}

TEST_F(CacheResetTest, UnusableSavedFilterFilesRestoreNothingAndGo)
{
    struct Case {
        const char *name;
            // Builds the file from a calendar identifier and a filter URI. The well-formed shape
            // is a dictionary from calendar identifier to a list of filter URIs, and each refused
            // case departs from that or from the size limit.
            std::function<QByteArray(const QString &alphaID, const QString &filterURI)> bytes;
        bool linked;
    };
    const auto plist = [](const QVariant &root) { return km::PropertyList::toXml(root); };
    start();
    const QString alphaID = mirror(QStringLiteral("Alpha"))->externalIdentifier();
    // An object URI of this database that names no saved filter.
    const QString alphaURI = mirror(QStringLiteral("Alpha"))->objectID().uriString();
    // Starts without links, so a link to Alpha can only have come from the file.
    const km::ostore::ObjectID filter = filterOf({});
    const QString filterURI = filter.uriString();
    const QList<Case> cases = {
        {"well-formed", [&](const QString &id, const QString &uri) { return plist(QVariantMap{{id, QVariantList{uri}}}); }, true},
        {"unknown calendar and foreign URIs dropped",
         [&](const QString &id, const QString &uri) {
             // Of the five URIs under Alpha only the first names a saved filter of this store. The
             // other four are dropped one by one, and the good link is still restored.
             return plist(QVariantMap{{QStringLiteral("no-such-calendar"), QVariantList{uri}},
                                      {id, QVariantList{uri, QStringLiteral("file:///etc/passwd"),
                                                        QStringLiteral("x-coredata://other-store/SavedFilter/p1"),
                                                        uri + QStringLiteral("99"), alphaURI}}});
         },
         true},
        {"not a property list", [](const QString &, const QString &) { return QByteArray("{\"a\": [1]}"); }, false},
        {"an array at the top", [&](const QString &, const QString &uri) { return plist(QVariantList{uri}); }, false},
        {"a string in place of the list",
         [&](const QString &id, const QString &uri) { return plist(QVariantMap{{id, uri}}); }, false},
        {"a number in the list",
         [&](const QString &id, const QString &uri) { return plist(QVariantMap{{id, QVariantList{uri, qint64(7)}}}); },
         false},
        {"larger than the limit",
         [&](const QString &id, const QString &uri) {
             // Repeats a valid URI, so that size alone can be the reason for refusal. The loop
             // counts only the URIs' characters: at 40 each, 1000 entries count as 40000, and the
             // XML around them comes on top. It needs a non-empty URI to end.
             QVariantList many{uri};
             while (many.size() * uri.size() < EventKitController::kSavedFilterInfoMaximumBytes)
                 many << uri;
             return plist(QVariantMap{{id, many}});
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSavedFilterFile(c.bytes(alphaID, filterURI));
        controller->restoreEKCalendarRelationshipsIfNecessaryUsingStore(store());
        // The file goes whether it was used or refused, so a bad one is not read again.
        EXPECT_FALSE(QFileInfo::exists(EventKitController::savedCalendarInfoPath()));
        EXPECT_EQ(linkedTitles(filter), c.linked ? QStringList{QStringLiteral("Alpha")} : QStringList());
        // Unlinks the filter, or a link restored in this case would show up in the next.
        store()->objectWithID(filter)->setToMany(u"eventCalendars", {});
        ASSERT_FALSE(store()->saveChanges());
    }
}

TEST_F(CacheResetTest, StartingWithTheSwitchOffRemovesMirrorsLeftBehind)
{
    start();
    // Destroys the controller with support still on, which leaves its mirrors in the store. The
    // switch is then turned off while no controller exists to react, so the new one has to find
    // and remove them at its start.
    controller.reset();
    defaults()->setBoolForKey(false, EventKitController::kSupportOnKey);
    startController();
    EXPECT_TRUE(pumpUntil([&] { return mirrorTitles().isEmpty() && resetDone(); }));
}

TEST_F(CacheResetTest, PreserveLeavesAWaitingFileAsItIs)
{
    start();
    // Gives the call something it could save; without a linked filter an unchanged file would
    // prove little.
    filterOf({QStringLiteral("Alpha")});
    // The key matches no calendar here, so this content cannot be mistaken for a newly written
    // file.
    const QByteArray waiting = km::PropertyList::toXml(QVariantMap{{QStringLiteral("earlier"), QVariantList{}}});
    writeSavedFilterFile(waiting);
    controller->preserveEKCalendarRelationships();
    QFile file(EventKitController::savedCalendarInfoPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), waiting);
}

} // namespace cache_reset_test
} // namespace km::eventkit::test
