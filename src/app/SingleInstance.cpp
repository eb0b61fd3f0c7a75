#include "app/SingleInstance.h"

#include "link/NSBundleAlmanderHelper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace km::app {

SingleInstance::SingleInstance(const QString &containerPath) : m_containerPath(containerPath) {}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock; the file stays for the next start
}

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
    // A kernel lock on the lock file: it goes with its holder, so a helper that died leaves
    // nothing to take over, and taking it writes nothing that must reach the disk. (A helper of
    // an earlier version removes a lock file only once it holds this same lock.)
    const QByteArray path = QFile::encodeName(QDir(m_containerPath).filePath(QStringLiteral("AlmanderHelper.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_reason = QStringLiteral("cannot write the lock file in %1").arg(m_containerPath);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        m_reason = QStringLiteral("another AlmanderHelper uses the container %1").arg(m_containerPath);
        return false;
    }
    m_lockFd = fd;
    // Who holds it, for whoever looks (the lines a lock file of the earlier versions had).
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                              QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // Written over the last holder's lines, then cut to them: emptying the file first would free
    // its block, which some disks make the caller wait for.
    const bool noted = ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) == holder.size() &&
                       ::ftruncate(fd, off_t(holder.size())) == 0;
    Q_UNUSED(noted) // the lock holds either way
    return true;
}

} // namespace km::app
