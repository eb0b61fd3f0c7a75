// Local events to the Google event resource: the golden resources of fixtures/outgoing-*.json
// (keys in canonical order, null, absent and [] kept apart), single edge cases, and the round
// trip outgoing -> stored as the service stores it -> incoming.
#include "GoogleEventDump.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/TimeZone.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::google::test;
using km::Date;

namespace google_outgoing_event_test {

// Builds local events in the store, turns them into Google resources and compares these with
// golden files, with expected single values or, after a trip back through the incoming side, with
// the event itself. The host stands in for the account: it supplies the alarm type and the sync
// record whose uid tells the transformer whether the event is already at Google. Dates are given
// in Paris time or in the default zone, so each test pins that zone before it builds anything.
const km::TimeZone &paris()
{
    // Built on the first call and kept, so the returned reference stays valid. The lookup result
    // is used unchecked, so the zone must exist on the machine.
    static const km::TimeZone zone = *km::TimeZone::named(QStringLiteral("Europe/Paris"));
    return zone;
}

class GoogleOutgoingEventTest : public GoogleEventStoreTest {
protected:
    // Paris wall time whatever zone is pinned: 9:00 on 12 March 2024 is 08:00 UTC.
    Date at(int y, int m, int d, int h = 0, int min = 0) const { return Date(km::zonecal::timeFromComponents(paris(), y, m, d, h, min)); }
    // Local wall time of the default zone (all-day items).
    static Date local(int y, int m, int d, int h = 0, int min = 0)
    {
        // Reads the default zone at the time of the call, so a pin has to be set first. An all-day
        // item built in another zone could fall on the wrong day.
        return Date(km::zonecal::timeFromComponents(cachedDefaultTimeZone(), y, m, d, h, min));
    }

    KMCalEvent *newEvent(const QString &title, Date start, Date end, bool allDay = false)
    {
        auto *event = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent")));
        event->setToOne(u"calendar", localCalendar());
        // An event that is no exception is its own root item.
        event->setToOne(u"rootItem", event);
        event->setTitle(title);
        event->setIsAllDay(allDay);
        event->setStartDate(start);
        event->setEndDate(end);
        return event;
    }
    KMCalAlarm *addAlarm(KMCalEvent *event, double secondsBefore)
    {
        auto alarm = store()->managedObjectContext()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // Positive seconds lie before the start and negative ones after it: 900 is a quarter of an
        // hour before, -600 ten minutes after.
        alarm->setRelativeTrigger(secondsBefore);
        alarm->setValue(u"action", 0);
        // The relationship is set as a whole, so the present alarms are read and the new one
        // added; setting the new one alone would drop the others.
        km::ostore::ObjectList alarms = event->toMany(u"alarms");
        alarms.append(km::ostore::ObjectRef<>(alarm.get()));
        event->setToMany(u"alarms", alarms);
        return alarm.get();
    }
    QJsonObject outgoing(const KMCalEvent *event, const QString &uid = QString())
    {
        // An empty uid stands for an event that was not sent yet. The uid is written to the record
        // on every call, so a test that needs an earlier one has to pass it again.
        km::ostore::ManagedObject *record = host.setUIDForObject(uid, const_cast<KMCalEvent *>(event), store());
        return transformer.transformOutgoingEvent(event, record, store());
    }
    // QJsonObject keeps its keys sorted, so equal objects give equal bytes and a failed comparison
    // prints readable text.
    static QByteArray canonical(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Indented); }
    QByteArray golden(const char *name)
    {
        QFile f(QStringLiteral(KM_GOOGLE_FIXTURES_DIR "/") + QString::fromLatin1(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // The file is parsed and written again, so its spacing and key order do not matter. A file
        // that cannot be read fails here and gives an empty object.
        return canonical(QJsonDocument::fromJson(f.readAll()).object());
    }
};

TEST_F(GoogleOutgoingEventTest, GoldenResourcesOfNewAndSentEvents)
{
    // A default zone other than Paris shows whether the timed event is sent in its own zone and
    // the all-day one by the local date.
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"));
    host.accountValues.insert(QStringLiteral("alarmType"), 1);

    // New, timed, only the start's zone; an alarm before and one after the start; no notes,
    // locations or attendees.
    KMCalEvent *event = newEvent(QStringLiteral("Review"), at(2024, 3, 12, 9), at(2024, 3, 12, 10));
    // The end zone stays unset on purpose; the golden file fixes what is sent for it.
    event->setValue(u"startDateTimeZone", QVariant::fromValue(paris()));
    addAlarm(event, 15 * 60);
    addAlarm(event, -10 * 60);
    EXPECT_EQ(canonical(outgoing(event)), golden("outgoing-new-timed-start-zone.json")) << canonical(outgoing(event)).toStdString();

    // All day on 10 March, already on the server, personal, tagged, with a place and a colour.
    KMCalEvent *day = newEvent(QStringLiteral("Holiday"), local(2024, 3, 10), local(2024, 3, 10, 23, 59), true);
    day->setSensitivity(1);
    day->setBusyStatus(1);
    day->setEventStatus(1);
    day->setNotes(QStringLiteral("Pack"));
    day->setValue(u"icon", QStringLiteral("\u2605"));
    day->setValue(u"itemColor", QVariant::fromValue(km::Color::calibratedRGB(1, 0.5, 0, 1)));
    // value_or() turns a failed tag lookup into an empty list, which then shows up as a difference
    // from the golden file.
    day->setToMany(u"tags", KMTag::tagsFromString(QStringLiteral("Home"), QStringLiteral(","), store()).value_or(km::ostore::ObjectList()));
    auto place = store()->managedObjectContext()->insert(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Beach"));
    // Only the latitude is set, which covers a place with half a position.
    place->setValue(u"latitude", 43.5);
    day->setToMany(u"locations", {place});
    // The part after the slash is the event's id at Google; with this uid the event counts as
    // already sent.
    EXPECT_EQ(canonical(outgoing(day, QStringLiteral("work@group.calendar.google.com/holiday1"))),
              golden("outgoing-sent-all-day.json"))
        << canonical(outgoing(day, QStringLiteral("work@group.calendar.google.com/holiday1"))).toStdString();
}

TEST_F(GoogleOutgoingEventTest, RemindersByAlarmType)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    KMCalEvent *event = newEvent(QStringLiteral("Many"), at(2024, 3, 12, 9), at(2024, 3, 12, 10));
    // Seven alarms at 90, 690 and so on up to 3690 seconds before the start, two more than the
    // five overrides that are expected.
    for (int i = 0; i < 7; ++i)
        addAlarm(event, 90 + i * 600);
    struct Case {
        QVariant type;
        bool useDefault;
        // Absent and empty are different cases: for -1 the key itself must be missing, while 0
        // asks for no entries.
        int overrides;   // -1: no "overrides" key
        // 1, 2 and 3 choose the method. The values 9 and -1 are not among the known types and are
        // sent as popups, like 1.
        const char *method;
    } cases[] = {{0, false, -1, ""}, {1, false, 5, "popup"}, {2, false, 5, "email"}, {3, false, 5, "sms"},
                 {4, true, 0, ""},   {9, false, 5, "popup"}, {-1, false, 5, "popup"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toInt());
        host.accountValues.insert(QStringLiteral("alarmType"), c.type);
        const QJsonObject reminders = outgoing(event).value(QLatin1StringView("reminders")).toObject();
        EXPECT_EQ(reminders.value(QLatin1StringView("useDefault")).toBool(), c.useDefault);
        if (c.overrides < 0) {
            EXPECT_FALSE(reminders.contains(QLatin1StringView("overrides")));
            continue;
        }
        const QJsonArray overrides = reminders.value(QLatin1StringView("overrides")).toArray();
        // The size is asserted first because the loop below would pass on an empty array without
        // checking a method.
        ASSERT_EQ(overrides.size(), c.overrides);
        for (const QJsonValue &o : overrides)
            EXPECT_EQ(o.toObject().value(QLatin1StringView("method")).toString().toStdString(), c.method);
    }
    // 90 seconds before the start is a reminder of 1 minute.
    host.accountValues.insert(QStringLiteral("alarmType"), 1);
    const QJsonArray overrides = outgoing(event).value(QLatin1StringView("reminders")).toObject().value(QLatin1StringView("overrides")).toArray();
    QList<int> minutes;
    for (const QJsonValue &o : overrides)
        minutes << o.toObject().value(QLatin1StringView("minutes")).toInt();
    // 90 seconds are 1.5 minutes and are rounded down; rounding up would give 2. It also shows
    // that the nearest alarm is among the five that are kept.
    EXPECT_TRUE(minutes.contains(1));
    // A missing key would read as undefined, which is not equal to a string, so the property has
    // to be sent even without content.
    EXPECT_EQ(outgoing(event).value(QLatin1StringView("extendedProperties")).toObject().value(QLatin1StringView("private"))
                  .toObject().value(QLatin1StringView("alarms")),
              QJsonValue(QString()));
}

TEST_F(GoogleOutgoingEventTest, ExceptionsCarryTheSeriesIdAndItsSequence)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    // 11 March 2024 is a Monday, so the five weekly occurrences include the 18th, which is moved
    // below.
    KMCalEvent *series = newEvent(QStringLiteral("Standup"), at(2024, 3, 11, 10), at(2024, 3, 11, 10, 30));
    series->setValue(u"startDateTimeZone", QVariant::fromValue(paris()));
    const auto recurrence = transformer.transformIncomingRecurrence({QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")}, store());
    series->setRecurrenceRuleFixRule(recurrence.rule.get(), true);
    series->setValue(u"meetingSequence", 5);
    // The exception finds its series' id through this record, so the uid must be set before the
    // exception is sent.
    host.setUIDForObject(QStringLiteral("work@group.calendar.google.com/weekly"), series, store());
    ASSERT_FALSE(store()->saveChanges());

    KMCalEventException *moved = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), series, at(2024, 3, 18, 10));
    ASSERT_TRUE(moved);
    // Only the occurrence's own time moves, from 10:00 to 11:00. The original start stays at
    // 10:00, which is how Google knows which occurrence is meant.
    moved->setOccurrenceDate(at(2024, 3, 18, 11));
    moved->setValue(u"meetingSequence", 2);
    const QJsonObject sent = outgoing(moved);
    EXPECT_EQ(sent.value(QLatin1StringView("recurringEventId")).toString(), u"weekly");
    // The exception has 2 and its series 5; the series' number is the one sent.
    EXPECT_EQ(sent.value(QLatin1StringView("sequence")).toInt(), 5);
    EXPECT_FALSE(sent.contains(QLatin1StringView("recurrence")));
    // Paris is at +01:00 here, since summer time starts on 31 March in 2024.
    EXPECT_EQ(sent.value(QLatin1StringView("originalStartTime")).toObject().value(QLatin1StringView("dateTime")).toString(),
              u"2024-03-18T10:00:00.000+01:00");
    EXPECT_EQ(sent.value(QLatin1StringView("start")).toObject().value(QLatin1StringView("dateTime")).toString(),
              u"2024-03-18T11:00:00.000+01:00");

    // The same exception is sent again as a deleted one: it turns into a cancelled instance
    // without a sequence, but still needs the original start to name its occurrence.
    moved->setIsDeletedException(true);
    const QJsonObject gone = outgoing(moved);
    EXPECT_EQ(gone.value(QLatin1StringView("status")).toString(), u"cancelled");
    EXPECT_FALSE(gone.contains(QLatin1StringView("sequence")));
    EXPECT_TRUE(gone.contains(QLatin1StringView("originalStartTime")));

    // The series itself: its rule as one line, without the line break of the iCalendar form.
    EXPECT_EQ(outgoing(series, QStringLiteral("work@group.calendar.google.com/weekly")).value(QLatin1StringView("recurrence")),
              QJsonValue(QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=MO")}));
}

// The API's recurrence strings are unfolded content lines: a rule of 75 octets or more goes as
// one line, not in the folded form of an iCalendar file.
TEST_F(GoogleOutgoingEventTest, ALongRuleGoesAsOneUnfoldedLine)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    KMCalEvent *series = newEvent(QStringLiteral("Long rule"), at(2024, 3, 11, 10), at(2024, 3, 11, 10, 30));
    series->setValue(u"startDateTimeZone", QVariant::fromValue(paris()));
    // This line has 78 characters, above the 75 octets at which iCalendar text is folded.
    const auto recurrence = transformer.transformIncomingRecurrence(
        {QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20301231T090000Z;BYDAY=MO,TU,WE,TH,FR,SA,SU")}, store());
    // Checked before the rule is used, as a line that could not be read would leave no rule to
    // set.
    ASSERT_TRUE(recurrence.rule);
    series->setRecurrenceRuleFixRule(recurrence.rule.get(), true);
    host.setUIDForObject(QStringLiteral("work@group.calendar.google.com/long"), series, store());
    ASSERT_FALSE(store()->saveChanges());
    const QJsonArray lines =
        outgoing(series, QStringLiteral("work@group.calendar.google.com/long")).value(QLatin1StringView("recurrence")).toArray();
    ASSERT_EQ(lines.size(), 1);
    const QString line = lines.first().toString();
    // Guards the test itself: if the rule were written shorter than this, the check for line
    // breaks would prove nothing.
    EXPECT_GE(line.toUtf8().size(), 75) << line.toStdString();
    EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
    // Looks at the start and the weekdays only, so the order of the parts between them is left
    // open.
    EXPECT_TRUE(line.startsWith(QStringLiteral("RRULE:FREQ=WEEKLY;")) && line.contains(QStringLiteral("BYDAY=MO,TU,WE,TH,FR,SA,SU"))) << line.toStdString();
}

TEST_F(GoogleOutgoingEventTest, RoundTripGivesTheSameEvent)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    host.accountValues.insert(QStringLiteral("alarmType"), 1);
    // The incoming side also takes the calendar's own resource; the account is its owner here.
    const QJsonObject calendar{{QStringLiteral("id"), QStringLiteral("work@group.calendar.google.com")},
                               {QStringLiteral("accessRole"), QStringLiteral("owner")}};

    QList<KMCalEvent *> events;
    // The last minute of the same day is the end, so the way back must not turn it into two days.
    events << newEvent(QStringLiteral("All day"), local(2024, 3, 10), local(2024, 3, 10, 23, 59), true);
    KMCalEvent *timed = newEvent(QStringLiteral("Timed"), at(2024, 3, 12, 9), at(2024, 3, 12, 10));
    timed->setValue(u"startDateTimeZone", QVariant::fromValue(paris()));
    // Both zones are set here, while the weekly event below has only a start zone, so both ways of
    // sending the end are covered.
    timed->setValue(u"endDateTimeZone", QVariant::fromValue(paris()));
    timed->setNotes(QStringLiteral("Agenda"));
    timed->setValue(u"icon", QStringLiteral("\u2602"));
    timed->setValue(u"url", QStringLiteral("https://example.org/meet"));
    timed->setValue(u"itemColor", QVariant::fromValue(km::Color::calibratedRGB(0.2, 0.4, 0.6, 1)));
    timed->setToMany(u"tags", KMTag::tagsFromString(QStringLiteral("Work,Home"), QStringLiteral(","), store()).value_or(km::ostore::ObjectList()));
    auto place = store()->managedObjectContext()->insert(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Office"));
    place->setValue(u"locationDescription", QStringLiteral("Main St 1"));
    place->setValue(u"latitude", 48.85);
    place->setValue(u"longitude", 2.35);
    timed->setToMany(u"locations", {place});
    addAlarm(timed, 900);
    // One alarm before the start and one five minutes after it, the second with a sound, a detail
    // that must survive the trip as well.
    addAlarm(timed, -300)->setValue(u"sound", QStringLiteral("Chime"));
    events << timed;
    KMCalEvent *weekly = newEvent(QStringLiteral("Weekly"), at(2024, 3, 11, 10), at(2024, 3, 11, 10, 30));
    weekly->setValue(u"startDateTimeZone", QVariant::fromValue(paris()));
    weekly->setRecurrenceRuleFixRule(
        transformer.transformIncomingRecurrence({QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4")}, store()).rule.get(), true);
    events << weekly;
    ASSERT_FALSE(store()->saveChanges());

    int n = 0;
    for (KMCalEvent *event : events) {
        SCOPED_TRACE(event->title().toStdString());
        // Sent without a uid, so every event goes through the path of a new one.
        QJsonObject wire = outgoing(event);
        // What the service adds when it stores the event.
        wire.insert(QStringLiteral("id"), QStringLiteral("rt%1").arg(++n));
        wire.insert(QStringLiteral("etag"), QStringLiteral("\"1\""));
        wire.insert(QStringLiteral("updated"), QStringLiteral("2024-03-01T10:00:00.000Z"));
        KMCalEvent *back = transformer.transformIncomingEvent(wire, calendar, localCalendar(), store());
        ASSERT_TRUE(back);
        // The incoming event must be a new object; otherwise the comparison below would hold the
        // event against itself.
        ASSERT_NE(back, event);
        QJsonObject before = dumpEvent(event), after = dumpEvent(back);
        // The sequence and UID are the server's; a new event is sent with its owner as organizer,
        // and an end without a zone is sent in the start's zone.
        for (const char *key : {"meetingSequence", "meetingUID", "organizer"}) {
            before.remove(QLatin1StringView(key));
            after.remove(QLatin1StringView(key));
        }
        // The weekly event has no end zone of its own and comes back with the start's zone, so the
        // expected dump is adjusted before the two are compared.
        if (before.value(QLatin1StringView("endZone")).isNull())
            before.insert(QStringLiteral("endZone"), before.value(QLatin1StringView("startZone")));
        EXPECT_EQ(canonical(before).toStdString(), canonical(after).toStdString());
    }
}

} // namespace google_outgoing_event_test
