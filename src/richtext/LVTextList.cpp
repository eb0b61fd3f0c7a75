/*
 * Turns an item number into marker text by replacing the first braced token of the format: marker
 * finds the braces, and tokenText picks the number style or the fixed sign.
 */
#include "richtext/LVTextList.h"

namespace {

// 1 -> a, 26 -> z, 27 -> aa, 28 -> ab ... (bijective base 26).
QString alphabetic(int n, char first)
{
    if (n < 1)
        return QString::number(n);
    QString out;
    while (n > 0) {
        // Taking one off first maps 1..26 to 0..25, as this notation has no zero digit: 28 becomes
        // 27, gives b and leaves 1, which becomes 0 and gives a, hence ab.
        --n;
        out.prepend(QChar(first + n % 26));
        n /= 26;
    }
    return out;
}

QString tokenText(const QString &token, int n)
{
    if (token == QLatin1String("decimal"))
        return QString::number(n);
    if (token == QLatin1String("octal"))
        return QString::number(n, 8);
    if (token == QLatin1String("lower-alpha"))
        return alphabetic(n, 'a');
    if (token == QLatin1String("upper-alpha"))
        return alphabetic(n, 'A');
    if (token == QLatin1String("box"))
        return QStringLiteral("\u25A1");
    if (token == QLatin1String("check"))
        return QStringLiteral("\u2713");
    if (token == QLatin1String("circle"))
        return QStringLiteral("\u25E6");
    if (token == QLatin1String("diamond"))
        return QStringLiteral("\u25C6");
    if (token == QLatin1String("disc"))
        return QStringLiteral("\u2022");
    if (token == QLatin1String("hyphen"))
        return QStringLiteral("\u2043");
    if (token == QLatin1String("square"))
        return QStringLiteral("\u25AA");
    // An unknown token yields nothing, so just the literal text around it remains.
    return {};
}

} // namespace

QString LVTextList::marker(int itemNumber) const
{
    const qsizetype open = markerFormat.indexOf(QLatin1Char('{'));
    // The search starts at the opening brace, so an earlier closing brace stays literal text.
    const qsizetype close = open < 0 ? -1 : markerFormat.indexOf(QLatin1Char('}'), open);
    if (close < 0)
        return markerFormat;
    return markerFormat.left(open) + tokenText(markerFormat.mid(open + 1, close - open - 1), itemNumber)
        + markerFormat.mid(close + 1);
}
