/*
 * Measures, shortens and draws the texts of list cells and builds their fonts. Wrapped heights
 * come from font metrics, while a single-line text is cut to its rectangle only when it is
 * painted, so CellText keeps the whole string. Fonts from cellFont() are sized in pixels.
 */
#include "calendarviews/ItemCellText.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <limits>

double FontCellTextMeasurer::fittingHeight(const QString &text, const QFont &font, double width)
{
    // An empty text counts as one line, not as zero height.
    if (text.isEmpty())
        return QFontMetricsF(font).height();
    // Widths below 1 are raised to 1 to give the wrapping a usable rectangle; the huge height
    // leaves room for every line.
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6),
                                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return bounds.height();
}

QString CellText::shown() const
{
    if (!elides)
        return text;
    return QFontMetricsF(font).elidedText(text, elideLeft ? Qt::ElideLeft : Qt::ElideRight, rect.width());
}

void CellText::paint(QPainter *painter) const
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, flags, shown());
}

namespace km::cells {

qint64 fontSizeSetting()
{
    return KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMFontSize"));
}

double fontSizeAdjustment(qint64 setting, double forZero, double forOne, double forTen, double forFifteen)
{
    // Setting 10 returns forTen; a setting of 5 matches no case and leaves the size unchanged.
    switch (setting) {
    case 0: return forZero;
    case 1: return forOne;
    case 10: return forTen;
    case 15: return forFifteen;
    default: return 0;
    }
}

QFont cellFont(double pointSize, bool italic, bool bold)
{
    QFont font = QGuiApplication::font();
    // Cell sizes are in points of the interface, one pixel each at scale 1.
    font.setPixelSize(std::max(1, qRound(pointSize)));
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

bool darkAppearance()
{
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace km::cells
