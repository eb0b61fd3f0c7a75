/*
 * Turns a focus item into a title and an optional detail line, and both measures and paints the
 * row from that same pair. The type of the item's represented object decides where the texts come
 * from. Measuring and painting share the fonts, the wrap flags and titleBounds, so a change to one
 * of these must keep both in agreement, or rows get cut off or leave gaps.
 */
#include "focus/KMDFocusPlainRowRenderer.h"

#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "focus/KMDWeatherFocusItem.h"
#include "foundation/dates/KMDateFormatterCacheController.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace {
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
}

QFont KMDFocusPlainRowRenderer::titleFont() const
{
    QFont font;
    font.setPointSize(12);
    return font;
}

QFont KMDFocusPlainRowRenderer::detailFont() const
{
    QFont font;
    font.setPointSize(10);
    return font;
}

KMDFocusPlainRowRenderer::Texts KMDFocusPlainRowRenderer::textsOf(const KMDFocusItem &item)
{
    Texts texts;
    const std::any &object = item.representedObject();
    // The pointer form of any_cast gives null for another type instead of throwing, so the chain
    // works as a type test. A null task pointer falls through to the last branch.
    if (const auto *event = std::any_cast<EventRow>(&object)) {
        texts.title = event->title;
        if (!event->isAllDay)
            texts.detail = QStringLiteral("%1 – %2").arg(event->startTimeString(), event->endTimeString());
        // A timed event with a place reads as its times, two spaces and the place; an all-day
        // event shows the place alone, or no detail at all.
        if (!event->location.isEmpty())
            texts.detail = texts.detail.isEmpty() ? event->location : texts.detail + QStringLiteral("  ") + event->location;
    } else if (const auto *task = std::any_cast<TaskRow::Ptr>(&object); task && *task) {
        texts.title = (*task)->title;
        texts.detail = (*task)->startDueDateString().string();
    } else if (const auto *day = std::any_cast<km::Date>(&object)) {
        texts.title = item.title();
        texts.detail = KMDateFormatterCacheController::sharedController()->formatterForType(1)->stringFromDate(*day);
    } else {
        // Notes, attendees and anything else: the model's text.
        texts.title = KMDCalendarFocusDayItemsControllerModel::displayTextOfItem(item);
    }
    return texts;
}

QRect KMDFocusPlainRowRenderer::titleBounds(const QString &title, int textWidth) const
{
    // The great height leaves room for any usual number of wrapped lines, and the width is kept at
    // 1 or more for very narrow rows. An empty title is measured as a space, so the row still has
    // the height of a line.
    return QFontMetrics(titleFont()).boundingRect(QRect(0, 0, qMax(1, textWidth), 100000), kTextFlags,
                                                  title.isEmpty() ? QStringLiteral(" ") : title);
}

int KMDFocusPlainRowRenderer::measure(const KMDFocusItem &item, int width, bool)
{
    const Texts texts = textsOf(item);
    // A width of 200 gives 180 for the title here, while paint wraps at 184, so the painted title
    // needs no more lines than were measured. With a title 15 high and a detail line of 13 the row
    // is 4 + 15 + 13 + 4 = 36.
    int height = kPadding + titleBounds(texts.title, width - kMarkWidth - 2 * kPadding).height();
    if (!texts.detail.isEmpty())
        height += QFontMetrics(detailFont()).lineSpacing();
    return height + kPadding;
}

void KMDFocusPlainRowRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette,
                                     const KMDFocusItem &item, const FocusRowStyle &style)
{
    const Texts texts = textsOf(item);
    painter->save();
    // A selected row without emphasis keeps the normal text colour.
    const QColor text = style.selected && style.emphasized ? palette.color(QPalette::HighlightedText)
                                                           : palette.color(QPalette::Text);
    if (const std::optional<QColor> mark = KMDCalendarFocusDayItemsControllerModel::titleColorOfItem(item)) {
        const int side = 8;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(*mark);
        // The dot takes x 2 to 10 of the 12 wide mark column. An item without a colour leaves the
        // column empty, so titles stay aligned.
        painter->drawEllipse(QRect(rect.left() + kPadding / 2, rect.top() + kPadding + 3, side, side));
    }
    const QRect textRect = rect.adjusted(kMarkWidth, kPadding, -kPadding, -kPadding);
    painter->setPen(text);
    painter->setFont(titleFont());
    const QRect title = titleBounds(texts.title, textRect.width()).translated(textRect.topLeft());
    painter->drawText(title, kTextFlags, texts.title);
    if (!texts.detail.isEmpty()) {
        QColor detail = text;
        detail.setAlphaF(0.6f);
        painter->setPen(detail);
        painter->setFont(detailFont());
        // QRect's bottom is the last row inside it: a title at y 4 with height 15 ends at 18, and
        // the detail starts at 19. It is cut to one line because measure adds just one line for
        // it.
        painter->drawText(QRect(textRect.left(), title.bottom() + 1, textRect.width(),
                                QFontMetrics(detailFont()).lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(detailFont()).elidedText(texts.detail, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}
