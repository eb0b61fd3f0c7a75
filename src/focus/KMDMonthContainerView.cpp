/*
 * Accepts the press, since QWidget's default handler ignores it and Qt then offers it to the
 * parent.
 */
#include "focus/KMDMonthContainerView.h"

#include <QMouseEvent>

void KMDMonthContainerView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
