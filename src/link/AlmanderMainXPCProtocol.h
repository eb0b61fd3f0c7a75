// The messages the helper sends to the main application. An object of this kind is handed to the
// closure of KMDistributedController::sendDistributedNotificationXpcClosure; each call becomes one
// D-Bus method call to the verified main application (no reply awaited).
#pragma once

#include <QString>
#include <QVariantMap>

class AlmanderMainXPCProtocol {
public:
    virtual ~AlmanderMainXPCProtocol() = default;

    // Main interface.
    virtual void xpc_checkForUpdate() = 0;
    virtual void xpc_openWithAlmanderIDstring(const QString &almanderIDString) = 0;
    virtual void xpc_openSyncAccountLoginWithSyncObjectURI(const QString &objectURI) = 0;

    // Basic interface (the members the helper sends).
    virtual void xpc_processWithChangeDictionary(const QVariantMap &changeDictionary) = 0;
    virtual void xpc_DatabaseWillClose() = 0;
    virtual void xpc_DatabaseRefreshed() = 0;
    virtual void xpc_refreshWithKey(const QString &key) = 0;
    virtual void xpc_refreshWeather() = 0;
    virtual void xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI) = 0;
    virtual void xpc_syncEndedNotification() = 0;
};
