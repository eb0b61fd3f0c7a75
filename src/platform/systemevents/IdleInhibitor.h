// Keeps the machine from idle sleep while work runs (a sync): logind's "idle" inhibitor in block
// mode, who "Almander". The returned lock holds until it is released or destroyed.
//
//   km::Error error;
//   InhibitorLock lock = IdleInhibitor::take(QStringLiteral("Almander is Syncing"), &error);
//   if (error) KM_LOG_WARN(error.toString());
#pragma once

#include "platform/systemevents/InhibitorLock.h"

namespace km::sysevents {

class IdleInhibitor {
public:
    // Without a system bus: no lock and no error (the start-up said so once). A refusal: no lock and
    // the error. Any thread; waits a few seconds at most.
    static InhibitorLock take(const QString &why, km::Error *error = nullptr,
                              const QDBusConnection &bus = QDBusConnection::systemBus());
};

} // namespace km::sysevents
