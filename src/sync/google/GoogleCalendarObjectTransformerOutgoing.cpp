// A local event or exception as the Google event resource sent in an insert or update: values,
// explicit JSON nulls (clear the field), empty lists and unset fields kept apart.
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "sync/google/GoogleCalendarTransformerHost.h"
#include "sync/google/GoogleDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

using km::Date;
using km::ostore::ManagedObject;

namespace km::google {
namespace {

// Takes a plain const char *, so it also works on table entries such as those of kResponses, where
// QStringLiteral needs a literal.
QString L(const char *s) { return QString::fromLatin1(s); }

// Gives nullopt for a null value or one that does not convert to a zone. A zone that is returned
// may still have an empty name, so callers that send the name test for that separately.
std::optional<km::TimeZone> zoneOf(const QVariant &v)
{
    if (v.isNull() || !v.canConvert<km::TimeZone>())
        return std::nullopt;
    return v.value<km::TimeZone>();
}

// The nulls for dateTime and timeZone clear what a timed version of the same event may have left
// on the server. A missing date sends a null date as well.
QJsonObject allDayTime(std::optional<Date> d)
{
    QJsonObject out{{L("dateTime"), QJsonValue::Null}, {L("timeZone"), QJsonValue::Null}};
    // The calendar day is read in the default zone. The same instant read in another zone could
    // fall on the day before or after.
    out.insert(L("date"), d ? QJsonValue(rfc3339DateOnly(*d, cachedDefaultTimeZone().qTimeZone())) : QJsonValue::Null);
    return out;
}

// Counterpart of allDayTime: here date is the field cleared. Without a named zone the time is
// still written, using the default zone, but timeZone is sent as null.
QJsonObject timedStart(std::optional<Date> d, const std::optional<km::TimeZone> &zone)
{
    QJsonObject out{{L("date"), QJsonValue::Null}};
    const bool named = zone && !zone->name().isEmpty();
    const QTimeZone q = named ? zone->qTimeZone() : cachedDefaultTimeZone().qTimeZone();
    out.insert(L("dateTime"), d ? QJsonValue(rfc3339InZone(*d, q)) : QJsonValue::Null);
    out.insert(L("timeZone"), named ? QJsonValue(zone->name()) : QJsonValue::Null);
    return out;
}

QString compactText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The API's "recurrence" entries are unfolded content lines: folds (a line end followed by a blank
// or tab) are joined, and each remaining line is one entry.
QStringList unfoldedContentLines(const QString &text)
{
    // The CRLF folds have to go first. If "\n " were removed first, "BY\r\n DAY=MO" would become
    // "BY\rDAY=MO", and the stray carriage return inside the line would survive the trimming
    // below, which works on the ends alone.
    QString joined = text;
    joined.replace(QStringLiteral("\r\n "), QString()).replace(QStringLiteral("\r\n\t"), QString());
    joined.replace(QStringLiteral("\n "), QString()).replace(QStringLiteral("\n\t"), QString());
    QStringList out;
    for (const QString &line : joined.split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return left at the end of a CRLF line, and blank lines,
        // such as the one after a final line end, give no entry.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

} // namespace

// Builds the whole resource in one pass: identity, dates, recurrence, then people, status,
// reminders and private properties. A null event gives an empty object. syncInfo supplies the
// event's own uid, while store serves to find the account under which an exception's series was
// synced.
QJsonObject GoogleCalendarObjectTransformer::transformOutgoingEvent(const KMCalEvent *event, const ManagedObject *syncInfo,
                                                                    KMCalCalendarStore *store) const
{
    QJsonObject out;
    if (!event)
        return out;
    // Without a host, the ID is what follows the first slash: "cal/abc" gives "abc". With no
    // slash, indexOf returns -1, so mid(0) keeps the whole uid.
    auto eventID = [this](const QString &uid) {
        return m_host ? m_host->eventIDFromEventUID(uid) : uid.mid(uid.indexOf(u'/') + 1);
    };

    // Exception or event.
    const auto *exception = dynamic_cast<const KMCalEventException *>(event);
    const KMCalEvent *root = nullptr;
    const ManagedObject *rootRecord = nullptr;
    if (exception) {
        // The rootItem relation is tried first. exceptionRoot() is the fallback when that is
        // missing, is not an event, or points back at the exception itself.
        root = dynamic_cast<const KMCalEvent *>(exception->toOne(u"rootItem"));
        if (!root || root == exception)
            root = dynamic_cast<const KMCalEvent *>(exception->exceptionRoot());
        if (root) {
            // The series' record under the current account is preferred; failing that, the first
            // record the series has is used. It is needed later for recurringEventId.
            ManagedObject *account = m_host && store ? m_host->syncAccountInStore(store) : nullptr;
            rootRecord = account ? KMCalCalendarStore::syncInfoForItemWithAccount(root, account) : nullptr;
            if (!rootRecord && !root->syncInfo().isEmpty())
                rootRecord = root->syncInfo().first().get();
        }
    }
    // An empty uid means the event has no remote identity yet: no id is written, and
    // insertOutgoingPeople takes the same emptiness as its cue to send an organizer.
    const QString uid = syncInfo ? syncInfo->value(u"uid").toString() : QString();
    if (!uid.isEmpty())
        out.insert(L("id"), eventID(uid));
    const bool cancelled = exception && exception->isDeletedException();
    if (cancelled)
        out.insert(L("status"), L("cancelled"));

    // The start's zone.
    const KMCalRecurrenceRule *rule = exception ? nullptr : event->recurrenceRule();
    // The zone is chosen in order: the rule's creation zone, the event's own start zone, then the
    // default zone if just the end has one. If none applies it stays empty, and timedStart sends a
    // null timeZone.
    std::optional<km::TimeZone> zone = rule ? rule->creationTimeZone() : std::nullopt;
    if (!zone)
        zone = zoneOf(event->value(u"startDateTimeZone"));
    if (!zone && zoneOf(event->value(u"endDateTimeZone")))
        zone = cachedDefaultTimeZone();

    out.insert(L("summary"), event->title());
    const QString notes = event->notes();
    out.insert(L("description"), notes.isEmpty() ? QJsonValue::Null : QJsonValue(notes));

    // Start, the original start of an exception, and the end.
    const std::optional<Date> start = exception ? event->occurrenceDate() : event->startDate();
    // For an exception, start is its occurrence date, not startDate().
    insertOutgoingDates(out, event, exception, start, zone);

    // Recurrence.
    if (exception) {
        out.insert(L("recurringEventId"), eventID(rootRecord ? rootRecord->value(u"uid").toString() : QString()));
    } else {
        // The array is sent even when empty, so an event that has lost its rule also loses its
        // recurrence on the server; leaving the key out would not say that. An exception gets
        // recurringEventId in its place.
        QJsonArray recurrence;
        if (rule)
            if (const auto text = transformOutgoingRecurrence(rule, start.value_or(Date(0)), event->isAllDay());
                text && !text->trimmed().isEmpty())
                for (const QString &line : unfoldedContentLines(*text))
                    recurrence.append(line);
        out.insert(L("recurrence"), recurrence);
    }

    // Sequence: an exception's is at least the series'.
    if (!cancelled) {
        // With 2 on the exception and 5 on the series, 5 is sent. A cancelled exception carries no
        // sequence.
        qint32 sequence = qint32(event->value(u"meetingSequence").toLongLong());
        if (root)
            sequence = std::max(sequence, qint32(root->value(u"meetingSequence").toLongLong()));
        out.insert(L("sequence"), sequence);
    }

    // Location.
    const km::ostore::ObjectList locations = event->toMany(u"locations");
    // Google has a single location text, so the first location fills it, by description if there
    // is one and otherwise by title. The full list travels in the private properties.
    if (!locations.isEmpty()) {
        const ManagedObject *first = locations.first().get();
        const QString description = first->value(u"locationDescription").toString();
        out.insert(L("location"), description.isEmpty() ? first->value(u"title").toString() : description);
    } else {
        out.insert(L("location"), QJsonValue::Null);
    }

    insertOutgoingPeople(out, event, uid);
    insertOutgoingStatus(out, event, cancelled);
    // Order matters here: outgoingReminders fills privateAlarms, which outgoingPrivateProperties
    // then writes out. Swapping the two calls would lose the alarms set after the start.
    QJsonArray privateAlarms;
    out.insert(L("reminders"), outgoingReminders(event, privateAlarms));
    out.insert(L("extendedProperties"), QJsonObject{{L("private"), outgoingPrivateProperties(event, locations, privateAlarms)}});
    return out;
}

void GoogleCalendarObjectTransformer::insertOutgoingDates(QJsonObject &out, const KMCalEvent *event, const KMCalEventException *exception,
                                                          const std::optional<Date> &start, const std::optional<km::TimeZone> &zone) const
{
    QJsonObject startJson, endJson;
    if (event->isAllDay()) {
        startJson = allDayTime(start);
        if (exception)
            out.insert(L("originalStartTime"), allDayTime(exception->originalOccurrenceDate()));
        std::optional<Date> endDay;
        // Google's all-day end is exclusive, so the day after the local end day is sent: an end on
        // 10 March becomes 11 March. Going through noon keeps the added 86400 seconds on the next
        // day even when a clock change makes the day 23 or 25 hours long. With no end, or no noon,
        // the date is null.
        if (const auto end = event->endDate())
            if (const auto noon = km::dateUsingHourMinuteSecond(*end, 12, 0, 0))
                endDay = Date(noon->seconds() + 86400);
        endJson = allDayTime(endDay);
    } else {
        startJson = timedStart(start, zone);
        if (exception)
            out.insert(L("originalStartTime"), timedStart(exception->originalOccurrenceDate(), zone));
        const auto endZone = zoneOf(event->value(u"endDateTimeZone"));
        const auto end = event->endDate();
        endJson.insert(L("date"), QJsonValue::Null);
        if (endZone && !endZone->name().isEmpty()) {
            endJson.insert(L("dateTime"), end ? QJsonValue(rfc3339InZone(*end, endZone->qTimeZone())) : QJsonValue::Null);
            endJson.insert(L("timeZone"), endZone->name());
        } else {
            const km::TimeZone defaultZone = cachedDefaultTimeZone();
            endJson.insert(L("dateTime"), end ? QJsonValue(rfc3339InZone(*end, defaultZone.qTimeZone())) : QJsonValue::Null);
            // This looks at the event's own start zone, not at the zone parameter, which may come
            // from the rule. If the start has none, the name stays null here and may be filled in
            // below.
            endJson.insert(L("timeZone"), zoneOf(event->value(u"startDateTimeZone")) ? QJsonValue(defaultZone.name())
                                                                                     : QJsonValue::Null);
        }
    }
    const QJsonValue startZone = startJson.value(L("timeZone"));
    const QJsonValue endZoneValue = endJson.value(L("timeZone"));
    // An end without a zone name takes the start's, for instance one that came from the recurrence
    // rule. All-day events are unaffected, since their start zone is null.
    if (startZone.isString() && !startZone.toString().isEmpty()
        && (endZoneValue.isNull() || endZoneValue.toString().isEmpty()))
        endJson.insert(L("timeZone"), startZone);
    out.insert(L("start"), startJson);
    out.insert(L("end"), endJson);
}

// The organizer, for an event never sent only, and the attendees.
void GoogleCalendarObjectTransformer::insertOutgoingPeople(QJsonObject &out, const KMCalEvent *event, const QString &uid) const
{
    if (uid.isEmpty()) {
        const ManagedObject *organizer = event->toOne(u"organizer");
        const QString email = organizer ? organizer->value(u"email").toString() : QString();
        // The event's own organizer wins if it has an email; otherwise the account owner is used.
        // If neither has an email, the key is left unset.
        if (!email.isEmpty()) {
            const QString name = organizer->value(u"commonName").toString();
            out.insert(L("organizer"), QJsonObject{{L("email"), email}, {L("displayName"), name.isEmpty() ? email : name}});
        } else if (m_host && !m_host->kmOwnerEmail().isEmpty()) {
            const QString owner = m_host->kmOwnerEmail();
            const QString name = m_host->kmOwnerName();
            out.insert(L("organizer"), QJsonObject{{L("email"), owner}, {L("displayName"), name.isEmpty() ? owner : name}});
        }
    }

    QJsonArray attendees;
    // Indexed by the stored status, so the order is fixed: 2 gives "declined". A null status or
    // one outside 0 to 3 leaves responseStatus out.
    static const char *const kResponses[] = {"needsAction", "accepted", "declined", "tentative"};
    for (const auto &attendee : event->toMany(u"attendees")) {
        const QString email = attendee->value(u"email").toString();
        const QString name = attendee->value(u"commonName").toString();
        QJsonObject a{{L("email"), email}, {L("displayName"), name.isEmpty() ? email : name},
                      {L("optional"), !attendee->value(u"isRequired").toBool()}};
        const QVariant status = attendee->value(u"status");
        if (!status.isNull() && status.toLongLong() >= 0 && status.toLongLong() <= 3)
            a.insert(L("responseStatus"), L(kResponses[status.toLongLong()]));
        attendees.append(a);
    }
    // Written even when empty, so that removing the last attendee reaches the server.
    out.insert(L("attendees"), attendees);
}

// Status, transparency, visibility.
void GoogleCalendarObjectTransformer::insertOutgoingStatus(QJsonObject &out, const KMCalEvent *event, bool cancelled) const
{
    const bool ignoreTentative = m_host && m_host->syncAccountValue(QStringLiteral("ignoreTentativeEventStatus")).toBool();
    // The cancelled test protects the status set earlier: inserting the same key again would
    // replace "cancelled" with "tentative".
    if (!ignoreTentative && !cancelled && event->eventStatus() == 1)
        out.insert(L("status"), L("tentative"));
    out.insert(L("transparency"), event->busyStatus() != 0 ? L("transparent") : L("opaque"));
    const qint64 sensitivity = event->sensitivity();
    // Sensitivities 1 and 2 both become "private", so the difference between them is not carried
    // by this field.
    out.insert(L("visibility"), sensitivity == 1 || sensitivity == 2 ? L("private")
                                : sensitivity == 3                   ? L("confidential")
                                                                     : L("default"));
}

// Reminders by the account's alarm type; alarms after the start go to the private list.
QJsonObject GoogleCalendarObjectTransformer::outgoingReminders(const KMCalEvent *event, QJsonArray &privateAlarms) const
{
    // Without a host or a stored setting, and for values outside 0 to 4, the type is 1, popup.
    // Type 0 sends useDefault false and no overrides, and type 4 hands over to the calendar's
    // defaults with an empty override list.
    const QVariant typeValue = m_host ? m_host->syncAccountValue(QStringLiteral("alarmType")) : QVariant();
    qint64 alarmType = typeValue.isValid() ? typeValue.toLongLong() : 1;
    if (alarmType < 0 || alarmType > 4)
        alarmType = 1;
    QJsonObject reminders{{L("useDefault"), false}};
    if (alarmType == 4) {
        reminders.insert(L("useDefault"), true);
        reminders.insert(L("overrides"), QJsonArray());
    } else if (alarmType != 0) {
        const km::ostore::ObjectList alarms = event->orderedAlarms();
        QJsonArray overrides;
        const QString method = alarmType == 1 ? L("popup") : alarmType == 2 ? L("email") : L("sms");
        for (const auto &object : alarms) {
            // Google accepts at most five overrides. Alarms moved to the private list do not count
            // towards the five.
            if (overrides.size() >= 5)
                break;
            const auto *alarm = dynamic_cast<const KMCalAlarm *>(object.get());
            if (!alarm)
                continue;
            const double offset = alarm->relativeOffsetToStartTime();
            // A positive offset lies before the start and a negative one after it. Google's
            // minutes count backwards from the start and cannot be negative, so later alarms are
            // kept as private entries, holding just the fields that have a value.
            if (offset < 0) {
                QJsonObject entry;
                if (const auto absolute = alarm->absoluteTriggerDate())
                    entry.insert(L("alarmDate"), absolute->seconds());
                if (const auto trigger = alarm->relativeTrigger())
                    entry.insert(L("alarmTrigger"), *trigger);
                if (const QVariant action = alarm->value(u"action"); !action.isNull())
                    entry.insert(L("alarmAction"), action.toLongLong());
                for (const auto &[key, field] : {std::pair{"alarmEmail", u"email"}, std::pair{"alarmSound", u"sound"},
                                                  std::pair{"alarmURL", u"url"}})
                    if (const QString v = alarm->value(field).toString(); !v.isEmpty())
                        entry.insert(L(key), v);
                privateAlarms.append(entry);
                continue;
            }
            // Offsets are in seconds and part minutes are dropped: 930 / 60 is 15.5, sent as 15.
            overrides.append(QJsonObject{{L("method"), method}, {L("minutes"), qint64(std::trunc(offset / 60))}});
        }
        // If the event has alarms but all of them went to the private list, an empty override list
        // is sent; with no alarms at all the key stays unset.
        if (!alarms.isEmpty())
            reminders.insert(L("overrides"), overrides);
    }
    return reminders;
}

// What Google's own fields cannot hold.
QJsonObject GoogleCalendarObjectTransformer::outgoingPrivateProperties(const KMCalEvent *event, const km::ostore::ObjectList &locations,
                                                                   const QJsonArray &privateAlarms) const
{
    QJsonArray locationEntries;
    for (const auto &location : locations) {
        QJsonObject entry;
        if (const QVariant title = location->value(u"title"); !title.isNull())
            entry.insert(L("locationTitle"), title.toString());
        if (const QString d = location->value(u"locationDescription").toString(); !d.isEmpty())
            entry.insert(L("locationDesc"), d);
        // The test is for null, not zero, because 0 is a valid latitude or longitude.
        for (const auto &[key, field] : {std::pair{"locationLat", u"latitude"}, std::pair{"locationLong", u"longitude"},
                                          std::pair{"locationRadius", u"locationNotificationRadius"}})
            if (const QVariant v = location->value(field); !v.isNull())
                entry.insert(L(key), v.toDouble());
        locationEntries.append(entry);
    }
    const auto color = event->itemColor();
    // Extended property values are strings, so the two lists are packed as compact JSON text. All
    // six keys are written each time, with an empty string where there is nothing, so that an
    // older value is overwritten rather than left behind.
    QJsonObject priv{{L("icon"), event->icon()},
                     {L("url"), event->value(u"url").toString()},
                     {L("color"), color ? color->stringFromColor() : QString()},
                     {L("tags"), KMTag::tagsAsString(event->tags())},
                     {L("locations"), locations.isEmpty() ? QString() : compactText(locationEntries)},
                     {L("alarms"), privateAlarms.isEmpty() ? QString() : compactText(privateAlarms)}};
    return priv;
}

} // namespace km::google
