#include "model/KMCalCalendarItem.h"

#include "foundation/TornelNSStringAdditions.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/objectstore/Context.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <algorithm>

using km::Date;
using km::ostore::EntityDesc;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

std::optional<Date> KMCalCalendarItem::dateFrom(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return value.value<Date>();
}

QVariant KMCalCalendarItem::dateValue(std::optional<Date> date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

double KMCalCalendarItem::timeOf(std::optional<Date> date)
{
    return date ? date->seconds() : Date::kDistantFuture;
}

std::optional<Date> KMCalCalendarItem::dateOfTime(double t)
{
    if (t == Date::kDistantFuture)
        return std::nullopt;
    return Date(t);
}

// Notes ------------------------------------------------------------------------------------------

ManagedObject *KMCalCalendarItem::notesInfo() const
{
    return toOne(u"notesInfo");
}

void KMCalCalendarItem::setNotesInfo(ManagedObject *container)
{
    setToOne(u"notesInfo", container);
}

QString KMCalCalendarItem::notes() const
{
    const ManagedObject *container = notesInfo();
    return container ? container->value(u"notes").toString() : QString();
}

void KMCalCalendarItem::setNotes(const QString &text)
{
    // A container is never edited in place: every change of the text replaces it.
    const ObjectRef<> previous(notesInfo());
    if (!text.isEmpty()) {
        ObjectRef<> container = context()->insert(QStringLiteral("NotesContainer"));
        container->setValue(u"notes", text);
        if (hasHTML(text))
            container->setValue(u"isHTMLInternal", true);
        setNotesInfo(container.get());
    } else {
        setNotesInfo(nullptr);
    }
    if (previous)
        context()->deleteObject(previous.get());
}

std::optional<bool> KMCalCalendarItem::counter(QStringView key, int memoSlot) const
{
    const QVariant v = memoizedValue(key, memoSlot);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong() != 0;
}

bool KMCalCalendarItem::hasRelated(QStringView counterKey, QStringView relationship, int memoSlot) const
{
    if (isDeleted())
        return false;
    if (const auto c = counter(counterKey, memoSlot))
        return *c;
    return countOfRelatedProperty(this, relationship) > 0;
}

bool KMCalCalendarItem::hasNotes() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"notesInfoCountInternal", u"notesInfo", slot);
}

bool KMCalCalendarItem::hasHTMLNotes() const
{
    if (!hasNotes())
        return false;
    const ManagedObject *container = notesInfo();
    return container && container->value(u"isHTMLInternal").toBool();
}

bool KMCalCalendarItem::hasAlarm() const
{
    if (isDeleted())
        return false;
    static const int slot = EntityDesc::attributeMemoSlot();
    const QVariant v = memoizedValue(u"alarmCountInternal", slot);
    if (v.isValid() && !v.isNull())
        return v.toLongLong() > 0;
    return countOf(u"alarms") > 0;
}

bool KMCalCalendarItem::hasRecurrence() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"hasRecurrenceInternal", u"recurrenceRule", slot);
}

bool KMCalCalendarItem::hasLocation() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return hasRelated(u"locationCountInternal", u"locations", slot);
}

void KMCalCalendarItem::setCountFieldsAddedInVersion3()
{
    setValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
    setValue(u"notesInfoCountInternal", qlonglong(notesInfo() ? 1 : 0));
}

// Syncing ----------------------------------------------------------------------------------------

ObjectList KMCalCalendarItem::syncAccountsToCreateRecordsForOnInsert() const
{
    const ManagedObject *cal = calendar();
    return cal ? cal->toMany(u"syncAccounts") : ObjectList();
}

bool KMCalCalendarItem::shouldUpdateSyncInfoRecordsOnSave() const
{
    if (hasChangedKeysOutside(cachedIgnoreSet()))
        return true;
    const auto *rule = dynamic_cast<const RecurrenceRuleBusinessLogicProtocol *>(toOne(u"recurrenceRule"));
    return rule && rule->recurrenceEndChanged();
}

ObjectList KMCalCalendarItem::syncInfo() const
{
    return toMany(u"syncInfo");
}

void KMCalCalendarItem::setSyncInfo(const ObjectList &records)
{
    setToMany(u"syncInfo", records);
}

QString KMCalCalendarItem::uid() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"uid", slot).toString();
}

void KMCalCalendarItem::setUid(const QString &uid)
{
    ManagedObject::setValue(u"uid", uid);
}

void KMCalCalendarItem::setDirtyForSync()
{
    // Raise and restore at once: the object is marked changed, so its save hooks run, without a
    // change of value.
    const qint64 old = sequence();
    ManagedObject::setValue(u"sequence", qlonglong(old + 1));
    ManagedObject::setValue(u"sequence", qlonglong(old));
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

void KMCalCalendarItem::updateIconString()
{
    ManagedObject::setValue(u"iconString", _fullIconString());
}

QString KMCalCalendarItem::titleStringWithIconInFront(bool iconInFront) const
{
    const QString icons = iconString();
    if (icons.isEmpty())
        return title();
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
    const ObjectList t = tags();
    if (!t.isEmpty()) {
        const QVariant c = t.first()->value(u"color");
        if (c.metaType() == QMetaType::fromType<km::Color>() && c.value<km::Color>().alpha() > 0.01)
            return c.value<km::Color>();
    }
    if (const auto between = colorBeforeCalendar())
        return *between;
    if (const ManagedObject *cal = calendar()) {
        const QVariant c = cal->value(u"color");
        if (c.metaType() == QMetaType::fromType<km::Color>())
            return c.value<km::Color>();
    }
    return km::Color::blackColor();
}

ObjectList KMCalCalendarItem::orderedArrayBySequenceForSet(const ObjectList &objects)
{
    ObjectList sorted = objects;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return a->value(u"sequence").toLongLong() < b->value(u"sequence").toLongLong();
    });
    return sorted;
}

ObjectList KMCalCalendarItem::orderedAttachments() const
{
    return orderedArrayBySequenceForSet(toMany(u"attachments"));
}

ObjectList KMCalCalendarItem::orderedAlarms() const
{
    return orderedArrayBySequenceForSet(toMany(u"alarms"));
}

void KMCalCalendarItem::_rewriteAlarmSortfields()
{
    qlonglong n = 0;
    for (const ObjectRef<> &alarm : toMany(u"alarms"))
        alarm->setValue(u"sequence", n++);
}

bool KMCalCalendarItem::isEditable() const
{
    if (readOnly())
        return false;
    const ManagedObject *cal = calendar();
    return !(cal && cal->value(u"readOnly").toBool());
}

QString KMCalCalendarItem::title() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"title", slot).toString();
}
void KMCalCalendarItem::setTitle(const QString &title) { ManagedObject::setValue(u"title", title); }
ManagedObject *KMCalCalendarItem::calendar() const { return toOne(u"calendar"); }
ObjectList KMCalCalendarItem::tags() const { return toMany(u"tags"); }
QString KMCalCalendarItem::icon() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"icon", slot).toString();
}
QString KMCalCalendarItem::iconString() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"iconString", slot).toString();
}
bool KMCalCalendarItem::readOnly() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"readOnly", slot).toBool();
}
qint64 KMCalCalendarItem::sequence() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"sequence", slot).toLongLong();
}

std::optional<km::Color> KMCalCalendarItem::itemColor() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    const QVariant c = memoizedValue(u"itemColor", slot);
    if (c.metaType() != QMetaType::fromType<km::Color>())
        return std::nullopt;
    return c.value<km::Color>();
}

double KMCalCalendarItem::createdTime() const
{
    return timeOf(dateFrom(value(u"createdDate")));
}

void KMCalCalendarItem::setCreatedTime(double t)
{
    ManagedObject::setValue(u"createdDate", dateValue(dateOfTime(t)));
}

// Calendar item ----------------------------------------------------------------------------------

ManagedObject *KMCalCalendarItem::safeRecurrenceRule() const
{
    return hasRecurrence() ? toOne(u"recurrenceRule") : nullptr;
}

QString KMCalCalendarItem::locationAbbreviation() const
{
    if (!hasLocation())
        return QStringLiteral("");
    const ObjectList locations = toMany(u"locations");
    return locations.isEmpty() ? QStringLiteral("") : locations.first()->value(u"title").toString();
}

QString KMCalCalendarItem::locationsFullDescription() const
{
    QString text = QStringLiteral("");
    if (!hasLocation())
        return text;
    for (const ObjectRef<> &location : toMany(u"locations"))
        text += QStringLiteral("%1 ").arg(location->value(u"title").toString());
    return text;
}

std::optional<Date> KMCalCalendarItem::nextAlarmDate() const
{
    const double reference = timeOf(durationBaseDate());
    const double now = Date::now().seconds();
    std::optional<double> next;
    for (const ObjectRef<> &alarm : toMany(u"alarms")) {
        double fire;
        if (const auto absolute = dateFrom(alarm->value(u"absoluteTriggerDate")))
            fire = absolute->seconds();
        else if (reference == Date::kDistantFuture)
            continue;
        else
            fire = reference - alarm->value(u"relativeTrigger").toDouble();
        if (fire > now && (!next || fire < *next))
            next = fire;
    }
    if (!next)
        return std::nullopt;
    return Date(*next);
}

void KMCalCalendarItem::setRecurrenceRuleFixRule(ManagedObject *rule, bool fixRule)
{
    if (rule && fixRule)
        _fixRecurrenceRule(rule);
    setToOne(u"recurrenceRule", rule);
    ManagedObject::setValue(u"hasRecurrenceInternal", qlonglong(rule ? 1 : 0));
}

void KMCalCalendarItem::_fixRecurrenceRule(ManagedObject *rule)
{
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
    QList<ManagedObject *> unused;
    for (const ObjectRef<> &alarm : toMany(u"alarms")) {
        if (alarm->isDeleted())
            continue;
        const ObjectList users = alarm->toMany(u"events");
        const bool stillUsed = std::any_of(users.begin(), users.end(), [this](const ObjectRef<> &event) {
            return event.get() != this && !event->isDeleted() &&
                   !(event->isKindOfEntity(u"KMCalEventException") &&
                     event->value(u"isDeletedException").toBool());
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
    return dateFrom(memoizedValue(u"startDate", slot));
}
std::optional<Date> KMCalCalendarItem::endDate() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return dateFrom(memoizedValue(u"endDate", slot));
}

void KMCalCalendarItem::setStartDate(std::optional<Date> date)
{
    ManagedObject::setValue(u"startDate", dateValue(date));
    ManagedObject::setValue(u"startDateInternal", dateValue(date));
}

void KMCalCalendarItem::setEndDate(std::optional<Date> date)
{
    ManagedObject::setValue(u"endDate", dateValue(date));
    ManagedObject::setValue(u"endDateInternal", dateValue(date));
}

bool KMCalCalendarItem::isAllDay() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"isAllDay", slot).toBool();
}
void KMCalCalendarItem::setIsAllDay(bool allDay) { ManagedObject::setValue(u"isAllDay", allDay); }

qint64 KMCalCalendarItem::sensitivity() const
{
    static const int slot = EntityDesc::attributeMemoSlot();
    return memoizedValue(u"sensitivity", slot).toLongLong();
}

void KMCalCalendarItem::setSensitivity(qint64 sensitivity)
{
    // Anything outside 0..3 (negative numbers included, taken as unsigned) is Normal.
    ManagedObject::setValue(u"sensitivity", qlonglong(quint64(sensitivity) >= 4 ? 0 : sensitivity));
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
    return timeOf(endDate()) - timeOf(durationBaseDate());
}

void KMCalCalendarItem::setDuration(double seconds)
{
    if (seconds == duration())
        return;
    setEndDate(Date(timeOf(durationBaseDate()) + seconds));
}

double KMCalCalendarItem::startTime() const { return timeOf(startDate()); }
void KMCalCalendarItem::setStartTime(double t) { setStartDate(dateOfTime(t)); }
double KMCalCalendarItem::endTime() const { return timeOf(endDate()); }
void KMCalCalendarItem::setEndTime(double t) { setEndDate(dateOfTime(t)); }

void KMCalCalendarItem::setValue(QStringView key, const QVariant &value)
{
    if (key == u"startDate")
        setStartDate(dateFrom(value));
    else if (key == u"endDate")
        setEndDate(dateFrom(value));
    else if (key == u"sensitivity")
        setSensitivity(value.toLongLong());
    else if (key == u"calendar")
        setCalendar(value.isValid() ? value.value<km::ostore::ObjectRef<>>().get() : nullptr);
    else
        ManagedObject::setValue(key, value);
}
