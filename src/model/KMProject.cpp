/*
 * Finds or creates a store's built-in Inbox project, keeps the default store's one in a cache that
 * lives as long as the process, and recognises an Inbox again.
 */
#include "model/KMProject.h"

#include "model/DefaultStoreObjectCache.h"
#include "model/ItemContainers.h"

KMProject *KMProject::InboxUsingCalendarStore(KMCalCalendarStore *store)
{
    return dynamic_cast<KMProject *>(ItemContainers::builtInObject(
        store, QStringLiteral("KMInternalProject"), kInboxTitle,
        QStringLiteral("WARNING: Found more than 1 inbox in the projects table"),
        [](km::ostore::ManagedObject *inbox) {
            inbox->setValue(u"externalTypeInteger", qint64(TasksOnly));
        }));
}

KMProject *KMProject::Inbox()
{
    static auto *cache =
        new DefaultStoreObjectCache([](KMCalCalendarStore *store) { return InboxUsingCalendarStore(store); });
    return dynamic_cast<KMProject *>(cache->object());
}

bool KMProject::isInbox() const
{
    // Both tests are needed, since an ordinary KMProject can carry the title "Inbox" too.
    return isKindOfEntity(u"KMInternalProject") && value(u"title").toString() == kInboxTitle;
}
