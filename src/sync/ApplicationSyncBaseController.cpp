/*
 * Fetches, sorts and filters the sync accounts, and derives three cached facts from them. The
 * questions about those facts fill the cache through updateSyncAccountCache() when m_cacheLoaded
 * is false, and otherwise answer without a fetch. sharedInstance() holds the single object for
 * this class and the derived controller alike, so whichever asks first fixes its type.
 */
#include "sync/ApplicationSyncBaseController.h"

#include "model/KMSyncAccount.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"

#include <algorithm>
#include <mutex>

std::shared_ptr<ApplicationSyncBaseController>
ApplicationSyncBaseController::sharedInstance(const std::function<ApplicationSyncBaseController *()> &make)
{
    // Never destroyed: operations and the link may still hold it while statics go.
    static std::shared_ptr<ApplicationSyncBaseController> *instance = nullptr;
    static std::once_flag once;
    // Only the first call runs make; later ones may pass an empty function, as its result is never
    // needed. On the first call make must be callable. The constructor it runs must not ask for
    // the shared instance, because that would re-enter this call_once.
    std::call_once(once, [&] { instance = new std::shared_ptr<ApplicationSyncBaseController>(make()); });
    return *instance;
}

std::shared_ptr<ApplicationSyncBaseController> ApplicationSyncBaseController::sharedSyncController()
{
    return sharedInstance([] { return new ApplicationSyncBaseController; });
}

km::ostore::ObjectList ApplicationSyncBaseController::allAccountsUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return {};
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    request.includesSubentities = true;
    km::ostore::ObjectList accounts = store->objectsForFetchRequest(request);
    auto title = [](const km::ostore::ObjectRef<> &o) {
        const auto *account = dynamic_cast<const KMSyncAccount *>(o.get());
        return account ? account->titleOrType() : QString();
    };
    // The comparison goes by character code, so "Zoo" sorts before "apple"; accounts with equal
    // titles keep their fetched order.
    std::stable_sort(accounts.begin(), accounts.end(), [&](const auto &a, const auto &b) {
        return QString::compare(title(a), title(b), Qt::CaseSensitive) < 0;
    });
    // Callers static_cast the entries to KMSyncAccount without a check, so nulls and objects of
    // other classes have to go here.
    accounts.removeIf([](const km::ostore::ObjectRef<> &o) {
        return !o || !dynamic_cast<KMSyncAccount *>(o.get()) || o->isKindOfEntity(u"KMSyncAccountMail");
    });
    return accounts;
}

km::ostore::ObjectList ApplicationSyncBaseController::allAccounts() const
{
    return allAccountsUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

void ApplicationSyncBaseController::updateSyncAccountCache()
{
    int projects = 0, contexts = 0;
    bool evernote = false;
    for (const auto &o : allAccounts()) {
        const auto *account = static_cast<const KMSyncAccount *>(o.get());
        // Disabled accounts count as well, and one account can count for both projects and
        // contexts.
        const QStringList classes = account->supportedClassType();
        projects += classes.contains(QStringLiteral("KMProject")) ? 1 : 0;
        contexts += classes.contains(QStringLiteral("KMContext")) ? 1 : 0;
        evernote = evernote || account->isKindOfEntity(u"KMSyncAccountEvernote");
    }
    m_hasMultipleContextSyncAccounts = contexts > 1;
    m_hasMultipleProjectSyncAccounts = projects > 1;
    m_hasEvernoteSyncAccounts = evernote;
    // An empty account list also counts as loaded, with all three facts false.
    m_cacheLoaded = true;
}

bool ApplicationSyncBaseController::hasMultipleProjectSyncAccounts()
{
    if (!m_cacheLoaded)
        updateSyncAccountCache();
    return m_hasMultipleProjectSyncAccounts;
}

bool ApplicationSyncBaseController::hasMultipleContextSyncAccounts()
{
    if (!m_cacheLoaded)
        updateSyncAccountCache();
    return m_hasMultipleContextSyncAccounts;
}

bool ApplicationSyncBaseController::hasEvernoteSyncAccounts()
{
    if (!m_cacheLoaded)
        updateSyncAccountCache();
    return m_hasEvernoteSyncAccounts;
}
