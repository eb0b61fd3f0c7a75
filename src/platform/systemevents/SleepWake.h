// Sleep and wake of the machine, from logind on the system bus. While running, the program holds a
// "sleep" delay inhibitor; logind's PrepareForSleep(true) posts "NSWorkspaceWillSleepNotification"
// and, once its observers have returned, releases the lock so the sleep goes on; PrepareForSleep
// (false) posts "NSWorkspaceDidWakeNotification" and takes a new lock. Both are posted on the
// default notification centre on the main thread, no object. Will-sleep observers only cancel
// work; they never wait for it (logind's delay is a few seconds).
//
// This is the program's one listener to logind. Signals are taken only from the current owner
// of org.freedesktop.login1; others are ignored. Without a system bus: one warning, no lock and no
// notices.
#pragma once

#include "platform/systemevents/InhibitorLock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace km::sysevents {

class SleepWake : public QObject {
    Q_OBJECT
public:
    static inline const QString kWillSleepNotification = QStringLiteral("NSWorkspaceWillSleepNotification");
    static inline const QString kDidWakeNotification = QStringLiteral("NSWorkspaceDidWakeNotification");

    // Main thread.
    explicit SleepWake(const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~SleepWake() override;

    bool isListening() const { return m_listening; }
    bool holdsDelayLock() const { return m_delay.isHeld(); }
    bool isAsleep() const { return m_asleep; }
    // The unique name of logind's manager as last seen (empty: none).
    const QString &login1Owner() const { return m_owner; }

private Q_SLOTS:
    void prepareForSleep(bool start, const QDBusMessage &message);
    void ownerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    void takeDelayLock();

    QDBusConnection m_bus;
    bool m_listening = false;
    QString m_owner;
    InhibitorLock m_delay;
    bool m_taking = false;
    bool m_asleep = false;
    // Counts owners, so that a reply for an owner that has gone is dropped.
    quint64 m_ownerGeneration = 0;
};

} // namespace km::sysevents
