/*
 * Gives the container click focus and takes it explicitly on each mouse press before normal
 * handling.
 */
#include "editors/EditorContainerView.h"

#include <QMouseEvent>

EditorContainerView::EditorContainerView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void EditorContainerView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
