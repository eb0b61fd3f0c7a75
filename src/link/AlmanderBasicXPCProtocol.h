// Messages both programs answer. The helper's implementation is KMDistributedController, which
// receives them from the verified main application over D-Bus (interface <main id>.Basic).
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

class AlmanderBasicXPCProtocol {
public:
    virtual ~AlmanderBasicXPCProtocol() = default;

    virtual void xpc_processWithChangeDictionary(const QVariantMap &changeDictionary) = 0;
    virtual void xpc_DatabaseWillClose() = 0;
    virtual void xpc_DatabaseRefreshed() = 0;
    virtual void xpc_delayNextEKReminderCacheUpdate() = 0;
    virtual void xpc_setSuspendEKCacheUpdatesWithDoSuspend(bool doSuspend) = 0;
    virtual void xpc_startEKREminderCacheUpdate() = 0;
    virtual void xpc_refreshWithKey(const QString &key) = 0;
    virtual void xpc_refreshWeather() = 0;
    virtual void xpc_ekSettingsChanged() = 0;
    virtual void xpc_ekReminderSettingsChanged() = 0;
    virtual void xpc_getVersionInfoWithClosure(std::function<void(const QString &)> closure) = 0;
    virtual void xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI) = 0;
    virtual void xpc_syncEndedNotification() = 0;
};
