/*
 * Takes, releases and looks up bus names, sends calls without waiting for their answers, and
 * flattens received arguments. requestName and nameOwner block on a round trip to the bus daemon
 * and fold a missing connection and a failed reply into one false or empty result. fromDBus and
 * fromArgument call each other to unwrap nested values, the first walking ordinary variants, the
 * second the QtDBus argument stream. sendCall routes the reply to the slots of a CallErrorSink
 * when it is given one.
 */
#include "platform/ipc/BusCalls.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace km::ipc {

bool requestName(QDBusConnection connection, const QString &name)
{
    QDBusConnectionInterface *bus = connection.isConnected() ? connection.interface() : nullptr;
    if (!bus)
        return false;
    // Without queueing, a name owned by someone else is refused at once instead of being promised
    // for later, so ServiceRegistered is the one value that means success.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void releaseName(QDBusConnection connection, const QString &name)
{
    if (QDBusConnectionInterface *bus = connection.isConnected() ? connection.interface() : nullptr)
        bus->unregisterService(name);
}

QString nameOwner(QDBusConnection connection, const QString &name)
{
    QDBusConnectionInterface *bus = connection.isConnected() ? connection.interface() : nullptr;
    if (!bus)
        return {};
    const QDBusReply<QString> reply = bus->serviceOwner(name);
    return reply.isValid() ? reply.value() : QString();
}

namespace {

// Reads one complete value and moves the stream past it; the container loops below rely on each
// call consuming its element.
QVariant fromArgument(const QDBusArgument &arg)
{
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType: {
        // asVariant gives the plain value for a basic type and a QDBusVariant for a variant, which
        // fromDBus then unwraps.
        return fromDBus(arg.asVariant());
    }
    case QDBusArgument::ArrayType: {
        // Read before beginArray moves into the array. Deciding by signature rather than by
        // content lets an empty "as" still come out as a QStringList.
        const bool strings = arg.currentSignature() == QLatin1String("as");
        QVariantList list;
        QStringList stringList;
        arg.beginArray();
        while (!arg.atEnd()) {
            const QVariant v = fromArgument(arg);
            if (strings)
                stringList.append(v.toString());
            else
                list.append(v);
        }
        arg.endArray();
        return strings ? QVariant(stringList) : QVariant(list);
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            // Key first, then value, as they lie in the stream. Keys that are not strings are
            // stored as text, so 7 becomes "7".
            const QVariant key = fromArgument(arg);
            const QVariant value = fromArgument(arg);
            arg.endMapEntry();
            map.insert(key.toString(), value);
        }
        arg.endMap();
        return map;
    }
    case QDBusArgument::StructureType: {
        // A structure loses its field names and becomes a list in field order: (su) with "x" and 3
        // gives ["x", 3].
        QVariantList fields;
        arg.beginStructure();
        while (!arg.atEnd())
            fields.append(fromArgument(arg));
        arg.endStructure();
        return fields;
    }
    default:
        return {};
    }
}

} // namespace

// Recurses because a wrapper can sit inside a map or list: a map value that is a QDBusVariant
// holding 5 becomes plain 5. Other types, QStringList included, come back unchanged.
QVariant fromDBus(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>());
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return fromDBus(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = fromDBus(it.value());
        return map;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list = value.toList();
        for (QVariant &v : list)
            v = fromDBus(v);
        return list;
    }
    return value;
}

CallErrorSink::CallErrorSink(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

// Empty, but callWithCallback needs a slot for the normal answer.
void CallErrorSink::callSucceeded() {}

void CallErrorSink::callFailed(const QDBusError &error)
{
    if (m_handler)
        m_handler(error);
}

bool sendCall(QDBusConnection connection, const QString &destination, const QString &path, const QString &interface,
              const QString &member, const QVariantList &arguments, CallErrorSink *sink)
{
    if (!connection.isConnected() || destination.isEmpty())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(destination, path, interface, member);
    message.setAutoStartService(false);
    message.setArguments(arguments);
    if (!sink)
        return connection.send(message);
    // The slots are given as strings and looked up at run time, so renaming one in the class must
    // be repeated here.
    return connection.callWithCallback(message, sink, SLOT(callSucceeded()), SLOT(callFailed(QDBusError)));
}

} // namespace km::ipc
