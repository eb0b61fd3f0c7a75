/*
 * Turns a title, an optional date and an item type into two short date lines and paints them
 * beside the title on a fixed-size pixmap. The text methods choose the wording by type, and
 * render() asks them for both lines and handles only layout and fonts. Nothing is cached, so
 * fields changed between two renders show in the second.
 */
#include "calendarviews/CalendarItemDragView.h"

#include "calendarviews/ItemCellText.h"
#include "foundation/dates/KMDateFormatter.h"
#include "platform/base/KMLocalizedString.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

namespace {
constexpr int kWidth = 180, kHeight = 64;
}

// The type and the all-day and overdue flags keep their defaults, so the caller sets them
// afterwards. Passing no date replaces the default one: a task then reads as not set, while an
// event falls back to kDefaultDate.
CalendarItemDragView CalendarItemDragView::DragViewWithTitle(const QString &title, std::optional<km::Date> date)
{
    CalendarItemDragView view;
    view.itemTitle = title;
    view.itemDate = date;
    return view;
}

QString CalendarItemDragView::dayText(km::Date date)
{
    KMDateFormatter medium;
    medium.setDateStyle(KMDateFormatterStyle::Medium);
    medium.setTimeStyle(KMDateFormatterStyle::None);
    // The formatter's own pattern is edited, so the order of day and month is kept: "MMM d, y"
    // becomes "MMM d" and gives text like "JUL 19".
    QString pattern = medium.dateFormat();
    pattern.remove(u'y');
    pattern.remove(QStringLiteral(", "));
    KMDateFormatter formatter;
    // The trim drops the space left when the year came first, as in "y MMM d".
    formatter.setDateFormat(pattern.trimmed());
    return formatter.stringFromDate(date).trimmed().toUpper();
}

QString CalendarItemDragView::topDateText() const
{
    if (itemType == CalendarItemType::task)
        return KMLocalizedString(QStringLiteral("Due")).toUpper();
    return dayText(itemDate.value_or(km::Date(kDefaultDate)));
}

QString CalendarItemDragView::bottomDateText() const
{
    if (itemType == CalendarItemType::task) {
        if (itemDate)
            return dayText(*itemDate);
        return QStringLiteral("(%1)").arg(KMLocalizedString(QStringLiteral("Not Set")));
    }
    if (isAllDay)
        return KMLocalizedString(QStringLiteral("All Day"));
    KMDateFormatter time;
    time.setDateStyle(KMDateFormatterStyle::None);
    time.setTimeStyle(KMDateFormatterStyle::Short);
    return time.stringFromDate(itemDate.value_or(km::Date(kDefaultDate)));
}

QPixmap CalendarItemDragView::render() const
{
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(QColor(250, 250, 250, 235));
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
    // under antialiasing and inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 8, 8);
    const QRectF dates(6, 6, 56, kHeight - 12);
    const QColor red(220, 30, 30);
    const bool dayTop = itemType != CalendarItemType::task;
    // The day text: bold, the day number thin.
    auto drawDay = [&](const QString &text, const QRectF &rect, bool redText) {
        const QFont bold = km::cells::cellFont(12, false, true);
        QFont thin = km::cells::cellFont(12);
        thin.setWeight(QFont::Light);
        // Splits at the first run of digits: "JUL 19" gives "JUL ", "19" and an empty rest. Text
        // without digits is drawn wholly in bold.
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("\\d+")).match(text);
        const QString before = number.hasMatch() ? text.left(number.capturedStart()) : text;
        const QString digits = number.hasMatch() ? number.captured() : QString();
        const QString after = number.hasMatch() ? text.mid(number.capturedEnd()) : QString();
        // Each part is measured in the font it is drawn with, so the line is centred as a whole
        // despite its two weights.
        const double width = QFontMetricsF(bold).horizontalAdvance(before + after) + QFontMetricsF(thin).horizontalAdvance(digits);
        double x = rect.center().x() - width / 2;
        painter.setPen(redText ? red : QColor(Qt::black));
        for (const auto &[part, font] : {std::pair{before, bold}, std::pair{digits, thin}, std::pair{after, bold}}) {
            painter.setFont(font);
            // Each part gets a rectangle of full width starting at x, so the parts follow one
            // another without being squeezed into what is left of the column.
            painter.drawText(QRectF(x, rect.top(), rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
            x += QFontMetricsF(font).horizontalAdvance(part);
        }
    };
    const QRectF top(dates.left(), dates.top(), dates.width(), dates.height() / 2);
    const QRectF bottom(dates.left(), dates.center().y(), dates.width(), dates.height() / 2);
    // The day line is on top for events and at the bottom for tasks, so the two branches swap
    // which line goes through drawDay.
    if (dayTop) {
        drawDay(topDateText(), top, false);
        painter.setFont(km::cells::cellFont(11));
        painter.setPen(Qt::black);
        painter.drawText(bottom, Qt::AlignCenter, bottomDateText());
    } else {
        painter.setFont(km::cells::cellFont(12, false, true));
        painter.setPen(Qt::black);
        painter.drawText(top, Qt::AlignCenter, topDateText());
        // Only a real date goes through drawDay; the "not set" text is centred in a smaller plain
        // font.
        if (itemDate)
            drawDay(bottomDateText(), bottom, dayTextIsRed());
        else {
            painter.setFont(km::cells::cellFont(11));
            painter.drawText(bottom, Qt::AlignCenter, bottomDateText());
        }
    }
    const QFont titleFont = km::cells::cellFont(13, false, true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    // The dates column ends at 62, which leaves 180 - 62 - 12 = 106 for the title. It is elided at
    // 212, about two lines' worth, before it is wrapped.
    const QRectF titleRect(dates.right() + 6, 6, kWidth - dates.right() - 12, kHeight - 12);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     QFontMetricsF(titleFont).elidedText(itemTitle, Qt::ElideRight, titleRect.width() * 2));
    return pixmap;
}
