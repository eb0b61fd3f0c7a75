#include "weather/GeoClueLocationProvider.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClient = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocation = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// GeoClue's accuracy levels: city (4) for a kilometre or more, else neighbourhood (5).
uint accuracyLevel(double metres)
{
    return metres >= 1000 ? 4u : 5u;
}

} // namespace

std::shared_ptr<WeatherLocationProvider> GeoClueLocationProvider::create()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    const bool registered = bus.interface()->isServiceRegistered(kService);
    bool activatable = false;
    if (!registered) {
        const QDBusReply<QStringList> names = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        activatable = names.isValid() && names.value().contains(kService);
    }
    if (!registered && !activatable) {
        KM_LOG_INFO(QStringLiteral("Weather: no location service (GeoClue2 is not on the system bus)"));
        return nullptr;
    }
    return std::shared_ptr<WeatherLocationProvider>(new GeoClueLocationProvider(bus));
}

void GeoClueLocationProvider::fail(const QString &dbusError, const QString &message)
{
    const bool denied = dbusError == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    if (denied)
        m_status = Denied;
    KM_LOG_ERROR(QStringLiteral("Weather: location service failed: %1 %2").arg(dbusError, message));
    if (m_delegate)
        m_delegate->locationManagerDidFailWithError(
            *this, km::Error::make(kErrorDomain, denied ? Denied_ : LocationUnknown, message));
}

void GeoClueLocationProvider::withClient(const std::function<void()> &then)
{
    if (!m_clientPath.isEmpty()) {
        then();
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetClient"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, then](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            fail(reply.error().name(), reply.error().message());
            return;
        }
        m_clientPath = reply.value().path();
        then();
    });
}

void GeoClueLocationProvider::configureAndStart()
{
    auto set = [this](const QString &name, const QVariant &value) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, m_clientPath, kProperties, QStringLiteral("Set"));
        m << kClient << name << QVariant::fromValue(QDBusVariant(value));
        m_bus.asyncCall(m);
    };
    set(QStringLiteral("DesktopId"), QCoreApplication::applicationName().isEmpty() ? QStringLiteral("AlmanderHelper")
                                                                                 : QCoreApplication::applicationName());
    set(QStringLiteral("DistanceThreshold"), QVariant::fromValue(uint(qMax(0.0, m_distance))));
    set(QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(accuracyLevel(m_accuracy)));
    if (!m_connected)
        m_connected = m_bus.connect(kService, m_clientPath, kClient, QStringLiteral("LocationUpdated"), this,
                                    SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    const QDBusMessage start = QDBusMessage::createMethodCall(kService, m_clientPath, kClient, QStringLiteral("Start"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(start), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            fail(reply.error().name(), reply.error().message());
            return;
        }
        if (m_status != AuthorizedAlways) {
            m_status = AuthorizedAlways;
            if (m_delegate)
                m_delegate->locationManagerDidChangeAuthorizationStatus(*this, m_status);
        }
    });
}

void GeoClueLocationProvider::startUpdatingLocation()
{
    if (m_wanted)
        return;
    m_wanted = true;
    withClient([this] {
        if (m_wanted)
            configureAndStart();
    });
}

void GeoClueLocationProvider::stopUpdatingLocation()
{
    m_wanted = false;
    if (m_clientPath.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_clientPath, kClient, QStringLiteral("Stop")));
}

void GeoClueLocationProvider::onLocationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newPath)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, newPath.path(), kProperties, QStringLiteral("GetAll"));
    get << kLocation;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError() || !m_delegate)
            return;
        const QVariantMap p = reply.value();
        bool okLat = false, okLon = false;
        PlaceLocation fix;
        fix.latitude = p.value(QStringLiteral("Latitude")).toDouble(&okLat);
        fix.longitude = p.value(QStringLiteral("Longitude")).toDouble(&okLon);
        fix.horizontalAccuracy = p.value(QStringLiteral("Accuracy"), -1.0).toDouble();
        if (!okLat || !okLon || fix.latitude < -90 || fix.latitude > 90 || fix.longitude < -180 || fix.longitude > 180)
            return;
        // GeoClue stamps a fix as (seconds, microseconds) since the Unix epoch; the time of arrival
        // stands in when the stamp cannot be read.
        fix.timestamp = km::Date::now();
        const QVariant stamp = p.value(QStringLiteral("Timestamp"));
        if (stamp.canConvert<QDBusArgument>()) {
            const QDBusArgument arg = stamp.value<QDBusArgument>();
            quint64 secs = 0, usecs = 0;
            arg.beginStructure();
            arg >> secs >> usecs;
            arg.endStructure();
            if (secs > 0)
                fix.timestamp = km::Date::fromUnixTime(double(secs) + double(usecs) / 1e6);
        }
        m_delegate->locationManagerDidUpdateLocations(*this, {fix});
    });
}
