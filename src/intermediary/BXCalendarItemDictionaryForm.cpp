// BXCalendarItem in the dictionary form: wrappers of store items, the calendarItem... accessors,
// the task rules that read them, and the display profile they give.
#include "intermediary/BXCalendarItem.h"

#include "intermediary/BXDisplayProfile.h"
#include "intermediary/BXItemDictionary.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "platform/base/Date.h"

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using namespace bxdict;

namespace {

// The check is for the exact stored type, so a string or number that QVariant could convert to a
// date gives no date. The start, end and completed accessors all read through here.
std::optional<Date> dateIn(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Date>() ? std::optional<Date>(v.value<Date>()) : std::nullopt;
}

// Holds just the type and identifier, for objects that have no context to read properties from.
QVariantMap identityDictionary(const QString &type, km::ostore::ManagedObject *object)
{
    return {{kObjectType, type}, {kAlmanderID, QVariant::fromValue(AlmanderID::AlmanderIDFromObject(object))}};
}

} // namespace

// ---- wrappers ----

BXCalendarItemPtr BXCalendarItem::calendarEventForCoreDataEvent(ManagedObject *object, bool safe)
{
    // The cast gives null both for a null object and for an object of another class, so one test
    // covers both.
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event)
        return nullptr;
    // In safe mode an event without a context becomes an item with its type and identity only.
    // Without safe mode the full build below is still tried, whereas a task in that state gives no
    // item.
    if (safe && !event->context())
        return initWithItemDictionary(identityDictionary(kEventType, event));
    const std::optional<QVariantMap> built = itemDictionaryForCoreDataEvent(event);
    if (!built)
        return nullptr;
    QVariantMap d = *built;
    // A white event colour is replaced by orange (1.0, 0.5, 0.0). This must come after the build,
    // because it overwrites whatever colour the builder stored under the key.
    if (event->color() == km::Color::whiteColor())
        d.insert(kItemColor, QVariant::fromValue(km::Color::calibratedRGB(1.0, 0.5, 0.0)));
    // These two keys are taken out of the copy before the item is made. calendarItemIdentifier()
    // reads kCalendarObjectID, so the dictionary handed on here has nothing for it.
    d.remove(kCalendarEffectiveTimeZone);
    d.remove(kCalendarObjectID);
    // Each zone is stored only when the property really holds a TimeZone; otherwise the builder's
    // entry stays. If no calendar zone ends up in the dictionary, calendarTimeZone() answers with
    // the default zone.
    const QVariant calendarZone = event->calendar()->value(u"timeZone");
    if (calendarZone.metaType() == QMetaType::fromType<km::TimeZone>())
        d.insert(kCalendarTimeZone, calendarZone);
    const QVariant startZone = event->value(u"startDateTimeZone");
    if (startZone.metaType() == QMetaType::fromType<km::TimeZone>())
        d.insert(kStartDateTimeZone, startZone);
    return initWithItemDictionary(d);
}

// Objects that give no item are left out, so the result can be shorter than the input and its
// positions need not match.
QList<BXCalendarItemPtr> BXCalendarItem::calendarEventsForCoreDataEvents(const ObjectList &events)
{
    QList<BXCalendarItemPtr> items;
    for (const ObjectRef<> &e : events)
        if (auto item = calendarEventForCoreDataEvent(e.get()))
            items.append(item);
    return items;
}

BXCalendarItemPtr BXCalendarItem::calendarTaskForCoreDataTask(ManagedObject *task, bool safe)
{
    if (!task)
        return nullptr;
    // Without a context the task's properties are not read: safe mode gives the identity-only
    // item, and otherwise the caller gets null.
    if (!task->context())
        return safe ? initWithItemDictionary(identityDictionary(kTaskType, task)) : nullptr;
    const std::optional<QVariantMap> d = itemDictionaryForCoreDataTask(task);
    return d ? initWithItemDictionary(*d) : nullptr;
}

QList<BXCalendarItemPtr> BXCalendarItem::calendarTasksForCoreDataTasks(const ObjectList &tasks)
{
    QList<BXCalendarItemPtr> items;
    for (const ObjectRef<> &t : tasks)
        if (auto item = calendarTaskForCoreDataTask(t.get()))
            items.append(item);
    return items;
}

// Takes events and tasks mixed in one list and keeps their order. Null references and objects of
// other kinds are dropped without an error.
QList<BXCalendarItemPtr> BXCalendarItem::calendarItemsFromCoreDataItems(const ObjectList &objects, bool safe)
{
    QList<BXCalendarItemPtr> items;
    for (const ObjectRef<> &ref : objects) {
        ManagedObject *o = ref.get();
        BXCalendarItemPtr item;
        if (auto *event = dynamic_cast<KMCalEvent *>(o)) {
            // Deleted exceptions and template events are left out here, but
            // calendarEventsForCoreDataEvents() does not filter them, so the two lists can differ
            // for the same events.
            const auto *exception = dynamic_cast<const KMCalEventException *>(event);
            if ((exception && exception->isDeletedException()) || event->isTemplate())
                continue;
            item = calendarEventForCoreDataEvent(event, safe);
        } else if (o && o->entity() && o->entity()->name() == kTaskType) {
            // A task is recognised by the exact name of its entity, so an object of a derived
            // entity gives no item.
            item = calendarTaskForCoreDataTask(o, safe);
        }
        if (item)
            items.append(item);
    }
    return items;
}

// Makes items from identifiers alone, without fetching from the store here. Title, dates and
// colour are therefore not filled in by this method.
QList<BXCalendarItemPtr> BXCalendarItem::calendarItemWrappersFromAlmanderIDs(const QList<AlmanderID> &identifiers)
{
    QList<BXCalendarItemPtr> items;
    for (const AlmanderID &id : identifiers) {
        auto item = init();
        const QString type = id.objectType();
        // Occurrences and exceptions are filed as plain events, because calendarItemIsEvent()
        // compares with kEventType exactly. An identifier of type KMCalEventException gets
        // kEventType, while a task identifier keeps its own type.
        const bool event = type == kEventType || type == QLatin1String("KMCalEventOccurrence") ||
                           type == QLatin1String("KMCalEventException");
        item->mutableDictionary().insert(kObjectType, event ? kEventType : type);
        item->setAlmanderID(id);
        items.append(item);
    }
    return items;
}

// ---- accessors ----

QVariant BXCalendarItem::dictionaryValue(const QString &key) const
{
    // An item without a dictionary answers like one with a missing key: the invalid variant turns
    // into an empty string, false, 0 or no date in the accessors.
    return m_eventDictionary ? m_eventDictionary->value(key) : QVariant();
}

QVariantMap &BXCalendarItem::mutableDictionary()
{
    // The first write creates the dictionary, which also changes isEditable(): from then on it
    // reads the dictionary's read-only entry instead of m_readOnly.
    if (!m_eventDictionary)
        m_eventDictionary = QVariantMap();
    return *m_eventDictionary;
}

QString BXCalendarItem::calendarItemClass() const
{
    // A type outside the allowed set is reported as an empty string, while calendarItemIsTask()
    // and calendarItemIsEvent() compare the raw entry.
    const QString type = dictionaryValue(kObjectType).toString();
    return isAllowedObjectType(type) ? type : QString();
}

AlmanderID BXCalendarItem::calendarItemIdentifier() const { return dictionaryValue(kCalendarObjectID).value<AlmanderID>(); }
QString BXCalendarItem::calendarItemTitle() const { return dictionaryValue(kTitle).toString(); }
QString BXCalendarItem::calendarItemLocation() const { return dictionaryValue(kLocation).toString(); }
QString BXCalendarItem::calendarItemIconAndTitle() const { return dictionaryValue(kTitleAndIconString).toString(); }

std::optional<km::Color> BXCalendarItem::calendarItemColor() const
{
    const QVariant v = dictionaryValue(kItemColor);
    return v.metaType() == QMetaType::fromType<km::Color>() ? std::optional(v.value<km::Color>()) : std::nullopt;
}

std::optional<Date> BXCalendarItem::calendarItemStartTime() const { return dateIn(dictionaryValue(kStartDateInternal)); }
std::optional<Date> BXCalendarItem::calendarItemEndTime() const { return dateIn(dictionaryValue(kEndDateInternal)); }
std::optional<Date> BXCalendarItem::calendarItemCompletedTime() const { return dateIn(dictionaryValue(kCompletedDate)); }

BXCalendarDateRange BXCalendarItem::calendarItemDateRange() const
{
    return BXCalendarDateRange::calendarDateRangeFromDate(calendarItemStartTime(), calendarItemEndTime());
}

bool BXCalendarItem::calendarItemIsAllDay() const
{
    if (calendarItemIsEvent())
        return dictionaryValue(kIsAllDay).toBool();
    if (!calendarItemIsTask())
        return false;
    // A task counts as all-day when it has at least one date and none of its dates carries a time.
    // A due date alone without a time gives true; a timed start with an untimed due date gives
    // false; no dates at all give false.
    const bool hasStart = calendarItemStartTime().has_value(), hasEnd = calendarItemEndTime().has_value();
    if (!hasStart && !hasEnd)
        return false;
    return (!hasStart || !calendarItemStartDateIncludesTime()) && (!hasEnd || !calendarItemEndDateIncludesTime());
}

bool BXCalendarItem::calendarItemIsAllDayOrMultiDay() const { return dictionaryValue(kIsAllDayOrMultiDay).toBool(); }
bool BXCalendarItem::calendarItemIsDeclinedEvent() const { return dictionaryValue(kIsDeclinedEvent).toBool(); }
bool BXCalendarItem::calendarItemIsReadOnly() const { return dictionaryValue(kIsReadOnly).toBool(); }
bool BXCalendarItem::isEditable() const { return m_eventDictionary ? !calendarItemIsReadOnly() : !m_readOnly; }

km::TimeZone BXCalendarItem::calendarTimeZone() const
{
    const QVariant v = dictionaryValue(kCalendarTimeZone);
    return v.metaType() == QMetaType::fromType<km::TimeZone>() ? v.value<km::TimeZone>() : cachedDefaultTimeZone();
}

// A missing date gives 0, and an end before the start gives a negative value. Fractions are cut
// off: from 1000.0 to 4600.9 seconds gives 3600.
qint64 BXCalendarItem::calendarItemDuration() const
{
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    return s && e ? qint64(e->seconds() - s->seconds()) : 0;
}

bool BXCalendarItem::calendarItemIsRecuring() const
{
    // The member flag wins over the dictionary. After it, a stored kIsRecuring decides even when
    // it is false; kHasRecurrenceInternal is read only if that entry is missing.
    if (m_hasRecurrence)
        return true;
    const QVariant recurring = dictionaryValue(kIsRecuring);
    return recurring.isValid() ? recurring.toBool() : dictionaryValue(kHasRecurrenceInternal).toBool();
}

bool BXCalendarItem::calendarItemIsTask() const { return dictionaryValue(kObjectType).toString() == kTaskType; }
bool BXCalendarItem::calendarItemIsEvent() const { return dictionaryValue(kObjectType).toString() == kEventType; }
bool BXCalendarItem::calendarItemIsChecklistItem() const { return dictionaryValue(kIsChecklistItem).toBool(); }
bool BXCalendarItem::calendarItemEndDateIncludesTime() const { return dictionaryValue(kDueDateIncludesTime).toBool(); }
bool BXCalendarItem::calendarItemStartDateIncludesTime() const
{
    return dictionaryValue(kStartDateIncludesTimeInteger).toBool();
}
qint64 BXCalendarItem::calendarItemTaskPriority() const { return dictionaryValue(kPriorityInteger).toLongLong(); }
bool BXCalendarItem::isCompleted() const { return calendarItemCompletedTime().has_value(); }

bool BXCalendarItem::canMoveTask() const
{
    if (!calendarItemIsTask())
        return false;
    // Equal flags cover tasks with both dates timed, both untimed, or no dates. With differing
    // flags only a timed due date without a start can move: due 15:00 alone gives true, but an
    // untimed start with due 15:00 gives false.
    if (calendarItemStartDateIncludesTime() == calendarItemEndDateIncludesTime())
        return true;
    return calendarItemEndTime() && calendarItemEndDateIncludesTime() && !calendarItemStartTime();
}

bool BXCalendarItem::calendarItemIsOverdue() const
{
    const auto end = calendarItemEndTime();
    if (!calendarItemIsTask() || isCompleted() || !end)
        return false;
    // A timed due date is compared with the present moment, an untimed one with the start of today
    // in the default zone. The comparison is strict, so a task due today at 00:00 without a time
    // is not overdue until tomorrow begins.
    const double now = calendarItemEndDateIncludesTime()
                           ? Date::now().seconds()
                           : beginningOfDayInTimeZone(cachedDefaultTimeZone(), Date::now().seconds());
    return now > end->seconds();
}

bool BXCalendarItem::isEqualByComparingEventDateInfoWithEvent(const BXCalendarItem &other) const
{
    // All four dates must be present, so two items without dates do not compare as equal, and
    // neither does such an item with itself.
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    const auto os = other.calendarItemStartTime(), oe = other.calendarItemEndTime();
    return s && e && os && oe && *s == *os && *e == *oe &&
           calendarItemIsAllDayOrMultiDay() == other.calendarItemIsAllDayOrMultiDay();
}

void BXCalendarItem::setTaskAsAllDay(bool allDay)
{
    QVariantMap &d = mutableDictionary();
    d.insert(kIsAllDay, allDay);
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    // Clearing the all-day flag does not always clear this one. A task from 23:00 to 01:00 the
    // next day stays true because its dates fall on different days, and a task without a start is
    // also true.
    d.insert(kIsAllDayOrMultiDay, allDay || !(s && km::isSameDayAs(*s, e)));
}

// ---- display profile ----

namespace {

// Copies the item's state into plain values for the profile functions. A date the item lacks is
// not assigned, so its absence stays visible to them.
bxprofile::TaskFacts taskFacts(const BXCalendarItem &item)
{
    bxprofile::TaskFacts t;
    if (const auto s = item.calendarItemStartTime())
        t.start = s->seconds();
    if (const auto e = item.calendarItemEndTime())
        t.end = e->seconds();
    t.startIncludesTime = item.calendarItemStartDateIncludesTime();
    t.endIncludesTime = item.calendarItemEndDateIncludesTime();
    if (const auto c = item.calendarItemCompletedTime())
        t.completed = c->seconds();
    t.zone = item.calendarTimeZone();
    return t;
}

// Used for event dates and the display date, where a missing date is passed as 0 and cannot be
// told from a real date at second 0.
double secondsOr0(std::optional<Date> d) { return d ? d->seconds() : 0; }

// A null identifier becomes an invalid variant, so the profile functions do not receive a variant
// that wraps a null identifier.
QVariant identifierValue(const AlmanderID &id) { return id ? QVariant::fromValue(id) : QVariant(); }

} // namespace

quint32 BXCalendarItem::_taskBaseDisplayConditions() const
{
    return bxprofile::taskBaseDisplayConditions(taskFacts(*this), Date::now().seconds());
}

std::optional<QVariantMap> BXCalendarItem::allDayItemProfileStartEndTimesWithSettings(quint32 settings) const
{
    // The settings and the present time matter only for tasks; an event's profile comes from its
    // dates and all-day flag. An item that is neither gives no profile.
    if (calendarItemIsTask())
        return bxprofile::taskAllDayProfile(taskFacts(*this), settings, Date::now().seconds());
    if (calendarItemIsEvent())
        return bxprofile::eventAllDayProfile(secondsOr0(calendarItemStartTime()), secondsOr0(calendarItemEndTime()),
                                             calendarItemIsAllDay());
    return std::nullopt;
}

std::optional<QVariantMap> BXCalendarItem::timedItemProfileStartEndTimesWithSettings(quint32 settings, qint32 minDuration,
                                                                                    std::optional<Date> displayDate) const
{
    const double display = secondsOr0(displayDate);
    const QVariant identifier = identifierValue(calendarItemIdentifier());
    // A task's zone travels inside its facts, while an event's is passed separately. The settings
    // are not handed on for events.
    if (calendarItemIsTask())
        return bxprofile::taskTimedProfile(taskFacts(*this), settings, minDuration, display, Date::now().seconds(),
                                           identifier);
    if (calendarItemIsEvent())
        return bxprofile::eventTimedProfile(secondsOr0(calendarItemStartTime()), secondsOr0(calendarItemEndTime()),
                                            calendarTimeZone(), minDuration, display, identifier);
    return std::nullopt;
}
