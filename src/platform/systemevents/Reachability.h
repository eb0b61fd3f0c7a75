// Whether the network can be reached, and a signal when that changes (main thread). The program's
// monitor is the system's (NetworkReachability, below) unless start-up or a test sets another.
//
//   auto *r = km::sysevents::Reachability::shared();
//   QObject::connect(r, &Reachability::statusChanged, this, [](Reachability::Status s) { ... });
#pragma once

#include <QObject>
#include <QString>

namespace km::sysevents {

class Reachability : public QObject {
    Q_OBJECT
public:
    enum class Status { Unknown, Disconnected, Local, Site, Online };
    Q_ENUM(Status)

    using QObject::QObject;

    virtual Status status() const = 0;
    // Reachable by any means: a local, site or global connection.
    static bool isReachable(Status status) { return status >= Status::Local; }
    bool isReachable() const { return isReachable(status()); }
    // "unknown", "disconnected", "local", "site", "online" (for logs).
    static QString statusText(Status status);

    // The monitor set last, else the system's, made on first use. Main thread.
    static Reachability *shared();
    // Not owned; nullptr goes back to the system's.
    static void setShared(Reachability *reachability);

Q_SIGNALS:
    void statusChanged(km::sysevents::Reachability::Status status);
};

// The system's network status, from QNetworkInformation's NetworkManager backend. Without that
// backend (no NetworkManager, no system bus) the network counts as online, said in one log line.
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
