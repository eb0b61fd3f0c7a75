// Arbitrary texts through the cloud records' value readers (dates, merged dates, zones, colours,
// numbers, arrays). A date that reads writes back to text that reads as the same date.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include <QJsonDocument>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using T = KMOnlineObjectTransformer;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QJsonValue value(text);
    if (const auto date = T::jsonToDateUsingTimeZoneWithDefault(value, std::nullopt, std::nullopt)) {
        const QString written = T::dateToJson(*date);
        const auto again = T::jsonToDateUsingTimeZoneWithDefault(written, std::nullopt, std::nullopt);
        if (!again || again->seconds() != std::floor(date->seconds()))
            abort();
    }
    (void)T::jsonToDateMergingTimeFromTimeZoneWithDefault(value, 0, km::TimeZone::utc(), std::nullopt);
    (void)T::jsonToTimeZoneWithDefault(value, std::nullopt);
    const km::Color c = T::jsonToColorWithDefault(value, km::Color());
    if (!(c.red() >= 0 && c.red() <= 1 && c.alpha() >= 0 && c.alpha() <= 1))
        abort();
    (void)T::textToInt(text);
    (void)T::jsonToDoubleWithDefault(value, QVariant());
    (void)T::forceStringToSingleLine(text);
    // The bytes as a JSON document: every reader over every member.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        (void)T::jsonToIntWithDefault(it.value(), 0);
        (void)T::jsonToIntegerWithDefault(it.value(), QVariant());
        (void)T::jsonToStringWithDefault(it.value(), std::nullopt);
        (void)T::jsonToIntegerArrayWithDefault(it.value(), std::nullopt);
        (void)T::jsonToDictArrayWithDefault(it.value(), std::nullopt);
        (void)T::stringArrayWithJSON(it.value());
    }
    (void)T::dictionaryWithJsonToDates(object);
    return 0;
}
