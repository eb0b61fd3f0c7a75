/*
 * Checks which time zones travel assistance picks for an event from the trips in the built-in
 * travel calendar, and then how ABStandin reads contact cards and lays out addresses.
 * TravelAssistTest fixes the clock and the local zone and fills a store with the default
 * calendars; trip() adds events to the travel calendar and ask() turns the helper's callback into
 * a value to compare. The ABStandin tests share its static folder setting, which their fixture
 * empties after each test.
 */
#include "invitations/ABStandin.h"
#include "invitations/InvitationServices.h"
#include "invitations/KMMapUtilities.h"
#include "invitations/TravelAssistHelper.h"
#include "model/ITravelAssist.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace travel_assist_test {

namespace {

constexpr double kNow = 800000000;
double fixedNow() { return kNow; }

// The result of named() is dereferenced at once, so callers must pass a zone name that it can
// resolve.
km::TimeZone zone(const char *name) { return *km::TimeZone::named(QString::fromLatin1(name)); }

class TravelAssistTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Fixes the local zone so that results do not depend on the machine. Paris is different
        // from the travel calendar's Tokyo and from the zones the trips use, so a wrong source
        // shows in the name.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        km::Date::setNowSource(&fixedNow);
        // Creates the built-in calendars, so it has to run before the travel calendar is looked
        // up.
        KMCalCalendarStoreDefaultCalendars::createInitialData(store());
        travel = KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store());
        ASSERT_TRUE(travel);
        // This zone is the expected answer when a trip covers the present but none covers the
        // event's start.
        travel->setValue(u"timeZone", QVariant::fromValue(zone("Asia/Tokyo")));
    }
    void TearDown() override
    {
        km::Date::setNowSource(nullptr);
        // The registered travel assistance is global and would otherwise carry over to tests that
        // expect none.
        km::model::ITravelAssist::setRegistered(nullptr);
        // The zone pin is dropped before the base class takes the store down, in the reverse of
        // the order in SetUp().
        pin.reset();
        StoreTest::TearDown();
    }
public:
    // Public because the case table's lambdas call it through a TravelAssistTest pointer, which
    // C++ does not allow for a protected member, even from a derived test class.
    void trip(double start, double end, const char *endZone)
    {
        km::ostore::ObjectRef<KMCalEvent> e = store()->managedObjectContext()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setToOne(u"calendar", travel);
        e->setStartTime(start);
        e->setEndTime(end);
        // Only the end zone is set. A trip leads to the zone where it ends, and that zone is what
        // the helper hands back for both the start and the end.
        e->setValue(u"endDateTimeZone", QVariant::fromValue(zone(endZone)));
    }
protected:
    // What the callback delivered. An absent zone becomes an empty name, and calls lets a test see
    // a callback that ran twice or not at all.
    struct Answer {
        int calls = 0;
        bool found = false;
        QString start, end;
    };
    // Asks for a one-hour event at the given start. The callback writes to a local variable that
    // is returned right away, so the answer counts only if it comes before the helper returns.
    Answer ask(double start, std::optional<km::TimeZone> calendarZone = std::nullopt)
    {
        Answer a;
        TravelAssistHelper::applyTravelAssistWithCalendarTimeZone(
            calendarZone, start, start + 3600, store(),
            [&](bool found, const std::optional<km::TimeZone> &s, const std::optional<km::TimeZone> &e) {
                ++a.calls;
                a.found = found;
                a.start = s ? s->name() : QString();
                a.end = e ? e->name() : QString();
            });
        return a;
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    KMCalCalendar *travel = nullptr;
};

TEST_F(TravelAssistTest, TheTripCoveringTheStartOrThePresentGivesTheZone)
{
    // Ten days ahead, so that a trip around the present, which ends at kNow + 1 day, cannot also
    // cover the start.
    const double day = 86400, start = kNow + 10 * day;
    struct Case {
        const char *what;
        std::function<void(TravelAssistTest *)> trips;
        std::optional<km::TimeZone> calendarZone;
        bool found;
        const char *zone;
    } cases[] = {
        {"no trip", [](TravelAssistTest *) {}, std::nullopt, false, ""},
        {"a trip ending exactly at the start", [&](TravelAssistTest *t) { t->trip(start - day, start, "America/New_York"); },
         std::nullopt, true, "America/New_York"},
        {"a trip starting exactly at the start", [&](TravelAssistTest *t) { t->trip(start, start + day, "Europe/Rome"); },
         std::nullopt, true, "Europe/Rome"},
        {"a trip ending just before", [&](TravelAssistTest *t) { t->trip(start - day, start - 1, "Europe/Rome"); },
         std::nullopt, false, ""},
        {"only the present covered", [&](TravelAssistTest *t) { t->trip(kNow - day, kNow + day, "Europe/Rome"); },
         std::nullopt, true, "Asia/Tokyo"},
        {"the present covered, then the start", [&](TravelAssistTest *t) {
             // Both trips apply here, and the one at the start wins with its own zone, Denver.
             // Alone, the trip over the present would give the calendar's zone, Tokyo, and not its
             // own Rome.
             t->trip(kNow - day, kNow + day, "Europe/Rome");
             t->trip(start - 1, start + 1, "America/Denver");
         },
         std::nullopt, true, "America/Denver"},
        {"a calendar zone given", [&](TravelAssistTest *t) { t->trip(start - day, start + day, "Europe/Rome"); },
         zone("Europe/London"), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one travel calendar, so the trips of the case before are deleted and
        // saved away first. Otherwise an old trip could still cover this start.
        for (const auto &ref : travel->toMany(u"events"))
            store()->managedObjectContext()->deleteObject(ref.get());
        store()->saveChanges();
        c.trips(this);
        const Answer a = ask(start, c.calendarZone);
        // The callback runs exactly once in every case, also when no trip is found or a calendar
        // zone rules the search out.
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(a.found, c.found);
        EXPECT_EQ(a.start, QString::fromLatin1(c.zone));
        EXPECT_EQ(a.end, QString::fromLatin1(c.zone));
    }
}

TEST_F(TravelAssistTest, OfTwoCoveringTripsTheFirstOfTheSetWins)
{
    const double start = kNow + 864000;
    trip(start - 100, start + 100, "Europe/Rome");
    trip(start - 200, start + 200, "America/Denver");
    const auto events = travel->toMany(u"events");
    ASSERT_EQ(events.size(), 2);
    // The relation's order is read back and not assumed to be the order of insertion, so the test
    // states a rule: the first covering trip counts, however wide the others are.
    const QString first = events[0]->value(u"endDateTimeZone").value<km::TimeZone>().name();
    EXPECT_EQ(ask(start).start, first);
}

TEST_F(TravelAssistTest, ANewEventFromTheFactoryTakesTheTravelZones)
{
    // The factory reaches the travel helper through the registered services, so this has to come
    // before the event is made.
    InvitationServices::registerServices();
    const double start = kNow + 864000;
    trip(start - 3600, start + 3600, "America/New_York");
    KMCalEvent *e = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, start, true, store());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->value(u"startDateTimeZone").value<km::TimeZone>().name(), QStringLiteral("America/New_York"));
    EXPECT_EQ(e->value(u"endDateTimeZone").value<km::TimeZone>().name(), QStringLiteral("America/New_York"));
    // A covering trip that names no zone leaves the event's zones as they are.
    const double later = start + 10 * 86400;
    // Covers `later` by a minute on each side but has no end zone. The New York trip ended an hour
    // after `start`, so it cannot supply one here.
    km::ostore::ObjectRef<KMCalEvent> bare = store()->managedObjectContext()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    bare->setToOne(u"calendar", travel);
    bare->setStartTime(later - 60);
    bare->setEndTime(later + 60);
    KMCalEvent *kept = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, later, true, store());
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->value(u"startDateTimeZone").value<km::TimeZone>().name(), QStringLiteral("America/New_York"));
    // Far from any trip, and no trip now: the event keeps its zones.
    KMCalEvent *other = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, start + 864000, true, store());
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->value(u"startDateTimeZone").value<km::TimeZone>().name() == QStringLiteral("America/New_York"));
}

class ABStandinTest : public ::testing::Test {
protected:
    void TearDown() override { ABStandin::setFolders({}); }
};

TEST_F(ABStandinTest, OneAddressBookForEveryThreadAndSaveNeverFillsTheError)
{
    QTemporaryDir dir;
    {
        // The file object lives in a block of its own, so it is closed and its bytes are written
        // out before the folder is read.
        QFile f(dir.filePath(QStringLiteral("a.vcf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nUID:a\r\nFN:Anna\r\nEND:VCARD\r\n");
    }
    ABStandin::setFolders({dir.path() + QStringLiteral("/missing")});
    // A folder that does not exist gives a null book and exactly one logged line about it.
    const QStringList lines = km::test::linesLoggedBy(dir.path(), QStringLiteral("ab"), [] { EXPECT_FALSE(ABStandin::addressBook()); });
    EXPECT_TRUE(lines.filter(QStringLiteral("Error creating new address book object: ")).size() == 1) << lines.join(u'\n').toStdString();
    // Filled beforehand so that a cleared error can be told from an untouched one. save() fails
    // here for want of a book, yet it must still leave the error null.
    km::Error error(QStringLiteral("x"), 1);
    EXPECT_FALSE(ABStandin::save(&error));
    EXPECT_TRUE(error.isNull());

    ABStandin::setFolders({dir.path()});
    const auto book = ABStandin::currentAddressBook();
    ASSERT_TRUE(book);
    std::shared_ptr<ABAddressBook> fromThread;
    // The book is fetched again on another thread and has to be the same object, not one made for
    // each thread. The join makes fromThread readable here.
    std::thread([&] { fromThread = ABStandin::addressBook(); }).join();
    EXPECT_EQ(fromThread, book);
    ASSERT_EQ(book->people().size(), 1);
    // Filled again for the successful save, which clears the error as the failed one did.
    error = km::Error(QStringLiteral("x"), 1);
    EXPECT_TRUE(ABStandin::save(&error));
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(ABStandin::authorizationGranted());
}

TEST_F(ABStandinTest, VCardBytesGiveOneRecordOrNone)
{
    const auto people = ABStandin::createPeopleWithVCardRepresentation(
        "BEGIN:VCARD\r\nFN:One\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Two\r\nEND:VCARD\r\n");
    ASSERT_TRUE(people);
    // Two cards go in, but only the first becomes a record.
    ASSERT_EQ(people->size(), 1);
    EXPECT_EQ(people->first().fullName, QStringLiteral("One"));
    EXPECT_FALSE(ABStandin::createPeopleWithVCardRepresentation("not a card"));
    // The byte F6 is "ö" in Latin-1 but is not valid UTF-8 in this position, so no record is made
    // from the card at all.
    EXPECT_FALSE(ABStandin::createPeopleWithVCardRepresentation("BEGIN:VCARD\r\nFN:J\xf6rg\r\nEND:VCARD\r\n"));
}

TEST_F(ABStandinTest, AddressTextsInTheCountrysOrder)
{
    // The country decides the order: "Springfield, IL 62701" for the US, "10115 Berlin" for
    // Germany, and a British postcode on its own line. The name "USA" or the code "us" in small
    // letters is enough to choose, and a code without a name adds no country line.
    struct Case {
        const char *street, *city, *state, *zip, *country, *code, *text;
    } cases[] = {
        {"1 Main St", "Springfield", "IL", "62701", "USA", "", "1 Main St\nSpringfield, IL 62701\nUSA"},
        {"1 Main St", "Springfield", "IL", "62701", "", "us", "1 Main St\nSpringfield, IL 62701"},
        {"Hauptstraße 5", "Berlin", "", "10115", "Germany", "", "Hauptstraße 5\n10115 Berlin\nGermany"},
        {"2 Rue Cler", "Paris", "", "75007", "France", "FR", "2 Rue Cler\n75007 Paris\nFrance"},
        {"10 Downing Street", "London", "", "SW1A 2AA", "United Kingdom", "", "10 Downing Street\nLondon\nSW1A 2AA\nUnited Kingdom"},
        {"", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const QVariantMap d = KMMapUtilities::addressWithStreetWithCityWithStateWithZipWithCountryWithCode(
            QString::fromUtf8(c.street), QString::fromUtf8(c.city), QString::fromUtf8(c.state), QString::fromUtf8(c.zip),
            QString::fromUtf8(c.country), QString::fromUtf8(c.code));
        EXPECT_EQ(ABStandin::addressBookStringFromDictionary(d), QString::fromUtf8(c.text)) << c.street;
    }
}

} // namespace

} // namespace travel_assist_test
