// The tile a dock tile plug-in draws into, and the plug-in interface its host loads.
#pragma once

#include <QObject>
#include <QtPlugin>

class QWidget;

namespace km::docktile {

// What the tile's host posts to the plug-in: the clock was set, the calendar day changed, or a
// named session notification arrived.
class DockTileNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void systemClockDidChange();
    void calendarDayChanged();
    void distributedNotification(const QString &name);
};

class DockTile {
public:
    virtual ~DockTile() = default;
    virtual QWidget *contentView() const = 0;
    // The tile takes the view and sizes it to its own drawing size.
    virtual void setContentView(QWidget *view) = 0;
    // Redraws the tile from its content view.
    virtual void display() = 0;
    // Where the plug-in registers for its notices.
    virtual DockTileNotices *notices() = 0;
};

class DockTilePlugIn {
public:
    virtual ~DockTilePlugIn() = default;
    // The tile to draw, or null when the host takes it away.
    virtual void setDockTile(DockTile *tile) = 0;
};

} // namespace km::docktile

#define KMDockTilePlugInIID "com.larvickworks.DockTilePlugIn/1"
Q_DECLARE_INTERFACE(km::docktile::DockTilePlugIn, KMDockTilePlugInIID)
