#include "docktile/KMDockTilePlugin.h"

#include "docktile/KMOverlayDateOnAppIcon.h"

namespace km::docktile {

KMDockTilePlugin::KMDockTilePlugin() = default;

KMDockTilePlugin::~KMDockTilePlugin() { removeObservers(); }

void KMDockTilePlugin::setDockTile(DockTile *tile)
{
    if (tile) {
        if (tile != m_theTile) {
            // The notices come from the tile, so a new tile moves the one set of registrations
            // to it; the old tile keeps (and owns) the view it was given.
            removeObservers();
            m_appIconWithDateView = nullptr;
        }
        if (!m_setupObservers)
            registerObservers(tile->notices());
        m_theTile = tile;
        updateIcon();
        return;
    }
    removeObservers();
    // The tile owns its content view; dropping ours leaves it to the tile.
    m_appIconWithDateView = nullptr;
    m_theTile = nullptr;
}

void KMDockTilePlugin::setIconDate() { updateIcon(); }

void KMDockTilePlugin::updateIcon()
{
    if (!m_theTile) {
        m_appIconWithDateView = nullptr;
        return;
    }
    if (!m_appIconWithDateView) {
        m_appIconWithDateView = new KMOverlayDateOnAppIcon(QRect(0, 0, 15, 15));
        m_theTile->setContentView(m_appIconWithDateView);
    }
    m_appIconWithDateView->updateDate();
    m_theTile->display();
}

void KMDockTilePlugin::registerObservers(DockTileNotices *notices)
{
    if (notices) {
        m_observers << connect(notices, &DockTileNotices::systemClockDidChange, this, &KMDockTilePlugin::setIconDate);
        m_observers << connect(notices, &DockTileNotices::calendarDayChanged, this, &KMDockTilePlugin::setIconDate);
        m_observers << connect(notices, &DockTileNotices::distributedNotification, this,
                               [this](const QString &name) {
                                   if (name == m_kDistributedSetting)
                                       setIconDate();
                               });
    }
    m_setupObservers = true;
}

void KMDockTilePlugin::removeObservers()
{
    if (!m_setupObservers)
        return;
    for (const auto &c : std::as_const(m_observers))
        disconnect(c);
    m_observers.clear();
    m_setupObservers = false;
}

} // namespace km::docktile
