// Reminder access and the reminders switch: the access request, refusal, the moves of the default
// task list to the system reminders and back, and task templates pointed at a reminder list.
#include "ReminderFixture.h"

#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"
#include "support/FakeSyncAccount.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace km::eventkit::test {
namespace reminder_access_test {

using Defaults = KMCalCalendarStoreDefaultCalendars;
KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

// EventKit's answer for reminders given by the test, from a thread of its own; events are granted.
struct Answer {
    // Both closures of the environment read this through the shared pointer each time they are
    // called, so a test can change the status after the controller has started.
    int status = km::syscal::EKAuthorizationStatusNotDetermined;
    bool granted = true;
    // Atomic because the count goes up on whatever thread makes the request, while the test reads
    // it from its own. Only requests for reminders are counted.
    std::atomic<int> asked{0};
};

// The closures hold their own shared pointers to the answer. The controller or a detached thread
// may still use it after the test body has dropped its copy.
EventKitController::Environment environmentFor(std::shared_ptr<Answer> answer)
{
    EventKitController::Environment e;
    e.authorizationStatus = [answer](int type) {
        return type == km::syscal::EKEntityTypeReminder ? answer->status : km::syscal::EKAuthorizationStatusAuthorized;
    };
    e.requestAccess = [answer](km::syscal::EKEventStore &, int type, EventKitController::Completion completion) {
        if (type != km::syscal::EKEntityTypeReminder) {
            completion(true, km::Error());
            return;
        }
        ++answer->asked;
        // The completion arrives on a foreign thread, so the controller has to bring the answer
        // back to the main queue itself. The thread copies what it uses because it is detached and
        // may outlive this call; granted is read only once it runs, so a test sets it before the
        // request.
        std::thread([answer, completion] { completion(answer->granted, km::Error()); }).detach();
    };
    return e;
}

class ReminderAccessTest : public ReminderFixture {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        // The cases below compare settings with the built-in task calendar and the Inbox, so the
        // initial data is created as the store opens.
        steps.initialDataSteps << &Defaults::createInitialData;
    }
    QString taskListSetting() { return defaults()->URLForKey(Defaults::kDefaultTaskCalendarKey).toString(); }
    QString projectSetting() { return defaults()->URLForKey(Defaults::kDefaultProjectKey).toString(); }
    // A null object gives an empty string, which is also the text of an empty URL setting. The two
    // would compare equal, so objects made or looked up in a test are asserted before their URI is
    // compared.
    static QString uriOf(const km::ostore::ManagedObject *o) { return o ? o->objectID().uriRepresentation().toString() : QString(); }
    // Sets the switch and waits for the reaction: switched on, until the default list was looked
    // at (after the system queue drained); switched off, until reminders are disabled and the
    // queue drained.
    void setSwitch(bool on)
    {
        int refreshed = 0;
        // Observed before the switch is changed, so a refresh posted during the change itself is
        // counted too.
        const auto token = km::NotificationCenter::defaultCenter().observe(
            KMEventKitReminderRefreshNotification, controller.get(), [&](const km::Notification &) { ++refreshed; });
        defaults()->setBoolForKey(on, EventKitController::kReminderSupportOnKey);
        EXPECT_TRUE(pumpUntil([&] { return on ? refreshed > 0 : !controller->enabledReminders(); }));
        // The reset of the reminder mirrors runs on the system-calendar queue.
        EXPECT_TRUE(pumpUntil([&] { return controller->mainEventKitQueue().operationCount() == 0; }));
        // The observer refers to a local counter and must be gone before this method returns.
        km::NotificationCenter::defaultCenter().removeObserver(token);
        pumpFor(0.1);
    }
};

TEST_F(ReminderAccessTest, SwitchOffAsksNothing)
{
    // Written before the controller starts, so that start-up already finds the switch off.
    defaults()->setBoolForKey(false, EventKitController::kReminderSupportOnKey);
    auto answer = std::make_shared<Answer>();
    startController(environmentFor(answer));
    // granted starts as true, so only a completion that really passes false satisfies the check.
    // Nothing is pumped before called is checked: with the switch off the refusal comes within the
    // call.
    bool called = false, granted = true;
    controller->_checkForEKAuthorizationRemindersWithGrantedCompletion([&](bool g, const km::Error &) {
        called = true;
        granted = g;
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(granted);
    EXPECT_EQ(answer->asked.load(), 0);
    EXPECT_EQ(controller->ekAuthorizationStatusReminder(), 0);
    EXPECT_FALSE(controller->enabledReminders());
}

TEST_F(ReminderAccessTest, GrantedAnswerComesOnTheMainQueueAfterHeldSaves)
{
    auto answer = std::make_shared<Answer>();
    answer->status = km::syscal::EKAuthorizationStatusNotDetermined;
    EventKitController::Environment e = environmentFor(answer);
    // No answer at start-up, so a list saved meanwhile is held.
    auto startUp = std::make_shared<std::atomic<bool>>(true);
    // The original closure is copied before the member is replaced; the wrapper would otherwise
    // have nothing to pass requests on to once start-up is over.
    auto real = e.requestAccess;
    // During start-up a reminder request returns without calling its completion, so access stays
    // undecided rather than refused. Requests for events still go through.
    e.requestAccess = [startUp, real](km::syscal::EKEventStore &s, int type, EventKitController::Completion c) {
        if (type == km::syscal::EKEntityTypeReminder && startUp->load())
            return;
        real(s, type, std::move(c));
    };
    startController(e);
    *startUp = false;
    KMProjectEK *row = controller->projectDictionaryUsingStore(store()).begin().value().get();
    ASSERT_TRUE(row);
    // Access is undecided here, so the save cannot go to EventKit yet and is kept by the
    // controller, which the count of 1 shows.
    row->saveChangesToEKStoreCommit(controller->eventKitReminderStore(), true);
    ASSERT_EQ(controller->pendingReminderCount(), 1);

    answer->status = km::syscal::EKAuthorizationStatusAuthorized;
    bool called = false, onMain = false;
    // Minus one cannot be a real count. The value is taken inside the completion, so 0 proves that
    // the held save was dealt with before the caller got its answer, not merely some time later.
    int heldAtAnswer = -1;
    controller->_checkForEKAuthorizationRemindersWithGrantedCompletion([&](bool g, const km::Error &) {
        // Only a granted answer sets this, so the wait below fails on a refusal as well as on
        // silence.
        called = g;
        onMain = km::MainQueue::isCurrent();
        heldAtAnswer = controller->pendingReminderCount();
    });
    // The main queue has not run since the request, so an answer already here would have been
    // given inside the call.
    EXPECT_FALSE(called);
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(heldAtAnswer, 0);
    EXPECT_TRUE(controller->enabledReminders());
}

TEST_F(ReminderAccessTest, RefusalSwitchesRemindersOff)
{
    auto answer = std::make_shared<Answer>();
    answer->granted = false;
    int posted = 0;
    // Observed before the controller starts, because the request that gets refused is made by
    // start-up and not by the test.
    const auto token = km::NotificationCenter::defaultCenter().observe(
        EventKitController::kReminderSettingsChangedNotification, nullptr, [&](const km::Notification &) { ++posted; });
    startController(environmentFor(answer));
    ASSERT_TRUE(pumpUntil([&] { return posted > 0; }));
    km::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(defaults()->boolForKey(EventKitController::kReminderSupportOnKey));
    // The environment still reports an undetermined status, so Denied can only come from the
    // controller having recorded the refusal.
    EXPECT_EQ(controller->ekAuthorizationStatusReminder(), km::syscal::EKAuthorizationStatusDenied);
    EXPECT_FALSE(controller->enabledReminders());
}

TEST_F(ReminderAccessTest, DefaultTaskListMovesToRemindersAndBack)
{
    // Both cases share one store and one controller, and the account made in the second stays. The
    // case without an account therefore has to come first.
    const struct {
        const char *what;
        bool syncAccount;
    } cases[] = {{"no task sync account", false}, {"a task sync account", true}};
    defaults()->setBoolForKey(false, EventKitController::kReminderSupportOnKey);
    auto answer = std::make_shared<Answer>();
    answer->status = km::syscal::EKAuthorizationStatusAuthorized;
    startController(environmentFor(answer));
    KMCalCalendar *accountList = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.syncAccount) {
            auto *account = dynamic_cast<km::test::FakeSyncAccount *>(
                KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSyncAccount")));
            ASSERT_TRUE(account);
            account->supported = {QStringLiteral("KMCalTask")};
            accountList = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar")));
            ASSERT_TRUE(accountList);
            accountList->setValue(u"title", QStringLiteral("Synced"));
            account->setToMany(u"calendarsToSync", {km::ostore::ObjectRef<>(accountList)});
            account->setToOne(u"defaultTaskCalendar", accountList);
            // saveChanges returns an error, so false means success. The save comes before the
            // list's URI is compared, since an object that is not yet saved may have only a
            // temporary ID.
            ASSERT_FALSE(store()->saveChanges());
        }
        // The user still has the program's own default.
        defaults()->setURLForKey(QUrl(uriOf(KMCalCalendar::KMBuiltInTaskCalendar())), Defaults::kDefaultTaskCalendarKey);
        defaults()->setURLForKey(QUrl(uriOf(KMProject::Inbox())), Defaults::kDefaultProjectKey);

        setSwitch(true);
        ASSERT_TRUE(controller->enabledReminders());
        // The two settings differ in kind: the calendar setting takes one fixed URI that stands
        // for the reminders as a whole, while the project setting takes the URI of the default
        // list's own row.
        EXPECT_EQ(taskListSetting(), Defaults::kRemindersURI);
        KMProjectEK *list = controller->defaultEKProjectUsingStore(store());
        ASSERT_TRUE(list);
        EXPECT_EQ(projectSetting(), uriOf(list));

        setSwitch(false);
        EXPECT_FALSE(controller->enabledReminders());
        // The way back depends on the account. Without one the setting returns to the built-in
        // task calendar; with one it goes to the account's default list, "Synced", although the
        // built-in calendar was set before the switch went on. The project returns to the Inbox in
        // both cases.
        EXPECT_EQ(taskListSetting(), c.syncAccount ? uriOf(accountList) : uriOf(KMCalCalendar::KMBuiltInTaskCalendar()));
        EXPECT_EQ(projectSetting(), uriOf(KMProject::Inbox()));
        // The list mirrors go with the switch (the reset may reach the queue after it was seen idle).
        KMFetchRequest mirrors(KMProjectEK::kEntityName);
        EXPECT_TRUE(pumpUntil([&] { return KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &mirrors).isEmpty(); }));
    }
}

TEST_F(ReminderAccessTest, OwnChoicesAndRepeatedValuesAreLeftAlone)
{
    defaults()->setBoolForKey(false, EventKitController::kReminderSupportOnKey);
    auto answer = std::make_shared<Answer>();
    answer->status = km::syscal::EKAuthorizationStatusAuthorized;
    startController(environmentFor(answer));
    auto *own = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar")));
    ASSERT_TRUE(own);
    own->setValue(u"title", QStringLiteral("Mine"));
    ASSERT_FALSE(store()->saveChanges());
    defaults()->setURLForKey(QUrl(uriOf(own)), Defaults::kDefaultTaskCalendarKey);

    setSwitch(true);
    // The switch moves the setting only when it holds the program's own default, as in the test
    // above. A list picked by the user stays.
    EXPECT_EQ(taskListSetting(), uriOf(own));
    // Setting the switch to the value it has asks nothing again.
    const int asked = answer->asked.load();
    defaults()->setBoolForKey(true, EventKitController::kReminderSupportOnKey);
    // Leaves time for a wrongly repeated request to show up in the count.
    pumpFor(0.3);
    EXPECT_EQ(answer->asked.load(), asked);
}

TEST_F(ReminderAccessTest, ReminderTemplatesGetAReminderList)
{
    // A second reminder list (made by the program, so a list while empty).
    makeListFolder(QStringLiteral("home"), QStringLiteral("Home"));
    auto answer = std::make_shared<Answer>();
    answer->status = km::syscal::EKAuthorizationStatusAuthorized;
    startController(environmentFor(answer));
    ASSERT_TRUE(pumpUntil([&] { return controller->enabledReminders(); }));
    KMProjectEK *list = controller->defaultEKProjectUsingStore(store());
    ASSERT_TRUE(list);
    KMProjectEK *other = nullptr;
    for (const auto &row : controller->projectDictionaryUsingStore(store()))
        if (row.get() != list)
            other = row.get();
    ASSERT_TRUE(other);
    // A template in the Inbox is moved to the default reminder list. One that already points at a
    // reminder list keeps it, even though that list is not the default.
    const struct {
        const char *what;
        km::ostore::ManagedObject *project;
        km::ostore::ManagedObject *expected;
    } cases[] = {{"in the Inbox", KMProject::Inbox(), list}, {"already in a list", other, other}};
    for (const auto &c : cases) {
        auto *t = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTaskTemplate"));
        ASSERT_TRUE(t);
        // This identifier marks the template as one for reminders.
        t->setValue(u"externalIdentifier", QStringLiteral("ekreminder"));
        t->setToOne(u"project", c.project);
        controller->_validateProjectOnAllReminderTemplatesWithStore(store());
        EXPECT_EQ(t->toOne(u"project"), c.expected) << c.what;
    }
}

} // namespace reminder_access_test
} // namespace km::eventkit::test
