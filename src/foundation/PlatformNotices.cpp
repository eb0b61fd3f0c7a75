/*
 * Gathers change signals from a folder watcher, the system bus, a timer descriptor, the
 * application's events and a one-shot day timer, and posts a notice for each real change. Both
 * zone signals end in checkTimeZoneFile, whose stored identity lets two signals for one change
 * post once. Zone and clock changes also rearm the day timer, since both move the next midnight
 * relative to now.
 */
#include "foundation/PlatformNotices.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace km {
namespace {

void postNotice(const QString &name)
{
    KM_LOG_INFO(QStringLiteral("[PlatformNotices] %1").arg(name));
    km::NotificationCenter::defaultCenter().post(name);
}

} // namespace

PlatformNotices::PlatformNotices(const Options &options, QObject *parent) : QObject(parent), m_options(options)
{
    // Taken before any watch is set up, so later checks have a baseline and starting posts no zone
    // notice.
    m_zoneIdentity = zoneFileIdentity();
    // The zone file is replaced by rename or a new symlink, so its folder is what can be watched.
    m_watcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(m_options.localtimePath).absolutePath();
    if (!m_watcher->addPath(folder))
        KM_LOG_WARN(QStringLiteral("[PlatformNotices] cannot watch %1").arg(folder));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &PlatformNotices::checkTimeZoneFile);

    if (m_options.useSystemBus) {
        QDBusConnection system = QDBusConnection::systemBus();
        if (system.isConnected())
            system.connect(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                           SLOT(checkTimeZoneFile()));
    }
    if (m_options.watchClock)
        armClockWatch();

    // Without an application object there is nothing to filter, and no locale notices are posted.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);

    m_dayTimer = new QTimer(this);
    m_dayTimer->setSingleShot(true);
    // Qt's coarse timers may be off by about 5 percent, which over a full day is more than an
    // hour.
    m_dayTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dayTimer, &QTimer::timeout, this, &PlatformNotices::dayTimerFired);
    rearmDayChange();
}

PlatformNotices::~PlatformNotices()
{
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

// Steps by calendar day instead of adding 86400 seconds, because a day with a clock shift can last
// 23 or 25 hours.
double PlatformNotices::nextDayStart(const km::TimeZone &zone, double t)
{
    const double start = km::zonecal::startOfDay(zone, t);
    double next = km::zonecal::startOfDay(zone, km::zonecal::addDays(zone, start, 1));
    // A day the zone skips entirely (Apia, 30 December 2011) can map back onto this one.
    if (next <= t)
        next = km::zonecal::startOfDay(zone, start + km::zonecal::dayLength(zone, t) + 1);
    return next;
}

void PlatformNotices::rearmDayChange()
{
    const double now = km::Date::now().seconds();
    m_nextDayChange = nextDayStart(cachedDefaultTimeZone(), now);
    // The upper bound of two days is 172,800,000 ms, which fits an int. The lower bound turns a
    // moment already past into an immediate timeout.
    const double ms = std::clamp((m_nextDayChange - now) * 1000.0, 0.0, 86400.0 * 2 * 1000.0);
    // The cast drops the fraction and the added 1 makes up for it: 1500.7 ms waits 1501, not 1500,
    // so the timer aims just past midnight.
    m_dayTimer->start(static_cast<int>(ms) + 1);
}

void PlatformNotices::dayTimerFired()
{
    const double now = km::Date::now().seconds();
    // Up to a millisecond early still counts as midnight. Anything earlier rearms without posting.
    if (now + 0.001 < m_nextDayChange) {
        // The timer ran early (coarse timers, clock moved): wait for the rest.
        rearmDayChange();
        return;
    }
    postNotice(kDayChanged);
    rearmDayChange();
}

bool PlatformNotices::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events meant for other objects, so without the
    // watched test a widget's own LocaleChange would post too. The event is passed on, not
    // consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
        postNotice(kLocaleChanged);
    return QObject::eventFilter(watched, event);
}

// Joins the link target with a SHA-256 of at most the first 1 MiB of the file, so both a link to
// another name and new contents under the same name count as a change. If the file can't be
// opened, only the link target remains.
QByteArray PlatformNotices::zoneFileIdentity() const
{
    const QFileInfo info(m_options.localtimePath);
    QByteArray identity = info.symLinkTarget().toUtf8();
    QFile f(m_options.localtimePath);
    if (f.open(QIODevice::ReadOnly))
        identity += '\n' + QCryptographicHash::hash(f.read(1 << 20), QCryptographicHash::Sha256);
    return identity;
}

void PlatformNotices::checkTimeZoneFile()
{
    const QByteArray identity = zoneFileIdentity();
    if (identity == m_zoneIdentity)
        return;
    // Stored before posting, so a check made by an observer during the post finds no difference.
    m_zoneIdentity = identity;
    postNotice(kTimeZoneChanged);
    rearmDayChange();
}

// Runs at start and after each firing. The descriptor and its notifier are made once; later calls
// only set the expiry again. On failure the program runs on without clock notices.
void PlatformNotices::armClockWatch()
{
    if (m_clockFd < 0) {
        m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_clockFd < 0) {
            KM_LOG_WARN(QStringLiteral("[PlatformNotices] no clock-change watch: timerfd_create failed (%1)").arg(errno));
            return;
        }
        m_clockNotifier = new QSocketNotifier(m_clockFd, QSocketNotifier::Read, this);
        connect(m_clockNotifier, &QSocketNotifier::activated, this, &PlatformNotices::clockFired);
    }
    // An absolute expiry far ahead that is cancelled whenever the wall clock is set.
    itimerspec farFuture{};
    farFuture.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    if (::timerfd_settime(m_clockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farFuture, nullptr) != 0)
        KM_LOG_WARN(QStringLiteral("[PlatformNotices] clock-change watch not armed (%1)").arg(errno));
}

void PlatformNotices::clockFired()
{
    quint64 expirations = 0;
    const ssize_t n = ::read(m_clockFd, &expirations, sizeof expirations);
    // Setting the wall clock makes the read fail with ECANCELED, so this error is the signal
    // itself. Other results post nothing.
    if (n < 0 && errno == ECANCELED) {
        postNotice(kClockChanged);
        rearmDayChange();
    }
    armClockWatch();
}

} // namespace km
