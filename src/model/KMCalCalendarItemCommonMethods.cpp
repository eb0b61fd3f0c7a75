/*
 * Static helpers that work on a plain ManagedObject and read it by key, so they serve items of
 * different classes. They build the icon text, name sensitivities, write the records that outlive
 * a deleted synced item, and remove attachment files. The last two follow the item's
 * relationships, so they must run while these are still linked.
 */
#include "model/KMCalCalendarItemCommonMethods.h"

#include "model/KMCalAttachmentInfo.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QString KMCalCalendarItemCommonMethods::fullStringForItem(const ManagedObject *item)
{
    QString text;
    // Skips a null object, so an item without a calendar simply adds nothing. Calendar "A", tags
    // "B" and "C" and no own icon give "ABC".
    const auto append = [&text](const ManagedObject *o) {
        if (o)
            text += o->value(u"icon").toString();
    };
    append(item->toOne(u"calendar"));
    for (const ObjectRef<> &tag : item->toMany(u"tags"))
        append(tag.get());
    append(item);
    return text.isEmpty() ? QString() : text;
}

QString KMCalCalendarItemCommonMethods::stringForSensitivity(qint64 sensitivity)
{
    switch (sensitivity) {
    case 0: return KMLocalizedString(QStringLiteral("Normal"));
    case 1: return KMLocalizedString(QStringLiteral("Personal"));
    case 2: return KMLocalizedString(QStringLiteral("Private"));
    case 3: return KMLocalizedString(QStringLiteral("Confidential"));
    // KMCalCalendarItem::setSensitivity stores 0 for numbers outside the range, so only a number
    // that did not pass through it ends here.
    default: return QStringLiteral("");
    }
}

void KMCalCalendarItemCommonMethods::createDeletedItemRecordsIgnoringSyncAccountsForItem(
    const QList<km::ostore::ObjectID> &accountsToSkip, ManagedObject *item)
{
    const QString title = item->value(u"title").toString();
    for (const ObjectRef<> &record : item->toMany(u"syncInfo")) {
        auto *account = dynamic_cast<KMSyncAccount *>(record->toOne(u"account"));
        if (!account || accountsToSkip.contains(account->objectID()))
            continue;
        const QString uid = record->value(u"uid").toString();
        const QString storageUID = account->storageUIDFor(record.get());
        // A record lacking either identifier is logged and skipped, and the loop goes on with the
        // other accounts.
        if (uid.isEmpty() || storageUID.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("We are not creating a delete record for %1 because its got no "
                                       "UID(%2) or storage UID(%3) : %4")
                            .arg(title, uid, storageUID, item->objectID().uriString()));
            continue;
        }
        // The new row links only to the account and takes the rest as values, so it does not
        // depend on the item or its sync record.
        ObjectRef<> deleted = item->context()->insert(QStringLiteral("KMDeletedItem"));
        deleted->setToOne(u"account", account);
        deleted->setValue(u"uid", uid);
        deleted->setValue(u"storageUID", storageUID);
        deleted->setValue(u"objectType", item->entity()->name());
        deleted->setValue(u"objectInfo", account->objectInfoFor(record.get()));
        KM_LOG_INFO(QStringLiteral("===CREATING KMDELETEDITEM RECORDS FOR ITEM: %1 with info: %2")
                        .arg(title, deleted->objectID().uriString()));
    }
}

bool KMCalCalendarItemCommonMethods::isDeletedException(const ManagedObject *item)
{
    // The entity is checked first, so the key is read only from exceptions. Null gives false.
    return item && item->isKindOfEntity(u"KMCalEventException") &&
           item->value(u"isDeletedException").toBool();
}

bool KMCalCalendarItemCommonMethods::isReminderWithoutOwnAlarms(const ManagedObject *task)
{
    // A missing type reads as 0 and is therefore no reminder.
    return task && task->value(u"externalTypeInteger").toLongLong() == 1 &&
           !KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMEventKitUseKMAlarms"));
}

void KMCalCalendarItemCommonMethods::deleteAllAttachmentsForItem(ManagedObject *item)
{
    for (const ObjectRef<> &ref : item->toMany(u"attachments")) {
        // Objects of another class are passed over.
        const auto *attachment = dynamic_cast<const KMCalAttachmentInfo *>(ref.get());
        if (attachment)
            attachment->removeFileUnlessShared();
    }
}
