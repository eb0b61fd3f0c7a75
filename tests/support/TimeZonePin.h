// Pins the default time zone (through the setting "KMTimeZoneSupport") and the locale for the
// lifetime of the object, and resets every date cache so the pinned values take effect at once.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace km::test {

class TimeZonePin {
public:
    explicit TimeZonePin(const QString &zoneName = QString(), const QString &locale = QStringLiteral("en_US"));
    ~TimeZonePin();
    TimeZonePin(const TimeZonePin &) = delete;
    TimeZonePin &operator=(const TimeZonePin &) = delete;

    // Writes "KMTimeZoneSupport" and applies it as a time-zone change does (resetDateTimeCaches).
    void setZone(const QString &zoneName);
    void setLocale(const QString &locale);
    // Any other setting the date code reads (work hours).
    void setSetting(const QString &key, const QVariant &value);

private:
    QLocale m_savedLocale;
};

// Drops every process-wide date cache (zone state, calendar, 24-hour state, formatters, zone list).
void resetDateCaches();

} // namespace km::test
