/*
 * Implements what events and tasks have in common on top of ManagedObject's key-value storage:
 * notes, alarms, recurrence, sync state, colours and dates. Small static helpers convert stored
 * values, and Date::kDistantFuture stands for a missing date wherever a time is a plain double.
 * Writes by key enter through setValue, which routes four keys to their setters; the date and
 * sensitivity setters then store with the qualified ManagedObject::setValue. Questions such as
 * hasLocation are answered from a stored counter first and from the relationship only when that
 * counter is unset. Virtual steps such as durationBaseDate let a subclass change part of a shared
 * calculation.
 */
#include "model/KMCalCalendarItem.h"

#include "foundation/TornelNSStringAdditions.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/ModelKey.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/objectstore/Context.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <algorithm>

using namespace km::model::literals;

using km::Date;
using km::ostore::EntityDesc;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

std::optional<Date> KMCalCalendarItem::dateFrom(const QVariant &value)
{
    // Only an exact km::Date counts. An invalid variant, a number or a date of another type gives
    // no date rather than a converted one.
    if (value.metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return value.value<Date>();
}

QVariant KMCalCalendarItem::dateValue(std::optional<Date> date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

QString KMCalCalendarItem::stringFrom(QVariant &&value)
{
    // data() detaches the variant before handing out the pointer, so moving the string out cannot
    // empty a copy that another QVariant shares.
    if (value.metaType() == QMetaType::fromType<QString>())
        return std::move(*static_cast<QString *>(value.data()));
    return value.isValid() ? value.toString() : QString();
}

QString KMCalCalendarItem::stringFrom(const QVariant &value)
{
    // The variant stays untouched here, so the string is copied, which in Qt only shares its
    // buffer.
    if (value.metaType() == QMetaType::fromType<QString>())
        return *static_cast<const QString *>(value.constData());
    return value.isValid() ? value.toString() : QString();
}

qint64 KMCalCalendarItem::integerFrom(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<qlonglong>())
        return *static_cast<const qlonglong *>(value.constData());
    // Other types go through Qt's conversion, which yields 0 for an invalid variant or text that
    // is not a number.
    return value.toLongLong();
}

double KMCalCalendarItem::timeOf(std::optional<Date> date)
{
    // A missing date sorts after real dates and never looks due. Callers that do arithmetic with
    // the result must check for kDistantFuture first, because an added or subtracted offset hides
    // the marker.
    return date ? date->seconds() : Date::kDistantFuture;
}

std::optional<Date> KMCalCalendarItem::dateOfTime(double t)
{
    // The comparison is exact, so only the unmodified marker turns back into no date.
    if (t == Date::kDistantFuture)
        return std::nullopt;
    return Date(t);
}

// Notes ------------------------------------------------------------------------------------------

ManagedObject *KMCalCalendarItem::notesInfo() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return toOne(u"notesInfo"_key, rslot);
}

void KMCalCalendarItem::setNotesInfo(ManagedObject *container)
{
    setToOne(u"notesInfo"_key, container);
}

QString KMCalCalendarItem::notes() const
{
    const ManagedObject *container = notesInfo();
    return container ? container->value(u"notes"_key).toString() : QString();
}

// Builds the new container first and deletes the old one last, once the item no longer points to
// it. Empty text leaves the item without a container, so notes() then returns a null string.
void KMCalCalendarItem::setNotes(const QString &text)
{
    // A container is never edited in place: every change of the text replaces it.
    const ObjectRef<> previous(notesInfo());
    if (!text.isEmpty()) {
        ObjectRef<> container = context()->insert(QStringLiteral("NotesContainer"));
        container->setValue(u"notes"_key, text);
        // The flag is written only for HTML text. For plain text it stays unset, which
        // hasHTMLNotes() and setNotesIfChanged() read as false through toBool().
        if (hasHTML(text))
            container->setValue(u"isHTMLInternal"_key, true);
        setNotesInfo(container.get());
    } else {
        setNotesInfo(nullptr);
    }
    if (previous)
        context()->deleteObject(previous.get());
}

void KMCalCalendarItem::setNotesIfChanged(const QString &text)
{
    // Empty text counts as unchanged only when there is no container at all. A container that is
    // invalid or already deleted never matches, even with equal text, so setNotes() replaces it.
    const ManagedObject *container = notesInfo();
    if (text.isEmpty() ? !container
                       : container && container->isValid() && !container->isDeleted() &&
                             container->value(u"notes"_key).toString() == text &&
                             container->value(u"isHTMLInternal"_key).toBool() == hasHTML(text))
        return;
    setNotes(text);
}

std::optional<bool> KMCalCalendarItem::counter(QStringView key, int memoSlot) const
{
    return withMemoizedValue(key, memoSlot, [](const QVariant &v) -> std::optional<bool> {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        // A stored 0 is a definite false and differs from a missing counter, for which
        // hasRelated() goes on to count the relationship.
        return integerFrom(v) != 0;
    });
}

bool KMCalCalendarItem::hasRelated(QStringView counterKey, QStringView relationship, int memoSlot) const
{
    if (isDeleted())
        return false;
    // A set counter is final: with 0 stored, the answer is false even if the relationship holds
    // objects. Code that changes the relationship must therefore keep the counter in step.
    if (const auto c = counter(counterKey, memoSlot))
        return *c;
    return countOfRelatedProperty(this, relationship) > 0;
}

bool KMCalCalendarItem::hasNotes() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"notesInfoCountInternal"_key, u"notesInfo"_key, slot);
}

bool KMCalCalendarItem::hasHTMLNotes() const
{
    if (!hasNotes())
        return false;
    // The counter can say yes while the relationship is empty, so the container is still checked
    // for null.
    const ManagedObject *container = notesInfo();
    return container && container->value(u"isHTMLInternal"_key).toBool();
}

bool KMCalCalendarItem::hasAlarm() const
{
    if (isDeleted())
        return false;
    static const int slot = EntityDesc::attributeMemoSlot();
    const std::optional<bool> stored = withMemoizedValue(u"alarmCountInternal"_key, slot,
                                                         [](const QVariant &v) -> std::optional<bool> {
        // Unlike counter(), which takes any non-zero number as true, this needs a positive count:
        // a stored -1 means no alarm.
        if (v.isValid() && !v.isNull())
            return integerFrom(v) > 0;
        return std::nullopt;
    });
    if (stored)
        return *stored;
    // Reached only while no count is stored; the alarms themselves are then counted.
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return countOf(u"alarms"_key, rslot) > 0;
}

bool KMCalCalendarItem::hasRecurrence() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"hasRecurrenceInternal"_key, u"recurrenceRule"_key, slot);
}

bool KMCalCalendarItem::hasLocation() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"locationCountInternal"_key, u"locations"_key, slot);
}

// Fills the two counters from the relationships as they are now, after which hasRelated() can
// answer without counting. Notes are a to-one relationship, so their count is 1 or 0.
void KMCalCalendarItem::setCountFieldsAddedInVersion3()
{
    setValue(u"locationCountInternal"_key, qlonglong(countOf(u"locations"_key)));
    setValue(u"notesInfoCountInternal"_key, qlonglong(notesInfo() ? 1 : 0));
}

// Syncing ----------------------------------------------------------------------------------------

ObjectList KMCalCalendarItem::syncAccountsToCreateRecordsForOnInsert() const
{
    const ManagedObject *cal = calendar();
    // An item without a calendar has no accounts to sync with and gets an empty list.
    return cal ? cal->toMany(u"syncAccounts"_key) : ObjectList();
}

bool KMCalCalendarItem::shouldUpdateSyncInfoRecordsOnSave() const
{
    if (hasChangedKeysOutside(cachedIgnoreSet()))
        return true;
    // The rule is an object of its own, so a new end of the recurrence need not show among the
    // item's changed keys and is asked for separately. A missing rule, or one without this
    // protocol, counts as unchanged.
    const auto *rule = dynamic_cast<const RecurrenceRuleBusinessLogicProtocol *>(toOne(u"recurrenceRule"_key));
    return rule && rule->recurrenceEndChanged();
}

ObjectList KMCalCalendarItem::syncInfo() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return toMany(u"syncInfo"_key, rslot);
}

void KMCalCalendarItem::setSyncInfo(const ObjectList &records)
{
    setToMany(u"syncInfo"_key, records);
}

QString KMCalCalendarItem::uid() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"uid"_key, slot, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
}

void KMCalCalendarItem::setUid(const QString &uid)
{
    ManagedObject::setValue(u"uid"_key, uid);
}

void KMCalCalendarItem::setDirtyForSync()
{
    // Raise and restore at once: the object is marked changed, so its save hooks run, without a
    // change of value.
    const qint64 old = sequence();
    // With a sequence of 7 this stores 8, and the next line puts 7 back.
    ManagedObject::setValue(u"sequence"_key, qlonglong(old + 1));
    ManagedObject::setValue(u"sequence"_key, qlonglong(old));
}

void KMCalCalendarItem::createDeletedItemRecordsIgnoringSyncAccounts(
    const QList<km::ostore::ObjectID> &accountsToSkip)
{
    KMCalCalendarItemCommonMethods::createDeletedItemRecordsIgnoringSyncAccountsForItem(accountsToSkip, this);
}

// Core item --------------------------------------------------------------------------------------

QString KMCalCalendarItem::_fullIconString() const
{
    return KMCalCalendarItemCommonMethods::fullStringForItem(this);
}

// Stores the combined icons that titleStringWithIconInFront() reads. That method does not
// recompute them, so this has to run after the icon, the tags or the calendar change, or titles
// show the old icons.
void KMCalCalendarItem::updateIconString()
{
    ManagedObject::setValue(u"iconString"_key, _fullIconString());
}

QString KMCalCalendarItem::titleStringWithIconInFront(bool iconInFront) const
{
    const QString icons = iconString();
    if (icons.isEmpty())
        return title();
    // Both texts go into a single arg() call, which replaces the markers in one pass. Chained
    // calls would also replace a "%1" or "%2" typed into a title.
    return iconInFront ? QStringLiteral("%1 %2").arg(icons, title())
                       : QStringLiteral("%1 %2").arg(title(), icons);
}

QString KMCalCalendarItem::titleAndIconString() const
{
    return titleStringWithIconInFront(true);
}

km::Color KMCalCalendarItem::color() const
{
    if (const auto own = itemColor())
        return *own;
    // A null argument means that the calendar was not supplied and has to be read from the item.
    return colorBelowOwn(nullptr);
}

km::Color KMCalCalendarItem::colorWith(const std::optional<km::Color> &own, const ManagedObject *calendar) const
{
    // Passes the address of the pointer, so that a caller's null calendar means "has none" and is
    // not looked up again.
    return own ? *own : colorBelowOwn(&calendar);
}

// Tries the first tag, then colorBeforeCalendar(), then the calendar, and ends with black. Later
// tags are not consulted, even when the first one has no usable colour.
km::Color KMCalCalendarItem::colorBelowOwn(const ManagedObject *const *calendar) const
{
    // Read for every item shown: the tag's and the calendar's colours are read in place.
    static const int tagSlot = EntityDesc::attributeMemoSlot(), calendarSlot = EntityDesc::attributeMemoSlot();
    const auto colorOf = [](const QVariant &c) {
        return c.metaType() == QMetaType::fromType<km::Color>()
                   ? std::optional(*static_cast<const km::Color *>(c.constData()))
                   : std::nullopt;
    };
    const ObjectList t = tags();
    if (!t.isEmpty()) {
        const std::optional<km::Color> c = t.first()->withMemoizedValue(u"color"_key, tagSlot, colorOf);
        // A nearly transparent tag colour counts as none: alpha 0.005 falls through to the next
        // source, alpha 0.5 is used. The colours from the other sources are taken whatever their
        // alpha.
        if (c && c->alpha() > 0.01)
            return *c;
    }
    if (const auto between = colorBeforeCalendar())
        return *between;
    // A supplied calendar is used as it is, null included; the item's own is read only when the
    // outer pointer is null.
    if (const ManagedObject *cal = calendar ? *calendar : this->calendar()) {
        if (auto c = cal->withMemoizedValue(u"color"_key, calendarSlot, colorOf))
            return *std::move(c);
    }
    return km::Color::blackColor();
}

ObjectList KMCalCalendarItem::orderedArrayBySequenceForSet(const ObjectList &objects)
{
    ObjectList sorted = objects;
    // The sort is stable, so objects with equal numbers keep their incoming order. A missing
    // sequence reads as 0 and sorts with the zeros.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return a->value(u"sequence"_key).toLongLong() < b->value(u"sequence"_key).toLongLong();
    });
    return sorted;
}

ObjectList KMCalCalendarItem::orderedAttachments() const
{
    return orderedArrayBySequenceForSet(toMany(u"attachments"_key));
}

ObjectList KMCalCalendarItem::orderedAlarms() const
{
    return orderedArrayBySequenceForSet(toMany(u"alarms"_key));
}

// Numbers the alarms 0, 1, 2 and so on in the order the relationship returns them, replacing their
// earlier numbers. orderedAlarms() then gives that same order.
void KMCalCalendarItem::_rewriteAlarmSortfields()
{
    qlonglong n = 0;
    for (const ObjectRef<> &alarm : toMany(u"alarms"_key))
        alarm->setValue(u"sequence"_key, n++);
}

bool KMCalCalendarItem::isEditable() const
{
    return isEditableInCalendar(calendar());
}

bool KMCalCalendarItem::isEditableInCalendar(const ManagedObject *cal) const
{
    if (readOnly())
        return false;
    static const int calendarSlot = EntityDesc::attributeMemoSlot();
    // Without a calendar only the item's own flag decides; a calendar without a readOnly value
    // does not block editing either.
    return !(cal && cal->withMemoizedValue(u"readOnly"_key, calendarSlot, [](const QVariant &v) { return v.toBool(); }));
}

// The static takes one memo slot on the first call and keeps it for the process. The other
// memoized accessors follow the same pattern, each with a slot of its own.
QString KMCalCalendarItem::title() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"title"_key, slot, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
}
void KMCalCalendarItem::setTitle(const QString &title) { ManagedObject::setValue(u"title"_key, title); }
ManagedObject *KMCalCalendarItem::calendar() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return toOne(u"calendar"_key, rslot);
}
ObjectList KMCalCalendarItem::tags() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    return toMany(u"tags"_key, rslot);
}
QString KMCalCalendarItem::icon() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"icon"_key, slot, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
}
QString KMCalCalendarItem::iconString() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"iconString"_key, slot, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
}
bool KMCalCalendarItem::readOnly() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"readOnly"_key, slot, [](const QVariant &v) { return v.toBool(); });
}
qint64 KMCalCalendarItem::sequence() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"sequence"_key, slot, integerFrom);
}

std::optional<km::Color> KMCalCalendarItem::itemColor() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"itemColor"_key, slot, [](const QVariant &c) -> std::optional<km::Color> {
        // A value of any other type, or none, means the item has no colour of its own, and color()
        // moves on to the tags.
        if (c.metaType() != QMetaType::fromType<km::Color>())
            return std::nullopt;
        return c.value<km::Color>();
    });
}

double KMCalCalendarItem::createdTime() const
{
    return timeOf(dateFrom(value(u"createdDate"_key)));
}

void KMCalCalendarItem::setCreatedTime(double t)
{
    // Passing kDistantFuture clears the stored date, the reverse of what createdTime() returns for
    // a missing one.
    ManagedObject::setValue(u"createdDate"_key, dateValue(dateOfTime(t)));
}

// Calendar item ----------------------------------------------------------------------------------

ManagedObject *KMCalCalendarItem::safeRecurrenceRule() const
{
    static const int rslot = EntityDesc::relationshipMemoSlot();
    // When hasRecurrence() says no, the relationship is not read at all and the result is null.
    return hasRecurrence() ? toOne(u"recurrenceRule"_key, rslot) : nullptr;
}

QString KMCalCalendarItem::locationAbbreviation() const
{
    if (!hasLocation())
        return QStringLiteral("");
    const ObjectList locations = toMany(u"locations"_key);
    return locations.isEmpty() ? QStringLiteral("") : locations.first()->value(u"title"_key).toString();
}

QString KMCalCalendarItem::locationsFullDescription() const
{
    QString text = QStringLiteral("");
    if (!hasLocation())
        return text;
    // Each title is followed by a space, the last one too: "Home" and "Office" give "Home Office
    // ".
    for (const ObjectRef<> &location : toMany(u"locations"_key))
        text += QStringLiteral("%1 ").arg(location->value(u"title"_key).toString());
    return text;
}

// Goes through the alarms once and keeps the earliest firing time that lies strictly after now. No
// such alarm gives no date.
std::optional<Date> KMCalCalendarItem::nextAlarmDate() const
{
    const double reference = timeOf(durationBaseDate());
    const double now = Date::now().seconds();
    std::optional<double> next;
    for (const ObjectRef<> &alarm : toMany(u"alarms"_key)) {
        double fire;
        // An absolute date wins over a relative trigger and needs no reference. Relative alarms
        // are skipped when the item has no base date.
        if (const auto absolute = dateFrom(alarm->value(u"absoluteTriggerDate"_key)))
            fire = absolute->seconds();
        else if (reference == Date::kDistantFuture)
            continue;
        else
            fire = reference - alarm->value(u"relativeTrigger"_key).toDouble();
        if (fire > now && (!next || fire < *next))
            next = fire;
    }
    if (!next)
        return std::nullopt;
    return Date(*next);
}

// Adjusts the rule before linking it, then writes the counter. hasRecurrence() trusts the counter
// over the relationship, so both must change together; a null rule clears the link and stores 0.
void KMCalCalendarItem::setRecurrenceRuleFixRule(ManagedObject *rule, bool fixRule)
{
    if (rule && fixRule)
        _fixRecurrenceRule(rule);
    setToOne(u"recurrenceRule"_key, rule);
    ManagedObject::setValue(u"hasRecurrenceInternal"_key, qlonglong(rule ? 1 : 0));
}

void KMCalCalendarItem::_fixRecurrenceRule(ManagedObject *rule)
{
    // Uses the start time as it is at this moment, so the start date must be set before the rule
    // is. A rule without this protocol stays as it is.
    if (auto *r = dynamic_cast<RecurrenceRuleBusinessLogicProtocol *>(rule))
        KMCalRecurrenceRuleOperations::makeRuleExplicitForTime(*r, startTime());
}

void KMCalCalendarItem::updateTransientDateFields()
{
    if (isAllDay())
        _setupTransientDateFields();
}

void KMCalCalendarItem::cancelAndRemoveAlarms()
{
    // Deletion waits until the alarms have all been checked, so that the checks see the
    // relationships as they were before the first one goes.
    QList<ManagedObject *> unused;
    for (const ObjectRef<> &alarm : toMany(u"alarms"_key)) {
        if (alarm->isDeleted())
            continue;
        const ObjectList users = alarm->toMany(u"events"_key);
        // An alarm can belong to several events and stays while another live one uses it. Deleted
        // events and exceptions marked as deleted do not keep it.
        const bool stillUsed = std::any_of(users.begin(), users.end(), [this](const ObjectRef<> &event) {
            return event.get() != this && !event->isDeleted() &&
                   !(event->isKindOfEntity(u"KMCalEventException"_key) &&
                     event->value(u"isDeletedException"_key).toBool());
        });
        if (!stillUsed)
            unused.append(alarm.get());
    }
    for (ManagedObject *alarm : unused)
        context()->deleteObject(alarm);
}

void KMCalCalendarItem::_createLocalNotificationsInStore(KMCalCalendarStore *store)
{
    KMCalCalendarItemCommonMethods::createLocalNotificationsInStoreForItem(store, this);
}

void KMCalCalendarItem::deleteAllAttachmentFiles()
{
    KMCalCalendarItemCommonMethods::deleteAllAttachmentsForItem(this);
}

// Dates and values -------------------------------------------------------------------------------

std::optional<Date> KMCalCalendarItem::startDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"startDate"_key, slot, dateFrom);
}
std::optional<Date> KMCalCalendarItem::endDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"endDate"_key, slot, dateFrom);
}

void KMCalCalendarItem::setStartDate(std::optional<Date> date)
{
    // The qualified call is needed: the setValue of this class sends "startDate" back here and
    // would recurse without end. Both keys are written so that they hold the same date.
    ManagedObject::setValue(u"startDate"_key, dateValue(date));
    ManagedObject::setValue(u"startDateInternal"_key, dateValue(date));
}

void KMCalCalendarItem::setEndDate(std::optional<Date> date)
{
    ManagedObject::setValue(u"endDate"_key, dateValue(date));
    ManagedObject::setValue(u"endDateInternal"_key, dateValue(date));
}

bool KMCalCalendarItem::isAllDay() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"isAllDay"_key, slot, [](const QVariant &v) { return v.toBool(); });
}
void KMCalCalendarItem::setIsAllDay(bool allDay) { ManagedObject::setValue(u"isAllDay"_key, allDay); }

qint64 KMCalCalendarItem::sensitivity() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"sensitivity"_key, slot, integerFrom);
}

void KMCalCalendarItem::setSensitivity(qint64 sensitivity)
{
    // Anything outside 0..3 (negative numbers included, taken as unsigned) is Normal.
    ManagedObject::setValue(u"sensitivity"_key, qlonglong(quint64(sensitivity) >= 4 ? 0 : sensitivity));
}

QString KMCalCalendarItem::stringForSensitivity(qint64 sensitivity)
{
    return KMCalCalendarItemCommonMethods::stringForSensitivity(sensitivity);
}

std::optional<Date> KMCalCalendarItem::durationBaseDate() const
{
    return startDate();
}

double KMCalCalendarItem::duration() const
{
    // Base 1000 and end 4600 give 3600. A missing date enters as kDistantFuture, so the result is
    // a real length only when both dates are set.
    return timeOf(endDate()) - timeOf(durationBaseDate());
}

void KMCalCalendarItem::setDuration(double seconds)
{
    // An equal length writes nothing, so the item is not marked changed for it.
    if (seconds == duration())
        return;
    // The base date stays and the end moves: with base 1000, a new length of 1800 puts the end at
    // 2800.
    setEndDate(Date(timeOf(durationBaseDate()) + seconds));
}

double KMCalCalendarItem::startTime() const { return timeOf(startDate()); }
void KMCalCalendarItem::setStartTime(double t) { setStartDate(dateOfTime(t)); }
double KMCalCalendarItem::endTime() const { return timeOf(endDate()); }
void KMCalCalendarItem::setEndTime(double t) { setEndDate(dateOfTime(t)); }

void KMCalCalendarItem::setValue(QStringView key, const QVariant &value)
{
    // Calling the virtual setters lets a subclass's version apply to writes by key too. A value
    // that is not a km::Date clears the date, an unreadable sensitivity becomes 0, and an invalid
    // calendar value removes the calendar. Other keys go straight to storage.
    if (key == u"startDate"_key)
        setStartDate(dateFrom(value));
    else if (key == u"endDate"_key)
        setEndDate(dateFrom(value));
    else if (key == u"sensitivity"_key)
        setSensitivity(value.toLongLong());
    else if (key == u"calendar"_key)
        setCalendar(value.isValid() ? value.value<km::ostore::ObjectRef<>>().get() : nullptr);
    else
        ManagedObject::setValue(key, value);
}
