// VEVENTs imported into a temporary store: dates in two default zones, matching and versions,
// exceptions and cancellations, attendees, replies, and calendars the import must leave alone.
#include "ICalImportFixture.h"

#include "model/ICSImportError.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEventException.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace km::model::test {
namespace {

using Mode = KMCalEvent::LocalEvent;

class EventICalImportTest : public ICalImportFixture {
protected:
    // Passes everything through to eventFromICEvent() with the plainest defaults: look up a match,
    // no local event, no calendar. An index past the end yields a null event rather than a crash,
    // because value() is used. Tests that expect an error call this; the others use importOK().
    KMCalEvent *import(const ICCalendarPtr &calendar, km::Error &error, Mode mode = Mode::LookUp,
                       KMCalEvent *local = nullptr, ManagedObject *cal = nullptr, int index = 0)
    {
        return KMCalEvent::eventFromICEvent(calendar->events.value(index), calendar.get(), mode, local, cal, store(),
                                            &error);
    }
    // The check on the error is not fatal, so the event is returned even after a failure and may
    // be null. Callers assert it before they use it.
    KMCalEvent *importOK(const QStringList &lines, const QString &method = {}, ManagedObject *cal = nullptr)
    {
        km::Error error;
        KMCalEvent *event = import(parsed(lines, method), error, Mode::LookUp, nullptr, cal);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return event;
    }
    // Fetches all events and filters here, so events in read-only or other calendars count too. It
    // is also called before save(), and so relies on the fetch including events not yet saved.
    ObjectList eventsWithMeetingUID(const QString &uid)
    {
        km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
        ObjectList found;
        for (const ObjectRef<> &e : ctx()->fetch(request))
            if (e->value(u"meetingUID").toString() == uid)
                found.append(e);
        return found;
    }
    ObjectRef<> readOnlyCalendar()
    {
        ObjectRef<> c = calendar();
        c->setValue(u"readOnly", true);
        return c;
    }
    // Five Mondays at 9:00 Paris time: 4, 11, 18 and 25 May and 1 June. mondayException() refers
    // to the second of them, so a change of start or rule here has to keep 11 May 9:00 in the
    // series.
    static QStringList weekly(const QString &uid, const QString &title = QStringLiteral("Standup"))
    {
        return vevent({QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20260501T080000Z"),
                       QStringLiteral("DTSTART;TZID=Europe/Paris:20260504T090000"),
                       QStringLiteral("DTEND;TZID=Europe/Paris:20260504T093000"),
                       QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5"), QStringLiteral("SUMMARY:") + title});
    }
    // RECURRENCE-ID names the slot being replaced (11 May 9:00, which is 07:00Z), while DTSTART
    // gives the new time, an hour later. Tests tell the two apart by that hour.
    static QStringList mondayException(const QString &uid, const QString &title)
    {
        return vevent({QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20260501T080000Z"),
                       QStringLiteral("RECURRENCE-ID;TZID=Europe/Paris:20260511T090000"),
                       QStringLiteral("DTSTART;TZID=Europe/Paris:20260511T100000"),
                       QStringLiteral("DTEND;TZID=Europe/Paris:20260511T103000"), QStringLiteral("SUMMARY:") + title});
    }
};

struct DateCase {
    const char *name;
    QStringList properties;
    bool allDay;
    // Expected start and end as wall clock of the zone named (empty: the default zone).
    QString wallZone;
    // Exactly six numbers each, year to second: the test indexes 0 to 5 without checking the
    // length.
    QList<int> start, end;
    // Empty when no zone is stored. UTC counts as none here, whether written as Z or as TZID=UTC;
    // events taken from the system calendar expect "UTC" instead.
    QString storedZone;
};

TEST_F(EventICalImportTest, DatesInEitherDefaultZone)
{
    // DTEND is exclusive for dates, so 10 May to 13 May ends on 12 May at 23:59:59. Without an
    // end, a date lasts its own day and a timed start gets one hour, 9:00 to 10:00.
    const QList<DateCase> cases{
        {"all-day without DTEND ends on its own day",
         {"DTSTART;VALUE=DATE:20260510"}, true, {}, {2026, 5, 10, 0, 0, 0}, {2026, 5, 10, 23, 59, 59}, {}},
        {"all-day ending the next day ends the last second of the first",
         {"DTSTART;VALUE=DATE:20260510", "DTEND;VALUE=DATE:20260511"}, true, {}, {2026, 5, 10, 0, 0, 0},
         {2026, 5, 10, 23, 59, 59}, {}},
        {"all-day over three days",
         {"DTSTART;VALUE=DATE:20260510", "DTEND;VALUE=DATE:20260513"}, true, {}, {2026, 5, 10, 0, 0, 0},
         {2026, 5, 12, 23, 59, 59}, {}},
        {"timed without end lasts an hour",
         {"DTSTART;TZID=America/New_York:20260510T090000"}, false, "America/New_York", {2026, 5, 10, 9, 0, 0},
         {2026, 5, 10, 10, 0, 0}, "America/New_York"},
        {"TZID=UTC keeps no zone",
         {"DTSTART;TZID=UTC:20260510T090000", "DTEND;TZID=UTC:20260510T100000"}, false, "UTC",
         {2026, 5, 10, 9, 0, 0}, {2026, 5, 10, 10, 0, 0}, {}},
        {"UTC value with a duration",
         {"DTSTART:20260510T090000Z", "DURATION:PT45M"}, false, "UTC", {2026, 5, 10, 9, 0, 0},
         {2026, 5, 10, 9, 45, 0}, {}},
        {"floating time is read in the default zone",
         {"DTSTART:20260510T090000", "DTEND:20260510T110000"}, false, {}, {2026, 5, 10, 9, 0, 0},
         {2026, 5, 10, 11, 0, 0}, {}},
    };
    for (const QString &z : {QStringLiteral("Europe/Paris"), QStringLiteral("America/New_York")}) {
        pin->setZone(z);
        int n = 0;
        for (const DateCase &c : cases) {
            SCOPED_TRACE(z.toStdString() + ": " + c.name);
            // The UID carries both zone and row number, as n restarts for each zone. A repeated
            // UID would match the event of an earlier pass and update it instead of making a new
            // one.
            QStringList props{QStringLiteral("UID:dates-%1-%2").arg(z).arg(++n), QStringLiteral("SUMMARY:Dates")};
            for (const QString &p : c.properties)
                props << p;
            KMCalEvent *event = importOK(vevent(props));
            ASSERT_TRUE(event);
            // Rows without a zone follow the pinned one: the floating 9:00 is 07:00Z in the Paris
            // pass and 13:00Z in the New York pass.
            const QString wz = c.wallZone.isEmpty() ? z : c.wallZone;
            EXPECT_EQ(event->isAllDay(), c.allDay);
            EXPECT_EQ(event->startTime(), wall(wz, c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5]));
            EXPECT_EQ(event->endTime(), wall(wz, c.end[0], c.end[1], c.end[2], c.end[3], c.end[4], c.end[5]));
            const QVariant stored = event->value(u"startDateTimeZone");
            EXPECT_EQ(stored.isValid() ? stored.value<km::TimeZone>().name() : QString(), c.storedZone);
        }
    }
}

TEST_F(EventICalImportTest, FieldsAlarmsAndExtensionProperties)
{
    KMCalEvent *event = importOK(vevent(
        {"UID:fields-1", "SEQUENCE:2", "DTSTART;TZID=Europe/Paris:20260510T090000", "DURATION:PT1H",
         "SUMMARY:Review", "DESCRIPTION:Two\\nlines", "LOCATION:Room 4", "URL:https://example.org/review",
         "X-KM-EVENT-STATUS:1", "X-KM-EVENT-SENSITIVITY:2", "X-KM-EVENT-ICON:★", "X-KM-EVENT-TAGS:Work",
         "X-KM-EVENT-TAGS:Urgent", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "DESCRIPTION:r",
         "END:VALARM", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER;VALUE=DATE-TIME:20260510T060000Z",
         "DESCRIPTION:r", "END:VALARM"}));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title(), QStringLiteral("Review"));
    // The doubled backslash in the source puts a backslash and an n into the iCalendar text, which
    // the parser must turn into a real line break.
    EXPECT_EQ(event->notes(), QStringLiteral("Two\nlines"));
    EXPECT_EQ(event->value(u"meetingUID").toString(), QStringLiteral("fields-1"));
    EXPECT_EQ(event->value(u"meetingSequence").toLongLong(), 2);
    EXPECT_EQ(event->value(u"url").toString(), QStringLiteral("https://example.org/review"));
    EXPECT_EQ(event->eventStatus(), 1);
    EXPECT_EQ(event->sensitivity(), 2);
    EXPECT_EQ(event->icon(), QStringLiteral("★"));
    QStringList tags;
    for (const ObjectRef<> &t : event->tags())
        tags << t->value(u"title").toString();
    // Each X-KM-EVENT-TAGS line adds one tag, and this comparison is not sorted, so the tags must
    // come back in the order of the lines.
    EXPECT_EQ(tags, (QStringList{"Work", "Urgent"}));
    ASSERT_EQ(event->toMany(u"locations").size(), 1);
    EXPECT_EQ(event->toMany(u"locations").first()->value(u"title").toString(), QStringLiteral("Room 4"));
    QStringList alarms;
    for (const ObjectRef<> &a : event->toMany(u"alarms")) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(a.get());
        // An alarm has either an absolute date or a relative trigger; the relative one is
        // dereferenced only when there is no date.
        alarms << (alarm->absoluteTriggerDate() ? QStringLiteral("at %1").arg(alarm->absoluteTriggerTime())
                                                : QStringLiteral("rel %1").arg(*alarm->relativeTrigger()));
    }
    // Sorted so that the check does not depend on the order of the alarms. The fixed alarm must
    // stay an absolute time, 06:00Z, although it could also be put as one hour before the 07:00Z
    // start.
    alarms.sort();
    EXPECT_EQ(alarms, (QStringList{QStringLiteral("at %1").arg(wall("UTC", 2026, 5, 10, 6)), "rel 900"}));
    save();
}

TEST_F(EventICalImportTest, SameVEventTwiceAndAnOlderSequence)
{
    const QStringList v2 = vevent({"UID:twice", "SEQUENCE:2", "DTSTART:20260510T090000Z", "SUMMARY:Second"});
    KMCalEvent *first = importOK(v2);
    save();
    // An equal sequence number is accepted without error and matches the event already stored, so
    // importing the same file twice makes no duplicate.
    KMCalEvent *again = importOK(v2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(eventsWithMeetingUID("twice").size(), 1);

    km::Error error;
    KMCalEvent *older =
        import(parsed(vevent({"UID:twice", "SEQUENCE:1", "DTSTART:20260510T090000Z", "SUMMARY:First"})), error);
    // The stored event is returned although sequence 1 was refused against 2. A non-null result
    // therefore does not mean that the data was taken; the error has to be looked at as well.
    EXPECT_EQ(older, first);
    EXPECT_TRUE(error.is(ICSImportError::kDomain, -3));
    EXPECT_EQ(error.userInfo().value(ICSImportError::kTitleKey).toString(), QStringLiteral("Warning"));
    EXPECT_EQ(first->title(), QStringLiteral("Second"));
}

TEST_F(EventICalImportTest, ReadOnlyAndOtherCalendarsAreLeftAlone)
{
    ObjectRef<> locked = readOnlyCalendar();
    ObjectRef<KMCalEvent> guarded = event(kNow, locked.get());
    // Names the base class's setValue() explicitly, so the UID is put in through ManagedObject and
    // not through whatever KMCalEvent declares under that name.
    guarded->ManagedObject::setValue(u"meetingUID", QStringLiteral("shared-uid"));
    ObjectRef<> other = calendar();
    ObjectRef<KMCalEvent> elsewhere = event(kNow, other.get());
    elsewhere->ManagedObject::setValue(u"meetingUID", QStringLiteral("other-uid"));
    // Saved before the import, so that hasChanges() below can show that the locked event was not
    // touched at all.
    save();

    const QStringList hostile = vevent({"UID:shared-uid", "SEQUENCE:9", "DTSTART:20260510T090000Z", "SUMMARY:Hijack"});
    KMCalEvent *imported = importOK(hostile);
    ASSERT_TRUE(imported);
    // The higher sequence would win against a writable match. As the only match sits in a
    // read-only calendar, a separate event with the same UID is made instead.
    EXPECT_NE(imported, guarded.get());
    EXPECT_EQ(guarded->title(), QStringLiteral("Meeting"));
    EXPECT_FALSE(guarded->hasChanges());

    // With a calendar given, only that calendar's events match.
    ObjectRef<> target = calendar();
    KMCalEvent *intoTarget = importOK(
        vevent({"UID:other-uid", "DTSTART:20260510T090000Z", "SUMMARY:Elsewhere"}), {}, target.get());
    ASSERT_TRUE(intoTarget);
    EXPECT_NE(intoTarget, elsewhere.get());
    EXPECT_EQ(intoTarget->calendar(), target.get());
    EXPECT_EQ(elsewhere->title(), QStringLiteral("Meeting"));
}

TEST_F(EventICalImportTest, ExceptionsOfASeriesAndCancelledOccurrences)
{
    KMCalEvent *series = importOK(weekly("series-1"));
    ASSERT_TRUE(series && series->hasRecurrence());
    save();

    KMCalEvent *moved = importOK(mondayException("series-1", "Moved"));
    // The import returns the exception, not the series. Its class shows that it was attached to
    // the local series, which exceptionRoot() confirms.
    auto *exception = dynamic_cast<KMCalEventException *>(moved);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->exceptionRoot(), series);
    EXPECT_EQ(exception->originalOccurrenceTime(), wall("Europe/Paris", 2026, 5, 11, 9));
    EXPECT_EQ(exception->occurrenceTime(), wall("Europe/Paris", 2026, 5, 11, 10));
    EXPECT_EQ(exception->title(), QStringLiteral("Moved"));
    EXPECT_FALSE(exception->isDeletedException());
    save();

    km::Error error;
    // CANCEL together with a RECURRENCE-ID cancels one occurrence only: the existing exception is
    // reused and marked as deleted, and the series stays.
    KMCalEvent *cancelled = import(parsed(mondayException("series-1", "Moved"), QStringLiteral("CANCEL")), error);
    EXPECT_EQ(cancelled, exception);
    EXPECT_TRUE(exception->isDeletedException());
    // Code 99 comes with a cancellation that was carried out, so an error here is a notice, not a
    // failure. Its text names the series, "Standup", not the exception's own title, "Moved".
    EXPECT_TRUE(error.is(ICSImportError::kDomain, 99));
    EXPECT_EQ(error.userInfo().value(ICSImportError::kTitleKey).toString(), QStringLiteral("Event Cancelled"));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Standup")));
    save();
}

TEST_F(EventICalImportTest, StandaloneExceptionsKeepTheirOwnUID)
{
    // No local series: the exception becomes an event of its own, found again by its own UID.
    KMCalEvent *alone = importOK(mondayException("lonely", "Alone"));
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->isKindOfEntity(u"KMCalEventException"));
    // The UID is joined with "~~" and the RECURRENCE-ID in UTC: 9:00 in Paris on 11 May is 07:00Z.
    // The moved start, 08:00Z, plays no part, so a later change of time still finds the same
    // event.
    EXPECT_EQ(alone->value(u"meetingUID").toString(), QStringLiteral("lonely~~20260511T070000Z"));
    save();
    EXPECT_EQ(importOK(mondayException("lonely", "Alone again")), alone);
    EXPECT_EQ(alone->title(), QStringLiteral("Alone again"));

    // A local master that does not repeat is left as it is.
    KMCalEvent *single = importOK(vevent({"UID:single", "DTSTART;TZID=Europe/Paris:20260504T090000", "SUMMARY:Once"}));
    save();
    // The local event has the plain UID but no rule, so there is no series to attach to. The
    // occurrence gets the combined UID and does not overwrite "Once".
    KMCalEvent *occurrence = importOK(mondayException("single", "Occurrence"));
    ASSERT_TRUE(occurrence);
    EXPECT_NE(occurrence, single);
    EXPECT_EQ(single->title(), QStringLiteral("Once"));
    EXPECT_EQ(occurrence->value(u"meetingUID").toString(), QStringLiteral("single~~20260511T070000Z"));

    const QStringList dated =
        vevent({"UID:day", "RECURRENCE-ID;VALUE=DATE:20260512", "DTSTART;VALUE=DATE:20260513", "SUMMARY:Day"});
    // A date-only RECURRENCE-ID is added as a plain date, without time or Z. It is 12 May, the day
    // replaced, and not 13 May from DTSTART.
    EXPECT_EQ(KMCalEvent::standaloneExceptionUIDForICEvent(parsed(dated)->events.first().get()),
              QStringLiteral("day~~20260512"));
}

TEST_F(EventICalImportTest, CancelOfAMeetingCancelsIt)
{
    const QStringList meeting = vevent({"UID:meet-1", "SEQUENCE:0", "DTSTART:20260510T090000Z", "SUMMARY:Sync",
                                        "ORGANIZER;CN=Olga:mailto:olga@example.org",
                                        "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org"});
    KMCalEvent *event = importOK(meeting, QStringLiteral("REQUEST"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventStatus(), 0);
    save();
    // The same sequence number is enough for a cancellation. The event is kept and its status goes
    // from 0 to 2; unlike a cancelled occurrence, this reports no error, which importOK() checks.
    EXPECT_EQ(importOK(meeting, QStringLiteral("CANCEL")), event);
    EXPECT_EQ(event->eventStatus(), 2);
}

TEST_F(EventICalImportTest, AttendeesAndOrganizer)
{
    // Covers the gaps in address lines: MAILTO in either case is removed, a missing CN falls back
    // to the part before the @ ("ann"), and text without an @ serves as both name and address
    // ("noat").
    KMCalEvent *event = importOK(vevent(
        {"UID:people", "DTSTART:20260510T090000Z", "SUMMARY:People", "ORGANIZER:MAILTO:olga@example.org",
         "ATTENDEE;PARTSTAT=ACCEPTED:MAILTO:ann@example.org", "ATTENDEE;CN=Bob B;PARTSTAT=DECLINED:mailto:bob@example.org",
         "ATTENDEE;PARTSTAT=TENTATIVE:mailto:cy@example.org", "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:noat"}));
    ASSERT_TRUE(event);
    QStringList people;
    for (const ObjectRef<> &a : event->toMany(u"attendees")) {
        const auto *attendee = dynamic_cast<const KMCalAttendee *>(a.get());
        people << QStringLiteral("%1/%2/%3").arg(attendee->commonName(), attendee->email()).arg(attendee->status());
    }
    // Sorting goes by character code, which puts "Bob B" before "ann". The last number is the
    // status: 0 needs action, 1 accepted, 2 declined, 3 tentative.
    people.sort();
    EXPECT_EQ(people, (QStringList{"Bob B/bob@example.org/2", "ann/ann@example.org/1", "cy/cy@example.org/3",
                                   "noat/noat/0"}));
    const auto *organizer = dynamic_cast<const KMCalAttendee *>(event->toOne(u"organizer"));
    ASSERT_TRUE(organizer);
    // The organizer shares the C++ class KMCalAttendee with the attendees; only the entity name
    // tells them apart.
    EXPECT_TRUE(organizer->isKindOfEntity(u"KMCalOrganizer"));
    EXPECT_EQ(organizer->email(), QStringLiteral("olga@example.org"));
    EXPECT_EQ(organizer->commonName(), QStringLiteral("olga"));
    save();
}

TEST_F(EventICalImportTest, RepliesApplyOnlyToMeetingsTheUserOrganizes)
{
    // The owner's address decides whose meeting it is, so it has to be set before the replies are
    // handled. It equals the organizer of "mine" and not that of "theirs".
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("me@example.org"),
                                                          QStringLiteral("KMOwnerEmail"));
    const auto meeting = [](const QString &uid, const QString &organizer) {
        return vevent({"UID:" + uid, "SEQUENCE:3", "DTSTART:20260510T090000Z", "SUMMARY:Plan",
                       "ORGANIZER:mailto:" + organizer, "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ann@example.org"});
    };
    const auto reply = [](const QString &uid, int sequence, const QString &who) {
        return vevent({"UID:" + uid, QStringLiteral("SEQUENCE:%1").arg(sequence), "DTSTART:20260510T090000Z",
                       "ATTENDEE;PARTSTAT=ACCEPTED:MAILTO:" + who});
    };
    KMCalEvent *mine = importOK(meeting("mine", "me@example.org"));
    KMCalEvent *theirs = importOK(meeting("theirs", "olga@example.org"));
    save();
    // Takes the first attendee without a check, which works because both meetings are made with
    // ann as their only one.
    const auto annStatus = [](KMCalEvent *e) {
        return dynamic_cast<KMCalAttendee *>(e->toMany(u"attendees").first().get())->status();
    };

    struct Case {
        const char *name;
        KMCalEvent *local;
        QStringList lines;
        bool ok;
        QString description;
        qint64 annAfter;
    };
    // Rows share the same two events and run in order. The accepted reply comes last because it
    // changes "mine"; earlier rows expect ann's status still at 0. Both meetings hold sequence 3,
    // so a reply with 2 is too old and one with 3 counts. "Ann@" matches "ann@", so case is
    // ignored, and an unknown attendee succeeds without an error.
    const QList<Case> cases{
        {"another's meeting", theirs, reply("theirs", 3, "Ann@example.org"), false,
         "ICS importing reply to a meeting organized by someone else", 0},
        {"older version", mine, reply("mine", 2, "ann@example.org"), false, "ICS importing reply older version", 0},
        {"no local event", nullptr, reply("none", 3, "ann@example.org"), false, "ICS importing reply event not found", 0},
        {"unknown attendee", mine, reply("mine", 3, "zed@example.org"), true, {}, 0},
        {"the user's meeting", mine, reply("mine", 3, "Ann@example.org"), true, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ICCalendarPtr calendar = parsed(c.lines, QStringLiteral("REPLY"));
        km::Error error;
        EXPECT_EQ(KMCalEvent::handleReplyInICEvent(calendar->events.first().get(), calendar.get(), c.local, &error),
                  c.ok);
        // After a success the error carries no description, and the empty string read from it
        // equals the row's {}.
        EXPECT_EQ(error.userInfo().value(km::Error::kLocalizedDescriptionKey).toString(), c.description);
        if (c.local) {
            EXPECT_EQ(annStatus(c.local), c.annAfter);
        }
    }
    EXPECT_EQ(annStatus(theirs), 0);
}

TEST_F(EventICalImportTest, MissingArguments)
{
    km::Error error;
    // A missing event is reported through the error, with a code and a text of its own, and
    // nothing is returned.
    EXPECT_EQ(KMCalEvent::eventFromICEvent(nullptr, nullptr, Mode::LookUp, nullptr, nullptr, store(), &error), nullptr);
    EXPECT_TRUE(error.is(ICSImportError::kDomain, -1));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("No ICS Event Found"));
    const ICCalendarPtr calendar = parsed(vevent({"UID:x", "DTSTART:20260510T090000Z"}));
    // The error pointer is required: with a null one even a valid event is not imported, and the
    // null result is the only sign.
    EXPECT_EQ(KMCalEvent::eventFromICEvent(calendar->events.first(), calendar.get(), Mode::LookUp, nullptr, nullptr,
                                           store(), nullptr),
              nullptr);
}

// Rules the model would widen or cannot hold: a new event comes in as a single event at its first
// occurrence, and the read issue names the event and its rule; a stored series is left as it is.
TEST_F(EventICalImportTest, RulesTheModelCannotHoldImportAsSingleEvents)
{
    // Keeping only part of such a rule would add dates: daily on weekdays would fill the weekends,
    // and Friday the 13th would become either each Friday or each 13th.
    const char *rules[] = {
        "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
        "FREQ=DAILY;COUNT=10;INTERVAL=2;BYDAY=SA,SU", // in the order the rule is written
        "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
        "FREQ=MONTHLY;BYDAY=MO",
        "FREQ=YEARLY;BYDAY=SU",
        "FREQ=WEEKLY;BYDAY=SA;BYMONTH=6,7,8",
        "FREQ=DAILY;BYMONTH=1",
        "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1",
        "FREQ=MONTHLY;BYMONTHDAY=-2",
        "FREQ=HOURLY;INTERVAL=4",
    };
    int n = 0;
    for (const char *r : rules) {
        SCOPED_TRACE(r);
        const QString uid = QStringLiteral("odd-%1").arg(++n);
        // The message must contain this text unchanged, parts in the same order, so a rule rebuilt
        // from parsed values in another order fails the check.
        const QString rule = QStringLiteral("RRULE:") + QLatin1String(r);
        km::Error error;
        // Calls import() and not importOK(), as an event and an error are both expected:
        // RuleDropped says that the event came in without its rule.
        KMCalEvent *event = import(parsed(vevent({"UID:" + uid, "DTSTART;TZID=Europe/Paris:20260511T090000",
                                                  "DTEND;TZID=Europe/Paris:20260511T100000", "SUMMARY:Odd " + uid, rule})),
                                   error);
        ASSERT_TRUE(event);
        EXPECT_TRUE(error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << error.toString().toStdString();
        EXPECT_EQ(error.userInfo().value(ICSImportError::kItemTitleKey).toString(), "Odd " + uid);
        EXPECT_TRUE(error.localizedDescription().contains("\"Odd " + uid + "\"")) << error.localizedDescription().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(rule)) << error.localizedDescription().toStdString();
        EXPECT_FALSE(event->hasRecurrence());
        EXPECT_FALSE(event->toOne(u"recurrenceRule"));
        // The single event stays at DTSTART, Monday 11 May, even for rules such as BYDAY=SA,SU
        // that would not choose a Monday.
        EXPECT_EQ(event->startDate()->seconds(), wall("Europe/Paris", 2026, 5, 11, 9));
        EXPECT_EQ(event->endDate()->seconds(), wall("Europe/Paris", 2026, 5, 11, 10));
        EXPECT_EQ(eventsWithMeetingUID(uid).size(), 1);
    }
    save();

    // A stored series keeps its own rule: the update is refused, naming the event.
    KMCalEvent *series = importOK(weekly("series-odd"));
    ASSERT_TRUE(series && series->hasRecurrence());
    save();
    QStringList update = weekly("series-odd", QStringLiteral("Renamed"));
    // The search string must be exactly the line weekly() writes; otherwise indexOf() gives -1,
    // which is no valid position for replace().
    update.replace(update.indexOf(QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")), QStringLiteral("RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"));
    km::Error error;
    import(parsed(update), error);
    EXPECT_TRUE(error.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported));
    // The error carries the title of the incoming event, while the stored one is still "Standup".
    // The whole update is refused, not just its rule, and RuleNotSupported sets this apart from
    // RuleDropped, where an event is made.
    EXPECT_EQ(error.userInfo().value(ICSImportError::kItemTitleKey).toString(), QStringLiteral("Renamed"));
    EXPECT_TRUE(series->hasRecurrence());
    EXPECT_EQ(series->title(), QStringLiteral("Standup"));
}

} // namespace
} // namespace km::model::test
