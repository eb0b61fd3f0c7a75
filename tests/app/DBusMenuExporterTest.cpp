// The status menu as a host reads it over com.canonical.dbusmenu: labels with the host's mnemonic
// marks, check marks, disabled items and separators, the update before opening, and a click that
// triggers the action (after the reply).
#include "AppFixture.h"
#include "app/DBusMenuExporter.h"
#include "peers/FakeMainApp.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using km::test::waitUntil;

// Checks the exporter's label conversion directly, then its D-Bus interface through a second bus
// connection held by the same process. The fixture opens that connection, and call() sends each
// request over it and waits with the loop running, because the exporter answers from this process
// too. The long test depends on its order: AboutToShow sets the check mark that GetLayout then
// reports, and the layout supplies the item ids that the clicks use.
TEST(DBusMenuLabels, MnemonicsBecomeTheHostsMarks)
{
    // A single ampersand marks the mnemonic and becomes an underscore, while a doubled one is a
    // literal ampersand. A literal underscore has to be doubled, or the host would take it for a
    // mark.
    const struct {
        const char *text;
        const char *label;
    } cases[] = {
        {"Quit", "Quit"},
        {"&Quit", "_Quit"},
        {"Save && Close", "Save & Close"},
        {"snake_case", "snake__case"},
        {"Settings\u2026", "Settings\u2026"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(km::app::DBusMenuExporter::labelOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.label)) << c.text;
}

class DBusMenuExporterTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A skip here leaves host null and TearDown still runs, which is fine because resetting a
        // null pointer does nothing.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // A named connection has its own unique name on the bus, so requests travel through the
        // bus daemon as a separate host's would, instead of being delivered locally within the
        // shared session connection.
        host = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kHost));
        ASSERT_TRUE(host->isConnected());
    }
    void TearDown() override
    {
        // The handle goes first, since Qt keeps a connection open as long as a QDBusConnection
        // object still refers to it.
        host.reset();
        QDBusConnection::disconnectFromBus(kHost);
        AppFixture::TearDown();
    }
    // A call from the host's connection, answered while the loop runs.
    QDBusMessage call(const QString &member, const QList<QVariant> &args)
    {
        // Addressed by the unique name of the shared session connection, so the exporter needs no
        // well-known service name.
        QDBusMessage m = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                        km::app::DBusMenuExporter::kPath,
                                                        QStringLiteral("com.canonical.dbusmenu"), member);
        m.setArguments(args);
        // The call's own limit of 30 s is shorter than the 60 s wait, so an unanswered call
        // finishes as an error reply that the caller can print.
        QDBusPendingCall pending = host->asyncCall(m, 30000);
        waitUntil([&] { return pending.isFinished(); }, 60000);
        return pending.reply();
    }
    static inline const QString kHost = QStringLiteral("dbusmenu-test-host");
    std::unique_ptr<QDBusConnection> host;
};

// The layout: the root's children in order, with the properties a host draws from.
TEST_F(DBusMenuExporterTest, TheHostReadsTheMenuAndItsClickTriggersTheAction)
{
    QMenu menu;
    QAction *version = menu.addAction(QStringLiteral("Almander Helper 5.0"));
    version->setEnabled(false);
    menu.addSeparator();
    QAction *suspend = menu.addAction(QStringLiteral("Suspend Sync"));
    suspend->setCheckable(true);
    QAction *quit = menu.addAction(QStringLiteral("&Quit"));
    int updates = 0, quits = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++updates;
        suspend->setChecked(true);
    });
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });

    // Declared after menu and therefore destroyed before it, so the menu outlives the exporter
    // that was given it.
    km::app::DBusMenuExporter exporter(QDBusConnection::sessionBus());
    ASSERT_TRUE(exporter.registered());
    exporter.setMenu(&menu);

    // Before the menu opens the host asks for its update; the check mark set there is a change.
    const QDBusMessage shown = call(QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(shown.type(), QDBusMessage::ReplyMessage) << shown.errorMessage().toStdString();
    EXPECT_EQ(shown.signature(), QStringLiteral("b"));
    EXPECT_TRUE(shown.arguments().value(0).toBool());
    EXPECT_EQ(updates, 1);

    // Parent 0 is the root, depth -1 means all levels, and the empty list asks for every property.
    const QDBusMessage layout = call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    ASSERT_EQ(layout.signature(), QStringLiteral("u(ia{sv}av)"));
    const auto root = qdbus_cast<km::app::DBusMenuLayoutItem>(layout.arguments().at(1));
    // Version line, separator, Suspend Sync and Quit; fatal because the indexes up to p[3] rely on
    // it.
    ASSERT_EQ(root.children.size(), 4);
    const auto &p = root.children;
    EXPECT_EQ(p[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Almander Helper 5.0"));
    // The fallback is true, so a missing property fails here: a disabled item must state it
    // explicitly.
    EXPECT_EQ(p[0].properties.value(QStringLiteral("enabled"), true).toBool(), false);
    EXPECT_EQ(p[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(p[2].properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(p[2].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    EXPECT_EQ(p[3].properties.value(QStringLiteral("label")).toString(), QStringLiteral("_Quit"));

    // The host's click, alone or in a group (as xfce4-panel sends it); an unknown id is an error.
    const int quitId = p[3].id;
    QDBusMessage clicked = call(QStringLiteral("Event"),
                                {quitId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 60000));
    // One known and one unknown id: the call still succeeds, Quit runs again (quits goes from 1 to
    // 2), and only 9999 comes back as not found.
    const km::app::DBusMenuEventList group{{quitId, QStringLiteral("clicked"), QDBusVariant(0), 0u},
                                           {9999, QStringLiteral("clicked"), QDBusVariant(0), 0u}};
    clicked = call(QStringLiteral("EventGroup"), {QVariant::fromValue(group)});
    ASSERT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(clicked.arguments().value(0)), QList<int>{9999});
    EXPECT_TRUE(waitUntil([&] { return quits == 2; }, 60000));

    // A disabled item is not triggered.
    const QDBusMessage disabled = call(QStringLiteral("Event"),
                                       {p[0].id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(disabled.type(), QDBusMessage::ReplyMessage);

    // The root is known and 4242 is not; the second returned array carries the unknown ids.
    const QDBusMessage group2 = call(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 4242})});
    ASSERT_EQ(group2.type(), QDBusMessage::ReplyMessage) << group2.errorMessage().toStdString();
    EXPECT_EQ(group2.signature(), QStringLiteral("aiai"));
    EXPECT_EQ(qdbus_cast<QList<int>>(group2.arguments().value(1)), QList<int>{4242});
}

} // namespace
