// The syncs the controller starts by itself: the full sync of every account at start-up, the
// periodic check of accounts whose last full sync is older than the interval (also after the
// network came back), upload syncs 1.75 s after the user's last change of synced items, the cloud
// account's upload 2 s after a synced setting changed, and the weekly refresh of subscribed
// calendars that belong to no account. The status menu's suspend holds all of them back.
#include "sync/ApplicationSyncController.h"

#include "app/AlmanderState.h"
#include "foundation/TornelBlockTimer.h"
#include "model/ItemContainers.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncableObjectProtocol.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "app/CronTabController.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QCoreApplication>
#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;

namespace {

const QString kAutomaticSyncIntervalKey = QStringLiteral("KMAutomaticSyncInterval");
const QString kNetworkSyncErrorFlagKey = QStringLiteral("KMNetworkSyncErrorFlag");
constexpr double kReachabilityHopDelay = 1.0;
constexpr double kReachabilityCheckDelay = 2.0;
constexpr double kAutoSyncTolerance = 0.5;

// Without an AlmanderState this is false, so a state that does not exist holds no sync back.
bool setupAssistantIsActive()
{
    AlmanderState *state = AlmanderState::defaultState();
    return state && state->setupAssistantIsActive();
}

// The periodic check asks this before it reads any account, as an open store can still be in the
// middle of a migration.
bool storeCanSync() { return KMCalCalendarStore::persistentStoreIsOpen() && !KMCalCalendarStore::MigrationIsInProgress(); }

// A null object and a value that was never set both count as off.
bool flag(const ManagedObject *o, QStringView key) { return o && o->value(key).toBool(); }

const char *yesNo(bool on) { return on ? "Y" : "N"; }

} // namespace

// The changed objects of a notification (ID and exact entity, read on the posting thread), or
// one object ID to look up in the default store on the main thread.
struct ApplicationSyncController::AutoSyncChange {
    // The entity name travels with the ID so that the main thread can filter by class without
    // loading the object again.
    QList<QPair<ObjectID, QString>> objects;
    // Stays null for changes made from a notification; handleChangeForAutoSync looks it up when it
    // is set.
    ObjectID objectID;
    // Set for the store's notifications: only the default store's changes count.
    const void *sender = nullptr;
    // Stays false for the two direct entry points, whose changes are therefore taken without the
    // sender test.
    bool fromObserver = false;
};

namespace {

// The updated and inserted objects (deleted ones are not looked at: a deletion to be sent shows
// as an inserted KMDeletedItem).
std::shared_ptr<ApplicationSyncController::AutoSyncChange> changeOf(const km::Notification &n)
{
    auto change = std::make_shared<ApplicationSyncController::AutoSyncChange>();
    // An object listed as both updated and inserted in one notification is taken once.
    QSet<ObjectID> seen;
    for (const QString &key : {NSUpdatedObjectsKey, NSInsertedObjectsKey})
        for (const auto &o : n.userInfo.value(key).value<ObjectList>())
            if (o && o->entity() && !seen.contains(o->objectID())) {
                seen.insert(o->objectID());
                change->objects.append({o->objectID(), o->entity()->name()});
            }
    return change;
}

} // namespace

const QSet<QString> &ApplicationSyncController::autoSyncEntities()
{
    // The names are compared with the object's own entity name, so a sub-entity is not covered by
    // its parent's entry and needs one of its own. The function-local static is built once and can
    // be read from any thread.
    static const QSet<QString> entities{
        QStringLiteral("KMDeletedItem"),         QStringLiteral("KMCalTask"),
        QStringLiteral("KMCalNote"),             QStringLiteral("KMCalEvent"),
        QStringLiteral("KMCalEventException"),   QStringLiteral("KMProject"),
        QStringLiteral("KMContext"),             QStringLiteral("KMCalCalendar"),
        QStringLiteral("KMTag"),                 QStringLiteral("KMCalAlarm"),
        QStringLiteral("KMCalAttendee"),         QStringLiteral("KMCalOrganizer"),
        QStringLiteral("KMCalDelegatedPerson"),  QStringLiteral("KMCalTaskTemplate"),
        QStringLiteral("KMCalEventTemplate"),    QStringLiteral("KMSmartGroup"),
        QStringLiteral("KMLocation"),            QStringLiteral("KMLocationBookmark"),
        QStringLiteral("KMCalAttachmentInfo"),   QStringLiteral("KMTemplate"),
    };
    return entities;
}

CronTabController *ApplicationSyncController::scheduler() const
{
    return m_scheduler ? m_scheduler : CronTabController::defaultController();
}

void ApplicationSyncController::setupAutoSyncNotifications()
{
    auto &center = km::NotificationCenter::defaultCenter();
    // The observer blocks hold the controller weakly. A strong pointer would let the controller's
    // own observers keep it alive.
    std::weak_ptr<ApplicationSyncController> weak = self();
    // Delivered on the posting thread: the objects are read there, the rest runs on main.
    m_observers << center.observe(KMCalendarStoreChangedNotification, nullptr, [weak](const km::Notification &n) {
        auto c = weak.lock();
        if (!c)
            return;
        auto change = changeOf(n);
        // Kept as a bare address to compare with the default store later; it is not dereferenced.
        change->sender = n.sender;
        change->fromObserver = true;
        c->handleChangeForAutoSync(change);
    });
    m_observers << center.observe(KMSettingToBeSyncedByCloud, nullptr, [weak](const km::Notification &n) {
        if (auto c = weak.lock())
            c->_handleSettingsAutoSync(n);
    });
    // A monitor set before observing starts stays in place instead of being replaced by the shared
    // one.
    if (!m_reachability)
        setReachability(km::sysevents::Reachability::shared());
}

void ApplicationSyncController::setReachability(km::sysevents::Reachability *reachability)
{
    // The old monitor is cut off first, also when the new one is null; otherwise both would start
    // checks.
    QObject::disconnect(m_reachabilityConnection);
    m_reachability = reachability;
    if (!reachability)
        return;
    std::weak_ptr<ApplicationSyncController> weak = self();
    // The monitor is the context object too, so the connection ends with it and the block runs on
    // the monitor's thread.
    m_reachabilityConnection = QObject::connect(reachability, &km::sysevents::Reachability::statusChanged, reachability,
                                                [weak](km::sysevents::Reachability::Status status) {
                                                    if (auto c = weak.lock())
                                                        c->reachabilityChanged(status);
                                                });
}

// ---- start-up and the interval ----

void ApplicationSyncController::startupSync()
{
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController startupSync"));
    std::weak_ptr<ApplicationSyncController> weak = self();
    // One job carries two blocks: the weekly refresh of subscribed calendars, and a start-up block
    // that syncs the accounts. The interval of 604800 s is 7 * 24 * 3600. The suspension is tested
    // when the blocks run, not when the job is added.
    scheduler()->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
        [weak] {
            if (auto c = weak.lock())
                c->runWeeklySubscribedCalendarSync();
        },
        [weak] {
            auto c = weak.lock();
            if (c && !c->suspended())
                c->syncAllWithSyncType(kOptionsFullSync);
        },
        kWeeklySubscribedCalendarInterval, 2, kWeeklySubscribedCalendarSyncKey);
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->setIntegerForKey(0, kNetworkSyncErrorFlagKey);
    // m_autoSyncMinutes starts at -100, so a stored interval of 0 or more differs from it and gets
    // past the equality test in setAutoSyncMinutes.
    setAutoSyncMinutes(int(defaults->integerForKey(kAutomaticSyncIntervalKey)));
}

// Sets the interval and the job that goes with it. Above 1 the job is added with that interval; 0
// makes one check at once and leaves no job; 1 and negative values leave no job and make no check
// here.
void ApplicationSyncController::setAutoSyncMinutes(int minutes)
{
    // The same value again changes nothing, so the running job is not added anew.
    if (minutes == m_autoSyncMinutes)
        return;
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController setAutoSyncMinutes: %1").arg(minutes));
    m_autoSyncMinutes = minutes;
    CronTabController *cron = scheduler();
    if (minutes > 1) {
        std::weak_ptr<ApplicationSyncController> weak = self();
        // With 15 minutes the job runs every 15 * 60 = 900 s. The start-up block has extra tests
        // because it may run while the database is still closed or the setup assistant is open,
        // and it reads the interval valid at that moment.
        cron->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
            [weak] {
                if (auto c = weak.lock())
                    c->_autoSyncPeriodic();
            },
            [weak] {
                auto c = weak.lock();
                if (c && c->autoSyncMinutes() >= 0 && KMCalCalendarStore::persistentStoreIsOpen() &&
                    !setupAssistantIsActive())
                    c->_autoSyncPeriodic();
            },
            double(minutes) * 60.0, 1, kAutomaticSyncTimeCheckKey);
        return;
    }
    // m_autoSyncMinutes is already 0 here, so an account synced at any past time counts as due in
    // this one check.
    if (minutes == 0 && KMCalCalendarStore::persistentStoreIsOpen() && !setupAssistantIsActive())
        _autoSyncPeriodic();
    // An earlier job would find every account due on each run with such an interval.
    cron->removePeriodBlockWithKey(kAutomaticSyncTimeCheckKey);
}

// ---- the periodic check and its count-down ----

bool ApplicationSyncController::_autoSyncPeriodic()
{
    // A running sync, a suspension or a store that is not ready ends the check before any account
    // is read. Nothing is remembered for later; the next trigger has to ask again.
    if (isSynching() || suspended() || !storeCanSync())
        return false;
    const double now = km::Date::now().seconds();
    ObjectList due;
    for (const auto &o : allAccounts()) {
        auto *account = static_cast<KMSyncAccount *>(o.get());
        const QVariant last = account->value(u"lastFullSyncDate");
        // A missing date and the distant past both mean never fully synced. Such an account is not
        // due, so this check does not start an account's first sync.
        const bool synced = last.isValid() && !last.isNull() && !last.value<km::Date>().isDistantPast();
        const bool enabled = flag(account, u"enabled");
        const bool automatic = flag(account, u"automaticSyncEnabled");
        const bool authenticated = account->isAuthenticated();
        // With 15 minutes and a last full sync at second 1000, the account is due from second 1900
        // on, that second included. A negative interval puts the due time before the last sync,
        // which is why the network check and the start-up block test for it before they come here.
        if (synced && now >= last.value<km::Date>().seconds() + double(m_autoSyncMinutes) * 60.0 && enabled && automatic &&
            authenticated) {
            due << o;
            continue;
        }
        // This also logs accounts that are merely not due yet; the line then shows a recent date
        // and Y for all three flags.
        KM_LOG_WARN(QStringLiteral("Not autosyncing %1: lastFullSyncDate %2 enabled %3 automaticSyncEnabled %4 "
                                   "isAuthenticated %5")
                        .arg(account->titleWithAccountName(),
                             synced ? last.value<km::Date>().toIsoString() : QStringLiteral("never"),
                             QLatin1String(yesNo(enabled)), QLatin1String(yesNo(automatic)),
                             QLatin1String(yesNo(authenticated))));
    }
    if (due.isEmpty())
        return false;
    setupSyncCountDownWithAccounts(due);
    return true;
}

bool ApplicationSyncController::syncPeriodic()
{
    // The wait is a member because the count-down reads it deep inside the check. It is set back
    // here as well, since a check that finds nothing due does not reach the count-down's own
    // reset, and the 0 would then leak into the next periodic check.
    m_autosyncPeriodicWaitInSeconds = 0;
    const bool started = _autoSyncPeriodic();
    m_autosyncPeriodicWaitInSeconds = 1;
    return started;
}

// Waits, then starts the accounts through syncAccountWithOptions. While the setup assistant is
// active nothing is scheduled and the waiting flag stays as it was.
void ApplicationSyncController::setupSyncCountDownWithAccounts(const ObjectList &accounts)
{
    if (setupAssistantIsActive())
        return;
    m_isInAutoSyncWait = true;
    const double wait = double(m_autosyncPeriodicWaitInSeconds);
    m_autosyncPeriodicWaitInSeconds = 1;
    // The wait carries IDs, not objects. They are looked up again afterwards, and one that no
    // longer yields a sync account is left out.
    QList<ObjectID> ids;
    for (const auto &o : accounts)
        if (o)
            ids << o->objectID();
    std::weak_ptr<ApplicationSyncController> weak = self();
    // resetAutoSyncForTesting bumps the round, which makes a count-down that is already waiting
    // end without starting anything.
    const quint64 round = m_countDownRound;
    km::MainQueue::after(wait, [weak, ids, round] {
        auto c = weak.lock();
        if (!c)
            return;
        // Cleared before the tests below, so a count-down that gives up does not leave the
        // controller in the waiting state.
        c->m_isInAutoSyncWait = false;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        // The conditions are tested again because a sync, a suspension or the assistant may have
        // begun during the wait. isSynching is asked once, ahead of the loop: after the first
        // account has queued its operation it would be true and would shut out the others.
        if (round != c->m_countDownRound || !store || c->isSynching() || c->suspended() || setupAssistantIsActive())
            return;
        QList<KMSyncAccount *> sorted;
        for (const ObjectID &id : ids)
            if (auto *a = dynamic_cast<KMSyncAccount *>(store->objectWithID(id)))
                sorted << a;
        // Toodledo accounts come first, and within each group the title decides. A Toodledo
        // account titled "Zoo" thus goes before a cloud account titled "Alpha". The title
        // comparison is case-sensitive, so "Zoo" also sorts before "apple".
        std::stable_sort(sorted.begin(), sorted.end(), [](const KMSyncAccount *a, const KMSyncAccount *b) {
            const bool ta = a->isKindOfEntity(u"KMSyncAccountToodledo");
            const bool tb = b->isKindOfEntity(u"KMSyncAccountToodledo");
            if (ta != tb)
                return ta;
            return a->titleWithAccountName() < b->titleWithAccountName();
        });
        for (KMSyncAccount *a : sorted)
            c->syncAccountWithOptions(a, kOptionsFullSync);
    });
}

void ApplicationSyncController::reachabilityChanged(km::sysevents::Reachability::Status status)
{
    // A negative interval means no automatic checks, and this includes the initial -100, so a
    // network change before startupSync has set the interval does nothing.
    if (!km::sysevents::Reachability::isReachable(status) || m_autoSyncMinutes < 0 ||
        !KMCalCalendarStore::persistentStoreIsOpen())
        return;
    KM_LOG_INFO(QStringLiteral("Reachability changed so we are going to do an autosync periodic: %1")
                    .arg(km::sysevents::Reachability::statusText(status)));
    std::weak_ptr<ApplicationSyncController> weak = self();
    // The check comes about 3 s after the change at the earliest: 1 s for this hop, then the 2 s
    // delay of the one-time job. Whether a sync runs or is suspended is left to _autoSyncPeriodic,
    // which asks when it finally runs.
    km::MainQueue::after(kReachabilityHopDelay, [weak] {
        auto c = weak.lock();
        if (!c)
            return;
        c->scheduler()->addOneTimeBlockPriorityDelayInterval(
            [weak] {
                if (auto c = weak.lock())
                    c->_autoSyncPeriodic();
            },
            1, kReachabilityCheckDelay);
    });
}

// ---- change-driven upload syncs ----

void ApplicationSyncController::_handleNotificationOfChangeForAutoSync(const km::Notification &notification)
{
    // Neither sender nor fromObserver is set here, so the notification counts whichever store it
    // came from.
    handleChangeForAutoSync(changeOf(notification));
}

void ApplicationSyncController::_handleNotificationOfChangeForAutoSync(const ObjectID &objectID)
{
    auto change = std::make_shared<AutoSyncChange>();
    change->objectID = objectID;
    handleChangeForAutoSync(change);
}

void ApplicationSyncController::handleChangeForAutoSync(const std::shared_ptr<const AutoSyncChange> &change)
{
    std::weak_ptr<ApplicationSyncController> weak = self();
    // Everything below uses the timer and the store and belongs to the main thread. The change is
    // shared as const, so handing it over needs no lock.
    if (!km::MainQueue::isCurrent()) {
        km::MainQueue::async([weak, change] {
            if (auto c = weak.lock())
                c->handleChangeForAutoSync(change);
        });
        return;
    }
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // Notifications of other stores end here, before they can disturb a running timer.
    if (change->fromObserver && (!store || change->sender != store))
        return;
    // Each accepted change restarts the wait, so a burst of edits leads to one upload. Changes at
    // 0 s and 1 s bring the handler at 2.75 s, not at 1.75 s.
    if (m_autoSyncTimer)
        m_autoSyncTimer->stop();
    // During a sync the change is not collected but offered again as a whole every 4 s until no
    // operation is left. voidAutoSync ends these retries by bumping the round.
    if (isSynching()) {
        const quint64 round = m_autoSyncRound;
        km::MainQueue::after(kAutoSyncRetryDelay, [weak, change, round] {
            auto c = weak.lock();
            if (c && round == c->m_autoSyncRound)
                c->handleChangeForAutoSync(change);
        });
        return;
    }
    // A coarse test: the two flags may come from different accounts. _autosyncHandler tests them
    // together for the accounts it really syncs.
    bool anyEnabled = false, anyAutomatic = false;
    for (const auto &o : allAccounts()) {
        anyEnabled = anyEnabled || flag(o.get(), u"enabled");
        anyAutomatic = anyAutomatic || flag(o.get(), u"automaticSyncEnabled");
    }
    if (!anyEnabled || !anyAutomatic)
        return;
    QList<QPair<ObjectID, QString>> objects = change->objects;
    if (!change->objectID.isNull() && store)
        if (ManagedObject *o = store->objectWithID(change->objectID); o && o->entity())
            objects.append({o->objectID(), o->entity()->name()});
    {
        std::lock_guard lock(m_notificationSetMutex);
        for (const auto &[id, entity] : objects) {
            if (!autoSyncEntities().contains(entity))
                continue;
            // A held object is noted in the second set instead of being collected;
            // popIgnoreObjectIDForAutosync hands it on when the hold ends.
            if (m_objectIDsToIgnoreForAutosync.contains(id))
                m_objectIDsIgnoredForAutosync.insert(id);
            else
                m_notificationSet.insert(id);
        }
    }
    // Armed even when this change added nothing. The stop above may have cut short the wait for
    // earlier changes, which would otherwise stay collected with no timer to send them. With an
    // empty set the handler simply finds nothing to do.
    armAutoSyncTimer(kAutoSyncDelay, Qt::CoarseTimer);
}

void ApplicationSyncController::armAutoSyncTimer(double seconds, Qt::TimerType type)
{
    // Made on first use and owned by the application object. m_autoSyncTimer is a QPointer, so it
    // turns null when the application deletes the timer.
    if (!m_autoSyncTimer) {
        m_autoSyncTimer = new QTimer(QCoreApplication::instance());
        m_autoSyncTimer->setSingleShot(true);
        std::weak_ptr<ApplicationSyncController> weak = self();
        QObject::connect(m_autoSyncTimer, &QTimer::timeout, m_autoSyncTimer, [weak] {
            if (auto c = weak.lock())
                c->_autosyncHandler();
        });
    }
    m_autoSyncTimer->stop();
    // A coarse timer may fire up to 5 % late, inside the tolerance of the change timer.
    static_assert(kAutoSyncDelay * 0.05 <= kAutoSyncTolerance);
    m_autoSyncTimer->setTimerType(type);
    m_autoSyncTimer->start(int(seconds * 1000));
}

// Turns the collected objects into accounts and asks for one upload sync per account. The steps
// are: copy the set, find the accounts with something to send, sync them, then remove what was
// copied.
void ApplicationSyncController::_autosyncHandler()
{
    if (m_autoSyncTimer)
        m_autoSyncTimer->stop();
    // The collected changes are left untouched, and the handler comes back every 4 s for as long
    // as a sync runs or the suspension lasts.
    if (isSynching() || suspended()) {
        armAutoSyncTimer(kAutoSyncRetryDelay, Qt::PreciseTimer);
        return;
    }
    QSet<ObjectID> ids;
    {
        std::lock_guard lock(m_notificationSetMutex);
        // Working on a copy keeps the lock short: the store lookups and sync requests below run
        // without it, so they can lead to code that takes the same mutex.
        ids = m_notificationSet;
    }
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<ObjectID> contributed;
    // Adds an account once, however many objects point to it. Accounts with automatic sync off are
    // left out here.
    auto contribute = [&](const ManagedObject *account) {
        if (account && flag(account, u"automaticSyncEnabled") && !contributed.contains(account->objectID()))
            contributed << account->objectID();
    };
    for (const ObjectID &id : std::as_const(ids)) {
        ManagedObject *o = store ? store->objectWithID(id) : nullptr;
        if (!o || !o->entity())
            continue;
        // A deletion names its account directly, so it is handled before the sync records are
        // looked at.
        if (o->entity()->name() == QLatin1String("KMDeletedItem")) {
            contribute(o->toOne(u"account"));
            continue;
        }
        const auto *syncable = dynamic_cast<const KMSyncableObjectProtocol *>(o);
        if (!syncable || o->isKindOfEntity(u"KMSyncAccount"))
            continue;
        // The records decide, not the change itself. An item with records for two accounts, of
        // which one has needsSync set, uploads to that account alone, and a change that leaves no
        // record with needsSync starts nothing.
        for (const auto &record : syncable->syncInfo())
            if (record && record->value(u"needsSync").toBool())
                contribute(record->toOne(u"account"));
    }
    for (const ObjectID &id : std::as_const(contributed)) {
        // An account still waiting for its first sync is passed over, so an edit does not bring up
        // the first-sync question.
        auto *account = store ? dynamic_cast<KMSyncAccount *>(store->objectWithID(id)) : nullptr;
        // isAuthenticated: a signed-in account without password (OAuth, Evernote) sends its edits too.
        if (account && flag(account, u"enabled") && !flag(account, u"firstTimeSync") && account->isAuthenticated())
            syncAccountWithOptions(account, kOptionsUploadOnly);
    }
    bool remaining = false;
    {
        std::lock_guard lock(m_notificationSetMutex);
        // Removes what the copy held, including IDs that led to no account. IDs collected since
        // the copy remain and get a round of their own 4 s later.
        m_notificationSet.subtract(ids);
        remaining = !m_notificationSet.isEmpty();
    }
    if (remaining)
        armAutoSyncTimer(kAutoSyncRetryDelay, Qt::PreciseTimer);
}

void ApplicationSyncController::pushIgnoreObjectIDForAutosync(const ObjectID &objectID)
{
    if (objectID.isNull())
        return;
    std::lock_guard lock(m_notificationSetMutex);
    // A set, not a counter: two pushes of the same object are undone by a single pop.
    m_objectIDsToIgnoreForAutosync.insert(objectID);
}

void ApplicationSyncController::popIgnoreObjectIDForAutosync(const ObjectID &objectID)
{
    if (objectID.isNull())
        return;
    bool changedMeanwhile = false;
    {
        std::lock_guard lock(m_notificationSetMutex);
        // The hold is lifted before the change is handed on; otherwise handleChangeForAutoSync
        // would find the object still held and put it aside again.
        m_objectIDsToIgnoreForAutosync.remove(objectID);
        changedMeanwhile = m_objectIDsIgnoredForAutosync.contains(objectID);
    }
    if (!changedMeanwhile)
        return;
    // Called with the mutex released, because on the main thread this call takes the same
    // non-recursive mutex before it returns and would deadlock.
    _handleNotificationOfChangeForAutoSync(objectID);
    std::lock_guard lock(m_notificationSetMutex);
    m_objectIDsIgnoredForAutosync.remove(objectID);
}

// ---- settings-driven upload of the cloud account ----

void ApplicationSyncController::_handleSettingsAutoSync(const km::Notification &notification)
{
    std::weak_ptr<ApplicationSyncController> weak = self();
    if (!km::MainQueue::isCurrent()) {
        km::MainQueue::async([weak, notification] {
            if (auto c = weak.lock())
                c->_handleSettingsAutoSync(notification);
        });
        return;
    }
    // Only the last timer of a series survives. Settings changed at 0 s and 1.5 s give one upload
    // at 3.5 s.
    if (m_settingsAutoSyncTimer)
        m_settingsAutoSyncTimer->invalidate();
    m_settingsAutoSyncTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(kSettingsAutoSyncDelay, [weak] {
        auto c = weak.lock();
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        // An upload that falls due during a suspension is dropped, not retried as the change timer
        // does.
        if (!c || !store || c->suspended())
            return;
        const ObjectList clouds = ItemContainers::fetch(store, QStringLiteral("KMSyncAccountCloud"), true);
        // The first cloud account found is used, and with none nothing happens.
        // automaticSyncEnabled is not consulted on this path; the remaining checks are those of
        // syncAccountWithOptions.
        if (auto *cloud = clouds.isEmpty() ? nullptr : dynamic_cast<KMSyncAccount *>(clouds.first().get()))
            c->syncAccountWithOptions(cloud, kOptionsUploadOnly);
    });
}

// ---- dropping what is pending ----

void ApplicationSyncController::voidAutoSync()
{
    // Changes waiting for a 4 s retry are held by their delayed blocks, not by m_notificationSet,
    // so clearing the set would miss them; the new round makes them do nothing. A running
    // count-down has its own round and goes on.
    ++m_autoSyncRound;
    if (m_settingsAutoSyncTimer) {
        m_settingsAutoSyncTimer->invalidate();
        m_settingsAutoSyncTimer.reset();
    }
    if (m_autoSyncTimer)
        m_autoSyncTimer->stop();
    std::lock_guard lock(m_notificationSetMutex);
    // The two hold sets stay, so a push made before this call can still be matched by its pop.
    m_notificationSet.clear();
}

std::optional<double> ApplicationSyncController::autoSyncTimerInterval() const
{
    if (!m_autoSyncTimer || !m_autoSyncTimer->isActive())
        return std::nullopt;
    // The full interval the timer was started with, 1.75 or 4 s, not the time left.
    return m_autoSyncTimer->interval() / 1000.0;
}

QSet<ObjectID> ApplicationSyncController::collectedAutoSyncChanges() const
{
    std::lock_guard lock(m_notificationSetMutex);
    return m_notificationSet;
}

bool ApplicationSyncController::settingsAutoSyncPending() const
{
    return m_settingsAutoSyncTimer && m_settingsAutoSyncTimer->isValid();
}

void ApplicationSyncController::resetAutoSyncForTesting()
{
    // voidAutoSync takes and releases m_notificationSetMutex itself, so it has to run before the
    // lock below is taken.
    voidAutoSync();
    ++m_countDownRound;
    // Back to the initial value, so that the next setAutoSyncMinutes with 0 or more is not
    // mistaken for a repetition.
    m_autoSyncMinutes = -100;
    m_autosyncPeriodicWaitInSeconds = 1;
    m_isInAutoSyncWait = false;
    m_scheduler = nullptr;
    std::lock_guard lock(m_notificationSetMutex);
    m_objectIDsToIgnoreForAutosync.clear();
    m_objectIDsIgnoredForAutosync.clear();
}

// ---- subscribed calendars ----

void ApplicationSyncController::runWeeklySubscribedCalendarSync()
{
    // The suspension is tested here and not in syncSubscribedCalendars, so a direct request for
    // the refresh still runs while automatic syncs are suspended.
    if (suspended()) {
        KM_LOG_INFO(QStringLiteral("ApplicationSyncController: sync is suspended; subscribed calendars wait"));
        return;
    }
    syncSubscribedCalendars();
}

void ApplicationSyncController::syncSubscribedCalendars()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // The count of 0 leaves out calendars that are linked to a sync account.
    const ObjectList calendars = ItemContainers::fetch(store, QStringLiteral("KMCalCalendar"), false,
                                                       QStringLiteral("type = %@ and syncAccounts.@count == 0"),
                                                       {CalCalendarTypeSubscription});
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController syncSubscribedCalendars: %1").arg(calendars.size()));
    for (const auto &calendar : calendars)
        SyncOperationICSCalendarSubscription::refreshCalendarCompletionBlock(calendar.get(), {});
}
