// General text operations. Indexes and ranges count UTF-16 code units; a null QString is "absent".
#pragma once

#include "foundation/StringRange.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <optional>

// Range of the last word (locale word segmentation); {length of text, 0} when there is none.
km::Range rangeOfLastWord(const QString &text);
// The last word; null when there is none.
QString lastWord(const QString &text);
// The first (last) UTF-16 unit as a one-unit string; null for empty text.
QString firstCharacter(const QString &text);
QString lastCharacter(const QString &text);
// Each newline character becomes one space (CR LF gives two).
QString stringAsOneLine(const QString &text);
// "%lu b", "%.2f KB", "%.2f MB", and the plain byte count from 1 GiB on.
QString stringWithFileSizeInBytes(quint64 bytes);
// Reversed by user-perceived characters (combining marks and surrogate pairs stay whole).
QString stringByReversingSelf(const QString &text);
// Doubles every "'". For display and legacy texts only: never build SQL with it (bind parameters).
QString sqlitSafeString(const QString &text);
// Whether the text holds one of the HTML markers ("</body>", "<br>", "&nbsp;", ...).
bool hasHTML(const QString &text);
// The plain text of the HTML, optionally with line breaks for div, br, li and p starts.
QString stringWithStrippedHTMLPreserveLineBreaks(const QString &text, bool preserveLineBreaks);
QString stringWithStrippedHTML(const QString &text);
// NUL-terminated UTF-8 (QByteArray keeps the terminator past size()).
QByteArray xmlChar(const QString &text);
// Leading and trailing white space and line breaks removed.
QString stringByTrimming(const QString &text);
// The bytes decoded; none when they are not valid in the encoding.
std::optional<QString> stringWithDataEncoding(const QByteArray &data, QStringConverter::Encoding encoding);
std::optional<QString> stringWithBytesLengthEncoding(const void *bytes, qsizetype length,
                                                     QStringConverter::Encoding encoding);
// The opposite of a plain code-unit compare: -1, 0 or 1.
int reverseCompare(const QString &a, const QString &b);
// Percent-encoded for one query value: letters, digits and "-._~/?" stay, every other character
// becomes the upper-case %XX of its UTF-8 bytes.
QString encodeQueryString(const QString &text);
// The text without the range; unchanged when the range runs past the end.
QString stringByDeletingRange(const QString &text, km::Range range);
