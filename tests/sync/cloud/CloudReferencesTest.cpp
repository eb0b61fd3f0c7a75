// The transformer's references to other objects: UID lookups, ordered references, placeholders
// for objects not received yet, the internal calendars and the model defaults.
#include "CloudTestSupport.h"

#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace cloud_references_test {

using namespace km::test;
using km::ostore::ManagedObject;
using T = KMOnlineObjectTransformer;

namespace {

class CloudReferencesTest : public CloudTest {};

TEST_F(CloudReferencesTest, ReferencesPlaceholdersAndCalendars)
{
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    bool ran = false;
    op->performBlockAndWait([&](KMCalCalendarStore *store) {
        ran = true;
        ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(store, u"KMCalCalendar"_qs);
        calendar->setValue(u"title", u"Work"_qs);
        auto task = [&](const QString &uid) {
            auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, u"KMCalTask"_qs));
            t->setToOne(u"calendar", calendar);
            EXPECT_TRUE(op->setUIDForObjectStore(uid, t, store));
            return t;
        };
        KMCalTask *a = task(u"uid-a"_qs);
        KMCalTask *b = task(u"uid-b"_qs);

        // One reference, with and without a class.
        EXPECT_EQ(T::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(u"uid-a"_qs, QString(), op.get(), store, nullptr), a);
        EXPECT_EQ(T::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(u"uid-a"_qs, u"KMCalEvent"_qs, op.get(), store, b), b);
        EXPECT_EQ(T::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(QJsonValue(3), QString(), op.get(), store, b), b);

        // Ordered references keep the array's order and skip unknown UIDs.
        const km::ostore::ObjectList fallback{km::ostore::ObjectRef<>(calendar)};
        const auto both = T::jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
            QJsonArray{u"uid-b"_qs, u"nobody"_qs, u"uid-a"_qs}, u"KMCalTask"_qs, op.get(), store, fallback);
        ASSERT_EQ(both.size(), 2);
        EXPECT_EQ(both[0].get(), b);
        EXPECT_EQ(both[1].get(), a);
        const auto none = T::jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
            QJsonArray{u"nobody"_qs}, QString(), op.get(), store, fallback);
        ASSERT_EQ(none.size(), 1);
        EXPECT_EQ(none[0].get(), calendar);
        KMSyncAccount *account = op->syncAccountWithStore(store);
        EXPECT_EQ(T::uidArrayForOrderedSetSyncAccountUsingStore(
                      {km::ostore::ObjectRef<>(b), km::ostore::ObjectRef<>(calendar), km::ostore::ObjectRef<>(a)}, account),
                  (QStringList{u"uid-b"_qs, u"uid-a"_qs}));

        // A parent not received yet: a placeholder with the child's calendar and priority, modified
        // in the distant past so the parent's own record always wins.
        a->setPriority(3);
        ManagedObject *parent =
            T::jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(u"uid-p"_qs, a, op.get(), store, nullptr);
        ASSERT_TRUE(parent);
        EXPECT_TRUE(parent->isKindOfEntity(u"KMCalTask"));
        EXPECT_EQ(parent->toOne(u"calendar"), calendar);
        EXPECT_EQ(dynamic_cast<KMCalTask *>(parent)->priority(), 3);
        ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(parent, account);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value(u"lastModified").value<km::Date>(), km::Date::distantPast());
        EXPECT_EQ(T::jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(u"uid-p"_qs, a, op.get(), store, nullptr),
                  parent);
        EXPECT_EQ(T::jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(QJsonValue(), a, op.get(), store, b), b);
        ManagedObject *templ = T::jsonToTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
            u"uid-t"_qs, nullptr, account, op.get(), store, nullptr);
        ASSERT_TRUE(templ);
        EXPECT_TRUE(templ->isKindOfEntity(u"KMTemplate"));

        // Objects known by their own uid, unsaved ones included.
        a->setValue(u"uid", u"universal-1"_qs);
        EXPECT_EQ(T::universallySyncedObjectForUIDOfTypeUsingStore(u"universal-1"_qs, u"KMCalTask"_qs, store), a);
        EXPECT_EQ(T::universallySyncedObjectForUIDOfTypeUsingStore(u"universal-2"_qs, u"KMCalTask"_qs, store), nullptr);

        // The internal task calendar: the account's default, or a new internal calendar.
        ManagedObject *internal = op->transformer()->internalTaskCalendarUsingStore(store);
        ASSERT_TRUE(internal);
        if (!account->toOne(u"defaultTaskCalendar")) {
            EXPECT_TRUE(internal->isKindOfEntity(u"KMInternalCalendar"));
            EXPECT_EQ(internal->value(u"type").toString(), u"CalCalendarTypeInternalForSyncAccount"_qs);
            EXPECT_EQ(internal->value(u"internalID").toLongLong(), 0);
        }

        // Model defaults: the model's value, "" for a string attribute without one, none otherwise.
        EXPECT_EQ(T::defaultValueForAttributeWithInfo(u"title"_qs, a->entity()), QVariant(u""_qs));
        EXPECT_FALSE(T::defaultValueForAttributeWithInfo(u"noSuchAttribute"_qs, a->entity()).isValid());
        EXPECT_FALSE(T::defaultValueForAttributeWithInfo(u"createdDate"_qs, a->entity()).isValid());
    });
    EXPECT_TRUE(ran);
}

} // namespace

} // namespace cloud_references_test
