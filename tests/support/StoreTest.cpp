/*
 * Gives each test a store in a known state and puts the process back afterwards. SetUp extends the
 * container fixture, clears the store and the defaults, points the static service slots at the
 * fixture's fakes and hands over the opening steps; the database itself opens when a test first
 * asks for store(). TearDown finishes queued work before it takes the store and the slots apart.
 */
#include "support/StoreTest.h"

#include "model/KMDataModel.h"
#include "platform/base/MainQueue.h"
#include "support/FakeSyncAccount.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ValueTransformer.h"
#include "settings/KMDefaultKeys.h"
#include "store/SaveCondition.h"

#include <QCoreApplication>

namespace km::test {

void StoreTest::SetUp()
{
    ContainerTest::SetUp();
    KMCalCalendarStore::resetForTesting();
    KMDefaultKeys::resetForTesting();
    km::store::IEventKitBridge::setRegistered(&eventKit);
    km::store::ISyncAccountServices::setRegistered(&syncAccounts);
    km::store::IAlarmRecords::setRegistered(&alarmRecords);
    km::store::IRemoteLink::setRegistered(&remoteLink);
    KMCalCalendarStore::OpeningSteps steps = KMCalCalendarStore::defaultOpeningSteps();
    // These lambdas call the virtual methods through this, so they must not outlive the fixture;
    // TearDown puts the default steps in their place.
    steps.modelVersions = [this] { return modelVersions(); };
    steps.registerEntityClasses = [this] { registerEntityClasses(); };
    steps.initialDataSteps.clear(); // tests that want the built-in calendars add that step themselves
    adjustOpeningSteps(steps);
    KMCalCalendarStore::setOpeningSteps(std::move(steps));
}

void StoreTest::TearDown()
{
    // Queued work may still use the store or the fakes, so it runs before either goes.
    drainMainQueue();
    KMCalCalendarStore::resetForTesting();
    KMCalCalendarStore::setOpeningSteps(KMCalCalendarStore::defaultOpeningSteps());
    KMCalCalendarStore::setOpenRetryDelayForTesting(2.0);
    KMCalCalendarStore::setExitHandlerForTesting(nullptr);
    km::store::SaveCondition::setWaitSecondsForTesting(km::store::SaveCondition::kWaitSeconds);
    km::store::IEventKitBridge::setRegistered(nullptr);
    km::store::ISyncAccountServices::setRegistered(nullptr);
    km::store::IAlarmRecords::setRegistered(nullptr);
    km::store::IRemoteLink::setRegistered(nullptr);
    km::ostore::EntityClassRegistry::reset();
    km::ostore::ValueTransformerRegistry::reset();
    KMDefaultKeys::resetForTesting();
    ContainerTest::TearDown();
}

std::shared_ptr<const km::ostore::ModelVersionSet> StoreTest::modelVersions()
{
    return KMDataModel::versions();
}

void StoreTest::registerEntityClasses()
{
    KMDataModel::registerEntityClasses();
    FakeSyncAccount::registerForAllAccountEntities();
}

KMCalCalendarStore *StoreTest::store()
{
    return KMCalCalendarStore::defaultCalendarStore();
}

void StoreTest::drainMainQueue()
{
    // Several rounds, since a hop can post an event and an event can queue a hop; the fixed count
    // ends even when work keeps queuing itself.
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace km::test
