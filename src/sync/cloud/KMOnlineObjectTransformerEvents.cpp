// Cloud records of events, event templates and exceptions (changed or deleted occurrences of
// repeating events), both ways. The three share one shape.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using namespace km::cloudfields;

namespace {

enum class Kind { Event, Template, Exception };

void putZone(QJsonObject &out, const char *key, const ManagedObject *item, const char *attribute)
{
    const QVariant zone = item->value(QString::fromLatin1(attribute));
    if (isSet(zone) && zone.canConvert<km::TimeZone>())
        out.insert(QLatin1String(key), KMOnlineObjectTransformer::timeZoneToJson(zone.value<km::TimeZone>()));
}

void readZone(ManagedObject *item, const QJsonObject &record, const char *key, const char *attribute)
{
    const QVariant fallback = modelDefault(item, attribute);
    const std::optional<km::TimeZone> zone = KMOnlineObjectTransformer::jsonToTimeZoneWithDefault(
        record.value(QLatin1String(key)),
        fallback.canConvert<km::TimeZone>() ? std::optional(fallback.value<km::TimeZone>()) : std::nullopt);
    item->setValue(QString::fromLatin1(attribute), zone ? QVariant::fromValue(*zone) : QVariant());
}

// A date of the record: date-only (the default zone) for an all-day item, else GMT.
std::optional<km::Date> readItemDate(const QJsonValue &value, bool allDay)
{
    return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
        value, allDay ? std::optional(::cachedDefaultTimeZone()) : std::nullopt, std::nullopt);
}

// What an event and an event template read alike: the title, the all-day flag, both dates with
// their zones, the event and busy status.
void readTitleTimesAndStatus(KMCalEvent *event, const QJsonObject &record)
{
    setText(event, record, "title", "title");
    setNumber(event, record, "isAllDay", "isAllDay");
    const bool allDay = event->isAllDay();
    event->setStartDate(readItemDate(record.value(u"startDate"), allDay));
    readZone(event, record, "startDateTz", "startDateTimeZone");
    event->setEndDate(readItemDate(record.value(u"endDate"), allDay));
    readZone(event, record, "endDateTz", "endDateTimeZone");
    setNumber(event, record, "eventStatus", "eventStatusInteger");
    setNumber(event, record, "busyStatus", "busyStatusInteger");
}

// The keys the three records write alike after their own head.
void putCommon(QJsonObject &out, const KMCalEvent *event, const ManagedObject *account, Kind kind)
{
    putText(out, "title", event, "title");
    putDate(out, "startDate",
            dateOf(event->value(kind == Kind::Exception ? u"occurrenceDateInternal" : u"startDateInternal")));
    putZone(out, "startDateTz", event, "startDateTimeZone");
    putDate(out, "endDate", dateOf(event->value(u"endDateInternal")));
    putZone(out, "endDateTz", event, "endDateTimeZone");
    putDecimalText(out, "isAllDay", event, "isAllDay");
    putDecimalText(out, "eventStatus", event, "eventStatusInteger");
    putDecimalText(out, "busyStatus", event, "busyStatusInteger");
    if (kind == Kind::Event) {
        putDecimalText(out, "meetingSeq", event, "meetingSequence");
        putText(out, "meetingUid", event, "meetingUID");
    }
    const ObjectList tags = event->toMany(u"tags");
    if (!tags.isEmpty())
        if (const QStringList uids = KMOnlineObjectTransformer::uidArrayForOrderedSetSyncAccountUsingStore(tags, account);
            !uids.isEmpty())
            out.insert(u"tags", QJsonArray::fromStringList(uids));
    putDecimalText(out, "sensitivity", event, "sensitivity");
    if (const QString note = event->notes(); !note.isEmpty())
        out.insert(u"note", note);
    if (kind == Kind::Event)
        putColor(out, "color", event, "itemColor");
    putText(out, "icon", event, "icon");
    if (const QString url = event->value(u"url").toString(); !url.isEmpty())
        out.insert(u"url", KMOnlineObjectTransformer::forceStringToSingleLine(url));
    if (kind == Kind::Template)
        putDecimalText(out, "showInMenu", event, "showInMenu");
    if (kind != Kind::Exception)
        if (const KMCalRecurrenceRule *rule = event->recurrenceRule())
            out.insert(u"recurrence", KMOnlineObjectTransformer::recurrenceAsDict(*rule));
}

// "cal" of an event or template: the calendar's UID for the account; nothing without one.
bool putCalendar(QJsonObject &out, const KMCalEvent *event, const ManagedObject *account, const char *operation)
{
    const ManagedObject *calendar = event->calendar();
    const QString uid = calendar ? KMCalCalendarStore::UIDForItemSyncAccount(calendar, account) : QString();
    if (uid.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer %1]  Failed transforming object (missing Calendar%2): %3")
                        .arg(QLatin1String(operation), calendar ? QStringLiteral(" UID") : QString(),
                             event->objectID().uriString()));
        return false;
    }
    out.insert(u"cal", uid);
    return true;
}

void readTags(ManagedObject *item, const QJsonObject &record, SyncOperation *op, KMCalCalendarStore *store)
{
    item->setToMany(u"tags", KMOnlineObjectTransformer::jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
                                 record.value(u"tags"), QStringLiteral("KMTag"), op, store, {}));
}

void readNote(KMCalEvent *event, const QJsonObject &record, bool lineFeeds)
{
    QString note = textOrModelDefault(record, "note", event, "notes");
    if (lineFeeds)
        note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!note.isEmpty() || event->hasNotes())
        event->setNotes(note);
}

// The exception's original occurrence from "occurrence" and "occurrenceHasTime".
std::optional<km::Date> originalOccurrence(const QJsonObject &record, const KMCalEventException *exception,
                                           const KMCalEvent *root)
{
    const QJsonValue occurrence = record.value(u"occurrence");
    if (KMOnlineObjectTransformer::jsonToIntWithDefault(record.value(u"occurrenceHasTime"), 0) != 0)
        return readItemDate(occurrence, exception->isAllDay());
    if (!occurrence.isString())
        return std::nullopt;
    const KMCalRecurrenceRule *rule = root->recurrenceRule();
    const std::optional<km::TimeZone> zone = rule ? rule->creationTimeZone() : std::nullopt;
    return KMOnlineObjectTransformer::jsonToDateMergingTimeFromTimeZoneWithDefault(
        occurrence.toString().section(u'T', 0, 0), root->startTime(), zone.value_or(::cachedDefaultTimeZone()),
        std::nullopt);
}

} // namespace

// ---- outgoing ----

namespace
{

// The frame of an item of the type with its creation date; empty (typed null) when it is no such
// item or cannot be sent.
template <class Item>
QJsonObject datedFrame(const char *operation, ManagedObject *item, ManagedObject *account, Item *&typed)
{
    QJsonObject out = KMOnlineObjectTransformer::outgoingFrame(operation, item, account);
    typed = dynamic_cast<Item *>(item);
    if (out.isEmpty() || !typed)
        return QJsonObject();
    putDate(out, "createdDate", dateOf(item->value(u"createdDate")));
    return out;
}

// An event's or event template's record: the frame, the calendar, a template's title and the
// fields they share.
KMOnlineObjectTransformer::OutgoingBlock outgoingEventBlock(const char *operation, Kind kind)
{
    return [operation, kind](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        KMCalEvent *event = nullptr;
        QJsonObject out = datedFrame(operation, item, account, event);
        if (out.isEmpty() || !putCalendar(out, event, account, operation))
            return QJsonObject();
        if (kind == Kind::Template)
            putText(out, "templateTitle", item, "templateTitle");
        putCommon(out, event, account, kind);
        return out;
    };
}

} // namespace

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingEvent() const
{
    return outgoingEventBlock("transformOutgoingEvent", Kind::Event);
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingEventTemplate() const
{
    return outgoingEventBlock("transformOutgoingEventTemplate:", Kind::Template);
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingException() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        KMCalEventException *exception = nullptr;
        QJsonObject out = datedFrame("transformOutgoingException:", item, account, exception);
        if (out.isEmpty())
            return QJsonObject();
        const ManagedObject *root = exception->exceptionRoot();
        const QString rootUID = root ? KMCalCalendarStore::UIDForItemSyncAccount(root, account) : QString();
        if (rootUID.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingException:]  Failed transforming "
                                       "object (missing Root Event%1): %2")
                            .arg(root ? QStringLiteral(" UID") : QString(), item->objectID().uriString()));
            return QJsonObject();
        }
        out.insert(u"event", rootUID);
        if (const std::optional<km::Date> original = dateOf(item->value(u"originalOccurrenceDateInternal"))) {
            out.insert(u"occurrence", dateToJson(original));
            out.insert(u"occurrenceHasTime", QStringLiteral("1"));
        }
        putDecimalText(out, "isDeleted", item, "isDeletedException");
        putCommon(out, exception, account, Kind::Exception);
        return out;
    };
}

// ---- incoming ----

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::eventAttributeUpdateBlock() const
{
    return [this, weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                          KMCalCalendarStore *store) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event)
            return false;
        const std::shared_ptr<SyncOperation> op = weak.lock();
        ManagedObject *calendar = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"cal"), QStringLiteral("KMCalCalendar"), op.get(), store, nullptr);
        if (!calendar) {
            calendar = defaultEventCalendarUsingStore(store);
            KM_LOG_WARN(
                QStringLiteral("[KMOnlineObjectTransformer eventAttributeUpdateBlock]  Invalid calendar.  "
                               "Setting Calendar '%1' instead.  %2")
                    .arg(calendar ? calendar->value(u"title").toString() : QStringLiteral("(null)"),
                         compactJSON(record)));
        }
        event->setCalendar(calendar);
        readTitleTimesAndStatus(event, record);
        // The meeting sequence never goes back.
        const qint64 sequence =
            jsonToIntegerWithDefault(record.value(u"meetingSeq"), modelDefault(object, "meetingSequence")).toLongLong();
        if (sequence > object->value(u"meetingSequence").toLongLong())
            object->setValue(u"meetingSequence", qlonglong(sequence));
        if (const std::optional<QString> meeting = jsonToStringWithDefault(record.value(u"meetingUid"), std::nullopt))
            object->setValue(u"meetingUID", *meeting);
        readTags(object, record, op.get(), store);
        setNumber(object, record, "sensitivity", "sensitivity");
        readNote(event, record, true);
        setColorOrNone(object, record, "color", "itemColor");
        setIcon(object, record);
        setText(object, record, "url", "url");
        transformRecurrenceForItemUsingJsonWithStore(object, record.value(u"recurrence"), store);
        setCreatedDateWhenMissing(object, record);
        dumpRecurrenceCacheIfObjectIsARecurringRootEvent(object);
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::eventTemplateAttributeUpdateBlock() const
{
    return [this, weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                          KMCalCalendarStore *store) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        const std::shared_ptr<SyncOperation> op = weak.lock();
        ManagedObject *calendar = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"cal"), QStringLiteral("KMCalCalendar"), op.get(), store, nullptr);
        // Checked before anything changes: a refused record leaves an existing template as it was.
        if (!event || !calendar) {
            KM_LOG_ERROR(
                QStringLiteral("[KMOnlineObjectTransformer eventTemplateAttributeUpdateBlock]  Invalid "
                               "calendar.  Unable to create Event Template from object dict: %1")
                    .arg(compactJSON(record)));
            if (auto cloud = std::dynamic_pointer_cast<SyncOperationKMOnline>(op); cloud && KMOnlineObjectTransformer::isMadeForCurrentRecord(object))
                cloud->addBadObjectUidForObjectType(record.value(u"uid").toString(), QStringLiteral("eventTemplates"));
            return false;
        }
        event->setCalendar(calendar);
        setText(object, record, "templateTitle", "templateTitle");
        readTitleTimesAndStatus(event, record);
        readTags(object, record, op.get(), store);
        setNumber(object, record, "sensitivity", "sensitivity");
        readNote(event, record, false);
        setIcon(object, record);
        setText(object, record, "url", "url");
        setNumber(object, record, "showInMenu", "showInMenu");
        transformRecurrenceForItemUsingJsonWithStore(object, record.value(u"recurrence"), store);
        setCreatedDateWhenMissing(object, record);
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::exceptionAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        auto *exception = dynamic_cast<KMCalEventException *>(object);
        const std::shared_ptr<SyncOperation> op = weak.lock();
        auto cloud = std::dynamic_pointer_cast<SyncOperationKMOnline>(op);
        auto *root = dynamic_cast<KMCalEvent *>(jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"event"), QStringLiteral("KMCalEvent"), op.get(), store, nullptr));
        // Only an exception made for this record is reported back: a refused record of an
        // existing one leaves it here and on the service.
        auto refuse = [&](const char *what) {
            KM_LOG_ERROR(
                QStringLiteral("[KMOnlineObjectTransformer exceptionAttributeUpdateBlock]  %1.  Unable to "
                               "create Exception from object dict: %2")
                    .arg(QLatin1String(what), compactJSON(record)));
            if (cloud && KMOnlineObjectTransformer::isMadeForCurrentRecord(object))
                cloud->addBadObjectUidForObjectType(record.value(u"uid").toString(), QStringLiteral("exceptions"));
            return false;
        };
        if (!exception || !root)
            return refuse("Missing Root Event");
        // The occurrence is checked against the root before anything changes.
        const bool allDay = KMOnlineObjectTransformer::jsonToIntWithDefault(
                                record.value(u"isAllDay"), modelDefault(object, "isAllDay").toInt()) != 0;
        const bool wasAllDay = exception->isAllDay();
        exception->setIsAllDay(allDay);
        const std::optional<km::Date> original = originalOccurrence(record, exception, root);
        const std::optional<km::Date> rootStart = root->startDate();
        if (!original || (rootStart && *original < *rootStart)) {
            exception->setIsAllDay(wasAllDay);
            return refuse("Missing or invalid original occurrence date");
        }
        exception->setToOne(u"exceptionRoot", root);
        setNumber(object, record, "isDeleted", "isDeletedException");
        setText(object, record, "title", "title");
        exception->setOriginalOccurrenceDate(original);
        exception->setOccurrenceDate(readItemDate(record.value(u"startDate"), allDay));
        readZone(object, record, "startDateTz", "startDateTimeZone");
        exception->setEndDate(readItemDate(record.value(u"endDate"), allDay));
        readZone(object, record, "endDateTz", "endDateTimeZone");
        setNumber(object, record, "busyStatus", "busyStatusInteger");
        readTags(object, record, op.get(), store);
        setNumber(object, record, "sensitivity", "sensitivity");
        readNote(exception, record, false);
        setIcon(object, record);
        setText(object, record, "url", "url");
        setCreatedDateWhenMissing(object, record);
        return true;
    };
}
