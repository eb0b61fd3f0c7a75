// The text of a downloaded iCalendar feed: a byte-order mark's encoding, else strict UTF-8, else
// the charset the server named, else ISO-8859-1, or Mac OS Roman when the bytes hold 0x80-0x9F
// (C1 controls, which no Latin-1 text carries but Mac OS Roman uses for accented letters).
#pragma once

#include <QByteArray>
#include <QString>

namespace km::sync {

// contentType: the Content-Type header as sent (its charset parameter is read); may be empty.
// Null for an empty body or bytes no rule can read.
QString decodeFeedText(const QByteArray &bytes, const QByteArray &contentType = {});

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
QByteArray charsetOfContentType(const QByteArray &contentType);

// The bytes decoded from the named charset through iconv, strictly; null when iconv does not know
// the charset or the bytes are not valid in it.
QString decodeWithCharset(const QByteArray &bytes, const QByteArray &charset);

// The size of a feed's work, counted from its lines alone (nothing is parsed or copied): the
// components directly inside its VCALENDAR (events, to-dos, zones...) and its content lines
// (folded continuations not counted). Counting stops once either passes its limit.
struct FeedMeasure {
    qsizetype components = 0;
    qsizetype lines = 0;
};
FeedMeasure measureFeed(QStringView text, qsizetype componentLimit, qsizetype lineLimit);

} // namespace km::sync
