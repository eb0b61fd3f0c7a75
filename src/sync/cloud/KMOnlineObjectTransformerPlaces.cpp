// Cloud records of locations, location bookmarks and attachments, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalAttachmentInfo.h"
#include "model/KMLocation.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>
#include <cmath>

using km::ostore::ManagedObject;
using namespace km::cloudfields;

namespace {

// A finite number of the attribute; nothing for none or a non-finite one.
void putFinite(QJsonObject &out, const char *key, const ManagedObject *item, const char *attribute)
{
    const QVariant v = item->value(QString::fromLatin1(attribute));
    if (isSet(v) && std::isfinite(v.toDouble()))
        out.insert(QLatin1String(key), v.toDouble());
}

void readFinite(ManagedObject *item, const QJsonObject &record, const char *key, const char *attribute)
{
    const QVariant read =
        KMOnlineObjectTransformer::jsonToDoubleWithDefault(record.value(QLatin1String(key)), modelDefault(item, attribute));
    item->setValue(QString::fromLatin1(attribute),
                   isSet(read) && std::isfinite(read.toDouble()) ? QVariant(read.toDouble()) : QVariant());
}

bool putOwner(QJsonObject &out, const char *key, const ManagedObject *owner, const ManagedObject *account,
              const char *what, const ManagedObject *item)
{
    if (!owner)
        return true;
    const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(owner, account);
    if (uid.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingLocation:]  Failed transforming object "
                                   "(missing %1 UID): %2")
                        .arg(QLatin1String(what), item->objectID().uriString()));
        return false;
    }
    out.insert(QLatin1String(key), uid);
    return true;
}

} // namespace

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingLocation() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingLocation:", item, account);
        auto *location = dynamic_cast<KMLocation *>(item);
        if (out.isEmpty() || !location)
            return QJsonObject();
        if (!putOwner(out, "item", location->calendarItem(), account, "Calendar Item", item)
            || !putOwner(out, "context", item->toOne(u"context"), account, "Context", item)
            || !putOwner(out, "beacon", item->toOne(u"beacon"), account, "Beacon", item))
            return QJsonObject();
        putText(out, "title", item, "title");
        putText(out, "desc", item, "locationDescription");
        putFinite(out, "lat", item, "latitude");
        putFinite(out, "long", item, "longitude");
        putFinite(out, "radius", item, "locationNotificationRadius");
        putDecimalText(out, "enable", item, "enable");
        putNumber(out, "proximity", item, "proximity");
        if (item->isKindOfEntity(u"KMLocationBookmark"))
            out.insert(u"isBookmark", QStringLiteral("1"));
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::locationAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        auto *location = dynamic_cast<KMLocation *>(object);
        if (!location)
            return false;
        const std::shared_ptr<SyncOperation> op = weak.lock();
        if (jsonToStringWithDefault(record.value(u"isBookmark"), QStringLiteral("0")) == QStringLiteral("0")) {
            ManagedObject *item = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
                record.value(u"item"), QString(), op.get(), store, nullptr);
            if (item && !item->isKindOfEntity(u"KMCalEvent") && !item->isKindOfEntity(u"KMCalTask"))
                item = nullptr;
            ManagedObject *context = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
                record.value(u"context"), QStringLiteral("KMContext"), op.get(), store, nullptr);
            // Checked before anything changes: a refused record leaves an existing location as it was.
            if (!item && !context) {
                KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer locationAttributeUpdateBlock]  Missing required "
                                            "CalendarItem or Context.  Unable to create Location from object dict: %1")
                                 .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
                if (auto cloud = std::dynamic_pointer_cast<SyncOperationKMOnline>(op); cloud && KMOnlineObjectTransformer::isMadeForCurrentRecord(object))
                    cloud->addBadObjectUidForObjectType(record.value(u"uid").toString(), QStringLiteral("locations"));
                return false;
            }
            location->setCalendarItem(item);
            object->setToOne(u"context", context);
        }
        object->setToOne(u"beacon", nullptr);
        setText(object, record, "title", "title");
        setText(object, record, "desc", "locationDescription");
        readFinite(object, record, "lat", "latitude");
        readFinite(object, record, "long", "longitude");
        readFinite(object, record, "radius", "locationNotificationRadius");
        setNumber(object, record, "enable", "enable");
        setNumber(object, record, "proximity", "proximity");
        dumpRecurrenceCacheIfObjectIsARecurringRootEvent(object->toOne(u"event"));
        return true;
    };
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingAttachment() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(item);
        if (!attachment)
            return QJsonObject();
        const ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(item, account);
        const QString remoteKey = record ? record->value(u"remoteKey").toString() : QString();
        if (remoteKey.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAttachment:]  Failed transforming "
                                       "object (missing remoteKey - attachment payload wasn't uploaded successfully): %1")
                            .arg(item->objectID().uriString()));
            return QJsonObject();
        }
        QJsonObject out = outgoingFrame("transformOutgoingAttachment:", item, account);
        if (out.isEmpty())
            return QJsonObject();
        if (const ManagedObject *owner = attachment->calendarItem()) {
            const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(owner, account);
            if (uid.isEmpty()) {
                KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAttachment:]  Failed "
                                           "transforming object (missing Calendar Item UID): %1")
                                .arg(item->objectID().uriString()));
                return QJsonObject();
            }
            out.insert(u"item", uid);
        }
        putDecimalText(out, "seq", item, "sequence");
        const unsigned kind = attachment->attachmentType();
        out.insert(u"type", QString::number(kind));
        if (kind == KMCalAttachmentTypeContact) {
            out.insert(u"contactUid", remoteKey);
        } else if (kind == KMCalAttachmentTypePicture || kind == KMCalAttachmentTypeAudio) {
            const QJsonDocument blob = QJsonDocument::fromJson(remoteKey.toUtf8());
            out.insert(u"blobInfo", blob.isObject() ? QJsonValue(blob.object()) : QJsonValue());
        } else {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingAttachment:]  Skipping unsupported "
                                       "attachment type: %1")
                            .arg(kind));
            return QJsonObject();
        }
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::attachmentAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *syncInfo, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(object);
        if (!attachment)
            return false;
        const std::shared_ptr<SyncOperation> op = weak.lock();
        ManagedObject *item = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(record.value(u"item"), QString(),
                                                                                          op.get(), store, nullptr);
        if (item && !item->isKindOfEntity(u"KMCalEvent") && !item->isKindOfEntity(u"KMCalTask")
            && !item->isKindOfEntity(u"KMCalNote"))
            item = nullptr;
        if (!item) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer attachmentAttributeUpdateBlock]  Missing required "
                                        "CalendarItem.  Unable to create AttachmentInfo from object dict: %1")
                             .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
            if (auto cloud = std::dynamic_pointer_cast<SyncOperationKMOnline>(op);
                cloud && KMOnlineObjectTransformer::isMadeForCurrentRecord(object))
                cloud->addBadObjectUidForObjectType(record.value(u"uid").toString(), QStringLiteral("attachments"));
            return false;
        }
        attachment->setCalendarItem(item);
        setNumber(object, record, "seq", "sequence");
        const QString contactUid = jsonToStringWithDefault(record.value(u"contactUid"), QString()).value_or(QString());
        const QJsonValue blob = record.value(u"blobInfo");
        if (!syncInfo)
            syncInfo = KMCalCalendarStore::syncInfoForItemWithAccount(object, op ? op->syncAccountWithStore(store) : nullptr);
        if (syncInfo) {
            if (!contactUid.isEmpty())
                syncInfo->setValue(u"remoteKey", contactUid);
            else if (blob.isObject())
                syncInfo->setValue(u"remoteKey",
                                   QString::fromUtf8(QJsonDocument(blob.toObject()).toJson(QJsonDocument::Compact)));
            else
                syncInfo->setValue(u"remoteKey", QVariant());
        }
        if (object->value(u"relationshipPath").toString().isEmpty()) {
            QString placeholder = QStringLiteral(":picture");
            if (!contactUid.isEmpty()) {
                placeholder = QStringLiteral(":contact");
            } else {
                static const QStringList audio{"wav", "aac", "mp3", "m4a", "mp4", "caf", "aif", "aiff"};
                const QString name = blob.toObject().value(u"fileName").toString();
                const qsizetype dot = name.lastIndexOf(u'.');
                if (dot >= 0 && audio.contains(name.mid(dot + 1).toLower()))
                    placeholder = QStringLiteral(":audio");
            }
            attachment->setRelationshipPath(placeholder);
        }
        dumpRecurrenceCacheIfObjectIsARecurringRootEvent(object->toOne(u"event"));
        return true;
    };
}
