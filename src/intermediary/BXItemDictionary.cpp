/*
 * Turns store events, tasks and notes into flat key-value maps, checks such maps, and converts
 * them to and from a form made of coded objects. Each builder casts the object, gives up with
 * nullopt when it cannot be used, and otherwise copies values out under the header's keys. The
 * check works on the plain form, where a colour is a km::Color, so an archived map must go through
 * itemDictionaryFromArchive before isValidItemDictionary. A new value type needs matching changes
 * in keyKinds, in both archive conversions and in the class list.
 */
#include "intermediary/BXItemDictionary.h"

#include "intermediary/BXCoding.h"
#include "model/ColorArchive.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/Log.h"
#include "store/AlmanderID.h"

#include <functional>

using km::ostore::ManagedObject;

namespace bxdict {

namespace {

// Turns a null string into an empty, non-null one, so the key is present and reads as text.
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// A missing date leaves its key out altogether. An invalid QVariant under a date key would fail
// the test in keyKinds, whereas an absent key is not tested.
void insertDate(QVariantMap &d, const QString &key, const std::optional<km::Date> &date)
{
    if (date)
        d.insert(key, QVariant::fromValue(*date));
}

// Compares the exact stored type and converts nothing, so a date written as text does not count as
// a km::Date.
template <class T>
bool holds(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<T>();
}

// Flags and counts share this test, so a Boolean passes where an integer is written and the
// reverse: isReadOnly is stored as qint64 0 or 1 and would pass as true or false too. The text "1"
// does not pass.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

using KindTest = std::function<bool(const QVariant &)>;

// The kind of value each known key holds.
const QHash<QString, KindTest> &keyKinds()
{
    // Built on the first call and shared afterwards. A key added to the header needs an entry
    // here, or isValidItemDictionary accepts any value under it.
    static const QHash<QString, KindTest> kinds = [] {
        const KindTest string = [](const QVariant &v) { return v.typeId() == QMetaType::QString; };
        const KindTest number = isNumber;
        const KindTest date = holds<km::Date>;
        const KindTest color = holds<km::Color>;
        const KindTest zone = holds<km::TimeZone>;
        const KindTest identifier = holds<AlmanderID>;
        QHash<QString, KindTest> k;
        for (const QString &key : {kObjectType, kTitle, kTitleAndIconString, kLocation, kCalendarTitle})
            k.insert(key, string);
        for (const QString &key : {kPropertyObjectIsEK, kLocationCountInternal, kIsAllDay, kIsAllDayOrMultiDay,
                                   kIsRootEvent, kHasRecurrenceInternal, kIsRecuring, kIsReadOnly, kIsDeclinedEvent,
                                   kDueDateIncludesTime, kStartDateIncludesTimeInteger, kIsChecklistItem,
                                   kPriorityInteger, kFlaggedInteger})
            k.insert(key, number);
        for (const QString &key : {kStartDateInternal, kEndDateInternal, kCompletedDate, kDateToPinOnCalendar})
            k.insert(key, date);
        for (const QString &key : {kCalendarEffectiveTimeZone, kCalendarTimeZone, kStartDateTimeZone})
            k.insert(key, zone);
        k.insert(kItemColor, color);
        k.insert(kAlmanderID, identifier);
        k.insert(kCalendarObjectID, identifier);
        k.insert(kFCPriority, holds<KMCalFCPriority>);
        return k;
    }();
    return kinds;
}

} // namespace

const QStringList &allowedObjectTypes()
{
    static const QStringList types = {kEventType, kTaskType, kNoteType};
    return types;
}

bool isAllowedObjectType(const QString &type) { return allowedObjectTypes().contains(type); }

std::optional<QVariantMap> itemDictionaryForCoreDataEvent(ManagedObject *object)
{
    // The cast gives null both for a null object and for one of another class, so the test below
    // covers those cases as well.
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event || !event->context() || !event->calendar())
        return std::nullopt;
    // The calendar is non-null here but may be of another class. Then just the effective time zone
    // is left out; the calendar's identifier and title do not need the cast and are still written.
    const auto *calendar = dynamic_cast<const KMCalCalendar *>(event->calendar());
    QVariantMap d;
    d.insert(kAlmanderID, QVariant::fromValue(AlmanderID::AlmanderIDFromObject(event)));
    d.insert(kObjectType, kEventType);
    d.insert(kPropertyObjectIsEK, event->isEKMirror());
    d.insert(kTitle, orEmpty(event->title()));
    d.insert(kTitleAndIconString, orEmpty(event->titleAndIconString()));
    d.insert(kLocation, orEmpty(event->locationAbbreviation()));
    d.insert(kItemColor, QVariant::fromValue(event->color()));
    d.insert(kIsAllDay, event->isAllDay());
    d.insert(kIsAllDayOrMultiDay, event->isAllDayOrMultiDay());
    if (calendar)
        d.insert(kCalendarEffectiveTimeZone, QVariant::fromValue(calendar->effectiveTimeZone()));
    d.insert(kIsRootEvent, event->isRootEvent());
    insertDate(d, kStartDateInternal, event->occurrenceDate());
    insertDate(d, kEndDateInternal, event->endDate());
    d.insert(kHasRecurrenceInternal, event->hasRecurrence());
    // Inverted and stored as a number: an editable event gives 0, one that is not editable gives
    // 1.
    d.insert(kIsReadOnly, qint64(event->isEditable() ? 0 : 1));
    d.insert(kCalendarObjectID, QVariant::fromValue(AlmanderID::AlmanderIDFromObject(event->calendar())));
    d.insert(kCalendarTitle, orEmpty(event->calendar()->value(u"title").toString()));
    d.insert(kIsDeclinedEvent, event->participationStatus() == 2);
    return d;
}

// Unlike an event, a task with a null title gets no title key, while its location is written even
// when empty. The due date goes under the end date key, so readers find the end of tasks and
// events in one place.
std::optional<QVariantMap> itemDictionaryForCoreDataTask(ManagedObject *object, const std::optional<km::Color> &overdueColor)
{
    auto *task = dynamic_cast<KMCalTask *>(object);
    if (!task || !task->context())
        return std::nullopt;
    QVariantMap d;
    d.insert(kAlmanderID, QVariant::fromValue(AlmanderID::AlmanderIDFromObject(task)));
    d.insert(kObjectType, kTaskType);
    d.insert(kPropertyObjectIsEK, task->isEKReminder());
    if (!task->title().isNull())
        d.insert(kTitle, task->title());
    if (const QString t = task->titleAndIconString(); !t.isNull())
        d.insert(kTitleAndIconString, t);
    // The condition is the whole of "overdueColor && task->isOverdue()". Without an overdue
    // colour, isOverdue is not called and the empty optional is not dereferenced.
    d.insert(kItemColor, QVariant::fromValue(overdueColor && task->isOverdue() ? *overdueColor : task->color()));
    d.insert(kIsReadOnly, qint64(task->isEditable() ? 0 : 1));
    d.insert(kLocation, orEmpty(task->locationAbbreviation()));
    d.insert(kHasRecurrenceInternal, task->hasRecurrence());
    d.insert(kDueDateIncludesTime, task->dueDateIncludesTime());
    d.insert(kStartDateIncludesTimeInteger, task->startDateIncludesTime());
    d.insert(kIsChecklistItem, task->isChecklistItem());
    d.insert(kPriorityInteger, task->priority());
    // A stored value that does not convert to a priority leaves the key out.
    if (const auto p = KMCalFCPriority::fromValue(task->value(u"FCPriority")))
        d.insert(kFCPriority, QVariant::fromValue(*p));
    insertDate(d, kStartDateInternal, task->startDate());
    insertDate(d, kEndDateInternal, task->dueDate());
    insertDate(d, kCompletedDate, KMCalTask::dateFrom(task->value(u"completedDate")));
    return d;
}

// A note has no start, end, location or recurrence keys. Its one date is the pin date, present
// just when the note has one.
std::optional<QVariantMap> itemDictionaryForCoreDataNote(ManagedObject *object)
{
    auto *note = dynamic_cast<KMCalNote *>(object);
    if (!note || !note->context())
        return std::nullopt;
    QVariantMap d;
    d.insert(kAlmanderID, QVariant::fromValue(AlmanderID::AlmanderIDFromObject(note)));
    d.insert(kObjectType, kNoteType);
    if (!note->title().isNull())
        d.insert(kTitle, note->title());
    if (const QString t = note->titleAndIconString(); !t.isNull())
        d.insert(kTitleAndIconString, t);
    d.insert(kItemColor, QVariant::fromValue(note->color()));
    d.insert(kIsReadOnly, qint64(note->isEditable() ? 0 : 1));
    d.insert(kFlaggedInteger, qint64(note->flagged() ? 1 : 0));
    insertDate(d, kDateToPinOnCalendar, note->dateToPinOnCalendar());
    return d;
}

bool isValidItemDictionary(const QVariantMap &dictionary, QString *error)
{
    QString reason;
    // A missing type gives an empty string, so an empty map is refused here. toString would also
    // convert a byte array holding KMCalEvent; the loop below then refuses it, because objectType
    // must hold a real QString.
    const QString type = dictionary.value(kObjectType).toString();
    if (!isAllowedObjectType(type)) {
        // The type text comes from outside, so at most 80 characters of it reach the log and the
        // error.
        reason = QStringLiteral("objectType \"%1\" is not an item kind").arg(type.left(80));
    } else {
        const auto &kinds = keyKinds();
        // The map iterates in key order and the loop ends once a reason is set, so the entry
        // reported is the first bad one by key. Keys that keyKinds does not know pass.
        for (auto it = dictionary.begin(); it != dictionary.end() && reason.isEmpty(); ++it) {
            const auto kind = kinds.find(it.key());
            if (kind != kinds.end() && !(*kind)(it.value()))
                reason = QStringLiteral("\"%1\" holds a value of type %2").arg(it.key(), it.value().metaType().name());
        }
    }
    if (reason.isEmpty())
        return true;
    KM_LOG_WARN(QStringLiteral("[BXCalendarItem initWithCoder:] refused item dictionary: %1").arg(reason));
    // Written on failure only; after success the caller's string keeps its former content.
    if (error)
        *error = reason;
    return false;
}

QVariant archivableItemDictionary(const QVariantMap &dictionary)
{
    QVariantMap out;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const QVariant &v = it.value();
        // Stays null for strings, numbers and dates, which then go into the result unchanged.
        km::CodablePtr object;
        if (holds<km::Color>(v))
            object = std::make_shared<ColorArchive>(v.value<km::Color>());
        else if (holds<km::TimeZone>(v))
            object = std::make_shared<TimeZoneArchive>(v.value<km::TimeZone>());
        else if (holds<AlmanderID>(v))
            object = bxcoding::codableAlmanderID(v.value<AlmanderID>());
        else if (holds<KMCalFCPriority>(v))
            object = std::make_shared<KMCalFCPriority>(v.value<KMCalFCPriority>());
        out.insert(it.key(), object ? QVariant::fromValue(object) : v);
    }
    return out;
}

QVariantMap itemDictionaryFromArchive(const QVariant &archived)
{
    QVariantMap out;
    // A value that does not convert to a map gives an empty one, so the result is an empty map
    // rather than an error, and isValidItemDictionary refuses that for want of an objectType.
    const QVariantMap map = archived.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant &v = it.value();
        if (!holds<km::CodablePtr>(v)) {
            out.insert(it.key(), v);
            continue;
        }
        // The branches try one class after another. If none fits, the key is dropped, so an
        // unknown object costs its own entry and not the rest.
        const auto object = v.value<km::CodablePtr>();
        if (const auto c = valueOfArchive<ColorArchive>(v))
            out.insert(it.key(), QVariant::fromValue(*c));
        else if (const auto z = valueOfArchive<TimeZoneArchive>(v))
            out.insert(it.key(), QVariant::fromValue(*z));
        else if (const auto p = std::dynamic_pointer_cast<KMCalFCPriority>(object))
            out.insert(it.key(), QVariant::fromValue(*p));
        else if (const AlmanderID id = bxcoding::almanderIDFromCodable(object))
            out.insert(it.key(), QVariant::fromValue(id));
    }
    return out;
}

// Has to cover whatever archivableItemDictionary can put out: the map itself, plain strings,
// numbers and dates, and the four wrapped types.
QStringList archivedItemDictionaryClasses()
{
    return {km::coder::kDictionary, ColorArchive::kArchiveClassName, QStringLiteral("AlmanderID"), km::coder::kString,
            km::coder::kNumber,     km::coder::kDate,                TimeZoneArchive::kArchiveClassName,
            KMCalFCPriority::kArchiveClassName};
}

} // namespace bxdict
