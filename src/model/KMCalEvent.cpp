#include "model/KMCalEvent.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/objectstore/Context.h"
#include "recurrence/RecurrenceRuleProtocols.h"

using km::Date;
using km::ostore::EntityDesc;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

constexpr double kCacheEndSentinel = Date::kDistantFuture - 1.0;

std::optional<Date> toGMT(std::optional<Date> d)
{
    return d ? std::optional<Date>(km::adjustedToGMT(*d)) : std::nullopt;
}

std::optional<Date> fromGMT(std::optional<Date> d)
{
    return d ? std::optional<Date>(km::adjustedFromGMT(*d)) : std::nullopt;
}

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
    if (date && isAllDay()) {
        const Date start = dayStart(*date);
        ManagedObject::setValue(u"startDate", dateValue(start));
        ManagedObject::setValue(u"startDateInternal", dateValue(km::adjustedToGMT(start)));
        if (!endDate())
            setEndDate(dayEnd(*date));
    } else {
        ManagedObject::setValue(u"startDate", dateValue(date));
        ManagedObject::setValue(u"startDateInternal", dateValue(date));
    }
    if (isRootEvent() || !value(u"occurrenceDateInternal").isValid()) {
        ManagedObject::setValue(u"occurrenceDate", value(u"startDate"));
        ManagedObject::setValue(u"occurrenceDateInternal", value(u"startDateInternal"));
    }
    _clearCachedRecurrenceEndDate();
}

void KMCalEvent::setEndDate(std::optional<Date> date)
{
    if (date && isAllDay()) {
        const Date end = dayEnd(*date);
        ManagedObject::setValue(u"endDate", dateValue(end));
        ManagedObject::setValue(u"endDateInternal", dateValue(km::adjustedToGMT(end)));
    } else {
        ManagedObject::setValue(u"endDate", dateValue(date));
        ManagedObject::setValue(u"endDateInternal", dateValue(date));
    }
    _clearCachedRecurrenceEndDate();
}

std::optional<Date> KMCalEvent::occurrenceDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return dateFrom(memoizedValue(u"occurrenceDate", slot));
}

void KMCalEvent::setOccurrenceDate(std::optional<Date> date)
{
    std::optional<Date> transient = date, stored = date;
    if (date && isAllDay()) {
        transient = dayStart(*date);
        stored = km::adjustedToGMT(*transient);
    }
    ManagedObject::setValue(u"occurrenceDate", dateValue(transient));
    ManagedObject::setValue(u"occurrenceDateInternal", dateValue(stored));
    if (isRootEvent()) {
        ManagedObject::setValue(u"startDate", dateValue(transient));
        ManagedObject::setValue(u"startDateInternal", dateValue(stored));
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
    const auto read = [&](QStringView key, int slot) {
        const auto d = dateFrom(primitiveValue(key, slot));
        return dateValue(allDay ? fromGMT(d) : d);
    };
    const QVariant end = read(u"endDateInternal", endSlot);
    const QVariant start = read(u"startDateInternal", startSlot);
    const QVariant occurrence = read(u"occurrenceDateInternal", occurrenceSlot);
    setPrimitiveValue(u"endDate", end, endOut);
    setPrimitiveValue(u"startDate", start, startOut);
    setPrimitiveValue(u"occurrenceDate", occurrence, occurrenceOut);
}

void KMCalEvent::didDiscardChanges()
{
    _setupTransientDateFields();
}

void KMCalEvent::_clearCachedRecurrenceEndDate()
{
    if (!isRootEvent())
        return;
    auto *rule = dynamic_cast<RecurrenceRuleBusinessLogicProtocol *>(toOne(u"recurrenceRule"));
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
    const auto stored = dateFrom(memoizedValue(u"occurrenceCacheStartDate", slot));
    if (isAllDay() && stored && !stored->isDistantPast())
        return km::adjustedFromGMT(*stored);
    return stored;
}

void KMCalEvent::setLocalOccurrenceCacheStartDate(std::optional<Date> date)
{
    const bool shift = isAllDay() && date && !date->isDistantPast();
    ManagedObject::setValue(u"occurrenceCacheStartDate", dateValue(shift ? toGMT(date) : date));
}

std::optional<Date> KMCalEvent::localOccurrenceCacheEndDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    const auto stored = dateFrom(memoizedValue(u"occurrenceCacheEndDate", slot));
    if (isAllDay() && stored && stored->seconds() != kCacheEndSentinel)
        return km::adjustedFromGMT(*stored);
    return stored;
}

void KMCalEvent::setLocalOccurrenceCacheEndDate(std::optional<Date> date)
{
    const bool shift = isAllDay() && date && date->seconds() != kCacheEndSentinel;
    ManagedObject::setValue(u"occurrenceCacheEndDate", dateValue(shift ? toGMT(date) : date));
}

void KMCalEvent::dumpOccurrenceCache()
{
    if (isTemplate())
        return;
    for (const ObjectRef<> &occurrence : toMany(u"occurrences"))
        if (occurrence.get() != this && occurrence->isKindOfEntity(u"KMCalEventOccurrence"))
            context()->deleteObject(occurrence.get());
    ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());
}

// Values -----------------------------------------------------------------------------------------

qint64 KMCalEvent::busyStatus() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"busyStatusInteger", slot).toLongLong();
}
void KMCalEvent::setBusyStatus(qint64 status)
{
    ManagedObject::setValue(u"busyStatusInteger", qlonglong(status));
}
qint64 KMCalEvent::eventStatus() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"eventStatusInteger", slot).toLongLong();
}
void KMCalEvent::setEventStatus(qint64 status)
{
    ManagedObject::setValue(u"eventStatusInteger", qlonglong(status));
}
bool KMCalEvent::shouldSendEventNotifications() const
{
    return value(u"shouldSendEventNotificationsInteger").toBool();
}
void KMCalEvent::setShouldSendEventNotifications(bool on)
{
    ManagedObject::setValue(u"shouldSendEventNotificationsInteger", on);
}

std::optional<Date> KMCalEvent::rootStartDate() const
{
    const auto *root = dynamic_cast<const KMCalEvent *>(toOne(u"rootItem"));
    return root ? root->startDate() : std::nullopt;
}

std::optional<Date> KMCalEvent::effectiveOccurrenceDate() const
{
    return occurrenceDate();
}

bool KMCalEvent::isRootEvent() const
{
    const ManagedObject *root = toOne(u"rootItem");
    return root && root->objectID() == objectID();
}

QStringList KMCalEvent::meetingUIDComponents() const
{
    const QString uid = value(u"meetingUID").toString();
    return uid.isEmpty() ? QStringList() : uid.split(QStringLiteral("~~"));
}

bool KMCalEvent::hasAttendee() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"attendeeCountInternal", u"attendees", slot);
}

void KMCalEvent::setCountFieldsAddedInVersion3()
{
    ManagedObject::setValue(u"attendeeCountInternal", qlonglong(countOf(u"attendees")));
    KMCalCalendarItem::setCountFieldsAddedInVersion3();
}

void KMCalEvent::setRecurrenceRuleFixRule(ManagedObject *rule, bool fixRule)
{
    dumpOccurrenceCache();
    KMCalCalendarItem::setRecurrenceRuleFixRule(rule, fixRule);
}

QSet<QString> KMCalEvent::setOfFieldsToIgnoreSync() const
{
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

QString KMCalEvent::externalIdentifier() const { return value(u"externalIdentifier").toString(); }
void KMCalEvent::setExternalIdentifier(const QString &identifier)
{
    ManagedObject::setValue(u"externalIdentifier", identifier);
}

std::optional<Date> KMCalEvent::durationBaseDate() const
{
    return occurrenceDate();
}

void KMCalEvent::setValue(QStringView key, const QVariant &value)
{
    if (key == u"occurrenceDate")
        setOccurrenceDate(dateFrom(value));
    else
        KMCalCalendarItem::setValue(key, value);
}

// Lifecycle --------------------------------------------------------------------------------------

KMCalEventBusinessLogic *KMCalEvent::businessLogic()
{
    if (!m_businessLogic)
        m_businessLogic = std::make_unique<KMCalEventBusinessLogic>(this);
    return m_businessLogic.get();
}

void KMCalEvent::setBusinessLogic(std::unique_ptr<KMCalEventBusinessLogic> logic)
{
    m_businessLogic = std::move(logic);
}

void KMCalEvent::didTurnIntoFault()
{
    m_businessLogic.reset();
}

// Series members -----------------------------------------------------------------------------------

km::ostore::ObjectList KMCalEvent::exceptions() const
{
    return toMany(u"exceptions");
}
