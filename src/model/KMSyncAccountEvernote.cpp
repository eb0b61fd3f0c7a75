#include "model/KMSyncAccountEvernote.h"

QStringList KMSyncAccountEvernote::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalNote"), QStringLiteral("KMCalAttachmentInfo"),
                                     QStringLiteral("KMTag"), QStringLiteral("KMProject")};
    return classes;
}
