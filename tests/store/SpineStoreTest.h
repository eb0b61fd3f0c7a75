// Fixture of the store tests: a small model of the entities the store touches, entity classes
// whose hooks log and can be given extra work, and a sync account that makes records.
#pragma once

#include "BuildConfig.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/ManagedObject.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncAccount.h"
#include "model/KMUIDProtocol.h"
#include "support/QtPrinters.h"
#include "support/StoreTest.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace spine {

using km::ostore::ManagedObject;
using km::ostore::ObjectList;

// Hook log and optional extra work, shared by every TestItem (reset per test).
struct Hooks {
    // Held by reset, add and take around the log.
    static std::mutex mutex;
    static QStringList log;
    // An empty function means the hook only logs. Set them before the save that is to use them.
    static std::function<void(ManagedObject *, KMCalCalendarStore *)> onInsert, onSave;
    static void reset();
    static void add(const QString &line);
    static QStringList take();
};

class TestItem : public ManagedObject, public KMCalCalendarStoreObject, public KMUIDProtocol {
public:
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    // An item without changed values leaves its sync records as they are.
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return !changedValues().isEmpty(); }
    ObjectList syncInfo() const override;
    void setSyncInfo(const ObjectList &records) override { setToMany(u"syncInfo", records); }
    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { setValue(u"uid", uid); }
};

class TestSyncAccount : public KMSyncAccount {
public:
    QStringList supportedClassType() const override
    {
        // These are the two kinds of item for which addSyncInfoForObjectNeedsSync has a
        // relationship to fill, task and alarm.
        return {QStringLiteral("KMCalTask"), QStringLiteral("KMCalAlarm")};
    }
    km::ostore::ObjectRef<KMAbstractSyncInfo> addSyncInfoForObjectNeedsSync(ManagedObject *object,
                                                                            int needsSync) override;
};

std::shared_ptr<const km::ostore::Model> modelVersion(int n);
std::shared_ptr<const km::ostore::ModelVersionSet> versionsUpTo(int n);

class SpineStoreTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // A function left by an earlier test may refer to that test's dead locals, so the hooks
        // are cleared before the store is set up.
        Hooks::reset();
        StoreTest::SetUp();
    }
    std::shared_ptr<const km::ostore::ModelVersionSet> modelVersions() override
    {
        // Reads m_version when called, so a test that needs an older store must change the number
        // before anything opens the store.
        return versionsUpTo(m_version);
    }
    void registerEntityClasses() override;

    // Asks store() anew at each call, so no context pointer is kept over a close or a reset.
    km::ostore::Context *context() { return store()->managedObjectContext(); }
    ManagedObject *insert(const QString &entity, const QString &title);

    // Highest model version the store opens with: 1 offers version 1 alone, 2 offers both.
    int m_version = 2;
};

} // namespace spine
