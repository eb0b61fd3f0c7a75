#include "app/SingleInstance.h"

#include "link/NSBundleAlmanderHelper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLockFile>

namespace km::app {

SingleInstance::SingleInstance(const QString &containerPath) : m_containerPath(containerPath) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_sessionBus = bus.isConnected() && bus.interface();
    if (m_sessionBus && bus.interface()->isServiceRegistered(getAlmanderHelperBundleID()).value()) {
        m_reason = QStringLiteral("another AlmanderHelper owns the bus name %1").arg(getAlmanderHelperBundleID());
        return false;
    }
    if (!QDir().mkpath(m_containerPath)) {
        m_reason = QStringLiteral("cannot create the container %1").arg(m_containerPath);
        return false;
    }
    m_lock = std::make_unique<QLockFile>(QDir(m_containerPath).filePath(QStringLiteral("AlmanderHelper.lock")));
    // A lock left by a helper that died is taken over (QLockFile checks the owner's process).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_reason = m_lock->error() == QLockFile::LockFailedError
                       ? QStringLiteral("another AlmanderHelper uses the container %1").arg(m_containerPath)
                       : QStringLiteral("cannot write the lock file in %1").arg(m_containerPath);
        m_lock.reset();
        return false;
    }
    return true;
}

} // namespace km::app
