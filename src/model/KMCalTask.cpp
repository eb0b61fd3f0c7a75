/*
 * Keeps a task's shown dates in step with their stored form and turns its raw attributes into
 * typed answers. The start and the due date each exist twice: an Internal attribute with the
 * stored form, and a plain one that readers use. The setters write both; after a fetch or a
 * discard the plain one is rebuilt from the Internal one. The flags isAllDay and
 * startDateIncludesTimeInteger choose the conversion, so a flag has to be right before its date is
 * written. Completion has no flag of its own and follows from completedDate.
 */
#include "model/KMCalTask.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalFCPriority.h"
#include "model/ModelKey.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

using namespace km::model::literals;

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

QSet<QString> KMCalTask::setOfFieldsToIgnoreSync() const
{
    return {QStringLiteral("notifications"),  QStringLiteral("syncInfo"),
            QStringLiteral("occurrences"),    QStringLiteral("extraDictionary"),
            QStringLiteral("contactActions"), QStringLiteral("iconString")};
}

const QSet<QString> &KMCalTask::cachedIgnoreSet() const
{
    // Built on the first call through the virtual setOfFieldsToIgnoreSync, then shared by every
    // object that runs this body. A subclass with a different set must therefore override this
    // method as well, or it could get the set of whichever class asked first.
    static const QSet<QString> set = setOfFieldsToIgnoreSync();
    return set;
}

bool KMCalTask::isEditableInCalendar(const ManagedObject *calendar) const
{
    // A refusal by the base class is final: the project's flag can only take editing away, never
    // grant it. A task without a project keeps the base answer.
    if (!KMCalCalendarItem::isEditableInCalendar(calendar))
        return false;
    // The static asks for a slot once, on the first call that gets here, and later calls for other
    // tasks reuse it. It goes with this one relationship key, so another key needs a slot of its
    // own.
    static const int rslot = km::ostore::EntityDesc::relationshipMemoSlot();
    const ManagedObject *project = toOne(u"project"_key, rslot);
    return !(project && project->value(u"readOnly"_key).toBool());
}

std::optional<km::Color> KMCalTask::colorBeforeCalendar() const
{
    static const int rslot = km::ostore::EntityDesc::relationshipMemoSlot();
    const ManagedObject *project = toOne(u"project"_key, rslot);
    if (!project)
        return std::nullopt;
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return project->withMemoizedValue(u"itemColor"_key, slot, [](const QVariant &c) {
        // The cast reads the variant's raw storage, which is valid only when it holds exactly a
        // km::Color. An unset value or one of another type gives nullopt, the same answer as
        // having no project.
        return c.metaType() == QMetaType::fromType<km::Color>()
                   ? std::optional(*static_cast<const km::Color *>(c.constData()))
                   : std::nullopt;
    });
}

std::optional<km::Date> KMCalTask::durationBaseDate() const
{
    return startDate();
}

void KMCalTask::_setupTransientDateFields()
{
    // A date-only value is stored as a GMT wall-clock reading and is moved back to the local zone:
    // 10 March 23:59:59 GMT is shown as 10 March 23:59:59 local time. A timed value is an absolute
    // moment and passes unchanged.
    auto shown = [](const QVariant &stored, bool dateOnly) {
        const std::optional<km::Date> d = dateFrom(stored);
        return dateValue(d && dateOnly ? std::optional(km::adjustedFromGMT(*d)) : d);
    };
    // Run for every task read: the attributes are looked up once per entity.
    using km::ostore::EntityDesc;
    static const int endSlot = EntityDesc::attributeMemoSlot(), endInternalSlot = EntityDesc::attributeMemoSlot(),
                     allDaySlot = EntityDesc::attributeMemoSlot(), startSlot = EntityDesc::attributeMemoSlot(),
                     startInternalSlot = EntityDesc::attributeMemoSlot(),
                     includesTimeSlot = EntityDesc::attributeMemoSlot();
    setPrimitiveValue(u"endDate"_key,
                      shown(primitiveValue(u"endDateInternal"_key, endInternalSlot),
                            primitiveValue(u"isAllDay"_key, allDaySlot).toBool()),
                      endSlot);
    // The two flags have opposite senses: isAllDay is true for a date-only due date, while the
    // start's flag is true when there is a time, hence the negation.
    setPrimitiveValue(u"startDate"_key,
                      shown(primitiveValue(u"startDateInternal"_key, startInternalSlot),
                            !primitiveValue(u"startDateIncludesTimeInteger"_key, includesTimeSlot).toBool()),
                      startSlot);
}

void KMCalTask::updateTransientDateFields()
{
    // A timed date is the same moment in every zone, so its shown value cannot go out of date. The
    // rebuild is needed only when at least one date-only value is stored.
    const bool dateOnlyDue = primitiveValue(u"isAllDay"_key).toBool() && dateFrom(primitiveValue(u"endDateInternal"_key));
    const bool dateOnlyStart = !primitiveValue(u"startDateIncludesTimeInteger"_key).toBool()
                            && dateFrom(primitiveValue(u"startDateInternal"_key));
    if (dateOnlyDue || dateOnlyStart)
        _setupTransientDateFields();
}

void KMCalTask::setEndDate(std::optional<km::Date> date)
{
    if (!date) {
        ManagedObject::setValue(u"endDate"_key, QVariant());
        ManagedObject::setValue(u"endDateInternal"_key, QVariant());
        // With no due date left the task falls back to all-day, so a due date set later is
        // date-only unless the flag is changed first.
        setIsAllDay(true);
        // A task without a due date has no alarms.
        for (const ObjectRef<> &alarm : toMany(u"alarms"_key))
            if (!alarm->isDeleted())
                context()->deleteObject(alarm.get());
        setToMany(u"alarms"_key, {});
        return;
    }
    if (primitiveValue(u"isAllDay"_key).toBool()) {
        // With a local zone of UTC+2, a due date of 10 March 15:00 is shown as 10 March 23:59:59
        // local and stored as 10 March 23:59:59 GMT, not as the true moment 21:59:59 GMT.
        const km::Date end = km::endOfDay(*date);
        ManagedObject::setValue(u"endDate"_key, dateValue(end));
        ManagedObject::setValue(u"endDateInternal"_key, dateValue(km::adjustedToGMT(end)));
    } else {
        ManagedObject::setValue(u"endDate"_key, dateValue(date));
        ManagedObject::setValue(u"endDateInternal"_key, dateValue(date));
    }
}

void KMCalTask::setStartDate(std::optional<km::Date> date)
{
    if (!date) {
        ManagedObject::setValue(u"startDate"_key, QVariant());
        ManagedObject::setValue(u"startDateInternal"_key, QVariant());
        // Clearing the start also drops its time flag, so the next start date set is taken as
        // date-only.
        ManagedObject::setValue(u"startDateIncludesTimeInteger"_key, false);
        return;
    }
    if (primitiveValue(u"startDateIncludesTimeInteger"_key).toBool()) {
        ManagedObject::setValue(u"startDate"_key, dateValue(date));
        ManagedObject::setValue(u"startDateInternal"_key, dateValue(date));
    } else {
        // At UTC+2, 10 March 15:00 becomes 10 March 00:00 local and is stored as 00:00 GMT of the
        // same day. The true moment, 22:00 GMT on 9 March, would name the wrong day.
        const km::Date start = km::beginningOfDay(*date);
        ManagedObject::setValue(u"startDate"_key, dateValue(start));
        ManagedObject::setValue(u"startDateInternal"_key, dateValue(km::adjustedToGMT(start)));
    }
}

void KMCalTask::setDueDateIncludesTime(bool includesTime)
{
    // The flag goes first because setEndDate reads isAllDay to choose between the day-end form and
    // the exact moment.
    setIsAllDay(!includesTime);
    if (const auto due = endDate(); !includesTime && due)
        setEndDate(km::endOfDay(*due));
}

bool KMCalTask::startDateIncludesTime() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"startDateIncludesTimeInteger"_key, slot, [](const QVariant &v) { return v.toBool(); });
}

void KMCalTask::setStartDateIncludesTime(bool includesTime)
{
    // Written before the date for the same reason as in setDueDateIncludesTime: setStartDate picks
    // its stored form by this flag.
    ManagedObject::setValue(u"startDateIncludesTimeInteger"_key, includesTime);
    if (const auto start = startDate(); !includesTime && start)
        setStartDate(km::beginningOfDay(*start));
}

double KMCalTask::completedTime() const { return timeOf(dateFrom(value(u"completedDate"_key))); }
void KMCalTask::setCompletedTime(double t) { ManagedObject::setValue(u"completedDate"_key, dateValue(dateOfTime(t))); }

// An integer attribute read through the memo slot of its accessor.
qint64 KMCalTask::integerValue(QStringView key, int memoSlot) const
{
    // The slot has to be one taken for this same key, which is why each accessor passes its own
    // static instead of sharing one here.
    return withMemoizedValue(key, memoSlot, [](const QVariant &v) { return v.toLongLong(); });
}

qint64 KMCalTask::priority() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return integerValue(u"priorityInteger"_key, slot);
}
// The qualified call runs ManagedObject's own setValue, without virtual dispatch to an override in
// a derived class.
void KMCalTask::setPriority(qint64 priority) { ManagedObject::setValue(u"priorityInteger"_key, qlonglong(priority)); }
bool KMCalTask::flagged() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return withMemoizedValue(u"flaggedInteger"_key, slot, [](const QVariant &v) { return v.toBool(); });
}
void KMCalTask::setFlagged(bool flagged) { ManagedObject::setValue(u"flaggedInteger"_key, flagged); }
qint64 KMCalTask::action() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return integerValue(u"actionInteger"_key, slot);
}
qint64 KMCalTask::type() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return integerValue(u"typeInteger"_key, slot);
}
void KMCalTask::setType(qint64 type) { ManagedObject::setValue(u"typeInteger"_key, qlonglong(type)); }
qint64 KMCalTask::recurrenceType() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return integerValue(u"recurrenceTypeInteger"_key, slot);
}
qint64 KMCalTask::externalType() const
{
    static const int slot = km::ostore::EntityDesc::attributeMemoSlot();
    return integerValue(u"externalTypeInteger"_key, slot);
}
void KMCalTask::setExternalType(qint64 type) { ManagedObject::setValue(u"externalTypeInteger"_key, qlonglong(type)); }

bool KMCalTask::isCompleted() const { return dateFrom(value(u"completedDate"_key)).has_value(); }

void KMCalTask::setIsEKReminder(bool reminder)
{
    if (reminder)
        setExternalType(1);
    else if (externalType() == 1)
        setExternalType(0);
}

bool KMCalTask::isCreatedFromEmail() const { return value(u"url"_key).toString().startsWith(u"message://"); }

bool KMCalTask::isOverdue() const
{
    const auto due = endDate();
    if (isCompleted() || !due)
        return false;
    const km::Date now = km::Date::now();
    // A date-only task due 10 March is not overdue at any time on that day, but is from 11 March
    // 00:00. One due at 15:00 is overdue as soon as 15:00 has passed.
    return isAllDay() ? *due < km::beginningOfDay(now) : *due < now;
}

void KMCalTask::setFCAlphaPriority(const QString &alpha)
{
    // A missing or unconvertible value starts from a default priority. The change is made on a
    // local copy, so it has to be written back. Only the first character counts: "Bc" sets "B".
    KMCalFCPriority p = KMCalFCPriority::fromValue(value(u"FCPriority"_key)).value_or(KMCalFCPriority());
    p.setAbcComponent(alpha.left(1));
    ManagedObject::setValue(u"FCPriority"_key, QVariant::fromValue(p));
}

bool KMCalTask::newTasksAreReminders()
{
    return KMDefaultKeys::sharedGroupDefaults()->URLForKey(QStringLiteral("KMDefaultTaskCalendarID_URL"))
        == QUrl(QStringLiteral("reminders://"));
}

QString KMCalTask::iconNameForAction(qint64 action)
{
    // The position in the list is the action value, so the order and the empty first entry must
    // stay. Action 5 gives "Waiting"; -1 and 11 fail the range check and give an empty name.
    static const QStringList names{QString(),          QStringLiteral("NextAction"), QStringLiteral("Active"),
                                   QStringLiteral("Planning"), QStringLiteral("Delegated"), QStringLiteral("Waiting"),
                                   QStringLiteral("Hold"),     QStringLiteral("Postponed"), QStringLiteral("Someday"),
                                   QStringLiteral("Cancelled"), QStringLiteral("Reference")};
    return action >= 0 && action < names.size() ? names[action] : QString();
}

void KMCalTask::didDiscardChanges()
{
    // The shown dates are derived, so they are rebuilt once the edits are dropped; otherwise they
    // could still show a discarded date.
    _setupTransientDateFields();
}

void KMCalTask::cancelAndRemoveAlarms()
{
    // Unlike setEndDate without a date, this neither clears the due date nor empties the
    // relationship itself.
    for (const ObjectRef<> &alarm : toMany(u"alarms"_key))
        if (!alarm->isDeleted())
            context()->deleteObject(alarm.get());
}

void KMCalTask::awakeFromFetch()
{
    _setupTransientDateFields();
    // The logic is made when first asked for (businessLogic()): most fetched tasks never are.
    if (m_businessLogic)
        m_businessLogic->setRepresentedTask(this);
    _addKeyPathObservers();
}

qint64 KMCalTask::taskMode()
{
    return KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMTaskMode2"));
}
