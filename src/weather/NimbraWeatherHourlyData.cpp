/*
 * Turns an hourly record into log text and keyed values and rebuilds it from the latter, with the
 * base class covering the common fields. The time text and the date are stored side by side,
 * neither derived from the other here.
 */
#include "weather/NimbraWeatherHourlyData.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

QString NimbraWeatherHourlyData::description() const
{
    return QStringLiteral("~HourlyData~\r") + descriptionOfCommonFields()
           + QStringLiteral("Time: %1,\rCurrent Temperature: %2")
                 .arg(nimbra_describe(m_localizedTime), currentTempStri_Celsius());
}

void NimbraWeatherHourlyData::encodeWithCoder(km::KeyedArchiver &coder) const
{
    NimbraWeatherOneDayData::encodeWithCoder(coder);
    coder.encodeString(m_localizedTime, QStringLiteral("localizedTime"));
    // Without a date the key is left out, and its absence is what tells initWithCoder that there
    // was none.
    if (m_date)
        coder.encodeDate(*m_date, QStringLiteral("hourlyDate"));
    coder.encodeData(m_currentTemperature.block(), QStringLiteral("hourlyTemp"));
}

std::shared_ptr<NimbraWeatherHourlyData> NimbraWeatherHourlyData::initWithCoder(km::KeyedUnarchiver &coder)
{
    auto record = std::make_shared<NimbraWeatherHourlyData>();
    record->decodeCommonFields(coder);
    record->m_localizedTime = coder.decodeString(QStringLiteral("localizedTime"));
    // Asking first keeps m_date empty for such a record, whatever decodeDate would return for an
    // absent key.
    if (coder.containsValueForKey(QStringLiteral("hourlyDate")))
        record->m_date = coder.decodeDate(QStringLiteral("hourlyDate"));
    record->m_currentTemperature = NimbraTemperature::fromBlock(coder.decodeData(QStringLiteral("hourlyTemp")));
    return record;
}
