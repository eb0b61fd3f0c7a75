#include "foundation/TornelNSStringAdditions.h"
#include "foundation/NSString_stripHtml_XMLParsee.h"
#include "foundation/StrictText.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <cstring>

namespace {

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Ranges of the words of the text, in order.
QList<km::Range> words(const QString &text)
{
    QList<km::Range> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = -1;
    qsizetype pos = 0;
    while (pos >= 0) {
        const auto reasons = finder.boundaryReasons();
        if ((reasons & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            out.push_back({start, pos - start});
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem)
            start = pos;
        pos = finder.toNextBoundary();
    }
    return out;
}

// Boundaries of user-perceived characters.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = 0; pos >= 0; pos = finder.toNextBoundary())
        out.push_back(pos);
    return out;
}

} // namespace

km::Range rangeOfLastWord(const QString &text)
{
    const QList<km::Range> w = words(text);
    if (w.isEmpty())
        return {text.size(), 0};
    return w.back();
}

QString lastWord(const QString &text)
{
    const QList<km::Range> w = words(text);
    if (w.isEmpty())
        return QString();
    return text.mid(w.back().location, w.back().length);
}

QString firstCharacter(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.front());
}

QString lastCharacter(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.back());
}

QString stringAsOneLine(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        if (isNewline(c.unicode()))
            c = QLatin1Char(' ');
    return km::text::nonNull(s);
}

QString stringWithFileSizeInBytes(quint64 n)
{
    if (n < 1024)
        return QString::asprintf("%llu b", static_cast<unsigned long long>(n));
    if (n < 1048576)
        return QString::asprintf("%.2f KB", double(n) / 1024.0);
    if (n < 1073741824)
        return QString::asprintf("%.2f MB", double(n) / 1048576.0);
    return QString::asprintf("%llu", static_cast<unsigned long long>(n));
}

QString stringByReversingSelf(const QString &text)
{
    const QList<qsizetype> b = graphemeBoundaries(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = b.size() - 1; i > 0; --i)
        out += QStringView(text).mid(b[i - 1], b[i] - b[i - 1]);
    return km::text::nonNull(out);
}

QString sqlitSafeString(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return km::text::nonNull(s);
}

namespace {

// Whether text holds "margin-left" in any case. Only an m or M folds to m, so a match starts at
// one of them: two plain scans find the places where Qt's caseless compare has to look.
bool containsMarginLeft(QStringView text)
{
    const QLatin1String needle("margin-left");
    qsizetype lower = text.indexOf(u'm');
    qsizetype upper = text.indexOf(u'M');
    while (lower >= 0 || upper >= 0) {
        const qsizetype at = upper < 0 || (lower >= 0 && lower < upper) ? lower : upper;
        if (text.size() - at < needle.size())
            return false;
        if (text.mid(at, needle.size()).compare(needle, Qt::CaseInsensitive) == 0)
            return true;
        if (at == lower)
            lower = text.indexOf(u'm', at + 1);
        else
            upper = text.indexOf(u'M', at + 1);
    }
    return false;
}

} // namespace

bool hasHTML(const QString &text)
{
    static const char *const markers[] = {"</body>", "<p style", "</ol>", "<A HREF", "<br>", "</div>",
                                          "</ul>", "&nbsp;", "</li>", "margin-left", "<B>", "</p>"};
    // Every marker but "margin-left" holds '<' or '&': plain text needs one search, not twelve.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return containsMarginLeft(text);
    for (const char *m : markers)
        if (std::strcmp(m, "margin-left") == 0 ? containsMarginLeft(text)
                                               : text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

QString stringWithStrippedHTMLPreserveLineBreaks(const QString &text, bool preserveLineBreaks)
{
    NSString_stripHtml_XMLParsee collector;
    collector.setPreserveLineBreaks(preserveLineBreaks);
    km::HtmlSaxParser parser(&collector);
    parser.parse(QStringLiteral("<root>%1</root>").arg(text));
    return collector.getCharsFound();
}

QString stringWithStrippedHTML(const QString &text)
{
    return stringWithStrippedHTMLPreserveLineBreaks(text, false);
}

QByteArray xmlChar(const QString &text)
{
    return text.toUtf8();
}

QString stringByTrimming(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start).isSpace() || isNewline(text.at(start).unicode())))
        ++start;
    while (end > start && (text.at(end - 1).isSpace() || isNewline(text.at(end - 1).unicode())))
        --end;
    return km::text::nonNull(text.mid(start, end - start));
}

std::optional<QString> stringWithDataEncoding(const QByteArray &data, QStringConverter::Encoding encoding)
{
    return km::text::decode(data, encoding);
}

std::optional<QString> stringWithBytesLengthEncoding(const void *bytes, qsizetype length,
                                                     QStringConverter::Encoding encoding)
{
    if (!bytes && length > 0)
        return std::nullopt;
    return km::text::decode(QByteArray(static_cast<const char *>(bytes), length), encoding);
}

int reverseCompare(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

QString encodeQueryString(const QString &text)
{
    // Encoding piece by piece and at once give the same text, so the whole text is encoded at once.
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '.' || c == '_' || c == '~' || c == '/' || c == '?';
        if (keep) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return km::text::nonNull(out);
}

QString stringByDeletingRange(const QString &text, km::Range range)
{
    if (range.location < 0 || range.length < 0 || range.location + range.length > text.size())
        return text;
    QString s = text;
    s.remove(range.location, range.length);
    return km::text::nonNull(s);
}
