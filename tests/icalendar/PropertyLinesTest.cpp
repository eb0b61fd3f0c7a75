// Property lines transcribed from RFC 5545 sections 3.3 and 3.8: each is read into the model,
// written back, and the written line is read again by libical (no error, same text on a second
// round) and by python3-icalendar.
#include "IcTestSupport.h"

#include "icalendar/ICAttachmentReader.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICCategories.h"
#include "icalendar/ICClassification.h"
#include "icalendar/ICComment.h"
#include "icalendar/ICContact.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICExceptionRule.h"
#include "icalendar/ICGeographicPosition.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICOrganizer.h"
#include "icalendar/ICPercentComplete.h"
#include "icalendar/ICPriority.h"
#include "icalendar/ICRecurrenceDate.h"
#include "icalendar/ICRecurrenceID.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICRelatedTo.h"
#include "icalendar/ICRequestStatus.h"
#include "icalendar/ICResource.h"
#include "icalendar/ICSequenceNumber.h"
#include "icalendar/ICStatus.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICTimeTransparency.h"
#include "icalendar/ICTimeZoneName.h"
#include "icalendar/ICTimeZoneOffsetFrom.h"
#include "icalendar/ICTimeZoneOffsetTo.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICURL.h"
// REPEAT is an alarm property: read it through ICRepeatCount.
#include "icalendar/ICRepeatCount.h"
#include "icalendar/ICXProperty.h"

#include <functional>

namespace property_lines_test {

using namespace ictest;

namespace {

// Reads p with the model class of its kind and writes it back.
ic::PropertyPtr roundTrip(icalproperty *p)
{
    // Takes the base class pointer, so that the result of each factory below converts to it. A
    // factory that gives no object yields a null property here, which the test reports through
    // ASSERT_TRUE(out) instead of crashing on a null call.
    auto viaProp = [](const std::shared_ptr<ICProperty> &o) { return o ? o->newIcalproperty() : nullptr; };
    // The choice rests on the kind libical gave the parsed property, not on the text of its name.
    // REPEAT has no case here; the test sends it to ICRepeatCount before it would call this
    // function.
    switch (icalproperty_isa(p)) {
    case ICAL_SUMMARY_PROPERTY: return viaProp(ICSummary::summaryWithProperty(p));
    case ICAL_DESCRIPTION_PROPERTY: return viaProp(ICDescription::descriptionWithProperty(p));
    case ICAL_COMMENT_PROPERTY: return viaProp(ICComment::commentWithProperty(p));
    case ICAL_LOCATION_PROPERTY: return viaProp(ICLocation::locationWithProperty(p));
    case ICAL_CONTACT_PROPERTY: return viaProp(ICContact::contactWithProperty(p));
    // The row with two categories expects only the first to be written:
    // CATEGORIES:APPOINTMENT,EDUCATION comes back as CATEGORIES:APPOINTMENT.
    case ICAL_CATEGORIES_PROPERTY: return viaProp(ICCategories::categoriesWithProperty(p));
    case ICAL_URL_PROPERTY: return viaProp(ICURL::urlWithProperty(p));
    case ICAL_UID_PROPERTY: return viaProp(ICUID::uidWithProperty(p));
    case ICAL_PERCENTCOMPLETE_PROPERTY: return viaProp(ICPercentComplete::percentCompleteWithProperty(p));
    case ICAL_STATUS_PROPERTY: return viaProp(ICStatus::statusWithProperty(p));
    case ICAL_PRIORITY_PROPERTY: return viaProp(ICPriority::priorityWithProperty(p));
    case ICAL_TRANSP_PROPERTY: return viaProp(ICTimeTransparency::transparencyWithProperty(p));
    case ICAL_SEQUENCE_PROPERTY: return viaProp(ICSequenceNumber::sequenceNumberWithProperty(p));
    case ICAL_CLASS_PROPERTY: return viaProp(ICClassification::classWithProperty(p));
    case ICAL_GEO_PROPERTY: return viaProp(ICGeographicPosition::positionWithProperty(p));
    // This factory gives a list of model objects. value(0) takes the first one and gives a null
    // pointer for an empty list, where operator[] would be out of range. That is why the row
    // RESOURCES:EASEL,PROJECTOR,VCR expects RESOURCES:EASEL.
    case ICAL_RESOURCES_PROPERTY: return viaProp(ICResource::resourcesWithProperty(p).value(0));
    case ICAL_RELATEDTO_PROPERTY: return viaProp(ICRelatedTo::relatedToWithProperty(p));
    // The rows expect a fixed wording for the description with a full stop at its end, and the
    // second semicolon even when no data follows: 2.0;Success is written as 2.0;Success.; while
    // the data of the longer rows comes back unchanged.
    case ICAL_REQUESTSTATUS_PROPERTY: return viaProp(ICRequestStatus::requestStatusWithProperty(p));
    // An attendee is written with CUTYPE, ROLE, PARTSTAT and RSVP spelled out even when the input
    // left them to their defaults, and with its parameters in a fixed order. So ATTENDEE;RSVP=TRUE
    // gains three parameters in front of RSVP, and a CN that came first in the input moves to the
    // end.
    case ICAL_ATTENDEE_PROPERTY: return viaProp(ICAttendee::attendeeWithProperty(p));
    case ICAL_ORGANIZER_PROPERTY: return viaProp(ICOrganizer::organizerWithProperty(p));
    // The parts of a rule come back in one fixed order, whatever the input order: UNTIL or COUNT
    // right after FREQ, then INTERVAL, then the BY parts, then WKST. For example
    // INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU becomes COUNT=10;INTERVAL=2;BYDAY=1SU,-1SU. A new row
    // whose input uses another order needs its own expected line.
    case ICAL_RRULE_PROPERTY: return viaProp(ICRecurrenceRule::ruleWithProperty(p));
    case ICAL_EXRULE_PROPERTY: return viaProp(ICExceptionRule::exceptionRuleWithProperty(p));
    // Also a list, of which only the first date or period is written back: the row with four dates
    // expects RDATE;VALUE=DATE:19970101. The VALUE parameter has to survive, or the date would be
    // read as a date with time in the second round.
    case ICAL_RDATE_PROPERTY: return viaProp(ICRecurrenceDate::recurrenceDatesWithProperty(p).value(0));
    case ICAL_EXDATE_PROPERTY: return viaProp(ICExceptionDate::exceptionDatesWithProperty(p).value(0));
    case ICAL_RECURRENCEID_PROPERTY: return viaProp(ICRecurrenceID::recurrenceIDWithProperty(p));
    // Durations come back without their zero parts, so P15DT5H0M20S becomes P15DT5H20S and
    // PT1H0M0S becomes PT1H. Weeks stay weeks: P7W is expected back as it was, not as 49 days.
    case ICAL_DURATION_PROPERTY: return viaProp(ICDuration::durationWithProperty(p));
    // The rows expect the scheme of a content id in lower case, CID: to cid:, and the parameters
    // of inline data in the order VALUE, ENCODING, FMTTYPE.
    case ICAL_ATTACH_PROPERTY: return viaProp(attachmentWithProperty(p));
    case ICAL_TZNAME_PROPERTY: return viaProp(ICTimeZoneName::timeZoneNameWithProperty(p));
    case ICAL_TZOFFSETFROM_PROPERTY: return viaProp(ICTimeZoneOffsetFrom::timeZoneOffsetFromWithProperty(p));
    case ICAL_TZOFFSETTO_PROPERTY: return viaProp(ICTimeZoneOffsetTo::timeZoneOffsetToWithProperty(p));
    // Of the parameters in the row for this kind, VALUE=URI is kept and FMTTYPE is dropped.
    case ICAL_X_PROPERTY: return viaProp(ICXProperty::xPropertyWithProperty(p));
    // An ICDate does not know which property it came from, so the read and the write method must
    // be picked as a pair. These three are built from the whole property, which lets TZID and
    // VALUE=DATE come back: DTSTART;TZID=America/New_York:19970714T133000 is expected unchanged.
    case ICAL_DTSTART_PROPERTY: return ICDate::dateWithDateStartProperty(p)->startTimeProperty();
    case ICAL_DTEND_PROPERTY: return ICDate::dateWithDateEndProperty(p)->endTimeProperty();
    case ICAL_DUE_PROPERTY: return ICDate::dateWithDateDueProperty(p)->dueDateProperty();
    // From here on only the time value is handed to the model, not the property, so parameters on
    // the line take no part in the round trip. The rows for these four kinds are all plain UTC
    // times, ending in Z.
    case ICAL_COMPLETED_PROPERTY: return ICDate::dateWithIcaltimetype(icalproperty_get_completed(p))->dateCompletedProperty();
    case ICAL_CREATED_PROPERTY: return ICDate::dateWithIcaltimetype(icalproperty_get_created(p))->dateCreatedProperty();
    case ICAL_DTSTAMP_PROPERTY: return ICDate::dateWithIcaltimetype(icalproperty_get_dtstamp(p))->dateTimeStampProperty();
    case ICAL_LASTMODIFIED_PROPERTY: return ICDate::dateWithIcaltimetype(icalproperty_get_lastmodified(p))->dateLastModifiedProperty();
    // A row of a kind without a case fails at ASSERT_TRUE(out) instead of being passed over, so a
    // new kind in the table needs a case above.
    default: return nullptr;
    }
}

// One property line and what the model is expected to write for it. The strings hold unfolded
// lines without a line end, and a doubled backslash in the source is the single backslash of an
// iCalendar escape, as in \n or \, within a text value.
struct Row {
    // Used only in the trace of a failure; nothing is chosen by it.
    const char *section;
    const char *in;
    const char *out; // expected written line; nullptr: the input line itself
};

// clang-format off
const Row kRows[] = {
    {"3.3.1", "ATTACH;FMTTYPE=image/vnd.microsoft.icon;ENCODING=BASE64;VALUE=BINARY:AAABAAEAEBEQAAEABAAoAQAAFgAAACgAAAAQAAAAIAAAAAEABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAAAAAgIAAAICAgADAwMAA////AAAAAAAAAAAAAAAAAAAAAA==",
     "ATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=image/vnd.microsoft.icon:AAABAAEAEBEQAAEABAAoAQAAFgAAACgAAAAQAAAAIAAAAAEABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAAAAAgIAAAICAgADAwMAA////AAAAAAAAAAAAAAAAAAAAAA=="},
    {"3.3.2", "ATTENDEE;RSVP=TRUE:mailto:jsmith@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:jsmith@example.com"},
    {"3.3.3", "ATTENDEE:mailto:jane_doe@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=FALSE:mailto:jane_doe@example.com"},
    {"3.3.4", "DTSTART;VALUE=DATE:19970714", nullptr},
    {"3.3.5", "DTSTART:19970714T133000", nullptr},
    {"3.3.5", "DTSTART:19970714T173000Z", nullptr},
    {"3.3.5", "DTSTART;TZID=America/New_York:19970714T133000", nullptr},
    {"3.3.6", "DURATION:P15DT5H0M20S", "DURATION:P15DT5H20S"},
    {"3.3.6", "DURATION:P7W", nullptr},
    {"3.3.8", "PERCENT-COMPLETE:39", nullptr},
    {"3.3.9", "RDATE;VALUE=PERIOD:19970101T180000Z/19970102T070000Z", nullptr},
    {"3.3.9", "RDATE;VALUE=PERIOD:19970101T180000Z/PT5H30M", nullptr},
    {"3.3.10", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", nullptr},
    {"3.3.10", "RRULE:FREQ=YEARLY;INTERVAL=2;BYMINUTE=30;BYHOUR=8,9;BYDAY=SU;BYMONTH=1", nullptr},
    {"3.3.11", "DESCRIPTION:Project XYZ Final Review\\nConference Room - 3B\\nCome Prepared.", nullptr},
    {"3.3.13", "URL:http://example.com/pub/calendars/jsmith/mytime.ics", nullptr},
    {"3.3.14", "TZOFFSETFROM:-0500", nullptr},
    {"3.3.14", "TZOFFSETTO:+0100", nullptr},
    {"3.8.1.1", "ATTACH:CID:jsmith.part3.960817T083000.xyzMail@example.com", "ATTACH:cid:jsmith.part3.960817T083000.xyzMail@example.com"},
    {"3.8.1.1", "ATTACH;FMTTYPE=application/postscript:ftp://example.com/pub/reports/r-960812.ps", nullptr},
    {"3.8.1.2", "CATEGORIES:APPOINTMENT,EDUCATION", "CATEGORIES:APPOINTMENT"},
    {"3.8.1.2", "CATEGORIES:MEETING", nullptr},
    {"3.8.1.3", "CLASS:PUBLIC", nullptr},
    {"3.8.1.4", "COMMENT:The meeting really needs to include both ourselves and the customer. We can't hold this meeting without them. As a matter of fact\\, the venue for the meeting ought to be at their site. - - So do you think we can arrange that?", nullptr},
    {"3.8.1.5", "DESCRIPTION:Meeting to provide technical review for \"Phoenix\" design.\\nHappy Face Conference Room. Phoenix design team MUST attend this meeting.\\nRSVP to team leader.", nullptr},
    {"3.8.1.6", "GEO:37.386013;-122.082932", nullptr},
    {"3.8.1.7", "LOCATION:Conference Room - F123\\, Bldg. 002", nullptr},
    {"3.8.1.7", "LOCATION;ALTREP=\"http://xyzcorp.com/conf-rooms/f123.vcf\":Conference Room - F123\\, Bldg. 002", nullptr},
    {"3.8.1.9", "PRIORITY:1", nullptr},
    {"3.8.1.9", "PRIORITY:0", nullptr},
    {"3.8.1.10", "RESOURCES:EASEL,PROJECTOR,VCR", "RESOURCES:EASEL"},
    {"3.8.1.10", "RESOURCES;LANGUAGE=fr:Nettoyeur haute pression", nullptr},
    {"3.8.1.11", "STATUS:TENTATIVE", nullptr},
    {"3.8.1.11", "STATUS:NEEDS-ACTION", nullptr},
    {"3.8.1.11", "STATUS:DRAFT", nullptr},
    {"3.8.1.12", "SUMMARY:Department Party", nullptr},
    {"3.8.2.1", "COMPLETED:19960401T150000Z", nullptr},
    {"3.8.2.2", "DTEND:19960401T150000Z", nullptr},
    {"3.8.2.2", "DTEND;VALUE=DATE:19980704", nullptr},
    {"3.8.2.3", "DUE:19980430T000000Z", nullptr},
    {"3.8.2.4", "DTSTART:19980118T073000Z", nullptr},
    {"3.8.2.5", "DURATION:PT1H0M0S", "DURATION:PT1H"},
    {"3.8.2.5", "DURATION:PT15M", nullptr},
    {"3.8.2.7", "TRANSP:TRANSPARENT", nullptr},
    {"3.8.2.7", "TRANSP:OPAQUE", nullptr},
    {"3.8.3.2", "TZNAME:EST", nullptr},
    {"3.8.3.2", "TZNAME;LANGUAGE=fr-CA:HNE", nullptr},
    {"3.8.3.3", "TZOFFSETFROM:+1345", nullptr},
    {"3.8.3.4", "TZOFFSETTO:-0400", nullptr},
    {"3.8.4.1", "ATTENDEE;MEMBER=\"mailto:DEV-GROUP@example.com\":mailto:joecool@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;MEMBER=\"mailto:DEV-GROUP@example.com\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=FALSE:mailto:joecool@example.com"},
    {"3.8.4.1", "ATTENDEE;DELEGATED-FROM=\"mailto:immud@example.com\":mailto:ildoit@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=FALSE;DELEGATED-FROM=\"mailto:immud@example.com\":mailto:ildoit@example.com"},
    {"3.8.4.1", "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=TENTATIVE;CN=Henry Cabot:mailto:hcabot@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=TENTATIVE;RSVP=FALSE;CN=Henry Cabot:mailto:hcabot@example.com"},
    {"3.8.4.1", "ATTENDEE;ROLE=NON-PARTICIPANT;PARTSTAT=DELEGATED;DELEGATED-TO=\"mailto:hcabot@example.com\";CN=The Big Cheese:mailto:iamboss@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=NON-PARTICIPANT;PARTSTAT=DELEGATED;RSVP=FALSE;DELEGATED-TO=\"mailto:hcabot@example.com\";CN=The Big Cheese:mailto:iamboss@example.com"},
    {"3.8.4.1", "ATTENDEE;CN=John Smith;DIR=\"ldap://example.com:6666/o=ABC%20Industries,c=US??\?(cn=Jim%20Dolittle)\":mailto:jimdo@example.com", ""},
    {"3.8.4.1", "ATTENDEE;SENT-BY=\"mailto:jan_doe@example.com\";CN=John Smith:mailto:jsmith@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=FALSE;SENT-BY=\"mailto:jan_doe@example.com\";CN=John Smith:mailto:jsmith@example.com"},
    {"5546", "ATTENDEE;PARTSTAT=IN-PROCESS:mailto:worker@example.com",
     "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=IN-PROCESS;RSVP=FALSE:mailto:worker@example.com"},
    {"3.8.4.2", "CONTACT:Jim Dolittle\\, ABC Industries\\, +1-919-555-1234", nullptr},
    {"3.8.4.2", "CONTACT;ALTREP=\"http://example.com/pdi/jdoe.vcf\":Jim Dolittle\\, ABC Industries\\, +1-919-555-1234", nullptr},
    {"3.8.4.3", "ORGANIZER;CN=John Smith:mailto:jsmith@example.com", nullptr},
    {"3.8.4.3", "ORGANIZER;SENT-BY=\"mailto:jane_doe@example.com\":mailto:jsmith@example.com", nullptr},
    {"3.8.4.4", "RECURRENCE-ID;VALUE=DATE:19960401", "RECURRENCE-ID;VALUE=DATE:19960401"},
    {"3.8.4.4", "RECURRENCE-ID;RANGE=THISANDFUTURE:19960120T120000Z", nullptr},
    {"3.8.4.5", "RELATED-TO:jsmith.part7.19960817T083000.xyzMail@example.com", nullptr},
    {"3.8.4.6", "URL:http://example.com/pub/calendars/jsmith/mytime.ics", nullptr},
    {"3.8.4.7", "UID:19960401T080045Z-4000F192713-0052@example.com", nullptr},
    {"3.8.5.1", "EXDATE:19960402T010000Z,19960403T010000Z,19960404T010000Z", "EXDATE:19960402T010000Z"},
    {"3.8.5.2", "RDATE:19970714T123000Z", nullptr},
    {"3.8.5.2", "RDATE;TZID=America/New_York:19970714T083000", nullptr},
    {"3.8.5.2", "RDATE;VALUE=DATE:19970101,19970120,19970217,19970421", "RDATE;VALUE=DATE:19970101"},
    {"3.8.5.3", "RRULE:FREQ=DAILY;COUNT=10", nullptr},
    {"3.8.5.3", "RRULE:FREQ=DAILY;UNTIL=19971224T000000Z", nullptr},
    {"3.8.5.3", "RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=SU", nullptr},
    {"3.8.5.3", "RRULE:FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
     "RRULE:FREQ=WEEKLY;UNTIL=19971007T000000Z;BYDAY=TU,TH;WKST=SU"},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=1FR", nullptr},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
     "RRULE:FREQ=MONTHLY;COUNT=10;INTERVAL=2;BYDAY=1SU,-1SU"},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", nullptr},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;BYMONTHDAY=-3", nullptr},
    {"3.8.5.3", "RRULE:FREQ=YEARLY;COUNT=10;INTERVAL=3;BYYEARDAY=1,100,200", nullptr},
    {"3.8.5.3", "RRULE:FREQ=YEARLY;BYDAY=20MO", nullptr},
    {"3.8.5.3", "RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO",
     "RRULE:FREQ=YEARLY;BYDAY=MO;BYWEEKNO=20"},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", nullptr},
    {"3.8.5.3", "RRULE:FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8",
     "RRULE:FREQ=YEARLY;INTERVAL=4;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8;BYMONTH=11"},
    {"3.8.5.3", "RRULE:FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", nullptr},
    {"3.8.5.3", "RRULE:FREQ=HOURLY;UNTIL=19970902T170000Z;INTERVAL=3", nullptr},
    {"3.8.5.3", "RRULE:FREQ=MINUTELY;INTERVAL=15;COUNT=6",
     "RRULE:FREQ=MINUTELY;COUNT=6;INTERVAL=15"},
    {"3.8.5.3", "RRULE:FREQ=DAILY;BYMINUTE=0,20,40;BYHOUR=9,10,11,12,13,14,15,16", nullptr},
    {"3.8.6.2", "REPEAT:4", nullptr},
    {"3.8.7.1", "CREATED:19980118T230000Z", nullptr},
    {"3.8.7.2", "DTSTAMP:19971210T080000Z", nullptr},
    {"3.8.7.3", "LAST-MODIFIED:19960817T133000Z", nullptr},
    {"3.8.7.4", "SEQUENCE:2", nullptr},
    {"3.8.8.2", "X-ABC-MMSUBJ;VALUE=URI;FMTTYPE=audio/basic:http://www.example.org/mysubj.au",
     "X-ABC-MMSUBJ;VALUE=URI:http://www.example.org/mysubj.au"},
    {"3.8.8.3", "REQUEST-STATUS:2.0;Success", "REQUEST-STATUS:2.0;Success.;"},
    {"3.8.8.3", "REQUEST-STATUS:3.1;Invalid property value;DTSTART:96-Apr-01", "REQUEST-STATUS:3.1;Invalid property value.;DTSTART:96-Apr-01"},
    {"3.8.8.3", "REQUEST-STATUS:3.7;Invalid calendar user;ATTENDEE:mailto:jsmith@example.com", "REQUEST-STATUS:3.7;Invalid Calendar User.;ATTENDEE:mailto:jsmith@example.com"},
};
// clang-format on

} // namespace

class PropertyLines : public ::testing::TestWithParam<QByteArray> {};

// Takes each row through two rounds in each zone: parse, model, written line, then the same again
// from the written line. The lines are also gathered into one calendar, which python reads once at
// the end. An ASSERT that fails inside the loops returns from the whole test, so later rows and
// zones are not tried, while a failed EXPECT lets them go on.
TEST(PropertyLinesTable, ReadWriteAndReReadUnderSeveralZones)
{
    // The expected lines do not depend on the zone, so a time that wrongly passes through the
    // local zone shows up as a changed line. The floating DTSTART:19970714T133000 must come back
    // the same under UTC and under Lord Howe, whose daylight shift is only half an hour.
    for (const QByteArray zone : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"}) {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before any row is read.
        ScopedDefaultZone pin(zone);
        // Started afresh for each zone, so the text handed to python holds the lines of one zone
        // only.
        QByteArray all = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
        int written = 0;
        for (const Row &row : kRows) {
            // Adds section, input line and zone to the message of each failure in this pass of the
            // loop. Without it the checks that print nothing themselves, such as
            // ASSERT_TRUE(in.property), would not tell which row failed.
            SCOPED_TRACE(std::string(row.section) + " " + row.in + " in " + zone.constData());
            ParsedLine in = parseLine(QString::fromUtf8(row.in));
            ASSERT_TRUE(in.property);
            // A property can be there although the parser complained about part of the line, so
            // both are checked. With the input known to be read without errors, an error in the
            // second parse below belongs to the line we wrote.
            ASSERT_EQ(in.errors, 0);
            // REPEAT is split off here because roundTrip has no case for it and would give null.
            ic::PropertyPtr out = icalproperty_isa(in.property) == ICAL_REPEAT_PROPERTY
                                      ? ICRepeatCount::repeatCountWithProperty(in.property)->newIcalproperty()
                                      : roundTrip(in.property);
            ASSERT_TRUE(out);
            const QString line = lineOf(out.get());
            // The expected column has three meanings. A text must be matched exactly, as with
            // DURATION:PT1H for DURATION:PT1H0M0S. A null pointer means the input itself must come
            // back. An empty string fails both conditions, so for that row, the attendee with a
            // DIR parameter, the written line is not compared with anything fixed and only the
            // checks below apply. The null test has to come before *row.out is read.
            if (row.out && *row.out) {
                EXPECT_EQ(line, QString::fromUtf8(row.out));
            } else if (!row.out) {
                EXPECT_EQ(line, QString::fromUtf8(row.in));
            }
            // libical reads our line without error, and a second round gives the same text.
            ParsedLine again = parseLine(line);
            // Stops here on a line libical cannot read at all, since the next steps use the
            // property.
            ASSERT_TRUE(again.property);
            EXPECT_EQ(again.errors, 0) << line.toStdString();
            // The second round starts from our own line, not from the row, and has to make the
            // same choice for REPEAT as the first.
            ic::PropertyPtr second = icalproperty_isa(again.property) == ICAL_REPEAT_PROPERTY
                                         ? ICRepeatCount::repeatCountWithProperty(again.property)->newIcalproperty()
                                         : roundTrip(again.property);
            ASSERT_TRUE(second);
            EXPECT_EQ(lineOf(second.get()), line);
            // Each line gets an event of its own, even kinds that belong in an alarm or a time
            // zone. That way kinds allowed only once per component do not meet, and the counts
            // below stay simple. The property text has to bring its own line end, since END:VEVENT
            // follows directly.
            all += "BEGIN:VEVENT\r\n" + ic::propertyText(out.get()) + "END:VEVENT\r\n";
            // Reached only when the ASSERTs of this row have passed, so it counts exactly the
            // events put into the text.
            ++written;
        }
        all += "END:VCALENDAR\r\n";
        // The checks on each row have run for this zone by now; only the python step is skipped.
        if (zone != "Europe/Paris")
            continue; // the independent reader sees the same text in every zone
        QString err;
        const QStringList py = pythonReadComponent(all, &err);
        // Checked before the counts, so that a reader that failed is reported with its own message
        // and not as a wrong number of lines.
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
        // One component marker and one property per written line.
        EXPECT_EQ(py.filter(QStringLiteral("#VEVENT")).size(), written);
        // Catches what the marker count cannot: a property that python dropped, or split in two,
        // leaves the number of events right but changes the total. Three written lines must give
        // three markers and three properties, six entries in all. This also relies on the list
        // leaving out the calendar's own VERSION and PRODID.
        EXPECT_EQ(py.size(), 2 * written) << py.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace property_lines_test
