// Small bus operations shared by the link and its test peers.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace km::ipc {

// Takes a well-known name without queueing and without letting anyone replace us. False when the
// name is owned already or there is no bus.
bool requestName(QDBusConnection connection, const QString &name);
void releaseName(QDBusConnection connection, const QString &name);
// The unique name owning a well-known name, empty when none (or no bus).
QString nameOwner(QDBusConnection connection, const QString &name);

// Turns what QtDBus hands over for container types (QDBusArgument, QDBusVariant) into plain
// values: arrays of strings -> QStringList, other arrays -> QVariantList, a{s*} -> QVariantMap.
QVariant fromDBus(const QVariant &value);

// Receives the answers of outgoing calls on the thread it lives in; errors go to the handler.
class CallErrorSink : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QDBusError &)>;
    explicit CallErrorSink(Handler handler, QObject *parent = nullptr);

public Q_SLOTS:
    void callSucceeded();
    void callFailed(const QDBusError &error);

private:
    Handler m_handler;
};

// Sends one method call to exactly the given (unique) destination, never starting a service for
// it. The reply is only looked at for errors, which go to sink (may be null). False when the
// message could not be queued.
bool sendCall(QDBusConnection connection, const QString &destination, const QString &path,
              const QString &interface, const QString &member, const QVariantList &arguments,
              CallErrorSink *sink);

} // namespace km::ipc
