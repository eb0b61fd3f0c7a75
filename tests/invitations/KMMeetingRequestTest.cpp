// Meeting requests: the iTIP text of store events (zones, all-day days, rules, UIDs, alarms,
// replies, publication), read back by the program's own reader and by python3-icalendar, and the
// mail each request hands to the default account.
#include "calendarviews/IMeetingRequests.h"
#include "icalendar/ICCalendar.h"
#include "invitations/InvitationServices.h"
#include "invitations/KMMeetingRequest.h"
#include "invitations/KMSyncAccountMail.h"
#include "model/IMeetingRequester.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMDataModel.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "support/StoreTest.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTranslator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace km_meeting_request_test {

// One mail as the transport observer hands it over: the envelope recipients come as their own list
// beside the raw message bytes, so a test can check who receives the mail apart from what its
// headers say.
struct Sent {
    QString sender;
    QStringList recipients;
    QByteArray message;
};

// Wall-clock time in a zone as an instant.
Date at(const char *zone, int y, int mo, int d, int h = 0, int mi = 0)
{
    // The zone's own offset on that day applies: 24 October 2026 10:00 in Europe/Paris is UTC+2
    // and gives 08:00 UTC.
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone)));
}

bool has(const QString &text, const char *line)
{
    // A plain substring search: a pattern ending in "\r\n" pins the end of a line, but nothing
    // pins its beginning.
    return text.contains(QString::fromUtf8(line));
}

// The VEVENTs of the text as python3-icalendar reads them: DTSTART, DTEND (ISO text) and
// RECURRENCE-ID, plus the calendar's METHOD and TZIDs of its VTIMEZONEs.
QJsonObject pythonRead(const QString &text)
{
    // Keys an event lacks are left out of its object, so a missing RECURRENCE-ID reads as an empty
    // string on the C++ side. The library gives a list for a repeated ATTENDEE and a single value
    // for one, hence the type check before counting.
    static const char *script =
        "import sys, json, icalendar\n"
        "cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())\n"
        "out = {'method': str(cal.get('METHOD', '')), 'zones': [str(z['TZID']) for z in cal.walk('VTIMEZONE')], 'events': []}\n"
        "for e in cal.walk('VEVENT'):\n"
        "    d = {k: e.decoded(k).isoformat() for k in ('DTSTART', 'DTEND', 'RECURRENCE-ID') if k in e}\n"
        "    d['attendees'] = len(e.get('ATTENDEE', [])) if isinstance(e.get('ATTENDEE'), list) else (1 if 'ATTENDEE' in e else 0)\n"
        "    out['events'].append(d)\n"
        "print(json.dumps(out))\n";
    QProcess p;
    p.start(QString::fromLatin1(km::test::systemPython()), {QStringLiteral("-c"), QString::fromLatin1(script)});
    p.write(text.toUtf8());
    // The script reads its input to the end, so without this it would wait for more text until the
    // timeout below.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // A failed script shows its traceback here.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

// Fixture for the whole path of a request: a test inserts events into the store's context,
// request() wraps them, and the text is either asked for directly or sent. A send goes through the
// account made by mailAccount() and ends in the observer, which appends to `sent`. Tests that only
// need the text create no account.
class MeetingRequestTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The accounts of these tests have a password, which needs the keychain. Skipping leaves
        // SetUp at once, yet TearDown still runs, so it has to cope with a null pin and an
        // observer that was not installed.
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test-in-session";
        // Events without a zone of their own are described in the local zone, so the expected
        // texts hold only while that zone is fixed. Some tests put a further pin on top of this
        // one.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        // The observer belongs to the class, not to an account, and captures this fixture;
        // TearDown must remove it before the fixture is gone.
        KMSyncAccountMail::setTransportObserverForTesting(
            [this](const km::mail::SessionSettings &, const QString &sender, const QStringList &to, const QByteArray &m) {
                sent.append({sender, to, m});
            });
        // The user's own address. It becomes the ORGANIZER of an event that has none, and it is
        // what picks the user's attendee out of the list for a reply.
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("me@mail.test"),
                                                              QStringLiteral("KMOwnerEmail"));
    }
    void TearDown() override
    {
        KMSyncAccountMail::setTransportObserverForTesting({});
        // Both slots are global and filled by the start-up registration test; emptying them keeps
        // that from reaching the next test.
        IMeetingRequests::setRegistered(nullptr);
        km::model::IMeetingRequester::setRegistered(nullptr);
        pin.reset();
        StoreTest::TearDown();
    }
    void registerEntityClasses() override
    {
        // The mail account's entity is registered apart from the data model's classes, so both
        // calls are needed before accounts and events can share a store.
        KMDataModel::registerEntityClasses();
        KMSyncAccountMail::registerEntityClass();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }

    // Makes an account that is able to send: verified, default, and with a host. Only the IMAP
    // host is set, which the SMTP side falls back to. Call it before a send whose mail is
    // expected; without it the send only saves the store.
    KMSyncAccountMail *mailAccount()
    {
        KMSyncAccountMail *a = KMSyncAccountMail::addAccountUsingStore(store());
        a->setUsername(QStringLiteral("me@mail.test"));
        a->setPassword(QStringLiteral("pw"));
        a->setValue(u"imapServer", QStringLiteral("mail.test"));
        a->setValue(u"verifiedLogin", true);
        a->setValue(u"defaultMail", true);
        // saveChanges() gives back an error, so false means the save went through.
        EXPECT_FALSE(store()->saveChanges());
        return a;
    }

    // The entity name is a parameter because an organizer is handled through the same class:
    // "KMCalOrganizer" gives the person a reply is addressed to.
    ObjectRef<KMCalAttendee> person(const QString &email, const QString &name = {}, const char *entity = "KMCalAttendee")
    {
        auto a = ctx()->insertAs<KMCalAttendee>(QString::fromLatin1(entity));
        a->setEmail(email);
        a->setCommonName(name);
        return a;
    }

    // A timed event on 24 October 2026 10:00-11:00 in Paris with two attendees and one without an address.
    ObjectRef<KMCalEvent> meeting(const char *zone = nullptr)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Plan"));
        // Without a zone both attributes stay unset, which selects the UTC form of the dates for a
        // single event and the local zone for a series.
        if (zone) {
            const QVariant z = QVariant::fromValue(*km::TimeZone::named(QString::fromLatin1(zone)));
            e->setValue(u"startDateTimeZone", z);
            e->setValue(u"endDateTimeZone", z);
        }
        // The instants are Paris times whatever zone was passed. With "America/New_York" the same
        // meeting starts at 08:00 UTC, which is 04:00 there.
        e->setStartDate(at("Europe/Paris", 2026, 10, 24, 10));
        e->setEndDate(at("Europe/Paris", 2026, 10, 24, 11));
        // The attendee without an address must appear neither in the text nor among the
        // recipients, so the counts in the tests are based on two people, not three.
        e->setToMany(u"attendees", {person(QStringLiteral("ann@mail.test"), QStringLiteral("Ann")),
                                    person(QStringLiteral("bob@mail.test")), person(QString())});
        return e;
    }

    // Gives a fresh request each time, so anything a second request still knows, such as a meeting
    // UID, must have come from the events.
    std::shared_ptr<KMMeetingRequest> request(const ObjectList &events)
    {
        auto r = KMMeetingRequest::meetingRequester();
        r->setEvents(events);
        return r;
    }

    // Mails in the order they were handed over; a test that sends more than once clears it in
    // between.
    QList<Sent> sent;
    // Held by pointer so that it can be set after the skip check and released before the base
    // class tears down.
    std::unique_ptr<km::test::TimeZonePin> pin;
};

TEST_F(MeetingRequestTest, ATimedEventWithAndWithoutZones)
{
    // Zoned: TZID on both dates and one VTIMEZONE built from the event's start.
    auto paris = meeting("Europe/Paris");
    auto r = request({paris});
    const QString text = r->icsStringForType(KMMeetingRequestTypeInvitation);
    EXPECT_TRUE(has(text, "METHOD:REQUEST\r\n"));
    EXPECT_TRUE(has(text, "DTSTART;TZID=Europe/Paris:20261024T100000\r\n")) << text.toStdString();
    EXPECT_TRUE(has(text, "DTEND;TZID=Europe/Paris:20261024T110000\r\n"));
    // Two dates name the zone, but its definition is written once.
    EXPECT_EQ(text.count(QStringLiteral("BEGIN:VTIMEZONE")), 1);
    // The date the zone's definition is built from; it is asked for after the text has been made.
    EXPECT_EQ(r->startDateForTimeZone(QTimeZone("Europe/Paris")), paris->startDate());
    EXPECT_EQ(text.count(QStringLiteral("RSVP=TRUE")), 2);
    EXPECT_TRUE(has(text, "CN=Ann"));
    EXPECT_EQ(text.count(QStringLiteral("BEGIN:VEVENT")), 1);
    const QJsonObject py = pythonRead(text);
    EXPECT_EQ(py[u"method"].toString(), QStringLiteral("REQUEST"));
    EXPECT_EQ(py[u"zones"].toArray().size(), 1);
    // The 24th is the last day of summer time in Paris in 2026; one day later the offset would be
    // +01:00. A definition with the wrong change date would show up here.
    EXPECT_EQ(py[u"events"].toArray()[0].toObject()[u"DTSTART"].toString(), QStringLiteral("2026-10-24T10:00:00+02:00"));
    EXPECT_EQ(py[u"events"].toArray()[0].toObject()[u"attendees"].toInt(), 2);
    auto own = ICCalendar::calendarWithString(text);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->events.size(), 1);
    // Reading the text back must give the very instant that was stored, not just the same
    // wall-clock time.
    EXPECT_EQ(own->events[0]->dateTimeStart->date(), *paris->startDate());

    // No zones: UTC with "Z" and no VTIMEZONE.
    auto plain = meeting();
    const QString utc = request({plain})->icsStringForType(KMMeetingRequestTypeInvitation);
    // 10:00 in Paris at UTC+2 becomes 08:00Z.
    EXPECT_TRUE(has(utc, "DTSTART:20261024T080000Z\r\n")) << utc.toStdString();
    EXPECT_TRUE(has(utc, "DTEND:20261024T090000Z\r\n"));
    EXPECT_FALSE(has(utc, "VTIMEZONE"));
    EXPECT_TRUE(has(utc, "ORGANIZER;CN="));
    // The event has no organizer and the test has no mail account, so this address can only come
    // from the owner's setting.
    EXPECT_TRUE(has(utc, "mailto:me@mail.test"));
    EXPECT_TRUE(has(utc, "X-MICROSOFT-CDO-BUSYSTATUS:BUSY"));
}

// The end is the DATE after the last day in the event's own days, east of UTC+12 too.
TEST_F(MeetingRequestTest, AllDayEventsEndOnTheDayAfterTheirLastDay)
{
    // At +13 and +14 in December, midnight of the 24th in Auckland and Kiritimati is still the
    // 23rd in UTC (11:00 and 10:00), so a day taken from UTC would be one too early. Los Angeles
    // covers the other side of UTC.
    for (const char *zone : {"Europe/Paris", "America/Los_Angeles", "Pacific/Auckland", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        // Replaces the fixture's Paris pin for one round, so the event's days and the local zone
        // agree.
        km::test::TimeZonePin local{QString::fromLatin1(zone)};
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Holiday"));
        e->setIsAllDay(true);
        e->setStartDate(at(zone, 2026, 12, 24));
        // The stored end lies on the last day itself, while DTEND in iCalendar is exclusive: a
        // holiday on the 24th and 25th is written with an end on the 26th.
        e->setEndDate(at(zone, 2026, 12, 25));
        const QString text = request({e})->icsStringForType(KMMeetingRequestTypeInvitation);
        EXPECT_TRUE(has(text, "DTSTART;VALUE=DATE:20261224\r\n")) << text.toStdString();
        EXPECT_TRUE(has(text, "DTEND;VALUE=DATE:20261226\r\n"));
        EXPECT_TRUE(has(text, "X-MICROSOFT-CDO-ALLDAYEVENT:TRUE"));
        const QJsonObject ev = pythonRead(text)[u"events"].toArray()[0].toObject();
        EXPECT_EQ(ev[u"DTSTART"].toString(), QStringLiteral("2026-12-24"));
        EXPECT_EQ(ev[u"DTEND"].toString(), QStringLiteral("2026-12-26"));
        ctx()->deleteObject(e.get());
    }
}

TEST_F(MeetingRequestTest, AWeeklySeriesWithACount)
{
    // Reykjavik is at UTC+0 all year, so its times look the same as UTC. The event has no zone,
    // which makes the pinned local zone the one the series must name.
    km::test::TimeZonePin reykjavik{QStringLiteral("Atlantic/Reykjavik")};
    auto e = meeting();
    auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    // Type 1 is the weekly rule, as the FREQ expected below shows.
    rule->setRecurrenceType(1);
    rule->setInterval(2);
    // Days count from Sunday as 1, so 2 and 4 come out as MO and WE.
    rule->setDaysOfTheWeek(QList<int>{2, 4});
    rule->setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(10));
    e->setRecurrenceRuleFixRule(rule.get(), false);
    const QString text = request({e})->icsStringForType(KMMeetingRequestTypeInvitation);
    // The whole line is compared, so the order of the parts counts as well as their values.
    EXPECT_TRUE(has(text, "RRULE:FREQ=WEEKLY;COUNT=10;INTERVAL=2;BYDAY=MO,WE\r\n")) << text.toStdString();
    // A series' zone is sent even at offset 0.
    EXPECT_TRUE(has(text, "TZID:Atlantic/Reykjavik\r\n"));
    // A single event without zones would get a "Z" time here. A series needs the zone's name,
    // because its later occurrences are worked out from local time.
    EXPECT_TRUE(has(text, "DTSTART;TZID=Atlantic/Reykjavik:"));
    EXPECT_EQ(pythonRead(text)[u"zones"].toArray().size(), 1);
}

TEST_F(MeetingRequestTest, MeetingUIDsAndRecurrenceIDs)
{
    // Generated once, kept on the root and saved by the send.
    mailAccount();
    auto e = meeting();
    // Saved first, so that the UID made by the send is the change that the check on hasChanges()
    // is about.
    ASSERT_FALSE(store()->saveChanges());
    request({e})->sendMeetingRequestForType(KMMeetingRequestTypeInvitation);
    const QString uid = e->value(u"meetingUID").toString();
    ASSERT_FALSE(uid.isEmpty());
    EXPECT_FALSE(ctx()->hasChanges());
    // A new request over the same event has to find the stored UID. A second one would make the
    // update look like a different meeting to those who got the first mail.
    const QString again = request({e})->icsStringForType(KMMeetingRequestTypeUpdate);
    EXPECT_TRUE(has(again, QStringLiteral("UID:%1\r\n").arg(uid).toUtf8().constData()));
    EXPECT_FALSE(has(again, "RECURRENCE-ID"));

    // The stored value may hold two things joined by "~~": the UID of the series and the
    // occurrence that an event replaces. The text must split them into UID and RECURRENCE-ID.
    struct Case {
        const char *meetingUID;
        const char *uidLine;
        const char *recurrenceID; // python's reading, or empty for none
    };
    // "abc~~20261024" gives UID abc and a plain date, the form with a time gives a UTC instant,
    // and a value with nothing after "~~" counts as having no occurrence.
    const Case cases[] = {
        {"abc~~20261024", "UID:abc\r\n", "2026-10-24"},
        {"abc~~20261024T080000Z", "UID:abc\r\n", "2026-10-24T08:00:00+00:00"},
        {"abc", "UID:abc\r\n", ""},
        {"abc~~", "UID:abc\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meetingUID);
        e->setValue(u"meetingUID", QString::fromLatin1(c.meetingUID));
        const QString text = request({e})->icsStringForType(KMMeetingRequestTypeUpdate);
        EXPECT_TRUE(has(text, c.uidLine)) << text.toStdString();
        const QJsonObject ev = pythonRead(text)[u"events"].toArray()[0].toObject();
        // An event without the property has no such key in Python's answer, and the missing key
        // reads as the empty string used in the table.
        EXPECT_EQ(ev[u"RECURRENCE-ID"].toString(), QString::fromLatin1(c.recurrenceID));
    }
}

TEST_F(MeetingRequestTest, ACancellationMailsEveryAttendeeOnce)
{
    mailAccount();
    auto e = meeting("Europe/Paris");
    // The same address as Ann's in a second attendee object; she must still get one mail.
    auto twice = person(QStringLiteral("ann@mail.test"));
    // The line break would end the address and start a header of its own if it were copied into
    // the message as it stands.
    auto hostile = person(QStringLiteral("a@b.test>\r\nBcc: c@d.test"));
    e->addToMany(u"attendees", twice.get());
    e->addToMany(u"attendees", hostile.get());
    // Here the break is in the name and the address is sound, so Eve stays a recipient while her
    // name must not open a new line in the text.
    e->addToMany(u"attendees", person(QStringLiteral("eve@mail.test"), QStringLiteral("Eve\r\nX-INJECTED:1")).get());
    ASSERT_TRUE(KMMeetingRequest::canSendMeetingRequest());
    request({e})->sendMeetingRequestForType(KMMeetingRequestTypeCancellation);
    ASSERT_EQ(sent.size(), 1);
    QStringList to = sent[0].recipients;
    // Sorted because the order of recipients is not part of what is checked.
    to.sort();
    EXPECT_EQ(to, (QStringList{QStringLiteral("ann@mail.test"), QStringLiteral("bob@mail.test"),
                               QStringLiteral("eve@mail.test")}));
    const QByteArray &m = sent[0].message;
    // No translator is installed, so looking up a format gives its key, and the key has no
    // placeholder for the title. Other tests recognise the chosen subject the same way.
    EXPECT_TRUE(m.contains("Subject: CancellationEmailSubjectFormat\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("method=CANCEL"));
    EXPECT_TRUE(m.contains("filename=\"iCal-"));
    EXPECT_FALSE(m.contains("Bcc:"));
    EXPECT_FALSE(m.contains("c@d.test"));
    // The request stays reachable after the send, which lets the test ask the very object that was
    // mailed for its text.
    EXPECT_EQ(KMMeetingRequest::currentRequestForTesting()->requestType(), quint32(KMMeetingRequestTypeCancellation));
    // Nor does the address break the calendar text into lines of its own.
    const QString text = KMMeetingRequest::currentRequestForTesting()->icsStringForType(KMMeetingRequestTypeCancellation);
    EXPECT_TRUE(has(text, "METHOD:CANCEL\r\n"));
    EXPECT_FALSE(text.contains(QStringLiteral("c@d.test"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\nX-INJECTED")));
    // Ann twice, Bob and Eve: repeats are removed from the mail's recipients but not from the
    // calendar text. The attendee without an address and the one with the broken address are left
    // out of both.
    EXPECT_EQ(pythonRead(text)[u"events"].toArray()[0].toObject()[u"attendees"].toInt(), 4);
}

// Formats as a translation table would give them.
class Formats : public QTranslator {
public:
    // The context is ignored and the key alone decides. A null string tells Qt that there is no
    // translation, and the lookup then falls back to the key.
    QString translate(const char *, const char *source, const char *, int) const override
    {
        const QByteArray key(source);
        if (key == "InvitationEmailSubjectFormat")
            return QStringLiteral("Invitation: %@");
        if (key == "InvitationEmailBodyFormat")
            return QStringLiteral("%1$@ on %2$@ at %3$@ (%4$@), 100%%");
        if (key == "ReplyAcceptEmailBodyFormat")
            return QString();
        return {};
    }
};

TEST_F(MeetingRequestTest, SubjectAndBodyFillTheFormats)
{
    Formats formats;
    // Applies to the whole application, so it is removed at the end; otherwise later tests would
    // not see the bare keys they look for.
    QCoreApplication::installTranslator(&formats);
    auto e = meeting();
    // The title itself holds a placeholder and a percent sign. Inserted text must not be read as a
    // format again, or its "%@" would be filled in or swallowed.
    e->setTitle(QStringLiteral("Plan %@ 100%"));
    auto r = request({e});
    // Making the text also sets the type that subject() and body() go by, so this call has to come
    // before them each time.
    r->icsStringForType(KMMeetingRequestTypeInvitation);
    EXPECT_EQ(r->subject(), QStringLiteral("Invitation: Plan %@ 100%"));
    const QString body = r->body();
    // The check stops at the minutes, leaving open what the time format adds before the zone.
    EXPECT_TRUE(body.startsWith(QStringLiteral("Plan %@ 100% on Saturday, October 24, 2026 at 10:00"))) << body.toStdString();
    // The zone is the pinned local one, since the event has none, and "%%" in the format comes out
    // as a single percent sign.
    EXPECT_TRUE(body.endsWith(QStringLiteral("(Europe/Paris), 100%\r\r"))) << body.toStdString();
    // Update: the title; a reply with an unmapped status: the invitation subject, no body.
    r->icsStringForType(KMMeetingRequestTypeUpdate);
    EXPECT_EQ(r->subject(), QStringLiteral("Plan %@ 100%"));
    // None of this event's attendees is the user, so there is no status to choose a reply format
    // by.
    r->icsStringForType(KMMeetingRequestTypeReply);
    EXPECT_EQ(r->subject(), QStringLiteral("Invitation: Plan %@ 100%"));
    EXPECT_TRUE(r->body().isEmpty());
    QCoreApplication::removeTranslator(&formats);
}

TEST_F(MeetingRequestTest, RepliesGoToTheOrganizerWithTheUsersAttendeeOnly)
{
    mailAccount();
    auto e = meeting();
    e->setValue(u"meetingUID", QStringLiteral("their-meeting"));
    // The spelling differs from the owner's address in case only. It must still be recognised as
    // the user, and the text must keep it as written.
    auto mine = person(QStringLiteral("Me@Mail.test"), QStringLiteral("Me"));
    // The status decides both the PARTSTAT in the text and which subject format the mail uses.
    mine->setStatus(KMCalAttendee::Tentative);
    e->addToMany(u"attendees", mine.get());
    e->setToOne(u"organizer", person(QStringLiteral("olga@mail.test"), QStringLiteral("Olga"), "KMCalOrganizer").get());
    auto alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    // The alarm and the notes are there to be left out: a reply tells the organizer the user's
    // answer and nothing of their own data.
    alarm->setRelativeTrigger(900);
    e->setToMany(u"alarms", {alarm});
    e->setNotes(QStringLiteral("Secret agenda"));
    // True while the event has an organizer and an attendee with the user's address; taking away
    // that attendee turns it false at the end of the test.
    EXPECT_TRUE(KMMeetingRequest::canReplyToMeetingRequest(e.get()));

    request({e})->sendMeetingRequestForType(KMMeetingRequestTypeReply);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].recipients, QStringList{QStringLiteral("olga@mail.test")});
    EXPECT_TRUE(sent[0].message.contains("Subject: ReplyTentativeEmailSubjectFormat\r\n"));
    const QString text = KMMeetingRequest::currentRequestForTesting()->icsStringForType(KMMeetingRequestTypeReply);
    EXPECT_TRUE(has(text, "METHOD:REPLY\r\n"));
    // Ann and Bob are on the event too, yet the reply may speak only for the user.
    EXPECT_EQ(text.count(QStringLiteral("ATTENDEE")), 1) << text.toStdString();
    EXPECT_TRUE(has(text, "PARTSTAT=TENTATIVE"));
    EXPECT_TRUE(has(text, "MAILTO:Me@Mail.test"));
    EXPECT_TRUE(has(text, "mailto:olga@mail.test"));
    for (const char *absent : {"SUMMARY", "DESCRIPTION", "LOCATION", "VALARM", "X-KM-", "X-MICROSOFT"})
        EXPECT_FALSE(has(text, absent)) << absent;

    // Without the user's attendee a REPLY breaks RFC 5546: nothing is sent, the store is saved.
    sent.clear();
    e->removeFromMany(u"attendees", mine.get());
    // Emptied so that the send has something to store: a new UID afterwards, with no unsaved
    // changes, shows that the event was handled and saved although no mail went out.
    e->setValue(u"meetingUID", QString());
    request({e})->sendMeetingRequestForType(KMMeetingRequestTypeReply);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(e->value(u"meetingUID").toString().isEmpty());
    EXPECT_FALSE(ctx()->hasChanges());
    EXPECT_FALSE(KMMeetingRequest::canReplyToMeetingRequest(e.get()));
}

TEST_F(MeetingRequestTest, PublicationAlarmsAndASharedZone)
{
    auto early = meeting("America/New_York");
    auto late = meeting("America/New_York");
    // November is after the change to winter time in New York, so the two events share a zone but
    // not an offset.
    late->setStartDate(at("Europe/Paris", 2026, 11, 24, 10));
    late->setEndDate(at("Europe/Paris", 2026, 11, 24, 11));
    auto relative = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    // 900 seconds before the start is written as -PT15M.
    relative->setRelativeTrigger(900);
    auto absolute = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    absolute->setAbsoluteTriggerDate(Date::fromQDateTime(QDateTime(QDate(2026, 10, 23), QTime(18, 0), QTimeZone::utc())));
    early->setToMany(u"alarms", {relative});
    late->setToMany(u"alarms", {absolute});

    // The later event comes first, so the zone's definition is right only if it takes the earliest
    // start and not that of the first event in the list.
    auto r = request({late, early});
    r->setExportCalendarName(QStringLiteral("Work"));
    const QString text = r->icsStringForType(KMMeetingRequestTypePublish);
    // Matched as one piece, so the calendar's name must directly follow the method.
    EXPECT_TRUE(has(text, "METHOD:PUBLISH\r\nX-WR-CALNAME:Work\r\n")) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("BEGIN:VTIMEZONE")), 1);
    EXPECT_EQ(r->startDateForTimeZone(QTimeZone("America/New_York")), early->startDate());
    // Seconds before the start: related to the start (the default), never the end.
    EXPECT_TRUE(has(text, "TRIGGER:-PT15M\r\n") || has(text, "TRIGGER;RELATED=START:-PT15M\r\n"));
    EXPECT_FALSE(has(text, "RELATED=END"));
    EXPECT_TRUE(has(text, "TRIGGER;VALUE=DATE-TIME:20261023T180000Z\r\n"));
    // One per alarm, the relative and the absolute one.
    EXPECT_EQ(text.count(QStringLiteral("DESCRIPTION:Event reminder")), 2);
    // A publication is an export and not addressed to anyone, although both events have attendees.
    EXPECT_TRUE(r->recipients().isEmpty());
    EXPECT_EQ(r->subject(), QStringLiteral("CalendarExportEmailSubjectFormat"));
    EXPECT_TRUE(r->body().isEmpty());
    EXPECT_EQ(pythonRead(text)[u"events"].toArray().size(), 2);
}

TEST_F(MeetingRequestTest, NoEventsOrNoAccountSendNothing)
{
    auto empty = request({});
    EXPECT_TRUE(empty->icsStringForType(KMMeetingRequestTypeInvitation).isEmpty());
    // With no events this must return without a mail and without failing.
    empty->sendMeetingRequestForType(KMMeetingRequestTypeInvitation);
    auto e = meeting();
    EXPECT_FALSE(KMMeetingRequest::canSendMeetingRequest());
    // There is an event but no account: the send gives up on the mail and still saves the newly
    // inserted event.
    request({e})->sendMeetingRequestForType(KMMeetingRequestTypeInvitation);
    EXPECT_TRUE(sent.isEmpty());
    // The store is still saved.
    EXPECT_FALSE(ctx()->hasChanges());
}

// The start-up registration fills both slots: the event menus' mail and the export's text.
TEST_F(MeetingRequestTest, TheStartUpRegistrationFillsBothSlots)
{
    InvitationServices::registerServices();
    // Two interfaces are served by one registration: the first takes event IDs and mails, the
    // second takes event objects and returns text.
    ASSERT_TRUE(IMeetingRequests::registered());
    ASSERT_TRUE(km::model::IMeetingRequester::registered());
    auto e = meeting();
    ASSERT_FALSE(store()->saveChanges());
    // Asked again after the account exists, the answer changes without another registration, so it
    // must be worked out at each call.
    EXPECT_FALSE(IMeetingRequests::canSend());
    // The type goes through this interface as a plain number; 3 has to give a publication.
    const QString text = km::model::IMeetingRequester::registered()->icsStringForEvents({e}, 3);
    EXPECT_TRUE(has(text, "METHOD:PUBLISH\r\n"));
    mailAccount();
    ASSERT_TRUE(IMeetingRequests::canSend());
    // This interface takes IDs, so the service has to find the event in the store again.
    IMeetingRequests::registered()->sendMeetingRequestForType({AlmanderID::AlmanderIDFromObject(e.get())},
                                                              IMeetingRequests::kUpdateRequest);
    ASSERT_EQ(sent.size(), 1);
    // An update uses the bare title as its subject and the same REQUEST method as an invitation.
    EXPECT_TRUE(sent[0].message.contains("Subject: Plan\r\n"));
    EXPECT_TRUE(sent[0].message.contains("method=REQUEST"));
}

} // namespace km_meeting_request_test
