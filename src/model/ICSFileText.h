// The text of an ICS file whatever its encoding: a byte-order mark's encoding, UTF-8, Mac OS Roman,
// then the plain text of the bytes read as a rich-text document; the first that gives text wins.
#pragma once

#include <QByteArray>
#include <QString>

class ICSFileText {
public:
    // Empty for an empty, unreadable or oversized file.
    static QString textOfFile(const QString &path);
    static QString decode(const QByteArray &bytes);
    // The same text as UTF-8 (textOfFile(path).toUtf8(), decode(bytes).toUtf8()); bytes that are
    // UTF-8 without a byte-order mark already are handed back as they are, with no decoded copy.
    static QByteArray utf8OfFile(const QString &path);
    static QByteArray utf8Of(const QByteArray &bytes);
    // Mac OS Roman through iconv ("MACINTOSH"); null when iconv refuses the bytes.
    static QString fromMacRoman(const QByteArray &bytes);
};
