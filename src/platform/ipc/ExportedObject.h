// One exported D-Bus object with a fixed table of methods. Every incoming message first passes
// the gate (the caller check); a refused caller gets org.freedesktop.DBus.Error.AccessDenied,
// whatever it asked for. Accepted calls are matched by interface, member and exact signature and
// answered with the method's results, unless the caller asked for no reply.
//
// Messages are handled, in arrival order, on the thread the object lives in.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

namespace km::ipc {

class ExportedObject : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Returns true to let the message through. May make blocking bus calls.
    using Gate = std::function<bool(const QDBusMessage &message)>;
    // Receives the arguments (already checked against the signature) and returns the results.
    using Method = std::function<QVariantList(const QVariantList &arguments)>;

    explicit ExportedObject(Gate gate, QObject *parent = nullptr);

    // inSignature / outSignature: D-Bus type signatures ("" for none).
    void addMethod(const QString &interface, const QString &member, const QString &inSignature,
                   const QString &outSignature, Method method);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Entry {
        QString interface;
        QString member;
        QString inSignature;
        QString outSignature;
        Method method;
    };
    Gate m_gate;
    QList<Entry> m_methods;
};

// Exports the object at path on the connection from the object's own thread (blocks until done).
bool registerExportedObject(QDBusConnection connection, const QString &path, ExportedObject *object);
// Unexports it again, from the object's thread.
void unregisterExportedObject(QDBusConnection connection, const QString &path, ExportedObject *object);

} // namespace km::ipc
