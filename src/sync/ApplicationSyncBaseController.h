// What any part of the program may ask about the sync accounts without starting a sync: the
// accounts in display order and three cached facts about them. The application sync controller
// derives from it; the shared instance is that controller once it exists.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <functional>
#include <memory>

class KMCalCalendarStore;

class ApplicationSyncBaseController : public std::enable_shared_from_this<ApplicationSyncBaseController> {
public:
    virtual ~ApplicationSyncBaseController() = default;

    // The one instance: the application sync controller when it was asked for first (as the
    // program's start-up does), else a plain account cache. Main thread.
    static std::shared_ptr<ApplicationSyncBaseController> sharedSyncController();

    // Every sync account of the store (sub-entities included), stable-sorted by titleOrType with
    // the plain string comparison, outgoing mail accounts left out. Fetched anew on every call;
    // any thread, with a store of that thread.
    static km::ostore::ObjectList allAccountsUsingStore(KMCalCalendarStore *store);
    // The same in the default calendar store.
    km::ostore::ObjectList allAccounts() const;

    // Recomputes the facts below from allAccounts(); clearSyncAccountCache() leaves them to the
    // next question. Main thread.
    void updateSyncAccountCache();
    void clearSyncAccountCache() { m_cacheLoaded = false; }
    bool cacheLoaded() const { return m_cacheLoaded; }
    // More than one account syncs projects (contexts); an Evernote account exists.
    bool hasMultipleProjectSyncAccounts();
    bool hasMultipleContextSyncAccounts();
    bool hasEvernoteSyncAccounts();

protected:
    ApplicationSyncBaseController() = default;
    // The shared instance, made by make on the first call of either class.
    static std::shared_ptr<ApplicationSyncBaseController>
    sharedInstance(const std::function<ApplicationSyncBaseController *()> &make);

private:
    bool m_cacheLoaded = false;
    bool m_hasMultipleProjectSyncAccounts = false;
    bool m_hasMultipleContextSyncAccounts = false;
    bool m_hasEvernoteSyncAccounts = false;
};
