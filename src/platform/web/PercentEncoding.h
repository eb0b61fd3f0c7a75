// Exact percent-encoding of the UTF-8 bytes of a text, with upper-case hex. The unreserved
// characters (letters, digits, "-._~") are never encoded, since QUrl decodes those and would
// change the bytes on the wire.
#pragma once

#include <QByteArray>
#include <QString>

namespace km::web {

// The URL-query-allowed set over a whole path and query: letters, digits and
// "!$&'()*+,-./:;=?@_~" stay; a space is %20, "%" is %25.
QByteArray percentEncodeQueryAllowed(const QString &text);

// The URL-host-allowed set: letters, digits and "!$&'()*+,-.:;=[]_~" stay.
QByteArray percentEncodeHostAllowed(const QString &text);

// One path segment: everything but letters, digits and "-._~!$'()*,;=:@&+" is encoded ("/", "?",
// "#", "%" included).
QByteArray percentEncodePathSegment(const QString &text);

// A query name or value: everything but the unreserved characters is encoded ("+" as %2B).
QByteArray percentEncodeUnreserved(const QString &text);

// A form or query value for Toodledo: the host-allowed set, then "+", ";", ":", "&" and "/"
// encoded too; so "=" and "[]" stay and a space is %20.
QByteArray urlEncodeStringForToodledo(const QString &text);

} // namespace km::web
