#include "AppFixture.h"
#include "app/AlmanderState.h"
#include "app/AppDelegate.h"
#include "app/PlatformNotices.h"
#include "app/StatusIcon.h"
#include "app/StatusItem.h"
#include "app/StatusItemController.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

class FakeStatusItem : public StatusItem {
public:
    void setIcon(const QIcon &) override { ++iconsSet; }
    QRect geometry() const override { return QRect(100, 0, 22, 22); }
    void popUpMenu(QMenu *) override { ++menusShown; }
    void setMenu(QMenu *m) override { published = m; }
    QMenu *published = nullptr;
    int iconsSet = 0;
    int menusShown = 0;
};

class StatusItemControllerTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Hooks{});
        StatusItemController::Factories f;
        f.makeItem = [this]() -> std::unique_ptr<StatusItem> {
            ++itemsMade;
            if (!trayHost)
                return nullptr;
            auto item = std::make_unique<FakeStatusItem>();
            fake = item.get();
            return item;
        };
        f.makeTodayView = [this]() -> QWidget * {
            auto *view = new QWidget;
            contents.push_back(view);
            return view;
        };
        controller = std::make_unique<StatusItemController>(*delegate, f);
        menu = std::make_unique<QMenu>();
        controller->setStatusMenu(menu.get());
    }
    void TearDown() override
    {
        controller.reset();
        menu.reset();
        qDeleteAll(QApplication::topLevelWidgets());
        settle();
        AlmanderState::defaultState()->setDefaultWindow(nullptr);
        delegate.reset();
        AppFixture::TearDown();
    }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void setShown(bool on)
    {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(on, StatusItemController::kShowSetting);
        controller->setupMenuBarItem();
    }
    int liveContents() const
    {
        return int(std::count_if(contents.begin(), contents.end(), [](const QPointer<QWidget> &w) { return !w.isNull(); }));
    }
    void detachAndSettle()
    {
        controller->detach();
        settle();
    }

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<StatusItemController> controller;
    std::unique_ptr<QMenu> menu;
    FakeStatusItem *fake = nullptr;
    bool trayHost = true;
    int itemsMade = 0;
    std::vector<QPointer<QWidget>> contents;
};

enum class Before { Nothing, PopoverShown, WindowMain, WindowNotMain };
struct ClickCase {
    const char *name;
    Before before;
    bool popoverAfter;
    bool windowAfter;
};

TEST_F(StatusItemControllerTest, ClickTogglesPopoverAndWindow)
{
    const ClickCase cases[] = {
        {"nothing open: popover opens", Before::Nothing, true, false},
        {"popover shown: closes", Before::PopoverShown, false, false},
        {"window is main: closes", Before::WindowMain, false, false},
        {"window not main: comes to front", Before::WindowNotMain, false, true},
    };
    setShown(true);
    for (const ClickCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before != Before::Nothing)
            controller->statusItemSelected();
        if (c.before == Before::WindowMain || c.before == Before::WindowNotMain) {
            detachAndSettle();
            ASSERT_TRUE(controller->detachedWindow());
            QApplication::setActiveWindow(c.before == Before::WindowMain ? controller->detachedWindow() : nullptr);
        }
        emit fake->selected();
        settle();
        EXPECT_EQ(controller->popover() != nullptr, c.popoverAfter);
        EXPECT_EQ(controller->detachedWindow() != nullptr, c.windowAfter);
        if (c.windowAfter) {
            EXPECT_EQ(AlmanderState::defaultState()->defaultWindow(), controller->detachedWindow());
        }
        // Back to nothing open.
        if (controller->popover())
            controller->statusItemSelected();
        if (controller->detachedWindow())
            controller->detachedWindow()->close();
        settle();
        EXPECT_EQ(liveContents(), 0) << "every Today view is released with its window";
    }
}

TEST_F(StatusItemControllerTest, RightClickShowsMenuNeverPopover)
{
    setShown(true);
    emit fake->contextRequested();
    EXPECT_EQ(fake->menusShown, 1);
    EXPECT_EQ(controller->popover(), nullptr);
}

TEST_F(StatusItemControllerTest, SpinnerFollowsSyncNotifications)
{
    setShown(true);
    auto &center = km::NotificationCenter::defaultCenter();
    // An end without its start (a sync cancelled in the queue) does not count below zero.
    center.post(StatusItemController::kSyncEnded);
    center.post(StatusItemController::kSyncStarted);
    center.post(StatusItemController::kSyncStarted);
    EXPECT_TRUE(controller->spinnerShown());
    const int icons = fake->iconsSet;
    center.post(StatusItemController::kSyncEnded);
    EXPECT_TRUE(controller->spinnerShown()) << "the second sync still runs";
    center.post(StatusItemController::kSyncEnded);
    EXPECT_FALSE(controller->spinnerShown());
    EXPECT_EQ(fake->iconsSet, icons + 1) << "the day icon comes back";
    center.post(km::app::PlatformNotices::kDayChanged);
    center.post(AppDelegate::kDateTimeTimeZoneChanged);
    EXPECT_EQ(fake->iconsSet, icons + 3) << "day and zone changes redraw";
}

TEST_F(StatusItemControllerTest, SwitchingOffClosesPopoverAndStopsObservers)
{
    auto &center = km::NotificationCenter::defaultCenter();
    const int observersBefore = center.observerCount();
    setShown(true);
    const int observersShown = center.observerCount();
    EXPECT_GT(observersShown, observersBefore);
    emit fake->selected();
    ASSERT_TRUE(controller->popover());
    setShown(false);
    settle();
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(center.observerCount(), observersBefore);
    center.post(StatusItemController::kSyncStarted);
    EXPECT_FALSE(controller->spinnerShown());
    setShown(true);
    EXPECT_EQ(itemsMade, 2);
    EXPECT_EQ(center.observerCount(), observersShown);
}

TEST_F(StatusItemControllerTest, ClosedWindowSizeIsKeptForNextPopover)
{
    setShown(true);
    emit fake->selected();
    // The default 380 x 640, as far as the offscreen screen (800 x 600) lets the popover fit.
    EXPECT_EQ(controller->popoverContent()->width(), 380);
    detachAndSettle();
    QWidget *window = controller->detachedWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(controller->popover(), nullptr) << "detaching ends the popover";
    EXPECT_EQ(contents.size(), 2u) << "the window has a fresh Today view";
    window->resize(400, 500);
    window->close();
    settle();
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("AlmanderTodaySize")),
              QStringLiteral("{400, 500}"));
    EXPECT_EQ(AlmanderState::defaultState()->defaultWindow(), nullptr);
    emit fake->selected();
    ASSERT_TRUE(controller->popoverContent());
    EXPECT_EQ(controller->popoverContent()->size(), QSize(400, 500));
}

// A size remembered on a larger screen: the popover and the window stay on the free area.
TEST_F(StatusItemControllerTest, PopoverAndWindowFitTheAvailableScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QSize remembered;
        bool shrinks;
    } cases[] = {{QSize(400, 500), false}, {QSize(420, 2400), true}, {QSize(1500, 900), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.remembered.width() << " x " << c.remembered.height());
        delegate->setLastWindowSize(QSizeF(c.remembered));
        setShown(true);
        emit fake->selected();
        QWidget *popover = controller->popover();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(avail.contains(popover->geometry())) << "popover at " << popover->geometry().y() << " height "
                                                         << popover->height();
        EXPECT_EQ(controller->popoverContent()->size() != c.remembered, c.shrinks);
        detachAndSettle();
        QWidget *window = controller->detachedWindow();
        ASSERT_TRUE(window);
        EXPECT_TRUE(avail.contains(window->geometry()));
        window->close();
        settle();
    }
}

TEST_F(StatusItemControllerTest, WindowKeepsItsLimits)
{
    setShown(true);
    emit fake->selected();
    detachAndSettle();
    QWidget *window = controller->detachedWindow();
    ASSERT_TRUE(window);
    window->resize(2000, 100);
    EXPECT_EQ(window->size(), QSize(480, 380));
}

TEST_F(StatusItemControllerTest, InactiveApplicationClosesPopoverOwnWindowsDoNot)
{
    setShown(true);
    emit fake->selected();
    QWidget editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    EXPECT_TRUE(controller->popover()) << "our own window taking focus keeps the popover";
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(controller->popover(), nullptr);
}

TEST_F(StatusItemControllerTest, NoTrayHostOffscreenShowsNothing)
{
    trayHost = false;
    setShown(true);
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->detachedWindow(), nullptr);
}

// Hosts that show the menu themselves get it from the item: the menu set before the item exists,
// a fresh item after the setting went off and on, and a menu set later.
TEST_F(StatusItemControllerTest, TheItemPublishesTheStatusMenu)
{
    setShown(true);
    EXPECT_EQ(fake->published, menu.get());
    setShown(false);
    setShown(true);
    EXPECT_EQ(fake->published, menu.get());
    QMenu other;
    controller->setStatusMenu(&other);
    EXPECT_EQ(fake->published, &other);
    controller->setStatusMenu(menu.get());
}

TEST_F(StatusItemControllerTest, DetachButtonInPopover)
{
    setShown(true);
    emit fake->selected();
    auto *button = controller->popover()->findChild<QPushButton *>(QStringLiteral("DetachButton"));
    ASSERT_TRUE(button);
    button->click();
    settle();
    EXPECT_TRUE(controller->detachedWindow());
    EXPECT_EQ(controller->popover(), nullptr);
}

// The icon's day is the day in the zone the user chose, not the system's: these two zones are 25
// hours apart, so their dates always differ.
TEST_F(StatusItemControllerTest, IconDayFollowsTheDefaultZone)
{
    km::test::TimeZonePin pin;
    QList<int> shown;
    for (const char *zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        const QTimeZone qzone(zone);
        auto dayThere = [&] { return QDateTime::currentDateTimeUtc().toTimeZone(qzone).date().day(); };
        pin.setZone(QString::fromLatin1(zone));
        const int before = dayThere();
        const int day = km::app::StatusIcon::today();
        EXPECT_TRUE(day == before || day == dayThere());
        shown << day;
    }
    EXPECT_NE(shown[0], shown[1]);
}

} // namespace

// Either variant of either image is readable on a black and on a white panel: a good share of its
// pixels stands far from the panel's colour once drawn over it.
TEST(StatusIconTest, EveryVariantIsReadableOnLightAndDarkPanels)
{
    for (bool dark : {false, true})
        for (QColor panel : {QColor(Qt::black), QColor(Qt::white)})
            for (const QImage &icon : {km::app::StatusIcon::dayImage(28, dark, 22), km::app::StatusIcon::spinnerImage(3, dark, 22)}) {
                QImage shown(icon.size(), QImage::Format_ARGB32_Premultiplied);
                shown.fill(panel);
                QPainter(&shown).drawImage(0, 0, icon);
                int far = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        far += qAbs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 96;
                EXPECT_GT(far, shown.width() * shown.height() / 20)
                    << (dark ? "dark" : "light") << " variant on " << panel.name().toStdString();
            }
}
