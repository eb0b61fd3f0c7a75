// The menu of the status item's right click: the version, suspend sync, open the main
// application, hide the Today window, import a calendar file, the Settings window, quit.
#pragma once

#include <QMenu>
#include <functional>

class KMDistributedController;
class StatusItemController;

class StatusMenu : public QMenu {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openMainApplication;
        std::function<void()> hide;
        std::function<void()> quit;
        // "Import Calendar File…": shown only when set.
        std::function<void()> importCalendarFile;
        // "Settings…": shown only when set.
        std::function<void()> showSettings;
    };

    // The program's actions: open starts the main application through the link (without a link or
    // a configured main application, a notification says that it is not installed), hide orders the
    // detached Today window out, quit ends the event loop.
    static Actions standardActions(KMDistributedController *link, StatusItemController *statusItem);
    // The identifier of the notification shown when the main application cannot be started.
    static QString noMainApplicationNotificationIdentifier();

    StatusMenu(const QString &versionTitle, Actions actions, QWidget *parent = nullptr);

    QAction *versionItem() const { return m_version; }
    QAction *suspendSyncItem() const { return m_suspend; }
    QAction *openItem() const { return m_open; }
    QAction *hideItem() const { return m_hide; }
    QAction *importCalendarFileItem() const { return m_import; }
    QAction *settingsItem() const { return m_settings; }
    QAction *quitItem() const { return m_quit; }

    // Brings the suspend item's check mark in line with the sync (before the menu opens).
    void menuNeedsUpdate();

private:
    Actions m_actions;
    QAction *m_version;
    QAction *m_suspend;
    QAction *m_open;
    QAction *m_hide;
    QAction *m_import = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_quit;
};
