// Strict conversions between QString and bytes: no replacement characters, no silent loss.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <optional>

namespace km::text {

// The UTF-8 form of the text; none when it holds an unpaired surrogate.
std::optional<QByteArray> utf8(const QString &text);
// The bytes read as UTF-8; none when they are not valid UTF-8 (a zero byte is a character here).
std::optional<QString> fromUtf8(const QByteArray &bytes);
// The bytes decoded in an encoding; none when they are not valid in it.
std::optional<QString> decode(const QByteArray &bytes, QStringConverter::Encoding encoding);
// The bytes decoded from an iconv charset name (e.g. "MACINTOSH"); none when the charset is unknown
// or the bytes are not valid in it.
std::optional<QString> decodeCharset(const QByteArray &bytes, const char *charset);
// The text encoded; none when some character has no form in the encoding.
std::optional<QByteArray> encode(const QString &text, QStringConverter::Encoding encoding);
// The text itself, or the empty (not null) text in place of the null text.
QString nonNull(QString text);
// The integer the text starts with (blanks skipped, an optional sign, then ASCII digits), saturated
// to 64 bits; 0 when it starts with none.
qint64 leadingInteger(const QString &text);

} // namespace km::text
