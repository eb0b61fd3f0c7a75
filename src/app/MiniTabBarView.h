// A small tab bar: one 18 by 18 icon button per page of a stacked widget. A page's windowIcon is
// its button's image and its toolTip the button's tip.
#pragma once

#include <QHBoxLayout>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

class MiniTabBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonSide = 18;

    explicit MiniTabBarView(QStackedWidget *tabView, QWidget *parent = nullptr);

    QStackedWidget *tabView() const { return m_tabView; }
    QList<QToolButton *> allButtons() const;
    QList<QWidget *> allTabViewItemsAttachedToButtons() const;
    QToolButton *buttonForTabViewItem(QWidget *item) const;
    // The button's position among the bar's buttons, -1 when none is on.
    int viewIndexOfSelectedButton() const;
    QToolButton *selectedButton() const;

    // Removes the buttons of pages that are gone and adds buttons for new pages, in page order.
    void synchronizeButtonsWithTabs();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *insertButtonForTabViewItem(QWidget *item, int index);
    void synchronizeSelection();

    QPointer<QStackedWidget> m_tabView;
    QHBoxLayout *m_layout;
    QList<QPair<QToolButton *, QPointer<QWidget>>> m_buttons;
};
