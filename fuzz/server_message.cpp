// Arbitrary text as the published message file. A message read as due lies between its dates, has a
// number that fits, and reads the same again from the object the notification carries.
#include "app/ServerMessage.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimeZone>
#include <cstddef>
#include <cstdint>

namespace {

bool sameMessage(const km::app::ServerMessage &a, const km::app::ServerMessage &b)
{
    return a.id == b.id && a.show.seconds() == b.show.seconds() && a.expire.seconds() == b.expire.seconds()
        && a.title == b.title && a.description == b.description;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The check reads at most 64 KB, strictly as UTF-8.
    if (size > 64 * 1024)
        return 0;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (decoder.hasError())
        return 0;
    static const double now =
        km::Date::fromQDateTime(QDateTime(QDate(2027, 1, 1), QTime(12, 0), QTimeZone::utc())).seconds();
    const std::optional<km::app::ServerMessage> m = km::app::dueServerMessage(text, now);
    if (!m)
        return 0;
    if (m->show.seconds() > now || m->expire.seconds() < now)
        __builtin_trap();
    if (m->id < 0 || m->id >= 1000000000000000000LL)
        __builtin_trap();
    for (const char *key : {"id", "dateToShow", "dateToExpire"})
        if (!m->userInfo.contains(QString::fromLatin1(key)))
            __builtin_trap();
    if (m->userInfo.size() < 4)
        __builtin_trap();
    const QByteArray again = QJsonDocument(QJsonObject::fromVariantMap(m->userInfo)).toJson(QJsonDocument::Compact);
    const std::optional<km::app::ServerMessage> reread = km::app::dueServerMessage(QString::fromUtf8(again), now);
    if (!reread || !sameMessage(*m, *reread))
        __builtin_trap();
    // Not due outside its dates.
    if (km::app::dueServerMessage(text, m->show.seconds() - 1) || km::app::dueServerMessage(text, m->expire.seconds() + 1))
        __builtin_trap();
    return 0;
}
