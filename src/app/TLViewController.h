// The base of the controllers that live in a TLNavigationController's stack: a widget with
// appearance hooks the stack calls.
#pragma once

#include <QPointer>
#include <QWidget>

class TLNavigationController;

class TLViewController : public QWidget {
    Q_OBJECT
public:
    explicit TLViewController(QWidget *parent = nullptr) : QWidget(parent) {}

    // The stack the controller is in, or null.
    TLNavigationController *navigationController() const { return m_navigationController.data(); }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

private:
    friend class TLNavigationController;
    QPointer<TLNavigationController> m_navigationController;
};
