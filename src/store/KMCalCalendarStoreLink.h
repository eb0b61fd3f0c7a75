// The store's side of the link with the main application: the remote link the store sends through,
// and the store handler the link hands received change dictionaries to.
#pragma once

#include "link/LinkHandlers.h"
#include "store/IRemoteLink.h"

#include <memory>

class KMDistributedController;

class KMCalCalendarStoreLink : public km::store::IRemoteLink, public km::link::IStoreHandler {
public:
    explicit KMCalCalendarStoreLink(KMDistributedController *controller);

    // Registers a link over the controller with the store and with the controller (start-up; tests
    // pass their own controller). Null unregisters both.
    static std::shared_ptr<KMCalCalendarStoreLink> install(KMDistributedController *controller);

    // km::store::IRemoteLink: sent without launching the main application.
    void sendChangeDictionary(const QVariantMap &changes) override;
    void sendDatabaseRefreshed() override;
    void sendDatabaseWillClose() override;

    // km::link::IStoreHandler (main thread): the default store coalesces and applies it.
    void handleCalendarStoreNotification(const QVariantMap &changeDictionary) override;

private:
    KMDistributedController *m_controller;
};
