/*
 * Follows logind's owner on the bus and its PrepareForSleep signal, and keeps a sleep delay lock
 * while the machine is awake. Going to sleep posts the notice and then releases the lock; waking
 * posts its notice and requests a new one. The lock arrives asynchronously, so m_taking, m_asleep
 * and the owner generation decide whether a request is sent and whether its answer is kept. A
 * change of owner resets all of this state.
 */
#include "platform/systemevents/SleepWake.h"

#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/systemevents/Login1.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace km::sysevents {

SleepWake::SleepWake(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        KM_LOG_WARN(QStringLiteral("[SleepWake] no system bus: no sleep or wake notices and no inhibitors"));
        return;
    }
    // True from here on even if logind is absent, since the watcher reports it when it appears.
    m_listening = true;
    auto *watcher = new QDBusServiceWatcher(login1::kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &SleepWake::ownerChanged);
    // No sender in the match: the sender is checked here against the tracked owner.
    m_bus.connect(QString(), login1::kPath, login1::kManagerInterface, login1::kPrepareForSleep, this,
                  SLOT(prepareForSleep(bool, QDBusMessage)));
    // Asked only after the watcher is in place, so that an owner appearing in between is not
    // missed.
    if (QDBusConnectionInterface *daemon = m_bus.interface()) {
        const QDBusReply<QString> owner = daemon->serviceOwner(login1::kService);
        if (owner.isValid())
            m_owner = owner.value();
    }
    if (m_owner.isEmpty())
        KM_LOG_WARN(QStringLiteral("[SleepWake] logind is not on the system bus; waiting for it"));
    else
        takeDelayLock();
}

SleepWake::~SleepWake() = default;

void SleepWake::ownerChanged(const QString &, const QString &, const QString &newOwner)
{
    // The watcher can report the owner the constructor has already read; handling it again would
    // drop a good lock.
    if (newOwner == m_owner)
        return;
    // A new logind knows nothing of the old one's locks.
    KM_LOG_INFO(QStringLiteral("[SleepWake] logind is now %1").arg(newOwner.isEmpty() ? QStringLiteral("gone") : newOwner));
    m_owner = newOwner;
    // Makes the answer to a request sent to the old owner stale, which is why m_taking can be
    // cleared below without waiting for it.
    ++m_ownerGeneration;
    m_delay.release();
    m_taking = false;
    m_asleep = false;
    if (!m_owner.isEmpty())
        takeDelayLock();
}

void SleepWake::prepareForSleep(bool start, const QDBusMessage &message)
{
    // The match accepts any sender, so this comparison with the owner's unique name is what keeps
    // other bus clients from triggering a sleep or wake.
    if (m_owner.isEmpty() || message.service() != m_owner) {
        KM_LOG_WARN(QStringLiteral("[SleepWake] PrepareForSleep from %1 ignored: logind is %2")
                        .arg(message.service(), m_owner.isEmpty() ? QStringLiteral("absent") : m_owner));
        return;
    }
    auto &center = km::NotificationCenter::defaultCenter();
    if (start) {
        if (m_asleep)
            return;
        // Set before posting, so a lock that arrives from now on is dropped rather than stored.
        m_asleep = true;
        KM_LOG_INFO(QStringLiteral("[SleepWake] will sleep"));
        // Must come before the release: the delay lock is what gives the observers time to run
        // before the machine sleeps.
        center.post(kWillSleepNotification);
        m_delay.release();
        return;
    }
    // Has to be cleared before takeDelayLock(), which does nothing while asleep.
    m_asleep = false;
    KM_LOG_INFO(QStringLiteral("[SleepWake] did wake"));
    center.post(kDidWakeNotification);
    takeDelayLock();
}

void SleepWake::takeDelayLock()
{
    // At most one lock is held or requested at a time. If the machine wakes while a request is
    // still under way, no second one is sent and the first answer is kept.
    if (m_delay.isHeld() || m_taking || m_asleep)
        return;
    m_taking = true;
    const quint64 generation = m_ownerGeneration;
    InhibitorLock::takeAsync(m_bus,
                             {QStringLiteral("sleep"), login1::kWho,
                              QStringLiteral("Almander stops its running sync before the machine sleeps"),
                              QStringLiteral("delay")},
                             this, [this, generation](InhibitorLock lock, const km::Error &error) {
                                 if (generation != m_ownerGeneration)
                                     return; // logind changed meanwhile: the lock closes here
                                 m_taking = false;
                                 if (error) {
                                     KM_LOG_WARN(QStringLiteral("[SleepWake] no sleep delay: %1").arg(error.toString()));
                                     return;
                                 }
                                 // Went to sleep before the answer came: the lock must not hold the sleep up.
                                 if (!m_asleep)
                                     m_delay = std::move(lock);
                             });
}

} // namespace km::sysevents
