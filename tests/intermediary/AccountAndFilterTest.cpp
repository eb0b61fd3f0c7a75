/*
 * Takes snapshots of stored accounts and smart groups and checks what they hold, what reaches
 * their archives and what comes back from them. Each test inserts an object, saves the store,
 * builds a snapshot from the object, then reads, archives or decodes that snapshot. The fixture
 * keeps one predicate source registered while a test runs, and the filter asks it for its
 * predicate.
 */
#include "intermediary/BXSmartFilter.h"
#include "intermediary/BXSyncAccount.h"
#include "intermediary/ISmartGroupPredicates.h"

#include "model/KMSyncAccount.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

namespace account_and_filter_test {

class CountingPredicates : public ISmartGroupPredicates {
public:
    // Tells a kept predicate from a rebuilt one: the count moves only when the filter really asks
    // again.
    int calls = 0;
    std::optional<km::pred::Predicate> predicateForFetching(km::ostore::ManagedObject *group) override
    {
        ++calls;
        // The title is bound to %@ as an argument, so a group titled "Today" gives title ==
        // "Today" without any quoting here.
        return km::pred::Predicate::parse(QStringLiteral("title == %@"), {group->value(u"title")}, nullptr);
    }
};

class AccountAndFilterTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        km::test::StoreTest::SetUp();
        // Registers a plain pointer to a fixture member, which is why TearDown has to clear it
        // before the fixture is destroyed.
        ISmartGroupPredicates::setRegistered(&predicates);
    }
    void TearDown() override
    {
        ISmartGroupPredicates::setRegistered(nullptr);
        km::test::StoreTest::TearDown();
    }
    km::ostore::ManagedObject *insert(const char *entity)
    {
        return KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity));
    }
    CountingPredicates predicates;
};

TEST_F(AccountAndFilterTest, AccountArchivesHoldNoUserNameAndOnlyAccountEntities)
{
    auto *account = insert("KMSyncAccountCloud");
    account->setValue(u"title", QStringLiteral("Cloud"));
    account->setValue(u"usernameEncrypted", QStringLiteral("U2VjcmV0VXNlcg=="));
    ASSERT_TRUE(store()->saveChanges().isNull());

    auto snapshot = BXSyncAccount::initWithKMSyncAccount(account);
    EXPECT_EQ(snapshot->objectType(), QStringLiteral("KMSyncAccountCloud"));
    EXPECT_EQ(snapshot->usernameEncrypted(), QStringLiteral("U2VjcmV0VXNlcg=="));
    const QByteArray bytes = km::KeyedArchiver::archivedData(*snapshot);
    // CBOR keeps text as plain UTF-8, so a byte search finds the value or its key at whatever
    // depth it is stored.
    EXPECT_FALSE(bytes.contains("U2VjcmV0VXNlcg=="));
    EXPECT_FALSE(bytes.contains("usernameEncrypted"));

    auto decoded = std::dynamic_pointer_cast<BXSyncAccount>(
        BXIntermediaryObject::unarchivedSnapshot(bytes, {BXSyncAccount::kArchiveClassName}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->objectType(), QStringLiteral("KMSyncAccountCloud"));
    EXPECT_EQ(decoded->specificCoreDataClass(), QStringLiteral("KMSyncAccountCloud"));

    // An archived entity that is not an account is dropped, so nothing of it is inserted.
    QCborValue root = QCborValue::fromCbor(bytes);
    QCborMap archive = root.taggedValue().toMap();
    QCborMap object = archive.value(QStringLiteral("$root")).taggedValue().toMap();
    object.insert(QStringLiteral("objectType"), QStringLiteral("KMCalEvent"));
    // Qt's CBOR maps are values, so object is a copy: the edited map has to go back under $root,
    // with its old tag, for the change to reach the archive.
    archive.insert(QStringLiteral("$root"), QCborValue(archive.value(QStringLiteral("$root")).tag(), object));
    const QByteArray forged = QCborValue(root.tag(), archive).toCbor();
    auto refused = std::dynamic_pointer_cast<BXSyncAccount>(
        BXIntermediaryObject::unarchivedSnapshot(forged, {BXSyncAccount::kArchiveClassName}));
    // Decoding still yields an account snapshot. Only its type is emptied, and the insert below
    // then returns null.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->objectType().isEmpty());
    EXPECT_EQ(refused->insertNewManagedObjectUsingStore(store()), nullptr);
    // The setter refuses the entity as decoding does, and it clears the valid type held before
    // instead of keeping it.
    snapshot->setObjectType(QStringLiteral("KMCalEvent"));
    EXPECT_TRUE(snapshot->objectType().isEmpty());
    EXPECT_EQ(snapshot->insertNewManagedObjectUsingStore(store()), nullptr);
}

TEST_F(AccountAndFilterTest, SmartFilterReadsItsPredicateOncePerDay)
{
    // Smart groups are made by the filters layer, outside the store's own classes.
    const km::ostore::ObjectRef<> groupRef = store()->managedObjectContext()->insert(QStringLiteral("KMSmartGroup"));
    km::ostore::ManagedObject *group = groupRef.get();
    ASSERT_TRUE(group);
    group->setValue(u"title", QStringLiteral("Today"));
    ASSERT_TRUE(store()->saveChanges().isNull());

    auto filter = BXSmartFilter::initWithKMSmartGroup(group);
    EXPECT_EQ(filter->icon(), BXSmartFilter::kDefaultIcon);
    // Building the filter has already asked once. The two reads below reuse that answer, so the
    // count stays at 1.
    EXPECT_EQ(predicates.calls, 1);
    EXPECT_TRUE(filter->predicateForFetching());
    EXPECT_TRUE(filter->predicateForFetching());
    EXPECT_EQ(predicates.calls, 1);

    // A decoded filter has no predicate until its first read, which goes to the store.
    auto decoded = std::dynamic_pointer_cast<BXSmartFilter>(BXIntermediaryObject::unarchivedSnapshot(
        km::KeyedArchiver::archivedData(*filter), {BXSmartFilter::kArchiveClassName}));
    ASSERT_TRUE(decoded);
    // This first read after decoding takes the count from 1 to 2.
    EXPECT_TRUE(decoded->predicateForFetching());
    EXPECT_EQ(predicates.calls, 2);
    EXPECT_EQ(decoded->title(), QStringLiteral("Today"));
}

// The snapshot keeps the user name encrypted and answers it, and the account's folder, through the
// account's class.
TEST_F(AccountAndFilterTest, AccountSnapshotDecryptsTheUserNameOnlyWhenAsked)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    // insert() answers the base type, while setUsername() belongs to KMSyncAccount. The cast gives
    // null if the store made an object of another class.
    auto *account = dynamic_cast<KMSyncAccount *>(insert("KMSyncAccountDesktop"));
    ASSERT_NE(account, nullptr);
    account->setUsername(QStringLiteral("me@example.org"));
    ASSERT_TRUE(store()->saveChanges().isNull());

    auto snapshot = BXSyncAccount::initWithKMSyncAccount(account);
    // Compared with the stored attribute because the encrypted text is not known beforehand.
    EXPECT_EQ(snapshot->usernameEncrypted(), account->value(u"usernameEncrypted").toString());
    EXPECT_NE(snapshot->usernameEncrypted(), QStringLiteral("me@example.org"));
    EXPECT_EQ(snapshot->username(), QStringLiteral("me@example.org"));
    // Only the end of the path is fixed: the entity name, a hyphen and the decrypted user name.
    EXPECT_TRUE(snapshot->resourcesDirectory().endsWith(QStringLiteral("/KMSyncAccountDesktop-me@example.org")));
    // Archived after username() was called, so this also shows that having decrypted the name does
    // not put it into the archive.
    EXPECT_FALSE(km::KeyedArchiver::archivedData(*snapshot).contains("me@example.org"));
}

} // namespace account_and_filter_test
