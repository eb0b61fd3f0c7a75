#include "ItemStoreTest.h"

#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "support/SpawnPeer.h"

#include <QFile>

namespace km::model::test
{
namespace
{

class InboxTest : public ItemStoreTest
{
protected:
    void TearDown() override
    {
        km::removeTranslations();
        ItemStoreTest::TearDown();
    }
    // A translation that renders "Inbox" in German.
    void installGermanInbox()
    {
        const QString ts = containerPath(QStringLiteral("AlmanderCommon_de.ts"));
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS><TS version="2.1" language="de">
<context><name>AlmanderCommon</name>
<message><source>Inbox</source><translation>Eingang</translation></message>
</context>
</TS>
)");
        f.close();
        const km::test::PeerResult lrelease =
            km::test::spawnPeer(QStringLiteral("/usr/lib/qt6/bin/lrelease"), {QStringLiteral("-silent"), ts});
        ASSERT_TRUE(lrelease.finished) << lrelease.err.toStdString();
        ASSERT_TRUE(km::installTranslations(containerDir(), QLocale(QStringLiteral("de_DE"))));
        ASSERT_EQ(KMLocalizedString(QStringLiteral("Inbox")), QStringLiteral("Eingang"));
    }
    qsizetype inboxCount()
    {
        return ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMInternalProject"))).size();
    }
};

TEST_F(InboxTest, OneUnlocalizedInboxPerStore)
{
    installGermanInbox();
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(inbox->isInbox());
    EXPECT_EQ(inbox->value(u"title").toString(), QStringLiteral("Inbox"));
    EXPECT_EQ(inbox->value(u"externalTypeInteger").toLongLong(), KMProject::TasksOnly);
    EXPECT_FALSE(inbox->objectID().isTemporary());
    EXPECT_EQ(KMProject::InboxUsingCalendarStore(store()), inbox);
    EXPECT_EQ(KMProject::Inbox(), inbox);
    EXPECT_EQ(inboxCount(), 1);

    ObjectRef<KMProject> plain = ctx()->insertAs<KMProject>(QStringLiteral("KMProject"));
    plain->setValue(u"title", QStringLiteral("Inbox"));
    EXPECT_FALSE(plain->isInbox());
}

TEST_F(InboxTest, PendingChangesKeepTheNewInboxUnsaved)
{
    calendar();
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(inbox->objectID().isTemporary());
}

TEST_F(InboxTest, CachedInboxIsFoundAgainAfterAReopen)
{
    KMProject *first = KMProject::Inbox();
    ASSERT_TRUE(first);
    const km::ostore::ObjectID id = first->objectID();
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::resetForTesting();

    KMProject *again = KMProject::Inbox();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->context(), ctx());
    EXPECT_EQ(again->objectID().uriString(), id.uriString());
    km::NotificationCenter::defaultCenter().post(QStringLiteral("DatabaseWillCloseNotification"));
    EXPECT_EQ(KMProject::Inbox(), again);
    EXPECT_EQ(inboxCount(), 1);
}

} // namespace
} // namespace km::model::test
