// The first-sync question: when an account's next sync would reconcile its local data with the
// server for the first time and the account is not prepared for it, the user chooses between
// erasing the local data and merging it.
#include "sync/ApplicationSyncController.h"

#include "app/UserNotificationActions.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"

using km::unotify::UserNotification;
using km::unotify::UserNotificationAction;
using km::unotify::UserNotificationCenter;

// A missing, null or distant-past full sync date answers true at once; otherwise the user name
// decides. With a full sync last week, a user name "ann" and a stored lastSyncUserName "bob", the
// answer is true, because the local data was last synced under another login.
bool ApplicationSyncController::nextSyncWillBeFirstTimeForAccount(const KMSyncAccount *account)
{
    if (!account)
        return false;
    const QVariant last = account->value(u"lastFullSyncDate");
    // Both forms of "never" count: the erase and merge flow saves a null date, while
    // setFirstSyncForAccount stores the distant past.
    if (!last.isValid() || last.isNull() || last.value<km::Date>().isDistantPast())
        return true;
    // These accounts are judged by the date alone; a changed user name does not make their next
    // sync a first one.
    if (account->isKindOfEntity(u"KMSyncAccountEvernote"))
        return false;
    const QString username = account->username();
    // The isEmpty test matters when both names are empty: they would compare equal and the sync
    // would pass for a repeated one.
    return username.isEmpty() || username != account->value(u"lastSyncUserName").toString();
}

void ApplicationSyncController::withdrawFirstTimeSyncNotification()
{
    // The stored copy is what the center needs to find the delivered notification, and it is
    // dropped afterwards, so a second call does nothing.
    if (!m_firstTimeSyncNotification)
        return;
    UserNotificationCenter::defaultUserNotificationCenter()->removeDeliveredNotification(*m_firstTimeSyncNotification);
    m_firstTimeSyncNotification.reset();
}

void ApplicationSyncController::showFirstTimeSyncForAccount(KMSyncAccount *account)
{
    if (!account)
        return;
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController showFirstTimeSyncForAccount: %1").arg(account->titleWithAccountName()));
    // The earlier question goes first, while the member still holds it; once line and member are
    // overwritten below, it could no longer be withdrawn.
    withdrawFirstTimeSyncNotification();
    UserNotification n;
    n.identifier = kFirstTimeSyncNotificationIdentifier;
    n.title = account->titleWithAccountName();
    n.informativeText = KMLocalizedString(kFirstTimeSyncMessageKey);
    n.hasActionButton = true;
    n.actionButtonTitle = KMLocalizedString(QStringLiteral("Merge data"));
    n.additionalActions = {UserNotificationAction{km::app::UserNotificationActions::kEraseLocalDataIdentifier, KMLocalizedString(QStringLiteral("Erase local data"))}};
    // The account travels as an ID string, so the answer can be matched to its account without
    // keeping a pointer to it.
    n.userInfo.insert(kAlmanderIDKey, AlmanderID::AlmanderIDFromObject(account).stringValue());
    m_firstTimeSyncNotification = n;
    UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(n);
}

void ApplicationSyncController::handleFirstTimeSyncForAccountButtonIndex(KMSyncAccount *account, int buttonIndex)
{
    if (!account)
        return;
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController handleFirstTimeSyncForAccount: %1 buttonIndex: %2")
                    .arg(account->titleWithAccountName())
                    .arg(buttonIndex));
    // This choice goes straight to a full sync: no flow prepares the data and no backup is written
    // here.
    if (buttonIndex == SyncWithoutPreparing) {
        syncAccountWithOptions(account, kOptionsFullSync);
        return;
    }
    // The range test relies on the flow choices being numbered in a row from EraseLocalData to
    // SetAllDataAsUnsynched. Any other index is dropped without a sync.
    if (buttonIndex < EraseLocalData || buttonIndex > SetAllDataAsUnsynched)
        return;
    // The account is looked up again when the flow ends: the object may be gone by then.
    const km::ostore::ObjectID id = account->objectID();
    // The flow ends later on the main queue, so the controller is held weakly and may be gone by
    // then; the sync is then skipped.
    std::weak_ptr<ApplicationSyncController> weak = self();
    auto finish = [weak, id] {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        auto *a = store ? dynamic_cast<KMSyncAccount *>(store->objectWithID(id)) : nullptr;
        if (!a)
            return;
        a->setValue(u"firstTimeSync", true);
        if (km::Error error = store->saveChanges())
            KM_LOG_ERROR(QStringLiteral("ApplicationSyncController: saving the first sync of %1 failed: %2")
                             .arg(a->titleWithAccountName(), error.toString()));
        if (auto c = weak.lock())
            c->syncAccountWithOptions(a, kOptionsFullSync);
    };
    startFlow(buttonIndex, account, finish);
}

void ApplicationSyncController::startFlow(int choice, KMSyncAccount *account, std::function<void()> finish)
{
    // A hook replaces the built-in flows completely and takes over finish, so the sync starts only
    // if the hook calls it.
    if (m_flowHook) {
        m_flowHook(choice, account, std::move(finish));
        return;
    }
    switch (choice) {
    case EraseLocalData:
        // As in the other two cases, no refused block is passed: a flow that is turned away or
        // cannot save ends without calling finish, and no sync follows.
        eraseLocalAndSyncWithFinishBlock(account, std::move(finish));
        break;
    case MergeData:
        mergeSyncWithFinishBlock(account, std::move(finish));
        break;
    case SetAllDataAsUnsynched:
        setAllDataAsUnsynchedWithFinishBlock(account, std::move(finish));
        break;
    default:
        break;
    }
}

// Resets the account's sync bookkeeping in memory; saving is left to the caller. A null account
// means every sync account, handled by one call each.
void ApplicationSyncController::setFirstSyncForAccount(bool firstSync, KMSyncAccount *account)
{
    if (!account) {
        for (const auto &o : allAccounts())
            if (auto *a = dynamic_cast<KMSyncAccount *>(o.get()))
                setFirstSyncForAccount(firstSync, a);
        return;
    }
    if (firstSync) {
        KM_LOG_INFO(QStringLiteral("ApplicationSyncController: Setting First Sync to YES for account: %1")
                        .arg(account->titleWithAccountName()));
        if (KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore())
            store->clearAllViewFilters();
    } else {
        KM_LOG_INFO(QStringLiteral("Setting First Sync to NO"));
    }
    // The client states of a Google Tasks account survive the reset, while the server states below
    // are cleared for every kind.
    if (!account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
        account->setValue(u"clientDateStates", QVariantMap());
    account->setValue(u"serverDateStates", QVariantMap());
    account->setValue(u"firstTimeSync", firstSync);
    // Written for either value of firstSync, so nextSyncWillBeFirstTimeForAccount answers true
    // until a later full sync date is stored.
    account->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date::distantPast()));
    if (account->isKindOfEntity(u"KMSyncAccountCloud"))
        account->setValue(u"lastWifiFullSyncDate", QVariant::fromValue(km::Date::distantPast()));
    account->setValue(u"serverState", QVariantMap());
    if (account->forceNextSyncType() != 0)
        account->setForceNextSyncType(0);
}
