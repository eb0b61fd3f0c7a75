/*
 * Keeps a cached status in step with QNetworkInformation and emits statusChanged when the mapped
 * value differs. The constructor loads the backend, reads the first status without a signal, then
 * follows the changes. If loading fails, nothing is connected and the status stays at its initial
 * Online.
 */
#include "platform/systemevents/NetworkReachability.h"

#include "platform/base/Log.h"

#include <QNetworkInformation>

namespace km::sysevents {
namespace {

Reachability::Status fromQt(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Unknown: return Reachability::Status::Unknown;
    case QNetworkInformation::Reachability::Disconnected: return Reachability::Status::Disconnected;
    case QNetworkInformation::Reachability::Local: return Reachability::Status::Local;
    case QNetworkInformation::Reachability::Site: return Reachability::Status::Site;
    case QNetworkInformation::Reachability::Online: return Reachability::Status::Online;
    }
    return Reachability::Status::Unknown;
}

} // namespace

NetworkReachability::NetworkReachability(QObject *parent) : Reachability(parent)
{
    // The load has to come first, as instance() returns null until a backend is loaded.
    if (!QNetworkInformation::loadBackendByName(kBackend) || !QNetworkInformation::instance()) {
        KM_LOG_INFO(QStringLiteral("[Reachability] no %1 network information: the network counts as online").arg(kBackend));
        return;
    }
    m_hasBackend = true;
    QNetworkInformation *info = QNetworkInformation::instance();
    m_status = fromQt(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
        const Status status = fromQt(r);
        // A notice that maps to the stored status ends here, so listeners only hear real changes.
        if (status == m_status)
            return;
        m_status = status;
        KM_LOG_INFO(QStringLiteral("[Reachability] %1").arg(statusText(status)));
        Q_EMIT statusChanged(status);
    });
}

} // namespace km::sysevents
