/*
 * Turns the text of a message file into a ServerMessage, or into nothing when any needed part is
 * missing, malformed or not due. The checks run from the cheapest to the most specific: JSON
 * shape, both dates, the time window, then the number. Only after all of them is the result filled
 * in, so a caller never sees a partly read message.
 */
#include "app/ServerMessage.h"

#include "app/DecimalDigits.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace km::app {

namespace {

// The quoted T and Z are plain letters to Qt, so the Z does not make the parsed time UTC;
// messageDate sets that itself.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
// A message number: decimal digits, few enough to fit in 64 bits.
constexpr int kMaximumIdDigits = 18;

std::optional<km::Date> messageDate(const QJsonValue &value)
{
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, kDateFormat);
    if (!dt.isValid())
        return std::nullopt;
    // Relabels the clock reading without converting it: 12:00:00 stays 12:00:00 and now means UTC.
    // Without this it would be taken as local time and shift by the machine's offset.
    dt.setTimeZone(QTimeZone::utc());
    // Strict: only text that reads back the same (no missing zeros, no out-of-range fields).
    if (dt.toString(kDateFormat) != text)
        return std::nullopt;
    return km::Date::fromQDateTime(dt);
}

std::optional<qint64> messageNumber(const QJsonValue &value)
{
    // The number has to be a JSON string: "42" is accepted, a bare 42 is refused.
    if (!value.isString())
        return std::nullopt;
    return decimalDigitsValue(value.toString(), kMaximumIdDigits);
}

} // namespace

std::optional<ServerMessage> dueServerMessage(const QString &text, double now)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || doc.object().isEmpty())
        return std::nullopt;
    const QJsonObject message = doc.object();
    if (!message.value(QStringLiteral("dateToShow")).isString() || !message.value(QStringLiteral("dateToExpire")).isString()
        || message.size() < 4)
        return std::nullopt;
    const std::optional<km::Date> show = messageDate(message.value(QStringLiteral("dateToShow")));
    const std::optional<km::Date> expire = messageDate(message.value(QStringLiteral("dateToExpire")));
    if (!show || !expire)
        return std::nullopt;
    // Both ends count as due: a message is still returned in the very second it expires.
    if (show->seconds() > now || expire->seconds() < now)
        return std::nullopt;
    const std::optional<qint64> id = messageNumber(message.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    ServerMessage m;
    m.id = *id;
    m.show = *show;
    m.expire = *expire;
    const QJsonValue title = message.value(QStringLiteral("title"));
    const QJsonValue description = message.value(QStringLiteral("description"));
    // An optional text of another JSON type is left unset and does not reject the message.
    if (title.isString())
        m.title = title.toString();
    if (description.isString())
        m.description = description.toString();
    m.userInfo = message.toVariantMap();
    return m;
}

} // namespace km::app
