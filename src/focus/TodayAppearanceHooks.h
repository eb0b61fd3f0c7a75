// Calls a Today view's appearance hooks from its show and hide events while no navigation stack
// holds it (the popover, the detached window and a sidebar tab show plain widgets). Inside a
// stack, the stack calls them.
#pragma once

#include <QObject>

class TLViewController;

class TodayAppearanceHooks : public QObject {
    Q_OBJECT
public:
    // Watches the controller; the hooks' object is its child.
    explicit TodayAppearanceHooks(TLViewController *controller);

    bool hasAppeared() const { return m_appeared; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TLViewController *m_controller;
    bool m_appeared = false;
};
