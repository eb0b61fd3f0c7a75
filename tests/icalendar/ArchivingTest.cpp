// Keyed archiving of the model: round trips through the CBOR coder, the archive keys, refusals.
#include "IcTestSupport.h"

#include "icalendar/ICAlarm.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICDurationValue.h"
#include "icalendar/ICEvent.h"
#include "icalendar/ICPeriodOfTime.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICRepeatCount.h"
#include "icalendar/ICRole.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICTimeZone.h"
#include "icalendar/ICTimeZoneSubcomponent.h"
#include "icalendar/ICToDo.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICXParameter.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QCborMap>
#include <QCborValue>

using namespace ictest;

namespace {

// One calendar with a time zone, an event, a to-do and a journal, the event carrying many kinds of
// property. The round-trip test counts on details of it: the event has DURATION and no DTEND, its
// DISPLAY alarm comes before the AUDIO one, and the zone has a single DAYLIGHT part. A doubled
// backslash is one backslash in the calendar text, where it escapes a comma.
const char kRichCalendar[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Example//Archive test//EN\r\n"
    "METHOD:REQUEST\r\n"
    "X-WR-CALNAME:Work\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Europe/Paris\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "TZNAME:CET\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "DTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\n"
    "END:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:archive-1@example.com\r\n"
    "DTSTAMP:20200301T100000Z\r\n"
    "CREATED:20200301T090000Z\r\n"
    "LAST-MODIFIED:20200302T090000Z\r\n"
    "DTSTART;TZID=Europe/Paris:20200315T093000\r\n"
    "DURATION:PT1H30M\r\n"
    "SUMMARY;LANGUAGE=en:Planning\r\n"
    "DESCRIPTION;X-NOTE=kept:Quarterly planning\\, all teams\r\n"
    "LOCATION:Room 4\r\n"
    "GEO:48.85;2.35\r\n"
    "CLASS:PRIVATE\r\n"
    "PRIORITY:2\r\n"
    "SEQUENCE:3\r\n"
    "STATUS:CONFIRMED\r\n"
    "TRANSP:TRANSPARENT\r\n"
    "URL:https://example.com/e/1\r\n"
    "CATEGORIES:work,planning\r\n"
    "COMMENT:bring slides\r\n"
    "CONTACT:Jim Dolittle\\, +1-919-555-1234\r\n"
    "REQUEST-STATUS:2.0;Success\r\n"
    "RESOURCES:PROJECTOR\r\n"
    "ORGANIZER;CN=Jane Doe;SENT-BY=\"mailto:boss@example.com\":mailto:jane@example.com\r\n"
    "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=TENTATIVE;RSVP=TRUE;CN=Bob:mailto:bob@example.com\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE\r\n"
    "EXDATE;TZID=Europe/Paris:20200318T093000\r\n"
    "RDATE;VALUE=PERIOD:20200401T090000Z/PT2H\r\n"
    "ATTACH:https://example.com/agenda.pdf\r\n"
    "ATTACH;ENCODING=BASE64;VALUE=BINARY:SGVsbG8=\r\n"
    "X-KM-EVENT-COLOR;X-P=1:blue\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Soon\r\n"
    "TRIGGER:-PT15M\r\n"
    "REPEAT:2\r\n"
    "DURATION:PT5M\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:AUDIO\r\n"
    "TRIGGER;VALUE=DATE-TIME:20200315T080000Z\r\n"
    "ATTACH:https://example.com/ding.aud\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "UID:archive-2@example.com\r\n"
    "DTSTAMP:20200301T100000Z\r\n"
    "DUE;VALUE=DATE:20200320\r\n"
    "PERCENT-COMPLETE:40\r\n"
    "SUMMARY:Slides\r\n"
    "END:VTODO\r\n"
    "BEGIN:VJOURNAL\r\n"
    "UID:archive-3@example.com\r\n"
    "DTSTAMP:20200301T100000Z\r\n"
    "DESCRIPTION:Notes\r\n"
    "END:VJOURNAL\r\n"
    "END:VCALENDAR\r\n";

// Archives an object and reads it back as T. The checks inside are EXPECTs because ASSERT can't be
// used in a function that returns a value, so the result may be null and the caller has to test it
// before going on. If an error pointer is given, it receives the state after the second step.
template <class T>
std::shared_ptr<T> roundTrip(const ICObject &o, km::Error *error = nullptr)
{
    km::Error err;
    const QByteArray data = ic::archivedData(o, &err);
    EXPECT_FALSE(data.isEmpty()) << err.localizedDescription().toStdString();
    auto back = ic::unarchivedObjectOfClass<T>(data, &err);
    if (error)
        *error = err;
    EXPECT_TRUE(back) << err.localizedDescription().toStdString();
    return back;
}

// The keys of the root object of an archive.
QStringList rootKeys(const QByteArray &archive)
{
    // The archive is a tagged map whose "$root" entry is again a tagged map. Each step yields an
    // empty value when the data has another shape, so a broken or empty archive ends as an empty
    // key list and fails in the comparison instead of crashing.
    const QCborMap root = QCborValue::fromCbor(archive).taggedValue().toMap().value(QStringLiteral("$root")).taggedValue().toMap();
    QStringList keys;
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key().toString() != QLatin1String("$c"))
            keys.append(it.key().toString());
    // Sorted, so that the order in which a class writes its fields plays no part.
    keys.sort();
    return keys;
}

// An archive written by hand: the class name and keys it is given.
class HandMade : public km::Codable {
public:
    // The callback writes the fields when the object is encoded and may write none at all. It must
    // not be empty, since calling an empty std::function throws.
    HandMade(QString cls, std::function<void(km::KeyedArchiver &)> keys) : m_cls(std::move(cls)), m_keys(std::move(keys)) {}
    // This name is what the archive records, so the decoder takes the data for an object of the
    // named model class. That makes it possible to build archives with fields missing, or with
    // values of the wrong type.
    QString archiveClassName() const override { return m_cls; }
    void encodeWithCoder(km::KeyedArchiver &c) const override { m_keys(c); }

private:
    QString m_cls;
    std::function<void(km::KeyedArchiver &)> m_keys;
};

} // namespace

TEST(ICArchivingTest, PropertiesOfOtherProgramsSurviveTheArchive)
{
    LogCapture quiet;
    auto cal = ICCalendar::calendarWithUTF8(readData(QStringLiteral("carried-through.ics")));
    ASSERT_TRUE(cal);
    // The text to compare with is what the model writes, not the file itself, so differences in
    // layout between the file and the writer don't count.
    const QByteArray before = cal->iCalStringAsChar();
    // Without these two properties in the written text the comparison below would pass and prove
    // nothing about them.
    ASSERT_TRUE(before.contains("CONFERENCE;") && before.contains("RELATED-TO;")) << before.constData();
    auto back = roundTrip<ICCalendar>(*cal);
    ASSERT_TRUE(back);
    EXPECT_EQ(QString::fromUtf8(back->iCalStringAsChar()), QString::fromUtf8(before));
}

TEST(ICArchivingTest, WholeCalendarRoundTripsToTheSameText)
{
    // The default zone differs from the calendar's Europe/Paris on purpose of the hour check
    // below: 09:30 in Paris on that day is 04:30 in New York, so a start time shifted to the local
    // zone can't pass as 9.
    ScopedDefaultZone pin("America/New_York");
    auto cal = ICCalendar::calendarWithUTF8(QByteArray(kRichCalendar));
    ASSERT_TRUE(cal);
    ASSERT_EQ(cal->events.size(), 1);
    const QByteArray before = cal->iCalStringAsChar();

    auto back = roundTrip<ICCalendar>(*cal);
    ASSERT_TRUE(back);
    EXPECT_EQ(QString::fromUtf8(back->iCalStringAsChar()), QString::fromUtf8(before));
    ASSERT_EQ(back->events.size(), 1);
    const ICEvent &ev = *back->events[0];
    EXPECT_EQ(ev.uniqueIdentifier->uidString(), QStringLiteral("archive-1@example.com"));
    EXPECT_EQ(ev.dateTimeStart->dateTime().hour, 9);
    // The calendar gives a duration instead of an end, and the archive must keep it that way
    // rather than turn one into the other. PT1H30M is 3600 + 1800 = 5400 seconds.
    EXPECT_FALSE(ev.dateEnd());
    ASSERT_TRUE(ev.duration());
    EXPECT_EQ(ev.duration()->valueAsSeconds(), 5400);
    ASSERT_EQ(ev.alarms.size(), 2);
    // The list holds pointers to the base class, so the archive has to bring back the concrete
    // class of each alarm, in the old order.
    EXPECT_TRUE(std::dynamic_pointer_cast<ICAlarmDisplay>(ev.alarms[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICAlarmAudio>(ev.alarms[1]));
    // The calendar text gives the alarms no identifier, so the value to expect comes from the
    // calendar that was archived.
    EXPECT_EQ(ev.alarms[0]->alarmUID(), cal->events[0]->alarms[0]->alarmUID());
    ASSERT_EQ(back->toDos.size(), 1);
    ASSERT_EQ(back->journals.size(), 1);
    ASSERT_EQ(back->timeZoneComponents.size(), 1);
    EXPECT_EQ(back->timeZoneComponents[0]->daylightSavingsTimeComponents().size(), 1);
    EXPECT_FALSE(back->timeZoneComponents[0]->daylightSavingsTimeComponents()[0]->isStandardTime());
    // What the archive gave back is still read by libical.
    ic::ComponentPtr c(icalcomponent_new_from_string(back->iCalStringAsChar().constData()));
    ASSERT_TRUE(c);
    EXPECT_EQ(ic::countParseErrors(c.get()), 0);
}

TEST(ICArchivingTest, ArchiveKeys)
{
    auto rule = std::make_shared<ICRecurrenceRule>(ICAL_WEEKLY_RECURRENCE);
    ICRepeatCount repeat(3);
    // The parameter is set so that the "xparameter" key is written as well.
    repeat.setXParameter(ICXParameter::parameterWithNameAndValue(QStringLiteral("X-A"), QStringLiteral("1")));
    // The zone is a libical pointer here; in the archive it appears under a "timezone_tzid" key.
    ICDate date(ICTimeValue{2020, 3, 15, 9, 30, 0, 1, 0, 0, icaltimezone_get_utc_timezone()});
    ICEvent event;
    // The pointers are borrowed; the objects are locals declared above the table and outlive it.
    struct Case {
        const ICObject *object;
        QStringList keys;
    };
    const Case cases[] = {
        {&repeat, {"count", "xparameter"}},
        {&date, {"dateTime.day", "dateTime.hour", "dateTime.is_date", "dateTime.is_daylight", "dateTime.is_utc",
                 "dateTime.minute", "dateTime.month", "dateTime.second", "dateTime.timezone_tzid", "dateTime.year"}},
        // A fresh rule writes its empty lists as empty arrays.
        {rule.get(), {"count", "dayWeekStarts", "frequency", "interval", "nthOccurrences", "repeatsOnHours", "repeatsOnMinutes",
                      "repeatsOnMonthDays", "repeatsOnMonths", "repeatsOnSeconds", "repeatsOnSetPosition",
                      "repeatsOnWeekDays", "repeatsOnWeekNumbers", "repeatsOnYearDays"}},
        // Lists always, single fields only when set (a fresh event has its UID and TRANSP).
        {&event, {"alarms", "attachments", "attendees", "categories", "comments", "contacts", "exceptionDates",
                  "exceptionRules", "recurrenceDates", "recurrenceRules", "requestStatuses", "resources",
                  "timeTransparency", "uniqueIdentifier", "xProperties"}},
    };
    // The lists must be equal, so an additional key fails just as a missing or renamed one does.
    // Adding a field to one of these classes means adding its key here.
    for (const Case &c : cases) {
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(rootKeys(ic::archivedData(*c.object)), expected) << c.object->archiveClassName().toStdString();
    }
}

TEST(ICArchivingTest, DecodingMakesNoDefaults)
{
    // No fresh UID, no alarm identifier, no product or version: only what the archive holds.
    ICEvent event;
    // A fresh event has a UID. It is taken away before archiving, so any UID found afterwards
    // could only have been made while decoding.
    event.uniqueIdentifier.reset();
    auto alarm = std::make_shared<ICAlarmDisplay>();
    // Emptied for the same reason: a property found on the decoded alarm would be one that
    // decoding put there.
    alarm->xProperties().clear();
    event.alarms.append(alarm);
    auto back = roundTrip<ICEvent>(event);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->uniqueIdentifier);
    ASSERT_EQ(back->alarms.size(), 1);
    EXPECT_TRUE(back->alarms[0]->xProperties().isEmpty());

    // An archive that names the class and holds no fields at all. It must still decode, into a
    // calendar with nothing filled in.
    const QByteArray bare = km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICCalendar"), [](km::KeyedArchiver &) {}));
    auto cal = ic::unarchivedObjectOfClass<ICCalendar>(bare);
    ASSERT_TRUE(cal);
    // isNull is stricter than isEmpty: the strings must not have been set, not even to an empty
    // text.
    EXPECT_TRUE(cal->productID.isNull());
    EXPECT_TRUE(cal->version.isNull());
    EXPECT_FALSE(cal->dateCreated());
    EXPECT_EQ(cal->method, 0);

    EXPECT_EQ(roundTrip<ICRole>(*ICRole::chairRole())->role(), QStringLiteral("ICAL_ROLE_CHAIR"));
    // The period is given as start and duration; its text must come back in the same form as
    // before the archive.
    auto period = ICPeriodOfTime::periodWithString(QStringLiteral("19970101T180000Z/PT5H30M"));
    auto periodBack = roundTrip<ICPeriodOfTime>(*period);
    EXPECT_EQ(periodBack->iCalString(), period->iCalString());
    // Minus 90 seconds is a minute and a half backwards; the sign has to survive along with the
    // amount.
    auto negative = ICDurationValue::durationFromInt(-90);
    EXPECT_EQ(roundTrip<ICDurationValue>(*negative)->totalSeconds(), -90);
}

TEST(ICArchivingTest, WrongClassesAndKindsAreRefused)
{
    ICToDo todo;
    const QByteArray todoArchive = ic::archivedData(todo);
    ASSERT_FALSE(todoArchive.isEmpty());
    EXPECT_TRUE(ic::unarchivedObjectOfClass<ICToDo>(todoArchive));
    // Asking for a base class accepts an archive of a derived one. The same bytes are refused in
    // the first case below, where an event is asked for.
    EXPECT_TRUE(ic::unarchivedObjectOfClass<ICComponentCommon>(todoArchive));

    const QStringList events = ic::archivedClassesOf<ICEvent>();
    struct Case {
        const char *what;
        QByteArray archive;
        QStringList allowed;
        int code;
    };
    // Two codes are told apart. ClassNotAllowedError means that something of a class not permitted
    // at that place was found, WrongKindError that the value has the wrong shape. The text "2020"
    // as the year is of the second sort: it is not converted to a number.
    const Case cases[] = {
        {"a to-do where an event is asked for", todoArchive, events, km::KeyedUnarchiver::ClassNotAllowedError},
        {"a location as the summary",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICEvent"),
                                                  [](km::KeyedArchiver &c) {
                                                      // The root class is one of those asked for, so the
                                                      // refusal has to come from the object under
                                                      // "summary".
                                                      c.encodeObject(km::CodablePtr(std::make_shared<ICLocation>(QStringLiteral("x"))),
                                                                     QStringLiteral("summary"));
                                                  })),
         events, km::KeyedUnarchiver::ClassNotAllowedError},
        {"an unknown class among the attendees",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICEvent"),
                                                  [](km::KeyedArchiver &c) {
                                                      // The stranger sits inside a list, so the check has
                                                      // to reach the elements and not just the list.
                                                      auto stranger = std::make_shared<HandMade>(QStringLiteral("NSTask"),
                                                                                                 [](km::KeyedArchiver &) {});
                                                      c.encodeObject(QVariant(QVariantList{QVariant::fromValue(km::CodablePtr(stranger))}),
                                                                     QStringLiteral("attendees"));
                                                  })),
         events, km::KeyedUnarchiver::ClassNotAllowedError},
        {"a text where a list belongs",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICEvent"),
                                                  [](km::KeyedArchiver &c) { c.encodeString(QStringLiteral("x"), QStringLiteral("alarms")); })),
         events, km::KeyedUnarchiver::ClassNotAllowedError},
        {"a single object where a list belongs",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICEvent"),
                                                  [](km::KeyedArchiver &c) {
                                                      // The class would be right for an element of this
                                                      // list, but it stands there without the list, hence
                                                      // WrongKindError and not the code of the text case
                                                      // above.
                                                      c.encodeObject(km::CodablePtr(std::make_shared<ICAlarmDisplay>()), QStringLiteral("alarms"));
                                                  })),
         events, km::KeyedUnarchiver::WrongKindError},
        {"a text as the year",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICDate"),
                                                  [](km::KeyedArchiver &c) { c.encodeString(QStringLiteral("2020"), QStringLiteral("dateTime.year")); })),
         {QStringLiteral("ICDate")}, km::KeyedUnarchiver::WrongKindError},
        {"a duration of five fields",
         km::KeyedArchiver::archivedData(HandMade(QStringLiteral("ICDurationValue"),
                                                  [](km::KeyedArchiver &c) {
                                                      // The elements are plain numbers; it is their count
                                                      // that doesn't fit, and the list is refused instead
                                                      // of being read in part.
                                                      c.encodeObject(QVariant(QVariantList{0, 1, 2, 3, 4}), QStringLiteral("duration"));
                                                  })),
         {QStringLiteral("ICDurationValue")}, km::KeyedUnarchiver::WrongKindError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so an error left by one case can't satisfy the checks of the
        // next.
        km::Error error;
        const auto obj = ic::unarchivedObject(c.archive, c.allowed, &error);
        EXPECT_FALSE(obj);
        EXPECT_EQ(error.domain(), km::KeyedUnarchiver::kErrorDomain);
        EXPECT_EQ(error.code(), c.code) << error.localizedDescription().toStdString();
    }

    // A class that does not archive gives a clear error, not an empty object.
    km::Error error;
    // Empty bytes are the sign of failure, the same one roundTrip looks for, and the error carries
    // the reason.
    EXPECT_TRUE(ic::archivedData(ICFreeBusy(), &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}
