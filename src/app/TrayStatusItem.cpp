/*
 * Adapts a StatusNotifierItem to the StatusItem interface: setters pass straight through, and its
 * signals are re-emitted as the base class's. Each click also leaves its position behind, which
 * geometry() and popUpMenu() use afterwards.
 */
#include "app/TrayStatusItem.h"

#include "app/StatusNotifierItem.h"

#include <QCursor>
#include <QDBusConnection>
#include <QMenu>

std::unique_ptr<StatusItem> TrayStatusItem::create()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    auto item = std::make_unique<TrayStatusItem>();
    // An item that got no service name on the bus is destroyed here, so callers see one failure
    // value: null.
    if (!item->published())
        return nullptr;
    return item;
}

TrayStatusItem::TrayStatusItem(QObject *parent)
    : StatusItem(parent),
      m_item(std::make_unique<km::app::StatusNotifierItem>(QDBusConnection::sessionBus(), QStringLiteral("AlmanderHelper"),
                                                           QStringLiteral("Almander Helper")))
{
    connect(m_item.get(), &km::app::StatusNotifierItem::activated, this, [this](QPoint at) {
        // Stored before the signal goes out, so a directly connected slot that calls geometry() or
        // popUpMenu() gets this click's position.
        m_lastClick = at;
        m_clicked = true;
        emit selected();
    });
    connect(m_item.get(), &km::app::StatusNotifierItem::contextMenuRequested, this, [this](QPoint at) {
        m_lastClick = at;
        m_clicked = true;
        emit contextRequested();
    });
    connect(m_item.get(), &km::app::StatusNotifierItem::hostAvailabilityChanged, this,
            &StatusItem::hostAvailabilityChanged);
}

TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::published() const { return !m_item->serviceName().isEmpty(); }

void TrayStatusItem::setIcon(const QIcon &icon) { m_item->setIcon(icon); }

// One pixel at the last click; a null rectangle until the first one.
QRect TrayStatusItem::geometry() const { return m_clicked ? QRect(m_lastClick, QSize(1, 1)) : QRect(); }

void TrayStatusItem::popUpMenu(QMenu *menu)
{
    if (menu)
        menu->popup(m_clicked ? m_lastClick : QCursor::pos());
}

void TrayStatusItem::setMenu(QMenu *menu) { m_item->setMenu(menu); }

bool TrayStatusItem::hostAvailable() const { return m_item->hostAvailable(); }
