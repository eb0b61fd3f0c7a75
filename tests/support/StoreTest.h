// Store tests: a fresh container, the fakes registered in the store's slots, the opening steps with
// the test's model versions and entity classes, and everything process-wide reset afterwards.
#pragma once

#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"
#include "support/FakeAlarmRecords.h"
#include "support/FakeEventKitBridge.h"
#include "support/FakeSyncAccounts.h"
#include "support/RecordingRemoteLink.h"
#include "support/TimeZonePin.h"
#include "support/TestContainer.h"

#include <functional>
#include <memory>

namespace km::test {

class StoreTest : public ContainerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The model versions the store opens with (newest current); the data model's by default.
    virtual std::shared_ptr<const km::ostore::ModelVersionSet> modelVersions();
    // Registers the entity classes (once per open, before the first); the model's, with fake accounts.
    virtual void registerEntityClasses();
    // Opening steps beyond the versions and classes (initial-data steps, aliases).
    virtual void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &) {}

    // The default store (opens the database on first use).
    KMCalCalendarStore *store();
    // Runs main-queue work queued so far (asynchronous hops and posted events).
    static void drainMainQueue();

    FakeEventKitBridge eventKit;
    FakeSyncAccounts syncAccounts;
    FakeAlarmRecords alarmRecords;
    RecordingRemoteLink remoteLink;
};

// A store test whose default zone is Europe/Paris until a test moves the pin.
class ParisStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        pin = std::make_unique<TimeZonePin>(QStringLiteral("Europe/Paris"));
    }
    void TearDown() override
    {
        pin.reset();
        StoreTest::TearDown();
    }
    std::unique_ptr<TimeZonePin> pin;
};

} // namespace km::test
