// The cell of one note in the focus list, as a painter over its row: the icon character, the
// title, the date line, the project's title and image, and the alarm and flag strip. Every row is
// 46 high. noteCellPresentation() derives colours, font sizes and visibility from the row and the
// list's style; paint() draws a presentation. Voice notes show no play button while the program
// has no audio playback. Main thread.
#pragma once

#include "calendarviews/EventIconView.h"
#include "calendarviews/StyledText.h"
#include "focus/IFocusRowRenderer.h"
#include "notes/NoteRow.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

struct NoteCellStyle {
    qint64 colorStyle = 1; // 0 no colour, 1 coloured title, 2 coloured row
    qint64 backgroundStyle = 0; // 1: the emphasized style of a selected row
    qint64 fontSizeSetting = 5; // "KMFontSize"
    bool darkAppearance = false;
};

struct NoteCellPresentation {
    double titleFontSize = 13, otherLabelFontSize = 11;
    QColor titleColor;
    QColor labelColor;
    bool showIcon = true;
    int iconToTitleSpacing = 5;
    bool showProject = false;
    double projectImageAlpha = 0.4;
    bool recolored = false;
    QImage projectImage; // etched white when recoloured; null without one
    km::StyledText dateText;
    std::optional<QColor> dateColor; // over the whole date text
    EventIconView strip;
};

class NoteTableCell {
public:
    static constexpr int kHeight = 46;
    static int heightForNote(const NoteRow *note, double maxWidth, bool narrow);

    static double titleFontSize(qint64 fontSizeSetting);
    static double otherLabelFontSize(qint64 fontSizeSetting);
    // row may be null (a cell without a row).
    static QColor titleColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style);
    static QColor labelColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style);
    static bool recolors(const NoteRow *row, const NoteCellStyle &style);
    static NoteCellPresentation noteCellPresentation(NoteRow &row, const NoteCellStyle &style);
    static void paint(QPainter *painter, const QRect &cell, const NoteRow &row, const NoteCellPresentation &p);
    // Where paint() puts the title; the summary popover points at it.
    static QRectF titleRect(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p);
};

// The focus list's "NoteRowCell".
class NoteRowCellRenderer : public IFocusRowRenderer {
public:
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    // Edge 2 (maximum x); voice notes have no summary.
    bool showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                     const FocusRowStyle &style, KMDSummaryViewDelegate &delegate) override;
};
