/*
 * Wraps an object context with the lookups and threading rules of the calendar store. One default
 * store is created on the main thread; work for other threads goes through its performBlock
 * family, which runs each block on the background queue with a temporary store and context of its
 * own. Saves of such a temporary context are passed back to the default store through a did-save
 * observer. Each context points back to its store through its user data, so the two must be
 * attached and detached together.
 */
#include "store/KMCalCalendarStore.h"

#include "platform/base/BlockOperation.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/predicate/Predicate.h"
#include "model/KMCalCalendarItemProtocol.h"
#include "store/SaveCondition.h"
#include "store/ISyncAccountServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QUuid>
#include <atomic>
#include <chrono>
#include <thread>

using km::ostore::Context;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;

namespace {

std::atomic<KMCalCalendarStore *> g_defaultStore{nullptr};
// Set only while runWithThreadStore runs a block on this thread. It tells performBlockAndWaitLater
// that it is being called from inside such a block.
thread_local KMCalCalendarStore *t_threadStore = nullptr;

const QString kBackgroundQueueName = QStringLiteral("com.larvickworks.almander.backgroundcalstore");
const QString kFetchQueueName = QStringLiteral("com.larvickworks.almander.fetchqueue");
const QString kCreateRecurrenceQueueName = QStringLiteral("com.larvickworks.almander.createrecurrencequeue");
const QString kFetchResultsQueueName =
    QStringLiteral("com.larvickworks.almander.fetchResultsCoordinationQueue");
const QString kCoreDataFetchQueueName = QStringLiteral("com.larvickworks.almander.coredatafetch");
const QString kDefaultStoreName = QStringLiteral("default store");

bool debugLogging()
{
    return km::log::topicEnabled(km::log::DebugOnly);
}

} // namespace

// ---- the default store --------------------------------------------------------------------------

KMCalCalendarStore *KMCalCalendarStore::existingDefaultStore()
{
    return g_defaultStore.load();
}

KMCalCalendarStore *KMCalCalendarStore::defaultCalendarStore()
{
    if (KMCalCalendarStore *store = g_defaultStore.load())
        return store;
    // Creation is confined to the main thread, so it needs no lock: a background caller hops
    // there, and the nested call checks g_defaultStore again, so two threads racing here still end
    // up with one store. The hop needs the main thread to be serving its queue.
    if (!km::MainThreadWait::isMainThread()) {
        KM_LOG_WARN(QStringLiteral(
            "The first attempt to access CAL_STORE is on a background thread...that's unusual."));
        KMCalCalendarStore *answer = nullptr;
        km::MainQueue::sync([&answer] { answer = defaultCalendarStore(); });
        return answer;
    }
    auto *store = new KMCalCalendarStore();
    // Must come before setManagedObjectContext, which asks isDefaultStore() whether to make the
    // background queue. Set later, the store would have no such queue and performBlock would drop
    // its blocks.
    g_defaultStore = store;
    // Without an open database the store is still made, but gets no context here; lookups then
    // answer null or an empty list until one is set.
    if (auto coordinator = persistentStoreCoordinator(); coordinator && coordinator->hasStore())
        store->setManagedObjectContext(std::make_unique<Context>(coordinator));
    store->setName(kDefaultStoreName);
    store->setUseEKController(true);
    store->_updateLatestSystemVersionIfNecessary();
    store->m_fetchQueue = std::make_shared<km::OperationQueue>(kFetchQueueName, 10);
    store->m_createOccurrenceQueue = std::make_shared<km::OperationQueue>(kCreateRecurrenceQueueName, 1);
    store->m_fetchResultsCoordinationQueue = std::make_shared<km::OperationQueue>(kFetchResultsQueueName);
    store->m_observerTokens << km::NotificationCenter::defaultCenter().observe(
        DateTimeTimeZoneChanged, nullptr,
        [store](const km::Notification &) { store->handleTimeZoneChange(); });
    return store;
}

void KMCalCalendarStore::dropDefaultStoreForTesting()
{
    // The pointer is cleared before the delete, so while the destructor runs isDefaultStore() is
    // already false and existingDefaultStore() answers null.
    delete g_defaultStore.exchange(nullptr);
}

// ---- store references ---------------------------------------------------------------------------

void KMCalCalendarStore::addStoreReferenceForContext(KMCalCalendarStore *store, Context *context)
{
    if (context)
        context->setUserData(store);
}

KMCalCalendarStore *KMCalCalendarStore::storeReferenceForContext(const Context *context)
{
    // The cast relies on the user data of a context being set by addStoreReferenceForContext
    // alone; anything else stored there would be read as a store.
    return context ? static_cast<KMCalCalendarStore *>(context->userData()) : nullptr;
}

void KMCalCalendarStore::removeStoreReferenceForContext(Context *context)
{
    if (context)
        context->setUserData(nullptr);
}

KMCalCalendarStore *KMCalCalendarStore::currentThreadStore()
{
    return t_threadStore;
}

// ---- making a store -----------------------------------------------------------------------------

KMCalCalendarStore::KMCalCalendarStore(std::unique_ptr<Context> context,
                                       std::optional<QSet<ObjectID>> accountsToIgnore)
    : m_commonEventRelationships({QStringLiteral("recurrenceRule"), QStringLiteral("alarms"),
                                  QStringLiteral("calendar"), QStringLiteral("exceptions"),
                                  QStringLiteral("rootItem"), QStringLiteral("tags")})
{
    if (debugLogging())
        KM_LOG_INFO(
            km::MainThreadWait::isMainThread()
                ? QStringLiteral("Creating Calendar Store on Main Thread: %1").arg(description())
                : QStringLiteral("Creating Calendar Store for background thread, %1").arg(description()));
    waitForStoreCreation();
    // An empty set is stored as nullopt, so "ignore nothing" has a single form here.
    m_ignoredAccounts = (accountsToIgnore && !accountsToIgnore->isEmpty()) ? accountsToIgnore : std::nullopt;
    // Runs before the new store can be in g_defaultStore, so a context given to the constructor
    // never brings a background queue with it.
    setManagedObjectContext(std::move(context));
    _standardStoreInit();
}

KMCalCalendarStore::~KMCalCalendarStore()
{
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("Deallocing Calendar Store: %1").arg(m_name));
    // The observers capture this, so they are removed before the rest of the teardown.
    for (auto token : m_observerTokens)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    m_observerTokens.clear();
    _storeWillDealloc();
    // A token of 0 means that no did-save observer is registered.
    if (m_context && m_didSaveToken)
        m_context->removeDidSaveObserver(m_didSaveToken);
    // Queued blocks hold a plain pointer to this store, so they must finish before its members are
    // destroyed.
    if (m_backgroundWorkQueue)
        m_backgroundWorkQueue->waitUntilAllOperationsAreFinished();
}

void KMCalCalendarStore::_standardStoreInit()
{
    m_mainCoreDataQueue = std::make_unique<km::SerialQueue>(kCoreDataFetchQueueName);
    km::store::SaveCondition::ensureShared();
    // Only stores built on the main thread listen for the end of a sync; the temporary stores of
    // background blocks are built on the queue and do not.
    if (km::MainThreadWait::isMainThread()) {
        m_observerTokens << km::NotificationCenter::defaultCenter().observe(
            KMSyncStatusEndedNotification, nullptr,
            [this](const km::Notification &n) { syncStatusChanged(n); });
    }
}

void KMCalCalendarStore::setManagedObjectContext(std::unique_ptr<Context> context)
{
    // The old context is detached while it is still alive: the move below destroys it. Clearing
    // the token also matters when the new context is null, because the early return then leaves no
    // observer to remove later.
    if (m_context) {
        if (m_didSaveToken)
            m_context->removeDidSaveObserver(m_didSaveToken);
        m_didSaveToken = 0;
        removeStoreReferenceForContext(m_context.get());
    }
    m_context = std::move(context);
    if (!m_context)
        return;
    addStoreReferenceForContext(this, m_context.get());
    m_context->setMergePolicy(km::ostore::MergePolicy::StoreTrumpByProperty);
    if (isDefaultStore()) {
        // Blocks already queued finish against the old queue before it is replaced, so blocks of
        // the old and the new queue do not overlap.
        if (m_backgroundWorkQueue)
            m_backgroundWorkQueue->waitUntilAllOperationsAreFinished();
        m_backgroundWorkQueue = std::make_shared<km::OperationQueue>(kBackgroundQueueName, 1);
    } else {
        m_backgroundWorkQueue.reset();
    }
    m_didSaveToken = m_context->addDidSaveObserver(
        [this](const km::ostore::SaveNotification &n) { myManagedObjectContextDidSave(&n); });
}

// ---- work on other threads ----------------------------------------------------------------------

void KMCalCalendarStore::performBlock(Block block)
{
    // On any other store the block is logged and dropped, not run. On the default store the call
    // returns at once and the block runs later, on the queue.
    if (!isDefaultStore()) {
        KM_LOG_ERROR(
            QStringLiteral("Error: calling performBlock a KMCalCalendarStore that is not the defaultStore."));
        return;
    }
    if (!m_backgroundWorkQueue)
        return;
    m_backgroundWorkQueue->addOperation([this, block = std::move(block)] { runWithThreadStore(block); });
}

void KMCalCalendarStore::performBlockAndWait(const Block &block)
{
    performBlockAndWaitLater(block)();
}

// Queues the block now and returns a function that waits for it, so the caller can do other work
// in between; performBlockAndWait calls that function at once. The returned function is never
// empty: where there is nothing to wait for, it does nothing.
std::function<void()> KMCalCalendarStore::performBlockAndWaitLater(Block block)
{
    if (!isDefaultStore()) {
        KM_LOG_ERROR(QStringLiteral(
            "Error: calling performBlockAndWait a KMCalCalendarStore that is not the defaultStore."));
        return [] {};
    }
    // Already inside a background block: the new block runs here, with the same store, before the
    // return. Queueing it and waiting would hang, since the queue would be waiting for the very
    // block that waits.
    if (t_threadStore) {
        block(t_threadStore);
        return [] {};
    }
    if (!m_backgroundWorkQueue)
        return [] {};
    // The wait ends once the block has run: the per-thread store's teardown (freeing what its
    // context holds) runs on the queue meanwhile, before the queue's next block.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // The wait accepts either ran or a finished operation, because runWithThreadStore returns
    // without calling ran when there is no coordinator; waiting for ran alone would then never
    // end.
    auto op = m_backgroundWorkQueue->addOperation([this, block = std::move(block), ran] {
        runWithThreadStore(block, [&ran] {
            // Set before the wake, so that the woken thread finds it true when it checks the
            // condition again.
            ran->store(true);
            km::MainThreadWait::wake();
        });
    });
    // The main thread keeps serving the block's hops to it (its save's merge) while it waits.
    return [op, ran] { km::MainThreadWait::until([&op, &ran] { return ran->load() || op->isFinished(); }); };
}

// Gives the block a store that lives only for this call. The order counts: context, merge
// observer, store, block, detaching, then ran; the store and its context are destroyed last, on
// this thread, after ran has released the waiting caller. A block must therefore not keep the
// store or its objects.
void KMCalCalendarStore::runWithThreadStore(const Block &block, const std::function<void()> &ran)
{
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return;
    auto context = std::make_unique<Context>(coordinator);
    // Registered before the per-thread store's own observer, so the merge runs while the saving
    // store still holds the save mark.
    Context *raw = context.get();
    // The second argument is true when no thread store is set or when that store asks for its
    // inserted rows to be kept. It is worked out at each save, so the block can still change the
    // setting before saving.
    const quint64 token = raw->addDidSaveObserver([this](const km::ostore::SaveNotification &n) {
        backgroundManagedObjectContextDidSave(n, !t_threadStore || t_threadStore->mainContextKeepsInsertedRows());
    });
    KMCalCalendarStore store(std::move(context));
    store.setUseEKController(true);
    t_threadStore = &store;
    block(&store);
    // Cleared before the teardown, so that nothing run from here on takes this store for the
    // current one.
    t_threadStore = nullptr;
    if (store.managedObjectContext())
        store.managedObjectContext()->removeDidSaveObserver(token);
    store.invalidateStoreReference();
    // Neither the block nor anything of the caller's is touched past this point.
    if (ran)
        ran();
}

// ---- fields -------------------------------------------------------------------------------------

void KMCalCalendarStore::setSyncAccountsToIgnore(const ObjectList &accounts)
{
    // An empty list means that no account is ignored, and is stored as nullopt, as in the
    // constructor.
    if (accounts.isEmpty()) {
        m_ignoredAccounts.reset();
        return;
    }
    // Keeps object IDs and not the objects, so the set holds no rows of a context alive.
    QSet<ObjectID> ids;
    for (const auto &a : accounts)
        if (a)
            ids.insert(a->objectID());
    m_ignoredAccounts = ids;
}

void KMCalCalendarStore::setTracksChangesForSync(bool on)
{
    if (on) {
        m_ignoredAccounts.reset();
        return;
    }
    // Turning tracking off means ignoring every sync account, sub-entities included: with accounts
    // A and B in the store, the ignored set becomes {A, B}. The set is taken at the time of the
    // call.
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    request.includesSubentities = true;
    setSyncAccountsToIgnore(objectsForFetchRequest(request));
}

void KMCalCalendarStore::invalidateStoreReference()
{
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("Removing store %1: %2").arg(description(), m_name));
    // Drops the system-calendar work still pending for a save and the context's pointer back to
    // this store. The context itself stays in m_context until the store is destroyed or given
    // another.
    m_ekObjectsToProcessOnSave.clear();
    m_ekRemindersToDelete.clear();
    removeStoreReferenceForContext(m_context.get());
}

bool KMCalCalendarStore::isDefaultStore() const
{
    // Compares addresses, so the answer turns true only once defaultCalendarStore() has published
    // the store, and is false throughout its constructor.
    return g_defaultStore.load() == this;
}

void KMCalCalendarStore::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("Setting store name for %1: %2").arg(description(), name));
}

QString KMCalCalendarStore::storeUID() const
{
    // Made on the first request and then kept, so the UID is constant for the life of this store
    // object but differs between stores and between runs.
    if (m_storeUID.isEmpty())
        m_storeUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_storeUID;
}

QString KMCalCalendarStore::description() const
{
    return QStringLiteral("<KMCalCalendarStore: %1> - %2")
        .arg(quintptr(this), 0, 16)
        .arg(m_name.isEmpty() ? QStringLiteral("(not yet named)") : m_name);
}

void KMCalCalendarStore::handleTimeZoneChange()
{
    if (!m_context)
        return;
    KM_LOG_VERBOSE(QStringLiteral(
        "Time Zone Change: KMCalCalendarStore beginning to update transient date fields of all objects."));
    const ObjectList registered = m_context->registeredObjects();
    // Only objects the context already holds are visited, and of those only the ones that
    // implement the calendar-item protocol are updated. The count logged below is of all objects
    // scanned, not of those updated.
    for (const auto &o : registered)
        if (auto *item = dynamic_cast<KMCalCalendarItemProtocol *>(o.get()))
            item->updateTransientDateFields();
    KM_LOG_VERBOSE(
        QStringLiteral(
            "Time Zone Change: KMCalCalendarStore done updating transient date fields (%1 objects scanned).")
            .arg(registered.size()));
}

void KMCalCalendarStore::clearAllViewFilters()
{
    // The view filters sit above the store: their stored entries go through the settings here.
    KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(QStringLiteral("KMStoredViewFilters"));
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMDSignificantCalendarChangeNotification"),
                                                 this);
}

bool KMCalCalendarStore::_calStoreThreadCheck() const
{
    // False in one case only: the default store used off the main thread. For any other store it
    // is true on every thread, so it does not prove that a temporary store is on its own thread.
    return !(isDefaultStore() && !km::MainThreadWait::isMainThread());
}

// ---- lookups ------------------------------------------------------------------------------------

ManagedObject *KMCalCalendarStore::objectWithID(const ObjectID &id)
{
    // Null covers several cases alike: no context, a null ID, a failed lookup, a missing row and
    // an inaccessible object. The error is not passed on, and the pointer returned does not own
    // the object.
    if (!m_context || id.isNull())
        return nullptr;
    km::Error error;
    auto object = m_context->existingObject(id, &error);
    return object && !object->isInaccessible() ? object.get() : nullptr;
}

ObjectList KMCalCalendarStore::objectsForFetchRequest(const km::ostore::FetchRequest &request)
{
    if (!m_context)
        return {};
    km::Error error;
    ObjectList result = m_context->fetch(request, &error);
    // A failed fetch is logged only; callers get the list and cannot tell a failure from a fetch
    // that found nothing.
    if (error)
        KM_LOG_ERROR(QStringLiteral("objectsForFetchRequest: %1").arg(error.toString()));
    return result;
}

km::ostore::FetchRequest
KMCalCalendarStore::syncInfoFetchRequestForAccountUidClassType(const ManagedObject *account,
                                                               const QString &uid, const QString &classType)
{
    km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
    request.includesSubentities = true;
    request.includesPendingChanges = true;
    // The predicate argument needs a non-const reference, hence the cast; the account is only
    // compared here.
    const QVariant accountValue =
        QVariant::fromValue(km::ostore::ObjectRef<>(const_cast<ManagedObject *>(account)));
    // An empty classType widens the match to records of any type with this uid and account.
    if (!classType.isEmpty())
        request.predicate = km::pred::Predicate::parse(u"uid == %@ AND account == %@ AND objectType == %@",
                                                       {uid, accountValue, classType});
    else
        request.predicate = km::pred::Predicate::parse(u"uid == %@ AND account == %@", {uid, accountValue});
    return request;
}

ManagedObject *KMCalCalendarStore::syncInfoObjectForUIDClassTypeSyncAccount(const QString &uid,
                                                                            const QString &classType,
                                                                            const ManagedObject *account)
{
    if (uid.isEmpty() || !account)
        return nullptr;
    const ObjectList records =
        objectsForFetchRequest(syncInfoFetchRequestForAccountUidClassType(account, uid, classType));
    // When several records match, the last one in the fetch result is taken.
    return records.isEmpty() ? nullptr : records.last().get();
}

ManagedObject *KMCalCalendarStore::sourceObjectForUIDClassTypeSyncAccount(const QString &uid,
                                                                          const QString &classType,
                                                                          const ManagedObject *account)
{
    ManagedObject *record = syncInfoObjectForUIDClassTypeSyncAccount(uid, classType, account);
    // The request covers the sub-entities of KMAbstractSyncInfo, so the entity of the record found
    // is asked for the relationship before it is read.
    return record && record->entity()->relationship(u"sourceObject") ? record->toOne(u"sourceObject")
                                                                     : nullptr;
}

// Walks the item's own records instead of fetching. An entity without a syncInfo relationship
// answers null, and records without an account are passed over.
ManagedObject *KMCalCalendarStore::syncInfoForItemWithAccount(const ManagedObject *item,
                                                              const ManagedObject *account)
{
    if (!item || !account || !item->entity()->relationship(u"syncInfo"))
        return nullptr;
    for (const auto &record : item->toMany(u"syncInfo")) {
        const ManagedObject *recordAccount = record->toOne(u"account");
        // Compared by object ID and not by pointer, so the caller's account need not be the same
        // instance as the record's.
        if (recordAccount && recordAccount->objectID() == account->objectID())
            return record.get();
    }
    return nullptr;
}

QString KMCalCalendarStore::UIDForItemSyncAccount(const ManagedObject *item, const ManagedObject *account)
{
    const ManagedObject *record = syncInfoForItemWithAccount(item, account);
    const QString uid = record ? record->value(u"uid").toString() : QString();
    // Turns an empty uid into a null string, so a missing record and a record without a uid look
    // the same to the caller.
    return uid.isEmpty() ? QString() : uid;
}

std::optional<km::Date> KMCalCalendarStore::lastModifiedForItemSyncAccount(const ManagedObject *item,
                                                                           const ManagedObject *account)
{
    const ManagedObject *record = syncInfoForItemWithAccount(item, account);
    if (!record)
        return std::nullopt;
    const QVariant v = record->value(u"lastModified");
    // An unset or differently typed value must be caught here: QVariant::value would otherwise
    // give a default-made date that looks like a real one.
    if (v.typeId() != qMetaTypeId<km::Date>())
        return std::nullopt;
    return v.value<km::Date>();
}
