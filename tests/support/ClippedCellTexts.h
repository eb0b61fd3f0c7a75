// What a list cell paints cut off: of the texts its layout draws, those that stick out of the cell,
// need more room than their rectangle gives (wrapped texts: more lines; one-line texts: more width
// or height), are cut with an ellipsis where the cell must show them whole, or lie over another.
#pragma once

#include "calendarviews/ItemCellText.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QSet>
#include <QStringList>

namespace km::test {

// mayElide: the names of the texts the cell may cut at their end.
inline QStringList clippedCellTexts(const CellTexts &texts, const QRect &cell, const QSet<QString> &mayElide = {})
{
    constexpr double kSlack = 0.5;
    QStringList out;
    const auto name = [](const CellText &t, const QString &what) {
        return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 (font %7 px): %8")
            .arg(t.name, t.text)
            .arg(t.rect.x())
            .arg(t.rect.y())
            .arg(t.rect.width())
            .arg(t.rect.height())
            .arg(t.font.pixelSize())
            .arg(what);
    };
    const QRectF bounds = QRectF(cell).adjusted(-kSlack, -kSlack, kSlack, kSlack);
    for (const CellText &t : texts) {
        if (t.text.isEmpty())
            continue;
        if (!bounds.contains(t.rect))
            out << name(t, QStringLiteral("outside the cell %1,%2 %3x%4").arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height()));
        const QFontMetricsF metrics(t.font);
        QSizeF need;
        if (t.elides) {
            const QString shown = t.shown();
            if (shown != t.text && !mayElide.contains(t.name))
                out << name(t, QStringLiteral("cut to \"%1\"").arg(shown));
            else if (shown != t.text && shown.size() <= 1)
                out << name(t, QStringLiteral("cut to nothing"));
            need = QSizeF(metrics.horizontalAdvance(shown), metrics.height());
        } else {
            need = metrics.boundingRect(QRectF(0, 0, t.rect.width(), 1e6), t.flags, t.text).size();
        }
        if (need.width() > t.rect.width() + kSlack || need.height() > t.rect.height() + kSlack)
            out << name(t, QStringLiteral("needs %1x%2").arg(need.width()).arg(need.height()));
    }
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF a = texts[i].rect.adjusted(kSlack, kSlack, -kSlack, -kSlack);
            if (!texts[i].text.isEmpty() && !texts[j].text.isEmpty() && a.intersects(texts[j].rect))
                out << name(texts[i], QStringLiteral("overlaps %1 \"%2\"").arg(texts[j].name, texts[j].text));
        }
    return out;
}

} // namespace km::test
