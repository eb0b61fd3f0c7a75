// Messages only the helper answers (interface <main id>.Helper), on top of the basic ones.
#pragma once

#include "link/AlmanderBasicXPCProtocol.h"

// An implementer has to supply the inherited basic messages as well, since both sets are pure
// virtual.
class AlmanderHelperXPCProtocol : public AlmanderBasicXPCProtocol {
public:
    virtual void xpc_removeScheduledNotificationWithAlarmIdentifier(const QString &identifier) = 0;
    virtual void xpc_refreshHelperPreferences() = 0;
    virtual void xpc_ResetAlarms() = 0;
    // Three flags of the same type: the order must match the one in which the D-Bus arguments are
    // unpacked.
    virtual void xpc_resetAlarmsWithKillAllFuturePurgeOldAlarmsRecreateUpcomingAlarms(
        bool killAllFuture, bool purgeOldAlarms, bool recreateUpcomingAlarms) = 0;
    virtual void xpc_resetEKAlarms() = 0;
    virtual void xpc_syncAccountWithObjectURIBehavior(const QString &objectURI, uint behavior) = 0;
    virtual void xpc_syncAllAccountsWithBehavior(uint behavior) = 0;
    virtual void xpc_syncSubscribedCalendars() = 0;
    virtual void xpc_updateAutoSyncWithMinutes(int minutes) = 0;
    // The closure has to run before the call returns, because the reply is built straight
    // afterwards.
    virtual void xpc_isSynchingWithClosure(std::function<void(bool)> closure) = 0;
    virtual void xpc_evernoteAuthenticateStateChange() = 0;
};
