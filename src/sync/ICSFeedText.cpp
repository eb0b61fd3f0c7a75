/*
 * Turns the bytes of a downloaded calendar feed into text and measures how large the feed is.
 * decodeFeedText tries encodings from the most to the least certain, and the first that fits wins;
 * it uses charsetOfContentType and decodeWithCharset for the steps that need a named charset.
 * measureFeed then works on decoded text, in one pass that keeps no state between calls.
 */
#include "sync/ICSFeedText.h"

#include "foundation/StrictText.h"

#include <QList>
#include <QStringConverter>
#include <cctype>

namespace km::sync {

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because part 0 is the media type. For text/calendar; charset="UTF-8" the loop
    // sees charset="UTF-8", strips the pair of quotes and returns utf-8. The first charset
    // parameter wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq <= 0 || p.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

QString decodeWithCharset(const QByteArray &bytes, const QByteArray &charset)
{
    if (charset.isEmpty())
        return {};
    // Charset names are outside input: only the characters charset names are made of reach iconv.
    for (char c : charset)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':'))
            return {};
    return km::text::decodeCharset(bytes, charset.constData()).value_or(QString());
}

QString decodeFeedText(const QByteArray &bytes, const QByteArray &contentType)
{
    if (bytes.isEmpty())
        return {};
    // A byte-order mark settles the encoding: if the rest is invalid in it, the result is null and
    // no later rule is tried.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return km::text::fromUtf8(bytes.mid(3)).value_or(QString());
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto enc = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        return km::text::decode(bytes.mid(2), enc).value_or(QString());
    }
    // Strict UTF-8 goes before the server's charset because text in a single-byte encoding rarely
    // happens to be valid UTF-8. The bytes "caf" and 0xE9 fail here and, with no charset named,
    // end as Latin-1 "café".
    if (std::optional<QString> text = km::text::fromUtf8(bytes))
        return *text;
    if (QString text = decodeWithCharset(bytes, charsetOfContentType(contentType)); !text.isNull())
        return text;
    bool c1 = false;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 && u <= 0x9F) {
            c1 = true;
            break;
        }
    }
    if (c1)
        return decodeWithCharset(bytes, "macintosh");
    return QString::fromLatin1(bytes);
}

FeedMeasure measureFeed(QStringView text, qsizetype componentLimit, qsizetype lineLimit)
{
    FeedMeasure m;
    int depth = 0;
    // The limits are tested before each line, so a count can end at most one above its limit: that
    // is how a caller tells a feed over the limit from one exactly at it.
    for (qsizetype at = 0; at < text.size() && m.components <= componentLimit && m.lines <= lineLimit;) {
        qsizetype end = text.indexOf(u'\n', at);
        end = end < 0 ? text.size() : end + 1;
        const QStringView line = text.sliced(at, end - at);
        at = end;
        // A folded line continues the one before it.
        if (line.startsWith(u' ') || line.startsWith(u'\t') || line.trimmed().isEmpty())
            continue;
        ++m.lines;
        if (line.startsWith(QLatin1String("BEGIN:"), Qt::CaseInsensitive)) {
            // Depth 1 is the VCALENDAR itself. A VEVENT inside it reaches depth 2 and counts; a
            // VALARM inside that event reaches 3 and does not.
            if (++depth == 2)
                ++m.components;
        } else if (line.startsWith(QLatin1String("END:"), Qt::CaseInsensitive) && depth > 0) {
            --depth;
        }
    }
    return m;
}

} // namespace km::sync
