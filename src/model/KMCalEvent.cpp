/*
 * Keeps an event's start, end and occurrence dates in two forms that are written together: a
 * transient one for use in the program and a stored one. The two differ only for all-day events,
 * whose stored form is shifted to GMT; reading an event rebuilds the transient dates from the
 * stored ones. Changing the start or end also resets a count-based recurrence end on the series
 * root, and replacing the rule empties the occurrence cache. The setters write through
 * ManagedObject::setValue directly, because the event's own setValue leads back into one of them.
 */
#include "model/KMCalEvent.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/ModelKey.h"
#include "platform/objectstore/Context.h"
#include "recurrence/RecurrenceRuleProtocols.h"

using namespace km::model::literals;

using km::Date;
using km::ostore::EntityDesc;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

// Compared for exact equality, so the cache end's getter and setter must share this value.
constexpr double kCacheEndSentinel = Date::kDistantFuture - 1.0;

// In a zone two hours ahead of GMT, local midnight of 1 June is 22:00 GMT on 31 May and becomes
// 00:00 GMT on 1 June. An empty date stays empty.
std::optional<Date> toGMT(std::optional<Date> d)
{
    return d ? std::optional<Date>(km::adjustedToGMT(*d)) : std::nullopt;
}

std::optional<Date> fromGMT(std::optional<Date> d)
{
    return d ? std::optional<Date>(km::adjustedFromGMT(*d)) : std::nullopt;
}

// The day is the one in the program's default time zone, not in a zone of the event's own.
Date dayStart(Date d)
{
    return Date(::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), d.seconds()));
}

Date dayEnd(Date d)
{
    return Date(::endOfDayInTimeZone(::cachedDefaultTimeZone(), d.seconds()));
}

} // namespace

KMCalEvent::KMCalEvent() = default;
KMCalEvent::~KMCalEvent() = default;

// Dates ------------------------------------------------------------------------------------------

void KMCalEvent::setStartDate(std::optional<Date> date)
{
    // An all-day start given as 3 May 14:30 becomes 3 May 00:00, and if there is no end yet, the
    // end of 3 May is set too. An empty date takes the other branch and clears both forms, even
    // for an all-day event.
    if (date && isAllDay()) {
        const Date start = dayStart(*date);
        ManagedObject::setValue(u"startDate"_key, dateValue(start));
        ManagedObject::setValue(u"startDateInternal"_key, dateValue(km::adjustedToGMT(start)));
        if (!endDate())
            setEndDate(dayEnd(*date));
    } else {
        ManagedObject::setValue(u"startDate"_key, dateValue(date));
        ManagedObject::setValue(u"startDateInternal"_key, dateValue(date));
    }
    // On a series root, or an event that has no occurrence date yet, the occurrence follows the
    // start. Any other event keeps its occurrence date when it is moved. The values are copied
    // from the fields just written, so this must come after them.
    if (isRootEvent() || !value(u"occurrenceDateInternal"_key).isValid()) {
        ManagedObject::setValue(u"occurrenceDate"_key, value(u"startDate"_key));
        ManagedObject::setValue(u"occurrenceDateInternal"_key, value(u"startDateInternal"_key));
    }
    _clearCachedRecurrenceEndDate();
}

void KMCalEvent::setEndDate(std::optional<Date> date)
{
    // The end snaps to the end of its day, so the last day is covered whatever time was passed in.
    if (date && isAllDay()) {
        const Date end = dayEnd(*date);
        ManagedObject::setValue(u"endDate"_key, dateValue(end));
        ManagedObject::setValue(u"endDateInternal"_key, dateValue(km::adjustedToGMT(end)));
    } else {
        ManagedObject::setValue(u"endDate"_key, dateValue(date));
        ManagedObject::setValue(u"endDateInternal"_key, dateValue(date));
    }
    _clearCachedRecurrenceEndDate();
}

std::optional<Date> KMCalEvent::occurrenceDate() const
{
    // The slot is taken once and shared by all events, so repeated reads reuse the same memo.
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"occurrenceDate"_key, slot, dateFrom);
}

void KMCalEvent::setOccurrenceDate(std::optional<Date> date)
{
    std::optional<Date> transient = date, stored = date;
    if (date && isAllDay()) {
        transient = dayStart(*date);
        stored = km::adjustedToGMT(*transient);
    }
    ManagedObject::setValue(u"occurrenceDate"_key, dateValue(transient));
    ManagedObject::setValue(u"occurrenceDateInternal"_key, dateValue(stored));
    // A root's start and occurrence are the same moment, so the start is brought along. Its
    // attributes are written directly, without the further steps setStartDate takes.
    if (isRootEvent()) {
        ManagedObject::setValue(u"startDate"_key, dateValue(transient));
        ManagedObject::setValue(u"startDateInternal"_key, dateValue(stored));
    }
}

double KMCalEvent::occurrenceTime() const { return timeOf(occurrenceDate()); }
void KMCalEvent::setOccurrenceTime(double t) { setOccurrenceDate(dateOfTime(t)); }

void KMCalEvent::_setupTransientDateFields()
{
    // Run for every event read: the six descriptors are kept per entity.
    static const int endSlot = EntityDesc::attributeMemoSlot(), startSlot = EntityDesc::attributeMemoSlot(),
                     occurrenceSlot = EntityDesc::attributeMemoSlot(),
                     endOut = EntityDesc::attributeMemoSlot(), startOut = EntityDesc::attributeMemoSlot(),
                     occurrenceOut = EntityDesc::attributeMemoSlot();
    const bool allDay = isAllDay();
    // The stored value is read in place (every key here is an attribute) and copied only when handed on.
    const auto read = [&](QStringView key, int slot) {
        return withMemoizedValue(key, slot, [allDay](const QVariant &v) {
            // A stored value that is not a date gives an invalid variant, which leaves the
            // transient date unset.
            if (v.metaType() != QMetaType::fromType<Date>())
                return QVariant();
            // A timed event's transient date is the stored one: the value is handed on as it is.
            if (!allDay && !v.isNull())
                return v;
            const auto d = dateFrom(v);
            return dateValue(allDay ? fromGMT(d) : d);
        });
    };
    const QVariant end = read(u"endDateInternal"_key, endSlot);
    const QVariant start = read(u"startDateInternal"_key, startSlot);
    const QVariant occurrence = read(u"occurrenceDateInternal"_key, occurrenceSlot);
    setPrimitiveValue(u"endDate"_key, end, endOut);
    setPrimitiveValue(u"startDate"_key, start, startOut);
    setPrimitiveValue(u"occurrenceDate"_key, occurrence, occurrenceOut);
}

void KMCalEvent::didDiscardChanges()
{
    _setupTransientDateFields();
}

// For a rule that ends after a count, the end is replaced by one built from the count alone: 10
// occurrences stay 10, but an end date worked out from the old dates is gone. An end given as a
// date is kept. Events other than the root return early and leave the rule alone.
void KMCalEvent::_clearCachedRecurrenceEndDate()
{
    if (!isRootEvent())
        return;
    auto *rule = dynamic_cast<RecurrenceRuleBusinessLogicProtocol *>(toOne(u"recurrenceRule"_key));
    if (!rule)
        return;
    const auto end = rule->recurrenceEnd();
    if (end && !end->usesEndDate())
        rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(end->occurrenceCount()));
}

// Occurrence cache -------------------------------------------------------------------------------

std::optional<Date> KMCalEvent::localOccurrenceCacheStartDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    const auto stored = withMemoizedValue(u"occurrenceCacheStartDate"_key, slot, dateFrom);
    // The distant past is a marker and not a day. It is passed on unshifted, since a zone offset
    // would make it unrecognisable to the callers that test for it.
    if (isAllDay() && stored && !stored->isDistantPast())
        return km::adjustedFromGMT(*stored);
    return stored;
}

void KMCalEvent::setLocalOccurrenceCacheStartDate(std::optional<Date> date)
{
    // Must shift under the same conditions as the getter, or a date written here would read back
    // moved by the zone offset.
    const bool shift = isAllDay() && date && !date->isDistantPast();
    ManagedObject::setValue(u"occurrenceCacheStartDate"_key, dateValue(shift ? toGMT(date) : date));
}

std::optional<Date> KMCalEvent::localOccurrenceCacheEndDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    const auto stored = withMemoizedValue(u"occurrenceCacheEndDate"_key, slot, dateFrom);
    // The end marker is exempt from the shift for the same reason as the distant past at the
    // start.
    if (isAllDay() && stored && stored->seconds() != kCacheEndSentinel)
        return km::adjustedFromGMT(*stored);
    return stored;
}

void KMCalEvent::setLocalOccurrenceCacheEndDate(std::optional<Date> date)
{
    const bool shift = isAllDay() && date && date->seconds() != kCacheEndSentinel;
    ManagedObject::setValue(u"occurrenceCacheEndDate"_key, dateValue(shift ? toGMT(date) : date));
}

void KMCalEvent::dumpOccurrenceCache()
{
    if (isTemplate())
        return;
    // The event itself is passed over should it be among its occurrences, and other entities in
    // the relationship, such as exceptions, are kept.
    for (const ObjectRef<> &occurrence : toMany(u"occurrences"_key))
        if (occurrence.get() != this && occurrence->isKindOfEntity(u"KMCalEventOccurrence"_key))
            context()->deleteObject(occurrence.get());
    // Once the occurrences are deleted the range must be emptied too, or it would still claim that
    // those days are cached.
    ManagedObject::setValue(u"occurrenceCacheStartDate"_key, QVariant());
    ManagedObject::setValue(u"occurrenceCacheEndDate"_key, QVariant());
}

// Values -----------------------------------------------------------------------------------------

qint64 KMCalEvent::busyStatus() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    // An unset status reads as 0, which toLongLong gives for an invalid variant.
    return withMemoizedValue(u"busyStatusInteger"_key, slot, [](const QVariant &v) { return v.toLongLong(); });
}
void KMCalEvent::setBusyStatus(qint64 status)
{
    ManagedObject::setValue(u"busyStatusInteger"_key, qlonglong(status));
}
qint64 KMCalEvent::eventStatus() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"eventStatusInteger"_key, slot, [](const QVariant &v) { return v.toLongLong(); });
}
void KMCalEvent::setEventStatus(qint64 status)
{
    ManagedObject::setValue(u"eventStatusInteger"_key, qlonglong(status));
}
bool KMCalEvent::shouldSendEventNotifications() const
{
    return value(u"shouldSendEventNotificationsInteger"_key).toBool();
}
void KMCalEvent::setShouldSendEventNotifications(bool on)
{
    ManagedObject::setValue(u"shouldSendEventNotificationsInteger"_key, on);
}

std::optional<Date> KMCalEvent::rootStartDate() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    const auto *root = dynamic_cast<const KMCalEvent *>(toOne(u"rootItem"_key, rslot));
    // Empty when there is no root item or the root is not an event; a root event gets its own
    // start.
    return root ? root->startDate() : std::nullopt;
}

std::optional<Date> KMCalEvent::effectiveOccurrenceDate() const
{
    return occurrenceDate();
}

bool KMCalEvent::isRootEvent() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    const ManagedObject *root = toOne(u"rootItem"_key, rslot);
    // Compared by object ID, not by pointer. An event whose root item is not set yet is not a
    // root, so its rule and start are not touched by the date setters that ask here.
    return root && root->objectID() == objectID();
}

QStringList KMCalEvent::meetingUIDComponents() const
{
    const QString uid = value(u"meetingUID"_key).toString();
    // "abc~~20240105" gives "abc" and "20240105", and a plain UID gives itself alone. The empty
    // case is handled apart because split would answer a list holding one empty string.
    return uid.isEmpty() ? QStringList() : uid.split(QStringLiteral("~~"));
}

bool KMCalEvent::hasAttendee() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"attendeeCountInternal"_key, u"attendees"_key, slot);
}

void KMCalEvent::setCountFieldsAddedInVersion3()
{
    // Recounts from the relationship itself, so the counter that hasAttendee passes along starts
    // out matching the attendees.
    ManagedObject::setValue(u"attendeeCountInternal"_key, qlonglong(countOf(u"attendees"_key)));
    KMCalCalendarItem::setCountFieldsAddedInVersion3();
}

void KMCalEvent::setRecurrenceRuleFixRule(ManagedObject *rule, bool fixRule)
{
    // The cached occurrences belong to the old rule, so they go before the new one is set.
    dumpOccurrenceCache();
    KMCalCalendarItem::setRecurrenceRuleFixRule(rule, fixRule);
}

QSet<QString> KMCalEvent::setOfFieldsToIgnoreSync() const
{
    // A complete list that does not take in the base class's set; a field added there must be
    // added here as well if events are to ignore it.
    return {QStringLiteral("notifications"), QStringLiteral("syncInfo"), QStringLiteral("occurrences"),
            QStringLiteral("extraDictionary"), QStringLiteral("contactActions"),
            QStringLiteral("occurrenceCacheStartDate"), QStringLiteral("occurrenceCacheEndDate"),
            QStringLiteral("exceptions"), QStringLiteral("alarmCountInternal"), QStringLiteral("iconString")};
}

const QSet<QString> &KMCalEvent::cachedIgnoreSet() const
{
    static const QSet<QString> set = setOfFieldsToIgnoreSync();
    return set;
}

QString KMCalEvent::externalIdentifier() const { return value(u"externalIdentifier"_key).toString(); }
void KMCalEvent::setExternalIdentifier(const QString &identifier)
{
    ManagedObject::setValue(u"externalIdentifier"_key, identifier);
}

std::optional<Date> KMCalEvent::durationBaseDate() const
{
    // An event's duration counts from its occurrence date, not from startDate.
    return occurrenceDate();
}

// Setting the occurrence date by key takes the setter's path, so that both forms of the date
// change. The setter then calls ManagedObject::setValue by its qualified name, which skips this
// override and prevents endless recursion.
void KMCalEvent::setValue(QStringView key, const QVariant &value)
{
    if (key == u"occurrenceDate"_key)
        setOccurrenceDate(dateFrom(value));
    else
        KMCalCalendarItem::setValue(key, value);
}

// Lifecycle --------------------------------------------------------------------------------------

KMCalEventBusinessLogic *KMCalEvent::businessLogic()
{
    // Made on first use and owned by the event, to which it is given a pointer.
    if (!m_businessLogic)
        m_businessLogic = std::make_unique<KMCalEventBusinessLogic>(this);
    return m_businessLogic.get();
}

void KMCalEvent::setBusinessLogic(std::unique_ptr<KMCalEventBusinessLogic> logic)
{
    // The previous object is destroyed here. Passing null makes the next businessLogic call create
    // a fresh one.
    m_businessLogic = std::move(logic);
}

void KMCalEvent::didTurnIntoFault()
{
    // Pointers obtained from businessLogic are invalid from here on; the next call creates a new
    // object.
    m_businessLogic.reset();
}

// Series members -----------------------------------------------------------------------------------

km::ostore::ObjectList KMCalEvent::exceptions() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return toMany(u"exceptions"_key, rslot);
}
