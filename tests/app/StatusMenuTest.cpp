/*
 * Checks the helper's status menu without a real desktop: most cases trigger its items directly
 * and count what happens, others let the standard actions loose on a session bus with fake peers.
 * The fixture puts a fake sync service into the shared app services and builds a menu whose
 * actions raise counters. Cases that need the bus skip themselves when there is none. Translations
 * and the named bus connection outlive a single test body, so the cases that set them up undo them
 * at their end.
 */
#include "AppFixture.h"
#include "app/ProgramStart.h"
#include "app/StatusMenu.h"
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/WireNames.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace status_menu_test {

// Stands in for the sync service. Once suspended it stays so, as nothing here clears the flag, and
// the counter rises on every call, even when already suspended, so a repeated choice can be told
// from an ignored one.
struct FakeSync : km::app::ISyncService {
    void startupSync() override {}
    bool suspended() const override { return isSuspended; }
    void suspendSync() override
    {
        isSuspended = true;
        ++cancels;
    }
    bool isSuspended = false;
    int cancels = 0;
};

class StatusMenuTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        km::app::AppServices::shared().setSync(sync);
        // showSettings is left unset on purpose: SettingsItemOnlyWithItsAction relies on this menu
        // having no settings item.
        StatusMenu::Actions a;
        a.openMainApplication = [this] { ++opened; };
        a.hide = [this] { ++hidden; };
        a.quit = [this] { ++quits; };
        menu = std::make_unique<StatusMenu>(QStringLiteral("1.0 (7) /opt/helper"), a);
    }
    std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
    std::unique_ptr<StatusMenu> menu;
    int opened = 0, hidden = 0, quits = 0;
};

TEST_F(StatusMenuTest, SuspendStaysCheckedAndCancelsEachTime)
{
    menu->menuNeedsUpdate();
    EXPECT_FALSE(menu->suspendSyncItem()->isChecked());
    menu->suspendSyncItem()->trigger();
    // Triggering a checkable QAction flips its own mark, so the second trigger below would clear
    // it. The mark is therefore compared after menuNeedsUpdate, which has to bring it back in line
    // with the service's state.
    menu->menuNeedsUpdate();
    EXPECT_TRUE(menu->suspendSyncItem()->isChecked());
    // Choosing it again while suspended keeps the mark and cancels again.
    menu->suspendSyncItem()->trigger();
    menu->menuNeedsUpdate();
    EXPECT_TRUE(menu->suspendSyncItem()->isChecked());
    EXPECT_EQ(sync->cancels, 2);
}

TEST_F(StatusMenuTest, ItemsRunTheirActions)
{
    EXPECT_EQ(menu->versionItem()->text(), QStringLiteral("1.0 (7) /opt/helper"));
    EXPECT_FALSE(menu->versionItem()->isEnabled());
    menu->openItem()->trigger();
    menu->hideItem()->trigger();
    menu->quitItem()->trigger();
    // Comparing the three counters together also catches an item wired to another's action: two
    // opens and no hide would give (2, 0, 1).
    EXPECT_EQ(std::tuple(opened, hidden, quits), std::tuple(1, 1, 1));
}

TEST_F(StatusMenuTest, SettingsItemOnlyWithItsAction)
{
    EXPECT_EQ(menu->settingsItem(), nullptr);
    int shown = 0;
    StatusMenu::Actions a;
    a.showSettings = [&] { ++shown; };
    StatusMenu withSettings(QStringLiteral("1.0"), a);
    ASSERT_NE(withSettings.settingsItem(), nullptr);
    EXPECT_EQ(withSettings.settingsItem()->text(), QStringLiteral("Settings\u2026"));
    // Above the separator before Quit.
    const QList<QAction *> items = withSettings.actions();
    // A distance of two leaves exactly one action between them, the separator: with settings at
    // index 3, Quit must be at 5.
    EXPECT_EQ(items.indexOf(withSettings.settingsItem()) + 2, items.indexOf(withSettings.quitItem()));
    withSettings.settingsItem()->trigger();
    EXPECT_EQ(shown, 1);
}

// "Open" runs the main application's configured command once per choice, with or without a
// connection to it.
TEST_F(StatusMenuTest, OpenStartsTheMainApplicationOnce)
{
    // A connection of its own name is separate from the shared sessionBus() one. Qt keeps it by
    // that name until disconnectFromBus, which is why the test ends with that call.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-status-menu-test"));
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir dir;
    const QString started = dir.filePath(QStringLiteral("started"));
    {
        // The scope destroys the menu, the link and the fake peer before the record is read and
        // the bus connection is dropped.
        KMDistributedController link(bus);
        link.setMainApplicationLaunchCommand(km::test::FakeMainApp::mainAppExecutable(),
                                             {QStringLiteral("--started"), started, QStringLiteral("--lifetime"), QStringLiteral("60")});
        StatusMenu standard(QStringLiteral("5.0"), StatusMenu::standardActions(&link, nullptr));
        standard.openItem()->trigger();
        ASSERT_TRUE(km::test::waitUntil([&] { return !km::ipc::nameOwner(bus, km::ipc::mainServiceName()).isEmpty(); }, 60000))
            << "the main application did not come up";
        // Attaches to the process the menu has just launched instead of starting another, so its
        // received() list covers what the launched program was sent.
        km::test::FakeMainApp main;
        main.attach(km::ipc::nameOwner(bus, km::ipc::mainServiceName()));
        EXPECT_EQ(main.received().size(), 0) << "launching sends nothing";
        main.quit();
    }
    QFile record(started);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The whole content is compared, not just searched, so anything beyond the single line fails
    // the test.
    EXPECT_EQ(record.readAll(), QByteArray("started\n"));
    QDBusConnection::disconnectFromBus(QStringLiteral("km-status-menu-test"));
}

// Quit ends every running loop at once, also the one of an alert open over the menu's owner (as
// a modal question is): nothing waits for the alert to be answered.
TEST_F(StatusMenuTest, QuitEndsNestedLoopsToo)
{
    const StatusMenu::Actions actions = StatusMenu::standardActions(nullptr, nullptr);
    bool nestedEnded = false;
    QEventLoop outer;
    // Queued, so it runs once outer.exec() is spinning. The quit inside is queued for the same
    // reason: called directly it would come before alert.exec() and find no nested loop to end.
    QMetaObject::invokeMethod(&outer, [&] {
        QEventLoop alert;
        QMetaObject::invokeMethod(&alert, [&] { actions.quit(); }, Qt::QueuedConnection);
        alert.exec();
        nestedEnded = true;
    }, Qt::QueuedConnection);
    // Zero is the exit code that a normal quit hands to each loop. The flag below shows that the
    // inner exec() returned as well, and did so before the outer one.
    EXPECT_EQ(outer.exec(), 0);
    EXPECT_TRUE(nestedEnded);
}

// Without a main application to start, "Open Almander" says in the user's language that it is not
// installed: no build variable, no raw table key.
TEST_F(StatusMenuTest, OpenWithoutMainApplicationTellsTheUser)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    struct Case {
        const char *locale;
        const char *says;
    };
    for (const Case &c : {Case{"en_US", "not installed"}, Case{"de_DE", "nicht installiert"}}) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(km::app::installProgramTranslations(QLocale(QString::fromLatin1(c.locale))));
        // A new server for each locale starts its list empty, so the wait for exactly one
        // notification holds in the second pass too.
        km::test::FakeNotificationServer server;
        ASSERT_TRUE(server.start());
        const StatusMenu::Actions actions = StatusMenu::standardActions(nullptr, nullptr);
        actions.openMainApplication();
        ASSERT_TRUE(km::test::waitUntil([&] { return server.notifies().size() == 1; }));
        const auto shown = server.notifies().first();
        EXPECT_FALSE(shown.summary.isEmpty());
        // A missing translation would show up as the table key itself, which a mere check for
        // non-empty text would let through.
        EXPECT_NE(shown.summary, QStringLiteral("NoMainApplicationTitle"));
        EXPECT_TRUE(shown.body.contains(QString::fromUtf8(c.says))) << shown.body.toStdString();
        EXPECT_FALSE(shown.body.contains(QStringLiteral("ALMANDER_"))) << shown.body.toStdString();
    }
    // The last pass leaves German installed; removing it keeps later tests in this process from
    // seeing those texts.
    km::removeTranslations();
}

// A keyring that refused the identifier's lookup is told to the user, by one observer however often
// the notice is installed.
TEST_F(StatusMenuTest, AKeyringProblemIsToldToTheUser)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(km::app::installProgramTranslations(QLocale(QStringLiteral("en_US"))));
    km::app::installKeyringNotice();
    km::app::installKeyringNotice();
    // Posting the notification by hand stands in for a refused lookup, so no real keyring has to
    // be locked.
    km::NotificationCenter::defaultCenter().post(KMDefaultKeys::kKeyringProblemNotification);
    ASSERT_TRUE(km::test::waitUntil([&] { return server.notifies().size() == 1; }));
    const auto shown = server.notifies().first();
    EXPECT_EQ(shown.summary, QStringLiteral("The keyring is locked"));
    EXPECT_TRUE(shown.body.contains(QStringLiteral("unlocked"))) << shown.body.toStdString();
    km::removeTranslations();
}

} // namespace status_menu_test
