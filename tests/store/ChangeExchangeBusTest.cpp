// The change exchange between two processes on the test bus: the helper's default store with its
// link, and the stand-in main application writing the same database file.
#include "BuildConfig.h"
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ipc/WireNames.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLink.h"
#include "support/StoreTest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace km::ostore;
using km::test::FakeMainApp;
using km::test::waitUntil;

namespace {

const QString kTag = QStringLiteral("KMTag");
const QString kProcess = QString::fromLatin1(km::ipc::member::ProcessWithChangeDictionary);

class ChangeExchangeBusTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        km::test::StoreTest::SetUp();
        static int counter = 0;
        // QtDBus hands back the existing connection when a name is reused, so the counter gives
        // each fixture a name of its own: km-exchange-test-1, then km-exchange-test-2.
        m_connectionName = QStringLiteral("km-exchange-test-%1").arg(++counter);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        link = std::make_unique<KMDistributedController>(bus);
        link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        // Listening comes before main.start, so that the helper can answer the version call made
        // further down.
        ASSERT_TRUE(link->setupXPCListener());
        storeLink = KMCalCalendarStoreLink::install(link.get());
        changedToken = km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, store(), [this](const km::Notification &n) {
                changed << n;
                changedAt << clock.elapsed();
            });
        ASSERT_TRUE(main.start(FakeMainApp::databaseOptions(KMCalCalendarStore::coreDataStoreURL())));
        ASSERT_EQ(main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::GetVersionInfo)).error, QString());
        ASSERT_EQ(link->xpcConnection(), main.uniqueName());
        // changedAt and the times read in the tests count from this one start.
        clock.start();
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it is removed before the objects around it are
        // torn down.
        km::NotificationCenter::defaultCenter().removeObserver(changedToken);
        main.quit();
        // The store link was installed with a raw pointer to the controller, so it is uninstalled
        // while the controller still exists.
        KMCalCalendarStoreLink::install(nullptr);
        if (link)
            link.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        // The delay is set through a static function and outlives the fixture. Without this line a
        // test that shortens it to 0.05 would change the timing of the next one.
        KMCalCalendarStore::setCoalescingDelayForTesting(KMCalCalendarStore::kDefaultCoalescingDelay);
        km::test::StoreTest::TearDown();
    }

    Context *context() { return store()->managedObjectContext(); }
    // The change dictionaries the stand-in received.
    QList<QVariantMap> receivedDictionaries()
    {
        QList<QVariantMap> out;
        for (const QJsonValue &entry : main.received())
            if (entry.toObject().value(QStringLiteral("member")).toString() == kProcess)
                out << entry.toObject().value(QStringLiteral("args")).toArray().at(0).toObject().toVariantMap();
        return out;
    }
    static QStringList urisOf(const ObjectList &objects)
    {
        // Keeps the order of the objects, which lets callers compare the result directly with a
        // list from a dictionary.
        QStringList uris;
        for (const auto &o : objects)
            uris << o->objectID().uriString();
        return uris;
    }

    QDBusConnection bus{QString()};
    std::unique_ptr<KMDistributedController> link;
    std::shared_ptr<KMCalCalendarStoreLink> storeLink;
    FakeMainApp main;
    QElapsedTimer clock;
    QList<km::Notification> changed;
    QList<qint64> changedAt;
    km::NotificationCenter::Token changedToken = 0;

private:
    QString m_connectionName;
};

TEST_F(ChangeExchangeBusTest, SavesReachTheMainApplicationAsOneDictionaryEach)
{
    struct Case {
        const char *name;
        int rows;
        QString entity;
        bool sent, reloadAll;
    };
    // The limit lies between the first two rows: 50 inserted objects are still listed by URI, 51
    // are replaced by the reload flag. Two events of the system-calendar entity send nothing.
    const Case cases[] = {
        {"fifty tags", 50, kTag, true, false},
        {"fifty-one tags", 51, kTag, true, true},
        {"system-calendar events only", 2, QStringLiteral("KMCalEventEK"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = receivedDictionaries().size();
        ObjectList made;
        for (int i = 0; i < c.rows; ++i)
            made << context()->insert(c.entity);
        ASSERT_TRUE(store()->saveChanges().isNull());
        if (!c.sent) {
            // A later save's dictionary arrives; none came before it.
            ObjectList marker{context()->insert(kTag)};
            ASSERT_TRUE(store()->saveChanges().isNull());
            ASSERT_TRUE(waitUntil([&] { return receivedDictionaries().size() > before; }));
            // Had the system events been sent, their dictionary would sit at this index and its
            // URIs would differ from the marker's.
            EXPECT_EQ(receivedDictionaries().value(before).value(NSInsertedObjectsKey).toStringList(), urisOf(marker));
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return receivedDictionaries().size() > before; }));
        const QVariantMap d = receivedDictionaries().value(before);
        EXPECT_EQ(d.value(QStringLiteral("bundleID")).toString(), QStringLiteral(ALMANDER_HELPER_BUNDLE_ID));
        if (c.reloadAll) {
            EXPECT_EQ(d.value(QStringLiteral("ReloadAllOfType")), QVariant(true));
            // The two entries are the bundle ID and the flag, so no URI list travels along with a
            // full reload.
            EXPECT_EQ(d.size(), 2);
            continue;
        }
        // URIs are parsed back to object IDs and compared as sets: they have to name the 50 saved
        // rows, in whatever order the save listed them.
        QSet<ObjectID> parsed, expected;
        for (const QString &uri : d.value(NSInsertedObjectsKey).toStringList())
            parsed << context()->coordinator()->objectIDForURIString(uri);
        for (const auto &o : made)
            expected << o->objectID();
        EXPECT_EQ(parsed, expected);
    }
}

// Rows deleted by a save on another thread reach the main application by their URIs.
TEST_F(ChangeExchangeBusTest, RowsDeletedInTheBackgroundReachTheMainApplication)
{
    ObjectList made{context()->insert(kTag), context()->insert(kTag)};
    ASSERT_TRUE(store()->saveChanges().isNull());
    // URIs and IDs are taken while the rows still exist. The block below looks the objects up
    // again by ID in the store it is given instead of using the objects of this context.
    const QStringList uris = urisOf(made);
    const QList<ObjectID> ids{made[0]->objectID(), made[1]->objectID()};
    // Waits for the dictionary of the insertion first. Otherwise it could arrive after the size is
    // taken and be read as the one for the deletion.
    ASSERT_TRUE(waitUntil([&] { return !receivedDictionaries().isEmpty(); }));
    const auto before = receivedDictionaries().size();
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const ObjectID &id : ids)
            s->managedObjectContext()->deleteObject(s->objectWithID(id));
        EXPECT_TRUE(s->saveChanges().isNull());
    });
    ASSERT_TRUE(waitUntil([&] { return receivedDictionaries().size() > before; }));
    const QVariantMap d = receivedDictionaries().value(before);
    EXPECT_EQ(d.value(NSDeletedObjectsKey).toStringList(), uris);
    EXPECT_FALSE(d.contains(NSInsertedObjectsKey));
}

// Checks that a second dictionary restarts the delay. With sends at about 0 and 500 ms, a timer
// left running from the first would fire near 1000 ms, only 500 ms after the second; a restarted
// one fires near 1500 ms.
TEST_F(ChangeExchangeBusTest, DictionariesHalfASecondApartAreAppliedOnceASecondAfterTheLast)
{
    // The delay as shipped.
    const auto first = main.writeAndSend(kTag, 10);
    ASSERT_EQ(first.error, QString());
    QThread::msleep(500);
    drainMainQueue();
    const auto second = main.writeAndSend(kTag, 10);
    ASSERT_EQ(second.error, QString());
    const qint64 secondSent = clock.elapsed();
    const auto sentBefore = receivedDictionaries().size();

    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    // Leaves time for a second notification to show up, so that a count of one means both
    // dictionaries were applied together.
    QThread::msleep(300);
    drainMainQueue();
    ASSERT_EQ(changed.size(), 1);
    // secondSent is read after the send has returned, when the delay may already be running; 950
    // instead of 1000 allows for that gap.
    EXPECT_GE(changedAt[0] - secondSent, 950) << "not before a second after the second dictionary";
    QStringList inserted;
    for (const auto &o : changed[0].userInfo.value(NSInsertedObjectsKey).value<ObjectList>())
        inserted << o->objectID().uriString();
    // The merged list keeps arrival order: the ten URIs of the first send, then the ten of the
    // second.
    EXPECT_EQ(inserted, first.changes.value(NSInsertedObjectsKey).toStringList()
                            + second.changes.value(NSInsertedObjectsKey).toStringList());
    EXPECT_EQ(receivedDictionaries().size(), sentBefore) << "nothing comes back";
}

// Takes three saved tags through one refused and one accepted call. Tag 0 is updated, tag 1
// deleted and tag 2 named only by the stranger, so each outcome shows on a different object.
TEST_F(ChangeExchangeBusTest, WrittenRowsAreAppliedAndStrangersRefused)
{
    KMCalCalendarStore::setCoalescingDelayForTesting(0.05);
    ObjectList tags;
    for (int i = 0; i < 3; ++i) {
        tags << context()->insert(kTag);
        tags.last()->setValue(u"title", QStringLiteral("mine %1").arg(i));
    }
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_TRUE(waitUntil([&] { return !receivedDictionaries().isEmpty(); }));
    // The save's own notification has to be delivered before the list is cleared, or it would
    // later be taken for an applied change.
    drainMainQueue();
    changed.clear();   // the announcement of our own save
    const auto sentBefore = receivedDictionaries().size();
    const QStringList uris = urisOf(tags);
    tags[0]->setValue(u"title", QStringLiteral("unsaved"));

    // Another program under the main application's name is never heard.
    {
        FakeMainApp other(FakeMainApp::otherAppExecutable());
        ASSERT_TRUE(other.start({QStringLiteral("--no-name")}));
        const auto r = other.callHelper(km::ipc::basicInterface(), kProcess,
                                        {QVariantMap{{NSDeletedObjectsKey, QStringList{uris[2]}}}});
        EXPECT_EQ(r.error, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        // 200 ms is four times the shortened delay of 50 ms, so a dictionary let through would
        // have been applied by now. The pending dictionary is checked as well, in case one was
        // merged but not yet applied.
        QThread::msleep(200);
        drainMainQueue();
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_TRUE(store()->changeNotificationDictionary().isEmpty());
    }

    const auto written = main.writeAndSend(kTag, 1, {uris[0]}, {uris[1]});
    ASSERT_EQ(written.error, QString());
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    drainMainQueue();
    const QVariantMap info = changed[0].userInfo;
    EXPECT_EQ(info.value(NSUpdatedObjectsKey).value<ObjectList>(), ObjectList{tags[0]});
    EXPECT_EQ(tags[0]->value(u"title").toString(), QStringLiteral("changed by the main application"));
    EXPECT_EQ(urisOf(info.value(NSInsertedObjectsKey).value<ObjectList>()), written.changes.value(NSInsertedObjectsKey).toStringList());
    const auto deleted = info.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0], AlmanderID::AlmanderIDWrapperForManagedObjectID(tags[1]->objectID(), QString()));
    QThread::msleep(200);
    drainMainQueue();
    EXPECT_EQ(receivedDictionaries().size(), sentBefore) << "the applied changes and their save send nothing back";
}

} // namespace
