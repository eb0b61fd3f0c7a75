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

// The number of components directly inside the feed's VCALENDAR (events, to-dos, zones...),
// counted from the lines alone: nothing is parsed or copied. Counting stops past `stopAbove`.
qsizetype countTopLevelComponents(QStringView text, qsizetype stopAbove);

} // namespace km::sync
