/*
 * Carries the store's change messages to the main application through a distributed controller and
 * passes received change dictionaries to the default store. One installed link serves both
 * directions: install() registers the same object as remote link and as store handler, after
 * detaching the previous one.
 */
#include "store/KMCalCalendarStoreLink.h"

#include "link/KMDistributedController.h"
#include "store/KMCalCalendarStore.h"

KMCalCalendarStoreLink::KMCalCalendarStoreLink(KMDistributedController *controller) : m_controller(controller) {}

std::shared_ptr<KMCalCalendarStoreLink> KMCalCalendarStoreLink::install(KMDistributedController *controller)
{
    static std::shared_ptr<KMCalCalendarStoreLink> installed;
    // The link holds a raw controller pointer, so a controller must stay alive until install() is
    // called again.
    if (installed && installed->m_controller)
        installed->m_controller->setStoreHandler(nullptr);
    // Cleared before the assignment below, which may free the old link.
    km::store::IRemoteLink::setRegistered(nullptr);
    installed = controller ? std::make_shared<KMCalCalendarStoreLink>(controller) : nullptr;
    if (installed) {
        km::store::IRemoteLink::setRegistered(installed.get());
        controller->setStoreHandler(installed);
    }
    return installed;
}

void KMCalCalendarStoreLink::sendChangeDictionary(const QVariantMap &changes)
{
    // The closure copies the dictionary and so does not depend on the caller's map.
    m_controller->sendDistributedNotificationXpcClosure(
        false, [changes](AlmanderMainXPCProtocol &main) { main.xpc_processWithChangeDictionary(changes); });
}

void KMCalCalendarStoreLink::sendDatabaseRefreshed()
{
    m_controller->sendDistributedNotificationXpcClosure(false, [](AlmanderMainXPCProtocol &main) { main.xpc_DatabaseRefreshed(); });
}

void KMCalCalendarStoreLink::sendDatabaseWillClose()
{
    m_controller->sendDistributedNotificationXpcClosure(false, [](AlmanderMainXPCProtocol &main) { main.xpc_DatabaseWillClose(); });
}

void KMCalCalendarStoreLink::handleCalendarStoreNotification(const QVariantMap &changeDictionary)
{
    KMCalCalendarStore::defaultCalendarStore()->handleCalendarStoreNotification(changeDictionary);
}
