// The incoming record core: the local object of a record by its UID (found, adopted or made),
// the conflict rule on the service's clock and the attribute update block.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalCalendar.h"
#include "model/KMTag.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>
#include <QRegularExpression>

using km::ostore::ManagedObject;

namespace {

const QString kInternalTaskCalendarUID = QStringLiteral("InternalTaskCalendarUID");
const QString kInternalNotesCalendarUID = QStringLiteral("InternalNotesCalendarUID");
const QString kInternalTravelCalendarUID = QStringLiteral("InternalTravelCalendarUID");
const QString kInboxUID = QStringLiteral("InternalProjectInboxUID");
// Records name objects by UIDs no longer than this.
constexpr int kMaximumUIDLength = 1024;

bool isUniversalEntity(const QString &entity)
{
    return entity == u"KMTag" || entity == u"KMSmartGroup" || entity == u"KMLocationBookmark";
}

QString compact(const QJsonObject &record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

std::optional<km::Date> dateValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || !value.canConvert<km::Date>())
        return std::nullopt;
    return value.value<km::Date>();
}

} // namespace

ManagedObject *KMOnlineObjectTransformer::transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
    const QJsonObject &record, const QString &entity, const AttributeUpdateBlock &updater, const QStringList &ignoring,
    KMCalCalendarStore *store) const
{
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(syncOperation());
    const std::optional<QString> uidValue = jsonToStringWithDefault(record.value(u"uid"), std::nullopt);
    if (!uidValue || uidValue->size() > kMaximumUIDLength || !op || !updater) {
        KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Ignoring incoming object: "
                                    "missing UID"));
        return nullptr;
    }
    const QString uid = *uidValue;
    if (ignoring.contains(uid))
        return nullptr;

    QString localClass = entity;
    if (uid == kInternalTaskCalendarUID || uid == kInternalNotesCalendarUID || uid == kInternalTravelCalendarUID) {
        localClass = QStringLiteral("KMInternalCalendar");
    } else if (uid == kInboxUID) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Ignoring incoming Inbox object"));
        return nullptr;
    } else if (entity == u"KMCalAttendee"
               && jsonToStringWithDefault(record.value(u"isOrganizer"), QStringLiteral("0")) == QStringLiteral("1")) {
        localClass = QStringLiteral("KMCalOrganizer");
    } else if (entity == u"KMLocation"
               && jsonToStringWithDefault(record.value(u"isBookmark"), QStringLiteral("0")) == QStringLiteral("1")) {
        localClass = QStringLiteral("KMLocationBookmark");
    }

    ManagedObject *info = op->syncInfoObjectForUIDClassTypeStore(uid, QString(), store);
    ManagedObject *object = info ? info->toOne(u"sourceObject") : nullptr;
    // Read before anything changes.
    std::optional<km::Date> localTime;
    bool overwritable = false;
    if (info) {
        if (const std::optional<km::Date> modified = dateValue(info->value(u"lastModified")))
            localTime = modified->addingTimeInterval(op->serverTimeDifferential());
        overwritable = info->value(u"modifiedValues").toMap().value(QStringLiteral("ObjectIsOverwritable")).toBool();
    }

    if (!object && isUniversalEntity(localClass)) {
        if (ManagedObject *found = universallySyncedObjectForUIDOfTypeUsingStore(uid, localClass, store)) {
            object = found;
            info = op->setUIDForObjectStore(uid, object, store);
        }
    }

    bool inserted = false;
    if (!object) {
        bool adopted = false;
        if (uid == kInternalTaskCalendarUID) {
            object = internalTaskCalendarUsingStore(store);
        } else if (uid == kInternalNotesCalendarUID) {
            object = internalNotesCalendarUsingStore(store);
        } else if (uid == kInternalTravelCalendarUID) {
            const km::ostore::ObjectList travel = KMCalCalendar::internalTravelCalendarsUsingStore(store);
            object = travel.isEmpty() ? nullptr : travel.first().get();
        } else if (localClass == u"KMCalEventException") {
            // Exceptions come with their records.
            object = nullptr;
        } else {
            if (localClass == u"KMTag")
                if (const std::optional<QString> title = jsonToStringWithDefault(record.value(u"title"), std::nullopt))
                    object = KMTag::tagWithTitle(*title, store);
            adopted = object != nullptr;
            if (!object) {
                object = KMCalCalendarStoreLookups::insertNewObjectOfType(store, localClass);
                inserted = object != nullptr;
            }
        }
        if ((adopted || inserted) && object)
            if (auto *own = dynamic_cast<KMUIDProtocol *>(object))
                own->setUid(uid);
        if (object)
            info = op->setUIDForObjectStore(uid, object, store);
    }

    const std::optional<km::Date> serverTime = jsonToDateUsingTimeZoneWithDefault(record.value(u"lastUpdated"),
                                                                                  std::nullopt, std::nullopt);
    if (object && info && localTime && serverTime && *localTime > *serverTime && !overwritable) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Ignoring updated KMO object, "
                                   "server mod time pre-dates local mod time: %1)")
                        .arg(compact(record)));
        info->setValue(u"needsSync", true);
        return nullptr;
    }
    if (!object || !object->isKindOfEntity(entity)) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Incorrect local object type "
                                   "(%1), should be %2.  Skipping objct dict: %3")
                        .arg(object && object->entity() ? object->entity()->name() : QStringLiteral("nil"), entity,
                             compact(record)));
        return nullptr;
    }
    const bool applied = updater(object, info, record, store);
    if (inserted && !applied) {
        store->managedObjectContext()->deleteObject(object);
        return nullptr;
    }
    if (info) {
        info->setValue(u"modifiedValues", QVariant());
        info->setValue(u"needsSync", false);
        info->setValue(u"pendingSync", false);
    }
    return object;
}

void KMOnlineObjectTransformer::transformIncomingPreferences(const QVariantMap &preferences)
{
    if (preferences.isEmpty())
        return;
    const QVariantMap shared = preferences.value(QStringLiteral("KMCacheSharedCache")).toMap();
    if (!shared.isEmpty()) {
        static const QRegularExpression dayColorKey(QStringLiteral("^UIColor-[0-9]{8}$"));
        static const QRegularExpression colorText(
            QStringLiteral("^\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}$"));
        KMCache *cache = KMCache::sharedCache();
        cache->setIgnorePreferenceChanges(true);
        int stored = 0, dropped = 0;
        for (auto it = shared.constBegin(); it != shared.constEnd(); ++it) {
            const QString text = it.value().typeId() == QMetaType::QString ? it.value().toString() : QString();
            const QRegularExpressionMatch match = colorText.match(text);
            // The cache keeps a day colour as its four components (0 to 1), as the day colour
            // panel reads it.
            QVariantList components;
            for (int i = 1; match.hasMatch() && i <= 4; ++i) {
                bool ok = false;
                const double v = match.captured(i).toDouble(&ok);
                if (ok && v >= 0 && v <= 1)
                    components << v;
            }
            if (stored >= kMaximumSharedCachePairs || it.key().size() > kMaximumSharedCacheText
                || text.size() > kMaximumSharedCacheText || !dayColorKey.match(it.key()).hasMatch()
                || components.size() != 4) {
                ++dropped;
                continue;
            }
            cache->setObjectForKey(components, it.key());
            ++stored;
        }
        cache->setIgnorePreferenceChanges(false);
        if (dropped)
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformIncomingPreferences]  %1 shared-cache "
                                       "values from the service were not taken")
                            .arg(dropped));
    }
    km::MainQueue::async([] { km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"), nullptr); });
}
