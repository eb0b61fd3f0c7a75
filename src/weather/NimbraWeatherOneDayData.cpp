/*
 * Holds the log output and archiving that the weather records share. A subclass calls
 * encodeWithCoder before writing its own keys and decodeCommonFields on a fresh record before
 * reading them, so the key strings in these two must stay equal. The log texts mark a missing
 * field, while archiving hands the null text to the coder as it is.
 */
#include "weather/NimbraWeatherOneDayData.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "weather/NSStringNimbraSubstring.h"

// Only null is replaced; an empty text stays empty, so the two can be told apart in a log.
QString nimbra_describe(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

QString NimbraWeatherOneDayData::precipitation() const
{
    // For example, null gives "--%", "2 mm" stays "2 mm" and "30" becomes "30%".
    if (m_precipitationRaw.isNull())
        return QStringLiteral("--%");
    if (nimbra_contains(m_precipitationRaw, QStringLiteral("mm")))
        return m_precipitationRaw;
    return m_precipitationRaw + QLatin1Char('%');
}

QString NimbraWeatherOneDayData::descriptionOfCommonFields() const
{
    // A single arg() call with all the texts fills the places in one pass, so a "%" inside a
    // value, as in "30%", is not taken for a place marker.
    return QStringLiteral("Weekday: %1,\rCondition: %2,\rHumidity: %3,\rPrecip: %4,\rWind: %5,\rWind Dir: %6,\r")
        .arg(nimbra_describe(m_dayOfWeek), nimbra_describe(m_condition), nimbra_describe(m_humidity),
             nimbra_describe(precipitation()), nimbra_describe(m_windSpeed), nimbra_describe(m_windDirection));
}

QString NimbraWeatherOneDayData::description() const
{
    return QStringLiteral("~OneDayData~\r") + descriptionOfCommonFields() + QStringLiteral("Icon: ")
           + nimbra_describe(m_icon);
}

void NimbraWeatherOneDayData::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(m_dayOfWeek, QStringLiteral("dayOfWeek"));
    coder.encodeString(m_icon, QStringLiteral("icon"));
    coder.encodeString(m_condition, QStringLiteral("condition"));
    // The raw value is stored, not precipitation(); otherwise "30" would come back as "30%" and be
    // shown as "30%%".
    coder.encodeString(m_precipitationRaw, QStringLiteral("precipitationRaw"));
    coder.encodeString(m_humidity, QStringLiteral("humidity"));
    coder.encodeString(m_windSpeed, QStringLiteral("windSpeed"));
    coder.encodeString(m_windDirection, QStringLiteral("windDirection"));
}

void NimbraWeatherOneDayData::decodeCommonFields(km::KeyedUnarchiver &coder)
{
    m_dayOfWeek = coder.decodeString(QStringLiteral("dayOfWeek"));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    m_condition = coder.decodeString(QStringLiteral("condition"));
    m_precipitationRaw = coder.decodeString(QStringLiteral("precipitationRaw"));
    m_humidity = coder.decodeString(QStringLiteral("humidity"));
    m_windSpeed = coder.decodeString(QStringLiteral("windSpeed"));
    m_windDirection = coder.decodeString(QStringLiteral("windDirection"));
}

std::shared_ptr<NimbraWeatherOneDayData> NimbraWeatherOneDayData::initWithCoder(km::KeyedUnarchiver &coder)
{
    auto record = std::make_shared<NimbraWeatherOneDayData>();
    record->decodeCommonFields(coder);
    return record;
}
