// What the item cells of the lists share: the text measurer their heights use (a fake one in
// tests), the font sizes of the "KMFontSize" setting, and the cell fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

class ICellTextMeasurer {
public:
    virtual ~ICellTextMeasurer() = default;
    // The height of the text wrapped at the width (unlimited height).
    virtual double fittingHeight(const QString &text, const QFont &font, double width) = 0;
};

// Measures with the fonts' real metrics.
class FontCellTextMeasurer : public ICellTextMeasurer {
public:
    double fittingHeight(const QString &text, const QFont &font, double width) override;
};

// One text a cell paints: its whole text, font, the rectangle it is drawn in and how it is fitted
// there. The cells lay their texts out once and paint that layout, so what is checked is what shows.
struct CellText {
    QString name; // "title", "time", "location", "date", "project", ...
    QString text;
    QFont font;
    QRectF rect;
    int flags = Qt::AlignLeft | Qt::AlignTop; // alignment, and Qt::TextWordWrap for wrapped texts
    // Drawn on one line, cut at the right with an ellipsis (at the left with elideLeft).
    bool elides = false;
    bool elideLeft = false;
    QColor color;

    // The text as painted.
    QString shown() const;
    void paint(QPainter *painter) const;
};

using CellTexts = QList<CellText>;

namespace km::cells {
constexpr double kSystemFontSize = 13;
constexpr double kSmallSystemFontSize = 11;

// The "KMFontSize" value now.
qint64 fontSizeSetting();
// The adjustment of a size for the setting: 0, 1, 10 and 15 give the table's steps, others 0.
double fontSizeAdjustment(qint64 setting, double forZero, double forOne, double forTen, double forFifteen);
// A font of that size in interface points (one pixel each at scale 1).
QFont cellFont(double pointSize, bool italic = false, bool bold = false);
// The window colour of the palette is dark.
bool darkAppearance();
} // namespace km::cells
