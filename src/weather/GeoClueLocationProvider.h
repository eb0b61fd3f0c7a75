// The location service over GeoClue2 on the system bus: one client with the program's desktop id,
// city-level accuracy and the controller's distance filter. None when GeoClue is not on the bus.
// A refused client or start comes to the delegate as a denied failure (code 1), other bus errors
// as an unknown location (code 0); fixes come as LocationUpdated signals.
#pragma once

#include "weather/WeatherLocationProvider.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <memory>

class GeoClueLocationProvider : public QObject, public WeatherLocationProvider {
    Q_OBJECT
public:
    // Null when the system bus or the GeoClue2 service is not there.
    static std::shared_ptr<WeatherLocationProvider> create();

    int authorizationStatus() const override { return m_status; }
    void setDelegate(Delegate *delegate) override { m_delegate = delegate; }
    void setDesiredAccuracy(double metres) override { m_accuracy = metres; }
    void setDistanceFilter(double metres) override { m_distance = metres; }
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private slots:
    void onLocationUpdated(const QDBusObjectPath &oldPath, const QDBusObjectPath &newPath);

private:
    explicit GeoClueLocationProvider(const QDBusConnection &bus) : m_bus(bus) {}
    void withClient(const std::function<void()> &then);
    void configureAndStart();
    void fail(const QString &dbusError, const QString &message);

    QDBusConnection m_bus;
    QString m_clientPath;
    Delegate *m_delegate = nullptr;
    int m_status = NotDetermined;
    double m_accuracy = 1000;
    double m_distance = 0;
    bool m_wanted = false;
    bool m_connected = false;
};
