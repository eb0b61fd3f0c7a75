/*
 * Splits comma-separated text into rows in one forward pass, with a single index shared by nested
 * loops. The outer loop builds one row per turn. The inner loop copies plain text up to the next
 * stop character and then acts on it, and the quote flag decides whether a comma or line break is
 * data or a delimiter. Malformed input raises no error: an unclosed quote runs on to the end of
 * the text.
 */
#include "foundation/ParsingExtensions.h"

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The white-space set without line breaks: tab and the space separators.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isStop(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('"') || isLineBreak(c);
}

} // namespace

QList<QStringList> csvRows(const QString &text)
{
    QList<QStringList> rows;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QStringList row;
        // Empty but not null, so a kept empty field is not a null string.
        QString field(QLatin1String(""));
        bool inQuotes = false;
        for (;;) {
            const qsizetype start = i;
            while (i < n && !isStop(text.at(i)))
                ++i;
            field += QStringView(text).mid(start, i - start);
            if (i >= n) {
                // At the end of the text an empty field is dropped, so "a,b," gives two fields.
                if (!field.isEmpty())
                    row << field;
                break;
            }
            const QChar c = text.at(i);
            if (isLineBreak(c)) {
                const qsizetype runStart = i;
                // Taking the whole run makes CR LF one row end, not two.
                while (i < n && isLineBreak(text.at(i)))
                    ++i;
                if (inQuotes) {
                    field += QStringView(text).mid(runStart, i - runStart);
                    continue;
                }
                if (!field.isEmpty())
                    row << field;
                break;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b. A lone
                // quote only toggles the flag and is not copied.
                if (inQuotes && i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            // A comma.
            ++i;
            if (inQuotes) {
                field += QLatin1Char(',');
                continue;
            }
            row << field;
            field = QString(QLatin1String(""));
            // Skipping blanks here lets a quoted field follow ", " without a leading space. Blanks
            // at the start of a row are kept.
            while (i < n && isBlank(text.at(i)))
                ++i;
            inQuotes = false;
        }
        if (!row.isEmpty())
            rows << row;
    }
    return rows;
}
