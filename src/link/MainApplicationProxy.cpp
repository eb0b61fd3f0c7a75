/*
 * Turns each typed call to the main application into one D-Bus message. The xpc_ methods only pick
 * the interface, the member name and the arguments; send() adds the connection, destination and
 * object path and hands everything to sendCall. Nothing comes back to the caller, so a failure
 * shows only in the log or at the sink.
 */
#include "link/MainApplicationProxy.h"

#include "platform/base/Log.h"
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/WireNames.h"

namespace km::link {

using namespace km::ipc;

// The sink is not owned: it must outlive the calls made through this proxy.
MainApplicationProxy::MainApplicationProxy(const QDBusConnection &connection, const QString &uniqueName, CallErrorSink *sink)
    : m_connection(connection), m_destination(uniqueName), m_sink(sink)
{
}

void MainApplicationProxy::send(const QString &interface, const char *member, const QVariantList &arguments)
{
    // A false result is logged and goes no further; the message is not tried again here.
    if (!sendCall(m_connection, m_destination, mainObjectPath(), interface, QString::fromLatin1(member), arguments, m_sink))
        KM_LOG_ERROR(QStringLiteral("remoteObjectProxyWithErrorHandler: could not send %1 to %2")
                         .arg(QLatin1String(member), m_destination));
}

void MainApplicationProxy::xpc_checkForUpdate() { send(mainInterface(), member::CheckForUpdate); }

void MainApplicationProxy::xpc_openWithAlmanderIDstring(const QString &almanderIDString)
{
    send(mainInterface(), member::OpenWithAlmanderIDString, {almanderIDString});
}

void MainApplicationProxy::xpc_openSyncAccountLoginWithSyncObjectURI(const QString &objectURI)
{
    send(mainInterface(), member::OpenSyncAccountLoginWithSyncObjectURI, {objectURI});
}

void MainApplicationProxy::xpc_processWithChangeDictionary(const QVariantMap &changeDictionary)
{
    // The braces wrap the whole map as one argument: a dictionary with three keys still travels as
    // one, not three.
    send(basicInterface(), member::ProcessWithChangeDictionary, {changeDictionary});
}

void MainApplicationProxy::xpc_DatabaseWillClose() { send(basicInterface(), member::DatabaseWillClose); }
void MainApplicationProxy::xpc_DatabaseRefreshed() { send(basicInterface(), member::DatabaseRefreshed); }

void MainApplicationProxy::xpc_refreshWithKey(const QString &key)
{
    send(basicInterface(), member::RefreshWithKey, {key});
}

void MainApplicationProxy::xpc_refreshWeather() { send(basicInterface(), member::RefreshWeather); }

void MainApplicationProxy::xpc_syncStartedNotificationWithSyncObjectURI(const QString &objectURI)
{
    send(basicInterface(), member::SyncStartedNotification, {objectURI});
}

void MainApplicationProxy::xpc_syncEndedNotification() { send(basicInterface(), member::SyncEndedNotification); }

} // namespace km::link
