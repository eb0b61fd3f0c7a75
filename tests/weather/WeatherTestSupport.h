// Fixture of the weather tests: a fresh container, a pinned zone and locale, and a deployment
// configuration naming the service the reports come from.
#pragma once

#include "support/TestContainer.h"
#include "support/TimeZonePin.h"
#include "weather/NimbraWeatherAPI.h"

#include <QJsonValue>
#include <QVariantMap>
#include <memory>

namespace km::test {

class WeatherTest : public ContainerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pins the zone and locale of the test.
    void pin(const QString &zone, const QString &locale);
    // Writes the configuration file (root dictionary with "NimbraWeather" = info), mode 0600, and
    // makes it the process's; the shared downloader is built again at next use.
    QString writeConfiguration(const QVariantMap &info);
    // A configuration choosing the service through "API_NOW", with a key.
    void useService(NimbraWeatherAPI api);

    std::unique_ptr<TimeZonePin> m_pin;
};

// The JSON value of a text (a parse failure fails the test).
QJsonValue json(const char *text);

} // namespace km::test
