// The system's network status, from QNetworkInformation's NetworkManager backend. Without that
// backend (no NetworkManager, no system bus) the network counts as online, said in one log line.
#pragma once

#include "platform/systemevents/Reachability.h"

namespace km::sysevents {

class NetworkReachability : public Reachability {
    Q_OBJECT
public:
    static inline const QString kBackend = QStringLiteral("networkmanager");

    // Main thread.
    explicit NetworkReachability(QObject *parent = nullptr);

    Status status() const override { return m_status; }
    bool hasBackend() const { return m_hasBackend; }

private:
    Status m_status = Status::Online;
    bool m_hasBackend = false;
};

} // namespace km::sysevents
