/*
 * Keeps a recurrence rule in the object store: plain fields go straight to the row, while the end
 * lives in memory and is converted when the object is fetched and saved. awakeFromFetch builds the
 * end from endDate and occurrenceCount, setRecurrenceEnd replaces it and raises two flags, and
 * willSave writes the pair back and lowers both. The getter and setter of the end first read a
 * stored value, so a pending fetch cannot overwrite the end later. Moving, simplifying, comparing
 * and copying rules are handed to KMCalRecurrenceRuleOperations.
 */
#include "model/KMCalRecurrenceRule.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalNthWeekDay.h"
#include "platform/objectstore/Context.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
namespace ops = KMCalRecurrenceRuleOperations;

namespace {

const QString kNthWeekDayEntity = QStringLiteral("KMCalNthWeekDay");

// The end is stored shifted to GMT and awakeFromFetch shifts it back with adjustedFromGMT, so the
// two must change together. No date becomes a null value, which clears the field.
QVariant gmtDate(std::optional<Date> d)
{
    return d ? QVariant::fromValue(km::adjustedToGMT(*d)) : QVariant();
}

} // namespace

KMCalRecurrenceRule::KMCalRecurrenceRule() : m_businessLogic(this) {}

// Fields ----------------------------------------------------------------------------------------

KMCalNumberList KMCalRecurrenceRule::numberList(QStringView key) const
{
    // A value that is not a list reads as nullopt, which callers can tell from a stored empty
    // list. setNumberList keeps the same distinction.
    const QVariant v = value(key);
    if (v.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QList<int> list;
    for (const QVariant &n : v.toList())
        list << n.toInt();
    return list;
}

void KMCalRecurrenceRule::setNumberList(QStringView key, const KMCalNumberList &list)
{
    if (!list) {
        setValue(key, QVariant());
        return;
    }
    QVariantList stored;
    for (int n : *list)
        stored << qlonglong(n);
    setValue(key, stored);
}

KMCalNumberList KMCalRecurrenceRule::daysOfTheMonth() const { return numberList(u"daysOfTheMonth"); }
KMCalNumberList KMCalRecurrenceRule::daysOfTheWeek() const { return numberList(u"daysOfTheWeek"); }
KMCalNumberList KMCalRecurrenceRule::monthsOfTheYear() const { return numberList(u"monthsOfTheYear"); }
void KMCalRecurrenceRule::setDaysOfTheMonth(const KMCalNumberList &days) { setNumberList(u"daysOfTheMonth", days); }
void KMCalRecurrenceRule::setDaysOfTheWeek(const KMCalNumberList &days) { setNumberList(u"daysOfTheWeek", days); }
void KMCalRecurrenceRule::setMonthsOfTheYear(const KMCalNumberList &months) { setNumberList(u"monthsOfTheYear", months); }

qint64 KMCalRecurrenceRule::fdow() const { return value(u"firstDayOfTheWeek").toLongLong(); }
void KMCalRecurrenceRule::setFdow(qint64 fdow) { setValue(u"firstDayOfTheWeek", qlonglong(fdow)); }
qint64 KMCalRecurrenceRule::interval() const { return value(u"recurrenceInterval").toLongLong(); }
void KMCalRecurrenceRule::setInterval(qint64 interval) { setValue(u"recurrenceInterval", qlonglong(interval)); }
qint64 KMCalRecurrenceRule::recurrenceType() const { return value(u"recurrenceTypeInteger").toLongLong(); }
void KMCalRecurrenceRule::setRecurrenceType(qint64 type) { setValue(u"recurrenceTypeInteger", qlonglong(type)); }

std::optional<km::TimeZone> KMCalRecurrenceRule::creationTimeZone() const
{
    const QVariant v = value(u"creationTimeZone");
    if (v.metaType() != QMetaType::fromType<km::TimeZone>())
        return std::nullopt;
    return v.value<km::TimeZone>();
}

void KMCalRecurrenceRule::setCreationTimeZone(const std::optional<km::TimeZone> &zone)
{
    setValue(u"creationTimeZone", zone ? QVariant::fromValue(*zone) : QVariant());
}

// Runs on insert, on fetch and before the save of a rule that is not deleted. A zone cleared with
// setCreationTimeZone therefore comes back as the default zone at the next save.
void KMCalRecurrenceRule::fillMissingTimeZone()
{
    if (!creationTimeZone())
        setPrimitiveValue(u"creationTimeZone", QVariant::fromValue(::cachedDefaultTimeZone()));
}

double KMCalRecurrenceRule::endTime() const
{
    // This is the stored date, so an end given to setRecurrenceEnd shows here only after willSave
    // has written it.
    const auto d = KMCalCalendarItem::dateFrom(value(u"endDate"));
    return d ? d->seconds() : Date::kDistantFuture;
}

void KMCalRecurrenceRule::setEndTime(double t)
{
    // The distant future stands for no end: it is stored as null, and endTime() turns a null back
    // into it.
    setValue(u"endDate", t == Date::kDistantFuture ? QVariant() : QVariant::fromValue(Date(t)));
}

// Nth weekdays -----------------------------------------------------------------------------------

KMCalNthWeekDaySet KMCalRecurrenceRule::nthWeekDaysOfTheMonth() const
{
    KMCalNthWeekDaySet set;
    for (const ObjectRef<> &o : toMany(u"nthWeekDaysOfTheMonth"))
        if (auto entry = o.as<KMCalNthWeekDay>())
            set << KMCalNthWeekDay::ref(entry);
    return set;
}

void KMCalRecurrenceRule::setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &nthWeekDays)
{
    ObjectList entries;
    for (const KMCalNthWeekDayRef &ref : nthWeekDays) {
        if (!ref)
            continue;
        ObjectRef<> entry(KMCalNthWeekDay::fromRef(ref));
        // An entry that is not a stored one, or that lives in another context, cannot join this
        // rule's relationship, so its day and week number go into a new entry here.
        if (!entry || entry->context() != context())
            entry = KMCalNthWeekDay::fromRef(generateNthWeekDayWithDayOfWeek(ref->dow(), ref->weekNum()));
        if (entry && !entries.contains(entry))
            entries << entry;
    }
    setToMany(u"nthWeekDaysOfTheMonth", entries);
}

KMCalNthWeekDayRef KMCalRecurrenceRule::generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber)
{
    auto entry = context()->insertAs<KMCalNthWeekDay>(kNthWeekDayEntity);
    if (!entry)
        return nullptr;
    entry->setDow(dayOfWeek);
    entry->setWeekNum(weekNumber);
    return KMCalNthWeekDay::ref(entry);
}

// The end ----------------------------------------------------------------------------------------

std::optional<KMCalRecurrenceEnd> KMCalRecurrenceRule::recurrenceEnd() const
{
    // Reading fires the fault, so the end is rebuilt from the row first.
    value(u"occurrenceCount");
    return m_recurrenceEnd;
}

void KMCalRecurrenceRule::setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end)
{
    // Fires a pending fault before the assignment. Fired by a later read, it would run
    // awakeFromFetch, which replaces the new end with the stored one and lowers both flags.
    value(u"occurrenceCount");
    m_recurrenceEnd = end;
    m_recurrenceEndChanged = true;
    m_updateRecurrenceEndFieldsOnSave = true;
    // The end is not modelled: a quiet write brings a clean rule into the next save, whose willSave
    // writes the stored end.
    setPrimitiveValue(u"occurrenceCount", primitiveValue(u"occurrenceCount"));
}

void KMCalRecurrenceRule::setCachedRecurrenceEndTime(double t)
{
    // setRecurrenceEnd raises the changed flag, but caching a last occurrence is not a change of
    // the end, so the former flag is put back afterwards. The save flag stays raised, so the time
    // still reaches the row. A count end of 10 keeps its 10 and gets t as its cached end.
    const bool changed = m_recurrenceEndChanged;
    const auto end = recurrenceEnd();
    setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(end ? end->occurrenceCount() : 0, t));
    m_recurrenceEndChanged = changed;
}

void KMCalRecurrenceRule::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    m_businessLogic.setRepresentedRule(this);
    fillMissingTimeZone();
    m_recurrenceEndChanged = false;
    m_updateRecurrenceEndFieldsOnSave = false;
}

void KMCalRecurrenceRule::awakeFromFetch()
{
    ManagedObject::awakeFromFetch();
    m_businessLogic.setRepresentedRule(this);
    const QVariant count = primitiveValue(u"occurrenceCount");
    // A missing count reads as no end, so a rule that never had one does not become a count end of 0.
    const qint64 c = (count.isValid() && !count.isNull()) ? count.toLongLong() : -1;
    // The count decides what endDate means. A count of -1 with a date gives an end on that date,
    // and -1 without one gives no end. A count of 5 with a date gives an end after 5 occurrences,
    // with the date as its cached last one; without a date the distant future is cached.
    const auto stored = KMCalCalendarItem::dateFrom(primitiveValue(u"endDate"));
    const std::optional<Date> d = stored ? std::optional<Date>(km::adjustedFromGMT(*stored)) : std::nullopt;
    if (c == -1)
        m_recurrenceEnd = d ? std::optional(KMCalRecurrenceEnd::initWithEndDate(d)) : std::nullopt;
    else
        m_recurrenceEnd = KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(c, d ? d->seconds() : Date::kDistantFuture);
    fillMissingTimeZone();
    m_recurrenceEndChanged = false;
    m_updateRecurrenceEndFieldsOnSave = false;
}

void KMCalRecurrenceRule::willSave()
{
    ManagedObject::willSave();
    if (isDeleted())
        return;
    // An end that was not set since the last fetch or save is not written, so the row keeps its
    // pair as it is, including a missing count that would otherwise become -1.
    if (m_updateRecurrenceEndFieldsOnSave) {
        const auto &end = m_recurrenceEnd;
        // Mirrors awakeFromFetch: a date end writes its date and -1, a count end of 10 writes its
        // cached date and 10, and no end writes null and -1.
        const QVariant endDate = !end ? QVariant() : gmtDate(end->usesEndDate() ? end->endDate() : end->cachedEndDate());
        const qlonglong count = (!end || end->usesEndDate()) ? -1 : end->occurrenceCount();
        // The flag is cleared below, so these writes start no further willSave round of their own.
        setPrimitiveValue(u"endDate", endDate);
        setPrimitiveValue(u"occurrenceCount", count);
    }
    fillMissingTimeZone();
    m_recurrenceEndChanged = false;
    m_updateRecurrenceEndFieldsOnSave = false;
}

// Operations -------------------------------------------------------------------------------------

ObjectList KMCalRecurrenceRule::calendarItems() const
{
    if (ManagedObject *task = toOne(u"task"))
        return {ObjectRef<>(task)};
    return toMany(u"events");
}

QString KMCalRecurrenceRule::detailedDescription() const
{
    return KMCalRecurrenceRuleBusinessLogic::detailedDescriptionOfRule(*this);
}

void KMCalRecurrenceRule::makeRuleExplicitForTime(double t) { ops::makeRuleExplicitForTime(*this, t); }
void KMCalRecurrenceRule::simplifyForTime(double t) { ops::simplifyForTime(*this, t); }

void KMCalRecurrenceRule::updateRuleFromOriginalTimeChangingTo(double o, double n)
{
    // Leaving the relationship does not delete an entry, so the ones the move drops are deleted
    // through this callback. Handles of other kinds of entry, and entries of another context, are
    // left alone.
    ops::updateRuleFromOriginalTimeChangingTo(*this, o, n, [this](const KMCalNthWeekDayRef &dropped) {
        if (KMCalNthWeekDay *entry = KMCalNthWeekDay::fromRef(dropped); entry && entry->context() == context())
            context()->deleteObject(entry);
    });
}

bool KMCalRecurrenceRule::hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const
{
    return ops::hasSameRecurrencePatternAs(*this, other);
}

bool KMCalRecurrenceRule::isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &other) const
{
    return ops::isEqualToRecurrenceRule(*this, other);
}

void KMCalRecurrenceRule::copyDataFromRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &source)
{
    // The shared copy works for any kind of source. calculatedEndDate is read as a raw field of
    // the row, so it is taken only when the source is a stored rule.
    ops::copyDataFromRecurrenceRule(*this, source);
    if (const auto *stored = dynamic_cast<const KMCalRecurrenceRule *>(&source))
        setValue(u"calculatedEndDate", stored->value(u"calculatedEndDate"));
}

ObjectRef<KMCalRecurrenceRule> KMCalRecurrenceRule::copy() const
{
    // The new rule is inserted before it is filled, because the copies of the nth weekdays are
    // created in its context. A failed insert gives an empty reference.
    auto rule = context()->insertAs<KMCalRecurrenceRule>(entity()->name());
    if (rule)
        rule->copyDataFromRecurrenceRule(*this);
    return rule;
}

// None of these static helpers reads a rule's state. The day sets come from the operations and the
// tests below from the business logic, so a different notion of weekend has to be made there.
QSet<int> KMCalRecurrenceRule::Weekdays() { return ops::Weekdays(); }
QSet<int> KMCalRecurrenceRule::Weekends() { return ops::Weekends(); }
QSet<int> KMCalRecurrenceRule::EveryDayOfTheWeek() { return ops::EveryDayOfTheWeek(); }
QList<int> KMCalRecurrenceRule::AllDaysFromSet(const KMCalNthWeekDaySet &set) { return ops::AllDaysFromSet(set); }
bool KMCalRecurrenceRule::containsOnlyWeekends(const KMCalNthWeekDaySet &set)
{
    return KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekends(set);
}
bool KMCalRecurrenceRule::containsOnlyWeekdays(const KMCalNthWeekDaySet &set)
{
    return KMCalRecurrenceRuleBusinessLogic::containsOnlyWeekdays(set);
}
bool KMCalRecurrenceRule::containsEveryDayOfTheWeek(const KMCalNthWeekDaySet &set)
{
    return KMCalRecurrenceRuleBusinessLogic::containsEveryDayOfTheWeek(set);
}
