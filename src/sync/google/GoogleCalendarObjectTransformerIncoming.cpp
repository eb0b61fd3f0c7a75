// One Google event resource into the store: an event, or an exception of a repeating event, with
// its dates, rule, people, status, reminders and the private extended properties.
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include "app/WebAddressPolicy.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/usernotify/NotificationSounds.h"
#include "settings/Color.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "sync/google/GoogleCalendarTransformerHost.h"
#include "sync/google/GoogleDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace km::google {
namespace {

const QString kLogPrefix = QStringLiteral("[GoogleCalendarObjectTransformer transformIncomingEvent:]  ");

// A missing key, JSON null and a value of another type read as an empty string here, or as an
// empty object in obj. Code that must tell absent from empty has to look at the QJsonValue itself.
QString str(const QJsonObject &o, QLatin1StringView key) { return o.value(key).toString(); }
QJsonObject obj(const QJsonObject &o, QLatin1StringView key) { return o.value(key).toObject(); }

std::optional<Date> rfc3339(const QJsonValue &value)
{
    return value.isString() ? dateFromRFC3339(value.toString()) : std::nullopt;
}

// The absolute time of a Google all-day date: its midnight in GMT.
std::optional<Date> gmtMidnight(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const auto day = dateOnlyFromRFC3339(value.toString());
    if (!day)
        return std::nullopt;
    // The day is fixed in GMT so that the result does not depend on the local zone. Callers pass
    // it through adjustedFromGMT before they store it.
    const QDateTime utc(QDate(day->year, day->month, day->day), QTime(0, 0), Qt::UTC);
    return Date::fromQDateTime(utc);
}

// Only whole JSON objects count; other values and texts over the limit read as none.
QJsonArray privateArray(const QString &text)
{
    // The size is tested before parsing, so an oversized text costs no parse.
    if (text.size() > GoogleCalendarObjectTransformer::kMaxPrivateValueLength)
        return {};
    // Text that is not a JSON array gives an empty array, and the callers' loops then run zero
    // times.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The brace form with every component clamped to 0...1 (a non-number reads as 0).
km::Color clampedBraceColor(const QString &text)
{
    const km::Color c = km::Color::colorWithString(text);
    // The finite test has to come first, because std::clamp hands a NaN through unchanged.
    // Components 1.5, -0.2 and 0.5 become 1, 0 and 0.5; infinity becomes 0, not 1.
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return km::Color::calibratedRGB(unit(c.red()), unit(c.green()), unit(c.blue()), unit(c.alpha()));
}

// Numbers read from strings can come out as NaN or infinity ("nan", "inf"); these are treated like
// a missing value.
std::optional<double> finite(std::optional<double> value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

void setZone(ManagedObject *item, QStringView key, const QString &name)
{
    // A name that no zone matches clears the field instead of keeping the earlier zone. Callers
    // test for an empty name first when the stored zone should stay.
    const auto zone = km::TimeZone::named(name);
    item->ManagedObject::setValue(key, zone ? QVariant::fromValue(*zone) : QVariant());
}

// The e-mail, sound and web address of a private alarm fire later: only safe values are kept.
void applyAlarmExtras(KMCalAlarm *alarm, const QJsonObject &entry)
{
    // Each of the three values is judged alone: a refused one is logged and left unset, while the
    // alarm and its other values stay.
    if (const auto email = GoogleCalendarObjectTransformer::jsonToString(entry.value(QLatin1StringView("alarmEmail")),
                                                                        std::nullopt)) {
        // Exactly one @ rules out a list of recipients as well as plain text. A JSON number
        // arrives here as its digits and is dropped too.
        if (email->count(u'@') == 1)
            alarm->setValue(u"email", *email);
        else
            KM_LOG_WARN(kLogPrefix + QStringLiteral("alarm e-mail dropped: not one address"));
    }
    if (const auto sound = GoogleCalendarObjectTransformer::jsonToString(entry.value(QLatin1StringView("alarmSound")),
                                                                        std::nullopt)) {
        // The name must be one of the known notification sounds, so a name or path from elsewhere
        // is not stored.
        if (km::unotify::NotificationSounds::names().contains(*sound))
            alarm->setValue(u"sound", *sound);
        else
            KM_LOG_WARN(kLogPrefix + QStringLiteral("alarm sound dropped: not a sound of the table"));
    }
    if (const auto url = GoogleCalendarObjectTransformer::jsonToString(entry.value(QLatin1StringView("alarmURL")),
                                                                      std::nullopt)) {
        // StrictMode turns malformed text into an invalid QUrl rather than a repaired one, so the
        // text that is judged is the text that is stored.
        if (km::app::isAcceptedWebAddress(QUrl(*url, QUrl::StrictMode)))
            alarm->setValue(u"url", *url);
        else
            KM_LOG_WARN(kLogPrefix + QStringLiteral("alarm address dropped: not an accepted web address"));
    }
}

} // namespace

bool GoogleCalendarObjectTransformer::localChangesAreNewer(const ManagedObject *record, const QJsonObject &event) const
{
    if (!record)
        return false;
    const auto lastModified = KMCalCalendarItem::dateFrom(record->value(u"lastModified"));
    const auto updated = rfc3339(event.value(QLatin1StringView("updated")));
    // Without both times there is nothing to compare, and the server's version is applied.
    if (!lastModified || !updated)
        return false;
    // Equal times count as newer local changes. With lastModified 1000, a server offset of 5 and
    // updated 1003, 1005 >= 1003 holds and the resource is skipped. transformIncomingEvent stores
    // "updated" as lastModified, so with an offset of zero or more a resource whose "updated" has
    // not moved is skipped as well.
    return lastModified->seconds() + m_host->serverTimeDifferential() >= updated->seconds();
}

// What the steps of transformIncomingEvent read of the resource.
struct GoogleCalendarObjectTransformer::IncomingEventKeys {
    QString calendarID, uid, summary, etag;
    bool cancelled = false;
    QJsonValue sequence;

    // Gives an empty value when the resource has no numeric sequence, and storing that clears the
    // field. The exception step therefore tests for a number first, while the event step stores
    // the result as it is.
    QVariant sequenceValue() const
    {
        return sequence.isDouble() ? QVariant(qlonglong(jsonToInteger(sequence, 0).value_or(0))) : QVariant();
    }
    bool sameToken(const ManagedObject *record) const
    {
        // A missing record and an empty token both mean that the item was not synced to a known
        // state, so they do not match even an empty etag.
        const QString token = record ? record->value(u"syncToken").toString() : QString();
        return !token.isEmpty() && token == etag;
    }
};

// Runs in three stages: one of the two target steps finds or makes the local item and its record,
// applyIncomingFields fills the item, and the record is stamped last. The target steps also settle
// skipping, deletion and parking, so the fields are written just for a resource that is really to
// be applied.
KMCalEvent *GoogleCalendarObjectTransformer::transformIncomingEvent(const QJsonObject &event,
                                                                   const QJsonObject &calendarEntry,
                                                                   KMCalCalendar *localCalendar,
                                                                   KMCalCalendarStore *store) const
{
    // This test covers the private steps too: they use the host and the store without checking
    // them again.
    if (!m_host || !store)
        return nullptr;
    IncomingEventKeys keys;
    keys.calendarID = str(calendarEntry, QLatin1StringView("id"));
    // The host builds the uid from calendar id and event id. The exception step builds its
    // parent's uid with the same call, so a series and its exceptions find each other as long as
    // both go through it.
    keys.uid = m_host->eventUIDForCalendarIDEventID(keys.calendarID, str(event, QLatin1StringView("id")));
    keys.summary = str(event, QLatin1StringView("summary"));
    keys.etag = str(event, QLatin1StringView("etag"));
    keys.cancelled = str(event, QLatin1StringView("status")) == QLatin1StringView("cancelled");
    keys.sequence = event.value(QLatin1StringView("sequence"));

    // A resource that names a series is one changed or cancelled occurrence of it; without the
    // name it is a single event or the series itself.
    const QString recurringEventId = str(event, QLatin1StringView("recurringEventId"));
    const IncomingTarget target = recurringEventId.isEmpty()
                                      ? incomingEventTarget(event, keys, localCalendar, store)
                                      : incomingExceptionTarget(event, calendarEntry, recurringEventId, keys, store);
    // Null covers skipped, deleted and parked resources. A finished item is a cancelled
    // occurrence, whose fields are left as they are.
    if (!target.item || target.finished)
        return target.item;

    applyIncomingFields(target.item, event, calendarEntry, store);

    if (target.record) {
        // The token is written after the fields, so a matching token stands for a resource that
        // was applied. lastModified takes the server's time and not the current one, because
        // localChangesAreNewer compares it with the next "updated"; the current time is used when
        // the resource has no readable one.
        target.record->setValue(u"syncToken", keys.etag);
        const auto updated = rfc3339(event.value(QLatin1StringView("updated")));
        target.record->setValue(u"lastModified", QVariant::fromValue(updated.value_or(Date::now())));
    }
    return target.item;
}

GoogleCalendarObjectTransformer::IncomingTarget
GoogleCalendarObjectTransformer::incomingExceptionTarget(const QJsonObject &event, const QJsonObject &calendarEntry,
                                                         const QString &recurringEventId, const IncomingEventKeys &keys,
                                                         KMCalCalendarStore *store) const
{
    ManagedObject *record = m_host->syncInfoObjectForUID(keys.uid, QStringLiteral("KMCalEventException"), store);
    // The source may be missing or of another class; both end as null, and an exception is then
    // made below.
    auto *exception = dynamic_cast<KMCalEventException *>(record ? record->toOne(u"sourceObject") : nullptr);
    if (keys.sameToken(record)) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("ETag is already current, skipping Exception '%1' (UID = %2)").arg(keys.summary, keys.uid));
        return {};
    }
    // Taken before the test for newer local changes, so the meeting sequence follows the server
    // even when the rest of the resource is skipped. A resource without a number keeps the stored
    // one.
    if (exception && keys.sequence.isDouble())
        exception->ManagedObject::setValue(u"meetingSequence", keys.sequenceValue());
    if (localChangesAreNewer(record, event)) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("Local changes are more current, skipping Exception '%1' (UID = %2)").arg(keys.summary, keys.uid));
        return {};
    }
    const QString parentUID = m_host->eventUIDForCalendarIDEventID(keys.calendarID, recurringEventId);
    auto *parent = dynamic_cast<KMCalEvent *>(m_host->sourceObjectForUID(parentUID, QStringLiteral("KMCalEvent"), store));
    if (!parent) {
        // An occurrence can arrive before its series. It is parked together with its calendar
        // entry, since the conversion needs both when it is run again.
        m_host->cacheExceptionForCalendar(event, calendarEntry);
        KM_LOG_INFO(kLogPrefix + QStringLiteral("Cached Exception '%1' (UID = %2)").arg(keys.summary, keys.uid));
        return {};
    }
    // This happens for a cancelled occurrence as well: its removal is stored as an exception
    // flagged as deleted, not as the absence of one, so the object has to exist first.
    if (!exception) {
        exception = newExceptionAtOriginalStart(event, parent, keys.summary, store);
        if (!exception)
            return {};
        // The exception is new, so it gets its record here. The record replaces the looked-up one,
        // which may be null or may point to no usable source.
        record = m_host->setUIDForObject(keys.uid, exception, store);
    }
    if (keys.cancelled) {
        exception->setIsDeletedException(true);
        // The token is stored here because transformIncomingEvent returns a finished item before
        // it stamps the record. lastModified is left alone on this path.
        if (record)
            record->setValue(u"syncToken", keys.etag);
        return {exception, record, true};
    }
    // An occurrence that was cancelled earlier and is active again on the server comes back this
    // way.
    exception->setIsDeletedException(false);
    return {exception, record, false};
}

KMCalEventException *GoogleCalendarObjectTransformer::newExceptionAtOriginalStart(const QJsonObject &event,
                                                                                KMCalEvent *parent,
                                                                                const QString &summary,
                                                                                KMCalCalendarStore *store) const
{
    const QJsonObject original = obj(event, QLatin1StringView("originalStartTime"));
    std::optional<Date> originalDate;
    // An all-day occurrence gives a "date", which is moved from GMT to local time and set to
    // 0:00:00. A timed one gives a "dateTime", which is used as the exact instant. When both are
    // there, "date" wins.
    if (const auto day = gmtMidnight(original.value(QLatin1StringView("date"))))
        originalDate = km::dateUsingHourMinuteSecond(km::adjustedFromGMT(*day), 0, 0, 0);
    else
        originalDate = rfc3339(original.value(QLatin1StringView("dateTime")));
    // Without the original start there is no telling which occurrence of the series is meant, so
    // nothing is made and the caller drops the resource.
    if (!originalDate) {
        KM_LOG_ERROR(QStringLiteral("GoogleCalendarObjectTransformer failed to make exception record for <%1>.  "
                                    "The originalOccurrenceDate is nil.").arg(summary));
        return nullptr;
    }
    return KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, parent, originalDate);
}

GoogleCalendarObjectTransformer::IncomingTarget
GoogleCalendarObjectTransformer::incomingEventTarget(const QJsonObject &event, const IncomingEventKeys &keys,
                                                     KMCalCalendar *localCalendar, KMCalCalendarStore *store) const
{
    ManagedObject *record = m_host->syncInfoObjectForUID(keys.uid, QString(), store);
    auto *local = dynamic_cast<KMCalEvent *>(record ? record->toOne(u"sourceObject") : nullptr);
    // The record can still point to an event already marked as deleted. Such an event is treated
    // as missing: a cancelled resource has nothing more to do, and an active one gets a new event.
    if (local && local->isDeleted())
        local = nullptr;
    // Cancellation is tested before the token and before newer local changes, so a delete on the
    // server goes through even when the local event was edited later. An event not known here is
    // simply not made.
    if (keys.cancelled) {
        if (local) {
            // A root event is deleted through the span edits, which work on the series; another
            // event is removed from the context directly.
            if (local->isRootEvent())
                KMCalCalendarStoreSpanEdits::deleteEventForSpan(store, local, 2);
            else
                store->managedObjectContext()->deleteObject(local);
        }
        return {};
    }
    if (keys.sameToken(record)) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("ETag is already current, skipping Event '%1' (UID = %2)").arg(keys.summary, keys.uid));
        return {};
    }
    // Also taken before the test for newer local changes. Unlike in the exception step, a resource
    // without a numeric sequence clears the field here.
    if (local)
        local->ManagedObject::setValue(u"meetingSequence", keys.sequenceValue());
    if (localChangesAreNewer(record, event)) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("Local changes are more current, skipping Event '%1' (UID = %2)").arg(keys.summary, keys.uid));
        return {};
    }
    if (!local) {
        local = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalEvent")));
        if (!local)
            return {};
        local->setToOne(u"calendar", localCalendar);
        // A new event is the root of itself; nothing is linked to it yet.
        local->setToOne(u"rootItem", local);
        // The uid is tied to the new event, and the returned record replaces one that was missing
        // or led to a deleted event. transformIncomingEvent writes its token after the fields are
        // applied.
        record = m_host->setUIDForObject(keys.uid, local, store);
    }
    return {local, record, false};
}

// The order matters in two places. The description comes early because its result decides whether
// the private icon and tags are used. The reminders are collected first and handed to the last
// step, which appends the private alarms and stores both lists in one go.
void GoogleCalendarObjectTransformer::applyIncomingFields(KMCalEvent *item, const QJsonObject &event,
                                                          const QJsonObject &calendarEntry, KMCalCalendarStore *store) const
{
    km::ostore::Context *ctx = store->managedObjectContext();
    const bool isException = item->isKindOfEntity(u"KMCalEventException");

    // Title.
    QString title = str(event, QLatin1StringView("summary"));
    // A free/busy reader is not shown the titles of events, so "Busy" says more than "Untitled"
    // there. The title also serves the log lines of the date step.
    if (title.isEmpty())
        title = KMLocalizedString(str(calendarEntry, QLatin1StringView("accessRole")) == QLatin1StringView("freeBusyReader")
                                      ? QStringLiteral("Busy")
                                      : QStringLiteral("Untitled"));
    item->setTitle(title);

    const DescriptionResult described = applyIncomingDescription(item, str(event, QLatin1StringView("description")), store);
    applyIncomingDates(item, event, title, isException);
    // An exception has no rule of its own. For an event this follows the dates, so the rule and
    // the exceptions for excluded dates are set on an item that already has its new start.
    if (!isException)
        applyIncomingRecurrence(item, event, store);

    // Needed for an item that was just made, since the target steps set the sequence on existing
    // items. Without a number the field is not touched here.
    if (const QJsonValue sequence = event.value(QLatin1StringView("sequence")); sequence.isDouble())
        item->ManagedObject::setValue(u"meetingSequence", qlonglong(jsonToInteger(sequence, 0).value_or(0)));
    if (const QJsonValue iCalUID = event.value(QLatin1StringView("iCalUID")); iCalUID.isString())
        item->ManagedObject::setValue(u"meetingUID", iCalUID.toString());

    applyIncomingPeople(item, event, ctx);
    applyIncomingStatus(item, event);
    ObjectList alarms = incomingReminders(event, calendarEntry, ctx);
    applyIncomingLocationsAndExtras(item, event, described, alarms, store);
}

void GoogleCalendarObjectTransformer::applyIncomingDates(KMCalEvent *item, const QJsonObject &event, const QString &title,
                                                         bool isException) const
{
    // A date-time without an offset is refused and the field kept.
    const QJsonObject start = obj(event, QLatin1StringView("start"));
    const QJsonObject end = obj(event, QLatin1StringView("end"));
    // An exception keeps its start as the occurrence date, an event as the start date. The two
    // branches below need not know which one they set.
    auto setStart = [&](Date d) {
        if (isException)
            item->setOccurrenceDate(d);
        else
            item->setStartDate(d);
    };
    const QString startZoneName = str(start, QLatin1StringView("timeZone"));
    // "date" marks an all-day event and is looked at first. Such a day belongs to no zone, so the
    // stored start zone is cleared with it.
    if (const auto day = gmtMidnight(start.value(QLatin1StringView("date")))) {
        item->setIsAllDay(true);
        setStart(km::adjustedFromGMT(*day));
        item->ManagedObject::setValue(u"startDateTimeZone", QVariant());
    } else if (const auto at = rfc3339(start.value(QLatin1StringView("dateTime")))) {
        item->setIsAllDay(false);
        setStart(*at);
        // A start without a zone name keeps the zone the item has; a name that is not known clears
        // it, as setZone does.
        if (!startZoneName.isEmpty())
            setZone(item, u"startDateTimeZone", startZoneName);
    } else if (!start.isEmpty()) {
        // Logged when the resource has a start that gives neither form. A resource with no start
        // at all keeps the old one without a message.
        KM_LOG_WARN(kLogPrefix + QStringLiteral("start of '%1' not read; kept").arg(title));
    }
    if (const auto day = gmtMidnight(end.value(QLatin1StringView("date")))) {
        // Google's all-day end is the day after the last one, while the item stores the last day
        // itself, so one day of 86400 seconds is taken off. An event from 1 May with end 2 May is
        // stored as ending on 1 May, the same day it starts.
        item->setEndDate(km::adjustedFromGMT(Date(day->seconds() - 86400)));
        item->ManagedObject::setValue(u"endDateTimeZone", QVariant());
    } else if (const auto at = rfc3339(end.value(QLatin1StringView("dateTime")))) {
        item->setEndDate(*at);
        if (const QString zone = str(end, QLatin1StringView("timeZone")); !zone.isEmpty())
            setZone(item, u"endDateTimeZone", zone);
    } else if (!end.isEmpty()) {
        KM_LOG_WARN(kLogPrefix + QStringLiteral("end of '%1' not read; kept").arg(title));
    }
    // Read back from the item and not from the resource, because either side may have been kept
    // from before.
    const auto effectiveStart = isException ? item->occurrenceDate() : item->startDate();
    // Moving just one side can leave the end before the start. The end is then raised to the
    // start: start 5000 and end 4000 give end 5000, an event of zero length.
    if (effectiveStart && item->endDate() && effectiveStart->seconds() > item->endDate()->seconds())
        item->setEndDate(*effectiveStart);
}

// Every date the rule excludes becomes a deleted exception.
void GoogleCalendarObjectTransformer::applyIncomingRecurrence(KMCalEvent *item, const QJsonObject &event,
                                                              KMCalCalendarStore *store) const
{
    const QString startZoneName = str(obj(event, QLatin1StringView("start")), QLatin1StringView("timeZone"));
    QStringList lines;
    for (const QJsonValue &line : event.value(QLatin1StringView("recurrence")).toArray())
        if (line.isString())
            lines << line.toString();
    if (!lines.isEmpty()) {
        // The lines can hold excluded dates besides the rule. The result may have no rule even
        // though there were lines, when the store accepts none of them.
        const IncomingRecurrence recurrence = transformIncomingRecurrence(lines, store);
        if (recurrence.rule) {
            // The start's zone becomes the rule's creation zone; an empty or unknown name leaves
            // the zone the rule was made with.
            if (const auto zone = km::TimeZone::named(startZoneName); zone && !startZoneName.isEmpty())
                recurrence.rule->setCreationTimeZone(*zone);
        }
        // The rule is set before the excluded dates are handled, so their exceptions are made on
        // an event that already repeats by the new rule. A null rule here removes the old one, as
        // in the branch without lines.
        item->setRecurrenceRuleFixRule(recurrence.rule.get(), true);
        for (const Date &excluded : recurrence.excludedDates)
            if (KMCalEventException *gone = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, item, excluded))
                gone->setIsDeletedException(true);
    } else {
        // A resource without recurrence lines does not repeat, so a rule left from an earlier sync
        // is taken away.
        item->setRecurrenceRuleFixRule(nullptr, true);
    }
}

void GoogleCalendarObjectTransformer::applyIncomingPeople(KMCalEvent *item, const QJsonObject &event,
                                                          km::ostore::Context *ctx) const
{
    // Falls back to the part of the address before the @ when there is no display name, and to an
    // empty name when the text holds no @.
    auto commonNameFor = [](const QJsonObject &person, const QString &email) {
        const QString name = str(person, QLatin1StringView("displayName"));
        if (!name.isEmpty())
            return name;
        const qsizetype at = email.indexOf(u'@');
        return at >= 0 ? email.left(at) : QString();
    };
    const QJsonObject organizerJson = obj(event, QLatin1StringView("organizer"));
    // Without an organizer address the organizer the item has is kept. With one, the old object is
    // deleted and replaced rather than updated; the test for isDeleted avoids deleting it twice.
    if (const QString email = str(organizerJson, QLatin1StringView("email")); !email.isEmpty()) {
        if (ManagedObject *old = item->toOne(u"organizer"); old && !old->isDeleted())
            ctx->deleteObject(old);
        ObjectRef<KMCalAttendee> organizer = ctx->insertAs<KMCalAttendee>(QStringLiteral("KMCalOrganizer"));
        organizer->setEmail(email);
        organizer->setCommonName(commonNameFor(organizerJson, email));
        // Both ends of the relation are set here, from the organizer to its event and from the
        // event to its organizer.
        organizer->setToOne(u"organizerEvent", item);
        item->setToOne(u"organizer", organizer.get());
    }
    // A missing or empty list keeps the attendees the item has. A list with entries replaces them
    // completely: old attendees are not matched by address, so what was stored on them alone is
    // gone.
    if (const QJsonArray attendeesJson = event.value(QLatin1StringView("attendees")).toArray(); !attendeesJson.isEmpty()) {
        for (const ObjectRef<> &old : item->toMany(u"attendees"))
            if (!old->isDeleted())
                ctx->deleteObject(old.get());
        ObjectList attendees;
        for (const QJsonValue &value : attendeesJson) {
            const QJsonObject a = value.toObject();
            QString email = str(a, QLatin1StringView("email"));
            // The prefix is tested in lower case but cut from the text as received, so "MAILTO:"
            // is removed too and the address keeps its case. The prefix is 7 characters long.
            if (email.toLower().startsWith(QLatin1StringView("mailto:")))
                email.remove(0, 7);
            ObjectRef<KMCalAttendee> attendee = ctx->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
            attendee->setEmail(email);
            attendee->setCommonName(commonNameFor(a, email));
            // An attendee without the "optional" key reads as false there and is therefore
            // required.
            attendee->setValue(u"isRequired", !a.value(QLatin1StringView("optional")).toBool());
            // The position in this list is the number that is stored: needsAction 0, accepted 1,
            // declined 2, tentative 3. Reordering the list would change the meaning of stored
            // values. An unknown response leaves the status as the new attendee has it.
            static const QStringList statuses{QStringLiteral("needsAction"), QStringLiteral("accepted"),
                                              QStringLiteral("declined"), QStringLiteral("tentative")};
            if (const qsizetype status = statuses.indexOf(str(a, QLatin1StringView("responseStatus"))); status >= 0)
                attendee->setStatus(status);
            attendees.append(ObjectRef<>(attendee.get()));
        }
        item->setToMany(u"attendees", attendees);
    }
}

// Status, transparency, visibility.
void GoogleCalendarObjectTransformer::applyIncomingStatus(KMCalEvent *item, const QJsonObject &event) const
{
    // With this account setting on, the status is left alone entirely, for confirmed events as
    // well as tentative ones.
    if (!m_host->syncAccountValue(QStringLiteral("ignoreTentativeEventStatus")).toBool()) {
        const QString status = str(event, QLatin1StringView("status"));
        if (status == QLatin1StringView("confirmed"))
            item->setEventStatus(0);
        else if (status == QLatin1StringView("tentative"))
            item->setEventStatus(1);
    }
    // Just "transparent" gives 1. A missing value gives 0, which matches Google leaving out its
    // default, "opaque".
    item->setBusyStatus(str(event, QLatin1StringView("transparency")) == QLatin1StringView("transparent") ? 1 : 0);
    // A missing or other value keeps the sensitivity the item has.
    const QString visibility = str(event, QLatin1StringView("visibility"));
    if (visibility == QLatin1StringView("default"))
        item->setSensitivity(0);
    else if (visibility == QLatin1StringView("private"))
        item->setSensitivity(2);
    else if (visibility == QLatin1StringView("confidential"))
        item->setSensitivity(3);
}

// The alarms of the event's reminders, or of the calendar's default reminders.
ObjectList GoogleCalendarObjectTransformer::incomingReminders(const QJsonObject &event, const QJsonObject &calendarEntry,
                                                             km::ostore::Context *ctx) const
{
    ObjectList alarms;
    const QJsonObject reminders = obj(event, QLatin1StringView("reminders"));
    QJsonArray sources;
    // With useDefault the event's own overrides are not read, and the reminders come from the
    // calendar's entry. Without a "reminders" object the flag reads as false and the list is
    // empty.
    if (reminders.value(QLatin1StringView("useDefault")).toBool())
        sources = calendarEntry.value(QLatin1StringView("defaultReminders")).toArray();
    else
        sources = reminders.value(QLatin1StringView("overrides")).toArray();
    for (const QJsonValue &value : std::as_const(sources)) {
        const QJsonObject reminder = value.toObject();
        ObjectRef<KMCalAlarm> alarm = ctx->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // The absolute date is cleared so that the alarm goes by its relative trigger.
        alarm->setAbsoluteTriggerDate(std::nullopt);
        // Minutes are stored as seconds: 30 gives 1800 and a missing value gives 0.
        alarm->setRelativeTrigger(double(jsonToInteger(reminder.value(QLatin1StringView("minutes")), 0).value_or(0)) * 60);
        const QString method = str(reminder, QLatin1StringView("method"));
        // The stored action is 0 for popup, 4 for sms and 1 for email; another method leaves the
        // action the new alarm has.
        if (method == QLatin1StringView("popup")) {
            alarm->setValue(u"action", 0);
        } else if (method == QLatin1StringView("sms")) {
            alarm->setValue(u"action", 4);
        } else if (method == QLatin1StringView("email")) {
            alarm->setValue(u"action", 1);
            // An e-mail alarm goes to the account's own user. A user name without an @ gets the
            // mail domain from the defaults appended, and an account without a name stores the
            // text "none".
            QString user = m_host->syncAccountValue(QStringLiteral("username")).toString();
            if (user.isEmpty())
                user = QStringLiteral("none");
            else if (!user.contains(u'@'))
                user += u'@' + KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("KMGoogleMailDomain"));
            alarm->setValue(u"email", user);
        }
        alarms.append(ObjectRef<>(alarm.get()));
    }
    return alarms;
}

// The old locations go; the event's "location" text is added unless a private one covers it. The
// private properties give the icon (unless the description did), web address, colour, tags (unless
// the description did), locations and further alarms.
void GoogleCalendarObjectTransformer::applyIncomingLocationsAndExtras(KMCalEvent *item, const QJsonObject &event,
                                                                      const DescriptionResult &described,
                                                                      ObjectList &alarms, KMCalCalendarStore *store) const
{
    km::ostore::Context *ctx = store->managedObjectContext();
    // The old locations are deleted even when the resource has none, so a place removed on Google
    // disappears here too.
    for (const ObjectRef<> &old : item->toMany(u"locations"))
        if (!old->isDeleted())
            ctx->deleteObject(old.get());
    const QString locationText = str(event, QLatin1StringView("location"));
    // Stays true until a private location turns out to hold the same text; what is still pending
    // at the end becomes a location of its own.
    bool locationPending = !locationText.isEmpty();
    ObjectList locations;

    const QJsonValue privateValue = obj(event, QLatin1StringView("extendedProperties")).value(QLatin1StringView("private"));
    // Without a private object the icon, address, colour and tags are kept. With one, a missing
    // key clears its field, apart from an icon or tags that the description gave.
    if (privateValue.isObject()) {
        const QJsonObject priv = privateValue.toObject();
        if (!described.gaveIcon) {
            const QString icon = str(priv, QLatin1StringView("icon"));
            item->ManagedObject::setValue(u"icon", icon.isEmpty() ? QVariant() : QVariant(icon));
        }
        const QString url = str(priv, QLatin1StringView("url"));
        item->ManagedObject::setValue(u"url", url.isEmpty() ? QVariant() : QVariant(url));
        const QString color = str(priv, QLatin1StringView("color"));
        // Stays empty, and so clears the colour, unless the text is in one of the two known forms:
        // a leading # or a pair of braces.
        QVariant itemColor;
        if (color.startsWith(u'#'))
            itemColor = QVariant::fromValue(km::Color::colorWithKMHexString(color));
        else if (color.startsWith(u'{') && color.endsWith(u'}'))
            itemColor = QVariant::fromValue(clampedBraceColor(color));
        item->ManagedObject::setValue(u"itemColor", itemColor);
        if (!described.gaveTags) {
            const QString tags = str(priv, QLatin1StringView("tags"));
            // An empty text clears the tags, and so does a text that gives none.
            item->setToMany(u"tags", tags.isEmpty() ? ObjectList()
                                                    : KMTag::tagsFromString(tags, QStringLiteral(","), store).value_or(ObjectList()));
        }
        for (const QJsonValue &value : privateArray(str(priv, QLatin1StringView("locations")))) {
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            ObjectRef<> location = ctx->insert(QStringLiteral("KMLocation"));
            // A missing or empty title becomes the localized "Location", so the stored title is
            // not blank. A numeric title is kept as its digits.
            const QString locationTitle = jsonToString(entry.value(QLatin1StringView("locationTitle")), KMLocalizedString(QStringLiteral("Location"))).value_or(QString());
            const auto description = jsonToString(entry.value(QLatin1StringView("locationDesc")), std::nullopt);
            location->setValue(u"title", locationTitle);
            location->setValue(u"locationDescription", description ? QVariant(*description) : QVariant());
            const struct { const char *key; const char16_t *field; } numbers[] = {
                {"locationLat", u"latitude"}, {"locationLong", u"longitude"}, {"locationRadius", u"locationNotificationRadius"}};
            for (const auto &n : numbers) {
                // A missing or non-finite number clears its field, so a place without coordinates
                // is not stored at 0, 0.
                const auto v = finite(jsonToDouble(entry.value(QLatin1StringView(n.key)), std::nullopt));
                location->setValue(n.field, v ? QVariant(*v) : QVariant());
            }
            // An exact match with either the description or the title shows that this entry is the
            // event's own location in richer form, so the plain text is not added a second time.
            if (locationPending && ((description && *description == locationText) || locationTitle == locationText))
                locationPending = false;
            locations.append(location);
        }
        for (const QJsonValue &value : privateArray(str(priv, QLatin1StringView("alarms")))) {
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            ObjectRef<KMCalAlarm> alarm = ctx->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
            const auto date = finite(jsonToDouble(entry.value(QLatin1StringView("alarmDate")), std::nullopt));
            const auto trigger = finite(jsonToDouble(entry.value(QLatin1StringView("alarmTrigger")), std::nullopt));
            // A date wins over a trigger when both are there. With neither, the alarm is relative
            // with a trigger of 0.
            if (date) {
                alarm->setAbsoluteTriggerDate(Date(*date));
            } else {
                alarm->setAbsoluteTriggerDate(std::nullopt);
                alarm->setRelativeTrigger(trigger.value_or(0));
            }
            alarm->setValue(u"action", qlonglong(jsonToInteger(entry.value(QLatin1StringView("alarmAction")), 0).value_or(0)));
            applyAlarmExtras(alarm.get(), entry);
            alarms.append(ObjectRef<>(alarm.get()));
        }
    }
    // Set even when the list is empty, so an event whose reminders were removed loses its alarms.
    // The reminders come first, the private alarms after them.
    item->setToMany(u"alarms", alarms);
    // Runs after the private entries, because one of them may have covered the text. It also
    // serves resources without private properties.
    if (locationPending) {
        ObjectRef<> location = ctx->insert(QStringLiteral("KMLocation"));
        location->setValue(u"title", locationText);
        location->setValue(u"locationDescription", locationText);
        locations.append(location);
    }
    // With no new locations there is nothing to store, as the old ones were deleted at the start.
    if (!locations.isEmpty())
        item->setToMany(u"locations", locations);
}

} // namespace km::google
