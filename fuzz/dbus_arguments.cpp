// Method calls with arbitrary nested arguments (basic values, variants, arrays, maps, structures)
// sent over a private peer-to-peer connection to an exported object. The object turns what the bus
// hands over into plain values; nothing of the bus's own container types may be left in them, and
// the plain values must go back as the reply. The first byte's upper bits pick the call: that
// method, one whose arguments differ from what it takes, one the object lacks, one its gate
// refuses, or the object's introspection; each gets its own answer.
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/ExportedObject.h"

#include "FuzzFolder.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kInterface[] = "org.example.Fuzz";
constexpr char kPath[] = "/fuzz";

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <class T> T take()
    {
        T v{};
        for (size_t i = 0; i < sizeof(T); ++i)
            reinterpret_cast<uint8_t *>(&v)[i] = byte();
        return v;
    }
    QString text()
    {
        QByteArray b;
        for (int n = byte() % 24; n > 0 && !empty(); --n)
            if (const char c = char(byte()))
                b.append(c);
        return QString::fromUtf8(b);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Any value QtDBus can send; nesting goes through variants, arrays, maps and structures.
QVariant value(Input &in, int depth);

QDBusVariant variant(Input &in, int depth) { return QDBusVariant(value(in, depth + 1)); }

QVariant container(Input &in, int depth)
{
    QDBusArgument a;
    const int n = in.byte() % 5;
    switch (in.byte() % 4) {
    case 0:
        a.beginArray(QMetaType::fromType<QDBusVariant>());
        for (int i = 0; i < n; ++i)
            a << variant(in, depth);
        a.endArray();
        break;
    case 1: {
        QVariantMap map;
        for (int i = 0; i < n; ++i)
            map.insert(in.text(), value(in, depth + 1));
        return map;
    }
    case 2:
        a.beginStructure();
        for (int i = 0; i < n + 1; ++i) {
            switch (in.byte() % 4) {
            case 0:
                a << in.take<qint32>();
                break;
            case 1:
                a << in.text();
                break;
            case 2:
                a << in.take<double>();
                break;
            default:
                a << variant(in, depth);
                break;
            }
        }
        a.endStructure();
        break;
    default:
        a.beginMap(QMetaType::fromType<qint32>(), QMetaType::fromType<QDBusVariant>());
        for (int i = 0; i < n; ++i) {
            a.beginMapEntry();
            a << in.take<qint32>() << variant(in, depth);
            a.endMapEntry();
        }
        a.endMap();
        break;
    }
    return QVariant::fromValue(a);
}

QVariant value(Input &in, int depth)
{
    const int kind = in.byte() % (depth >= 6 ? 14 : 16);
    switch (kind) {
    case 0:
        return bool(in.byte() & 1);
    case 1:
        return QVariant::fromValue(in.take<uchar>());
    case 2:
        return QVariant::fromValue(in.take<short>());
    case 3:
        return QVariant::fromValue(in.take<ushort>());
    case 4:
        return in.take<int>();
    case 5:
        return in.take<uint>();
    case 6:
        return in.take<qlonglong>();
    case 7:
        return in.take<qulonglong>();
    case 8:
        return in.take<double>();
    case 9:
        return in.text();
    case 10: {
        QString path;
        for (int n = in.byte() % 4; n > 0; --n)
            path += QStringLiteral("/p%1").arg(in.byte());
        return QVariant::fromValue(QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path));
    }
    case 11: {
        // No empty signature: QtDBus crashes libdbus marshalling one inside a container.
        static const char *const signatures[] = {"i", "s", "a{sv}", "(iav)", "aai", "v"};
        return QVariant::fromValue(QDBusSignature(QString::fromLatin1(signatures[in.byte() % 6])));
    }
    case 12: {
        QByteArray b;
        for (int n = in.byte() % 16; n > 0; --n)
            b.append(char(in.byte()));
        return b;
    }
    case 13: {
        QStringList l;
        for (int n = in.byte() % 4; n > 0; --n)
            l.append(in.text());
        return l;
    }
    case 14:
        return QVariant::fromValue(variant(in, depth));
    default:
        return container(in, depth);
    }
}

// Only plain values: lists, maps, string lists and basic values.
bool plain(const QVariant &v)
{
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<QDBusArgument>() || t == QMetaType::fromType<QDBusVariant>())
        return false;
    if (t == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &e : v.toList())
            if (!plain(e))
                return false;
    }
    if (t == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!plain(it.value()))
                return false;
    }
    return true;
}

// The exported object and the server, on a thread of their own.
struct Server {
    QThread thread;
    QObject context; // lives in the thread: calls are queued to it
    QDBusServer *server = nullptr;
    km::ipc::ExportedObject *object = nullptr;
    QMutex mutex;
    QSet<QString> signatures;
    QString address;

    void start()
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &context,
            [this] {
                server = new QDBusServer(QStringLiteral("unix:dir=") + fuzz::folder());
                object = new km::ipc::ExportedObject(
                    [](const QDBusMessage &m) { return m.member() != QLatin1String("Refused"); });
                // Taken with one signature only, so that other arguments are refused.
                object->addMethod(QString::fromLatin1(kInterface), QStringLiteral("Other"), QStringLiteral("x"),
                                  QStringLiteral("x"), [](const QVariantList &a) { return a; });
                object->addMethod(QString::fromLatin1(kInterface), QStringLiteral("Refused"), QString(), QString(),
                                  [](const QVariantList &) -> QVariantList { abort(); });
                QObject::connect(server, &QDBusServer::newConnection, server, [this](const QDBusConnection &c) {
                    if (!km::ipc::registerExportedObject(c, QString::fromLatin1(kPath), object))
                        abort();
                });
                address = server->address();
            },
            Qt::BlockingQueuedConnection);
        if (address.isEmpty())
            abort();
    }

    // Adds a method that takes this signature, once.
    void accept(const QString &signature)
    {
        {
            QMutexLocker lock(&mutex);
            if (signatures.contains(signature))
                return;
            signatures.insert(signature);
        }
        QMetaObject::invokeMethod(
            &context,
            [this, signature] {
                object->addMethod(QString::fromLatin1(kInterface), QStringLiteral("Take"), signature, {},
                                  [](const QVariantList &arguments) {
                                      for (const QVariant &a : arguments)
                                          if (!plain(a))
                                              abort();
                                      return arguments;
                                  });
            },
            Qt::BlockingQueuedConnection);
    }
};

Server *g_server;
QDBusConnection *g_client;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    fuzz::folder();
    g_server = new Server;
    g_server->start();
    g_client = new QDBusConnection(QDBusConnection::connectToPeer(g_server->address, QStringLiteral("fuzz-client")));
    if (!g_client->isConnected())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    Input in(data, size);
    const uint8_t first = in.byte();
    // 0: Take; 1: Other (its one signature, "x", or arguments it refuses); 2: a member the object
    // lacks; 3: the gate refuses; 4: Introspect.
    const int call_kind = (first >> 2) % 5;
    QVariantList arguments;
    for (int n = first % 4 + 1; n > 0 && !in.empty(); --n)
        arguments.append(value(in, 0));
    static const char *const kMembers[] = {"Take", "Other", "Missing", "Refused", "Introspect"};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString(), QString::fromLatin1(kPath),
        call_kind == 4 ? QStringLiteral("org.freedesktop.DBus.Introspectable") : QString::fromLatin1(kInterface),
        QString::fromLatin1(kMembers[call_kind]));
    if (call_kind == 4)
        arguments.clear();
    call.setArguments(arguments);
    // The signature the call will carry, as QtDBus writes it.
    QString signature;
    for (const QVariant &a : arguments)
        signature += a.metaType() == QMetaType::fromType<QDBusArgument>()
            ? a.value<QDBusArgument>().currentSignature()
            : QString::fromLatin1(QDBusMetaType::typeToSignature(a.metaType()));
    if (call_kind == 0)
        g_server->accept(signature);
    const QDBusMessage reply = g_client->call(call, QDBus::Block, 10000);
    const bool failed = reply.type() == QDBusMessage::ErrorMessage;
    if (failed
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected")))
        abort();
    // QtDBus's own failures to send (named org.qtproject.*) are no answer of the object.
    if (failed && reply.errorName().startsWith(QLatin1String("org.qtproject.")))
        return 0;
    auto expectError = [&](const char *name) {
        if (!failed || reply.errorName() != QLatin1String(name))
            abort();
    };
    switch (call_kind) {
    case 1:
        if (signature == QLatin1String("x")) {
            if (failed || reply.arguments() != arguments)
                abort();
        } else {
            expectError("org.freedesktop.DBus.Error.InvalidArgs");
        }
        break;
    case 2:
        expectError("org.freedesktop.DBus.Error.UnknownMethod");
        break;
    case 3:
        expectError("org.freedesktop.DBus.Error.AccessDenied");
        break;
    case 4:
        if (failed || !reply.arguments().value(0).toString().contains(QLatin1String("<method name=\"Other\">")))
            abort();
        break;
    default:
        break;
    }
    return 0;
}
