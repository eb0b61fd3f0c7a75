/*
 * Mirrors the pages of a stacked widget as a row of checkable buttons. The list of button and page
 * pairs is the shared state: synchronizeButtonsWithTabs matches it to the stack, and
 * synchronizeSelection checks the button of the current page. A click goes the other way: it
 * changes the stack's page and then updates the checks.
 */
#include "app/MiniTabBarView.h"

#include <QPainter>

MiniTabBarView::MiniTabBarView(QStackedWidget *tabView, QWidget *parent) : QWidget(parent), m_tabView(tabView)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    // The two stretches keep the buttons centred; insertion relies on the second one staying last
    // in the layout.
    m_layout->addStretch();
    m_layout->addStretch();
    if (m_tabView) {
        // Page changes and removals are followed from here on; after adding a page, call
        // synchronizeButtonsWithTabs to give it a button.
        connect(m_tabView, &QStackedWidget::currentChanged, this, &MiniTabBarView::synchronizeSelection);
        connect(m_tabView, &QStackedWidget::widgetRemoved, this, &MiniTabBarView::synchronizeButtonsWithTabs);
    }
    synchronizeButtonsWithTabs();
}

QList<QToolButton *> MiniTabBarView::allButtons() const
{
    QList<QToolButton *> buttons;
    for (const auto &b : m_buttons)
        buttons.append(b.first);
    return buttons;
}

QList<QWidget *> MiniTabBarView::allTabViewItemsAttachedToButtons() const
{
    QList<QWidget *> items;
    for (const auto &b : m_buttons)
        items.append(b.second.data());
    return items;
}

QToolButton *MiniTabBarView::buttonForTabViewItem(QWidget *item) const
{
    for (const auto &b : m_buttons) {
        if (b.second == item)
            return b.first;
    }
    return nullptr;
}

QToolButton *MiniTabBarView::insertButtonForTabViewItem(QWidget *item, int)
{
    auto *button = new QToolButton(this);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setIconSize(QSize(kButtonSide - 4, kButtonSide - 4));
    button->setIcon(item->windowIcon());
    button->setToolTip(item->toolTip());
    // The page is held weakly, so a click after its deletion changes no page.
    connect(button, &QToolButton::clicked, this, [this, item = QPointer<QWidget>(item)] {
        if (m_tabView && item)
            m_tabView->setCurrentWidget(item);
        // Needed even when the page stays the same: clicking the checked button unchecks it, and
        // the stack then emits no change.
        synchronizeSelection();
    });
    // Appended in the centre, between the two stretches.
    m_layout->insertWidget(m_layout->count() - 1, button);
    // Listed before the page is selected, because the stack's change signal looks the button up in
    // this list.
    m_buttons.append({button, item});
    if (m_tabView)
        m_tabView->setCurrentWidget(item);
    return button;
}

void MiniTabBarView::synchronizeButtonsWithTabs()
{
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = m_buttons.size() - 1; i >= 0; --i) {
        QWidget *item = m_buttons[i].second;
        // A null item is a deleted page; a negative index is a page taken out of the stack but
        // still alive.
        if (!item || !m_tabView || m_tabView->indexOf(item) < 0) {
            delete m_buttons[i].first;
            m_buttons.removeAt(i);
        }
    }
    if (m_tabView) {
        const int current = m_tabView->currentIndex();
        for (int i = 0; i < m_tabView->count(); ++i) {
            QWidget *item = m_tabView->widget(i);
            if (!buttonForTabViewItem(item))
                insertButtonForTabViewItem(item, i);
        }
        // Adding buttons selects their pages; keep the page that was current.
        if (current >= 0)
            m_tabView->setCurrentIndex(current);
    }
    synchronizeSelection();
}

void MiniTabBarView::synchronizeSelection()
{
    QToolButton *selected = m_tabView ? buttonForTabViewItem(m_tabView->currentWidget()) : nullptr;
    // With no current page, or one that has no button yet, the checks stay as they are.
    if (!selected)
        return;
    for (const auto &b : m_buttons)
        b.first->setChecked(b.first == selected);
}

int MiniTabBarView::viewIndexOfSelectedButton() const
{
    // The result indexes m_buttons, which is in order of insertion and can differ from the page's
    // index in the stack.
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        if (m_buttons[i].first->isChecked())
            return i;
    }
    return -1;
}

QToolButton *MiniTabBarView::selectedButton() const
{
    const int i = viewIndexOfSelectedButton();
    return i < 0 ? nullptr : m_buttons[i].first;
}

void MiniTabBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(QPoint(0, height() - 1), QPoint(width() - 1, height() - 1));
}
