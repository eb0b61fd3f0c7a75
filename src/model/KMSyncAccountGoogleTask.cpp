#include "model/KMSyncAccountGoogleTask.h"

QStringList KMSyncAccountGoogleTask::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalTask"), QStringLiteral("KMProject")};
    return classes;
}
