/*
 * Derives the pressure texts of the current conditions, describes the record and converts it to
 * and from its keyed form. The common fields are left to the base class in all three jobs, and
 * this class adds its own. Encoding and decoding must use the same keys.
 */
#include "weather/NimbraWeatherCurrentData.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "weather/NSStringNimbraSubstring.h"

void NimbraWeatherCurrentData::setPressureRaw(const QString &text)
{
    m_pressureRaw = text;
    if (!text.isEmpty()) {
        // Read as a 32-bit float, and inches of mercury taken from it in that width.
        const float p = static_cast<float>(nimbra_leadingNumber(text));
        m_pressure = nimbra_format("%.0f", p) + QStringLiteral(" hPa");
        // Worked example: "1013" gives "1013 hPa", and 1013 * 0.0295 = 29.88 gives "30 Hg".
        m_pressureMercuryInch = nimbra_format("%.0f", p * 0.0295) + QStringLiteral(" Hg");
    } else {
        m_pressure = QStringLiteral("-- hPa");
        m_pressureMercuryInch = QStringLiteral("-- Hg");
    }
}

QString NimbraWeatherCurrentData::description() const
{
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a value is not taken
    // for a place marker.
    return QStringLiteral("~CurrentData~\r") + descriptionOfCommonFields()
           + QStringLiteral("Current Temperature: %1\rPressure: %2,\rPressure Trend: %3\rUV: %4\rSunrise: %5\rSunset:%6\r")
                 .arg(nimbra_describe(currentTempStri_Celsius()), nimbra_describe(m_pressure),
                      nimbra_describe(m_pressureTrend), nimbra_describe(m_UV), nimbra_describe(m_sunRise),
                      nimbra_describe(m_sunSet));
}

void NimbraWeatherCurrentData::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // The base class writes the fields that decodeCommonFields reads back below.
    NimbraWeatherOneDayData::encodeWithCoder(coder);
    coder.encodeString(m_UV, QStringLiteral("UV"));
    coder.encodeString(m_pressure, QStringLiteral("pressure"));
    coder.encodeString(m_pressureTrend, QStringLiteral("pressureTrend"));
    coder.encodeString(m_sunRise, QStringLiteral("sunrise"));
    coder.encodeString(m_sunSet, QStringLiteral("sunset"));
    coder.encodeString(m_alert, QStringLiteral("alert"));
    coder.encodeData(m_currentTemperature.block(), QStringLiteral("currentTemp"));
}

std::shared_ptr<NimbraWeatherCurrentData> NimbraWeatherCurrentData::initWithCoder(km::KeyedUnarchiver &coder)
{
    auto record = std::make_shared<NimbraWeatherCurrentData>();
    record->decodeCommonFields(coder);
    record->m_UV = coder.decodeString(QStringLiteral("UV"));
    // The stored text is already for display ("1013 hPa"), so it goes straight to the field and
    // not through setPressureRaw. A decoded record therefore has an empty raw pressure and an
    // empty mercury text.
    record->m_pressure = coder.decodeString(QStringLiteral("pressure"));
    record->m_pressureTrend = coder.decodeString(QStringLiteral("pressureTrend"));
    record->m_sunRise = coder.decodeString(QStringLiteral("sunrise"));
    record->m_sunSet = coder.decodeString(QStringLiteral("sunset"));
    record->m_alert = coder.decodeString(QStringLiteral("alert"));
    record->m_currentTemperature = NimbraTemperature::fromBlock(coder.decodeData(QStringLiteral("currentTemp")));
    return record;
}
