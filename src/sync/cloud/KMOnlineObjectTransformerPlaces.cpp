// Cloud records of locations and location bookmarks, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMLocation.h"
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
