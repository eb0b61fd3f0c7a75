// The square item in the desktop's status area: an icon, a left click and a right click. The
// controller drives it through this interface so its state machine can run over a fake.
#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>

class QMenu;

class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusItem() override = default;

    virtual void setIcon(const QIcon &icon) = 0;
    // Where the item sits on screen (or where the host last clicked it); empty when unknown.
    virtual QRect geometry() const = 0;
    // Shows the menu at the item (right click).
    virtual void popUpMenu(QMenu *menu) = 0;
    // The menu the host shows itself on a right click.
    virtual void setMenu(QMenu *) {}
    // Whether a status area host shows the item now.
    virtual bool hostAvailable() const { return true; }

signals:
    void selected();
    void contextRequested();
    void hostAvailabilityChanged();
};
