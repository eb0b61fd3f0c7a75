// The dock tile plug-in's principal class: keeps the tile it is given and shows today's month and
// day on it, redrawn on the host's clock, day and "com.larvickworks.KMAppIconShowsDate" notices.
#pragma once

#include "docktile/DockTile.h"
#include "docktile/KMOverlayDateOnAppIcon.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace km::docktile {

class KMDockTilePlugin : public QObject, public DockTilePlugIn {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KMDockTilePlugInIID)
    Q_INTERFACES(km::docktile::DockTilePlugIn)
public:
    KMDockTilePlugin();
    ~KMDockTilePlugin() override;

    void setDockTile(DockTile *tile) override;
    // The notices' handler.
    void setIconDate();

    KMOverlayDateOnAppIcon *appIconWithDateView() const { return m_appIconWithDateView; }
    bool setupObservers() const { return m_setupObservers; }
    const QString &distributedSetting() const { return m_kDistributedSetting; }

private:
    void updateIcon();
    void registerObservers(DockTileNotices *notices);
    void removeObservers();

    QPointer<KMOverlayDateOnAppIcon> m_appIconWithDateView;
    bool m_setupObservers = false;
    QString m_kDistributedSetting = QStringLiteral("com.larvickworks.KMAppIconShowsDate");
    DockTile *m_theTile = nullptr;
    QList<QMetaObject::Connection> m_observers;
};

} // namespace km::docktile
