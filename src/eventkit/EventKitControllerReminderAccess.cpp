// Reminder access and the reminders switch: the access request, the switch on and off with the
// moves of the default task list, and the task templates pointed at a reminder list.
#include "eventkit/EventKitController.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalTaskTemplate.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/CallStack.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Defaults = KMCalCalendarStoreDefaultCalendars;

namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// Wording for the log only. A status not listed, such as one where the user has not been asked
// yet, reads as "Unknown".
QString statusWord(qint64 status)
{
    switch (status) {
    case km::syscal::EKAuthorizationStatusDenied: return QStringLiteral("Denied");
    case km::syscal::EKAuthorizationStatusAuthorized: return QStringLiteral("Authorized");
    case km::syscal::EKAuthorizationStatusRestricted: return QStringLiteral("Restricted");
    default: return QStringLiteral("Unknown");
    }
}

// Null gives an empty address, so callers can pass on an object that was not found without testing
// it.
QUrl uriOf(const ManagedObject *object)
{
    return object ? object->objectID().uriRepresentation() : QUrl();
}

// The accounts that sync tasks, in fetch order.
ObjectList taskSyncAccounts(KMCalCalendarStore *store)
{
    return KMSyncAccount::AllTaskSyncAccountsUsingStore(store);
}

// An account's task list: its default task calendar.
ManagedObject *defaultTaskCalendarOf(const ManagedObject *account)
{
    return account->toOne(u"defaultTaskCalendar");
}

// The step tells the callers apart in the log: 1 is the move to the reminders, 2 the move back to
// the built-in list, 3 the move back to the list of a sync account.
void logDefaultChange(int step, const QUrl &oldProject, const QUrl &oldList, const QUrl &newProject, const QUrl &newList)
{
    KM_LOG_WARN(QStringLiteral("CHANGING Default Project [%1] From %2 <%3> to %4 <%5> \r%6")
                    .arg(step)
                    .arg(oldProject.toString(), oldList.toString(), newProject.toString(), newList.toString(),
                         km::callStackText()));
}

} // namespace

void EventKitController::_checkForEKAuthorizationRemindersWithGrantedCompletion(Completion completion)
{
    // With the assistant open or the switch off nobody is asked; the completion gets false and an
    // empty error at once, on the caller's thread.
    if (m_environment.setupAssistantIsActive() || !defaults()->boolForKey(kReminderSupportOnKey)) {
        completion(false, km::Error());
        return;
    }
    const qint64 status = m_environment.authorizationStatus(km::syscal::EKEntityTypeReminder);
    m_ekAuthorizationStatusReminder = status;
    KM_LOG_VERBOSE(QStringLiteral("EventKit Reminder Auth Status: %1").arg(statusWord(status)));
    auto self = m_self;
    // Noted before the request, because afterwards an earlier permission could not be told from
    // one given just now, and the two are handled differently.
    const bool alreadyAuthorized = status == km::syscal::EKAuthorizationStatusAuthorized;
    // The request is made even if access was already given; its answer then goes to the completion
    // unchanged.
    m_environment.requestAccess(
        *m_eventKitReminderStore, km::syscal::EKEntityTypeReminder,
        [self, alreadyAuthorized, completion = std::move(completion)](bool granted, const km::Error &error) {
            if (!alreadyAuthorized) {
                KM_LOG_VERBOSE(QStringLiteral("EKAuthorizationReminder Status: %1")
                                   .arg(granted ? QStringLiteral("Granted") : QStringLiteral("Denied")));
                if (error)
                    KM_LOG_ERROR(QStringLiteral("EKAuthorizationReminder Error: %1").arg(error.toString()));
            }
            // Everything, the status too, on the main thread: the controller may be going meanwhile.
            km::MainQueue::async([self, alreadyAuthorized, completion, granted, error] {
                EventKitController *c = self->load();
                // If the controller has gone by now, the completion is not called at all.
                if (!c)
                    return;
                if (alreadyAuthorized) {
                    c->_processPendingUnsavedReminders();
                    completion(granted, error);
                    return;
                }
                c->m_ekAuthorizationStatusReminder = granted ? km::syscal::EKAuthorizationStatusAuthorized
                                                             : km::syscal::EKAuthorizationStatusDenied;
                // Access is new, so an update planned before it is dropped, and reminders waiting
                // to be saved are dealt with before the completion is told.
                if (granted) {
                    c->cancelReminderUpdateTimer();
                    c->cancelEKReminderCacheDataUpdate();
                    c->_processPendingUnsavedReminders();
                    completion(true, error);
                    return;
                }
                // A refusal turns the switch itself off. It is written before the notice is
                // posted, so that observers who read it see the new value.
                defaults()->setBoolForKey(false, kReminderSupportOnKey);
                km::NotificationCenter::defaultCenter().post(kReminderSettingsChangedNotification, nullptr);
                completion(false, error);
            });
        });
}

// The members of the reminder side are passed as pointers, so the routine works on these and
// leaves those of the event side alone.
void EventKitController::remindersStartUpCompletion(bool granted)
{
    auto self = m_self;
    if (granted)
        startSideAfterAccess(&EventKitController::m_lastEKFetchTimeReminder,
                             &EventKitController::_startDelayedEKReminderCacheUpdate,
                             &EventKitController::m_setupRefreshNotificationReminder, KMEventKitReminderRefreshNotification);
    // The cleanup is queued whether or not access was granted, and it runs after the work now in
    // hand on the main thread.
    km::MainQueue::async([self] {
        if (EventKitController *c = self->load())
            c->_cleanUpStrayCachedReminderDataIfEventKitSupportIsTurnedOff();
    });
}

void EventKitController::ekReminderSettingsChanged()
{
    if (passedToMainQueue(&EventKitController::ekReminderSettingsChanged))
        return;
    if (!defaults()->boolForKey(kReminderSupportOnKey)) {
        KM_LOG_VERBOSE(QStringLiteral("ekSettingsChanged: Turning Apple Reminders OFF"));
        // From here on receivedEKReminderUpdateNotification still notes the time of a change but
        // starts no update.
        m_setupRefreshNotificationReminder = false;
        refreshEventKitReminderStore();
        // Only a default that points at the system reminders is moved back; another list chosen by
        // the user stays.
        if (defaults()->URLForKey(Defaults::kDefaultTaskCalendarKey).toString() == Defaults::kRemindersURI)
            moveDefaultTaskListBack();
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("ekReminderSettingsChanged: Turning iOS Reminders ON"));
    auto self = m_self;
    _checkForEKAuthorizationRemindersWithGrantedCompletion([self](bool granted, const km::Error &) {
        EventKitController *c = self->load();
        if (!c)
            return;
        // Notices may start updates only if access was granted. The flag is set and the store
        // refreshed before the cache update, which then works with the refreshed store.
        c->m_setupRefreshNotificationReminder = granted;
        c->refreshEventKitReminderStore();
        c->updateEKReminderCacheData(QString());
        // The default list is looked at once the queued reminder work has run.
        c->performBlockWhenMainEventKitQueueIsClear([self] {
            // The block goes on to the main thread and looks the controller up again there, since
            // it may have gone while the queue was emptying.
            km::MainQueue::async([self] {
                if (EventKitController *c = self->load())
                    c->moveDefaultTaskListToReminders();
            });
        });
    });
}

void EventKitController::moveDefaultTaskListToReminders()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    km::NotificationCenter::defaultCenter().post(KMEventKitReminderRefreshNotification, this);
    // The templates are put right and saved before the checks below, so this happens even when the
    // default list stays as it is. A failed save is logged and does not stop the move.
    _validateProjectOnAllReminderTemplatesWithStore(store);
    if (const km::Error error = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("Saving the reminder templates failed: %1").arg(error.toString()));

    // Only a user who still has the program's own default gets the system reminders.
    const QUrl listURL = defaults()->URLForKey(Defaults::kDefaultTaskCalendarKey);
    const QUrl projectURL = defaults()->URLForKey(Defaults::kDefaultProjectKey);
    if (!listURL.isEmpty()) {
        if (listURL.toString() == Defaults::kRemindersURI)
            return;
        // A list outside the local task calendar was chosen by the user and is kept. An address
        // that leads to no calendar does not hold up the move.
        const auto *calendar = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::objectWithURI(store, listURL));
        if (calendar && !calendar->isLocalTaskCalendar())
            return;
    }
    if (!projectURL.isEmpty()) {
        // The same rule for the project: any project other than the inbox is a choice and ends the
        // move, while a missing one does not.
        const auto *project = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::objectWithURI(store, projectURL));
        if (project && !project->isInbox())
            return;
    }
    KMProjectEK *list = defaultEKProjectUsingStore(store);
    // Logged before the settings are written, with the old addresses read above.
    logDefaultChange(1, projectURL, listURL, uriOf(list), QUrl(Defaults::kRemindersURI));
    defaults()->setURLForKey(QUrl(Defaults::kRemindersURI), Defaults::kDefaultTaskCalendarKey);
    // List and project have to fit together. Without a reminder list the project key is removed,
    // so that no project of the old list stays beside the reminders.
    if (list)
        defaults()->setURLForKey(uriOf(list), Defaults::kDefaultProjectKey);
    else
        defaults()->removeObjectForKey(Defaults::kDefaultProjectKey);
}

void EventKitController::moveDefaultTaskListBack()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // Both old addresses are read before the key is removed, as the log lines further down still
    // need them.
    const QUrl oldProject = defaults()->URLForKey(Defaults::kDefaultProjectKey);
    const QUrl oldList = defaults()->URLForKey(Defaults::kDefaultTaskCalendarKey);
    // Cleared before the lookups below, so that none of them can still read the address of the
    // reminders from this key.
    defaults()->removeObjectForKey(Defaults::kDefaultTaskCalendarKey);
    const ObjectList accounts = taskSyncAccounts(store);
    // Only the first account in fetch order is considered; a later one is not tried when the first
    // has no task list.
    ManagedObject *list = accounts.isEmpty() ? nullptr : defaultTaskCalendarOf(accounts.first().get());
    KMProject *inbox = accounts.isEmpty() ? nullptr : KMProject::InboxUsingCalendarStore(store);
    // Both are needed. If either is missing, the built-in list and the own inbox are used
    // together, so list and project are never mixed from the two sources.
    if (list && inbox) {
        logDefaultChange(3, oldProject, oldList, uriOf(inbox), uriOf(list));
        defaults()->setURLForKey(uriOf(list), Defaults::kDefaultTaskCalendarKey);
        defaults()->setURLForKey(uriOf(inbox), Defaults::kDefaultProjectKey);
        return;
    }
    const QUrl builtIn = uriOf(KMCalCalendar::KMBuiltInTaskCalendar());
    const QUrl ownInbox = uriOf(KMProject::Inbox());
    logDefaultChange(2, oldProject, oldList, ownInbox, builtIn);
    defaults()->setURLForKey(builtIn, Defaults::kDefaultTaskCalendarKey);
    defaults()->setURLForKey(ownInbox, Defaults::kDefaultProjectKey);
}

// Changes the templates but does not save them; moveDefaultTaskListToReminders saves right after
// the call.
void EventKitController::_validateProjectOnAllReminderTemplatesWithStore(KMCalCalendarStore *store)
{
    if (!store)
        return;
    KMFetchRequest request(QStringLiteral("KMCalTaskTemplate"));
    request.predicate = km::pred::Predicate::parse(u"externalIdentifier == %@", {QStringLiteral("ekreminder")});
    const ObjectList templates = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    // Without templates the default reminder list need not be looked up. Otherwise one lookup
    // serves them all.
    if (templates.isEmpty())
        return;
    KMProjectEK *list = defaultEKProjectUsingStore(store);
    for (const ObjectRef<> &t : templates) {
        ManagedObject *project = t->toOne(u"project");
        // A template that already points at a reminder list keeps it, even if it is not the
        // default one. A template with no project or one of another kind gets the default list,
        // and if there is none its project is set to null.
        if (!project || project->entity()->name() != KMProjectEK::kEntityName)
            t->setToOne(u"project", list);
    }
}
