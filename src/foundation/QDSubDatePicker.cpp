/*
 * Follows a click through the calendar's day grid: the press stores the selected date, the clicked
 * signal compares it with the new one, and a double click then reaches the delegate only if that
 * comparison found a change.
 */
#include "foundation/QDSubDatePicker.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

QDSubDatePicker::QDSubDatePicker(QWidget *parent) : QCalendarWidget(parent)
{
    if (QWidget *days = daysView())
        days->installEventFilter(this);
    // A click has been handled once the calendar reports it.
    connect(this, &QCalendarWidget::clicked, this, [this] { m_dateChangedLastClick = selectedDate() != m_dateBeforeClick; });
}

// Mouse events arrive at the inner view's viewport, found here by Qt's object name. Null if there
// is no such child.
QWidget *QDSubDatePicker::daysView() const
{
    auto *view = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    return view ? view->viewport() : nullptr;
}

bool QDSubDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == daysView()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (m_delegate && m_dateChangedLastClick)
                m_delegate->subDatePickerChangedDateValueWithADoubleClick(this);
            return true;
        case QEvent::MouseButtonPress:
            m_dateBeforeClick = selectedDate();
            break;
        default:
            break;
        }
    }
    return QCalendarWidget::eventFilter(watched, event);
}
