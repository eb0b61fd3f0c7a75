/*
 * Paints a small rounded swatch and turns a left click on it into a callback followed by closing
 * the enclosing menu. Hovering changes only the border colour, and each colour or radius setter
 * schedules a repaint that reads the stored values. The view-tree operations and the snapshot
 * first check that they run on the application's thread.
 */
#include "richtext/LVColorPickView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>
#include <cmath>

namespace {

constexpr qreal kBorderWidth = 1.0;

bool onGuiThread(const char *operation)
{
    // Without an application object there is no GUI thread to compare with, so the answer is false
    // and the warning is logged too.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return true;
    qWarning("%s called from background thread", operation);
    return false;
}

qreal numberOrZero(qreal value)
{
    return std::isnan(value) ? 0.0 : value;
}

} // namespace

LVColorPickView::LVColorPickView(QWidget *parent)
    : QWidget(parent)
{
    commonSetUp();
}

LVColorPickView::LVColorPickView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // An empty frame keeps the default size hint of 16 x 16, otherwise a layout could give the
    // swatch no room.
    if (!frame.size().isEmpty())
        m_preferredSize = frame.size();
    commonSetUp();
}

void LVColorPickView::commonSetUp()
{
    // The corners outside the rounded path are not painted, so Qt must keep filling what lies
    // behind them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setBackgroundColor(Qt::white);
    m_borderColor = Qt::white;
}

void LVColorPickView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void LVColorPickView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void LVColorPickView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

QPointF LVColorPickView::center() const
{
    const QRect frame = geometry();
    return QPointF(frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0);
}

void LVColorPickView::setCenter(const QPointF &point)
{
    const qreal x = numberOrZero(point.x());
    const qreal y = numberOrZero(point.y());
    // Widget positions are whole pixels, so the midpoint can be off by a half: width 15 and x = 20
    // give 12.5, rounded to 13, and center() then reports 20.5.
    move(qRound(x - width() / 2.0), qRound(y - height() / 2.0));
}

QPixmap LVColorPickView::snapshot()
{
    if (!onGuiThread("-[LVColorPickView snapshot]"))
        return {};
    return grab();
}

void LVColorPickView::addSubview(QWidget *view)
{
    if (!onGuiThread("-[LVColorPickView addSubview:]") || !view)
        return;
    // Reparenting hides a widget, hence the explicit show afterwards.
    view->setParent(this);
    view->show();
}

void LVColorPickView::removeFromSuperview()
{
    if (!onGuiThread("-[LVColorPickView removeFromSuperview]"))
        return;
    // Detaches without deleting: the swatch becomes a hidden top-level widget, and whoever removed
    // it now has to own it.
    setParent(nullptr);
}

void LVColorPickView::removeFromSuperviewWithoutNeedingDisplay()
{
    if (!onGuiThread("-[LVColorPickView removeFromSuperviewWithoutNeedingDisplay]"))
        return;
    setParent(nullptr);
}

void LVColorPickView::setHidden(bool hidden)
{
    if (!onGuiThread("-[LVColorPickView setHidden:]"))
        return;
    QWidget::setHidden(hidden);
}

void LVColorPickView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the border: for a 16-pixel swatch
    // it runs from 0.5 to 15.5 and the stroke covers 0 to 16 without being clipped.
    const qreal inset = kBorderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    if (m_backgroundColor.isValid())
        painter.fillPath(path, m_backgroundColor);
    painter.setPen(QPen(m_borderColor, kBorderWidth));
    painter.drawPath(path);
}

void LVColorPickView::enterEvent(QEnterEvent *event)
{
    setBorderColor(Qt::darkGray);
    QWidget::enterEvent(event);
}

void LVColorPickView::leaveEvent(QEvent *event)
{
    setBorderColor(Qt::white);
    QWidget::leaveEvent(event);
}

void LVColorPickView::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the menu around the swatch does not treat the press as its own.
    event->accept();
}

void LVColorPickView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The press grabs the mouse, so a release arrives here even after the pointer has left;
    // letting go outside cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The action may delete this widget, so a guarded pointer is taken before the call and checked
    // before members are used again.
    const QPointer<LVColorPickView> self(this);
    if (m_action)
        m_action(this);
    if (!self)
        return; // the action removed the swatch
    // Walks up through the ancestors, since the swatch may sit in a row widget inside the menu,
    // and closes the nearest menu only.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            menu->close();
            break;
        }
    }
}
