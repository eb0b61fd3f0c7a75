/*
 * Fills in logind's idle/block request and passes it to InhibitorLock::take, which makes the call
 * and reports errors.
 */
#include "platform/systemevents/IdleInhibitor.h"

#include "platform/systemevents/Login1.h"

namespace km::sysevents {

InhibitorLock IdleInhibitor::take(const QString &why, km::Error *error, const QDBusConnection &bus)
{
    return InhibitorLock::take(bus, {QStringLiteral("idle"), login1::kWho, why, QStringLiteral("block")}, error);
}

} // namespace km::sysevents
