/*
 * Pins the names the D-Bus layer uses, the way ExportedObject dispatches and refuses calls, and
 * what the bus helpers return without a bus. The fixture exports one object on a server connection
 * and calls it from a client connection of the same process. A call passes the access filter, is
 * matched by interface, member and argument signature, and reaches a handler on a worker thread,
 * which records what it saw in the fixture. The test thread blocks for the reply before reading
 * those records, which is what orders the two threads.
 */
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/WireNames.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace km::ipc;

TEST(WireNames, DefaultBuildNamesAndPaths)
{
    // The main application speaks exactly these names.
    EXPECT_EQ(mainServiceName(), QStringLiteral("com.larvickworks.almander"));
    EXPECT_EQ(helperServiceName(), QStringLiteral("com.larvickworks.almander.helper"));
    EXPECT_EQ(helperObjectPath(), QStringLiteral("/com/larvickworks/almander/helper"));
    EXPECT_EQ(mainObjectPath(), QStringLiteral("/com/larvickworks/almander"));
    EXPECT_EQ(basicInterface(), QStringLiteral("com.larvickworks.almander.Basic"));
    EXPECT_EQ(helperInterface(), QStringLiteral("com.larvickworks.almander.Helper"));
    EXPECT_EQ(mainInterface(), QStringLiteral("com.larvickworks.almander.Main"));
}

TEST(WireNames, ObjectPathsFromOddIdentifiers)
{
    // Each case bends one rule of D-Bus object paths: a hyphen is not allowed and becomes an
    // underscore, an empty segment is dropped, and no segments at all give the root path. The
    // umlaut is two bytes in UTF-8 but yields one underscore, so replacement goes by character,
    // not by byte.
    const struct { const char *id, *path; } cases[] = {
        {"a.b.c", "/a/b/c"}, {"my-app.x", "/my_app/x"}, {"a..b", "/a/b"}, {"", "/"}, {"ä.b", "/_/b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(objectPathForBundleID(QString::fromUtf8(c.id)), QString::fromLatin1(c.path));
    }
}

// One connection exports, another calls; both in this process.
class ExportedObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-eo-server"));
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-eo-client"));
        if (!server.isConnected())
            GTEST_SKIP() << "no session bus";
        thread.start();
        // The filter accepts just the client's unique name, and the atomic flag lets a test refuse
        // that client too while the object is already live on another thread.
        object = new ExportedObject([this](const QDBusMessage &m) { return allow.load() && m.service() == client.baseService(); });
        object->addMethod(QStringLiteral("org.kmtest.A"), QStringLiteral("Echo"), QStringLiteral("a{sv}"), QStringLiteral("a{sv}"),
                          [this](const QVariantList &a) {
                              handlerThread = QThread::currentThread();
                              last = a.value(0);
                              return QVariantList{a.value(0)};
                          });
        // Count takes a string and an unsigned integer and declares no output, so its empty list
        // still leads to a normal reply without arguments.
        object->addMethod(QStringLiteral("org.kmtest.A"), QStringLiteral("Count"), QStringLiteral("su"), {},
                          [this](const QVariantList &a) {
                              // Stores the whole argument list, while Echo stores its first
                              // argument; tests therefore read last with toList() here and with
                              // toMap() there.
                              last = a;
                              ++count;
                              return QVariantList();
                          });
        // Moving comes before registering, so the object is already on its worker thread when the
        // first call can arrive.
        object->moveToThread(&thread);
        ASSERT_TRUE(registerExportedObject(server, QStringLiteral("/obj"), object));
    }
    void TearDown() override
    {
        // The object is null when SetUp skipped, and then the thread was never started. Otherwise
        // the order matters: unregistering stops new calls, waiting ends the running ones, and
        // only then can this thread delete an object that lived on the other.
        if (object) {
            unregisterExportedObject(server, QStringLiteral("/obj"), object);
            thread.quit();
            thread.wait();
            delete object;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("km-eo-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("km-eo-client"));
    }
    QDBusMessage call(const QString &interface, const QString &member, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/obj"), interface, member);
        m.setArguments(args);
        // Blocks this thread without running its event loop, for at most 10 seconds. That works
        // because the object is served by the worker thread; an object living here could not
        // answer.
        return client.call(m, QDBus::Block, 10000);
    }

    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    QThread thread;
    ExportedObject *object = nullptr;
    std::atomic<bool> allow{true};
    std::atomic<int> count{0};
    // Not atomic, unlike count: the handler writes it and the test reads it after the reply has
    // arrived.
    QVariant last;
    QThread *handlerThread = nullptr;
};

TEST_F(ExportedObjectTest, RefusedCallerGetsAccessDeniedForEverything)
{
    allow = false;
    // No arguments are sent, so an allowed caller would get InvalidArgs for Count and
    // UnknownMethod for Nope. Access denied for all of them shows that the filter runs before any
    // lookup and does not reveal which members exist.
    const struct { const char *interface, *member; } cases[] = {
        {"org.kmtest.A", "Echo"}, {"org.kmtest.A", "Count"}, {"org.kmtest.A", "Nope"},
        {"org.freedesktop.DBus.Introspectable", "Introspect"}, {"org.freedesktop.DBus.Properties", "GetAll"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        const QDBusMessage reply = call(QString::fromLatin1(c.interface), QString::fromLatin1(c.member));
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(AccessDeniedError));
    }
    EXPECT_EQ(count.load(), 0);
}

TEST_F(ExportedObjectTest, DispatchesByMemberAndExactSignature)
{
    QVariantMap changes{{QStringLiteral("inserted"), QStringList{QStringLiteral("x-coredata://S/KMCalEvent/p1")}},
                        {QStringLiteral("ReloadAllOfType"), true},
                        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("n"), 3}}}};
    QDBusMessage reply = call(QStringLiteral("org.kmtest.A"), QStringLiteral("Echo"), {changes});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(handlerThread, &thread);
    // The handler sees plain values: a string array as QStringList, nested maps as QVariantMap.
    const QVariantMap got = last.toMap();
    EXPECT_EQ(got.value(QStringLiteral("inserted")).metaType(), QMetaType::fromType<QStringList>());
    EXPECT_EQ(got.value(QStringLiteral("inserted")).toStringList(), QStringList{QStringLiteral("x-coredata://S/KMCalEvent/p1")});
    EXPECT_EQ(got.value(QStringLiteral("ReloadAllOfType")), QVariant(true));
    EXPECT_EQ(got.value(QStringLiteral("nested")).toMap().value(QStringLiteral("n")), QVariant(3));
    // On the client side the map arrives still marshalled, so fromDBus has to unpack it before it
    // can be read as a QVariantMap.
    EXPECT_EQ(fromDBus(reply.arguments().value(0)).toMap().value(QStringLiteral("ReloadAllOfType")), QVariant(true));

    // Wrong argument types, missing arguments, unknown members and the wrong interface.
    EXPECT_EQ(call(QStringLiteral("org.kmtest.A"), QStringLiteral("Count"), {QStringLiteral("x"), 5}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(call(QStringLiteral("org.kmtest.A"), QStringLiteral("Count")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(call(QStringLiteral("org.kmtest.A"), QStringLiteral("Nope")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(call(QStringLiteral("org.kmtest.B"), QStringLiteral("Count"), {QStringLiteral("x"), 5u}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(count.load(), 0);

    // 5u is marshalled as "u" and completes the signature "su"; the plain 5 above went out as "i",
    // gave "si" and was refused without conversion.
    EXPECT_EQ(call(QStringLiteral("org.kmtest.A"), QStringLiteral("Count"), {QStringLiteral("x"), 5u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(last.toList(), (QVariantList{QStringLiteral("x"), 5u}));

    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QString text = xml.arguments().value(0).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("<method name=\"Count\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<arg type=\"a{sv}\" direction=\"in\"/>")));
}

TEST_F(ExportedObjectTest, CallsWithoutReplyAreStillHandled)
{
    QDBusMessage m = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/obj"), QStringLiteral("org.kmtest.A"),
                                                    QStringLiteral("Count"));
    m.setArguments({QStringLiteral("y"), 1u});
    // True means the message was queued, not that it was handled, so count cannot be checked yet.
    ASSERT_TRUE(client.send(m));
    // A following call with a reply is answered after it: messages are handled in order.
    EXPECT_EQ(call(QStringLiteral("org.kmtest.A"), QStringLiteral("Count"), {QStringLiteral("z"), 2u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(count.load(), 2);
}

TEST(BusCalls, NoBusMeansNoOwnerAndNoName)
{
    // No socket exists at this address, so the handle is valid to use but disconnected, and each
    // helper has to report failure through its return value.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/km-bus"), QStringLiteral("km-nobus-ipc"));
    EXPECT_FALSE(none.isConnected());
    EXPECT_FALSE(requestName(none, QStringLiteral("org.kmtest.X")));
    EXPECT_EQ(nameOwner(none, mainServiceName()), QString());
    EXPECT_FALSE(sendCall(none, QStringLiteral(":1.1"), QStringLiteral("/"), QStringLiteral("a.b"), QStringLiteral("C"), {}, nullptr));
    QDBusConnection::disconnectFromBus(QStringLiteral("km-nobus-ipc"));
}
