// The incoming record core: the local object of a record by its UID (found, adopted or made),
// the conflict rule on the service's clock and the attribute update block.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>
#include <QRegularExpression>

using km::cloudfields::compactJSON;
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

std::optional<km::Date> dateValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || !value.canConvert<km::Date>())
        return std::nullopt;
    return value.value<km::Date>();
}

// The occurrence an exception record replaces: with a time as given (GMT, or the default zone
// for an all-day parent), else the day merged with the parent's start time in the rule's zone.
std::optional<km::Date> originalOccurrenceDate(const QJsonObject &record, const ManagedObject *parent)
{
    const auto *event = dynamic_cast<const KMCalCalendarItem *>(parent);
    if (!event)
        return std::nullopt;
    const QJsonValue occurrence = record.value(u"occurrence");
    if (KMOnlineObjectTransformer::jsonToIntWithDefault(record.value(u"occurrenceHasTime"), 0) != 0)
        return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
            occurrence, event->isAllDay() ? std::optional(::cachedDefaultTimeZone()) : std::nullopt, std::nullopt);
    if (!occurrence.isString())
        return std::nullopt;
    const KMCalRecurrenceRule *rule = event->recurrenceRule();
    const std::optional<km::TimeZone> ruleZone = rule ? rule->creationTimeZone() : std::nullopt;
    const QString day = occurrence.toString().section(u'T', 0, 0);
    return KMOnlineObjectTransformer::jsonToDateMergingTimeFromTimeZoneWithDefault(
        day, event->startTime(), ruleZone.value_or(::cachedDefaultTimeZone()), std::nullopt);
}

// The local class a record of the entity becomes: the internal calendars', an organizer's or a
// bookmark's, else the entity's own.
QString localClassOfRecord(const QString &uid, const QString &entity, const QJsonObject &record)
{
    if (uid == kInternalTaskCalendarUID || uid == kInternalNotesCalendarUID ||
        uid == kInternalTravelCalendarUID)
        return QStringLiteral("KMInternalCalendar");
    if (entity == u"KMCalAttendee" &&
        KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(u"isOrganizer"),
                                                           QStringLiteral("0")) == QStringLiteral("1"))
        return QStringLiteral("KMCalOrganizer");
    if (entity == u"KMLocation" &&
        KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(u"isBookmark"),
                                                           QStringLiteral("0")) == QStringLiteral("1"))
        return QStringLiteral("KMLocationBookmark");
    return entity;
}

// A local change made after the server's version is kept (and sent again), unless the record
// may be overwritten.
bool keepsNewerLocalChange(const QJsonObject &record, const std::optional<km::Date> &localTime,
                           bool overwritable)
{
    const std::optional<km::Date> serverTime = KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
        record.value(u"lastUpdated"), std::nullopt, std::nullopt);
    if (!localTime || !serverTime || *localTime <= *serverTime || overwritable)
        return false;
    KM_LOG_WARN(
        QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Ignoring updated KMO object, "
                       "server mod time pre-dates local mod time: %1)")
            .arg(compactJSON(record)));
    return true;
}

// The object made for the record whose update block runs on this thread.
thread_local const ManagedObject *t_madeForCurrentRecord = nullptr;

} // namespace

bool KMOnlineObjectTransformer::isMadeForCurrentRecord(const ManagedObject *object)
{
    return object && object == t_madeForCurrentRecord;
}

bool KMOnlineObjectTransformer::exceptionForRecord(const QJsonObject &record, const QString &uid,
                                                   SyncOperationKMOnline *op, KMCalCalendarStore *store,
                                                   ManagedObject **object, bool *inserted) const
{
    // Without a known parent there is no object: the record ends as one of the wrong type.
    ManagedObject *parent = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
        record.value(u"event"), QString(), op, store, nullptr);
    if (!parent)
        return true;
    const std::optional<km::Date> occurrence = originalOccurrenceDate(record, parent);
    const auto *event = dynamic_cast<KMCalCalendarItem *>(parent);
    const std::optional<km::Date> parentStart = event ? event->startDate() : std::nullopt;
    if (!occurrence || !event || (parentStart && *occurrence < *parentStart)) {
        KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Missing or "
                                    "invalid original occurrence date.  Unable to create Exception from "
                                    "object dict: %1")
                         .arg(compactJSON(record)));
        op->addBadObjectUidForObjectType(uid, QStringLiteral("exceptions"));
        return false;
    }
    *object = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, parent, occurrence);
    *inserted = *object && (*object)->isInserted() &&
                !m_objectsMadeForRecords.contains((*object)->objectID().uriString());
    return true;
}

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

    if (uid == kInboxUID) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Ignoring incoming Inbox object"));
        return nullptr;
    }
    const QString localClass = localClassOfRecord(uid, entity, record);

    ManagedObject *info = op->pageSyncInfoForUID(uid, QString(), store);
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
            info = op->pageSetUIDForObject(uid, object, store);
        }
    }

    bool inserted = false;
    bool exceptionInserted = false;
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
            if (!exceptionForRecord(record, uid, op.get(), store, &object, &exceptionInserted))
                return nullptr;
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
            info = op->pageSetUIDForObject(uid, object, store);
    }

    if (object && info && keepsNewerLocalChange(record, localTime, overwritable)) {
        info->setValue(u"needsSync", true);
        return nullptr;
    }
    if (!object || !object->isKindOfEntity(entity)) {
        KM_LOG_WARN(
            QStringLiteral("[KMOnlineObjectTransformer transformIncomingObject]  Incorrect local object type "
                           "(%1), should be %2.  Skipping objct dict: %3")
                .arg(object && object->entity() ? object->entity()->name() : QStringLiteral("nil"), entity,
                     compactJSON(record)));
        return nullptr;
    }
    const bool made = inserted || exceptionInserted;
    if (made)
        m_objectsMadeForRecords.insert(object->objectID().uriString());
    const ManagedObject *outer = t_madeForCurrentRecord;
    t_madeForCurrentRecord = made ? object : nullptr;
    const bool applied = updater(object, info, record, store);
    t_madeForCurrentRecord = outer;
    if ((inserted || exceptionInserted) && !applied) {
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

void KMOnlineObjectTransformer::transformRecurrenceForItemUsingJsonWithStore(ManagedObject *item, const QJsonValue &json,
                                                                             KMCalCalendarStore *store) const
{
    auto *calendarItem = dynamic_cast<KMCalCalendarItem *>(item);
    if (!calendarItem)
        return;
    KMCalRecurrenceRule *previous = calendarItem->recurrenceRule();
    // The replaced rule goes with the item when nothing else holds it.
    auto dropPrevious = [&](const ManagedObject *kept) {
        if (!previous || previous == kept)
            return;
        const km::ostore::ObjectList holders = previous->calendarItems();
        if (holders.isEmpty() || (holders.size() == 1 && holders.first().get() == item))
            store->managedObjectContext()->deleteObject(previous);
    };
    const QJsonObject dict = json.isObject() ? json.toObject() : QJsonObject();
    if (dict.isEmpty()) {
        calendarItem->setRecurrenceRuleFixRule(nullptr, true);
        dropPrevious(nullptr);
        return;
    }
    auto modelInt = [&](const char *attribute) {
        return previous ? defaultValueForAttributeWithInfo(QString::fromLatin1(attribute), previous->entity()).toInt() : 0;
    };
    std::optional<KMCalRecurrenceEnd> end;
    if (const std::optional<km::Date> endDate =
            jsonToDateUsingTimeZoneWithDefault(dict.value(u"endDate"), std::nullopt, std::nullopt))
        end = KMCalRecurrenceEnd::recurrenceEndWithEndDate(endDate);
    else if (const qint32 count = jsonToIntWithDefault(dict.value(u"count"), 0); count > 0)
        end = KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(quint64(count));

    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule")));
    if (!rule)
        return;
    qint32 type = jsonToIntWithDefault(dict.value(u"type"), modelInt("recurrenceTypeInteger"));
    if (type < 0 || type > 3)
        type = 0;
    qint32 interval = jsonToIntWithDefault(dict.value(u"interval"), modelInt("recurrenceInterval"));
    if (interval <= 0)
        interval = 1;
    auto numbers = [&](const char16_t *key) {
        QList<int> out;
        if (const std::optional<QJsonArray> list = jsonToIntegerArrayWithDefault(dict.value(QStringView(key)), std::nullopt))
            for (const QJsonValue &v : *list)
                out << (v.isDouble() ? jsonToIntWithDefault(v, 0) : textToInt(v.toString())); // clamped, as other numbers
        return out;
    };
    // Entries without "dayOfWeek" add no day; the week number is the first entry's that has one.
    QList<int> nthDays;
    qint64 weekNumber = 0;
    bool weekNumberSeen = false;
    if (const std::optional<QJsonArray> nth = jsonToDictArrayWithDefault(dict.value(u"nthWeekDays"), std::nullopt)) {
        for (const QJsonValue &entry : *nth) {
            const QJsonObject o = entry.toObject();
            if (o.contains(u"dayOfWeek"))
                nthDays << jsonToIntWithDefault(o.value(u"dayOfWeek"), 0);
            if (!weekNumberSeen && o.contains(u"weekNumber")) {
                weekNumber = jsonToIntWithDefault(o.value(u"weekNumber"), 0);
                weekNumberSeen = true;
            }
        }
    }
    const QList<int> daysOfWeek = numbers(u"daysOfWeek");
    const QList<int> daysOfMonth = numbers(u"daysOfMonth");
    const QList<int> months = numbers(u"monthsOfYear");
    switch (type) {
    case 1:
        if (!daysOfWeek.isEmpty())
            rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(interval, daysOfWeek, end);
        else
            rule->setWeeklyRecurrenceWithIntervalEnd(interval, end);
        break;
    case 2:
        if (!daysOfMonth.isEmpty())
            rule->setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(interval, daysOfMonth, end);
        else if (!nthDays.isEmpty())
            rule->setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(interval, nthDays, weekNumber, end);
        else
            rule->setMonthlyRecurrenceWithIntervalEnd(interval, end);
        break;
    case 3:
        if (!months.isEmpty() && !nthDays.isEmpty())
            rule->setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                interval, nthDays, weekNumber, months, end);
        else if (!months.isEmpty())
            rule->setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(interval, months, end);
        else
            rule->setYearlyRecurrenceWithIntervalEnd(interval, end);
        break;
    default:
        rule->setDailyRecurrenceWithIntervalEnd(interval, end);
        break;
    }
    rule->setCreationTimeZone(jsonToTimeZoneWithDefault(dict.value(u"creationTz"), std::nullopt));
    calendarItem->setRecurrenceRuleFixRule(rule, true);
    dropPrevious(rule);
}

// ---- lookups through the operation's page records ----

ManagedObject *KMOnlineObjectTransformer::sourceObjectForUIDUsingOperation(const SyncOperation *op, const QString &uid,
                                                                          KMCalCalendarStore *store)
{
    if (const auto *online = dynamic_cast<const SyncOperationKMOnline *>(op))
        return online->pageSourceObjectForUID(uid, QString(), store);
    return op ? op->sourceObjectForUIDClassTypeStore(uid, QString(), store) : nullptr;
}

ManagedObject *KMOnlineObjectTransformer::setUIDForObjectUsingOperation(SyncOperation *op, const QString &uid,
                                                                       ManagedObject *object, KMCalCalendarStore *store)
{
    if (auto *online = dynamic_cast<SyncOperationKMOnline *>(op))
        return online->pageSetUIDForObject(uid, object, store);
    return op ? op->setUIDForObjectStore(uid, object, store) : nullptr;
}
