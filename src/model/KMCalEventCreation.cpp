// New events: from the user's defaults, from system-calendar events, as copies and duplicates of other events, and as the
// iCalendar file of a dragged event.
#include "model/KMCalEvent.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/IMeetingRequester.h"
#include "model/ITravelAssist.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMDroppedICSFile.h"
#include "model/KMLocation.h"
#include "model/NSManagedObjectExtensions.h"
#include "model/WPCopying.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/EKEvent.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// Replaces a to-many relationship of the receiver with fresh copies of the source's objects.
void replaceWithCopies(KMCalEvent *receiver, const KMCalEvent *source, QStringView key, const QString &entity)
{
    km::ostore::Context *ctx = receiver->context();
    // Objects already marked deleted are skipped, so none is deleted twice. The receiver must not
    // be the source, or this loop would delete the very objects to be copied;
    // copyEventDataFromEvent returns early in that case.
    for (const ObjectRef<> &old : receiver->toMany(key))
        if (!old->isDeleted())
            ctx->deleteObject(old.get());
    ObjectList copies;
    for (const ObjectRef<> &original : source->toMany(key)) {
        ObjectRef<> copy = ctx->insert(entity);
        copyPropertiesFromObject(copy.get(), original.get(), true);
        copies.append(copy);
    }
    // The relationship is set once with the full list; a source without objects leaves the
    // receiver with none.
    receiver->setToMany(key, copies);
}

// The event of the identifier in the default store, and its iCalendar text as UTF-8.
std::optional<std::pair<QByteArray, QString>> draggedEventData(const AlmanderID &identifier)
{
    if (identifier.isNull())
        return std::nullopt;
    // The entity named in the identifier is checked against the model before any fetch, so an
    // identifier of some other kind of object ends here. The test is by kind, which lets
    // subentities of KMCalEvent through.
    const auto *entity = KMCalCalendarStore::managedObjectModel()
                             ? KMCalCalendarStore::managedObjectModel()->entity(identifier.objectType())
                             : nullptr;
    if (!entity || !entity->isKindOf(u"KMCalEvent"))
        return std::nullopt;
    std::optional<std::pair<QByteArray, QString>> result;
    // The block fills a local variable by reference, and that variable is read right after the
    // call, so the block has to run before the fetch returns.
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), identifier, [&result](ManagedObject *object, KMCalCalendarStore *) {
            auto *event = dynamic_cast<KMCalEvent *>(object);
            km::model::IMeetingRequester *requester = km::model::IMeetingRequester::registered();
            if (!event || !requester)
                return;
            const QByteArray data =
                requester->icsStringForEvents({ObjectRef<>(event)}, km::model::IMeetingRequester::kPublish).toUtf8();
            // Empty text leaves the result unset, so callers handle it just like an event that was
            // not found and write no file.
            if (!data.isEmpty())
                result = std::pair{data, event->title()};
        });
    return result;
}

} // namespace

// Defaults factory -------------------------------------------------------------------------------

void KMCalEvent::applyTravelAssistUsingStore(KMCalCalendarStore *store)
{
    // Reads the calendar and both times of this event, so they must be set before the call.
    // Without a registered assist the event keeps the zones it has.
    km::model::ITravelAssist *assist = km::model::ITravelAssist::registered();
    if (!assist)
        return;
    const auto *cal = dynamic_cast<const KMCalCalendar *>(calendar());
    const QVariant own = cal ? cal->value(u"timeZone") : QVariant();
    // The calendar's zone is passed on only when the stored value really holds a TimeZone; an
    // unset value or one of another type goes on as "no zone", not as a default zone.
    const std::optional<km::TimeZone> calendarZone =
        own.metaType() == QMetaType::fromType<km::TimeZone>() ? std::optional(own.value<km::TimeZone>()) : std::nullopt;
    // The callback captures this event by plain pointer, so the event has to stay alive for as
    // long as the callback can run.
    assist->applyTravelAssist(calendarZone, startTime(), endTime(), store,
                              [this](bool applies, const km::TimeZone &startZone, const km::TimeZone &endZone) {
                                  if (!applies)
                                      return;
                                  setValue(u"startDateTimeZone", QVariant::fromValue(startZone));
                                  setValue(u"endDateTimeZone", QVariant::fromValue(endZone));
                              });
}

KMCalEvent *KMCalEvent::eventWithDefaultsUsingCalendar(ManagedObject *calendar, double referenceTime, bool useExactTime,
                                                       KMCalCalendarStore *store, const QString &entity)
{
    if (!store)
        return nullptr;
    // Falls back to the default calendar. That lookup may still leave no usable calendar, which is
    // why the lines below test for null and take the cached default zone instead.
    if (!calendar)
        calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store);
    const auto *cal = dynamic_cast<const KMCalCalendar *>(calendar);
    const km::TimeZone zone = cal ? cal->effectiveTimeZone() : cachedDefaultTimeZone();
    km::ostore::Context *ctx = store->managedObjectContext();

    const bool systemCalendar = calendar && calendar->isKindOfEntity(u"KMCalCalendarEK");
    const bool isTemplateClass = entity == QLatin1String("KMCalEventTemplate");
    // In a system calendar the requested entity is replaced by KMCalEventEK, except for a
    // template, which keeps its own entity whatever the calendar.
    const QString made = systemCalendar && !isTemplateClass ? QStringLiteral("KMCalEventEK") : entity;
    ObjectRef<KMCalEvent> event = ctx->insertAs<KMCalEvent>(made);
    if (!event)
        return nullptr;
    // A template for a system calendar also keeps the calendar's identifier as text, in its
    // external identifier.
    if (systemCalendar && isTemplateClass)
        event->setExternalIdentifier(AlmanderID::AlmanderIDFromObject(calendar).stringValue());
    event->setToOne(u"calendar", calendar);

    // The exact time is used only if it is a real one: kDistantFuture goes to the default start
    // calculation even when useExactTime is set.
    double start = useExactTime && referenceTime != Date::kDistantFuture ? referenceTime
                                                                           : ::defaultStartTimeForTime(zone, referenceTime);
    // The duration is in seconds: with 3600, a start at 10:00 gives an end at 11:00.
    const qint64 duration = defaults()->integerForKey(QStringLiteral("KMDefaultNewEventDuration"));
    double end = start + double(duration);
    // Exactly one day's worth of seconds selects an all-day event. The start is moved to the
    // beginning of its day first and the end is then taken from the moved start: 14:00 on Tuesday
    // becomes the beginning to the end of Tuesday. Had the end been taken from the old end, 14:00
    // on Wednesday, the event would cover two days. Day limits follow the default zone, not the
    // calendar's.
    if (duration == 86400) {
        event->setIsAllDay(true);
        start = ::beginningOfDayInTimeZone(cachedDefaultTimeZone(), start);
        end = ::endOfDayInTimeZone(cachedDefaultTimeZone(), start);
    }
    event->setStartTime(start);
    event->setEndTime(end);

    // Comes after the calendar and the times are set, because the travel assist is asked with
    // their values.
    event->applyTravelAssistUsingStore(store);

    // Tag URIs come from the settings file: only URIs of this store that resolve are used.
    ObjectList tags;
    for (const QVariant &uri : defaults()->arrayForKey(QStringLiteral("KMDefaultTagsEvent")))
        if (ManagedObject *tag = KMCalCalendarStoreLookups::objectWithURI(store, QUrl(uri.toString()));
            tag && tag->isKindOfEntity(u"KMTag"))
            tags.append(ObjectRef<>(tag));
    event->setToMany(u"tags", tags);

    const qint64 alarmOffset = defaults()->integerForKey(QStringLiteral("KMDefaultAlarm"));
    // A negative setting means no alarm, while 0 still creates one, with a trigger offset of 0.
    if (alarmOffset >= 0) {
        ObjectRef<KMCalAlarm> alarm = ctx->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        alarm->setRelativeTrigger(double(alarmOffset));
        alarm->setValue(u"action", 3);
        event->setToMany(u"alarms", {ObjectRef<>(alarm.get())});
    }
    event->setBusyStatus(0);
    event->setSensitivity(0);
    return event.get();
}

// From system events -----------------------------------------------------------------------------

KMCalEvent *KMCalEvent::eventFromEKEvent(const km::syscal::EKEvent &source, KMCalCalendarStore *store)
{
    if (!store)
        return nullptr;
    km::ostore::Context *ctx = store->managedObjectContext();
    ObjectRef<KMCalEvent> event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    if (!event)
        return nullptr;
    // The new event is a plain KMCalEvent in the store's default calendar; the calendar of the
    // system event is not looked at.
    event->setToOne(u"calendar", KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store));
    event->setTitle(source.title());
    // The creation date is taken from the system event's last modification; when that is absent,
    // the value the object got on insertion stays.
    if (source.lastModifiedDate())
        event->setValue(u"createdDate", QVariant::fromValue(*source.lastModifiedDate()));
    event->setValue(u"readOnly", false);
    // Being its own root item marks the event as standing alone, not as an occurrence or exception
    // of another one.
    event->setToOne(u"rootItem", event.get());
    event->setIsAllDay(source.isAllDay());
    event->setStartDate(source.startDate());
    // A system all-day end is the midnight after the last day; the end setter wants a time on it.
    const double end = source.isAllDay() ? std::max(source.startDate().seconds(), source.endDate().seconds() - 1)
                                         : source.endDate().seconds();
    // An all-day event on the 4th comes in as 00:00 on the 4th to 00:00 on the 5th and ends here
    // at 23:59:59 on the 4th. If start and end are the same midnight, the maximum keeps the end at
    // the start; the subtraction alone would put it on the day before.
    event->setEndDate(Date(end));
    if (source.hasNotes())
        event->setNotes(source.notes());
    if (!source.URL().isEmpty())
        event->setValue(u"url", source.URL().toString());
    // A floating event keeps no zone.
    if (source.timeZone().isValid())
        event->setValue(u"startDateTimeZone", QVariant::fromValue(km::TimeZone::fromQTimeZone(source.timeZone())));

    // The same mapping as KMCalEventStatusForEKStatus: tentative gives 1, cancelled gives 2 and
    // the rest, confirmed included, gives 0.
    switch (source.status()) {
    case km::syscal::EKEventStatusTentative: event->setEventStatus(1); break;
    case km::syscal::EKEventStatusCanceled: event->setEventStatus(2); break;
    default: event->setEventStatus(0); break;
    }
    // "Not supported" is stored as 0; the other availability values are taken over as numbers,
    // unchanged.
    event->setBusyStatus(source.availability() == km::syscal::EKEventAvailabilityNotSupported ? 0
                                                                                              : source.availability());

    ObjectList locations;
    if (ObjectRef<KMLocation> location = KMLocation::locationForEKLocation(source.location(), store))
        locations.append(ObjectRef<>(location.get()));
    event->setToMany(u"locations", locations);

    // The organizer is converted before the attendees because the attendee conversion takes the
    // converted organizer as an argument.
    KMCalAttendee *organizer = KMCalAttendee::kmOrganizerForEKOrganizer(source.organizer(), store);
    event->setToOne(u"organizer", organizer);
    event->setToMany(u"attendees", KMCalAttendee::attendeesForEKAttendees(source.attendees(), organizer, store));

    QList<KMCalAlarm::EKAlarmValues> alarms;
    for (const km::syscal::EKAlarm &alarm : source.alarms())
        alarms.append({alarm.relativeOffset(), alarm.absoluteDate()});
    event->setToMany(u"alarms", KMCalAlarm::alarmsFromEKAlarms(alarms, store));

    // The rule stays null both for an event that does not repeat and for one whose rule could not
    // be converted; the call after this block then sets the event up without a repetition.
    ManagedObject *rule = nullptr;
    ObjectRef<KMCalRecurrenceRule> converted;
    if (source.hasRecurrenceRules()) {
        if (source.recurrenceRules().size() > 1)
            KM_LOG_WARN(QStringLiteral("[KMCalEvent eventFromEKEvent:]  Converting an EK Event that has multiple "
                                       "recurrences rules.  We only support one."));
        km::Error error;
        // Only the first rule is converted. The pointer refers into the source's own list and is
        // meant for the duration of this call.
        converted = KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
            &source.recurrenceRules().first(), source.isAllDay(), store, source.startDate(), &error);
        rule = converted.get();
        // The event is kept as a single event rather than lost with the rule.
        if (!rule)
            KM_LOG_WARN(QStringLiteral("[KMCalEvent eventFromEKEvent:] The repetition of \"%1\" (%2) was not kept: %3")
                            .arg(source.title(), source.calendarItemExternalIdentifier(), error.toString()));
    }
    event->setRecurrenceRuleFixRule(rule, true);
    return event.get();
}

// Copies -----------------------------------------------------------------------------------------

void KMCalEvent::copyEventDataFromEvent(KMCalEvent *source, bool skipCalendar)
{
    // Copying an event onto itself has to be refused, by identifier as well as by pointer: the
    // replacement of attachments, attendees and locations deletes the receiver's objects before it
    // reads the source's.
    if (!source || source == this || source->objectID() == objectID())
        return;
    const bool sourceIsMirror = source->isEKMirror();
    if (isEKMirror())
        ManagedObject::setValue(u"relatedPropertiesAreCached", true);
    const bool force = sourceIsMirror || source->isKindOfEntity(u"KMCalEventOccurrence") ||
                       source->isKindOfEntity(u"KMCalEventException");
    // The two identifiers stay out of the copy so that the receiver does not pass for the source.
    // A uid is obtained at the end, and the external identifier is written below only for a
    // template made from a mirror.
    copyPropertiesFromObject(this, source, force, {QStringLiteral("uid"), QStringLiteral("externalIdentifier")});
    // The cached range belongs to the source's occurrences, so it is cleared after the property
    // copy, which could otherwise bring it back.
    ManagedObject::setValue(u"occurrenceCacheStartDate", QVariant());
    ManagedObject::setValue(u"occurrenceCacheEndDate", QVariant());

    qlonglong sequence = 0;
    // A receiver that is no mirror starts at 0. For a mirror, an exception as source gives 1, and
    // another mirror keeps the number the receiver holds after the property copy: 4 stays 4. Any
    // other source gives 0. The exception test comes first, so it wins where both would apply.
    if (isEKMirror())
        sequence = source->isKindOfEntity(u"KMCalEventException") ? 1
                   : sourceIsMirror ? value(u"meetingSequence").toLongLong()
                                    : 0;
    ManagedObject::setValue(u"meetingSequence", sequence);
    ManagedObject::setValue(u"meetingUID", QVariant());
    ManagedObject::setValue(u"createdDate", QVariant::fromValue(Date::now()));

    const bool sourceRepeats = source->hasRecurrence();
    // A root event copied from a repeating one starts on the occurrence that was copied. This has
    // to follow the property copy, which may write the start as well.
    if (isRootEvent() && sourceRepeats)
        setStartDate(source->occurrenceDate());

    if (!skipCalendar) {
        // A template made from a mirrored event has no calendar link; the calendar's URI is kept
        // as text in the external identifier instead.
        if (sourceIsMirror && isTemplate()) {
            setToOne(u"calendar", nullptr);
            setExternalIdentifier(objectURI(source->calendar()).toString());
        } else {
            setToOne(u"calendar", source->calendar());
        }
    }
    // Tags are shared: both events refer to the same tag objects. Alarms, attachments, attendees
    // and locations below are copied, so that each event has its own.
    setToMany(u"tags", source->tags());
    if (source->hasNotes())
        setNotes(source->notes());

    ManagedObject *sourceRule = source->toOne(u"recurrenceRule");
    if (sourceRepeats && sourceRule) {
        // There are three cases. If the receiver already has this rule, nothing is done. If both
        // events have the same root item, they belong to one series and share the rule object.
        // Otherwise the receiver gets a new rule filled from the source's, so that a later change
        // to one series does not alter the other.
        if (sourceRule != toOne(u"recurrenceRule")) {
            if (source->toOne(u"rootItem") && source->toOne(u"rootItem") == toOne(u"rootItem")) {
                setRecurrenceRuleFixRule(sourceRule, false);
            } else {
                ObjectRef<KMCalRecurrenceRule> rule =
                    context()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
                if (const auto *from = dynamic_cast<const KMCalRecurrenceRule *>(sourceRule))
                    rule->copyDataFromRecurrenceRule(*from);
                setRecurrenceRuleFixRule(rule.get(), true);
            }
        }
    } else {
        // Also removes a rule the receiver had before, since the source does not repeat.
        setRecurrenceRuleFixRule(nullptr, false);
    }

    // Emptying the alarms lets the observer delete those no event uses any more.
    setToMany(u"alarms", {});
    ObjectList alarms;
    for (const ObjectRef<> &original : source->toMany(u"alarms")) {
        ObjectRef<> copy = context()->insert(QStringLiteral("KMCalAlarm"));
        copyPropertiesFromObject(copy.get(), original.get());
        alarms.append(copy);
    }
    setToMany(u"alarms", alarms);

    replaceWithCopies(this, source, u"attachments", QStringLiteral("KMCalAttachmentInfo"));
    replaceWithCopies(this, source, u"attendees", QStringLiteral("KMCalAttendee"));
    replaceWithCopies(this, source, u"locations", QStringLiteral("KMLocation"));
    // The uid was left out of the property copy and is obtained here, once the other data of the
    // receiver is in place.
    ManagedObject::setValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

KMCalEvent *KMCalEvent::duplicateEventUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return nullptr;
    // Called on an occurrence, this copies the root event, not the occurrence; an event without a
    // root is copied itself.
    auto *root = dynamic_cast<KMCalEvent *>(toOne(u"rootItem"));
    if (!root)
        root = this;
    ObjectRef<KMCalEvent> copy = store->managedObjectContext()->insertAs<KMCalEvent>(root->entity()->name());
    if (!copy)
        return nullptr;
    copy->copyEventDataFromEvent(root);
    // The length is read before the start moves, since both times are then set anew. A root event
    // from 9:00 to 10:30 has a length of 5400 seconds; duplicated from its occurrence at 9:00 a
    // week later, it runs from 9:00 to 10:30 on that later day.
    const double length = copy->duration();
    const double start = occurrenceTime();
    copy->setStartTime(start);
    copy->setEndTime(start + length);
    // The duplicate stands for one occurrence, so the repetition that came with the root's data is
    // dropped.
    if (copy->hasRecurrence())
        copy->setRecurrenceRuleFixRule(nullptr, false);
    // The copy took over the root's calendar; if the root cannot be edited, the duplicate goes to
    // the default calendar instead.
    if (!root->isEditable())
        copy->setToOne(u"calendar", KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store));
    return copy.get();
}

// Dragged events ---------------------------------------------------------------------------------

QString KMCalEvent::draggedFileNameForTitle(const QString &title)
{
    return km::model::droppedICSFileNameForTitle(title, DefaultTitle());
}

// Returns what the writer reports as written, or a null string if the folder does not exist, the
// identifier yields no event data or writing fails. Only the failed write is logged.
QString KMCalEvent::PromiseFileURLForAlmanderID(const AlmanderID &identifier, const QString &dropFolder)
{
    if (dropFolder.isEmpty() || !QFileInfo(dropFolder).isDir())
        return {};
    const auto data = draggedEventData(identifier);
    if (!data)
        return {};
    km::Error error;
    const QString written = km::model::writeDroppedICSFile(dropFolder, data->second, DefaultTitle(), data->first, &error);
    if (written.isNull())
        KM_LOG_ERROR(QStringLiteral("Could not write the dragged event to %1: %2").arg(dropFolder, error.toString()));
    return written;
}

bool KMCalEvent::WritePromisedFileForAlmanderIDToPath(const AlmanderID &identifier, const QString &path)
{
    const auto data = draggedEventData(identifier);
    // Without event data nothing is written and the result is false. Unlike the drop into a
    // folder, the caller gives the full path here, and the reason for a failed write is not
    // reported.
    return data && km::model::writeICSFileAtPath(path, data->first, nullptr);
}
