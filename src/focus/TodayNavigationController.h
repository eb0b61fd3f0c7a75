// The navigation stack of the Today views: the top controller's title goes to the title label as
// well as to the window, and an item editor taken off the stack saves its changes unless it was
// discarded or cancelled (Escape or Ctrl+. being the key that popped it).
#pragma once

#include "app/TLNavigationController.h"

#include <QKeyCombination>
#include <QLabel>
#include <QPointer>


class TodayNavigationController : public TLNavigationController {
    Q_OBJECT
public:
    explicit TodayNavigationController(QWidget *parent = nullptr);
    ~TodayNavigationController() override;

    QLabel *titleLabel() const { return m_titleLabel.data(); }
    void setTitleLabel(QLabel *label) { m_titleLabel = label; }

    void updateWindowTitleWithViewController(TLViewController *controller) override;

    // Whether the input event being handled (the last key or button press the application
    // dispatched) is Escape or Ctrl+period.
    bool currentEventCancels() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void removeViewController(TLViewController *controller) override;

private:
    QPointer<QLabel> m_titleLabel;
    bool m_lastInputIsKey = false;
    QKeyCombination m_lastKey;
};
