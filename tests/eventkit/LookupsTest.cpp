// System objects by item identifier (repeating instances, calendars found again by title and
// source), the source title and participant address additions, and the identifier comparators.
#include "EventItems.h"
#include "EventKitFixture.h"

#include "eventkit/EKCalendarXPlatAdditions.h"
#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKIdentifierComparators.h"
#include "eventkit/EKParticipantEmailAddress.h"
#include "eventkit/KMCalEventEK.h"
#include "model/KMCalTask.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>

namespace km::eventkit::test {
namespace {

using km::syscal::EKCalendarPtr;
using km::syscal::EKEventPtr;

// The identifier a snapshot of the event carries.
AlmanderID identifierOf(const km::syscal::EKEvent &event)
{
    // The calendar and its source are read without a null check, so the event must belong to a
    // calendar that has a source.
    km::store::EventKitEventKeys keys;
    keys.safeExternalCalendarIdentifier = safeExternalCalendarIdentifier(event);
    keys.sourceType = event.calendar()->source()->sourceType();
    keys.calendarIdentifier = event.calendar()->calendarIdentifier();
    keys.hasRecurrenceRules = event.hasRecurrenceRules();
    keys.startDate = event.startDate();
    return AlmanderID::AlmanderIDFromEKEvent(keys);
}

// Stands in for an identifier saved earlier: the id, title and source are free to disagree, which
// lets the tests pair a dead id with a living title and source.
AlmanderID calendarIdentifier(const QString &id, const QString &title, const QString &sourceID)
{
    AlmanderID identifier = AlmanderID::AlmanderIDFromEKCalendar({id, 0, sourceID, title});
    // The type decides which kind of object ekObjectForAlmanderID looks for. A calendar lookup
    // needs this name; the plain "EKCalendar" gives nothing, as the first test shows.
    identifier.setObjectType(QStringLiteral("KMCalCalendarEK"));
    return identifier;
}

// Adds a search by title and source type, because one test holds two calendars with the same
// title.
class LookupsTest : public EventKitFixture {
protected:
    // Gives the first match, or null if there is none, so callers assert the result before using
    // it. The controller must be started first.
    EKCalendarPtr calendarTitled(const QString &title, int sourceType) const
    {
        for (const EKCalendarPtr &c : controller->allEventEKCalendars())
            if (c->title() == title && c->source()->sourceType() == sourceType)
                return c;
        return nullptr;
    }
};

// Four kinds of event are written and expanded by the system. Each case then takes the identifier
// of one instance, moves or clears its occurrence date, and expects that very instance or nothing.
TEST_F(LookupsTest, EventsAreFoundAsTheInstanceAtTheirOccurrence)
{
    const QString folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(folder, QStringLiteral("single"),
              vevent(QStringLiteral("single-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                  QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:Once")}));
    // The count of 4 covers 28 to 31 December and the exception removes the 30th, so instances
    // remain on the 28th, 29th and 31st.
    writeItem(folder, QStringLiteral("daily"),
              vevent(QStringLiteral("daily-1"), {QStringLiteral("DTSTART:20261228T070000Z"), QStringLiteral("DTEND:20261228T080000Z"),
                                                 QStringLiteral("SUMMARY:Daily"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=4"),
                                                 QStringLiteral("EXDATE:20261230T070000Z")}));
    // Start and end are equal, so each instance has zero length. A search by overlapping time
    // range could easily miss it.
    writeItem(folder, QStringLiteral("point"),
              vevent(QStringLiteral("point-1"), {QStringLiteral("DTSTART:20261228T120000Z"), QStringLiteral("DTEND:20261228T120000Z"),
                                                 QStringLiteral("SUMMARY:Point"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    // The end date of an all-day event is exclusive, so each instance covers one day: the 28th,
    // 29th and 30th.
    writeItem(folder, QStringLiteral("days"),
              vevent(QStringLiteral("days-1"), {QStringLiteral("DTSTART;VALUE=DATE:20261228"), QStringLiteral("DTEND;VALUE=DATE:20261229"),
                                                QStringLiteral("SUMMARY:Days"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}));
    startController();
    QHash<QString, EKEventPtr> first;
    // Keeps one instance for each title. Which one does not matter: "Once" has a single instance,
    // and the cases for the repeating events set or clear the occurrence date themselves.
    for (const EKEventPtr &e : systemEvents(utc(2026, 12, 27), utc(2027, 1, 3)))
        if (!first.contains(e->title()))
            first.insert(e->title(), e);
    // One entry for each written item. The loop below dereferences the looked-up events, so a
    // missing title has to stop the test here.
    ASSERT_EQ(first.size(), 4);

    struct Case {
        const char *title;
        std::optional<km::Date> occurrence; // nullopt: as the snapshot has it
        // A flag of its own is needed because an empty occurrence above already means that the
        // date is left alone.
        bool clearOccurrence;
        std::optional<km::Date> expectedStart; // nullopt: nothing found
    };
    // Berlin is one hour ahead of UTC in winter, so this is 23:00 UTC on the 28th. The "Days" case
    // holds only if bare dates are read as midnight in that zone.
    const km::Date berlinMidnight29 = km::Date::fromQDateTime(QDateTime(QDate(2026, 12, 29), QTime(0, 0), QTimeZone("Europe/Berlin")));
    const Case cases[] = {
        {"Once", std::nullopt, false, utc(2026, 12, 28, 9)},
        {"Daily", utc(2026, 12, 29, 7), false, utc(2026, 12, 29, 7)},
        {"Daily", utc(2026, 12, 30, 7), false, std::nullopt},  // deleted occurrence
        {"Daily", std::nullopt, true, std::nullopt},           // repeating without occurrence date
        {"Point", utc(2026, 12, 29, 12), false, utc(2026, 12, 29, 12)},
        {"Days", berlinMidnight29, false, berlinMidnight29},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Built anew for each case, so that a date set or cleared for one "Daily" case does not
        // reach the next.
        AlmanderID identifier = identifierOf(*first.value(QString::fromLatin1(c.title)));
        if (c.occurrence)
            identifier.setOccurrenceDate(c.occurrence);
        if (c.clearOccurrence)
            identifier.setOccurrenceDate(std::nullopt);
        const EKEventPtr found = controller->ekEventWithIdentifier(identifier);
        // Stops on a mismatch, so a found event below is sure to have an expected start to compare
        // with.
        ASSERT_EQ(bool(found), bool(c.expectedStart));
        if (found) {
            EXPECT_EQ(found->title(), QString::fromLatin1(c.title));
            EXPECT_EQ(found->startDate().seconds(), c.expectedStart->seconds());
        }
        // The lookup by type must agree with the direct one. A miss may come back as another
        // alternative or as a null event pointer, and the expression counts both as not found.
        const auto viaType = controller->ekObjectForAlmanderID(identifier);
        EXPECT_EQ(std::holds_alternative<EKEventPtr>(viaType) && std::get<EKEventPtr>(viaType), bool(found));
    }

    // Types the system does not hold give nothing.
    AlmanderID other = identifierOf(*first.value(QStringLiteral("Once")));
    // Apart from the type this is the identifier that the "Once" case found, so an empty result
    // can come only from the type.
    for (const char *type : {"KMCalEvent", "KMProject", "EKCalendar"}) {
        other.setObjectType(QString::fromLatin1(type));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(controller->ekObjectForAlmanderID(other))) << type;
    }
}

// A calendar's identifier can change while its title and source stay. The lookup must then fall
// back on these two, and must not settle for the title alone.
TEST_F(LookupsTest, CalendarWithANewIdentifierIsFoundByTitleAndSource)
{
    // The two folders share the title "Family" and differ in their source, so only the source can
    // tell the calendars apart.
    useSecondSource(2);
    makeFolder(QStringLiteral("home"), QStringLiteral("Family"));
    makeFolder(QStringLiteral("shared"), QStringLiteral("Family"), {}, secondRoot());
    startController();
    const EKCalendarPtr local = calendarTitled(QStringLiteral("Family"), km::syscal::EKSourceTypeLocal);
    const EKCalendarPtr synced = calendarTitled(QStringLiteral("Family"), km::syscal::EKSourceTypeCalDAV);
    ASSERT_TRUE(local && synced);

    struct Case {
        QString id, title, sourceID;
        EKCalendarPtr expected;
    };
    // In the first case the identifier is still good and wins, although title and source match
    // nothing. The next two have a dead identifier and are decided by the source. In the last two
    // either the source or the title fails to match, and half a match is not enough.
    const Case cases[] = {
        {local->calendarIdentifier(), QStringLiteral("Whatever"), QStringLiteral("none"), local},
        {QStringLiteral("gone-id"), QStringLiteral("Family"), synced->source()->sourceIdentifier(), synced},
        {QStringLiteral("gone-id"), QStringLiteral("Family"), local->source()->sourceIdentifier(), local},
        {QStringLiteral("gone-id"), QStringLiteral("Family"), QStringLiteral("no-such-source"), nullptr},
        {QStringLiteral("gone-id"), QStringLiteral("Other"), local->source()->sourceIdentifier(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.sourceID.toStdString());
        const AlmanderID identifier = calendarIdentifier(c.id, c.title, c.sourceID);
        // Copied before the lookup on purpose. The identifier is const and passed on as such, yet
        // a reconnection must show in this copy too, so the copies have to share their state.
        const AlmanderID heldElsewhere = identifier;
        const auto found = controller->ekObjectForAlmanderID(identifier);
        // A calendar that is not found is a null calendar pointer, not the empty alternative that
        // unsupported types give. The assertion also keeps std::get from throwing.
        ASSERT_TRUE(std::holds_alternative<EKCalendarPtr>(found));
        EXPECT_EQ(std::get<EKCalendarPtr>(found), c.expected);
        // A reconnected identifier carries the calendar's identifier now, in every copy.
        EXPECT_EQ(heldElsewhere.safeIdentifier(), c.expected ? c.expected->calendarIdentifier() : c.id);
    }

    // The source title: the localized "Local" for the local source whatever its own title.
    EXPECT_EQ(sourceTitle(*local), QStringLiteral("Local"));
    EXPECT_EQ(local->source()->title(), QStringLiteral("Home"));
    // The CalDAV source keeps its own title.
    EXPECT_EQ(sourceTitle(*synced), QStringLiteral("Feeds"));
}

TEST(ParticipantAddress, IsTheUrlAfterItsSchemeOrTheStoredAddress)
{
    struct Case {
        const char *url, *emailAddress, *expected;
    };
    const Case cases[] = {
        {"mailto:ann@example.org", "", "ann@example.org"},
        {"MAILTO:Bob@Example.org", "bob@example.org", "Bob@Example.org"},
        {"https://dir.example.org/people/ann/", "ann@example.org", "ann@example.org"},
        {"urn:uuid:1234", "", "uuid:1234"},
    };
    for (const Case &c : cases) {
        km::syscal::EKParticipant p;
        p.URL = QUrl(QString::fromLatin1(c.url));
        p.emailAddress = QString::fromLatin1(c.emailAddress);
        EXPECT_EQ(almanderParticipantEmailAddress(p), QString::fromLatin1(c.expected)) << c.url;
    }
}

class ComparatorTest : public EventKitFixture {};

TEST_F(ComparatorTest, KeysAndTieBreaksOrderAsPlainStrings)
{
    const QString folderA = makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    const QString folderB = makeFolder(QStringLiteral("b"), QStringLiteral("B"));
    // One UID in two calendars: the same safe identifier, told apart by the calendar.
    for (const QString &folder : {folderA, folderB})
        writeItem(folder, QStringLiteral("same"),
                  vevent(QStringLiteral("same-1"), {QStringLiteral("DTSTART:20261228T090000Z"),
                                                    QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:Same")}));
    startController();
    auto *s = controller->eventKitStore();
    const QList<EKEventPtr> events =
        s->eventsMatchingPredicate(s->predicateForEventsWithStartDateEndDateCalendars(utc(2026, 12, 27), utc(2026, 12, 29), std::nullopt));
    ASSERT_EQ(events.size(), 2);
    // Both events start at the same time, so their order in the result is not relied on. After the
    // swap inA has the smaller calendar identifier, which the "safe id and calendar" case needs;
    // it may come from either folder.
    EKEventPtr inA = events.at(0), inB = events.at(1);
    if (inA->calendar()->calendarIdentifier() > inB->calendar()->calendarIdentifier())
        std::swap(inA, inB);

    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
    ASSERT_TRUE(task);
    // The lower-case "b" matters: by character code it sorts after "a" and also after "B", which
    // the first and third cases rely on.
    task->setValue(u"externalIdentifier", QStringLiteral("b-task"));
    // The flag is up while both event rows are made, filled and given their calendars, and is
    // lowered before anything is compared.
    store()->setIsEventKitControllerOperation(true);
    auto *rowA = dynamic_cast<KMCalEventEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
    auto *rowB = dynamic_cast<KMCalEventEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
    ASSERT_TRUE(rowA && rowB);
    rowA->copyDataFromEkEvent(inA);
    rowB->copyDataFromEkEvent(inB);
    // Both rows have the same external identifier, so their comparison goes on to the calendar's
    // own. Without a calendar on each row there would be nothing to break the tie.
    rowA->setToOne(u"calendar", controller->kmCalCalendarWithEKCalendarUsingStore(inA->calendar(), store()));
    rowB->setToOne(u"calendar", controller->kmCalCalendarWithEKCalendarUsingStore(inB->calendar(), store()));
    store()->setIsEventKitControllerOperation(false);
    const QString same = safeExternalCalendarIdentifier(*inA);

    using Operand = IdentifierOperand;
    const auto row = [](const km::ostore::ManagedObject *o) { return Operand(o); };
    struct Case {
        const char *what;
        ComparisonResult result, expected;
    };
    // A key sorts before itself with an "x" added, since the shorter string is its prefix. The
    // direction of the calendar tie is worked out from the rows, because the swap above ordered
    // the events by the system's calendar identifier and the comparator reads externalIdentifier.
    const Case cases[] = {
        {"task row vs string", compareItemKeyForTasks(row(task), Operand(QStringLiteral("a"))), OrderedDescending},
        {"string vs task row", compareItemKeyForTasks(Operand(QStringLiteral("b-task")), row(task)), OrderedSame},
        {"case counts", compareItemKeyForTasks(Operand(QStringLiteral("B-task")), row(task)), OrderedAscending},
        {"event row vs its event", compareItemKeyForEvents(row(rowA), Operand(inA)), OrderedSame},
        {"event key vs string", compareItemKeyForEvents(Operand(inA), Operand(same + QStringLiteral("x"))), OrderedAscending},
        {"event row is no task key", compareItemKeyForTasks(row(rowA), Operand(QString())), OrderedSame},
        {"external id, calendars break the tie", compareExternalIdentifier(rowA, rowB),
         rowA->calendar()->value(u"externalIdentifier").toString() < rowB->calendar()->value(u"externalIdentifier").toString()
             ? OrderedAscending
             : OrderedDescending},
        {"external id, rows of other kinds", compareExternalIdentifier(task, rowA),
         QStringLiteral("b-task") < same ? OrderedAscending : OrderedDescending},
        {"safe id and calendar", compareSafeIdentifierAndCalendar(*inA, *inB), OrderedAscending},
        {"safe id and calendar, same", compareSafeIdentifierAndCalendar(*inB, *inB), OrderedSame},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

} // namespace
} // namespace km::eventkit::test
