// The upgrade view: a busy indicator, every menu item disabled while it shows (also items a menu's
// controller enables as it opens) and given back when it hides, and the upgrade of a database a
// restore left closed, run off the main thread, after which the store is open.
#include "export/KMDUpgradeDBViewController.h"

#include "platform/base/Error.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"
#include "store/IDatabaseUpgrader.h"
#include "store/KMCalCalendarStore.h"
#include "store/ServiceSlot.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressBar>

#include <atomic>
#include <gtest/gtest.h>

namespace {

template<typename Pred>
bool waitFor(Pred pred, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        km::MainQueue::runPendingHops();
    }
    return pred();
}

TEST(KMDUpgradeDBViewController, showsABusyIndicatorAndValidatesNothing)
{
    KMDUpgradeDBViewController controller;
    ASSERT_NE(controller.progressIndicator(), nullptr);
    ASSERT_NE(controller.headerView(), nullptr);
    EXPECT_EQ(controller.progressIndicator()->minimum(), 0);
    EXPECT_EQ(controller.progressIndicator()->maximum(), 0);
    QAction item(QStringLiteral("Open"));
    EXPECT_FALSE(controller.validateMenuItem(&item));
    EXPECT_FALSE(controller.validateUserInterfaceItem(&item));
    EXPECT_EQ(controller.windowModality(), Qt::ApplicationModal);
}

TEST(KMDUpgradeDBViewController, menuItemsAreDisabledWhileItShows)
{
    QMenu menu;
    QAction *open = menu.addAction(QStringLiteral("Open"));
    QAction *quit = menu.addAction(QStringLiteral("Quit"));
    QAction *off = menu.addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    // A controller that enables its items as the menu opens.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [open] { open->setEnabled(true); });

    auto controller = std::make_unique<KMDUpgradeDBViewController>();
    controller->show();
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(quit->isEnabled());

    // A menu made while the view shows, and one that is opened.
    QMenu later;
    QAction *laterItem = later.addAction(QStringLiteral("Later"));
    later.popup(QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return later.isVisible(); }));
    EXPECT_FALSE(laterItem->isEnabled());
    later.hide();
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    EXPECT_FALSE(open->isEnabled());
    menu.hide();

    controller->hide();
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(quit->isEnabled());
    EXPECT_TRUE(laterItem->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    controller.reset();
    EXPECT_TRUE(quit->isEnabled());
}

class UpgradeDBTest : public km::test::StoreTest {
protected:
    void TearDown() override
    {
        km::store::ServiceSlot<km::store::IDatabaseUpgrader>::setRegistered(nullptr);
        StoreTest::TearDown();
    }
};

TEST_F(UpgradeDBTest, updateDatabaseOpensAStoreLeftClosedForTheUpgrade)
{
    store();
    ASSERT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    KMCalCalendarStore::closePersistentStore();
    ASSERT_FALSE(KMCalCalendarStore::persistentStoreIsOpen());
    KMCalCalendarStore::releaseStoreLockWithoutOpening();

    bool done = false;
    KMDUpgradeDBViewController::showAndUpdateDatabase([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
    // The view closed itself (deleted on close).
    ASSERT_TRUE(waitFor([] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<KMDUpgradeDBViewController *>(w))
                return false;
        return true;
    }));
}

} // namespace

namespace {

// A restore that leaves the database for the upgrade: the store stays closed with its lock free,
// no refresh is announced, the upgrader runs once, and the upgrade view then opens the store.
TEST_F(UpgradeDBTest, aRestoreLeftForTheUpgradeKeepsTheStoreClosedAndTheLockFree)
{
    store();
    km::Error error;
    const QString path = KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(
        false, false, false, &error);
    ASSERT_FALSE(path.isNull()) << error.toString().toStdString();
    drainMainQueue();
    const int messagesBefore = int(remoteLink.messages().size());

    std::atomic<bool> refreshed{false};
    auto &center = km::NotificationCenter::defaultCenter();
    const auto token = center.observe(DatabaseRefreshedNotification, nullptr,
                                      [&](const km::Notification &) { refreshed = true; });
    struct Recorder : km::store::IDatabaseUpgrader {
        int runs = 0;
        bool openWhenAsked = true;
        void restoredDatabaseNeedsUpgrade() override
        {
            ++runs;
            openWhenAsked = KMCalCalendarStore::persistentStoreIsOpen();
        }
    } recorder;
    km::store::ServiceSlot<km::store::IDatabaseUpgrader>::setRegistered(&recorder);
    // A migration pending for the restored database.
    KMCalCalendarStore::SetMigrationInProgress(true);
    EXPECT_EQ(KMCalCalendarStore::restoreDatabaseCompletionHandler(path, {}), KMCalCalendarStore::RestoreResult::Restored);
    KMCalCalendarStore::SetMigrationInProgress(false);
    km::store::ServiceSlot<km::store::IDatabaseUpgrader>::setRegistered(nullptr);
    EXPECT_EQ(recorder.runs, 1);
    EXPECT_FALSE(recorder.openWhenAsked);
    EXPECT_FALSE(KMCalCalendarStore::persistentStoreIsOpen());
    EXPECT_FALSE(KMCalCalendarStore::BackupIsInProgress());
    // The refresh would come 1 s after a reopen.
    EXPECT_FALSE(km::MainThreadWait::until([&] { return refreshed.load(); }, 1.5));
    EXPECT_FALSE(remoteLink.messages().mid(messagesBefore).contains(QStringLiteral("refreshed")));
    center.removeObserver(token);

    // The lock is free: the upgrade view's update opens the store.
    bool done = false;
    KMDUpgradeDBViewController::showAndUpdateDatabase([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(KMCalCalendarStore::persistentStoreIsOpen());
}

} // namespace
