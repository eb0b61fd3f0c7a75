/*
 * Turns text into UTF-8 and writes each byte either as it is or as "%" and two hex digits,
 * depending on a 256-entry table. The public functions differ only in their table, which is built
 * on first use and then shared. None of the tables holds "%", so encoding a text twice changes it
 * again: "%" gives "%25", then "%2525".
 */
#include "platform/web/PercentEncoding.h"

#include <array>

namespace km::web {

namespace {

using Allowed = std::array<bool, 256>;

Allowed makeSet(const char *extra)
{
    Allowed a{};
    for (int c = 'a'; c <= 'z'; ++c)
        a[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        a[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        a[c] = true;
    // The cast keeps a char above 127 from becoming a negative index.
    for (const char *p = extra; *p; ++p)
        a[static_cast<unsigned char>(*p)] = true;
    return a;
}

QByteArray encode(const QString &text, const Allowed &allowed)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Three bytes out for one in is the worst case, so the loop does not reallocate.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowed[c]) {
            out += char(c);
        } else {
            out += '%';
            // The high half of the byte comes first: 0xC3 gives 12 and 3, written "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

QByteArray percentEncodeQueryAllowed(const QString &text)
{
    static const Allowed set = makeSet("!$&'()*+,-./:;=?@_~");
    return encode(text, set);
}

QByteArray percentEncodeHostAllowed(const QString &text)
{
    static const Allowed set = makeSet("!$&'()*+,-.:;=[]_~");
    return encode(text, set);
}

QByteArray percentEncodePathSegment(const QString &text)
{
    static const Allowed set = makeSet("-._~!$'()*,;=:@&+");
    return encode(text, set);
}

QByteArray percentEncodeUnreserved(const QString &text)
{
    static const Allowed set = makeSet("-._~");
    return encode(text, set);
}

QByteArray urlEncodeStringForToodledo(const QString &text)
{
    static const Allowed set = makeSet("!$'()*,-.=[]_~");
    return encode(text, set);
}

} // namespace km::web
