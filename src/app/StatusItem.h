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
    // Where the item sits on screen; empty when the host does not say.
    virtual QRect geometry() const = 0;
    // Shows the menu at the item (right click).
    virtual void popUpMenu(QMenu *menu) = 0;

signals:
    void selected();
    void contextRequested();
};
