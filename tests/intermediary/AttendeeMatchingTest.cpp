/*
 * Checks how attendees, locations and alarms are built from plain values and from system calendar
 * objects. The attendee tests share a fixture that writes two contact cards to a temporary folder
 * and registers a reader for them, through which attendees find a card by email or complete one by
 * identifier. The location and alarm tests need neither cards nor a container and run without the
 * fixture.
 */
#include "intermediary/BXAlarm.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXLocation.h"
#include "intermediary/VCardContactCards.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestContainer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AttendeeMatchingTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        km::test::ContainerTest::SetUp();
        QFile f(folder.filePath(QStringLiteral("people.vcf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both cards hold the same address in different case, so a lookup that ignores case has
        // two candidates and the order of the cards decides.
        f.write("BEGIN:VCARD\nUID:c-1\nFN:Ada Lovelace\nEMAIL:Ada@Example.org\nEMAIL:ada@home.test\nEND:VCARD\n"
                "BEGIN:VCARD\nUID:c-2\nFN:Second Ada\nEMAIL:ada@example.org\nEND:VCARD\n");
        // Closing flushes the text to disk before the card reader is pointed at the folder.
        f.close();
        cards = std::make_unique<VCardContactCards>(folder.path());
        // The registry gets a raw pointer while the fixture keeps ownership, so TearDown must
        // unregister it before cards is destroyed.
        km::model::IContactCards::setRegistered(cards.get());
    }
    void TearDown() override
    {
        km::model::IContactCards::setRegistered(nullptr);
        km::test::ContainerTest::TearDown();
    }
    // Declared before cards and therefore destroyed after it, so the folder outlives its reader.
    QTemporaryDir folder;
    std::unique_ptr<VCardContactCards> cards;
};

TEST_F(AttendeeMatchingTest, CurrentUserTable)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("Me@Example.org"), QStringLiteral("KMOwnerEmail"));
    struct Case {
        const char *name, *email;
        bool expected;
    } const cases[] = {
        {"", "", false},              // nobody in particular
        {"Someone", "", false},
        {"", "me@example.org", true}, // case does not matter
        {"Me", "Me@Example.org", true},
        {"Me", "other@example.org", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        auto a = BXAttendee::initWithName(QString::fromLatin1(c.name), QString(), QString::fromLatin1(c.email), true, 0);
        EXPECT_EQ(a->isCurrentUser(), c.expected);
    }
}

TEST_F(AttendeeMatchingTest, MatchesCardsByEmail)
{
    auto a = BXAttendee::initWithName(QString(), QStringLiteral("mailto:ada@example.org"),
                                      QStringLiteral("ADA@example.org"), true, 0);
    const std::optional<km::model::ContactCard> card = a->resolveCNContact();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->identifier, QStringLiteral("c-1")); // the first in the folder's order

    a->copyDataFromCNContact(*card, QString());
    EXPECT_EQ(a->commonName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(a->email(), QStringLiteral("Ada@Example.org"));
    EXPECT_EQ(a->contactIdentifier(), QStringLiteral("c-1"));

    // A bare identifier is completed from the folder; an unknown one changes nothing.
    auto b = BXAttendee::initWithName(QStringLiteral("B"), QString(), QStringLiteral("b@x.test"), false, 0);
    // Only the identifier is given, so the name and address that b takes on come from card c-2.
    b->copyDataFromCNContact({QStringLiteral("c-2"), QString(), {}}, QString());
    EXPECT_EQ(b->commonName(), QStringLiteral("Second Ada"));
    b->copyDataFromCNContact({QStringLiteral("nobody"), QString(), {}}, QStringLiteral("z@x.test"));
    // Still the address taken from c-2: with an unknown identifier, the address passed as second
    // argument is not used either.
    EXPECT_EQ(b->email(), QStringLiteral("ada@example.org"));

    EXPECT_FALSE(BXAttendee::initWithName(QStringLiteral("C"), QString(), QStringLiteral("c@x.test"), false, 0)
                     ->resolveCNContact());
}

TEST(LocationTest, CoordinatesAndLocationText)
{
    auto l = BXLocation::initWithEKLocationString(QString());
    EXPECT_TRUE(l->isEventKitObject());
    EXPECT_TRUE(l->title().isNull());
    // The pair reads back exchanged: latitude 200 and longitude 45 come out as latitude 45 and
    // longitude 200.
    l->setLatitude(200);
    l->setLongitude(45);
    EXPECT_DOUBLE_EQ(l->locationCoordinates().latitude, 45);
    EXPECT_DOUBLE_EQ(l->locationCoordinates().longitude, 200);
    EXPECT_EQ(BXLocation::initWithEKLocationString(QStringLiteral("Town Hall"))->title(), QStringLiteral("Town Hall"));
}

} // namespace

namespace {

TEST(SystemAlarmTest, AlarmsAndTheirPlaces)
{
    // The sign turns round: the system counts an alarm before the start as negative, -900 seconds,
    // and the snapshot holds 900.
    auto before = BXAlarm::initWithEKObject(km::syscal::EKAlarm::alarmWithRelativeOffset(-900));
    EXPECT_EQ(before->relativeTrigger(), 900);
    EXPECT_FALSE(before->absoluteTriggerDate());
    auto fixed = BXAlarm::initWithEKObject(km::syscal::EKAlarm::alarmWithAbsoluteDate(km::Date(800000000)));
    EXPECT_EQ(fixed->absoluteTriggerDate(), km::Date(800000000));
    EXPECT_TRUE(fixed->isEventKitObject());

    km::syscal::EKAlarm geofence = km::syscal::EKAlarm::alarmWithRelativeOffset(0);
    km::syscal::EKStructuredLocation place = km::syscal::EKStructuredLocation::locationWithTitle(QStringLiteral("Gym"));
    // Latitude comes first, as the 52.5 read back below shows.
    place.setGeoLocation(km::syscal::EKGeoLocation{52.5, 13.4});
    geofence.setStructuredLocation(place);
    geofence.setProximity(km::syscal::EKAlarmProximityLeave);
    auto l = BXLocation::initWithEKAlarm(geofence);
    EXPECT_EQ(l->title(), QStringLiteral("Gym"));
    // No radius was set on the place, so 100 is what the location falls back to.
    EXPECT_FLOAT_EQ(l->locationNotificationRadius(), 100.0f);
    EXPECT_EQ(l->proximity(), 2);
    EXPECT_DOUBLE_EQ(l->latitude(), 52.5);
    // Unlike a location made from a location string, one made from an alarm does not count as an
    // EventKit object.
    EXPECT_FALSE(l->isEventKitObject());
    // An alarm without a place still gives a location object, but with a null title.
    EXPECT_TRUE(BXLocation::initWithEKAlarm(km::syscal::EKAlarm())->title().isNull());
}

} // namespace

namespace {

TEST_F(AttendeeMatchingTest, SystemParticipants)
{
    using km::syscal::EKParticipant;
    // The last number in each participant separates people (1) from the room (2). The room's
    // address is Ada's, yet it gets neither her card nor its own name "Room 1". In the first row
    // the card's full name replaces "A. L.", while Bob, who has no card, keeps the name he came
    // with and an empty identifier.
    struct Case {
        const char *name;
        EKParticipant participant;
        const char *commonName, *contactIdentifier;
    } const cases[] = {
        {"person in the cards",
         {QStringLiteral("A. L."), QUrl(QStringLiteral("mailto:ada@example.org")), QString(), 1}, "Ada Lovelace", "c-1"},
        {"person not in the cards",
         {QStringLiteral("Bob"), QUrl(QStringLiteral("mailto:bob@example.org")), QString(), 1}, "Bob", ""},
        {"facebook address is never looked up",
         {QStringLiteral("Fb"), QUrl(QStringLiteral("mailto:ada@facebook.example")), QStringLiteral("ada@example.org.facebook"), 1},
         "Fb", ""},
        {"room", {QStringLiteral("Room 1"), QUrl(QStringLiteral("mailto:ada@example.org")), QString(), 2}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Building the attendee does the card lookup itself, so resolveCNContact() is not called
        // here.
        auto a = BXAttendee::initWithEKObject(c.participant);
        EXPECT_EQ(a->commonName(), QString::fromLatin1(c.commonName));
        EXPECT_EQ(a->contactIdentifier(), QString::fromLatin1(c.contactIdentifier));
        EXPECT_FALSE(a->isOrganizer());
    }
}

} // namespace
