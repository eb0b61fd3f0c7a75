#include "platform/systemevents/Reachability.h"

#include "platform/systemevents/NetworkReachability.h"

#include <QCoreApplication>
#include <QPointer>

namespace km::sysevents {
namespace {
QPointer<Reachability> g_set;
QPointer<Reachability> g_system;
} // namespace

QString Reachability::statusText(Status status)
{
    switch (status) {
    case Status::Unknown: return QStringLiteral("unknown");
    case Status::Disconnected: return QStringLiteral("disconnected");
    case Status::Local: return QStringLiteral("local");
    case Status::Site: return QStringLiteral("site");
    case Status::Online: return QStringLiteral("online");
    }
    return QStringLiteral("unknown");
}

Reachability *Reachability::shared()
{
    if (g_set)
        return g_set;
    if (!g_system)
        g_system = new NetworkReachability(QCoreApplication::instance());
    return g_system;
}

void Reachability::setShared(Reachability *reachability)
{
    g_set = reachability;
}

} // namespace km::sysevents
