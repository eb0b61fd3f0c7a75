/*
 * Both ends of a one-method D-Bus call. The running process registers a virtual object that queues
 * a callback for its main thread and replies at once, and the starting process sends the call and
 * waits for that reply. objectPath() and interfaceName() are shared by both ends, so they must
 * agree between the two processes.
 */
#include "app/TodayWindowActivation.h"

#include "link/NSBundleAlmanderHelper.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMetaObject>

namespace km::app {

namespace {

class ActivationObject : public QDBusVirtualObject {
public:
    explicit ActivationObject(std::function<void()> show) : m_show(std::move(show)) {}

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"%1\"><method name=\"Show\"/></interface>")
            .arg(TodayWindowActivation::interfaceName());
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves the message to Qt. A call that names no interface, or passes
        // arguments, is not accepted either.
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != TodayWindowActivation::interfaceName()
            || message.member() != QLatin1String("Show") || !message.arguments().isEmpty())
            return false;
        KM_LOG_INFO(QStringLiteral("[TodayWindowActivation] another start asked for the Today window"));
        // Bus messages may arrive on the bus thread; the window is the main thread's.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, m_show, Qt::QueuedConnection);
        // The reply does not wait for the queued callback, so the caller learns that the request
        // arrived, not that the window is up.
        connection.send(message.createReply());
        return true;
    }

private:
    std::function<void()> m_show;
};

// Non-null exactly while an object is registered; this limits the process to one registration.
ActivationObject *g_object = nullptr;

} // namespace

QString TodayWindowActivation::objectPath() { return QStringLiteral("/TodayWindow"); }

QString TodayWindowActivation::interfaceName() { return getAlmanderHelperBundleID() + QStringLiteral(".TodayWindow"); }

bool TodayWindowActivation::registerOn(QDBusConnection connection, std::function<void()> show)
{
    if (!connection.isConnected() || g_object)
        return false;
    auto *object = new ActivationObject(std::move(show));
    // SingleNode answers for this exact path and not for paths below it.
    if (!connection.registerVirtualObject(objectPath(), object, QDBusConnection::SingleNode)) {
        KM_LOG_WARN(QStringLiteral("[TodayWindowActivation] could not register %1: a second start cannot reach this one")
                        .arg(objectPath()));
        delete object;
        return false;
    }
    g_object = object;
    return true;
}

void TodayWindowActivation::unregisterFrom(QDBusConnection connection)
{
    if (!g_object)
        return;
    // Taken off the bus before the delete, so no message is dispatched to a freed object.
    connection.unregisterObject(objectPath());
    delete g_object;
    g_object = nullptr;
}

bool TodayWindowActivation::askRunningHelper(const QString &service, int timeoutMs, QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(service.isEmpty() ? getAlmanderHelperBundleID() : service,
                                                             objectPath(), interfaceName(), QStringLiteral("Show"));
    // BlockWithGui keeps processing events while waiting, so other code of the caller can run
    // before this returns.
    const QDBusMessage reply = connection.call(call, QDBus::BlockWithGui, timeoutMs);
    // A timeout or a refused call comes back as an error message and gives false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace km::app
