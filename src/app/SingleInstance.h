// One helper per user session and per container: the helper's bus name must be free, and a lock
// file in the container must be ours.
#pragma once

#include <QString>

namespace km::app {

class SingleInstance {
public:
    explicit SingleInstance(const QString &containerPath);
    ~SingleInstance();

    // True when no other helper runs (the lock is then held until destruction). Otherwise
    // reason() says why.
    bool acquire();
    QString reason() const { return m_reason; }
    // Whether a session bus was reachable during acquire().
    bool sessionBusAvailable() const { return m_sessionBus; }

private:
    QString m_containerPath;
    QString m_reason;
    bool m_sessionBus = false;
    int m_lockFd = -1; // holds the lock file's flock(2)
};

} // namespace km::app
