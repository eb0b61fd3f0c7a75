/*
 * Supplies positions from GeoClue over the system bus, and holds the replaceable factory behind
 * PositionSource::create(). start() obtains a client object, subscribes to its updates, sets its
 * properties and sends Start, with replies handled asynchronously. Each LocationUpdated signal
 * leads to a read of the new location's properties, which fills m_last and emits
 * positionUpdated(). m_wanted is what the caller last asked for and m_running what the service has
 * confirmed; the reply handlers compare them, because stop() can come while a call is pending.
 */
#include "editors/PositionSource.h"

#include "platform/base/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// GCLUE_ACCURACY_LEVEL_EXACT: nearby places need the street, not the city.
constexpr uint kAccuracyExact = 8;

// A static inside a function is made on first use, so setFactory() works even from another file's
// static initialiser.
PositionSource::Factory &factory()
{
    static PositionSource::Factory f;
    return f;
}

QDBusMessage clientPropertySet(const QString &path, const QString &name, const QVariant &value)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Set"));
    // The Set call takes a variant as its third argument. Without the QDBusVariant wrapper the
    // value would go out under its own type and not match the method's signature.
    m << kClientInterface << name << QVariant::fromValue(QDBusVariant(value));
    return m;
}

} // namespace

void PositionSource::setFactory(Factory f) { factory() = std::move(f); }

bool PositionSource::hasFactory() { return bool(factory()); }

// Null when no factory is set, so callers must test the result.
std::unique_ptr<PositionSource> PositionSource::create() { return factory() ? factory()() : nullptr; }

GeoCluePositionSource::GeoCluePositionSource(QObject *parent) : PositionSource(parent)
{
    // Without a system bus this is false and start() returns at once.
    m_servicesEnabled = QDBusConnection::systemBus().isConnected();
}

GeoCluePositionSource::~GeoCluePositionSource()
{
    // The Stop call isn't waited for. Replies still pending are dropped, as their watchers are
    // children of this object.
    if (m_running && !m_clientPath.isEmpty())
        QDBusConnection::systemBus().asyncCall(
            QDBusMessage::createMethodCall(kService, m_clientPath, kClientInterface, QStringLiteral("Stop")));
}

// Takes the D-Bus error's name, not its message. A denial is signalled and leaves
// m_servicesEnabled alone, so a later start() may ask again; any other error turns it off and
// further starts do nothing.
void GeoCluePositionSource::refused(const QString &why)
{
    m_wanted = false;
    m_running = false;
    if (why == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        m_authorisation = Authorisation::Denied;
        emit authorisationChanged(m_authorisation);
    } else {
        // No service (or it failed): as if location services were off.
        m_servicesEnabled = false;
    }
    KM_LOG_INFO(QStringLiteral("[GeoCluePositionSource] no position: %1").arg(why));
}

void GeoCluePositionSource::start()
{
    if (!m_servicesEnabled || m_wanted)
        return;
    m_wanted = true;
    // The client is kept after a stop, so a restart skips GetClient and the set-up that follows
    // it.
    if (!m_clientPath.isEmpty()) {
        startClient();
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusPendingCall call =
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetClient")));
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            refused(reply.error().name());
            return;
        }
        m_clientPath = reply.value().path();
        QDBusConnection bus = QDBusConnection::systemBus();
        // Subscribing comes before Start so that the first update isn't missed. The properties
        // must also be set before Start; their replies needn't be awaited, since messages on one
        // connection arrive in the order sent.
        bus.connect(kService, m_clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                    SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        bus.asyncCall(clientPropertySet(m_clientPath, QStringLiteral("DesktopId"), QStringLiteral("AlmanderHelper")));
        bus.asyncCall(clientPropertySet(m_clientPath, QStringLiteral("RequestedAccuracyLevel"), QVariant(kAccuracyExact)));
        // stop() may have been called during the wait; the client is then kept ready but not
        // started.
        if (m_wanted)
            startClient();
    });
}

void GeoCluePositionSource::startClient()
{
    QDBusPendingCall call = QDBusConnection::systemBus().asyncCall(
        QDBusMessage::createMethodCall(kService, m_clientPath, kClientInterface, QStringLiteral("Start")));
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            refused(reply.error().name());
            return;
        }
        m_running = true;
        // A successful Start is the sign that access was granted. The signal is sent on a change,
        // not on every restart.
        if (m_authorisation != Authorisation::Authorized) {
            m_authorisation = Authorisation::Authorized;
            emit authorisationChanged(m_authorisation);
        }
        // A stop() made while Start was pending could send nothing, as m_running was still false.
        // It is repeated now that m_running is set and lets the call through.
        if (!m_wanted)
            stop();
    });
}

void GeoCluePositionSource::stop()
{
    m_wanted = false;
    if (!m_running || m_clientPath.isEmpty())
        return;
    m_running = false;
    QDBusConnection::systemBus().asyncCall(
        QDBusMessage::createMethodCall(kService, m_clientPath, kClientInterface, QStringLiteral("Stop")));
}

// The signal carries the old and the new location's paths, and the new one is read. GetAll fetches
// all its properties in one call, so latitude and longitude belong to the same fix. If the read
// fails, the last position stays.
void GeoCluePositionSource::locationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newPath)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, newPath.path(), kProperties, QStringLiteral("GetAll"));
    m << kLocationInterface;
    QDBusPendingCall call = QDBusConnection::systemBus().asyncCall(m);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError())
            return;
        const QVariantMap props = reply.value();
        bool okLat = false, okLon = false;
        const double lat = props.value(QStringLiteral("Latitude")).toDouble(&okLat);
        const double lon = props.value(QStringLiteral("Longitude")).toDouble(&okLon);
        // The ok flags tell a missing value from a true 0, which is a valid coordinate.
        if (!okLat || !okLon || lat < -90 || lat > 90 || lon < -180 || lon > 180)
            return;
        km::Date when = km::Date::now();
        const QVariant stamp = props.value(QStringLiteral("Timestamp"));
        // The timestamp arrives as a structure of seconds and microseconds: 1700000000 and 250000
        // give 1700000000.25. If it is absent or its seconds are 0, the time of receipt stands.
        if (stamp.canConvert<QDBusArgument>()) {
            const QDBusArgument arg = stamp.value<QDBusArgument>();
            quint64 seconds = 0, micros = 0;
            arg.beginStructure();
            arg >> seconds >> micros;
            arg.endStructure();
            if (seconds > 0)
                when = km::Date::fromUnixTime(double(seconds) + double(micros) / 1e6);
        }
        // Stored before the signal, so that its receivers find the new position.
        m_last = KMDPosition{lat, lon, when};
        emit positionUpdated();
    });
}
