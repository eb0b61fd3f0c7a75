// The host's tile: sizes the plug-in's view to 128 logical pixels and publishes it as PNGs in the
// user's hicolor theme under the main application's icon name, shadowing the stock icon.
#pragma once

#include "docktile/DockTile.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace km::docktile {

class HostDockTile : public DockTile {
public:
    // iconName: the Icon= of the main application's desktop entry; dataHome: $XDG_DATA_HOME.
    HostDockTile(const QString &iconName, const QString &dataHome);
    ~HostDockTile() override;

    static const QList<int> &iconSizes();
    // An Icon= that is a path or holds "/" or ".." cannot be shadowed in a theme.
    static bool isThemeIconName(const QString &iconName);

    QWidget *contentView() const override { return m_view.get(); }
    void setContentView(QWidget *view) override;
    void display() override;
    DockTileNotices *notices() override { return &m_notices; }

    // Removes the PNGs this tile wrote, so the stock icon returns.
    void removeIcons();
    QString iconPath(int size) const;
    bool canPublish() const { return m_canPublish; }

private:
    QString m_iconName;
    QString m_hicolor;
    bool m_canPublish = false;
    bool m_loggedRefusal = false;
    std::unique_ptr<QWidget> m_view;
    DockTileNotices m_notices;
};

} // namespace km::docktile
