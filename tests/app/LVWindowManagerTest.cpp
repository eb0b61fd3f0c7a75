/*
 * Presents, closes and presents windows again through a manager that finds them by string
 * identifier. The fixture's factory counts how often content is built, and QPointers show whether
 * a closed window was really destroyed, so reuse and rebuild can be told apart. Deletion after a
 * close is deferred, so a test calls settle() before it checks that a window is gone or presents
 * its identifier again. Saved frames live in a file inside the test's container.
 */
#include "AppFixture.h"
#include "app/LVWindowManager.h"
#include "app/WindowFrameStore.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

class LVWindowManagerTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        frames = std::make_unique<km::app::WindowFrameStore>(containerPath(QStringLiteral("frames.plist")));
        manager = std::make_unique<LVWindowManager>(frames.get());
    }
    void TearDown() override
    {
        // The manager was built on the raw pointer to frames, so it goes while the store still
        // exists. Windows that a test left open are deleted after it, so none reaches the next
        // test.
        manager.reset();
        qDeleteAll(QApplication::topLevelWidgets());
        AppFixture::TearDown();
    }
    LVWindowManager::Factory factory()
    {
        return [this] {
            ++made;
            return new QLabel(QStringLiteral("content"));
        };
    }
    // Qt holds deferred deletes back until control returns to an event loop, and these tests run
    // none. The null receiver makes this cover objects of any owner.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<km::app::WindowFrameStore> frames;
    std::unique_ptr<LVWindowManager> manager;
    int made = 0;
};

TEST_F(LVWindowManagerTest, PresentingAgainReusesOrRebuildsByKeepAlive)
{
    struct Case {
        bool keepAlive;
        int factoryCallsAfterCloseAndPresent;
        bool sameWindow;
    };
    // With keepAlive the close leaves the window alive: made stays 1 and the same pointer returns.
    // Without it the window is destroyed, and the second present raises made to 2.
    const Case cases[] = {{true, 1, true}, {false, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keepAlive);
        made = 0;
        // The flag becomes 1 or 0 in the text, so the cases use item-1 and item-0 and never share
        // a window.
        const QString id = QStringLiteral("item-%1").arg(c.keepAlive);
        QPointer<QWidget> first = manager->presentWithWindowKeepAliveViewControllerCreation(id, c.keepAlive, factory());
        ASSERT_TRUE(first);
        EXPECT_EQ(manager->presentWithWindowKeepAliveViewControllerCreation(id, c.keepAlive, factory()), first.data());
        EXPECT_EQ(made, 1);

        first->close();
        settle();
        EXPECT_EQ(first.isNull(), !c.keepAlive);
        QWidget *again = manager->presentWithWindowKeepAliveViewControllerCreation(id, c.keepAlive, factory());
        EXPECT_EQ(made, c.factoryCallsAfterCloseAndPresent);
        // After a real deletion first.data() is null, so a new window at the old address cannot
        // pass for the same one.
        EXPECT_EQ(again == first.data(), c.sameWindow);
        EXPECT_TRUE(again->isVisible());
    }
}

TEST_F(LVWindowManagerTest, CloseWindowForgetsEveryKindAndIgnoresUnknownIdentifiers)
{
    manager->closeWindow(QStringLiteral("nobody"));
    QPointer<QWidget> kept = manager->presentWithPanelKeepAliveViewControllerCreation(QStringLiteral("k"), true, factory());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->windowFlags().testFlag(Qt::Tool));
    manager->closeWindow(QStringLiteral("k"));
    // The panel was presented with keepAlive true, yet closeWindow must still destroy it; the next
    // present therefore builds content a second time.
    settle();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(manager->windowController(QStringLiteral("k")), nullptr);
    manager->presentWithPanelKeepAliveViewControllerCreation(QStringLiteral("k"), true, factory());
    EXPECT_EQ(made, 2);
}

TEST_F(LVWindowManagerTest, ACloseWithoutIdentifierIsIgnored)
{
    QWidget *w = manager->presentKeepAliveViewControllerCreation(QStringLiteral("c"), false, [] { return new QWidget; });
    // Setting an invalid QVariant removes a dynamic property, so the close that follows carries no
    // identifier.
    w->setProperty("identifier", QVariant());
    w->close();   // logged, no crash; the entry stays
    EXPECT_NE(manager->windowController(QStringLiteral("c")), nullptr);
}

TEST_F(LVWindowManagerTest, FramesAreRestoredByIdentifierAndOnlyTheLatest64Kept)
{
    QWidget *w = manager->presentWithWindowKeepAliveViewControllerCreation(QStringLiteral("note"), false, factory());
    w->setGeometry(40, 50, 333, 222);
    w->close();
    settle();
    // keepAlive is false, so this is a new window and its size can only come from the stored
    // frame.
    QWidget *back = manager->presentWithWindowKeepAliveViewControllerCreation(QStringLiteral("note"), false, factory());
    EXPECT_EQ(back->size(), QSize(333, 222));
    back->close();
    settle();

    // With "note" stored first, 71 identifiers pass through the store. At a limit of 64 the oldest
    // seven drop out, "note" among them.
    for (int i = 0; i < 70; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        manager->presentWithWindowKeepAliveViewControllerCreation(id, false, factory())->close();
        settle();
    }
    const QStringList names = frames->names();
    EXPECT_EQ(names.size(), km::app::WindowFrameStore::kMaximumFrames);
    EXPECT_FALSE(names.contains(QStringLiteral("note")));
}

} // namespace
