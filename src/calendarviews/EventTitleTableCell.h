// The cell of one event in the day's item lists, as a painter over its row: the title, the time
// span, the location, the icon character, an all-day mark, the icon strip and a strike-through
// line for declined events. eventCellPresentation() derives colours, font sizes, italics and
// alphas from the row, the colour style and the past-appointment style; heightForEvent() measures
// with an injected measurer; paint() draws a presentation. Main thread.
#pragma once

#include "calendarviews/EventIconView.h"
#include "calendarviews/EventRow.h"
#include "calendarviews/ItemCellText.h"
#include "calendarviews/StyledText.h"

#include <QColor>
#include <QRect>

struct EventCellStyle {
    qint64 colorStyle = 0;            // 0 plain, 1 coloured text, 2 coloured background
    qint64 pastApppointmentStyle = 0; // 1 italic title, 3 faded
    bool emphasized = false;          // selected in a focused list
    qint64 fontSizeSetting = 5;       // "KMFontSize"
    bool darkAppearance = false;
};

struct EventCellPresentation {
    bool hasColoredBackground = false;
    bool showStrikethrough = false;
    bool isTitleItalics = false;
    double titleFontSize = 13, otherLabelFontSize = 11;
    QColor titleColor, labelColor, timeColor;
    bool useColorForTimeZone = false;
    km::StyledText timeText;
    double alphaForImageViews = 1;
    bool showTime = true;
    bool showIcon = false;
    int iconToTitleSpacing = 0;
    bool centreTitle = true;
    QColor strikethroughColor;
    QColor allDayTint;
    EventIconView strip;
};

class EventTitleTableCell {
public:
    static EventCellPresentation eventCellPresentation(const EventRow &row, const EventCellStyle &style);
    static double titleFontSize(const EventCellStyle &style);
    static double otherLabelFontSize(const EventCellStyle &style);
    static double heightForEvent(const EventRow &row, double maxWidth, const EventCellStyle &style,
                                 ICellTextMeasurer &measurer);
    static void paint(QPainter *painter, const QRect &cell, const EventRow &row, const EventCellPresentation &p);
    // Where paint() puts the title; the summary popover points at it.
    static QRectF titleRect(const QRect &cell, const EventRow &row, const EventCellPresentation &p);
    // The texts paint() draws and where: "time" (one entry per line), "icon", "title", "location".
    static CellTexts textLayout(const QRect &cell, const EventRow &row, const EventCellPresentation &p);
};
