/*
 * Serves a table of callbacks as one D-Bus object. addMethod fills the table,
 * registerExportedObject puts the object on the bus, and handleMessage then takes each method call
 * through the gate, the introspection request and the table, in that order. introspect builds its
 * XML from the same table, so what is advertised and what is dispatched cannot drift apart.
 * Registering and unregistering hop to the object's own thread and wait there for the result.
 */
#include "platform/ipc/ExportedObject.h"

#include "platform/ipc/BusCalls.h"
#include "platform/ipc/WireNames.h"

#include <QMetaObject>
#include <QThread>

namespace km::ipc {

namespace {

// Splits a signature into its complete types ("sa{sv}b" -> "s", "a{sv}", "b").
QStringList completeTypes(const QString &signature)
{
    // For "sa{sv}b", "s" ends at depth 0 at once; "a" asks for its element, "{" raises the depth
    // to 1 and "}" brings it back to 0, which closes "a{sv}"; "b" follows alone.
    QStringList types;
    int i = 0;
    const int n = signature.size();
    while (i < n) {
        int start = i;
        int depth = 0;
        do {
            const QChar c = signature.at(i);
            if (c == QLatin1Char('(') || c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char(')') || c == QLatin1Char('}'))
                --depth;
            ++i;
            // In a do-while, continue jumps to the loop condition, so the depth test below is
            // skipped and the array prefix stays joined to its element. This also covers nested
            // arrays such as "aas".
            if (c == QLatin1Char('a') && i < n)
                continue;      // an array's element follows
            if (depth == 0)
                break;
        } while (i < n);
        types.append(signature.mid(start, i - start));
    }
    return types;
}

QString argXml(const QString &signature, const char *direction)
{
    QString xml;
    for (const QString &t : completeTypes(signature))
        xml += QStringLiteral("      <arg type=\"%1\" direction=\"%2\"/>\n").arg(t, QLatin1String(direction));
    return xml;
}

} // namespace

ExportedObject::ExportedObject(Gate gate, QObject *parent) : QDBusVirtualObject(parent), m_gate(std::move(gate)) {}

// Methods of one interface should be added one after another, because introspect opens a new
// interface element whenever the name changes. One member may be added several times with
// different input signatures.
void ExportedObject::addMethod(const QString &interface, const QString &member, const QString &inSignature,
                               const QString &outSignature, Method method)
{
    m_methods.append(Entry{interface, member, inSignature, outSignature, std::move(method)});
}

QString ExportedObject::introspect(const QString &) const
{
    QString xml;
    QString current;
    for (const Entry &e : m_methods) {
        if (e.interface != current) {
            if (!current.isEmpty())
                xml += QStringLiteral("  </interface>\n");
            current = e.interface;
            xml += QStringLiteral("  <interface name=\"%1\">\n").arg(current);
        }
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(e.member);
        xml += argXml(e.inSignature, "in");
        xml += argXml(e.outSignature, "out");
        xml += QStringLiteral("    </method>\n");
    }
    if (!current.isEmpty())
        xml += QStringLiteral("  </interface>\n");
    return xml;
}

bool ExportedObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Returning false leaves the message to QtDBus. From here on the result is true, because every
    // path has dealt with the call, even where no reply was wanted.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    auto answer = [&](const QDBusMessage &reply) {
        if (message.isReplyRequired())
            connection.send(reply);
    };
    // Runs before introspection and before the table lookup, so a refused caller learns nothing
    // about which members exist. An empty gate refuses everyone.
    if (!m_gate || !m_gate(message)) {
        answer(message.createErrorReply(QString::fromLatin1(AccessDeniedError),
                                        QStringLiteral("Only the main application may call this object")));
        return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")
        && message.member() == QLatin1String("Introspect")) {
        const QString xml = QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                           " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n")
            + introspect(message.path()) + QStringLiteral("</node>\n");
        answer(message.createReply(xml));
        return true;
    }
    bool memberKnown = false;
    for (const Entry &e : m_methods) {
        if (e.member != message.member())
            continue;
        // D-Bus lets a caller omit the interface; the first entry with the right member and
        // signature then wins, in the order of addMethod.
        if (!message.interface().isEmpty() && e.interface != message.interface())
            continue;
        // Set before the signature test, so that after the loop a wrong argument list is reported
        // as InvalidArgs and not as UnknownMethod.
        memberKnown = true;
        if (message.signature() != e.inSignature)
            continue;
        QVariantList arguments;
        for (const QVariant &a : message.arguments())
            arguments.append(fromDBus(a));
        // Runs synchronously, and also when no reply is wanted. The method must not call
        // addMethod, since the loop holds a reference into m_methods.
        const QVariantList results = e.method(arguments);
        answer(message.createReply(results));
        return true;
    }
    if (memberKnown)
        answer(message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("Unexpected arguments (%1) for %2").arg(message.signature(), message.member())));
    else
        answer(message.createErrorReply(QDBusError::UnknownMethod,
                                        QStringLiteral("No method %1.%2").arg(message.interface(), message.member())));
    return true;
}

// False when QtDBus refuses the registration. Called from another thread, it needs the object's
// thread to be running an event loop, or the wait does not end.
bool registerExportedObject(QDBusConnection connection, const QString &path, ExportedObject *object)
{
    bool ok = false;
    // Capturing locals by reference works across threads only because the queued call below blocks
    // until the lambda has run. SingleNode covers this path alone, not the paths beneath it.
    auto work = [&] { ok = connection.registerVirtualObject(path, object, QDBusConnection::SingleNode); };
    // A blocking queued call to the current thread would deadlock, so the work is done directly.
    if (object->thread() == QThread::currentThread())
        work();
    else
        QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection);
    return ok;
}

void unregisterExportedObject(QDBusConnection connection, const QString &path, ExportedObject *object)
{
    auto work = [&] { connection.unregisterObject(path); };
    // A stopped thread no longer processes queued calls and would leave the caller waiting
    // forever, so during shutdown the work runs here instead.
    if (object->thread() == QThread::currentThread() || !object->thread()->isRunning())
        work();
    else
        QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection);
}

} // namespace km::ipc
