// The status item over QSystemTrayIcon (a StatusNotifierItem on current desktops).
#pragma once

#include "app/StatusItem.h"

#include <QSystemTrayIcon>

class TrayStatusItem : public StatusItem {
    Q_OBJECT
public:
    // Null when the desktop has no status area host.
    static std::unique_ptr<StatusItem> create();

    explicit TrayStatusItem(QObject *parent = nullptr);
    void setIcon(const QIcon &icon) override;
    QRect geometry() const override;
    void popUpMenu(QMenu *menu) override;

private:
    QSystemTrayIcon m_tray;
};
