/*
 * Turns reply bytes into a JsonReply by judging the content type, then emptiness, then the JSON
 * itself, stopping at the first test that fails.
 */
#include "sync/web/JsonReply.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace km::web {

bool JsonReply::isJsonContentType(const QByteArray &contentType)
{
    // Parameters are cut off before comparing, so "Application/JSON; charset=utf-8" counts as
    // application/json.
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type == "application/json" || type == "text/json" || (type.startsWith("application/") && type.endsWith("+json"));
}

std::optional<JsonReply> JsonReply::read(const QByteArray &body, const QByteArray &contentType, km::Error *error)
{
    // This runs before the empty-body test, so an empty body sent as text/html still fails with
    // -1016.
    if (!contentType.isEmpty() && !isJsonContentType(contentType)) {
        if (error) {
            const QString type = QString::fromLatin1(contentType.split(';').value(0).trimmed());
            *error = km::Error::make(kWebResponseErrorDomain, WebResponseUnacceptableContentType,
                                     QStringLiteral("Request failed: unacceptable content-type: %1").arg(type));
        }
        return std::nullopt;
    }
    // Whitespace alone counts as empty; the JSON parser would report such a body as an error.
    if (body.trimmed().isEmpty())
        return JsonReply();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray())) {
        if (error)
            *error = km::Error::make(kWebResponseErrorDomain, WebResponseCannotParse,
                                     QStringLiteral("The reply is not JSON: %1 at offset %2")
                                         .arg(parseError.errorString())
                                         .arg(parseError.offset));
        return std::nullopt;
    }
    return JsonReply(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
}

QJsonValue JsonReply::value(const QString &key) const
{
    // An array or an empty reply answers as if the key were absent, so callers need not test the
    // shape first.
    if (!m_root.isObject())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonObject o = m_root.toObject();
    return o.value(key);
}

} // namespace km::web
