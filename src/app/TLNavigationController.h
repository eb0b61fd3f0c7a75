// A stack of TLViewControllers in one widget: the root at the bottom, pushes slide in from the
// right, the back button pops, and the window title follows the top controller's title.
#pragma once

#include "app/TLViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QAbstractButton>
class QDialog;

class TLNavigationController : public TLViewController {
    Q_OBJECT
public:
    explicit TLNavigationController(QWidget *parent = nullptr);
    ~TLNavigationController() override;

    QWidget *navigationBar() const { return m_navigationBar.data(); }
    // The bar sits above the children; its height is left free when they are sized.
    void setNavigationBar(QWidget *bar);

    TLViewController *rootViewController() const { return m_root.data(); }
    // Installs the controller as the root when it differs from the current one.
    void setRootViewController(TLViewController *controller);

    QAbstractButton *backButton() const { return m_backButton.data(); }
    // Makes the button pop the stack; it starts transparent and hidden.
    void setBackButton(QAbstractButton *button);

    QList<TLViewController *> viewControllers() const;
    bool resizeChildren() const { return m_resizeChildren; }
    void setResizeChildren(bool on) { m_resizeChildren = on; }

    // Shows the controller in a window-modal sheet; the stack does not change.
    QDialog *pushViewControllerAnimated(TLViewController *controller, bool animated);
    void reallyPushViewControllerAnimated(TLViewController *controller, bool animated);
    // Returns to the previous controller; with only the root stacked it logs and does nothing.
    void popViewControllerAnimated(bool animated);
    void backButtonAction();

    TLViewController *currentViewController() const;
    TLViewController *previousViewController() const;

    virtual void updateWindowTitleWithViewController(TLViewController *controller);
    void updateBackButtonTitle();
    // Text width in the control's font plus 20, at most 98; 20 without text.
    static double widthForStringInControl(const QString &text, const QWidget *control);

    // True while a slide or fade runs (tests wait for it).
    bool isTransitioning() const { return m_running > 0; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Called when a controller leaves the stack (popped, or the stack goes away).
    virtual void removeViewController(TLViewController *controller);

private:
    void setupRootViewController();
    void addViewController(TLViewController *controller);
    void replaceViewController(TLViewController *from, TLViewController *to, bool animated, int direction);
    QRect contentArea() const;

    QPointer<QWidget> m_navigationBar;
    QPointer<TLViewController> m_root;
    QPointer<QAbstractButton> m_backButton;
    QList<QPointer<TLViewController>> m_stack;
    bool m_resizeChildren = true;
    int m_running = 0;
};
