// Whole calendars: RFC 5545 examples read, written, and re-read by libical and python3-icalendar.
#include "IcTestSupport.h"

#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICURLAttachment.h"

namespace calendar_test {

using namespace ictest;

namespace {
// Holds the three stages of one pass: the calendar read from a fixture, the text written from it,
// and the calendar read back from that text. When the fixture cannot be read, first is null and
// the other two stay empty, so a test should check first before it looks at the rest.
struct RoundTrip {
    ICCalendarPtr first;
    QByteArray written;
    ICCalendarPtr second;
};

// Reads the fixture, writes it and reads the result again, with no assertion of its own. A failed
// reading shows up as a null first or second, which leaves the caller to choose between ASSERT and
// EXPECT.
RoundTrip roundTrip(const QString &fixture)
{
    RoundTrip r;
    r.first = ICCalendar::calendarWithUTF8(readData(fixture));
    if (!r.first)
        return r;
    r.written = r.first->iCalStringAsChar();
    r.second = ICCalendar::calendarWithUTF8(r.written);
    return r;
}

// Puts written text before two independent readers: libical must count no parse errors, and
// python3-icalendar must accept it without raising. ASSERT_TRUE in a void helper leaves only the
// helper, so the calling test goes on after a failure here.
void expectCleanForOthers(const QByteArray &written)
{
    ic::ComponentPtr c(icalcomponent_new_from_string(written.constData()));
    ASSERT_TRUE(c);
    EXPECT_EQ(ic::countParseErrors(c.get()), 0) << written.constData();
    QString err;
    // The two outcomes are checked apart. A filled err means that Python did not start or ended
    // with an error, while an empty list without an error means that the script met no component
    // of the kinds it prints. A text with one VEVENT gives at least the line "#VEVENT".
    const QStringList py = pythonReadComponent(written, &err);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString() << written.constData();
    EXPECT_FALSE(py.isEmpty());
}
} // namespace

TEST(ICCalendarTest, TextIsTheTextOfTheBuiltComponent)
{
    // The writer streams item by item; its text must be exactly libical's text of the whole tree.
    for (const char *fixture : {"rfc5545-4-event1.ics", "rfc5545-4-event2.ics", "rfc5545-4-journal.ics", "rfc5545-4-publish.ics",
                                "rfc5545-4-todo.ics", "rfc5545-3.6.5-vtimezone.ics", "rfc5545-3.6.6-valarm.ics",
                                "vtimezone-after-vevent.ics", "xlicerror.ics"}) {
        SCOPED_TRACE(fixture);
        auto cal = ICCalendar::calendarWithUTF8(readData(QString::fromLatin1(fixture)));
        ASSERT_TRUE(cal);
        const QByteArray streamed = cal->iCalStringAsChar();
        // The same calendar is written twice by different routes: streamed text above, and here a
        // complete libical tree that is turned into text afterwards. Comparing as QString lets a
        // failure print readable text through PrintTo.
        ic::ComponentPtr whole = cal->newIcalcomponent();
        EXPECT_EQ(QString::fromUtf8(streamed), QString::fromUtf8(ic::componentText(whole.get())));
    }
    // Zones made from the platform for TZIDs without a VTIMEZONE, and calendar X properties.
    ICCalendar made;
    // This calendar gets no time zone component, only an event that starts at 2020-09-13 12:26:40
    // UTC in Asia/Tokyo, so the writer itself has to supply the zone. The to-do is left empty to
    // bring in whatever is filled in on writing, which must then agree between both routes.
    auto ev = std::make_shared<ICEvent>();
    ev->dateTimeStart = std::make_shared<ICDate>(km::Date::fromUnixTime(1.6e9), QTimeZone("Asia/Tokyo"));
    made.events.append(ev);
    made.toDos.append(std::make_shared<ICToDo>());
    made.name = ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-WR-CALNAME"), QStringLiteral("Mine"));
    EXPECT_EQ(QString::fromUtf8(made.iCalStringAsChar()), QString::fromUtf8(ic::componentText(made.newIcalcomponent().get())));
    // The colon matters: "TZID:Asia/Tokyo" is the property line of a VTIMEZONE, whereas the
    // event's start names its zone as a parameter, "TZID=Asia/Tokyo". A match therefore shows that
    // the zone definition was written and not merely referred to.
    EXPECT_TRUE(made.iCalString().contains(QStringLiteral("TZID:Asia/Tokyo")));
}

TEST(ICCalendarTest, Rfc5545SectionFourExamplesRoundTrip)
{
    for (const char *f : {"rfc5545-4-event1.ics", "rfc5545-4-event2.ics", "rfc5545-4-publish.ics", "rfc5545-4-todo.ics",
                          "rfc5545-4-journal.ics"}) {
        SCOPED_TRACE(f);
        RoundTrip r = roundTrip(QString::fromLatin1(f));
        ASSERT_TRUE(r.first);
        ASSERT_TRUE(r.second);
        expectCleanForOthers(r.written);
        // Comparing counts catches a component that is dropped or doubled on the way; the field
        // values are checked on chosen fixtures after the loop.
        EXPECT_EQ(r.second->events.size(), r.first->events.size());
        EXPECT_EQ(r.second->toDos.size(), r.first->toDos.size());
        EXPECT_EQ(r.second->journals.size(), r.first->journals.size());
        EXPECT_EQ(r.second->productID, r.first->productID);
        // A second round writes the same text (nothing drifts).
        EXPECT_EQ(r.second->iCalStringAsChar(), r.written);
    }
    RoundTrip e = roundTrip(QStringLiteral("rfc5545-4-event2.ics"));
    // The values are taken from the second reading, so each has passed through the writer as well
    // as the reader. The start is 13:30 UTC, which comes out right only if the local 08:30 is read
    // with the -0500 offset of its zone.
    const auto &ev = e.second->events.first();
    EXPECT_EQ(ev->summary->value(), QStringLiteral("XYZ Project Review"));
    EXPECT_EQ(ev->dateTimeStart->date(), km::Date::fromUnixTime(889709400)); // 1998-03-12 08:30 -0500
    EXPECT_EQ(ev->attendees.first()->calendarUserType(), ICAL_CUTYPE_GROUP);
    EXPECT_TRUE(e.written.contains("TZID:America/New_York"));
    // Looks for a TRANSP line that ends right after its colon: a property without a value must not
    // be written as an empty line.
    EXPECT_FALSE(e.written.contains("TRANSP:\r\n"));
    RoundTrip p = roundTrip(QStringLiteral("rfc5545-4-publish.ics"));
    EXPECT_EQ(p.second->method, ICAL_METHOD_PUBLISH);
    // The journal keeps its UID and summary fields (they were lost on writing before).
    RoundTrip j = roundTrip(QStringLiteral("rfc5545-4-journal.ics"));
    EXPECT_TRUE(j.written.contains("UID:uid5@example.com"));
    EXPECT_TRUE(j.written.contains("DTSTAMP:19970324T120000Z"));
    EXPECT_TRUE(j.written.contains("STATUS:DRAFT"));
    RoundTrip t = roundTrip(QStringLiteral("rfc5545-4-todo.ics"));
    // The cast shows which class the reader chose for the alarm, since the list holds alarms
    // through a common base. The alarm repeats 4 times, and its duration is the pause between
    // repeats, here 3600 seconds or one hour.
    const auto &alarm = t.second->toDos.first()->alarms.first();
    ASSERT_TRUE(std::dynamic_pointer_cast<ICAlarmAudio>(alarm));
    EXPECT_EQ(alarm->repeat()->repeatCount(), 4);
    EXPECT_EQ(alarm->duration()->valueAsSeconds(), 3600);
}

TEST(ICCalendarTest, VtimezoneExamplesResolveAndRoundTrip)
{
    RoundTrip r = roundTrip(QStringLiteral("rfc5545-3.6.5-vtimezone.ics"));
    ASSERT_TRUE(r.first);
    ASSERT_EQ(r.first->timeZoneComponents.size(), 2);
    // python3-icalendar 4.0.3 refuses these RFC examples themselves (UNTIL in UTC under a local
    // DTSTART), so only libical checks this text.
    ic::ComponentPtr again(icalcomponent_new_from_string(r.written.constData()));
    ASSERT_TRUE(again);
    EXPECT_EQ(ic::countParseErrors(again.get()), 0);
    // 13:00 UTC is 09:00 at -0400, while an offset of -0500 would give 14:00 UTC. The instant thus
    // depends on the observance picked from the file's own VTIMEZONE, and the ISO strings make a
    // wrong hour visible in the failure message.
    const auto &ev = r.second->events.first();
    // Fictitious: daylight from the last Sunday of April, so mid-July is -0400.
    EXPECT_EQ(ev->dateTimeStart->date().toIsoString(), km::Date::fromUnixTime(double(ic::unixFromCivilUTC({2020, 7, 15, 13, 0, 0}))).toIsoString());
    EXPECT_TRUE(r.written.contains("TZID:Fictitious"));
    const auto ny = r.second->timeZoneComponents;
    // Adds up the STANDARD and DAYLIGHT parts of both zones after the second reading. The total of
    // 10 drops if writing or reading loses an observance or merges two of them.
    int observances = 0;
    for (const auto &z : ny)
        observances += z->standardTimeComponents().size() + z->daylightSavingsTimeComponents().size();
    EXPECT_EQ(observances, 10);
}

TEST(ICCalendarTest, ValarmExamplesAndProcedureIsData)
{
    LogCapture log;
    RoundTrip r = roundTrip(QStringLiteral("rfc5545-3.6.6-valarm.ics"));
    ASSERT_TRUE(r.first);
    expectCleanForOthers(r.written);
    const auto &alarms = r.first->events.first()->alarms;
    // This has to be an ASSERT, because the steps below index the list up to alarms[3]. They also
    // rely on the alarms keeping their order in the file.
    ASSERT_EQ(alarms.size(), 4);
    auto audio = std::dynamic_pointer_cast<ICAlarmAudio>(alarms[0]);
    ASSERT_TRUE(audio);
    // The first alarm goes off at a fixed time, so its trigger is not relative. The display alarm
    // further down has a relative one: -1800 seconds from the start is half an hour before the
    // event.
    EXPECT_FALSE(audio->trigger()->isRelative());
    EXPECT_EQ(audio->repeat()->repeatCount(), 4);
    auto display = std::dynamic_pointer_cast<ICAlarmDisplay>(alarms[1]);
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->trigger()->relativeToStartTime());
    EXPECT_EQ(display->trigger()->duration()->valueAsSeconds(), -1800);
    // An event's EMAIL alarm stays an e-mail alarm.
    auto email = std::dynamic_pointer_cast<ICAlarmEmail>(alarms[2]);
    ASSERT_TRUE(email);
    EXPECT_FALSE(email->trigger()->relativeToStartTime());
    // The procedure is kept as a URL and written back; nothing runs it.
    auto proc = std::dynamic_pointer_cast<ICAlarmProcedure>(alarms[3]);
    ASSERT_TRUE(proc);
    EXPECT_EQ(std::dynamic_pointer_cast<ICURLAttachment>(proc->attachment())->url().toString(), QStringLiteral("file:///usr/bin/touch"));
    EXPECT_TRUE(r.written.contains("ACTION:PROCEDURE"));
    // Alarm identifiers survive a round trip.
    const QString uid = r.second->events.first()->alarms[1]->alarmUID();
    auto third = ICCalendar::calendarWithUTF8(r.second->iCalStringAsChar());
    EXPECT_EQ(third->events.first()->alarms[1]->alarmUID(), uid);
}

TEST(ICCalendarTest, BrokenAndUnusualTexts)
{
    LogCapture log;
    // X-LIC-ERROR lines are skipped; the rest of the event is read.
    auto broken = ICCalendar::calendarWithUTF8(readData(QStringLiteral("xlicerror.ics")));
    ASSERT_TRUE(broken);
    // The count is asserted before first() is called, since first() on an empty list is not
    // allowed. Bad lines inside the event must not cost the event itself.
    ASSERT_EQ(broken->events.size(), 1);
    EXPECT_EQ(broken->events.first()->summary->value(), QStringLiteral("still read"));
    expectCleanForOthers(broken->iCalStringAsChar());

    km::Error error;
    // libical puts several top-level components under one XROOT component. The reader refuses that
    // root and names it in the message, so two calendars in one text give an error and not just
    // the first calendar.
    EXPECT_FALSE(ICCalendar::calendarWithUTF8(readData(QStringLiteral("two-calendars.ics")), &error));
    EXPECT_EQ(error.code(), ic::NotACalendar);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("XROOT")));
    // A lone VEVENT is valid for libical but is not a calendar. The same error object is passed
    // again, so finding VEVENT in the message shows that the second failure replaced the first.
    EXPECT_FALSE(ICCalendar::calendarWithString(QStringLiteral("BEGIN:VEVENT\r\nUID:x\r\nEND:VEVENT\r\n"), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("VEVENT")));

    // The event stands before the VTIMEZONE that its TZID refers to, so a reader that settles
    // times strictly in file order would not know the zone yet. Start and end must be the right
    // instants all the same, 03:30 and 04:30 UTC.
    auto late = ICCalendar::calendarWithUTF8(readData(QStringLiteral("vtimezone-after-vevent.ics")));
    ASSERT_TRUE(late);
    const auto &ev = late->events.first();
    EXPECT_EQ(ev->dateTimeStart->date(), km::Date::fromUnixTime(double(ic::unixFromCivilUTC({2020, 7, 15, 3, 30, 0}))));
    EXPECT_EQ(ev->dateEnd()->date(), km::Date::fromUnixTime(double(ic::unixFromCivilUTC({2020, 7, 15, 4, 30, 0}))));
}

TEST(ICCalendarTest, LargeInlineAttachmentIsRefusedWithAnError)
{
    // Five MiB of data grow to 6,990,508 characters in BASE64, as each three bytes take four
    // characters. A three-byte attachment follows the large one, to show that reading goes on
    // after the refusal.
    const QByteArray data(5 * 1024 * 1024, 'a');
    QByteArray text = "BEGIN:VCALENDAR\r\nPRODID:-//t//EN\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:big@example.com\r\n"
                      "DTSTAMP:20200101T000000Z\r\nSUMMARY:big\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:"
                      + data.toBase64() + "\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:" + QByteArray("abc").toBase64()
                      + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto cal = ICCalendar::calendarWithUTF8(text);
    ASSERT_TRUE(cal);
    // The refusal is reported beside the result and does not turn it into a failure: the calendar
    // is returned, the issue is listed once, and the event keeps its summary and its other
    // attachment.
    ASSERT_EQ(cal->readIssues().size(), 1);
    EXPECT_EQ(cal->readIssues().first().code(), ic::AttachmentTooLarge);
    const auto &ev = cal->events.first();
    EXPECT_EQ(ev->summary->value(), QStringLiteral("big"));
    ASSERT_EQ(ev->attachments.size(), 1); // the small one stays
    EXPECT_EQ(std::dynamic_pointer_cast<ICBinaryAttachment>(ev->attachments.first())->data(), QByteArray("abc"));
    // Inline data is written with ENCODING=BASE64; three bytes give four characters.
    const QByteArray written = cal->iCalStringAsChar();
    EXPECT_TRUE(written.contains("ATTACH;VALUE=BINARY;ENCODING=BASE64:YWJj\r\n")) << written.constData();
    // One byte is the case with the most padding: "a" becomes "YQ==", while the three bytes "abc"
    // above fill "YWJj" without any. lineOf removes folding and the line end, so endsWith sees the
    // bare value.
    auto one = std::make_shared<ICBinaryAttachment>(QByteArray("a"));
    EXPECT_TRUE(lineOf(one->newIcalproperty().get()).endsWith(QStringLiteral(":YQ==")));
}

TEST(ICCalendarTest, WritingRulesForFreshObjects)
{
    // Keeps the default zone at Europe/Paris until the test ends, so that the expected texts do
    // not depend on the zone of the machine running it.
    ScopedDefaultZone pin("Europe/Paris");
    ICCalendar cal;
    // isNull asks for more than isEmpty: a calendar without components gives a null byte array,
    // which a caller can tell apart from an empty but non-null one.
    EXPECT_TRUE(cal.iCalStringAsChar().isNull()); // no component
    auto ev = std::make_shared<ICEvent>();
    ev->summary = std::make_shared<ICSummary>(QStringLiteral("Planning"));
    // 08:00 UTC is 09:00 in Paris on 1 March. The event, its exception date and both rules are
    // derived from this one instant by adding seconds.
    const km::Date start = km::Date::fromUnixTime(double(ic::unixFromCivilUTC({2021, 3, 1, 8, 0, 0})));
    ev->dateTimeStart = std::make_shared<ICDate>(start, QTimeZone("Europe/Paris"));
    ev->setDateEnd(std::make_shared<ICDate>(start.addingTimeInterval(3600), QTimeZone("Europe/Paris")));
    auto rule = ICRecurrenceRule::repeatsByWeek();
    // Thirty days on is 2021-03-31 08:00 UTC, after Paris has gone over to summer time, so the
    // local time there is 10:00 and no longer 09:00. UNTIL is expected in UTC as 20210331T080000Z,
    // so the change of offset must not move it.
    rule->setRepeatUntilDate(std::make_shared<ICDate>(start.addingTimeInterval(86400 * 30), QTimeZone("Europe/Paris")));
    ev->recurrenceRules.append(rule);
    auto ex = ICExceptionDate::exceptionDateWithDate(std::make_shared<ICDate>(start.addingTimeInterval(86400 * 7), QTimeZone("Europe/Paris")));
    // The exception date gets a TZID parameter of its own. The last line of the test checks that
    // it still means the same instant, 2021-03-08 08:00 UTC, after being written and read.
    ex->setTimeZone(std::make_shared<ICTimeZoneParameter>(QStringLiteral("Europe/Paris")));
    ev->exceptionDates.append(ex);
    cal.events.append(ev);

    auto day = std::make_shared<ICEvent>();
    day->dateTimeStart = std::make_shared<ICDate>(start, QTimeZone("Europe/Paris"), true);
    auto dayRule = ICRecurrenceRule::repeatsByWeekDays();
    // The limit is given as an instant, five days on at 08:00 UTC, although the event starts on a
    // bare date. RFC 5545 wants UNTIL to have the value type of DTSTART, so only the day may be
    // written: 20210306.
    dayRule->setRepeatUntilDate(ICDate::dateWithUTCDate(start.addingTimeInterval(86400 * 5)));
    day->recurrenceRules.append(dayRule);
    cal.events.append(day);
    cal.journals.append(std::make_shared<ICJournal>());

    const QByteArray text = cal.iCalStringAsChar();
    expectCleanForOthers(text);
    EXPECT_TRUE(text.contains("PRODID:-//Larvick Software//Almander 5//EN\r\nVERSION:2.0\r\n"));
    EXPECT_FALSE(text.contains("TRANSP:"));                   // the none value writes nothing
    EXPECT_TRUE(text.contains("BEGIN:VTIMEZONE\r\nTZID:Europe/Paris")); // built for the TZIDs used
    EXPECT_TRUE(text.contains("UNTIL=20210331T080000Z"));     // zoned start: UNTIL in UTC
    EXPECT_TRUE(text.contains("UNTIL=20210306\r\n"));          // date-only start: UNTIL a DATE
    // Neither the two events nor the journal was given a UID, so all three are supplied by the
    // writer.
    EXPECT_EQ(text.count("UID:"), 3);                         // the journal too
    // Writing is not a read-only step for the caller's objects: the event had no time stamp before
    // and holds one afterwards.
    EXPECT_TRUE(ev->dateTimeStamp);                           // filled by writing
    auto back = ICCalendar::calendarWithUTF8(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->events.first()->recurrenceRules.first()->repeatUntilDate()->date(), start.addingTimeInterval(86400 * 30));
    EXPECT_EQ(back->events.first()->exceptionDates.first()->date()->date(), start.addingTimeInterval(86400 * 7));
}

TEST(ICCalendarTest, EventReadingRules)
{
    // Has to exist before the text is read, because lines are collected only while the object
    // lives.
    LogCapture log;
    // The text goes against the usual shape on purpose: DURATION and DTEND together, SUMMARY
    // twice, an alarm without ACTION, a VTODO inside an event, and a VFREEBUSY between two events.
    // The second event shows that reading continues behind the part that is not supported.
    const QByteArray text = "BEGIN:VCALENDAR\r\nPRODID:-//t//EN\r\nVERSION:2.0\r\nX-OWN:1\r\nX-WR-CALNAME:Work\r\nBEGIN:VEVENT\r\n"
                            "UID:r@example.com\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20200101T090000Z\r\nDURATION:PT1H\r\n"
                            "DTEND:20200101T110000Z\r\nSUMMARY:one\r\nSUMMARY:two\r\nEXRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                            "EXRULE:FREQ=WEEKLY;BYDAY=TU\r\nRELATED-TO:other@example.com\r\nRRULE:FREQ=DAILY\r\nRRULE:FREQ=WEEKLY\r\n"
                            "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nBEGIN:VTODO\r\nUID:n\r\nEND:VTODO\r\nEND:VEVENT\r\n"
                            "BEGIN:VFREEBUSY\r\nUID:f\r\nEND:VFREEBUSY\r\nBEGIN:VEVENT\r\nUID:s@example.com\r\nDTSTAMP:20200101T000000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto cal = ICCalendar::calendarWithUTF8(text);
    ASSERT_TRUE(cal);
    ASSERT_EQ(cal->events.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("ICFreeBusy has not been implemented yet")));
    EXPECT_TRUE(log.contains(QStringLiteral("not an alarm! (VTODO)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown calendar x-property: X-OWN=1")));
    const auto &ev = cal->events.first();
    // DURATION:PT1H would end the event at 10:00 and DTEND says 11:00. Only one of them may remain
    // in the model, and it is the end.
    EXPECT_TRUE(ev->dateEnd());
    EXPECT_FALSE(ev->duration());
    // A repeated single-valued property keeps its last value, so "two" replaces "one". Rules are
    // lists, so both EXRULE and both RRULE lines stay.
    EXPECT_EQ(ev->summary->value(), QStringLiteral("two"));
    EXPECT_EQ(ev->exceptionRules.size(), 2);
    EXPECT_EQ(ev->recurrenceRules.size(), 2);
    // The VALARM names no ACTION and the nested VTODO is no alarm, so neither of them becomes an
    // entry.
    EXPECT_TRUE(ev->alarms.isEmpty());
    EXPECT_EQ(cal->name->value(), QStringLiteral("Work"));
    const QByteArray out = cal->iCalStringAsChar();
    EXPECT_EQ(out.count("EXRULE:"), 2);
    EXPECT_TRUE(out.contains("RELATED-TO:other@example.com\r\n"));
    EXPECT_LT(out.indexOf("X-OWN:1"), out.indexOf("X-WR-CALNAME:Work"));
    EXPECT_LT(out.indexOf("RRULE:FREQ=DAILY"), out.indexOf("RRULE:FREQ=WEEKLY\r\n"));
}

// The calendar's name: its X-WR-CALNAME in either form servers write, else the file's own product
// identifier, never the default of a new calendar.
TEST(CalendarTest, NameFromTheFileOnly)
{
    // head is the part of the calendar that varies between cases and name the result expected from
    // it.
    struct Case {
        const char *head;
        QString name; // empty: none
    };
    // In the second case the text holds "Team\, shared"; the backslash only escapes the comma and
    // must be gone from the name, and the VALUE=TEXT parameter must not hide the property. The
    // third case has no X-WR-CALNAME and falls back to the PRODID value.
    const QList<Case> cases = {
        {"PRODID:-//t//EN\r\nX-WR-CALNAME:Work\r\n", QStringLiteral("Work")},
        {"PRODID:-//t//EN\r\nX-WR-CALNAME;VALUE=TEXT:Team\\, shared\r\n", QStringLiteral("Team, shared")},
        {"PRODID:-//t//EN\r\n", QStringLiteral("-//t//EN")},
        {"", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        // The head is followed directly by BEGIN:VEVENT, so each one that holds lines must end
        // with its own CR LF.
        const QByteArray text = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + c.head
                                + "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260101T100000Z\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n";
        const auto cal = ICCalendar::calendarWithUTF8(text);
        ASSERT_TRUE(cal);
        EXPECT_EQ(cal->name ? cal->name->value() : QString(), c.name);
    }
}

} // namespace calendar_test
