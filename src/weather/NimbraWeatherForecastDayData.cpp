/*
 * Builds the log text of a forecast day and moves the record in and out of a keyed archive. In
 * both directions the base class handles the common fields first, then the two temperatures follow
 * as data blocks and the two texts as strings.
 */
#include "weather/NimbraWeatherForecastDayData.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

QString NimbraWeatherForecastDayData::description() const
{
    return QStringLiteral("~ForecastDayData~\r") + descriptionOfCommonFields()
           + QStringLiteral("H: %1,\rL: %2").arg(highTempStri_Celsius(), lowTempStri_Celsius());
}

void NimbraWeatherForecastDayData::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // The qualified name calls the base version; an unqualified call would dispatch back here
    // without end.
    NimbraWeatherOneDayData::encodeWithCoder(coder);
    coder.encodeData(m_highTemperature.block(), QStringLiteral("forecastHighTemp"));
    coder.encodeData(m_lowTemperature.block(), QStringLiteral("forecastLowTemp"));
    coder.encodeString(m_text, QStringLiteral("text"));
    coder.encodeString(m_textMetric, QStringLiteral("textMetric"));
}

std::shared_ptr<NimbraWeatherForecastDayData> NimbraWeatherForecastDayData::initWithCoder(km::KeyedUnarchiver &coder)
{
    // The result is never null, so a caller cannot read a decoding failure from the pointer.
    auto record = std::make_shared<NimbraWeatherForecastDayData>();
    record->decodeCommonFields(coder);
    record->m_highTemperature = NimbraTemperature::fromBlock(coder.decodeData(QStringLiteral("forecastHighTemp")));
    record->m_lowTemperature = NimbraTemperature::fromBlock(coder.decodeData(QStringLiteral("forecastLowTemp")));
    record->setText(coder.decodeString(QStringLiteral("text")));
    record->setTextMetric(coder.decodeString(QStringLiteral("textMetric")));
    return record;
}
