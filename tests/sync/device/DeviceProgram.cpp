/*
 * Sets up the process around one device run and takes it down again. The constructor prepares
 * folders and environment, creates the application, then registers the fakes and the store's
 * opening steps. The device's own work comes between that and finish(), which drains queued work
 * and resets the store. Results leave through deviceOut one line at a time.
 */
#include "DeviceProgram.h"

#include "model/KMDataModel.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace km::test {

void deviceOut(const QString &line)
{
    // puts adds the newline itself, so the line is passed without one.
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

void deviceOutSorted(QStringList lines)
{
    lines.sort();
    for (const QString &line : std::as_const(lines))
        deviceOut(line);
}

DeviceProgram::Homes::Homes(const QString &dir, std::initializer_list<const char *> extraDirs)
{
    QDir().mkpath(dir + QStringLiteral("/container"));
    for (const char *sub : {"data", "config", "cache"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    for (const char *sub : extraDirs)
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(dir + QStringLiteral("/container")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir + QStringLiteral("/cache")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Members are built in declaration order, so m_homes has set the environment before QApplication
// starts and can read it. argv[1] must therefore be present on entry.
DeviceProgram::DeviceProgram(int &argc, char **argv, std::initializer_list<const char *> extraDirs)
    : m_homes(QString::fromLocal8Bit(argv[1]), extraDirs)
    , m_app(argc, argv)
{
    // The registrations point at members, so this object must outlive every use of the store.
    km::store::IEventKitBridge::setRegistered(&m_eventKit);
    km::store::ISyncAccountServices::setRegistered(&m_syncAccounts);
    km::store::IAlarmRecords::setRegistered(&m_alarmRecords);
    km::store::IRemoteLink::setRegistered(&m_remoteLink);
    KMCalCalendarStore::OpeningSteps steps = KMCalCalendarStore::defaultOpeningSteps();
    steps.registerEntityClasses = [] { KMDataModel::registerEntityClasses(); };
    // With no initial data steps, opening a store adds no starting records through them.
    steps.initialDataSteps.clear();
    KMCalCalendarStore::setOpeningSteps(std::move(steps));
}

int DeviceProgram::finish(int status, const std::function<void()> &beforeReset)
{
    // A hop may post events and an event may queue hops, so both are drained in turn, for five
    // passes at most.
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents();
    }
    if (beforeReset)
        beforeReset();
    KMCalCalendarStore::resetForTesting();
    return status;
}

} // namespace km::test
