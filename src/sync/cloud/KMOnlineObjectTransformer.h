// Turns local objects into the cloud service's JSON records and back. This header holds the value
// layer (KMOnlineObjectTransformerValues.cpp): how dates, date-only values, zones, colours,
// numbers, strings, arrays and recurrence rules travel, and the default every reader takes for a
// missing or unusable value. The value functions are stateless and safe on any thread.
//
// A JSON value is what QJsonDocument reads; an absent member (QJsonValue::Undefined) reads like
// JSON null.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"
#include "settings/Color.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class KMCalCalendarStore;
class RecurrenceRuleReadOnlyPropertiesProcotol;
class SyncOperation;
class SyncOperationKMOnline;

namespace km::ostore {
class EntityDesc;
}

class KMOnlineObjectTransformer {
public:
    // The owning cloud operation, held weakly.
    explicit KMOnlineObjectTransformer(std::weak_ptr<SyncOperation> syncOperation)
        : m_syncOperation(std::move(syncOperation))
    {
    }
    std::shared_ptr<SyncOperation> syncOperation() const { return m_syncOperation.lock(); }

    static bool isJsonNull(const QJsonValue &value) { return value.isNull(); }

    // ---- dates ----
    // "yyyy-MM-ddTHH:mm:ssZ" in UTC, fractional seconds dropped; "" for none.
    static QString dateToJson(const std::optional<km::Date> &date);
    // Null, absent or not text: the default. The first 19 characters are read as that wall-clock
    // time in the zone (none: GMT); text that does not read gives no date; later than the distant
    // future gives the distant future.
    static std::optional<km::Date> jsonToDateUsingTimeZoneWithDefault(const QJsonValue &value,
                                                                      const std::optional<km::TimeZone> &zone,
                                                                      const std::optional<km::Date> &fallback);
    // The day of "y-m-d" text with the hour, minute and second of `time` in the zone; the default
    // for anything else.
    static std::optional<km::Date> jsonToDateMergingTimeFromTimeZoneWithDefault(const QJsonValue &value, double time,
                                                                                const km::TimeZone &zone,
                                                                                const std::optional<km::Date> &fallback);

    // ---- zones and colours ----
    // "offset|identifier|abbreviation" as the zone is at `now`.
    static QString timeZoneToJson(const km::TimeZone &zone, km::Date now = km::Date::now());
    static std::optional<km::TimeZone> jsonToTimeZoneWithDefault(const QJsonValue &value,
                                                                 const std::optional<km::TimeZone> &fallback);
    // "#RRGGBB" or "{r, g, b, a}" text; the default for anything else (components clamped to 0..1).
    static km::Color jsonToColorWithDefault(const QJsonValue &value, const km::Color &fallback);

    // ---- numbers and strings ----
    // Leading blanks, a sign and decimal digits up to the first other character, clamped to 32
    // bits; 0 without digits.
    static qint32 textToInt(const QString &text);
    static qint32 jsonToIntWithDefault(const QJsonValue &value, qint32 fallback);
    // A number as it is (integral: qint64, else double), text as its text-to-integer value.
    static QVariant jsonToIntegerWithDefault(const QJsonValue &value, const QVariant &fallback);
    // A number as it is, text as its floating-point value.
    static QVariant jsonToDoubleWithDefault(const QJsonValue &value, const QVariant &fallback);
    // Non-empty text, or a number's decimal text.
    static std::optional<QString> jsonToStringWithDefault(const QJsonValue &value,
                                                          const std::optional<QString> &fallback);

    // ---- arrays ----
    static std::optional<QJsonArray> jsonToIntegerArrayWithDefault(const QJsonValue &value,
                                                                   const std::optional<QJsonArray> &fallback);
    static std::optional<QJsonArray> jsonToDictArrayWithDefault(const QJsonValue &value,
                                                                const std::optional<QJsonArray> &fallback);
    static std::optional<QStringList> stringArrayWithJSON(const QJsonValue &value);

    // Every line or paragraph break becomes one space.
    static QString forceStringToSingleLine(const QString &text);

    // ---- recurrence and date dictionaries ----
    static QJsonObject recurrenceAsDict(const RecurrenceRuleReadOnlyPropertiesProcotol &rule);
    // One entry per nth weekday, sorted by week number and then day, so the output is stable.
    static QJsonArray nthWeekDaysAsArrayOfDict(const RecurrenceRuleReadOnlyPropertiesProcotol &rule);
    // Every value must be a date (km::Date); nothing otherwise.
    static std::optional<QJsonObject> dictionaryWithDatesToJson(const QVariantMap &dates);
    static std::optional<QVariantMap> dictionaryWithJsonToDates(const QJsonObject &texts);

    // ---- references and store helpers (KMOnlineObjectTransformer.cpp): inside store blocks ----
    // The model's default of the entity's attribute; "" for a string attribute without one;
    // invalid for none or an unknown name.
    static QVariant defaultValueForAttributeWithInfo(const QString &attribute, const km::ostore::EntityDesc *entity);
    // The account's UIDs of the objects in order; objects without one are skipped.
    static QStringList uidArrayForOrderedSetSyncAccountUsingStore(const km::ostore::ObjectList &objects,
                                                                 const km::ostore::ManagedObject *account);
    // The object the account knows by the UID, when it is of the entity (any entity when empty).
    static km::ostore::ManagedObject *jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
        const QJsonValue &value, const QString &entity, const SyncOperation *op, KMCalCalendarStore *store,
        km::ostore::ManagedObject *fallback);
    // Found objects in array order; the default when none is found.
    static km::ostore::ObjectList jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
        const QJsonValue &value, const QString &entity, const SyncOperation *op, KMCalCalendarStore *store,
        const km::ostore::ObjectList &fallback);
    // Placeholders for objects not received yet: found, or inserted with the UID registered and a
    // sync-info record modified in the distant past.
    static km::ostore::ManagedObject *jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(
        const QJsonValue &value, km::ostore::ManagedObject *child, SyncOperation *op, KMCalCalendarStore *store,
        km::ostore::ManagedObject *fallback);
    static km::ostore::ManagedObject *jsonToTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
        const QJsonValue &value, km::ostore::ManagedObject *folder, km::ostore::ManagedObject *account,
        SyncOperation *op, KMCalCalendarStore *store, km::ostore::ManagedObject *fallback);
    static km::ostore::ManagedObject *jsonToTaskTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
        const QJsonValue &value, km::ostore::ManagedObject *folder, km::ostore::ManagedObject *account,
        SyncOperation *op, KMCalCalendarStore *store, km::ostore::ManagedObject *fallback);
    // Drops the cached occurrences of a plain event that is its own recurring root.
    static void dumpRecurrenceCacheIfObjectIsARecurringRootEvent(km::ostore::ManagedObject *object);

    // The account's default task (notes) calendar, or a new internal calendar (not made the default).
    km::ostore::ManagedObject *internalTaskCalendarUsingStore(KMCalCalendarStore *store) const;
    km::ostore::ManagedObject *internalNotesCalendarUsingStore(KMCalCalendarStore *store) const;
    // The store's default event calendar when this account syncs it, else the account's first
    // local calendar; null for none.
    km::ostore::ManagedObject *defaultEventCalendarUsingStore(KMCalCalendarStore *store) const;
    // The item of the operation's sync-info record for a UID, read from the fetched page's
    // records where the operation has them; linking a UID goes through the same operation.
    static km::ostore::ManagedObject *sourceObjectForUIDUsingOperation(const SyncOperation *op, const QString &uid,
                                                                       KMCalCalendarStore *store);
    static km::ostore::ManagedObject *setUIDForObjectUsingOperation(SyncOperation *op, const QString &uid,
                                                                    km::ostore::ManagedObject *object,
                                                                    KMCalCalendarStore *store);
    // The object of the entity (or a sub-entity) whose own uid is the UID, unsaved ones included.
    static km::ostore::ManagedObject *universallySyncedObjectForUIDOfTypeUsingStore(const QString &uid,
                                                                                  const QString &entity,
                                                                                  KMCalCalendarStore *store);

    // Date keys of the session reply and the stored server date states: "last" + word + "Edit"
    // and "last" + word + "Delete", in the order of the service's collections.
    static const QStringList &serverDateTypeWords();

    // ---- incoming records (KMOnlineObjectTransformerIncoming.cpp): inside store blocks ----
    // (object, sync-info record, record, store): whether the record was applied.
    using AttributeUpdateBlock = std::function<bool(km::ostore::ManagedObject *, km::ostore::ManagedObject *,
                                                    const QJsonObject &, KMCalCalendarStore *)>;
    // Finds or creates the local object of the record and applies it unless the local change is
    // later on the service's clock; null when ignored, refused or not applied.
    km::ostore::ManagedObject *transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
        const QJsonObject &record, const QString &entity, const AttributeUpdateBlock &updater,
        const QStringList &ignoring, KMCalCalendarStore *store) const;
    // Inside an update block: whether the core made the object for the record being applied (not
    // for an earlier record of the same page, nor found it), so a refusal may report it back.
    static bool isMadeForCurrentRecord(const km::ostore::ManagedObject *object);

    // Stores the service's shared-cache pairs ("KMCacheSharedCache") without announcing them as
    // local changes, then posts "KMReloadSettings" on the main queue. Only day colours
    // ("UIColor-" and eight digits, brace colour text) are taken, at most kMaximumSharedCachePairs
    // pairs of kMaximumSharedCacheText characters.
    static constexpr int kMaximumSharedCachePairs = 10000;
    static constexpr int kMaximumSharedCacheText = 64;
    static void transformIncomingPreferences(const QVariantMap &preferences);

    // Sets (or, for an absent, empty or non-object value, clears) the item's recurrence rule from
    // the record's dictionary; a new rule replaces the old one.
    void transformRecurrenceForItemUsingJsonWithStore(km::ostore::ManagedObject *item, const QJsonValue &json,
                                                      KMCalCalendarStore *store) const;

    // ---- outgoing records: inside store blocks ----
    // (item, sync account, store): the record to send; empty for nothing to send.
    using OutgoingBlock =
        std::function<QJsonObject(km::ostore::ManagedObject *, km::ostore::ManagedObject *, KMCalCalendarStore *)>;
    // "uid" and "lastUpdated" of the item's sync-info record for the account; empty (with a
    // warning naming the operation) when the record has no UID.
    static QJsonObject outgoingFrame(const char *operation, const km::ostore::ManagedObject *item,
                                     const km::ostore::ManagedObject *account);

    // ---- container records (KMOnlineObjectTransformerContainers.cpp) ----
    AttributeUpdateBlock calendarAttributeUpdateBlock() const;
    AttributeUpdateBlock contextAttributeUpdateBlock() const;
    AttributeUpdateBlock beaconAttributeUpdateBlock() const;
    AttributeUpdateBlock tagAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingCalendar() const;
    OutgoingBlock transformOutgoingContext() const;
    OutgoingBlock transformOutgoingBeacon() const;
    OutgoingBlock transformOutgoingTag() const;

    // ---- folder and task records (KMOnlineObjectTransformerTasks.cpp) ----
    AttributeUpdateBlock projectAttributeUpdateBlock() const;
    // Refuses the record when the account has no default task calendar.
    AttributeUpdateBlock taskAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingProject() const;
    // Nothing for a task without a calendar the account knows by a UID.
    OutgoingBlock transformOutgoingTask() const;
    // Task templates: the task record with "templateTitle" and "showInMenu", without completion
    // date, colour and external identifier; read without Inbox or completion rule.
    AttributeUpdateBlock taskTemplateAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingTaskTemplate() const;

    // ---- event, event template and exception records (KMOnlineObjectTransformerEvents.cpp) ----
    // An event whose calendar does not resolve goes to the fallback calendar; a template or an
    // exception without its calendar, root or valid occurrence is refused (reported back only when
    // made for the record).
    AttributeUpdateBlock eventAttributeUpdateBlock() const;
    AttributeUpdateBlock eventTemplateAttributeUpdateBlock() const;
    AttributeUpdateBlock exceptionAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingEvent() const;
    OutgoingBlock transformOutgoingEventTemplate() const;
    OutgoingBlock transformOutgoingException() const;

    // ---- alarm, attendee and delegate records (KMOnlineObjectTransformerAlarmsAttendees.cpp) ----
    // Each refuses a record whose owner (item, event, task) is not known; an alarm that has an
    // owner keeps it.
    AttributeUpdateBlock alarmAttributeUpdateBlock() const;
    AttributeUpdateBlock attendeeAttributeUpdateBlock() const;
    AttributeUpdateBlock delegateAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingAlarm() const;
    OutgoingBlock transformOutgoingAttendee() const;
    OutgoingBlock transformOutgoingDelegate() const;

    // ---- location records (KMOnlineObjectTransformerPlaces.cpp) ----
    // A location needs its item or context (bookmarks neither); the beacon link is not kept.
    AttributeUpdateBlock locationAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingLocation() const;
    // Attachment records: only contacts, pictures and recordings whose payload is on the service
    // (a remoteKey) are written; a new received attachment is unresolved (":contact", ":audio",
    // ":picture") until its payload is fetched.
    AttributeUpdateBlock attachmentAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingAttachment() const;

    // ---- item template records (KMOnlineObjectTransformerItemTemplates.cpp) ----
    // The empty record when the template has no UID for the account; the field values are replaced
    // whole by a received record.
    AttributeUpdateBlock kmTemplateAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingKMTemplate() const;

    // ---- note records (KMOnlineObjectTransformerNotes.cpp): "notes" and "voiceNotes" ----
    // Both refuse the record when the account has no default notes calendar.
    AttributeUpdateBlock noteAttributeUpdateBlock() const;
    AttributeUpdateBlock voiceNoteAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingNote() const;

    // ---- smart-group records (KMOnlineObjectTransformerSmartGroups.cpp) ----
    // Sent without "predicate" when it cannot be written; refused when it cannot be read.
    AttributeUpdateBlock smartGroupAttributeUpdateBlock() const;
    OutgoingBlock transformOutgoingSmartGroup() const;

    // ---- smart-group predicates (KMOnlineObjectTransformerPredicates.cpp): inside store blocks ----
    // The predicate in its stored form (object URIs as URL constants); nothing when some part
    // cannot be written (logged).
    static std::optional<QJsonObject> predicateToJson(const km::pred::Predicate &predicate, const QString &entity,
                                                      const km::ostore::ManagedObject *account,
                                                      KMCalCalendarStore *store);
    static std::optional<QJsonValue> expressionToJson(const km::pred::Expression &expression,
                                                      const km::ostore::ManagedObject *account,
                                                      KMCalCalendarStore *store);
    static std::optional<QString> comparisonOperatorToJson(const km::pred::Predicate &comparison);
    // A tree of comparisons and compounds over the known key paths, with object URIs as URL
    // constants; values reach SQL only as bound constants. Deeper than kMaximumPredicateDepth, more
    // than kMaximumSubpredicates comparisons and compounds, or a "matches" pattern over
    // kMaximumPatternLength characters or not compiling: null, whatever the default.
    static constexpr int kMaximumPredicateDepth = 32;
    static constexpr int kMaximumSubpredicates = 256;
    static constexpr int kMaximumPatternLength = 256;
    static km::pred::Predicate jsonToPredicate(const QJsonValue &value, const SyncOperation *op,
                                               KMCalCalendarStore *store, const km::pred::Predicate &fallback);
    static int jsonToComparisonOperatorWithDefault(const QJsonValue &value, int fallback);
    static QVariant jsonToRelativeDayTokenWithDefault(const QJsonValue &value, const QVariant &fallback);
    static std::optional<QJsonArray> jsonToRelativeDayAggregateWithDefault(const QJsonValue &value,
                                                                          const std::optional<QJsonArray> &fallback);
    static QString smartGroupEntityToJson(const QString &entity);
    static QString jsonToSmartGroupEntityWithDefault(const QJsonValue &value, const QString &fallback);

private:
    AttributeUpdateBlock taskRecordUpdateBlock(bool isTemplate) const;
    // The exception an exception record stands for, on its parent's occurrence (none without a
    // known parent); false when the record is refused (its occurrence missing or before the parent).
    bool exceptionForRecord(const QJsonObject &record, const QString &uid, SyncOperationKMOnline *op,
                            KMCalCalendarStore *store, km::ostore::ManagedObject **object,
                            bool *inserted) const;

    // Object IDs of the objects the core made for records, so a later record does not take one
    // as its own.
    mutable QSet<QString> m_objectsMadeForRecords;
    static OutgoingBlock transformOutgoingTaskRecord(bool isTemplate);

    std::weak_ptr<SyncOperation> m_syncOperation;
};
