/*
 * Replaces secret values with a fixed mask before a text is logged or kept in an error. Adding a
 * name recompiles the regular expressions, and mask() runs the registered literals and then those
 * expressions over a copy of its input. The address, header and error methods prepare their input
 * and pass it on to mask(). One non-recursive mutex guards the names, literals, expressions and
 * address setting, so a method must release it before it calls mask().
 */
#include "platform/web/LogMasker.h"

#include "platform/web/PercentEncoding.h"
#include "platform/web/WebAddressRule.h"

#include <QUrl>

namespace km::web {

namespace {

// Escaping makes a name match literally: "a.b" becomes "a\.b" and does not match "axb". The
// callers place the result inside "(?:...)", which keeps its "|" from splitting the rest of their
// pattern.
QString alternation(const QStringList &names)
{
    QStringList escaped;
    for (const QString &n : names)
        escaped << QRegularExpression::escape(n);
    return escaped.join(u'|');
}

const QRegularExpression &bearerRule()
{
    // Group 1 is the scheme word, which mask() puts back: "Basic abc=" becomes "Basic ********".
    static const QRegularExpression rule(QStringLiteral("(Bearer|Basic)\\s+[A-Za-z0-9._~+/=\\-%]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rule;
}

} // namespace

LogMasker::LogMasker()
{
    m_queryNames = {QStringLiteral("phash"),        QStringLiteral("apiKey"),        QStringLiteral("password"),
                    QStringLiteral("access_token"), QStringLiteral("refresh_token"), QStringLiteral("client_secret"),
                    QStringLiteral("code")};
    m_bodyKeys = {QStringLiteral("password"),     QStringLiteral("phash"),         QStringLiteral("apiKey"),
                  QStringLiteral("access_token"), QStringLiteral("refresh_token"), QStringLiteral("client_secret")};
    m_headerNames = {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"};
    rebuild();
}

// Call with m_mutex held, because mask() reads the expressions under it; the constructor needs no
// lock while no other thread has the object. In the three patterns group 1 is the name with its
// separator, and the replacements in mask() rely on that to keep it.
void LogMasker::rebuild()
{
    // name=value in a query or form: the value runs to the next separator.
    m_queryRule = QRegularExpression(QStringLiteral("((?:^|[?&;\\s\"'])(?:%1)=)[^&\\s#\"']*").arg(alternation(m_queryNames)),
                                     QRegularExpression::CaseInsensitiveOption);
    // "key": value in JSON: a string (escapes kept inside) or a bare value.
    m_jsonRule = QRegularExpression(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)").arg(alternation(m_bodyKeys)),
        QRegularExpression::CaseInsensitiveOption);
    QStringList headers;
    for (const QByteArray &h : m_headerNames)
        headers << QString::fromLatin1(h);
    // "Name: value" of a credential header inside a free text, to the end of the line.
    m_headerRule = QRegularExpression(QStringLiteral("(\\b(?:%1)\"?\\s*[:=]\\s*)[^\\r\\n]*").arg(alternation(headers)),
                                      QRegularExpression::CaseInsensitiveOption);
}

void LogMasker::addQueryName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    // This check is case-sensitive while the expression is not, so a second spelling of a name
    // only adds a redundant alternative.
    if (!m_queryNames.contains(name)) {
        m_queryNames << name;
        rebuild();
    }
}

void LogMasker::addBodyKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (!m_bodyKeys.contains(key)) {
        m_bodyKeys << key;
        rebuild();
    }
}

void LogMasker::addHeaderName(const QByteArray &name)
{
    std::lock_guard lock(m_mutex);
    for (const QByteArray &h : m_headerNames)
        if (h.compare(name, Qt::CaseInsensitive) == 0)
            return;
    m_headerNames << name;
    rebuild();
}

void LogMasker::addLiteral(const QString &value)
{
    if (value.size() < 4)
        return;
    std::lock_guard lock(m_mutex);
    // Removing the value first moves a repeated literal to the newest place. With 64 held, a new
    // one pushes out the oldest, at the front.
    m_literals.removeAll(value);
    m_literals << value;
    while (m_literals.size() > kMaximumLiterals)
        m_literals.removeFirst();
}

int LogMasker::literalCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_literals.size());
}

void LogMasker::removeLiteral(const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_literals.removeAll(value);
}

void LogMasker::setHidesAddressDetails(bool hide)
{
    std::lock_guard lock(m_mutex);
    m_hidesDetails = hide;
}

QString LogMasker::logAddress(const QByteArray &encoded) const
{
    // The setting is read in a scope of its own, since maskAddress() and mask() lock the same
    // mutex and would deadlock if it were still held.
    bool hide = false;
    {
        std::lock_guard lock(m_mutex);
        hide = m_hidesDetails;
    }
    if (!hide)
        return maskAddress(encoded);
    const QUrl url = QUrl::fromEncoded(encoded);
    return mask(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

QString LogMasker::maskAddress(const QByteArray &encoded) const
{
    bool hide = false;
    {
        std::lock_guard lock(m_mutex);
        hide = m_hidesDetails;
    }
    if (hide)
        return mask(km::webAddressForLog(QUrl::fromEncoded(encoded)));
    QByteArray text = encoded;
    // User info: from after "scheme://" to the last "@" of the authority.
    if (const qsizetype scheme = text.indexOf("://"); scheme >= 0) {
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#')
            ++end;
        if (const qsizetype at = text.lastIndexOf('@', end - 1); at >= start)
            text.remove(start, at + 1 - start);
    }
    return mask(text);
}

QString LogMasker::mask(const QString &text) const
{
    if (text.isEmpty())
        return text;
    std::lock_guard lock(m_mutex);
    QString out = text;
    // Literals go first, while the text still has the form in which they were registered.
    for (const QString &literal : m_literals) {
        out.replace(literal, kMask);
        // A secret placed in an address appears encoded there: "a/b c" is also looked for as
        // "a%2Fb%20c". When encoding changes nothing, the second pass is skipped.
        const QString encoded = QString::fromLatin1(percentEncodeHostAllowed(literal));
        if (encoded != literal)
            out.replace(encoded, kMask);
    }
    // This rule masks to the end of the line, so in "Authorization: Bearer abc" the scheme word
    // goes too; the next rule serves tokens that stand without such a header name.
    out.replace(m_headerRule, QStringLiteral("\\1") + kMask);
    out.replace(bearerRule(), QStringLiteral("\\1 ") + kMask);
    out.replace(m_queryRule, QStringLiteral("\\1") + kMask);
    // The mask is put in quotes even for a bare value, so "password":12 becomes
    // "password":"********" and the JSON keeps its shape.
    out.replace(m_jsonRule, QStringLiteral("\\1\"") + kMask + QStringLiteral("\""));
    return out;
}

QString LogMasker::maskHeaderValue(const QByteArray &name, const QByteArray &value) const
{
    {
        std::lock_guard lock(m_mutex);
        for (const QByteArray &h : m_headerNames)
            if (h.compare(name, Qt::CaseInsensitive) == 0)
                return kMask;
    }
    return mask(QString::fromLatin1(value));
}

QString LogMasker::maskHeaders(const QList<QPair<QByteArray, QByteArray>> &headers) const
{
    QStringList parts;
    // Values are masked before joining: on the joined line, the header rule would swallow the
    // pairs that follow a credential header.
    for (const auto &[name, value] : headers)
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + maskHeaderValue(name, value);
    return parts.join(QStringLiteral(", "));
}

QVariant LogMasker::maskValue(const QVariant &v) const
{
    // km::Error is not one of Qt's built-in types, so it is tested before the switch. Its user
    // info comes back here through maskError(), which is how nested errors are reached at any
    // depth.
    if (v.metaType() == QMetaType::fromType<km::Error>())
        return QVariant::fromValue(maskError(v.value<km::Error>()));
    switch (v.typeId()) {
    case QMetaType::QString:
        return mask(v.toString());
    case QMetaType::QByteArray:
        return mask(v.toByteArray()).toUtf8();
    case QMetaType::QUrl:
        // The result is a string and no longer a QUrl.
        return mask(v.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::QVariantMap: {
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = maskValue(it.value());
        return m;
    }
    case QMetaType::QVariantList: {
        QVariantList l = v.toList();
        for (QVariant &x : l)
            x = maskValue(x);
        return l;
    }
    default:
        return v;
    }
}

km::Error LogMasker::maskError(const km::Error &error) const
{
    if (error.isNull())
        return error;
    // Domain and code are kept, so callers can still tell errors apart by them; a map given to
    // maskValue() comes back as a map, which toMap() unwraps.
    return km::Error(error.domain(), error.code(), maskValue(error.userInfo()).toMap());
}

} // namespace km::web
