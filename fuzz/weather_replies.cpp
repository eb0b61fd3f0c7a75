// The weather services' and the geocoder's replies: the first byte picks the reader (0..3 the four
// weather services' report readers, 4 the geocoder's place reader), the rest is the reply's body.
#include "FuzzFolder.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NominatimGeocoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString unused = fuzz::folder(); // logging off
    (void)unused;
    if (size < 1)
        return 0;
    const int reader = data[0] % 5;
    QJsonParseError parseError{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)), &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.isNull())
        return 0;
    const QJsonValue json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    if (reader == 4) {
        const QJsonArray places = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        for (const QJsonValue &v : places)
            (void)NominatimGeocoder::placemarkFromJSON(v.toObject());
        return 0;
    }
    NimbraWeatherData report;
    report.setWeatherAPI(reader);
    report.configureFromJSON(NimbraJSON(json));
    return 0;
}
