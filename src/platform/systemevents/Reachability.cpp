/*
 * Chooses the monitor the program uses and implements the one backed by the system. shared()
 * prefers the monitor given to setShared and otherwise creates the system's on first call. That
 * one copies the state of QNetworkInformation into its own status and signals each change of it.
 */
#include "platform/systemevents/Reachability.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

namespace km::sysevents {
namespace {
// Both pointers turn null when their object is destroyed, so shared() does not return a dangling
// monitor.
QPointer<Reachability> g_set;
QPointer<Reachability> g_system;

Reachability::Status fromQt(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Unknown: return Reachability::Status::Unknown;
    case QNetworkInformation::Reachability::Disconnected: return Reachability::Status::Disconnected;
    case QNetworkInformation::Reachability::Local: return Reachability::Status::Local;
    case QNetworkInformation::Reachability::Site: return Reachability::Status::Site;
    case QNetworkInformation::Reachability::Online: return Reachability::Status::Online;
    }
    // Reached only by a value outside the listed ones.
    return Reachability::Status::Unknown;
}

} // namespace

QString Reachability::statusText(Status status)
{
    switch (status) {
    case Status::Unknown: return QStringLiteral("unknown");
    case Status::Disconnected: return QStringLiteral("disconnected");
    case Status::Local: return QStringLiteral("local");
    case Status::Site: return QStringLiteral("site");
    case Status::Online: return QStringLiteral("online");
    }
    return QStringLiteral("unknown");
}

Reachability *Reachability::shared()
{
    if (g_set)
        return g_set;
    // The application object is the parent and deletes the monitor, so it should exist before the
    // first call.
    if (!g_system)
        g_system = new NetworkReachability(QCoreApplication::instance());
    return g_system;
}

// Existing connections stay with the monitor they were made on, and no signal is emitted for the
// switch.
void Reachability::setShared(Reachability *reachability)
{
    g_set = reachability;
}

NetworkReachability::NetworkReachability(QObject *parent) : Reachability(parent)
{
    if (!QNetworkInformation::loadBackendByName(kBackend) || !QNetworkInformation::instance()) {
        KM_LOG_INFO(QStringLiteral("[Reachability] no %1 network information: the network counts as online").arg(kBackend));
        return;
    }
    m_hasBackend = true;
    QNetworkInformation *info = QNetworkInformation::instance();
    m_status = fromQt(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
        const Status status = fromQt(r);
        if (status == m_status)
            return;
        // Stored before the signal, so a listener that calls status() sees the new value.
        m_status = status;
        KM_LOG_INFO(QStringLiteral("[Reachability] %1").arg(statusText(status)));
        Q_EMIT statusChanged(status);
    });
}

} // namespace km::sysevents
