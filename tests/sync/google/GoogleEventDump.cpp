/*
 * Turns stored calendar events into JSON objects that tests can compare with expected ones. SetUp
 * makes an account and a calendar and hands the account to host. dumpStoredEvent finds an event by
 * uid through its sync record, lets dumpEvent describe the event and adds the fields kept on the
 * record. Alarms, locations, attendees and deleted dates are sorted, so the order of the stored
 * relationships does not decide a comparison.
 */
#include "GoogleEventDump.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleDates.h"

#include <QJsonArray>
#include <algorithm>

using km::ostore::ManagedObject;

namespace km::google::test {
namespace {

// Writes wall-clock time in the default zone, not in the event's own, so expected values depend on
// the zone in force. Seconds are dropped: 09:30:59 UTC reads as 10:30 in Paris in winter. A
// missing date becomes JSON null.
QJsonValue localTime(std::optional<km::Date> d)
{
    if (!d)
        return QJsonValue::Null;
    // km::Date counts from 2001 and Qt from 1970, so the offset is added before the change to
    // milliseconds.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64((d->seconds() + km::Date::kUnixOffset) * 1000), Qt::UTC);
    return utc.toTimeZone(cachedDefaultTimeZone().qTimeZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Null and the empty string both become JSON null, so a dump cannot tell them apart.
QJsonValue text(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QJsonValue() : QJsonValue(v.toString()); }
// Unlike text, this keeps an empty-looking value: 0 stays 0 and only a null variant becomes JSON
// null.
QJsonValue number(const QVariant &v) { return v.isNull() ? QJsonValue() : QJsonValue(v.toDouble()); }
QJsonValue zoneName(const QVariant &v)
{
    return v.canConvert<km::TimeZone>() && !v.isNull() ? QJsonValue(v.value<km::TimeZone>().name()) : QJsonValue();
}

// Compares as numbers when either side is a number, otherwise as text. A missing or null text
// counts as empty and comes first. The sort is stable, so entries with equal keys keep the order
// they came in.
QJsonArray sortedBy(QJsonArray array, const char *key)
{
    std::vector<QJsonValue> values(array.begin(), array.end());
    std::stable_sort(values.begin(), values.end(), [key](const QJsonValue &a, const QJsonValue &b) {
        const QJsonValue x = a.toObject().value(QLatin1StringView(key)), y = b.toObject().value(QLatin1StringView(key));
        if (x.isDouble() || y.isDouble())
            return x.toDouble() < y.toDouble();
        return x.toString() < y.toString();
    });
    return QJsonArray::fromVariantList([&] {
        QVariantList l;
        for (const QJsonValue &v : values)
            l << v.toVariant();
        return l;
    }());
}

} // namespace

void GoogleEventStoreTest::SetUp()
{
    StoreTest::SetUp();
    KMDefaultKeys::initializeDefaults();
    // The entity name is the real account's, but the object is used as FakeSyncAccount, so that
    // class must be the one registered for the entity.
    account = store()->managedObjectContext()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountGoogleCalendar"));
    host.account = account.get();
    m_calendar = dynamic_cast<KMCalCalendar *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar")));
    m_calendar->setValue(u"title", QStringLiteral("Work"));
    store()->saveChanges();
}

QJsonObject GoogleEventStoreTest::dumpStoredEvent(const QString &uid)
{
    ManagedObject *record = host.syncInfoObjectForUID(uid, QString(), store());
    auto *event = dynamic_cast<KMCalEvent *>(record ? record->toOne(u"sourceObject") : nullptr);
    // An unknown uid, a record without an event and an event already marked deleted all give the
    // same answer, an object with only the deleted key.
    if (!event || event->isDeleted())
        return QJsonObject{{QStringLiteral("deleted"), true}};
    QJsonObject out = dumpEvent(event);
    out.insert(QStringLiteral("deleted"), false);
    // The token and the modification time belong to the sync record, which is why dumpEvent, given
    // only an event, cannot supply them.
    out.insert(QStringLiteral("syncToken"), text(record->value(u"syncToken")));
    const auto modified = KMCalCalendarItem::dateFrom(record->value(u"lastModified"));
    out.insert(QStringLiteral("lastModified"), modified ? QJsonValue(rfc3339UTC(*modified)) : QJsonValue());
    return out;
}

// Simple fields are written even when empty, as JSON null. The organizer, recurrence,
// creationZone, deletedExceptions and the two exception keys appear only when the event has the
// matching part, so an expected object must leave them out otherwise.
QJsonObject GoogleEventStoreTest::dumpEvent(KMCalEvent *event)
{
    QJsonObject out;
    out.insert(QStringLiteral("title"), event->title());
    out.insert(QStringLiteral("notes"), text(event->notes()));
    out.insert(QStringLiteral("icon"), text(event->icon()));
    out.insert(QStringLiteral("isAllDay"), event->isAllDay());
    out.insert(QStringLiteral("start"), localTime(event->startDate()));
    out.insert(QStringLiteral("end"), localTime(event->endDate()));
    out.insert(QStringLiteral("occurrence"), localTime(event->occurrenceDate()));
    // The times above are in the default zone, so the event's own zones are dumped by name to make
    // a wrong zone visible.
    out.insert(QStringLiteral("startZone"), zoneName(event->value(u"startDateTimeZone")));
    out.insert(QStringLiteral("endZone"), zoneName(event->value(u"endDateTimeZone")));
    out.insert(QStringLiteral("meetingUID"), text(event->value(u"meetingUID")));
    out.insert(QStringLiteral("meetingSequence"), number(event->value(u"meetingSequence")));
    out.insert(QStringLiteral("busyStatus"), double(event->busyStatus()));
    out.insert(QStringLiteral("eventStatus"), double(event->eventStatus()));
    out.insert(QStringLiteral("sensitivity"), double(event->sensitivity()));
    out.insert(QStringLiteral("url"), text(event->value(u"url")));
    const auto color = event->itemColor();
    out.insert(QStringLiteral("color"), color ? QJsonValue(color->stringFromColor()) : QJsonValue());
    // Tags keep the order that event->tags() returns; they are not sorted here.
    QJsonArray tags;
    for (const auto &tag : event->tags())
        tags.append(tag->value(u"title").toString());
    out.insert(QStringLiteral("tags"), tags);

    QJsonArray alarms;
    for (const auto &object : event->toMany(u"alarms")) {
        auto *alarm = dynamic_cast<KMCalAlarm *>(object.get());
        QJsonObject a;
        // An alarm gets one of the two trigger keys, never both. The absolute date wins, and an
        // alarm with neither shows a relative trigger of 0.
        if (const auto absolute = alarm->absoluteTriggerDate())
            a.insert(QStringLiteral("absoluteTrigger"), rfc3339UTC(*absolute));
        else
            a.insert(QStringLiteral("relativeTrigger"), alarm->relativeTrigger().value_or(0));
        a.insert(QStringLiteral("action"), number(alarm->value(u"action")));
        a.insert(QStringLiteral("email"), text(alarm->value(u"email")));
        a.insert(QStringLiteral("sound"), text(alarm->value(u"sound")));
        a.insert(QStringLiteral("url"), text(alarm->value(u"url")));
        // The sort key for the array. Relative alarms sort by their offset and absolute ones go
        // behind them: -900, 0, then 1e12. Absolute alarms tie and keep their stored order. The
        // key stays in the dump, so expected alarms contain it too.
        a.insert(QStringLiteral("order"), alarm->absoluteTriggerDate() ? 1e12 : alarm->relativeTrigger().value_or(0));
        alarms.append(a);
    }
    out.insert(QStringLiteral("alarms"), sortedBy(alarms, "order"));

    QJsonArray locations;
    for (const auto &location : event->toMany(u"locations"))
        locations.append(QJsonObject{{QStringLiteral("title"), text(location->value(u"title"))},
                                     {QStringLiteral("locationDescription"), text(location->value(u"locationDescription"))},
                                     {QStringLiteral("latitude"), number(location->value(u"latitude"))},
                                     {QStringLiteral("longitude"), number(location->value(u"longitude"))},
                                     {QStringLiteral("locationNotificationRadius"),
                                      number(location->value(u"locationNotificationRadius"))}});
    // Locations without a title come first, since null sorts as empty text.
    out.insert(QStringLiteral("locations"), sortedBy(locations, "title"));

    QJsonArray attendees;
    for (const auto &attendee : event->toMany(u"attendees"))
        attendees.append(QJsonObject{{QStringLiteral("email"), text(attendee->value(u"email"))},
                                     {QStringLiteral("commonName"), text(attendee->value(u"commonName"))},
                                     {QStringLiteral("isRequired"), attendee->value(u"isRequired").toBool()},
                                     {QStringLiteral("status"), number(attendee->value(u"status"))}});
    out.insert(QStringLiteral("attendees"), sortedBy(attendees, "email"));
    if (ManagedObject *organizer = event->toOne(u"organizer"))
        out.insert(QStringLiteral("organizer"), QJsonObject{{QStringLiteral("email"), text(organizer->value(u"email"))},
                                                            {QStringLiteral("commonName"), text(organizer->value(u"commonName"))}});

    if (KMCalRecurrenceRule *rule = event->recurrenceRule()) {
        // The rule is dumped as the text the outgoing transformer makes of it, without the RRULE:
        // prefix and outer white space, so a test compares one string instead of the rule's
        // fields. A rule that cannot be converted gives an empty string, and an event without a
        // start uses the 2001 reference date.
        GoogleCalendarObjectTransformer plain;
        out.insert(QStringLiteral("recurrence"),
                   plain.transformOutgoingRecurrence(rule, event->startDate().value_or(km::Date(0)), event->isAllDay())
                       .value_or(QString())
                       .remove(QStringLiteral("RRULE:"))
                       .trimmed());
        // Written only together with a recurrence, and null when the rule has no zone.
        const auto zone = rule->creationTimeZone();
        out.insert(QStringLiteral("creationZone"), zone ? QJsonValue(zone->name()) : QJsonValue());
    }
    QJsonArray deleted;
    // Only deleted occurrences are listed. A changed occurrence is an event of its own and can be
    // passed to dumpEvent directly.
    for (const auto &object : event->exceptions())
        if (auto *exception = dynamic_cast<KMCalEventException *>(object.get()); exception && exception->isDeletedException())
            deleted.append(localTime(exception->originalOccurrenceDate()));
    if (!deleted.isEmpty()) {
        QStringList sorted;
        for (const QJsonValue &v : deleted)
            sorted << v.toString();
        // The year-first format makes text order the same as time order. A missing date has become
        // an empty string and comes first.
        sorted.sort();
        out.insert(QStringLiteral("deletedExceptions"), QJsonArray::fromStringList(sorted));
    }
    // True when the event passed in is itself an exception to a series; the original occurrence
    // then tells which date it replaces.
    if (auto *exception = dynamic_cast<KMCalEventException *>(event)) {
        out.insert(QStringLiteral("isDeletedException"), exception->isDeletedException());
        out.insert(QStringLiteral("originalOccurrence"), localTime(exception->originalOccurrenceDate()));
    }
    return out;
}

} // namespace km::google::test
