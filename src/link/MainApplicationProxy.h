// The main application as a message target: every call is one method call to the verified
// peer's unique name (never to the well-known name), with no service start.
#pragma once

#include "link/AlmanderMainXPCProtocol.h"

#include <QDBusConnection>
#include <QString>

namespace km::ipc { class CallErrorSink; }

namespace km::link {

class MainApplicationProxy : public AlmanderMainXPCProtocol {
public:
    // sink receives delivery errors (may be null: errors are then not reported).
    MainApplicationProxy(const QDBusConnection &connection, const QString &uniqueName, km::ipc::CallErrorSink *sink);

    QString destination() const { return m_destination; }

    void xpc_checkForUpdate() override;
    void xpc_openWithAlmanderIDstring(const QString &almanderIDString) override;
    void xpc_openSyncAccountLoginWithSyncObjectURI(const QString &objectURI) override;
    void xpc_processWithChangeDictionary(const QVariantMap &changeDictionary) override;
    void xpc_DatabaseWillClose() override;
    void xpc_DatabaseRefreshed() override;
    void xpc_refreshWithKey(const QString &key) override;
    void xpc_refreshWeather() override;
    void xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI) override;
    void xpc_syncEndedNotification() override;

private:
    void send(const QString &interface, const char *member, const QVariantList &arguments = {});

    QDBusConnection m_connection;
    QString m_destination;
    km::ipc::CallErrorSink *m_sink;
};

} // namespace km::link
