// The application sync controller with scripted operations in the factory: its checks before a
// sync, the first-sync question and choice, the account list and cache, and the link's requests.
#include "SyncOperationTestSupport.h"

#include "app/AppServices.h"
#include "app/UserNotificationActions.h"
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/ipc/WireNames.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "model/KMSyncAccount.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/systemevents/SleepWake.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"
#include "support/ScriptedPrompter.h"
#include "sync/ApplicationSyncController.h"
#include "sync/SyncOperationQueue.h"

#include <QDBusConnection>
#include <future>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

// Each test drives the shared controller against a scripted operation factory. Two things are held
// back so that tests can look at the state in between: a queued operation waits at heldGate until
// it is opened, and a first-sync flow is only recorded, with its finish callback kept for the test
// to run. Tests then read queued(), types and flows to tell whether a request synced, asked or did
// nothing.
class ApplicationSyncControllerTest : public SyncOperationTest {
protected:
    void SetUp() override
    {
        SyncOperationTest::SetUp();
        controller = ApplicationSyncController::sharedSyncController();
        ASSERT_TRUE(controller);
        // The controller is a shared instance that outlives a single test, so state from an
        // earlier test is dropped here before the hooks are set.
        controller->resetForTesting();
        controller->setHeadlessForTesting(false);
        controller->setupNotifications();
        // Stands in for the flow itself. Nothing prepares the account or starts a sync after a
        // choice until the test calls the stored finish callback.
        controller->setFlowHookForTesting([this](int choice, KMSyncAccount *a, std::function<void()> finish) {
            flows << qMakePair(choice, a->objectID());
            finishes << std::move(finish);
        });
        prompter = ScriptedPrompter::install();
        registerHeldOperations(kTestEntity);
        prepare(account);
    }
    void TearDown() override
    {
        // The gate has to open before the wait, because a held step would otherwise keep its
        // operation on the queue and the wait could not see it empty.
        openAll();
        waitForSyncQueue();
        controller->resetForTesting();
        ScriptedPrompter::uninstall();
        SyncOperationTest::TearDown();
    }

    // Operations of the entity hold their one step until openAll(); the types asked are recorded.
    void registerHeldOperations(const QString &entity)
    {
        auto script = std::make_shared<Script>();
        auto held = [this](ScriptedOperation &op) {
            // The gate pointer is copied under the lock and waited on outside it. Waiting with the
            // mutex held would deadlock, since openAll() needs the same mutex to open the gate.
            // The copy also keeps a step tied to the gate it picked up, even if renewGate()
            // replaces the member meanwhile.
            std::shared_ptr<Gate> g;
            {
                std::lock_guard lock(m_gatesMutex);
                g = heldGate;
            }
            g->wait();
            op.syncStepDidComplete();
        };
        // Both operation types the tests expect get the same single step, so they differ only in
        // the type string the factory records.
        script->steps[SyncOperation::kFullTwoWay] = {{QStringLiteral("held"), held}};
        script->steps[SyncOperation::kUploadOnly] = {{QStringLiteral("held"), held}};
        auto t = trace;
        // The factory appends to types each time an operation is created, so the list shows both
        // which type was asked for and how many operations were made. One script object is shared
        // by all operations of the entity.
        SyncOperation::registerOperationClassForAccountEntity(
            entity, [this, script, t](KMSyncAccount *a, std::weak_ptr<SyncOperationDelegate> d, const QString &type) {
                types << type;
                return std::shared_ptr<SyncOperation>(
                    SyncOperation::initWithAccountDelegateOperationType<ScriptedOperation>(a, std::move(d), type, script, t));
            });
    }
    void openAll()
    {
        std::lock_guard lock(m_gatesMutex);
        heldGate->open();
    }
    // Replaces the opened gate with a closed one, so operations that start later are held again.
    void renewGate()
    {
        std::lock_guard lock(m_gatesMutex);
        heldGate = std::make_shared<Gate>();
    }
    // The new gate comes last for a reason: a step reads heldGate when it runs, not when it is
    // queued. If the gate were renewed before the wait, an operation that had not started yet
    // would pick up the closed gate and the queue would not drain.
    void finishQueue()
    {
        openAll();
        waitForSyncQueue();
        renewGate();
    }

    // Enabled, signed in and synced before under its user name.
    void prepare(const km::ostore::ObjectID &id, const QVariantMap &values = {})
    {
        // Builds a baseline from which a plain request syncs without a question, then lays the
        // given values over it, so a test names only what differs. It can be called again on the
        // same account to undo what an earlier step changed. A failed ASSERT here returns from
        // this helper only, not from the calling test.
        KMSyncAccount *a = accountOnMain(id);
        ASSERT_TRUE(a);
        a->setValue(u"enabled", true);
        a->setUsername(QStringLiteral("me"));
        a->setPassword(QStringLiteral("secret"));
        a->setValue(u"lastSyncUserName", QStringLiteral("me"));
        a->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date::now()));
        ASSERT_FALSE(store()->saveChanges());
        // A new user name marks a first sync as it is saved; the values decide here.
        a->setValue(u"firstTimeSync", false);
        // The overrides go last so that they win over the baseline, including the firstTimeSync
        // value cleared just above.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            a->setValue(it.key(), it.value());
        ASSERT_FALSE(store()->saveChanges());
        ASSERT_TRUE(a->isAuthenticated());
    }
    // Counts everything on the shared queue, not just this account's operations, so tests empty it
    // with finishQueue() before they expect a count of 1 for a new request.
    int queued() const { return km::sync::syncOperationQueue().operationCount(); }

    std::shared_ptr<ApplicationSyncController> controller;
    std::shared_ptr<ScriptedPrompter> prompter;
    // Operation types in the order the factory was asked for them.
    QStringList types;
    QList<QPair<int, km::ostore::ObjectID>> flows;
    // Entry i belongs to entry i of flows, as the hook appends to both. A test that clears only
    // flows loses this pairing.
    QList<std::function<void()>> finishes;
    // Guards the heldGate pointer, which operation steps read while the test replaces it.
    std::mutex m_gatesMutex;
    std::shared_ptr<Gate> heldGate = std::make_shared<Gate>();
};

TEST_F(ApplicationSyncControllerTest, TwoRequestsForOneAccountQueueOneOperationAndIsSynchingFollowsTheQueue)
{
    EXPECT_FALSE(controller->isSynching());
    controller->syncAccountWithOptions(accountOnMain(), 3);
    // The first operation is still held at the gate, so this request meets an unfinished one for
    // the same account and adds neither a queue entry nor a factory call.
    controller->syncAccountWithOptions(accountOnMain(), 3);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(types, QStringList{SyncOperation::kFullTwoWay});
    EXPECT_TRUE(controller->isSynching());
    EXPECT_TRUE(controller->isHelperSynching());
    finishQueue();
    EXPECT_FALSE(controller->isSynching());
    // Once the first has ended a new request queues again.
    controller->syncAccountWithOptions(accountOnMain(), 3);
    EXPECT_EQ(queued(), 1);
}

TEST_F(ApplicationSyncControllerTest, OptionsOneUploadsOnlyEveryOtherValueSyncsBothWays)
{
    // The values 3 and 17 have their lowest bit set like 1 and still sync both ways, so the option
    // is compared as a whole number and not tested as a bit flag.
    const QList<QPair<unsigned, QString>> cases{{0, SyncOperation::kFullTwoWay},
                                                {1, SyncOperation::kUploadOnly},
                                                {2, SyncOperation::kFullTwoWay},
                                                {3, SyncOperation::kFullTwoWay},
                                                {17, SyncOperation::kFullTwoWay}};
    for (const auto &[options, type] : cases) {
        types.clear();
        controller->syncAccountWithOptions(accountOnMain(), options);
        EXPECT_EQ(types, QStringList{type}) << options;
        // Without emptying the queue, the next case would meet this account's unfinished operation
        // and create none of its own.
        finishQueue();
    }
}

TEST_F(ApplicationSyncControllerTest, AnAccountThatCannotSyncGetsOneAlertAtATimeAndNoOperation)
{
    struct Case {
        const char *name;
        QVariantMap values;
        // A separate flag is needed because prepare() ends by asserting that the account is
        // authenticated, so the password can be removed only afterwards.
        bool clearPassword;
    };
    const QList<Case> cases{{"disabled", {{QStringLiteral("enabled"), false}}, false},
                            {"not signed in", {}, true}};
    for (const Case &c : cases) {
        prepare(account, c.values);
        if (c.clearPassword) {
            accountOnMain()->setPassword(QString());
            ASSERT_FALSE(store()->saveChanges());
        }
        prompter->questions.clear();
        // One scripted answer is supplied for two requests. It is delivered as the main queue
        // drains, so the alert still counts as showing when the second request arrives.
        prompter->answer(0);
        controller->syncAccountWithOptions(accountOnMain(), 3);
        // A second request while the alert shows (start-up and a refresh ask for every account).
        controller->syncAccountWithOptions(accountOnMain(), 3);
        EXPECT_EQ(queued(), 0) << c.name;
        ASSERT_EQ(prompter->questions.size(), 1) << c.name;
        EXPECT_EQ(prompter->questions[0].message, accountOnMain()->titleWithAccountName());
        // The disabled account is signed in, yet it gets the same wording as the one without a
        // password.
        EXPECT_EQ(prompter->questions[0].informativeText,
                  QStringLiteral("This account cannot start syncing because it is not yet authenticated."));
        EXPECT_EQ(prompter->questions[0].buttons, QStringList{QStringLiteral("OK")});
        EXPECT_FALSE(prompter->questions[0].modal) << "no nested event loop";
        drainMainQueue();
        EXPECT_EQ(prompter->pendingAnswers(), 0);
        // Dismissed: the next request alerts again.
        prompter->answer(0);
        controller->syncAccountWithOptions(accountOnMain(), 3);
        EXPECT_EQ(prompter->questions.size(), 2) << c.name;
        drainMainQueue();
        EXPECT_TRUE(types.isEmpty());
    }
    // Without a window the request ends with a log line and no alert.
    controller->setHeadlessForTesting(true);
    controller->syncAccountWithOptions(accountOnMain(), 3);
    // The count is still the 2 left by the last case, as questions is not cleared after the loop.
    // A third entry would mean the headless request had raised an alert.
    EXPECT_EQ(prompter->questions.size(), 2);
}

TEST_F(ApplicationSyncControllerTest, ANeverSyncedAccountIsAskedTheQuestionAndSyncsOncePrepared)
{
    // The translations are installed before the request because the text is fixed when the
    // question is built. The check below that the text differs from its key proves the lookup took
    // place.
    km::installTranslations(km::kBuiltInTranslations, QLocale(QStringLiteral("en_US")));
    // A last sync in the distant past stands for an account that has not synced yet, and overrides
    // the current date prepare() sets.
    prepare(account, {{QStringLiteral("lastFullSyncDate"), QVariant::fromValue(km::Date::distantPast())}});
    KMSyncAccount *a = accountOnMain();
    EXPECT_TRUE(ApplicationSyncController::nextSyncWillBeFirstTimeForAccount(a));
    controller->syncAccountWithOptions(a, 3);
    EXPECT_EQ(queued(), 0);
    auto question = controller->firstTimeSyncNotification();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->identifier, QStringLiteral("Alert-ResetSync"));
    EXPECT_EQ(question->title, a->titleWithAccountName());
    EXPECT_FALSE(question->informativeText.isEmpty());
    EXPECT_NE(question->informativeText, QStringLiteral("ResetSyncAccountDesktopNotificationMessage"));
    km::removeTranslations();
    EXPECT_TRUE(question->hasActionButton);
    EXPECT_EQ(question->actionButtonTitle, QStringLiteral("Merge data"));
    ASSERT_EQ(question->additionalActions.size(), 1);
    EXPECT_EQ(question->additionalActions[0].identifier, QStringLiteral("eraseLocalData"));
    // The question carries the account's identifier because an answer comes back with the
    // notification alone, and the account has to be found again from it.
    EXPECT_EQ(question->userInfo.value(QStringLiteral("almanderID")).toString(),
              AlmanderID::AlmanderIDFromObject(a).stringValue());

    // A second account's question replaces the first.
    const km::ostore::ObjectID other = makeAccount(kTestEntity, QStringLiteral("Other"));
    // This account has a recent sync date, but it was synced as "someone else" while its user name
    // is "me". The difference in names alone brings up the question.
    prepare(other, {{QStringLiteral("lastSyncUserName"), QStringLiteral("someone else")}});
    controller->syncAccountWithOptions(accountOnMain(other), 3);
    ASSERT_TRUE(controller->firstTimeSyncNotification());
    EXPECT_EQ(controller->firstTimeSyncNotification()->title, accountOnMain(other)->titleWithAccountName());

    // Prepared for its first sync, the account syncs and the question is withdrawn.
    a->setValue(u"firstTimeSync", true);
    ASSERT_FALSE(store()->saveChanges());
    controller->syncAccountWithOptions(a, 3);
    EXPECT_EQ(queued(), 1);
    // The question on show belonged to the other account by now, and it is withdrawn all the same
    // when this account starts its sync.
    EXPECT_FALSE(controller->firstTimeSyncNotification());
    EXPECT_TRUE(flows.isEmpty());
}

TEST_F(ApplicationSyncControllerTest, FirstTimeTestReadsTheDatesAndTheUserNames)
{
    struct Case {
        const char *name;
        QVariantMap values;
        bool firstTime;
    };
    // Each row changes at most one value of the baseline, where the user and last sync names are
    // both "me" and the date is now. A distant date, a missing date or a differing name is enough
    // by itself to make the next sync a first one.
    const QList<Case> cases{
        {"synced under the name", {}, false},
        {"distant past", {{QStringLiteral("lastFullSyncDate"), QVariant::fromValue(km::Date::distantPast())}}, true},
        {"never", {{QStringLiteral("lastFullSyncDate"), QVariant()}}, true},
        {"another name", {{QStringLiteral("lastSyncUserName"), QStringLiteral("you")}}, true},
    };
    for (const Case &c : cases) {
        prepare(account, c.values);
        EXPECT_EQ(ApplicationSyncController::nextSyncWillBeFirstTimeForAccount(accountOnMain()), c.firstTime) << c.name;
    }
}

TEST_F(ApplicationSyncControllerTest, ForcedTypesOneAndTwoMergeOthersEndTheRequest)
{
    // The account is otherwise ready to sync, so these results come from the forced type alone: 1
    // and 2 start the merge flow, while 3 and 99 start neither a flow nor an operation. The
    // options value 1 passed below does not turn any of them into an upload.
    const QList<QPair<quint32, bool>> cases{{1, true}, {2, true}, {3, false}, {99, false}};
    for (const auto &[forced, merges] : cases) {
        // Without this the entry from forced type 1 would still be there and the size check for
        // type 2 would see two flows.
        flows.clear();
        accountOnMain()->setForceNextSyncType(forced);
        ASSERT_FALSE(store()->saveChanges());
        controller->syncAccountWithOptions(accountOnMain(), 1);
        EXPECT_EQ(queued(), 0) << forced;
        if (merges) {
            ASSERT_EQ(flows.size(), 1) << forced;
            EXPECT_EQ(flows[0].first, ApplicationSyncController::MergeData);
            EXPECT_EQ(flows[0].second, account);
        } else {
            EXPECT_TRUE(flows.isEmpty()) << forced;
        }
    }
}

TEST_F(ApplicationSyncControllerTest, ChoicesRunTheirFlowWhoseFinishPreparesAndSyncs)
{
    prepare(account, {{QStringLiteral("lastFullSyncDate"), QVariant::fromValue(km::Date::distantPast())}});
    for (int choice : {0, 1, 2})
        controller->handleFirstTimeSyncForAccountButtonIndex(accountOnMain(), choice);
    // An index outside the known choices is ignored, so the three calls of the loop leave exactly
    // three recorded flows.
    controller->handleFirstTimeSyncForAccountButtonIndex(accountOnMain(), 7);
    ASSERT_EQ(flows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(flows[i].first, i);
    EXPECT_EQ(queued(), 0);
    // Runs the finish of choice 1. It saves firstTimeSync as true before it asks for the sync. The
    // account's date is still the distant past, so without that flag the request would bring up
    // the question again instead of an operation.
    finishes[1]();
    EXPECT_TRUE(accountValue(QStringLiteral("firstTimeSync")).toBool()) << "saved";
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(types, QStringList{SyncOperation::kFullTwoWay});
    // Clears the operation started by the finish, so that the count of 1 below can only come from
    // choice 3.
    finishQueue();

    // Choice 3 syncs at once.
    prepare(account);
    controller->handleFirstTimeSyncForAccountButtonIndex(accountOnMain(), 3);
    EXPECT_EQ(queued(), 1);
    // The count stays at 3 because choice 3 goes straight to a sync without calling the flow hook.
    EXPECT_EQ(flows.size(), 3);
}

TEST_F(ApplicationSyncControllerTest, TheNotificationDelegateReachesTheChoiceThroughTheRegisteredService)
{
    // The delegate is given no controller of its own. It finds the one registered here, and the
    // account through the identifier in the notification's userInfo.
    km::app::AppServices::shared().setSync(controller);
    km::app::UserNotificationActions actions(nullptr);
    km::unotify::UserNotification n;
    n.identifier = QStringLiteral("Alert-ResetSync");
    n.userInfo.insert(QStringLiteral("almanderID"), AlmanderID::AlmanderIDFromObject(accountOnMain()).stringValue());
    // The main action button maps to choice 1, and the additional action named eraseLocalData maps
    // to choice 0.
    n.activationType = km::unotify::ActivationType::ActionButtonClicked;
    actions.userNotificationCenterDidActivateNotification(nullptr, n);
    n.activationType = km::unotify::ActivationType::AdditionalActionClicked;
    n.additionalActivationAction = km::unotify::UserNotificationAction{QStringLiteral("eraseLocalData"), QString()};
    actions.userNotificationCenterDidActivateNotification(nullptr, n);
    // The registration is removed before the ASSERT below, which would leave the test early on
    // failure and keep the controller registered for later tests.
    km::app::AppServices::shared().reset();
    ASSERT_EQ(flows.size(), 2);
    EXPECT_EQ(flows[0].first, 1);
    EXPECT_EQ(flows[1].first, 0);
    EXPECT_EQ(flows[0].second, account);
}

TEST_F(ApplicationSyncControllerTest, SetFirstSyncResetsTheBookkeeping)
{
    KMSyncAccount *a = accountOnMain();
    // The states and the forced type are filled first so that the checks below show a real reset
    // and not values that were empty from the start.
    a->setValue(u"serverState", QVariantMap{{QStringLiteral("token"), 1}});
    a->setValue(u"clientDateStates", QVariantMap{{QStringLiteral("x"), 1}});
    a->setForceNextSyncType(2);
    // With null as the second argument the fixture's account is still reset.
    controller->setFirstSyncForAccount(true, nullptr);
    EXPECT_TRUE(a->value(u"firstTimeSync").toBool());
    EXPECT_TRUE(a->value(u"lastFullSyncDate").value<km::Date>().isDistantPast());
    EXPECT_TRUE(a->value(u"serverState").toMap().isEmpty());
    EXPECT_TRUE(a->value(u"clientDateStates").toMap().isEmpty());
    // A forced type left at 2 would send the next request into the merge flow, as that type is
    // looked at before a normal sync.
    EXPECT_EQ(a->forceNextSyncType(), 0u);
    EXPECT_TRUE(ApplicationSyncController::nextSyncWillBeFirstTimeForAccount(a));
}

TEST_F(ApplicationSyncControllerTest, SyncAllStartsEnabledAccountsNotWaitingForTheirFirstSync)
{
    accountOnMain()->setValue(u"enabled", false);
    ASSERT_FALSE(store()->saveChanges());
    // The only account is disabled, so nothing starts and the result is false.
    EXPECT_FALSE(controller->syncAllWithSyncTypeReturningStarted(1));
    EXPECT_FALSE(controller->canSyncAtLeastOnceAccount());

    prepare(account);
    const km::ostore::ObjectID waiting = makeAccount(kTestEntity, QStringLiteral("Waiting"));
    // The flag has a different effect here than in a request for one account: syncing all passes
    // over an account waiting for its first sync, while a direct request would start it.
    prepare(waiting, {{QStringLiteral("firstTimeSync"), true}});
    // The value 1 gives a two-way sync here, unlike the options value 1 of a request for one
    // account, which uploads only.
    EXPECT_TRUE(controller->syncAllWithSyncTypeReturningStarted(1));
    EXPECT_EQ(types, QStringList{SyncOperation::kFullTwoWay}) << "the type does not change what starts";
    EXPECT_EQ(queued(), 1);
    EXPECT_TRUE(controller->canSyncAtLeastOnceAccount());
}

TEST_F(ApplicationSyncControllerTest, AnyOperationOnTheQueueCountsAsSynching)
{
    auto gate = this->gate();
    // This operation does not come from the controller or its factory, so isSynching() has to take
    // its answer from the shared queue and not from a record of its own requests.
    km::sync::syncOperationQueue().addOperation(km::BlockOperation::create([gate] { gate->wait(); }));
    // Makes sure the block is already running and held, so the check below does not depend on how
    // fast the queue starts it.
    ASSERT_TRUE(gate->waitUntilEntered());
    EXPECT_TRUE(controller->isSynching());
    gate->open();
    waitForSyncQueue();
    EXPECT_FALSE(controller->isSynching());
}

TEST_F(ApplicationSyncControllerTest, SleepTheDatabaseCloseAndSuspendCancelTheQueue)
{
    const QList<QPair<const char *, std::function<void()>>> cases{
        {"sleep", [] { km::NotificationCenter::defaultCenter().post(km::sysevents::SleepWake::kWillSleepNotification); }},
        {"database close", [] { km::NotificationCenter::defaultCenter().post(DatabaseWillCloseNotification); }},
        {"suspend", [this] { controller->suspendSync(); }},
    };
    for (const auto &[name, cancel] : cases) {
        controller->syncAccountWithOptions(accountOnMain(), 3);
        // Each cancellation is meant to hit an operation that is already running, so the test
        // waits until its step has reached the gate.
        ASSERT_TRUE(heldGate->waitUntilEntered()) << name;
        cancel();
        // Cancelling does not free a step that is waiting at the gate. It has to be opened before
        // the operation can end and the queue can empty.
        openAll();
        waitForSyncQueue();
        renewGate();
        EXPECT_FALSE(controller->isSynching()) << name;
    }
    EXPECT_TRUE(controller->suspended());
}

TEST_F(ApplicationSyncControllerTest, TheLinkSyncsOnlyAnObjectURIOfASyncAccount)
{
    auto *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar"));
    ASSERT_TRUE(calendar);
    calendar->setValue(u"title", QStringLiteral("Cal"));
    ASSERT_FALSE(store()->saveChanges());
    // Three ways to fail: text that is no object URI, a well-formed URI into an unknown store, and
    // a real object that is not a sync account. Each one ends without an operation.
    for (const QString &uri : {QStringLiteral("garbage"), QStringLiteral("x-coredata://nowhere/KMSyncAccount/p1"),
                               calendar->objectID().uriString()}) {
        controller->syncAccountWithObjectURI(uri, 3);
        EXPECT_EQ(queued(), 0) << uri.toStdString();
    }
    // The second argument is handed on as the sync options, so 1 gives an upload only.
    controller->syncAccountWithObjectURI(account.uriString(), 1);
    EXPECT_EQ(types, QStringList{SyncOperation::kUploadOnly});
}

TEST_F(ApplicationSyncControllerTest, OrganizerEmailPrefersTheSettingThenGoogleCalendarAndCompletesBareNames)
{
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    auto google = [&](const QString &entity, const QString &title, const QString &user) {
        const km::ostore::ObjectID id = makeAccount(entity, title);
        accountOnMain(id)->setUsername(user);
        EXPECT_FALSE(store()->saveChanges());
    };
    // The fixture's own account has the user name "me" but is not a Google account, so it does not
    // supply an address.
    EXPECT_EQ(controller->organizerEmail(), QString());
    google(QStringLiteral("KMSyncAccountGoogleTask"), QStringLiteral("A tasks"), QStringLiteral("  bob\n"));
    EXPECT_EQ(controller->organizerEmail(), QStringLiteral("bob@gmail.com"));
    defaults->setObjectForKey(QStringLiteral("example.org"), QStringLiteral("KMGoogleMailDomain"));
    EXPECT_EQ(controller->organizerEmail(), QStringLiteral("bob@example.org"));
    // The title starts with Z and sorts after "A tasks", so this account wins by its kind and not
    // by its place in the list. Its name is already a full address and is used unchanged.
    google(QStringLiteral("KMSyncAccountGoogleCalendar"), QStringLiteral("Z calendar"), QStringLiteral("cal@example.com"));
    EXPECT_EQ(controller->organizerEmail(), QStringLiteral("cal@example.com"));
    defaults->setObjectForKey(QStringLiteral("owner@example.com"), QStringLiteral("KMOwnerEmail"));
    EXPECT_EQ(controller->organizerEmail(), QStringLiteral("owner@example.com"));
}

TEST_F(ApplicationSyncControllerTest, TheAccountListIsStablySortedWithoutMailAccountsAndTheCacheFollowsSaves)
{
    // Titles compare case-sensitively; equal titles keep their fetch order.
    const km::ostore::ObjectID b1 = makeAccount(QStringLiteral("KMSyncAccountGoogleTask"), QStringLiteral("b"));
    const km::ostore::ObjectID upper = makeAccount(kTestEntity, QStringLiteral("Z"));
    const km::ostore::ObjectID b2 = makeAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("b"));
    const km::ostore::ObjectID mail = makeAccount(QStringLiteral("KMSyncAccountMail"), QStringLiteral("a mail"));
    QList<km::ostore::ObjectID> ids;
    for (const auto &o : controller->allAccounts())
        ids << o->objectID();
    // Five accounts exist, the fixture's and the four made here. The mail account is left out,
    // which gives 4.
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(ids.indexOf(upper), 1) << "'T' and 'Z' before 'b'";
    EXPECT_LT(ids.indexOf(b1), ids.indexOf(b2));
    EXPECT_FALSE(ids.contains(mail));

    // Sets which classes a fake account reports as supported. This changes the object in memory
    // without a save.
    auto classes = [&](const km::ostore::ObjectID &id, const QStringList &supported) {
        auto *fake = dynamic_cast<FakeSyncAccount *>(accountOnMain(id));
        ASSERT_TRUE(fake);
        fake->supported = supported;
    };
    // KMProject is listed by both accounts and KMContext by only one, which is why the project
    // check below is true and the context check false.
    classes(b1, {QStringLiteral("KMCalTask"), QStringLiteral("KMProject")});
    classes(b2, {QStringLiteral("KMProject"), QStringLiteral("KMContext")});
    // The cache follows saves, and the fakes were changed without one, so it has to be cleared by
    // hand. The next question loads it again.
    controller->clearSyncAccountCache();
    EXPECT_TRUE(controller->hasMultipleProjectSyncAccounts()) << "two project accounts";
    EXPECT_FALSE(controller->hasMultipleContextSyncAccounts()) << "one context account";
    EXPECT_FALSE(controller->hasEvernoteSyncAccounts());
    EXPECT_TRUE(controller->cacheLoaded());

    const km::ostore::ObjectID evernote = makeAccount(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("notes"));
    // The renewal after a save arrives through the main queue, so the queue is drained before the
    // answer is read. The deletion below needs the same.
    drainMainQueue();
    EXPECT_TRUE(controller->hasEvernoteSyncAccounts()) << "renewed on the account's save";
    store()->managedObjectContext()->deleteObject(accountOnMain(evernote));
    ASSERT_FALSE(store()->saveChanges());
    drainMainQueue();
    EXPECT_FALSE(controller->hasEvernoteSyncAccounts());
}

// The stand-in main application asks over the link; the fake notification server shows the
// first-sync question and sends its answers back through the notification delegate.
TEST_F(ApplicationSyncControllerTest, TheMainApplicationsRequestsAndTheQuestionsAnswersReachTheController)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    KMDistributedController *link = KMDistributedController::sharedInstance();
    link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
    link->setSyncHandler(controller);
    ASSERT_TRUE(link->setupXPCListener());
    km::app::AppServices::shared().setSync(controller);
    km::app::UserNotificationActions actions(link);
    auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter();
    center->setDelegate(&actions);
    // The cleanup sits in a destructor so that it also runs when a failed ASSERT or a GTEST_SKIP
    // leaves the test early. Being declared after actions, it is destroyed first and detaches the
    // delegate while that object still exists.
    struct Stop {
        KMDistributedController *link;
        km::unotify::UserNotificationCenter *center;
        ~Stop()
        {
            center->setDelegate(nullptr);
            km::app::AppServices::shared().reset();
            link->setSyncHandler(nullptr);
            link->shutdown();
        }
    } stop{link, center};
    FakeMainApp main;
    ASSERT_TRUE(main.start());
    auto call = [&main](const char *member, const QVariantList &args = {}) {
        // callHelper returns only with its result, so it runs on a thread of its own while this
        // one waits in waitUntil. The async policy is required: a deferred future would report
        // deferred and would not become ready under the polling below.
        auto pending = std::async(std::launch::async, [&main, member, args] {
            return main.callHelper(km::ipc::helperInterface(), QString::fromLatin1(member), args);
        });
        EXPECT_TRUE(waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return pending.get();
    };
    auto calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar"));
    ASSERT_TRUE(calendar);
    ASSERT_FALSE(store()->saveChanges());
    for (const QString &uri : {QStringLiteral("not a uri"), calendar->objectID().uriString()}) {
        // An unusable URI is not reported to the caller as an error. The main queue is drained
        // before the count is read, so a request still pending there cannot slip past the check.
        EXPECT_EQ(call(km::ipc::member::SyncAccountWithObjectURI, {uri, 3u}).error, QString());
        drainMainQueue();
        EXPECT_EQ(queued(), 0) << uri.toStdString();
    }
    auto synching = call(km::ipc::member::IsSynching);
    ASSERT_EQ(synching.results.size(), 1);
    EXPECT_FALSE(synching.results[0].toBool());

    EXPECT_EQ(call(km::ipc::member::SyncAccountWithObjectURI, {account.uriString(), 1u}).error, QString());
    // The reply can come back before the operation is queued, so the count is waited for and not
    // read once.
    ASSERT_TRUE(waitUntil([&] { return queued() == 1; }));
    EXPECT_EQ(types, QStringList{SyncOperation::kUploadOnly});
    synching = call(km::ipc::member::IsSynching);
    ASSERT_EQ(synching.results.size(), 1);
    EXPECT_TRUE(synching.results[0].toBool()) << "answered while the operation runs";
    finishQueue();
    EXPECT_EQ(call(km::ipc::member::SyncAllAccountsWithBehavior, {1u}).error, QString());
    ASSERT_TRUE(waitUntil([&] { return queued() == 1; }));
    EXPECT_EQ(types.last(), SyncOperation::kFullTwoWay);
    finishQueue();

    FakeNotificationServer server;
    // The checks of the link are done by this point, and only the part that needs the notification
    // server is skipped.
    if (!server.start())
        GTEST_SKIP() << "no notification server name";
    prepare(account, {{QStringLiteral("lastFullSyncDate"), QVariant::fromValue(km::Date::distantPast())}});
    // Both rounds use the same account. The hook only records the flow and the finish is not run,
    // so the account remains unsynced and the second request asks again.
    for (const QString &key : {km::unotify::UserNotificationCenter::kActionButtonKey, QStringLiteral("eraseLocalData")}) {
        // The server keeps the notifications of earlier rounds, so the wait compares with the
        // number before the request. The count of flows is handled the same way below.
        const int before = int(server.notifies().size());
        controller->syncAccountWithOptions(accountOnMain(), 3);
        ASSERT_TRUE(waitUntil([&] { return server.notifies().size() > before; }));
        EXPECT_EQ(server.notifies().last().summary, accountOnMain()->titleWithAccountName());
        EXPECT_TRUE(server.notifies().last().actions.contains(QStringLiteral("eraseLocalData")));
        const int answered = int(flows.size());
        server.emitActionInvoked(server.notifies().last().returnedId, key);
        ASSERT_TRUE(waitUntil([&] { return flows.size() > answered; })) << key.toStdString();
    }
    ASSERT_EQ(flows.size(), 2);
    EXPECT_EQ(flows[0].first, ApplicationSyncController::MergeData);
    EXPECT_EQ(flows[1].first, ApplicationSyncController::EraseLocalData);
    // The answers have reached the controller, but no finish callback was run, so nothing was
    // queued.
    EXPECT_EQ(queued(), 0);
}

TEST_F(ApplicationSyncControllerTest, TheStoresAccountServicesListTheAccountsInTheControllersOrder)
{
    // The registration is global, so the earlier one is kept and put back once the titles are
    // read.
    km::store::ISyncAccountServices *before = km::store::ISyncAccountServices::registered();
    km::store::ISyncAccountServices::setRegistered(controller.get());
    makeAccount(kTestEntity, QStringLiteral("A first"));
    QStringList titles;
    for (const auto &o : km::store::ISyncAccountServices::registered()->allAccounts(store()))
        titles << o->value(u"title").toString();
    km::store::ISyncAccountServices::setRegistered(before);
    // The new account was made after the fixture's, yet it comes first, so the list is in title
    // order here too and not in order of creation.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("A first"), kAccountTitle}));
}

} // namespace
