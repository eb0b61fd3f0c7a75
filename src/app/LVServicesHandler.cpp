/*
 * Writes a debug line naming the provider; a null handler is ignored without one.
 */
#include "app/LVServicesHandler.h"

#include "platform/base/Log.h"

void LVServicesHandler::registerServicesProvider(LVServicesHandler *handler, const QString &name)
{
    if (handler)
        KM_LOG_DEBUG(QStringLiteral("[LVServicesHandler] no services menu on this desktop: provider %1 not registered").arg(name));
}
