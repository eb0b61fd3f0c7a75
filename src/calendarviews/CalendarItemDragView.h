// The small card drawn as the drag image of an event or task: the title, a top line and a bottom
// line. An event shows its day (abbreviated month and day number, upper-cased, the number thin)
// above its start time or "All Day"; a task shows "DUE" above its due day ("(Not Set)" without
// one), red when overdue.
#pragma once

#include "platform/base/Date.h"

#include <QPixmap>
#include <QString>

#include <optional>

class CalendarItemDragView {
public:
    enum class CalendarItemType { task = 0, event = 1, other = 2 };
    // 19 July 1974, 06:30 GMT: the placeholder date.
    static constexpr double kDefaultDate = -834859800;

    static CalendarItemDragView DragViewWithTitle(const QString &title, std::optional<km::Date> date);

    CalendarItemType itemType = CalendarItemType::event;
    bool isAllDay = false;
    bool isOverdue = false;
    std::optional<km::Date> itemDate = km::Date(kDefaultDate);
    QString itemTitle = QStringLiteral("Meeting");

    QString topDateText() const;
    QString bottomDateText() const;
    // The day text is red (an overdue task).
    bool dayTextIsRed() const { return itemType == CalendarItemType::task && isOverdue; }
    // The day of a date: the medium date format without the year, upper-cased.
    static QString dayText(km::Date date);
    QPixmap render() const;
};
