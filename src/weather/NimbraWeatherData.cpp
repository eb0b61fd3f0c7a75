/*
 * Holds a report's display choices, its description and its keyed form. For the cache,
 * archivedData runs encodeWithCoder over the records, placemark, time and zone; unarchivedReport
 * registers the decoders, then has initWithCoder rebuild the report. Fields without a value are
 * left out of the archive and stay unset on return. Setting a zone also changes formatters shared
 * by the whole process, which decoding avoids.
 */
#include "weather/NimbraWeatherData.h"

#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QLocale>
#include <mutex>

namespace {

// These names are part of the stored form: after a change to one, archives already written no
// longer yield that field.
const QString kCurrentData = QStringLiteral("currentData");
const QString kForecastData = QStringLiteral("forecastData");
const QString kHourlyData = QStringLiteral("hourlyData");
const QString kPlacemark = QStringLiteral("placemark");
const QString kTimeStamp = QStringLiteral("timeStamp");
const QString kTimeZoneKey = QStringLiteral("timeZone");

// An NSDate's description: "2026-12-28 02:37:36 +0000".
QString dateDescription(const std::optional<km::Date> &date)
{
    if (!date)
        return QStringLiteral("(null)");
    // The offset is quoted literal text in the format, not computed from the date.
    return date->toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}

// An array's description: its elements' descriptions in parentheses, one a line.
template <class Records> QString arrayDescription(const Records &records)
{
    QStringList lines;
    for (const auto &r : records)
        lines.append(QStringLiteral("    ") + (r ? r->description() : QStringLiteral("(null)")));
    return lines.isEmpty() ? QStringLiteral("(\n)") : QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

template <class Record> QList<std::shared_ptr<Record>> recordsIn(const QVariant &value)
{
    // Keeps the order but drops every element that is not a Record, so the result holds no null
    // pointers. A value that is not a list gives an empty result.
    QList<std::shared_ptr<Record>> out;
    for (const QVariant &v : value.toList())
        if (auto r = std::dynamic_pointer_cast<Record>(v.value<km::CodablePtr>()))
            out.append(std::move(r));
    return out;
}

} // namespace

void NimbraWeatherData::setTimeZone(const std::optional<km::TimeZone> &zone)
{
    m_timeZone = zone;
    applyZoneToSharedFormatters(zone);
}

QString NimbraWeatherData::placeName() const
{
    // A report without a placemark passes a default one, so the downloader alone decides which
    // text stands for an unknown place.
    return NimbraWeatherDownLoader::placeNameForDisplay(m_placeMark.value_or(Placemark()));
}

bool NimbraWeatherData::usesMetric() const
{
    const qint64 override = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMWeatherDisplayOverride"));
    if (override != 0)
        return override == 2;
    // The platform counts the United Kingdom's system as metric.
    return QLocale().measurementSystem() != QLocale::ImperialUSSystem;
}

QString NimbraWeatherData::description() const
{
    // The nested descriptions go in with the same single pass of arg(), so a percent sign followed
    // by a digit in a condition or place name stays as it is.
    return QStringLiteral("Data As of: %1\n%2\r\r%3\r\r%4\r%5\r")
        .arg(dateDescription(m_timeStamp), placeName(),
             m_currentData ? m_currentData->description() : QStringLiteral("(null)"), arrayDescription(m_forecastData),
             arrayDescription(m_hourlyData));
}

// --- Keyed form ---

QStringList NimbraWeatherData::archiveClasses()
{
    return {kArchiveClassName,
            NimbraWeatherOneDayData::kArchiveClassName,
            NimbraWeatherCurrentData::kArchiveClassName,
            NimbraWeatherForecastDayData::kArchiveClassName,
            NimbraWeatherHourlyData::kArchiveClassName,
            Placemark::kArchiveClassName,
            TimeZoneArchive::kArchiveClassName,
            km::coder::kDate,
            km::coder::kData,
            km::coder::kString,
            km::coder::kArray};
}

void NimbraWeatherData::registerCoding()
{
    static std::once_flag once;
    // unarchivedReport comes here on every call; the flag makes repeated or simultaneous calls
    // register the decoders once. A record class newly added to the archive needs its decoder here
    // and its name in archiveClasses.
    std::call_once(once, [] {
        Placemark::registerCoding();
        registerValueArchive<TimeZoneArchive>();
        using km::KeyedUnarchiver;
        // The lambda converts the typed shared pointer to km::CodablePtr, the common type the
        // registry expects.
        KeyedUnarchiver::registerClass(kArchiveClassName, [](KeyedUnarchiver &c) -> km::CodablePtr { return initWithCoder(c); });
        KeyedUnarchiver::registerClass(NimbraWeatherOneDayData::kArchiveClassName, [](KeyedUnarchiver &c) -> km::CodablePtr {
            return NimbraWeatherOneDayData::initWithCoder(c);
        });
        KeyedUnarchiver::registerClass(NimbraWeatherCurrentData::kArchiveClassName, [](KeyedUnarchiver &c) -> km::CodablePtr {
            return NimbraWeatherCurrentData::initWithCoder(c);
        });
        KeyedUnarchiver::registerClass(NimbraWeatherForecastDayData::kArchiveClassName,
                                       [](KeyedUnarchiver &c) -> km::CodablePtr {
                                           return NimbraWeatherForecastDayData::initWithCoder(c);
                                       });
        KeyedUnarchiver::registerClass(NimbraWeatherHourlyData::kArchiveClassName, [](KeyedUnarchiver &c) -> km::CodablePtr {
            return NimbraWeatherHourlyData::initWithCoder(c);
        });
    });
}

void NimbraWeatherData::encodeWithCoder(km::KeyedArchiver &coder) const
{
    if (m_currentData)
        coder.encodeObject(std::static_pointer_cast<km::Codable>(m_currentData), kCurrentData);
    // Null entries are skipped, so list positions can shift between the report and its archive.
    // The two arrays are written even when empty, unlike the optional fields, whose keys appear
    // only with a value.
    QVariantList days;
    for (const auto &d : m_forecastData)
        if (d)
            days.append(QVariant::fromValue<km::CodablePtr>(d));
    coder.encodeObject(QVariant(days), kForecastData);
    QVariantList hours;
    for (const auto &h : m_hourlyData)
        if (h)
            hours.append(QVariant::fromValue<km::CodablePtr>(h));
    coder.encodeObject(QVariant(hours), kHourlyData);
    if (m_placeMark)
        coder.encodeObject(m_placeMark->codable(), kPlacemark);
    if (m_timeStamp)
        coder.encodeDate(*m_timeStamp, kTimeStamp);
    if (m_timeZone)
        coder.encodeObject(std::make_shared<TimeZoneArchive>(*m_timeZone), kTimeZoneKey);
}

std::shared_ptr<NimbraWeatherData> NimbraWeatherData::initWithCoder(km::KeyedUnarchiver &coder)
{
    auto report = std::make_shared<NimbraWeatherData>();
    report->m_currentData = coder.decodeObjectOfClass<NimbraWeatherCurrentData>(NimbraWeatherCurrentData::kArchiveClassName,
                                                                               kCurrentData);
    // The array class is named beside the record class because the list is itself an object in the
    // archive. recordsIn then sorts out elements of any other type.
    report->m_forecastData = recordsIn<NimbraWeatherForecastDayData>(coder.decodeObjectOfClasses(
        {km::coder::kArray, NimbraWeatherForecastDayData::kArchiveClassName}, kForecastData));
    report->m_hourlyData = recordsIn<NimbraWeatherHourlyData>(
        coder.decodeObjectOfClasses({km::coder::kArray, NimbraWeatherHourlyData::kArchiveClassName}, kHourlyData));
    // A missing key leaves the optional unset, which mirrors encodeWithCoder.
    if (coder.containsValueForKey(kPlacemark))
        report->m_placeMark = Placemark::fromCodable(coder.decodeObjectOfClasses({Placemark::kArchiveClassName}, kPlacemark).value<km::CodablePtr>());
    if (coder.containsValueForKey(kTimeStamp))
        report->m_timeStamp = coder.decodeDate(kTimeStamp);
    // Stored directly: a decoded report leaves the shared formatters alone.
    if (coder.containsValueForKey(kTimeZoneKey))
        report->m_timeZone = valueOfArchive<TimeZoneArchive>(coder.decodeObjectOfClasses({TimeZoneArchive::kArchiveClassName}, kTimeZoneKey));
    // 0 is also the value of NimbraWeatherAPIWunderground, so the number of a decoded report does
    // not tell which service made it.
    report->m_weatherAPI = 0;
    // Checked once, after all fields: an error recorded by the coder discards the whole report
    // instead of returning a partly filled one.
    if (!coder.error().isNull())
        return nullptr;
    return report;
}

QByteArray NimbraWeatherData::archivedData(km::Error *error) const
{
    return km::KeyedArchiver::archivedData(*this, error);
}

std::shared_ptr<NimbraWeatherData> NimbraWeatherData::unarchivedReport(const QByteArray &data, km::Error *error)
{
    // Must come before the unarchiving, which finds the record classes through these
    // registrations.
    registerCoding();
    // A local error lets the test below work even when the caller passes no pointer.
    km::Error e;
    auto report = km::KeyedUnarchiver::unarchivedObjectOfClass<NimbraWeatherData>(data, {kArchiveClassName}, &e);
    // No report and no error would leave the caller without a reason, so this case gets an error
    // of its own.
    if (!report && e.isNull())
        e = km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::ClassNotAllowedError,
                            QStringLiteral("The archive does not hold a weather report."));
    // On success *error keeps whatever it held, so callers should judge by the returned pointer.
    if (!report && error)
        *error = e;
    return report;
}
