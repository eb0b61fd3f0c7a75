#include "model/KMSyncAccount.h"

#include "model/KMAbstractSyncInfo.h"
#include "foundation/AESCrypt.h"
#include "settings/KMDefaultKeys.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

ManagedObject *KMSyncAccount::syncInfoForObject(const ManagedObject *item) const
{
    if (!item || !item->entity()->relationship(u"syncInfo"))
        return nullptr;
    // A record deleted in this save is gone already (a move removes and adds in one save).
    for (const ObjectRef<> &record : item->toMany(u"syncInfo"))
        if (!record->isDeleted() && record->toOne(u"account") == this)
            return record.get();
    return nullptr;
}

ObjectRef<KMAbstractSyncInfo> KMSyncAccount::addSyncInfoForObjectNeedsSync(ManagedObject *item, int needsSync)
{
    if (!item)
        return nullptr;
    ObjectRef<KMAbstractSyncInfo> record(dynamic_cast<KMAbstractSyncInfo *>(syncInfoForObject(item)));
    if (!record) {
        const QString entity = KMAbstractSyncInfo::syncInfoClassForObject(item);
        if (entity.isEmpty())
            return nullptr;
        record = context()->insert(entity).as<KMAbstractSyncInfo>();
        if (!record)
            return nullptr;
        record->setValue(u"needsSync", true);
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    }
    // The source first, so the cloud account's uid rule sees it.
    record->setToOne(u"sourceObject", item);
    record->setAccount(this);
    record->setValue(u"objectType", item->entity()->name());
    if (needsSync == 1)
        record->setValue(u"needsSync", true);
    else if (needsSync == 0)
        record->setValue(u"needsSync", false);
    if (const auto *r = item->entity()->relationship(u"syncAccounts"); r && r->toMany)
        item->addToMany(u"syncAccounts", this);
    return record;
}

QString KMSyncAccount::storageUIDFor(ManagedObject *record) const
{
    const QVariantMap modified = record->value(u"modifiedValues").toMap();
    const QString previous = modified.value(QStringLiteral("previousCalendarUID")).toString();
    if (!previous.isEmpty())
        return previous;
    const ManagedObject *item = record->toOne(u"sourceObject");
    if (item && item->entity()->relationship(u"calendar")) {
        if (const ManagedObject *calRecord = syncInfoForObject(item->toOne(u"calendar"))) {
            const QString calUid = calRecord->value(u"uid").toString();
            if (!calUid.isEmpty())
                return calUid;
        }
    }
    return record->value(u"uid").toString();
}

QString KMSyncAccount::objectInfoFor(ManagedObject *) const
{
    return QString();
}

QStringList KMSyncAccount::supportedClassType() const
{
    return {};
}

bool KMSyncAccount::supportsNilProject() const
{
    return false;
}

namespace
{

// Empty text is kept as no value; a cipher failure stores nothing rather than the clear text.
QVariant encryptedCredential(const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    const std::optional<QString> encrypted = AES256EncryptWithKey(text, KMDefaultKeys::appSpecificIdentifier());
    return encrypted ? QVariant(*encrypted) : QVariant();
}

} // namespace

void KMSyncAccount::setUsername(const QString &username)
{
    setValue(u"usernameEncrypted", encryptedCredential(username));
}

void KMSyncAccount::setPassword(const QString &password)
{
    setValue(u"passwordEncrypted", encryptedCredential(password));
}

QString KMSyncAccount::titleWithAccountName() const
{
    return value(u"title").toString();
}

QString KMSyncAccount::resourcesDirectory() const
{
    return QString();
}

void KMSyncAccount::addSyncInfoForCalendarItemsAndTheirChildren(const km::ostore::ObjectList &items)
{
    for (const ObjectRef<> &item : items)
        addSyncInfoForObjectNeedsSync(item.get(), 2);
}

void KMSyncAccount::removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(
    const km::ostore::ObjectList &items, bool createDeleteItems)
{
    for (const ObjectRef<> &item : items) {
        ManagedObject *record = syncInfoForObject(item.get());
        if (!record)
            continue;
        const QString uid = record->value(u"uid").toString();
        if (createDeleteItems && !uid.isEmpty()) {
            ObjectRef<> deleted = context()->insert(QStringLiteral("KMDeletedItem"));
            deleted->setToOne(u"account", this);
            deleted->setValue(u"uid", uid);
            deleted->setValue(u"storageUID", storageUIDFor(record));
            deleted->setValue(u"objectType", item->entity()->name());
            deleted->setValue(u"objectInfo", objectInfoFor(record));
        }
        context()->deleteObject(record);
    }
}

bool KMSyncAccount::canAddCalendar(const km::ostore::ManagedObject *) const
{
    return true;
}

QString KMSyncAccount::CustomUIDForObject(const km::ostore::ManagedObject *) const
{
    return {};
}
