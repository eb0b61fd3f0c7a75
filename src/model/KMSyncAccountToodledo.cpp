#include "model/KMSyncAccountToodledo.h"

#include "model/KMAbstractSyncInfo.h"

QStringList KMSyncAccountToodledo::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalTask"), QStringLiteral("KMCalNote"),
                                     QStringLiteral("KMProject"), QStringLiteral("KMContext")};
    return classes;
}

km::ostore::ObjectRef<KMAbstractSyncInfo>
KMSyncAccountToodledo::addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item, int needsSync)
{
    if (item && item->isKindOfEntity(u"KMCalNote") &&
        (!value(u"syncNotes").toBool() || item->value(u"isVoiceNote").toBool()))
        return nullptr;
    return KMSyncAccount::addSyncInfoForObjectNeedsSync(item, needsSync);
}
