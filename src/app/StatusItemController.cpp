/*
 * Keeps the status item, the Today popover and the detached Today window in step. The setting adds
 * or removes the item; a click on it opens or closes the popover or window, and detaching replaces
 * the popover by a window with content of its own. Sync notifications feed a counter that starts
 * and stops the spinner, after which the day icon returns. When no host shows the item, a flag
 * turns the window into the way into the program, and closing it then quits. Popover and window
 * delete themselves on close, so the guarded pointers tell which of them exists.
 */
#include "app/StatusItemController.h"

#include <algorithm>

#include "app/AlmanderState.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/PlatformNotices.h"
#include "app/SizeText.h"
#include "app/StatusIcon.h"
#include "app/StatusItem.h"
#include "app/TrayStatusItem.h"
#include "app/WindowFrameStore.h"
#include "app/WindowPlacement.h"
#include "link/LinkHandlers.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Milliseconds per frame: the eight frames make one turn in 0.8 seconds.
constexpr int kSpinnerInterval = 100;
const QSize kDefaultContentSize(380, 640);
const QSize kWindowMinimum(320, 380);
const QSize kWindowMaximum(480, 32000);

} // namespace

StatusItemController::Factories StatusItemController::defaultFactories()
{
    Factories f;
    f.makeItem = [] { return TrayStatusItem::create(); };
    f.makeTodayView = [] { return km::app::AppServices::shared().todayView().makeTodayViewController(); };
    return f;
}

namespace {

// Holds the controller weakly, because whoever shares the handler may keep it longer than the
// controller lives; a call after that does nothing.
class MenuBarHandler final : public km::link::IApplicationHandler {
public:
    explicit MenuBarHandler(StatusItemController *controller) : m_controller(controller) {}
    void setupMenuBarItem() override
    {
        if (m_controller)
            m_controller->setupMenuBarItem();
    }

private:
    QPointer<StatusItemController> m_controller;
};

} // namespace

std::shared_ptr<km::link::IApplicationHandler> StatusItemController::applicationHandler()
{
    return std::make_shared<MenuBarHandler>(this);
}

StatusItemController::StatusItemController(AppDelegate &delegate, Factories factories, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_factories(std::move(factories))
{
    m_spinner.setInterval(kSpinnerInterval);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerFrame = (m_spinnerFrame + 1) % km::app::StatusIcon::kSpinnerFrames;
        if (m_item)
            m_item->setIcon(km::app::StatusIcon::spinnerIcon(m_spinnerFrame));
    });
    // The popover closes when another application takes the input; our own windows (editors opened
    // from the popover) do not make the application inactive, so they keep it open.
    m_inactive = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive)
            closePopover();
    });
}

StatusItemController::~StatusItemController()
{
    auto &center = km::NotificationCenter::defaultCenter();
    for (auto token : {m_startedToken, m_endedToken, m_dayToken, m_zoneToken})
        center.removeObserver(token);
    // Both are top-level widgets without a parent, so they are freed here. Deleting a widget sends
    // no close event, so windowWillClose() does not run: no frame is stored and no quit is queued.
    delete m_popover.data();
    delete m_window.data();
}

void StatusItemController::setupMenuBarItem()
{
    if (KMDefaultKeys::sharedGroupDefaults()->boolForKey(kShowSetting))
        addItem();
    else
        removeItem();
}

// Does nothing while an item exists, so a repeated preference refresh adds neither a second item
// nor a second set of observers. After a null item from the factory, the next call tries again.
void StatusItemController::addItem()
{
    if (m_item)
        return;
    m_item = m_factories.makeItem();
    if (!m_item) {
        // No session bus: nothing can show an item.
        enterFallback();
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("Adding the Status Item"));
    updateIcon();
    // A menu set before the item existed is handed over now; setStatusMenu() covers the opposite
    // order.
    if (m_menu)
        m_item->setMenu(m_menu);
    connect(m_item.get(), &StatusItem::selected, this, &StatusItemController::statusItemSelected);
    connect(m_item.get(), &StatusItem::contextRequested, this, &StatusItemController::showStatusMenu);
    connect(m_item.get(), &StatusItem::hostAvailabilityChanged, this, &StatusItemController::hostAvailabilityChanged);
    auto &center = km::NotificationCenter::defaultCenter();
    // The observers live as long as the item: removeItem() takes them away again, so syncs are
    // counted only while there is an item to show them.
    m_startedToken = center.observe(kSyncStarted, nullptr, this, [this](const km::Notification &) { syncStarted(); });
    m_endedToken = center.observe(kSyncEnded, nullptr, this, [this](const km::Notification &) { syncEnded(); });
    m_dayToken = center.observe(km::app::PlatformNotices::kDayChanged, nullptr, this,
                                [this](const km::Notification &) { updateIcon(); });
    m_zoneToken = center.observe(AppDelegate::kDateTimeTimeZoneChanged, nullptr, this,
                                 [this](const km::Notification &) { updateIcon(); });
    // The signal connected above tells of later changes; the state the item starts with has to be
    // asked for.
    if (!m_item->hostAvailable())
        enterFallback();
}

void StatusItemController::enterFallback()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        KM_LOG_INFO(QStringLiteral("[StatusItemController] no status area host and no screen: nothing is shown"));
        return;
    }
    // Without a status area host (GNOME without the AppIndicator extension, a panel not started
    // yet) the Today window is the only way in.
    KM_LOG_INFO(QStringLiteral("[StatusItemController] no status area host: opening the Today window"));
    // Set even when a Today window is already open, so that closing that window ends the program
    // too.
    m_windowIsTheProgram = true;
    closePopover();
    if (!m_window)
        openDetachedWindow();
}

void StatusItemController::hostAvailabilityChanged()
{
    if (!m_item)
        return;
    if (!m_item->hostAvailable()) {
        enterFallback();
        return;
    }
    if (m_windowIsTheProgram) {
        // The item leads back into the program again: the Today window is an ordinary window now.
        KM_LOG_INFO(QStringLiteral("[StatusItemController] a status area host appeared: the status item takes over"));
        m_windowIsTheProgram = false;
    }
}

void StatusItemController::setStatusMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_item)
        m_item->setMenu(menu);
}

void StatusItemController::removeItem()
{
    if (!m_item)
        return;
    KM_LOG_VERBOSE(QStringLiteral("Removing the Status Item"));
    // The observers go away below, so the end of a running sync would not be heard. A count left
    // at 1 would make the next item's spinner miss zero after a start and an end (2, then 1) and
    // turn on.
    m_spinner.stop();
    m_syncsRunning = 0;
    m_item.reset();
    auto &center = km::NotificationCenter::defaultCenter();
    for (auto *token : {&m_startedToken, &m_endedToken, &m_dayToken, &m_zoneToken}) {
        center.removeObserver(*token);
        *token = 0;
    }
    // A detached Today window stays open.
    closePopover();
}

void StatusItemController::updateIcon()
{
    // A day or zone change during a sync leaves the spinner's icon alone; syncEnded() stops the
    // timer first and then calls this, which catches up with the new day.
    if (m_item && !m_spinner.isActive())
        m_item->setIcon(km::app::StatusIcon::dayIcon(km::app::StatusIcon::today()));
}

void StatusItemController::syncStarted()
{
    ++m_syncsRunning;
    if (!m_item || m_spinner.isActive())
        return;
    m_spinnerFrame = 0;
    m_item->setIcon(km::app::StatusIcon::spinnerIcon(m_spinnerFrame));
    m_spinner.start();
}

void StatusItemController::syncEnded()
{
    // An end may come without its start (an operation cancelled before it ran).
    m_syncsRunning = std::max(0, m_syncsRunning - 1);
    // With overlapping syncs the count goes 1, 2, 1, 0 for start, start, end, end, and the last
    // end stops the spinner. An unmatched end leaves the count at 0 instead of using up the next
    // start.
    if (m_syncsRunning > 0 || !m_spinner.isActive())
        return;
    m_spinner.stop();
    updateIcon();
}

void StatusItemController::showStatusMenu()
{
    if (m_item && m_menu)
        m_item->popUpMenu(m_menu);
}

// A click acts as a toggle. A visible popover closes, together with a window if there is one;
// otherwise an active window closes and one in the background or hidden comes forward. A new
// popover is built when neither exists.
void StatusItemController::statusItemSelected()
{
    if (m_popover && m_popover->isVisible()) {
        closePopover();
        if (m_window)
            m_window->close();
        return;
    }
    if (m_window) {
        if (QApplication::activeWindow() == m_window) {
            m_window->close();
        } else {
            m_window->show();
            m_window->raise();
            m_window->activateWindow();
            AlmanderState::defaultState()->setDefaultWindow(m_window);
        }
        return;
    }
    if (m_popover)
        return;
    // The shared weather is asked for here at the first popover, once per controller, and not when
    // the controller is made.
    if (!m_weatherTouched) {
        m_weatherTouched = true;
        km::app::AppServices::shared().weather().sharedWeather();
    }

    auto *popover = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // Closing deletes the popover, so the next showing asks makeContent() for a new view.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("TodayPopover"));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *detachButton = new QPushButton(KMLocalizedString(QStringLiteral("Detach")), popover);
    detachButton->setObjectName(QStringLiteral("DetachButton"));
    connect(detachButton, &QPushButton::clicked, this, &StatusItemController::detach);
    layout->addWidget(detachButton, 0, Qt::AlignRight);
    m_popoverContent = makeContent();
    // The popover becomes the owner of the content. The fixed size makes the layout, and so
    // adjustSize() in placePopover(), come out at the content size plus button and margins.
    m_popoverContent->setParent(popover);
    m_popoverContent->setFixedSize(contentSize().toSize());
    layout->addWidget(m_popoverContent);
    m_popover = popover;
    connect(popover, &QObject::destroyed, this, [this] { m_popoverContent = nullptr; });
    // Placed before show(), so that it does not appear elsewhere first and then jump.
    placePopover();
    popover->show();
    popover->raise();
    popover->activateWindow();
}


// The last window size counts only when it is higher than the delegate's minimum; otherwise the
// content gets 380 by 640. The width is not part of the test.
QSizeF StatusItemController::contentSize() const
{
    const QSizeF last = m_delegate.lastWindowSize();
    return last.height() > m_delegate.minimumHeight() ? last : QSizeF(kDefaultContentSize);
}

// Gives back a widget in every case, an empty one when the factory is unset or returns null, so
// callers use it without a check. The caller must give it a parent, which then owns it.
QWidget *StatusItemController::makeContent()
{
    QWidget *content = m_factories.makeTodayView ? m_factories.makeTodayView() : nullptr;
    if (content)
        return content;
    if (!m_loggedNoTodayView) {
        m_loggedNoTodayView = true;
        KM_LOG_WARN(QStringLiteral("[StatusItemController] no Today view is registered: showing an empty view"));
    }
    return new QWidget;
}

void StatusItemController::placePopover()
{
    const QRect itemRect = m_item ? m_item->geometry() : QRect();
    // The host often does not tell where the item is; the click was near the cursor then.
    const QRect anchor = itemRect.isValid() ? itemRect : QRect(QCursor::pos(), QSize(1, 1));
    QScreen *screen = km::app::WindowPlacement::screenAt(anchor.center());
    // The popover is not shown yet, so its layout has to be worked out here before its size can be
    // compared with the screen.
    m_popover->adjustSize();
    QSize size = m_popover->size();
    const QRect avail = screen ? km::app::WindowPlacement::availableGeometry(screen) : QRect(QPoint(0, 0), size);
    if (m_popoverContent && (size.width() > avail.width() || size.height() > avail.height())) {
        // The content gives up what the screen lacks; the button and the margins keep their room.
        const QSize over = (size - avail.size()).expandedTo(QSize(0, 0));
        // A popover of 400 by 1100 on an area of 1920 by 1040 is over by 0 by 60, the negative
        // width having been raised to 0; the content gets 60 pixels lower and keeps its width.
        m_popoverContent->setFixedSize((m_popoverContent->size() - over).expandedTo(QSize(1, 1)));
        m_popover->adjustSize();
        size = m_popover->size();
    }
    // Below the item (a click inside a top panel lands below the panel), above it for a bottom one.
    m_popover->move(km::app::WindowPlacement::besideAnchor(size, anchor, avail));
}

void StatusItemController::closePopover()
{
    if (!m_popover)
        return;
    QWidget *popover = m_popover;
    // The pointers are cleared before close(), because closing can change the active window or
    // application and lead back here; the second call then finds no popover and returns.
    m_popover = nullptr;
    m_popoverContent = nullptr;
    popover->close();
}

void StatusItemController::detach()
{
    if (!m_popover || m_window)
        return;
    // The position is read while the popover still exists; closePopover() clears the pointer.
    const QPoint where = m_popover->pos();
    closePopover();
    openDetachedWindow();
    // Without a stored frame the window takes the popover's place. With one, openDetachedWindow()
    // has already restored the position, and moving would undo it.
    if (km::app::WindowFrameStore::shared().frame(kFrameName).isEmpty()) {
        m_window->move(where);
        km::app::WindowPlacement::fitIntoAvailableGeometry(m_window);
    }
}

void StatusItemController::openDetachedWindow()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("TodayWindow"));
    window->setWindowTitle(KMLocalizedString(QStringLiteral("Today")));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_windowContent = makeContent();
    m_windowContent->setParent(window);
    layout->addWidget(m_windowContent);
    window->setMinimumSize(kWindowMinimum);
    window->setMaximumSize(kWindowMaximum);
    const QByteArray frame = km::app::WindowFrameStore::shared().frame(kFrameName);
    // A missing or unreadable frame falls back to the content size, held within the limits: 600 by
    // 700 becomes 480 by 700.
    if (frame.isEmpty() || !window->restoreGeometry(frame))
        window->resize(contentSize().toSize().expandedTo(kWindowMinimum).boundedTo(kWindowMaximum));
    km::app::WindowPlacement::fitIntoAvailableGeometry(window);
    // The filter is how a close reaches windowWillClose(), whether it comes from the title bar or
    // from close(). It compares with m_window, which therefore has to be set before the window can
    // be closed.
    window->installEventFilter(this);
    m_window = window;
    AlmanderState::defaultState()->setDefaultWindow(window);
    window->show();
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void StatusItemController::hide()
{
    // Hiding sends no close event: m_window stays set, nothing is stored, and the next click on
    // the item shows the same window again.
    if (m_window)
        m_window->hide();
}

void StatusItemController::showTodayWindow()
{
    closePopover();
    if (!m_window)
        openDetachedWindow();
    // A new window is already visible here; these calls matter for one that was hidden or lies
    // behind others.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    AlmanderState::defaultState()->setDefaultWindow(m_window);
}

void StatusItemController::windowWillClose()
{
    QWidget *window = m_window;
    // Cleared first, so that a second close event no longer matches in eventFilter() and a later
    // click opens a new window. The local pointer stays usable, since the deletion on close comes
    // after this event.
    m_window = nullptr;
    m_windowContent = nullptr;
    AlmanderState *state = AlmanderState::defaultState();
    // Another window may have become the default one since; it keeps that role.
    if (state->defaultWindow() == window)
        state->setDefaultWindow(nullptr);
    km::app::WindowFrameStore::shared().setFrame(kFrameName, window->saveGeometry());
    // The client size: it is what the next popover's content takes.
    const QSizeF size = window->size();
    // The delegate's copy serves contentSize() for the rest of this run, and the defaults keep the
    // same size as text.
    m_delegate.setLastWindowSize(size);
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(km::app::NSStringFromSize(size), m_delegate.windowSizeKey());
    if (m_windowIsTheProgram) {
        // Nothing else leads back into the program: it ends, after the close is done.
        KM_LOG_INFO(QStringLiteral("[StatusItemController] the Today window closed without a status area host: quitting"));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}
