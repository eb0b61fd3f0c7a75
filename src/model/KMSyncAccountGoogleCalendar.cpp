#include "model/KMSyncAccountGoogleCalendar.h"

QStringList KMSyncAccountGoogleCalendar::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalCalendar"), QStringLiteral("KMCalEvent"),
                                     QStringLiteral("KMCalEventException")};
    return classes;
}
