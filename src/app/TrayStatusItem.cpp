#include "app/TrayStatusItem.h"

#include <QCursor>
#include <QMenu>

std::unique_ptr<StatusItem> TrayStatusItem::create()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<TrayStatusItem>();
}

TrayStatusItem::TrayStatusItem(QObject *parent) : StatusItem(parent)
{
    m_tray.setToolTip(QStringLiteral("Almander Helper"));
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit selected();
        else if (reason == QSystemTrayIcon::Context)
            emit contextRequested();
    });
    m_tray.show();
}

void TrayStatusItem::setIcon(const QIcon &icon) { m_tray.setIcon(icon); }

QRect TrayStatusItem::geometry() const { return m_tray.geometry(); }

void TrayStatusItem::popUpMenu(QMenu *menu)
{
    if (menu)
        menu->popup(QCursor::pos());
}
