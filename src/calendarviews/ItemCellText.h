// What the item cells of the lists share: the text measurer their heights use (a fake one in
// tests), the font sizes of the "KMFontSize" setting, and the cell fonts.
#pragma once

#include <QFont>
#include <QString>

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
