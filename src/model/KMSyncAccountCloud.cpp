#include "model/KMSyncAccountCloud.h"

QStringList KMSyncAccountCloud::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalCalendar"),
                                     QStringLiteral("KMContext"),
                                     QStringLiteral("KMTag"),
                                     QStringLiteral("KMSmartGroup"),
                                     QStringLiteral("KMProject"),
                                     QStringLiteral("KMCalTask"),
                                     QStringLiteral("KMCalEvent"),
                                     QStringLiteral("KMCalNote"),
                                     QStringLiteral("KMTemplate"),
                                     QStringLiteral("KMCalTaskTemplate"),
                                     QStringLiteral("KMCalEventTemplate"),
                                     QStringLiteral("KMCalEventException"),
                                     QStringLiteral("KMCalAlarm"),
                                     QStringLiteral("KMCalAttendee"),
                                     QStringLiteral("KMLocation"),
                                     QStringLiteral("KMLocationBookmark"),
                                     QStringLiteral("KMCalAttachmentInfo")};
    return classes;
}
