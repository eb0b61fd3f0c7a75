// The fields every weather record has: display-ready texts, any of which may be absent (null).
//
// Keyed form: "dayOfWeek", "icon", "condition", "precipitationRaw", "humidity", "windSpeed",
// "windDirection" (precipitationProbability is not stored). A subclass writes these first.
#pragma once

#include "platform/base/Codable.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace km {
class KeyedArchiver;
class KeyedUnarchiver;
}

class NimbraWeatherOneDayData : public km::Codable {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NimbraWeatherOneDayData");

    NimbraWeatherOneDayData() = default;
    ~NimbraWeatherOneDayData() override = default;

    // Abbreviated weekday name ("EEE") of the record's day.
    const QString &dayOfWeek() const { return m_dayOfWeek; }
    void setDayOfWeek(const QString &v) { m_dayOfWeek = v; }
    // One glyph of the weather icon font.
    const QString &icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    const QString &condition() const { return m_condition; }
    void setCondition(const QString &v) { m_condition = v; }
    // A percentage without the sign, an amount with " mm", or the service's own number text.
    const QString &precipitationRaw() const { return m_precipitationRaw; }
    void setPrecipitationRaw(const QString &v) { m_precipitationRaw = v; }
    const QString &precipitationProbability() const { return m_precipitationProbability; }
    void setPrecipitationProbability(const QString &v) { m_precipitationProbability = v; }
    const QString &humidity() const { return m_humidity; }
    void setHumidity(const QString &v) { m_humidity = v; }
    const QString &windSpeed() const { return m_windSpeed; }
    void setWindSpeed(const QString &v) { m_windSpeed = v; }
    const QString &windDirection() const { return m_windDirection; }
    void setWindDirection(const QString &v) { m_windDirection = v; }

    // "--%" without a raw value, the raw value when it holds "mm", else the raw value and "%".
    QString precipitation() const;

    // A multi-line text for log lines.
    virtual QString description() const;

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::shared_ptr<NimbraWeatherOneDayData> initWithCoder(km::KeyedUnarchiver &coder);

protected:
    // The six fields every description starts with, each followed by ",\r".
    QString descriptionOfCommonFields() const;
    void decodeCommonFields(km::KeyedUnarchiver &coder);

private:
    QString m_dayOfWeek;
    QString m_icon;
    QString m_condition;
    QString m_precipitationRaw;
    QString m_precipitationProbability;
    QString m_humidity;
    QString m_windSpeed;
    QString m_windDirection;
};

// "%@" of a text: the text, or "(null)" when absent (log lines only).
QString nimbra_describe(const QString &text);
