/*
 * Turns requests to sync into operations on the shared sync queue and reacts to sleep, database
 * and account notifications. Each request passes through syncAccountWithOptions(), which either
 * refuses it, sends it down the first-sync path or queues one operation per account. Refusals
 * report through syncOperationDidCompleteWithResults() with empty results. The account list and
 * the cached facts come from the base class, and callbacks that may run later hold the controller
 * weakly.
 */
#include "sync/ApplicationSyncController.h"

#include "app/AlmanderState.h"
#include "foundation/NSAlertBlocks.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/OperationQueue.h"
#include "platform/systemevents/SleepWake.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperation.h"
#include "sync/SyncOperationQueue.h"

#include <QApplication>

namespace {

const char *yesNoFlag(bool on) { return on ? "Y" : "N"; }

QString titleOf(const KMSyncAccount *account)
{
    return account ? account->titleWithAccountName() : QStringLiteral("(none)");
}

} // namespace

std::shared_ptr<ApplicationSyncController> ApplicationSyncController::sharedSyncController()
{
    // The factory counts only if nobody has asked for the shared instance yet. If the plain base
    // object was made first, the cast fails and the caller gets null, so the result needs a check.
    auto shared = sharedInstance([] { return new ApplicationSyncController; });
    auto controller = std::dynamic_pointer_cast<ApplicationSyncController>(shared);
    if (!controller)
        KM_LOG_ERROR(QStringLiteral("[ApplicationSyncController] the account cache was made first: there is no sync controller"));
    return controller;
}

ApplicationSyncController::ApplicationSyncController() : m_queue(&km::sync::syncOperationQueue())
{
    // The first real interval always counts as a change.
    m_autoSyncMinutes = -100;
    m_isConnected = true;
    // Observing has to wait until after construction: self() works only once a shared_ptr owns the
    // object, and the shared instance cannot be asked for while it is still being made. By the
    // time this runs the instance exists, so the empty factory is not called.
    km::MainQueue::after(kSetupNotificationsDelay, [] {
        if (auto controller = std::dynamic_pointer_cast<ApplicationSyncController>(sharedInstance({})))
            controller->setupNotifications();
    });
}

ApplicationSyncController::~ApplicationSyncController()
{
    for (km::NotificationCenter::Token token : m_observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    QObject::disconnect(m_reachabilityConnection);
    delete m_autoSyncTimer.data();
}

std::shared_ptr<ApplicationSyncController> ApplicationSyncController::self()
{
    // The static cast holds because this object is an ApplicationSyncController. Without a
    // shared_ptr owner, for example in the constructor, shared_from_this() throws.
    return std::static_pointer_cast<ApplicationSyncController>(shared_from_this());
}

void ApplicationSyncController::setupNotifications()
{
    // A second registration would make each notification run its handler twice.
    if (m_observing)
        return;
    m_observing = true;
    auto &center = km::NotificationCenter::defaultCenter();
    QObject *main = QCoreApplication::instance();
    // The notification center keeps these closures. A strong pointer in them would keep the
    // controller alive, and the destructor that removes the observers would not run.
    std::weak_ptr<ApplicationSyncController> weak = self();
    auto on = [weak](auto method) {
        return [weak, method](const km::Notification &n) {
            // The locked pointer keeps the controller alive until the handler returns.
            if (auto c = weak.lock())
                method(*c, n);
        };
    };
    m_observers << center.observe(DatabaseRefreshedNotification, nullptr, main,
                                  on([](ApplicationSyncController &c, const km::Notification &n) { c.handleDatabaseRefresh(n); }))
                << center.observe(DatabaseWillCloseNotification, nullptr, main,
                                  on([](ApplicationSyncController &c, const km::Notification &) { c.handleDatabaseWillClose(); }))
                << center.observe(KMSyncAccountSavedOrDeletedNotification, nullptr, main,
                                  on([](ApplicationSyncController &c, const km::Notification &) { c.updateSyncAccountCache(); }))
                << center.observe(km::sysevents::SleepWake::kWillSleepNotification, nullptr, main,
                                  on([](ApplicationSyncController &c, const km::Notification &) { c.receiveSleepNote(); }))
                << center.observe(km::sysevents::SleepWake::kDidWakeNotification, nullptr, main,
                                  on([](ApplicationSyncController &c, const km::Notification &) { c.receiveWakeNote(); }));
    setupAutoSyncNotifications();
}

// ---- requests ----

void ApplicationSyncController::syncAccountWithOptions(KMSyncAccount *account, unsigned options)
{
    m_isConnected = true;
    m_isConnectedViaWifi = true;
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController syncAccount: %1 options: %2").arg(titleOf(account)).arg(options));
    if (!account)
        return;
    // The checks run from general to particular: database, then account state, then a forced sync
    // type, then the first-sync question, then duplicates. Each one that applies ends the request,
    // so at most the last step queues an operation.
    if (!KMCalCalendarStore::persistentStoreIsOpen() || KMCalCalendarStore::MigrationIsInProgress()) {
        KM_LOG_WARN(QStringLiteral("syncAccount %1 did not sync because canDesktopSync or persistentStoreIsOpen is NO")
                        .arg(titleOf(account)));
        syncOperationDidCompleteWithResults({});
        return;
    }
    const bool enabled = account->value(u"enabled").toBool();
    if (!enabled || !account->isAuthenticated()) {
        refuseNotAuthenticated(account);
        return;
    }
    // A forced type ends the request here whatever its value: 1 and 2 both go the first-sync way
    // as a merge, without asking the user, and other values are only logged.
    if (const quint32 forced = account->forceNextSyncType(); forced != 0) {
        KM_LOG_INFO(QStringLiteral("******SYNC: handleForceNextSyncType: %1").arg(titleOf(account)));
        if (forced == 1 || forced == 2)
            handleFirstTimeSyncForAccountButtonIndex(account, MergeData);
        else
            KM_LOG_WARN(QStringLiteral("ApplicationSyncController: unknown forced sync type %1 of %2: not synced")
                            .arg(forced)
                            .arg(titleOf(account)));
        return;
    }
    const bool firstTime = nextSyncWillBeFirstTimeForAccount(account);
    withdrawFirstTimeSyncNotification();
    // The question appears only while the account's firstTimeSync flag is unset; with the flag
    // set, a first sync goes on to the queue.
    if (firstTime && !account->value(u"firstTimeSync").toBool()) {
        showFirstTimeSyncForAccount(account);
        return;
    }
    const km::ostore::ObjectID id = account->objectID();
    // Accounts are matched by object ID, since the operation may have been created from another
    // object for the same row. The type of the queued operation does not matter: any operation for
    // the account turns the new request away.
    for (const auto &op : m_queue->operations()) {
        auto *sync = dynamic_cast<SyncOperation *>(op.get());
        if (sync && sync->syncAccountObjectID() == id) {
            KM_LOG_INFO(QStringLiteral("ApplicationSyncController: %1 is already queued").arg(titleOf(account)));
            return;
        }
    }
    // The options are compared as a whole, not bit by bit: exactly kOptionsUploadOnly gives an
    // upload, and every other value a full two-way sync.
    SyncOperation::createAndQueueSyncOperationOnQueueAccountDelegateOperationType(
        *m_queue, account, self(), options == kOptionsUploadOnly ? SyncOperation::kUploadOnly : SyncOperation::kFullTwoWay);
}

bool ApplicationSyncController::isHeadless() const
{
    if (m_headlessForTesting)
        return *m_headlessForTesting;
    // No application object, or one without widgets, counts as headless, since an alert needs a
    // QApplication.
    return !qobject_cast<QApplication *>(QCoreApplication::instance());
}

void ApplicationSyncController::refuseNotAuthenticated(KMSyncAccount *account)
{
    const bool enabled = account->value(u"enabled").toBool();
    const bool authenticated = account->isAuthenticated();
    // The text is built now but, with an alert, logged only after the alert is answered, so it
    // records the state at the moment of refusal.
    const QString refused = QStringLiteral("********SYNC IS **NOT** being STARTED because isSynching: %1    enabled: %2    "
                                           "authenticated: %3")
                                .arg(QLatin1String(yesNoFlag(isSynching())), QLatin1String(yesNoFlag(enabled)),
                                     QLatin1String(yesNoFlag(authenticated)));
    if (isHeadless()) {
        KM_LOG_INFO(refused);
        syncOperationDidCompleteWithResults({});
        return;
    }
    // Start-up and a database refresh ask for every account: one alert per account at a time.
    const km::ostore::ObjectID id = account->objectID();
    if (m_alertShowing.contains(id)) {
        KM_LOG_INFO(QStringLiteral("ApplicationSyncController: the alert of %1 is already showing").arg(titleOf(account)));
        return;
    }
    // The ID goes in before present(), so that a prompter that answers at once still finds it to
    // remove.
    m_alertShowing.insert(id);
    km::AlertRequest request;
    request.window = AlmanderState::defaultState() ? AlmanderState::defaultState()->defaultWindow() : nullptr;
    request.message = account->titleWithAccountName();
    request.informativeText =
        KMLocalizedString(QStringLiteral("This account cannot start syncing because it is not yet authenticated."));
    request.style = km::AlertStyle::Warning;
    request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
    std::weak_ptr<ApplicationSyncController> weak = self();
    // The closure takes the ID and the finished text rather than the account pointer, because the
    // account may be gone when the user answers. Until then the ID stays in m_alertShowing and
    // further refusals of this account are only logged.
    km::alertPrompter()->present(request, [weak, id, refused](int) {
        auto c = weak.lock();
        if (!c)
            return;
        c->m_alertShowing.remove(id);
        KM_LOG_INFO(refused);
        c->syncOperationDidCompleteWithResults({});
    });
}

bool ApplicationSyncController::syncAllWithSyncTypeReturningStarted(unsigned syncType)
{
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController syncAllWithSyncType: %1").arg(syncType));
    bool started = false;
    for (const auto &o : allAccounts()) {
        auto *account = static_cast<KMSyncAccount *>(o.get());
        if (!account->value(u"enabled").toBool() || account->value(u"firstTimeSync").toBool())
            continue;
        syncAccountWithOptions(account, kOptionsFullSync);
        // True means that an account was handed over, not that an operation was queued: an enabled
        // but unauthenticated account also sets it, though it is refused.
        started = true;
    }
    return started;
}

void ApplicationSyncController::cancelAllSyncOperations()
{
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController cancelAllSyncOperations"));
    // Beyond the operations this also stops the automatic sync and drops the cached facts, which
    // receiveSleepNote() leaves alone.
    m_queue->cancelAllOperations();
    voidAutoSync();
    clearSyncAccountCache();
}

// Goes by the queue's count, so after a cancel it stays true for as long as an operation remains
// there.
bool ApplicationSyncController::isSynching() const { return m_queue->operationCount() > 0; }

double ApplicationSyncController::lastSyncTimeForAllServices() const
{
    double latest = 0;
    bool any = false;
    for (const auto &o : allAccounts()) {
        const QVariant v = o->value(u"lastFullSyncDate");
        if (!v.isValid() || v.isNull())
            continue;
        const double t = v.value<km::Date>().timeIntervalSinceReferenceDate();
        // A separate flag marks the first date because times before the reference date are
        // negative: -50 and -20 must give -20, where a plain maximum starting from 0 would give 0.
        if (!any || t > latest)
            latest = t;
        any = true;
    }
    return any ? latest : 0;
}

bool ApplicationSyncController::canSyncAtLeastOnceAccount() const
{
    for (const auto &o : allAccounts())
        if (o->value(u"enabled").toBool() && !o->value(u"firstTimeSync").toBool())
            return true;
    return false;
}

void ApplicationSyncController::syncOperationDidCompleteWithResults(const QVariantMap &results)
{
    // A missing key gives an invalid QVariant, so the empty results of a refusal log nothing.
    const QVariant error = results.value(SyncOperation::kSyncErrorKey);
    if (error.isValid())
        KM_LOG_INFO(QStringLiteral("ApplicationSyncController syncOperationDidCompleteWithResults: syncError %1")
                        .arg(error.value<km::Error>().toString()));
}

// ---- sleep, database ----

void ApplicationSyncController::receiveSleepNote()
{
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController receiveSleepNote"));
    m_queue->cancelAllOperations();
}

// Nothing is queued again here for the operations that were cancelled on going to sleep.
void ApplicationSyncController::receiveWakeNote() { KM_LOG_INFO(QStringLiteral("ApplicationSyncController receiveWakeNote")); }

void ApplicationSyncController::handleDatabaseWillClose()
{
    cancelAllSyncOperations();
    clearSyncAccountCache();
}

void ApplicationSyncController::handleDatabaseRefresh(const km::Notification &notification)
{
    // A notification with this flag set starts no sync and keeps the cached facts.
    if (notification.userInfo.value(KMCalCalendarStore::kReloadAllOfTypeKey).toBool())
        return;
    // Clearing comes before startupSync() so that a question asked during it fetches the accounts
    // anew; the update afterwards takes in what the start-up may have changed.
    clearSyncAccountCache();
    startupSync();
    updateSyncAccountCache();
}

// ---- organizer ----

QString ApplicationSyncController::organizerName() const
{
    return KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("KMOwnerName"));
}

QString ApplicationSyncController::organizerEmail() const
{
    return organizerEmailUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

QString ApplicationSyncController::organizerEmailUsingStore(KMCalCalendarStore *store) const
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString owner = defaults->stringForKey(QStringLiteral("KMOwnerEmail"));
    // The owner's own setting wins. Next comes the first calendar account in title order that has
    // a username, and failing that the last task or cloud account with one, because remembered is
    // overwritten on each pass.
    if (!owner.isEmpty())
        return owner;
    QString remembered;
    for (const auto &o : allAccountsUsingStore(store)) {
        const auto *account = static_cast<const KMSyncAccount *>(o.get());
        const bool calendar = account->isKindOfEntity(u"KMSyncAccountGoogleCalendar");
        if (!calendar && !account->isKindOfEntity(u"KMSyncAccountGoogleTask") &&
            !account->isKindOfEntity(u"KMSyncAccountCloud"))
            continue;
        QString address = account->username().trimmed();
        if (address.isEmpty())
            continue;
        // A bare username such as "work" becomes "work@" plus the domain from the settings; a
        // username that already has an @ is used as it is.
        if (!address.contains(QLatin1Char('@')))
            address += QLatin1Char('@') + defaults->stringForKey(QStringLiteral("KMGoogleMailDomain"));
        if (calendar)
            return address;
        remembered = address;
    }
    return remembered;
}

// ---- link and application ----

void ApplicationSyncController::syncAccountWithObjectURI(const QString &objectURI, uint behavior)
{
    const km::ostore::ObjectID id = KMCalCalendarStoreLookups::objectIDForURIString(objectURI);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::ManagedObject *object = id.isNull() || !store ? nullptr : store->objectWithID(id);
    auto *account = dynamic_cast<KMSyncAccount *>(object);
    // A null ID, a missing store and an object of another kind all end here, so a URI that does
    // not fit is logged and dropped.
    if (!account || !account->isKindOfEntity(u"KMSyncAccount")) {
        KM_LOG_INFO(QStringLiteral("ApplicationSyncController: SyncAccountWithObjectURI names no sync account; ignored"));
        return;
    }
    syncAccountWithOptions(account, behavior);
}

void ApplicationSyncController::suspendSync()
{
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController: sync suspended"));
    // Suspending comes before cancelling, so code that reacts to the cancelled operations already
    // runs with sync suspended.
    setSuspended(true);
    cancelAllSyncOperations();
}

void ApplicationSyncController::resetForTesting()
{
    // Queued operations and registered observers are left as they are; a test that needs an empty
    // queue has to cancel them itself.
    withdrawFirstTimeSyncNotification();
    m_alertShowing.clear();
    m_suspended = false;
    m_flowHook = {};
    m_headlessForTesting.reset();
    resetAutoSyncForTesting();
    clearSyncAccountCache();
}
