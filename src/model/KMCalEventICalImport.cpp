// Events from iCalendar VEVENTs: the local event a VEVENT belongs to, older versions, exceptions
// and cancelled occurrences, new events, the fields of an event, and attendees' replies.
#include "model/KMCalEvent.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "icalendar/ICCalendar.h"
#include "model/ICSImportError.h"
#include "model/ItemContainers.h"
#include "model/KMCalItemICalImport.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

#include <QFile>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using KMCalItemICalImport::localDateOf;

namespace {

// Gives an empty string when the VEVENT has no UID. firstEventWithMeetingUID matches nothing for
// an empty string, so such a VEVENT finds no local event by UID.
QString uidOf(const ICEvent *e)
{
    return e->uniqueIdentifier ? e->uniqueIdentifier->uidString() : QString();
}

// A VEVENT without a SEQUENCE counts as version 0, so it is older than a local event whose
// meetingSequence is 1 or more.
int sequenceOf(const ICEvent *e)
{
    return e->sequenceNumber ? e->sequenceNumber->number() : 0;
}

// Tests the presence of the RECURRENCE-ID, not whether its date could be read. importException
// therefore has to handle a missing date itself.
bool isExceptionVEvent(const ICEvent *e)
{
    return e->recurrenceID != nullptr;
}

// Empty both when there is no RECURRENCE-ID and when it holds no date.
std::optional<Date> recurrenceIDDate(const ICEvent *e)
{
    if (!e->recurrenceID || !e->recurrenceID->date())
        return std::nullopt;
    return e->recurrenceID->date()->date();
}

// A date-time's zone for startDateTimeZone or endDateTimeZone: only a TZID now away from GMT.
std::optional<km::TimeZone> storedZoneOf(const ICDate &d)
{
    // A date without a time, a UTC time, a floating time and a TZID that gives no valid zone all
    // store no zone.
    if (d.isDateOnly() || d.isUTC() || d.timeZoneID().isEmpty() || !d.timeZone().isValid())
        return std::nullopt;
    // The offset is that of the moment of import, not of the event's date: Europe/London gives no
    // zone in January (offset 0) and a stored zone in July (offset 3600).
    if (d.timeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) == 0)
        return std::nullopt;
    return km::TimeZone::fromQTimeZone(d.timeZone());
}

// No calendar counts as not editable, while a calendar without a readOnly value counts as
// editable.
bool calendarIsEditable(const ManagedObject *calendar)
{
    return calendar && !calendar->value(u"readOnly").toBool();
}

// Walks the events with this meetingUID and takes the first whose calendar is acceptable, so the
// same UID may exist in several calendars. An empty UID must stop here, or a VEVENT without one
// would be matched with unrelated events whose meetingUID is empty too.
KMCalEvent *firstEventWithMeetingUID(const QString &uid, KMCalCalendarStore *store, const ManagedObject *calendar)
{
    if (uid.isEmpty())
        return nullptr;
    for (const ObjectRef<> &found :
         ItemContainers::fetch(store, QStringLiteral("KMCalEvent"), false, QStringLiteral("meetingUID = %@"), {uid})) {
        // A file must never rewrite an event of another calendar than the one given, nor one the
        // user cannot edit.
        const ManagedObject *owner = found->toOne(u"calendar");
        // With a calendar given, the owner must be that very object. Without one, the owner must
        // be editable, which also rules out an event that has no calendar.
        if (calendar ? owner == calendar : calendarIsEditable(owner))
            return dynamic_cast<KMCalEvent *>(found.get());
    }
    return nullptr;
}

} // namespace

// Identity ---------------------------------------------------------------------------------------

QString KMCalEvent::standaloneExceptionUIDForICEvent(const ICEvent *icEvent)
{
    if (!icEvent)
        return {};
    const QString uid = uidOf(icEvent);
    // Without a readable recurrence date the plain UID is the result, so for an ordinary VEVENT
    // this method and uidOf agree.
    const ICDatePtr recurrence = icEvent->recurrenceID ? icEvent->recurrenceID->date() : nullptr;
    if (!recurrence)
        return uid;
    QString when;
    // DTSTART decides the form, not the RECURRENCE-ID: an occurrence moved from a timed to an
    // all-day event gets the short date.
    if (icEvent->dateTimeStart && icEvent->dateTimeStart->isDateOnly()) {
        // The year, month and day are taken as written, with no zone conversion, so the day cannot
        // shift.
        const ICTimeValue &t = recurrence->dateTime();
        when = QStringLiteral("%1%2%3")
                   .arg(t.year, 4, 10, QLatin1Char('0'))
                   .arg(t.month, 2, 10, QLatin1Char('0'))
                   .arg(t.day, 2, 10, QLatin1Char('0'));
    } else {
        when = recurrence->date().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'Z';
    }
    // For the UID "abc" and a recurrence date of 5 March 2024 the result is "abc~~20240305" when
    // all-day, or "abc~~20240305T140000Z" for a time of 14:00. The same VEVENT must give the same
    // string at each import, because findLocalEventForICEvent searches for what insertEventFor
    // stored.
    return QStringLiteral("%1~~%2").arg(uid, when);
}

KMCalEvent *KMCalEvent::findLocalEventForICEvent(const ICEvent *icEvent, KMCalCalendarStore *store,
                                                 const ManagedObject *calendar)
{
    if (!icEvent || !store)
        return nullptr;
    // The plain UID leads to the master, both for an ordinary VEVENT and for an exception of a
    // series.
    KMCalEvent *event = firstEventWithMeetingUID(uidOf(icEvent), store, calendar);
    if (!isExceptionVEvent(icEvent))
        return event;
    // An exception belongs to a local series only when that repeats; applied to a single event it
    // would overwrite the master with one occurrence. It is then an event of its own.
    if (event && event->hasRecurrence())
        return event;
    // Finds the event that an earlier import of this lone exception created under the combined
    // UID, so importing the file again updates it instead of adding a second one.
    return firstEventWithMeetingUID(standaloneExceptionUIDForICEvent(icEvent), store, calendar);
}

// Import -----------------------------------------------------------------------------------------

namespace {

// The format "Event occurrence cancelled" with the title and the date; a text without its two
// placeholders (the English key) gets them after a colon.
QString cancelledOccurrenceText(const QString &title, const QString &when)
{
    QString text = KMLocalizedString(QStringLiteral("Event occurrence cancelled"));
    if (text.count(QStringLiteral("%@")) != 2)
        return QStringLiteral("%1: %2, %3").arg(text, title, when);
    // The position is kept so that the second search begins behind the inserted title, and a "%@"
    // inside the title is left alone. With "%@ on %@" and the title "A%@" the text becomes "A%@ on
    // %@"; the search from 0 + 3 finds the placeholder at 7, not the one at 1.
    const qsizetype first = text.indexOf(QStringLiteral("%@"));
    text.replace(first, 2, title);
    text.replace(text.indexOf(QStringLiteral("%@"), first + title.size()), 2, when);
    return text;
}

// Step 3 of the import: the VEVENT is an exception of a local repeating event.
KMCalEvent *importException(KMCalEvent *local, ICEvent *icEvent, const ICCalendar *icCalendar,
                            KMCalCalendarStore *store, km::Error *error)
{
    // The date of the occurrence being replaced, which differs from DTSTART when the occurrence
    // was moved. Without it there is no telling which occurrence to replace, so the import stops
    // before an exception is asked for.
    const std::optional<Date> original = recurrenceIDDate(icEvent);
    if (!original) {
        KM_LOG_ERROR(QStringLiteral("Failed to make event from ICEvent - nil originalOccurrenceDate for the exception "
                                    "being imported."));
        return nullptr;
    }
    KMCalEventException *exception = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, local, original);
    if (!exception)
        return nullptr;
    if (const km::Error e = KMCalEvent::populateEventFromICEvent(exception, icEvent, icCalendar))
        *error = e;
    // A cancellation is reported through the error although it succeeded: the exception is filled,
    // marked deleted and returned together with OccurrenceCancelled. A caller must not take a set
    // error as proof that nothing was changed.
    if (icCalendar->method == ICAL_METHOD_CANCEL) {
        exception->setIsDeletedException(true);
        KMDateFormatter formatter;
        formatter.setDoesRelativeDateFormatting(true);
        formatter.setDateStyle(KMDateFormatterStyle::Medium);
        formatter.setTimeStyle(KMDateFormatterStyle::Medium);
        // The type is checked because the root may hold no zone, as fillDates stores none for an
        // all-day start or one at GMT. The date is then shown in the default zone.
        const QVariant zone = local->value(u"startDateTimeZone");
        formatter.setTimeZone(zone.metaType() == QMetaType::fromType<km::TimeZone>()
                                  ? zone.value<km::TimeZone>()
                                  : cachedDefaultTimeZone());
        // Names the occurrence by its original date in the series, not by the date the VEVENT may
        // have moved it to. Without a date the text gets an empty string in its place.
        const std::optional<Date> when = exception->originalOccurrenceDate();
        *error = ICSImportError::makeWithText(
            ICSImportError::OccurrenceCancelled, QStringLiteral("Event Cancelled"),
            cancelledOccurrenceText(local->title(), when ? formatter.stringFromDate(*when) : QString()));
    }
    return exception;
}

// Creates the event in the given calendar, or in the default one when none is given. The
// calendar's entity decides the event's entity: a KMCalCalendarEK takes a KMCalEventEK, which gets
// no meetingUID. The event is its own root. Its fields are still unfilled, so the caller must
// populate it or delete it.
KMCalEvent *insertEventFor(const ICEvent *icEvent, ManagedObject *calendar, KMCalCalendarStore *store)
{
    if (!calendar)
        calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store);
    const bool mirror = calendar && calendar->isKindOfEntity(u"KMCalCalendarEK");
    km::ostore::Context *ctx = store->managedObjectContext();
    ObjectRef<KMCalEvent> event =
        ctx->insertAs<KMCalEvent>(mirror ? QStringLiteral("KMCalEventEK") : QStringLiteral("KMCalEvent"));
    if (!event)
        return nullptr;
    // The combined UID keeps a lone exception apart from a master with the same UID. For a VEVENT
    // without a recurrence date this is the plain UID.
    if (!mirror)
        event->ManagedObject::setValue(u"meetingUID", KMCalEvent::standaloneExceptionUIDForICEvent(icEvent));
    event->setToOne(u"calendar", calendar);
    event->setToOne(u"rootItem", event.get());
    return event.get();
}

} // namespace

// Chooses the local event, refuses older versions, hands an exception of a series to
// importException, and otherwise fills a found or new event. LookUp searches for the local event,
// MakeNew ignores the one passed in, and any other mode uses it as given. The returned event and
// the error are independent: an event may come back with a warning, and a null result may come
// with no error set, as when the insertion fails.
KMCalEvent *KMCalEvent::eventFromICEvent(const std::shared_ptr<ICEvent> &icEventRef, const ICCalendar *icCalendar,
                                         LocalEvent mode, KMCalEvent *local, ManagedObject *localCalendar,
                                         KMCalCalendarStore *store, km::Error *error)
{
    if (!error) {
        KM_LOG_ERROR(QStringLiteral("[KMCalEvent eventFromICEvent:]  Null error argument."));
        return nullptr;
    }
    ICEvent *icEvent = icEventRef.get();
    if (!icEvent || !icCalendar || !store) {
        *error = ICSImportError::make(ICSImportError::NothingFound, QStringLiteral("Warning"),
                                      QStringLiteral("No ICS Event Found"));
        return nullptr;
    }
    // An exception is looked up even in MakeNew mode, since it may belong to a series that is
    // already stored.
    if (mode == LocalEvent::LookUp || (mode == LocalEvent::MakeNew && isExceptionVEvent(icEvent)))
        local = findLocalEventForICEvent(icEvent, store, localCalendar);
    else if (mode == LocalEvent::MakeNew)
        local = nullptr;
    // Concerns an event handed in by the caller, as one found by lookup already has a meetingUID.
    // Storing the UID lets later imports and updates find this event.
    if (local && local->value(u"meetingUID").toString().isEmpty() && !local->isEKMirror())
        local->ManagedObject::setValue(u"meetingUID", uidOf(icEvent));

    if (local) {
        // An equal version is imported again: with a stored meetingSequence of 3, a VEVENT with 2
        // is turned away and one with 3 refills the event. The local event is returned with none
        // of the VEVENT's other fields applied.
        if (sequenceOf(icEvent) < local->value(u"meetingSequence").toLongLong()) {
            *error = ICSImportError::make(ICSImportError::OlderVersionOrNoMeeting, QStringLiteral("Warning"),
                                          QStringLiteral("ICS importing older version of Event"));
            return local;
        }
        // An exception whose local event does not repeat goes on below and is filled like a single
        // event.
        if (isExceptionVEvent(icEvent) && local->hasRecurrence())
            return importException(local, icEvent, icCalendar, store, error);
    }

    KMCalEvent *event = local ? local : insertEventFor(icEvent, localCalendar, store);
    if (!event)
        return nullptr;
    // Must be read before the event is filled, because filling can replace or remove the rule.
    const bool repeatedBefore = local && event->hasRecurrence();
    // RuleNotSupported ends the import. Another error is kept for the caller while the event is
    // completed and returned.
    if (const km::Error e = populateEventFromICEvent(event, icEvent, icCalendar)) {
        *error = e;
        // A refused VEVENT leaves no empty event behind, and a stored series as it was.
        if (e.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported)) {
            // The stored series can be returned as it is because populateEventFromICEvent checks
            // the rule before it calls its first setter.
            if (local)
                return local;
            store->managedObjectContext()->deleteObject(event);
            return nullptr;
        }
    }
    // A cancelled meeting stays in the calendar, marked cancelled.
    if (icCalendar->method == ICAL_METHOD_CANCEL)
        event->setEventStatus(2);
    // A series that was already stored has to pass through the span update after its fields
    // changed, even if it no longer repeats. The update may name another object as the result, and
    // that one is then returned.
    if (repeatedBefore) {
        ManagedObject *result = nullptr;
        km::Error spanError;
        // A failure here replaces a warning from the filling step, and the filled event is
        // returned all the same.
        if (!KMCalCalendarStoreSpanEdits::updateEventForSpan(store, event, 2, &result, &spanError))
            *error = spanError;
        else if (auto *root = dynamic_cast<KMCalEvent *>(result))
            event = root;
    }
    return event;
}

// Imports the first VEVENT of the file and ignores the rest. An unopened, empty or unreadable file
// gives null without setting the error, so the caller has to check the result as well.
KMCalEvent *KMCalEvent::eventFromICSFile(const QString &path, km::Error *error)
{
    if (!error) {
        KM_LOG_ERROR(QStringLiteral("[KMCalEvent eventFromICSFile:]  Null error argument."));
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Bounds the memory a huge file can take. The extra byte keeps a file over the limit
    // recognisable by its length, instead of cutting it to a size that looks allowed.
    const QByteArray bytes = file.read(ICCalendar::kMaxTextBytes + 1);
    if (bytes.isEmpty())
        return nullptr;
    const ICCalendarPtr calendar = ICCalendar::calendarWithUTF8(bytes);
    if (!calendar || calendar->events.isEmpty())
        return nullptr;
    // With no calendar given, the search covers the editable calendars, and a new event goes to
    // the default one. The raw calendar pointer stays valid since the shared pointer lives until
    // this call returns.
    return eventFromICEvent(calendar->events.first(), calendar.get(), LocalEvent::LookUp, nullptr, nullptr,
                            KMCalCalendarStore::defaultCalendarStore(), error);
}

// Filling an event -------------------------------------------------------------------------------

namespace {

// The e-mail without its "mailto:" and the common name, or the part of the address before "@".
std::pair<QString, QString> personOf(const QString &address, const QString &commonName)
{
    QString email = address;
    // The prefix is matched without regard to case, as senders also write "MAILTO:"; 7 is its
    // length.
    if (email.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        email.remove(0, 7);
    QString name = commonName;
    // An address without "@" serves as the name unshortened.
    if (name.isEmpty())
        name = email.contains(u'@') ? email.left(email.indexOf(u'@')) : email;
    return {email, name};
}

// Needs-action, delegated and unknown values all become 0. fillPeople stores that 0, while
// handleReplyInICEvent reads it as no answer and leaves the attendee's status alone.
qint64 attendeeStatusFor(int partstat)
{
    switch (partstat) {
    case ICAL_PARTSTAT_ACCEPTED: return 1;
    case ICAL_PARTSTAT_DECLINED: return 2;
    case ICAL_PARTSTAT_TENTATIVE: return 3;
    default: return 0;
    }
}

// Completes the VEVENT itself, not the event. It has to run before ruleFor and fillDates, which
// both dereference dateTimeStart without a check.
void fillDefaultDates(ICEvent *icEvent)
{
    if (!icEvent->dateTimeStart)
        icEvent->dateTimeStart = std::make_shared<ICDate>(Date::now(), cachedDefaultTimeZone().qTimeZone());
    // An all-day event without an end gets its start day as the end and so lasts that one day. A
    // timed one gets 3600 seconds: a start at 14:00 ends at 15:00.
    if (!icEvent->dateEnd() && !icEvent->duration()) {
        if (icEvent->dateTimeStart->isDateOnly())
            icEvent->setDateEnd(std::make_shared<ICDate>(*icEvent->dateTimeStart));
        else
            icEvent->setDuration(ICDuration::durationWithSeconds(3600));
    }
}

void fillDates(KMCalEvent *event, ICEvent *icEvent)
{
    const ICDate &start = *icEvent->dateTimeStart;
    const bool allDay = start.isDateOnly();
    event->setIsAllDay(allDay);
    const Date startDate = allDay ? localDateOf(start) : start.date();
    const bool isException = event->isKindOfEntity(u"KMCalEventException");
    // For an exception the start goes into its occurrence date, and startDate and
    // startDateTimeZone are not written here.
    if (isException) {
        event->setOccurrenceDate(startDate);
    } else {
        event->setStartDate(startDate);
        // An empty value is written on purpose, so that a zone from an earlier import does not
        // outlive a change to all-day or to GMT.
        event->ManagedObject::setValue(u"startDateTimeZone", allDay ? QVariant() : [&] {
            const auto zone = storedZoneOf(start);
            return zone ? QVariant::fromValue(*zone) : QVariant();
        }());
    }
    if (const ICDatePtr &end = icEvent->dateEnd()) {
        if (allDay) {
            const Date endDate = localDateOf(*end);
            // The end date of an all-day VEVENT is the first day after the event, so one second is
            // taken off: start 5 March and end 7 March give 6 March, 23:59:59. An end on the start
            // day is kept, as one second less would fall on the day before. An end before the
            // start is raised to the start.
            const bool sameDay =
                isSameDayInTimeZone(cachedDefaultTimeZone(), startDate.seconds(), endDate.seconds());
            event->setEndDate(sameDay ? endDate : Date(std::max(startDate.seconds(), endDate.seconds() - 1)));
        } else {
            // The end of a timed event is already its exact moment and needs no correction. Its
            // zone is stored apart from the start's, since the two may differ, as for a flight.
            event->setEndDate(end->date());
            const auto zone = storedZoneOf(*end);
            event->ManagedObject::setValue(u"endDateTimeZone", zone ? QVariant::fromValue(*zone) : QVariant());
        }
    } else if (const ICDurationPtr &duration = icEvent->duration()) {
        event->setEndDate(Date(startDate.seconds() + duration->valueAsSeconds()));
    }
}

// The VEVENT's repetition as a new rule (null without an RRULE) and the occurrences its EXRULEs
// and EXDATEs remove, or why the model cannot hold it.
km::Error ruleFor(const ICEvent *icEvent, KMCalCalendarStore *store, ObjectRef<KMCalRecurrenceRule> &rule,
                  QList<Date> &removed)
{
    // Without an RRULE this is a success with a null rule, and removed stays empty even if the
    // VEVENT has EXDATEs.
    if (icEvent->recurrenceRules.isEmpty())
        return {};
    km::Error refusal;
    KMCalRecurrenceRule::ICalSeries series =
        KMCalRecurrenceRule::recurrenceFromiCalComponent(*icEvent, *icEvent->dateTimeStart, store, true, &refusal);
    rule = series.rule;
    removed = series.removedOccurrences;
    if (!rule) {
        KM_LOG_WARN(QStringLiteral("[KMCalEvent populateEvent:fromICEvent:] \"%1\" (%2) rule not imported: %3")
                        .arg(icEvent->summary ? icEvent->summary->value() : QString(), uidOf(icEvent),
                             refusal.toString()));
        // A refusal must come back as a real error. An empty one would look like a VEVENT without
        // repetition, and the caller would drop the rule without telling anyone.
        return refusal.isNull() ? km::Error::make(KMCalRecurrenceRule::kConversionErrorDomain, 0,
                                                  QStringLiteral("the rule cannot be read"))
                                : refusal;
    }
    return {};
}

void fillPeople(KMCalEvent *event, const ICEvent *icEvent, km::ostore::Context *ctx)
{
    // A VEVENT with attendees replaces the whole list; one without any leaves the stored attendees
    // as they are. The old objects are deleted because the new ones are made afresh, not matched
    // by address.
    if (!icEvent->attendees.isEmpty()) {
        for (const ObjectRef<> &old : event->toMany(u"attendees"))
            if (!old->isDeleted())
                ctx->deleteObject(old.get());
        ObjectList attendees;
        for (const ICAttendeePtr &a : icEvent->attendees) {
            ObjectRef<KMCalAttendee> attendee = ctx->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
            const auto [email, name] = personOf(a->emailAddress(), a->commonName());
            attendee->setEmail(email);
            attendee->setCommonName(name);
            attendee->setStatus(attendeeStatusFor(a->participationStatus()));
            attendees.append(ObjectRef<>(attendee.get()));
        }
        event->setToMany(u"attendees", attendees);
    }
    if (icEvent->organizer) {
        // As with the attendees, the organizer is replaced only when the VEVENT names one.
        if (ManagedObject *old = event->toOne(u"organizer"); old && !old->isDeleted())
            ctx->deleteObject(old);
        ObjectRef<KMCalAttendee> organizer = ctx->insertAs<KMCalAttendee>(QStringLiteral("KMCalOrganizer"));
        const auto [email, name] = personOf(icEvent->organizer->email(), icEvent->organizer->commonName());
        organizer->setEmail(email);
        organizer->setCommonName(name);
        organizer->setToOne(u"organizerEvent", event);
        event->setToOne(u"organizer", organizer.get());
    }
}

void fillExtensions(KMCalEvent *event, const ICEvent *icEvent, KMCalCalendarStore *store)
{
    // Starts empty and is written even when no tag was found, so an import without tags removes
    // those the event had. Status, sensitivity and icon change only when their property is
    // present.
    ObjectList tags;
    for (const ICXPropertyPtr &x : icEvent->xProperties) {
        const QString &name = x->name();
        if (name == QLatin1String("X-KM-EVENT-STATUS")) {
            // Text that is not a number reads as 0.
            event->setEventStatus(x->value().toLongLong());
        } else if (name == QLatin1String("X-KM-EVENT-SENSITIVITY")) {
            event->setSensitivity(x->value().toLongLong());
        } else if (name == QLatin1String("X-KM-EVENT-ICON")) {
            event->ManagedObject::setValue(u"icon", x->value());
        } else if (name == QLatin1String("X-KM-EVENT-TAGS")) {
            // Each property holds one tag name. A name that repeats in the VEVENT adds its tag
            // once.
            if (KMTag *tag = KMTag::tagNamed(x->value(), true, store); tag && !tags.contains(ObjectRef<>(tag)))
                tags.append(ObjectRef<>(tag));
        }
    }
    event->setToMany(u"tags", tags);
}

} // namespace

km::Error KMCalEvent::populateEventFromICEvent(KMCalEvent *event, ICEvent *icEvent, const ICCalendar *icCalendar)
{
    if (!event || !icEvent || !icCalendar) {
        KM_LOG_ERROR(QStringLiteral("[KMCalEvent populateEvent:fromICEvent:]  Error: nil iCalendar or VEVENT object."));
        return ICSImportError::make(ICSImportError::NothingFound, QStringLiteral("Warning"),
                                    QStringLiteral("No ICS Event Found"));
    }
    km::ostore::Context *ctx = event->context();
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(ctx);
    fillDefaultDates(icEvent);
    const bool isException = event->isKindOfEntity(u"KMCalEventException");
    ObjectRef<KMCalRecurrenceRule> rule;
    QList<Date> removed;
    // A rule the model cannot hold: a stored series stays as it is; any other event becomes a
    // single event at its first occurrence (nothing widened), and the read issue names the rule.
    km::Error dropped;
    // The rule is read before the first change to the event, which is what lets a refused series
    // return untouched.
    if (!isException) {
        if (const km::Error refusal = ruleFor(icEvent, store, rule, removed)) {
            const QString title = icEvent->summary ? icEvent->summary->value() : QString();
            if (event->hasRecurrence())
                return ICSImportError::ruleNotSupported(title, refusal.localizedDescription());
            // The list cannot be empty here, because ruleFor refuses nothing when there is no
            // RRULE. After this the rule is still null, so the event is filled as a single one and
            // the note is returned at the end.
            dropped = ICSImportError::ruleDropped(title, icEvent->recurrenceRules.first()->iCalString().trimmed(),
                                                  refusal.localizedDescription());
        }
    }
    // A missing SUMMARY clears the title rather than keeping the old one; an empty title is
    // replaced by the default one when the event is saved.
    event->setTitle(icEvent->summary ? icEvent->summary->value() : QString());
    event->setNotes(icEvent->descriptioniCal ? icEvent->descriptioniCal->icalDescription() : QString());
    if (!event->isEKMirror()) {
        // The version stored here is what a later import or reply is compared with.
        event->ManagedObject::setValue(u"meetingSequence", qlonglong(sequenceOf(icEvent)));
        // Keeps a UID that is already there, such as the combined one insertEventFor gave a lone
        // exception. Overwriting it would break the next lookup.
        if (event->value(u"meetingUID").toString().isEmpty())
            event->ManagedObject::setValue(u"meetingUID", uidOf(icEvent));
    }
    // The dates come before the rule and the removed occurrences, which are worked out on the
    // event as filled so far.
    fillDates(event, icEvent);
    // Replaces all alarms, so a VEVENT without any clears them.
    event->setToMany(u"alarms", KMCalItemICalImport::alarmsFromICAlarms(icEvent->alarms, ctx));
    if (!isException) {
        // A null rule is passed on as well, so that a series whose new version no longer repeats
        // loses its rule.
        event->setRecurrenceRuleFixRule(rule.get(), true);
        // Occurrences the file's EXRULEs and EXDATEs remove.
        for (const Date &gone : removed)
            if (KMCalEventException *exception = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, event, gone))
                exception->setIsDeletedException(true);
    }
    if (!event->isEKMirror())
        fillPeople(event, icEvent, ctx);
    // A VEVENT without a location, or with an empty one, keeps the locations the event has.
    if (icEvent->location && !icEvent->location->location().isEmpty()) {
        for (const ObjectRef<> &old : event->toMany(u"locations"))
            if (!old->isDeleted())
                ctx->deleteObject(old.get());
        event->setToMany(u"locations", {KMCalItemICalImport::newLocationTitled(icEvent->location->location(), ctx)});
    }
    if (icEvent->url)
        event->ManagedObject::setValue(u"url", icEvent->url->url().toString());
    fillExtensions(event, icEvent, store);
    // An inserted event may have been given its date on awaking; this fills the gap for one that
    // has none.
    if (!event->value(u"createdDate").isValid())
        event->ManagedObject::setValue(u"createdDate", QVariant::fromValue(Date::now()));
    // Empty unless a rule was dropped. The event is completely filled in either case.
    return dropped;
}

// Replies ----------------------------------------------------------------------------------------

bool KMCalEvent::handleReplyInICEvent(const ICEvent *icEvent, const ICCalendar *, KMCalEvent *localEvent,
                                      km::Error *error)
{
    if (!error) {
        KM_LOG_ERROR(QStringLiteral("[KMCalEvent handleReplyInICEvent:]  Null error argument."));
        return false;
    }
    if (!localEvent || !icEvent) {
        *error = ICSImportError::make(ICSImportError::OlderVersionOrNoMeeting, QStringLiteral("Event Not Found"),
                                      QStringLiteral("ICS importing reply event not found"));
        return false;
    }
    // A reply to the current version has an equal sequence and passes; with a stored 3, a reply to
    // version 2 is refused.
    if (sequenceOf(icEvent) < localEvent->value(u"meetingSequence").toLongLong()) {
        *error = ICSImportError::make(ICSImportError::OlderVersionOrNoMeeting, QStringLiteral("Warning"),
                                      QStringLiteral("ICS importing reply older version"));
        return false;
    }
    // Only the organizer's copy of a meeting takes replies; anyone could send a file.
    if (!localEvent->currentUserHasOrganizerPrivileges()) {
        *error = ICSImportError::make(ICSImportError::OlderVersionOrNoMeeting, QStringLiteral("Warning"),
                                      QStringLiteral("ICS importing reply to a meeting organized by someone else"));
        return false;
    }
    // True means the reply was accepted, not that a status changed. A reply without attendees, or
    // with an answer that maps to 0, also ends this way.
    if (icEvent->attendees.isEmpty())
        return true;
    // A reply speaks for one person, so only its first attendee is read.
    const ICAttendee &from = *icEvent->attendees.first();
    const QString address = personOf(from.emailAddress(), from.commonName()).first.toLower();
    // Needs-action and the other statuses change nothing.
    const qint64 status = attendeeStatusFor(from.participationStatus());
    if (status == 0)
        return true;
    // Both addresses are compared in lower case. The check for an empty address keeps a reply
    // without one from matching an attendee who has none. An address not on the list adds nobody,
    // and the result is still true.
    for (const ObjectRef<> &a : localEvent->toMany(u"attendees"))
        if (auto *attendee = dynamic_cast<KMCalAttendee *>(a.get());
            attendee && !address.isEmpty() && attendee->email().toLower() == address)
            attendee->setStatus(status);
    return true;
}
