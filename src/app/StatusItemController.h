// The status item, its Today popover and the detached Today window: adds and removes the item by
// "KMDShowMenuStatusItem", shows the sync spinner, opens and closes the popover and keeps the
// detached window's size.
#pragma once

#include "platform/base/NotificationCenter.h"

#include <QMenu>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class AppDelegate;

class StatusItem;
namespace km::link {
class IApplicationHandler;
}

class StatusItemController : public QObject {
    Q_OBJECT
public:
    static inline const QString kShowSetting = QStringLiteral("KMDShowMenuStatusItem");
    static inline const QString kSyncStarted = QStringLiteral("KMSyncStatusStartedNotification");
    static inline const QString kSyncEnded = QStringLiteral("KMSyncStatusEndedNotification");
    static inline const QString kFrameName = QStringLiteral("AlmanderToday");

    struct Factories {
        // The item; null when the desktop has no status area host.
        std::function<std::unique_ptr<StatusItem>()> makeItem;
        // One Today view per showing; null when none is registered.
        std::function<QWidget *()> makeTodayView;
    };
    // The real tray and the registered Today view.
    static Factories defaultFactories();

    StatusItemController(AppDelegate &delegate, Factories factories, QObject *parent = nullptr);
    ~StatusItemController() override;

    void setupMenuBarItem();
    void statusItemSelected();
    void showStatusMenu();
    // Orders the detached window out.
    void hide();
    // Replaces the popover by the detached window.
    void detach();
    // Brings the Today window forward, opening it when there is none (a second start asks for it).
    void showTodayWindow();
    // Without a status area host the Today window is the program: closing it quits.
    bool windowIsTheProgram() const { return m_windowIsTheProgram; }

    // The link's handler of the main application's preference refresh.
    std::shared_ptr<km::link::IApplicationHandler> applicationHandler();

    // The menu of a right click; the item also publishes it for hosts that show it themselves.
    void setStatusMenu(QMenu *menu);
    StatusItem *statusItem() const { return m_item.get(); }
    QWidget *popover() const { return m_popover.data(); }
    QWidget *detachedWindow() const { return m_window.data(); }
    QWidget *popoverContent() const { return m_popoverContent.data(); }
    QWidget *windowContent() const { return m_windowContent.data(); }
    bool spinnerShown() const { return m_spinner.isActive(); }
    // The size a new popover or window content gets.
    QSizeF contentSize() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addItem();
    void enterFallback();
    void hostAvailabilityChanged();
    void removeItem();
    void updateIcon();
    void syncStarted();
    void syncEnded();
    void closePopover();
    void openDetachedWindow();
    void windowWillClose();
    QWidget *makeContent();
    void placePopover();

    AppDelegate &m_delegate;
    Factories m_factories;
    std::unique_ptr<StatusItem> m_item;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_popover;
    QPointer<QWidget> m_popoverContent;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_windowContent;
    QTimer m_spinner;
    int m_spinnerFrame = 0;
    // Started minus ended syncs seen (ours and the main application's): the spinner turns while
    // any runs, since one sync's end may come after the next one's start.
    int m_syncsRunning = 0;
    bool m_weatherTouched = false;
    bool m_loggedNoTodayView = false;
    bool m_windowIsTheProgram = false;
    km::NotificationCenter::Token m_startedToken = 0;
    km::NotificationCenter::Token m_endedToken = 0;
    km::NotificationCenter::Token m_dayToken = 0;
    km::NotificationCenter::Token m_zoneToken = 0;
    QMetaObject::Connection m_inactive;
};
