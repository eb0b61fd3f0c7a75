/*
 * Converts sizes to and from the "{w, h}" text; a finite size that was written reads back
 * unchanged.
 */
#include "app/SizeText.h"

#include <QRegularExpression>
#include <cmath>

namespace km::app {

QString NSStringFromSize(const QSizeF &size)
{
    // Seventeen significant digits are enough to bring back the same double, while 400 is still
    // written as "400".
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width(), 'g', 17), QString::number(size.height(), 'g', 17));
}

QSizeF NSSizeFromString(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    bool okW = false, okH = false;
    const double w = m.captured(1).toDouble(&okW);
    const double h = m.captured(2).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h))
        return {};
    return {w, h};
}

} // namespace km::app
