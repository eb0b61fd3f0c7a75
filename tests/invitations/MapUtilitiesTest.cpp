/*
 * Checks the map helpers for invitations: splitting a location text, reading numbers and postal
 * addresses, fitting and adding pins, choosing the next event to estimate travel for, and naming
 * the current location. The parsing tests run a table of texts through static KMMapUtilities
 * calls. The map tests give a KMMapUtilities object a FakeMapView, which keeps the pins, regions
 * and selection it is handed so that they can be compared. The next-event test works with offsets
 * from a fixed clock, which it must put back because the clock is set by a static call.
 */
#include "intermediary/BXCalendar.h"
#include "intermediary/BXEvent.h"
#include "invitations/KMBasicAnnotation.h"
#include "invitations/KMMapUtilities.h"
#include "invitations/LocalizedCurrentLocation.h"
#include "model/ILocationProperties.h"
#include "platform/base/Date.h"

#include <QPointF>
#include <gtest/gtest.h>

namespace {

// One location text and the map expected from it. The title may be null when keys is 0 and the
// description when keys is below 3, because the loop moves on before it reads them.
struct LocationCase {
    const char *text;
    int keys; // 0, 1 (title only) or 3
    const char *title, *description;
    double latitude, longitude;
};

TEST(MapUtilitiesTest, LocationTextsSplitIntoTitleDescriptionAndCoordinates)
{
    const LocationCase cases[] = {
        {"Office {Room 4} [51.5,-0.12]", 3, "Office", "Room 4", 51.5, -0.12},
        {"Office [51.5,-0.12]", 3, "Office", "", 51.5, -0.12},
        {"Head Office", 1, "Head Office", nullptr, 0, 0},
        {"Home\nMain Street 1\n[1.5,2.5]", 3, "Home", "Main Street 1", 1.5, 2.5},
        {"Home\nMain Street 1", 1, "Home\nMain Street 1", nullptr, 0, 0},
        {"Home\nMain Street 1\nSpringfield", 3, "Home", "Main Street 1\nSpringfield", 0, 0},
        {"Home\nMain Street 1\n[0,0]", 3, "Home", "[0,0]", 0, 0},
        {"", 0, nullptr, nullptr, 0, 0},
        // Lines between the second and the bracketed last are dropped; no comma: the last line.
        {"Home\nA\nB\n[+3.25,-4]", 3, "Home", "A", 3.25, -4},
        {"Home\nA\n[12]", 3, "Home", "[12]", 0, 0},
        {"Lunch {} ", 3, "Lunch", "", 0, 0},
        // Numbers in the C locale only: "51,5" is 51 then 5; text is 0.
        {"Home\nA\n[51,5,7]", 3, "Home", "A", 51, 5},
        {"Home\nA\n[north,east]", 3, "Home", "[north,east]", 0, 0},
        {"Home\r\nA\r\n[ 1.5, 2.5]", 3, "Home", "A", 1.5, 2.5},
    };
    for (const LocationCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariantMap d = KMMapUtilities::locationProperties(QString::fromUtf8(c.text));
        // The size tells an absent key from an empty value, since QVariantMap::value() gives an
        // empty string or a zero point for both. "Office [51.5,-0.12]" must still have three keys
        // although its description is "".
        ASSERT_EQ(d.size(), c.keys);
        if (c.keys == 0)
            continue;
        EXPECT_EQ(d.value(KMLocationPropertyTitle).toString(), QString::fromUtf8(c.title));
        if (c.keys == 1)
            continue;
        EXPECT_EQ(d.value(KMLocationPropertyLocationDescription).toString(), QString::fromUtf8(c.description));
        // The coordinates travel in a QPointF with the latitude in x and the longitude in y, so
        // 51.5,-0.12 arrives as x 51.5 and y -0.12. Code that draws the point as x = longitude
        // would swap them.
        const QPointF p = d.value(KMLocationPropertyCoordinates).toPointF();
        EXPECT_DOUBLE_EQ(p.x(), c.latitude);
        EXPECT_DOUBLE_EQ(p.y(), c.longitude);
    }
}

TEST(MapUtilitiesTest, OneLineFormMatchesOnceOrNotAtAll)
{
    const auto m = KMMapUtilities::locationMatch(QStringLiteral("Office {Room 4} [51.5,-0.12]"));
    // The match is dereferenced below, so the test has to stop here if there is none.
    ASSERT_TRUE(m);
    // The groups read here hold the bare parts, without their braces, brackets or comma. Groups 2
    // and 4 lie between them and are not checked, so a change to the pattern must keep the numbers
    // 1, 3, 5 and 6 in place.
    EXPECT_EQ(m->groups.value(1), QStringLiteral("Office"));
    EXPECT_EQ(m->groups.value(3), QStringLiteral("Room 4"));
    EXPECT_EQ(m->groups.value(5), QStringLiteral("51.5"));
    EXPECT_EQ(m->groups.value(6), QStringLiteral("-0.12"));
    EXPECT_FALSE(KMMapUtilities::locationMatch(QString()));
    EXPECT_FALSE(KMMapUtilities::locationMatch(QStringLiteral("Head Office")));
    // Spaces around the comma are not the form.
    EXPECT_FALSE(KMMapUtilities::locationMatch(QStringLiteral("Office [51.5, -0.12]")));
}

TEST(MapUtilitiesTest, LenientNumbers)
{
    // Reading skips leading spaces, takes a sign and one decimal point, and stops at the first
    // character that does not fit: "1.2.3" gives 1.2 and "1e5" gives 1, as exponents are not read.
    // A text with no leading number, such as "inf", "-" or "", gives 0 and no error.
    struct Case {
        const char *text;
        double value;
    } cases[] = {{"  12.5abc", 12.5}, {"-0.12", -0.12}, {"+3", 3}, {".5", 0.5},   {"abc", 0}, {"", 0},
                 {"1e5", 1},          {"inf", 0},       {"nan", 0}, {"51,5", 51}, {"-", 0},   {"1.2.3", 1.2}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(KMMapUtilities::lenientDouble(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(MapUtilitiesTest, PostalAddressesInFreeText)
{
    // A null street means that no address may be found at all. An empty string in another column
    // means that the address is found but that part is not in it, such as the state of a London
    // address.
    struct Case {
        const char *text;
        const char *street, *city, *state, *zip, *country; // null: no address
    } cases[] = {
        {"Office\n1 Infinite Loop\nCupertino, CA 95014", "1 Infinite Loop", "Cupertino", "CA", "95014", ""},
        {"1600 Amphitheatre Parkway, Mountain View CA 94043, USA", "1600 Amphitheatre Parkway", "Mountain View", "CA",
         "94043", "USA"},
        {"Lunch, 10 Downing Street, London SW1A 2AA", "10 Downing Street", "London", "", "SW1A 2AA", ""},
        {"221B Baker Street, London, NW1 6XE, United Kingdom", "221B Baker Street", "London", "", "NW1 6XE",
         "United Kingdom"},
        {"Hauptstraße 5, 10115 Berlin, Germany", "Hauptstraße 5", "Berlin", "", "10115", "Germany"},
        {"Bureau, 2 Rue Cler, 75007 Paris", "2 Rue Cler", "Paris", "", "75007", ""},
        {"Room 101", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Meet at 5", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Room 5, second floor", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariantMap d = KMMapUtilities::addressDictionaryFromAddressString(QString::fromUtf8(c.text));
        if (!c.street) {
            EXPECT_TRUE(d.isEmpty());
            continue;
        }
        // Checks one part under both of its names, the Contacts key and the address-book key. An
        // empty expected text also demands that the Contacts key is absent, not stored as "":
        // `*want != 0` is false just for "".
        const auto both = [&](const QString &contactsKey, const QString &bookKey, const char *want) {
            EXPECT_EQ(d.value(contactsKey).toString(), QString::fromUtf8(want)) << contactsKey.toStdString();
            EXPECT_EQ(d.value(bookKey).toString(), QString::fromUtf8(want)) << bookKey.toStdString();
            EXPECT_EQ(d.contains(contactsKey), *want != 0);
        };
        both(CNPostalAddressStreetKey, kABAddressStreetKey, c.street);
        both(CNPostalAddressCityKey, kABAddressCityKey, c.city);
        both(CNPostalAddressStateKey, kABAddressStateKey, c.state);
        both(CNPostalAddressPostalCodeKey, kABAddressZIPKey, c.zip);
        both(CNPostalAddressCountryKey, kABAddressCountryKey, c.country);
        // The ISO country code is not derived from the text, even where the country is spelled out
        // as in "Hauptstraße 5, 10115 Berlin, Germany".
        EXPECT_FALSE(d.contains(CNPostalAddressISOCountryCodeKey));
    }
}

TEST(MapUtilitiesTest, AddressDictionariesAndPostalAddresses)
{
    const QVariantMap d = KMMapUtilities::addressWithStreetWithCityWithStateWithZipWithCountryWithCode(
        QStringLiteral("1 Main St"), QStringLiteral("Springfield"), QString(), QStringLiteral("62701"), QString(),
        QStringLiteral("US"));
    // Of the six arguments the state and the country are null and leave no keys. The other four
    // are stored under two keys each, hence 4 * 2 = 8.
    EXPECT_EQ(d.size(), 8) << "street, city, ZIP and code, each twice";
    EXPECT_EQ(d.value(QStringLiteral("CountryCode")).toString(), QStringLiteral("US"));
    // Takes the dictionary back to a postal address, which must hold the six parts that went in,
    // with the two omitted ones empty.
    EXPECT_EQ(KMMapUtilities::postalAddressForDictionary(d),
              (CNMutablePostalAddress{QStringLiteral("1 Main St"), QStringLiteral("Springfield"), QString(),
                                      QStringLiteral("62701"), QString(), QStringLiteral("US")}));
    // Only the address-book keys are read.
    const CNMutablePostalAddress fromContactsKeys =
        KMMapUtilities::postalAddressForDictionary({{CNPostalAddressStreetKey, QStringLiteral("x")}});
    EXPECT_TRUE(fromContactsKeys.street.isEmpty());
}

// A map view that records instead of drawing. Tests read its public fields directly, and the user
// location is kept apart from the pins, so annotations() does not return it unless a test adds it.
class FakeMapView : public IMapView {
public:
    void addAnnotation(const std::shared_ptr<MKAnnotation> &a) override { pins << a; }
    QList<std::shared_ptr<MKAnnotation>> annotations() const override { return pins; }
    void removeAnnotations(const QList<std::shared_ptr<MKAnnotation>> &list) override
    {
        // removeAll compares shared pointers, so a pin is removed by identity and not by equal
        // coordinates.
        for (const auto &a : list)
            pins.removeAll(a);
    }
    std::shared_ptr<MKAnnotation> userLocation() const override { return user; }
    // Returns a region that differs from the one passed in. A caller that skips this step and sets
    // its own region then shows up as 0.2 where 0.4 is expected.
    MapRegion regionThatFits(const MapRegion &r) const override
    {
        MapRegion fitted = r;
        fitted.longitudeDelta *= 2; // a wide view
        return fitted;
    }
    void setRegion(const MapRegion &r, bool animated) override
    {
        regions << r;
        // Makes an animated move fail whichever test is running at the time.
        EXPECT_FALSE(animated);
    }
    void selectAnnotation(const std::shared_ptr<MKAnnotation> &a, bool) override { selected = a; }

    QList<std::shared_ptr<MKAnnotation>> pins;
    // Far from the pins used below. If it were counted with latitudes 10 and 20, the range would
    // run from -80 to 20 with its middle at -30 instead of 15.
    std::shared_ptr<MKAnnotation> user = KMBasicAnnotation::initWithCoordinate({-80, 170});
    QList<MapRegion> regions;
    std::shared_ptr<MKAnnotation> selected;
};

TEST(MapUtilitiesTest, FittingPinsLeavesTheUserLocationOut)
{
    FakeMapView view;
    KMMapUtilities maps(&view);
    const auto a = KMBasicAnnotation::initWithCoordinate({10, 30});
    const auto b = KMBasicAnnotation::initWithCoordinate({20, 50});
    // Both rounds expect the same region, first without the user location and then with it placed
    // between the two pins, so leaving it out cannot depend on its being first or last.
    for (const bool withUser : {false, true}) {
        QList<std::shared_ptr<MKAnnotation>> list{a, b};
        if (withUser)
            list.insert(1, view.user);
        const MapRegion r = maps.fitAnnotations(list);
        EXPECT_DOUBLE_EQ(r.center.latitude, 15);
        EXPECT_DOUBLE_EQ(r.center.longitude, 40);
        // The pins span 10 degrees of latitude and 20 of longitude, and a tenth is added as
        // margin: 10 * 1.1 = 11 and 20 * 1.1 = 22. The tolerance is there because 1.1 has no exact
        // binary form.
        EXPECT_NEAR(r.latitudeDelta, 11, 1e-9);
        EXPECT_NEAR(r.longitudeDelta, 22, 1e-9);
    }
    // With the user location left out, one pin remains and its span is zero. A fixed span takes
    // the place of the computed one, and it is compared exactly.
    const MapRegion one = maps.fitAnnotations({a, view.user});
    EXPECT_DOUBLE_EQ(one.center.latitude, 10);
    EXPECT_DOUBLE_EQ(one.center.longitude, 30);
    EXPECT_EQ(one.latitudeDelta, 0.006000000052154064);
    EXPECT_EQ(one.longitudeDelta, 0.006000000052154064);
    // An empty list must return a region centred on 0,0. Its spans are not checked.
    const MapRegion none = maps.fitAnnotations({});
    EXPECT_EQ(none.center.latitude, 0);
    EXPECT_EQ(none.center.longitude, 0);
}

TEST(MapUtilitiesTest, AddedPinsAreSelectedAndOnlyUsableOnesMoveTheMap)
{
    FakeMapView view;
    KMMapUtilities maps(&view);
    // A pin moves the map only if its coordinate is usable. Latitude 90, longitude -180, NaN and
    // infinity do not qualify, nor does 0,0, but a single zero does: 0,1 moves the map.
    struct Case {
        MapCoordinate at;
        bool moves;
    } cases[] = {{{51.5, -0.12}, true}, {{0, 0}, false},  {{90, 10}, false},
                 {{10, -180}, false},   {{0, 1}, true},   {{std::nan(""), 1}, false},
                 {{1, INFINITY}, false}};
    for (const Case &c : cases) {
        // Cleared in each round so that the count of regions belongs to this pin alone. The pins
        // are left to pile up for the check after the loop.
        view.regions.clear();
        const auto pin = KMBasicAnnotation::initWithCoordinate(c.at);
        maps.addAnnotation(pin);
        // Selection does not depend on the coordinate: a pin at NaN is selected too, though the
        // map stays where it is.
        EXPECT_EQ(view.selected, pin);
        ASSERT_EQ(view.regions.size(), c.moves ? 1 : 0) << c.at.latitude << "," << c.at.longitude;
        if (c.moves) {
            EXPECT_EQ(view.regions[0].center.latitude, c.at.latitude);
            EXPECT_EQ(view.regions[0].latitudeDelta, 0.2);
            // The code asks for 0.2 by 0.2 and the fake doubles the longitude to 0.4. Seeing 0.4
            // here proves that the region set is the one regionThatFits() returned.
            EXPECT_EQ(view.regions[0].longitudeDelta, 0.4) << "the view's fitted region";
        }
    }
    // One pin for each of the seven cases, so the unusable coordinates were added to the view as
    // well.
    EXPECT_EQ(view.pins.size(), 7);
    maps.removeAnnotations();
    EXPECT_TRUE(view.pins.isEmpty());
}

TEST(MapUtilitiesTest, BasicAnnotation)
{
    auto pin = KMBasicAnnotation::initWithCoordinate({1, 2});
    pin->mTitle = QStringLiteral("Office");
    pin->mSubTitle = QStringLiteral("Room 4");
    EXPECT_EQ(pin->title(), QStringLiteral("Office"));
    EXPECT_EQ(pin->subtitle(), QStringLiteral("Room 4"));
    // Nothing set the colour above, so green is the default of a new pin.
    EXPECT_EQ(pin->mPinColor, QColor(Qt::green));
    EXPECT_EQ(pin->coordinate().longitude, 2);
}

// A plain function, since setNowSource() is given a function pointer. Event starts below are built
// from the same value, which makes the offsets exact.
double fixedNow() { return 800000000; }

TEST(MapUtilitiesTest, NextEventWorthATravelEstimate)
{
    km::Date::setNowSource(&fixedNow);
    const auto calendar = std::make_shared<BXCalendar>();
    const auto hiddenCalendar = std::make_shared<BXCalendar>();
    hiddenCalendar->setHideETA(true);
    // Builds an event that starts startIn seconds after the fixed time. The defaults describe an
    // event that qualifies, so each call below names just the property that should rule it out;
    // without a calendar argument it gets the one that does not hide travel estimates.
    const auto make = [&](double startIn, bool location, qint64 busy, bool allDay = false, bool hide = false,
                          std::shared_ptr<BXCalendar> cal = nullptr) {
        auto e = std::make_shared<BXEvent>();
        e->setStartDate(km::Date(fixedNow() + startIn));
        e->setHasLocation(location);
        e->setBusyStatus(busy);
        e->setIsAllDay(allDay);
        e->setHideETA(hide);
        e->setCalendar(cal ? cal : calendar);
        return e;
    };
    // One second under the limit: a start 59 seconds away is too soon, while the event at 60
    // seconds below is accepted.
    const auto soon = make(59, true, 0);
    const auto noPlace = make(120, false, 0);
    const auto free = make(120, true, 1);
    const auto tentative = make(120, true, 2);
    const auto allDay = make(120, true, 0, true);
    const auto hidden = make(120, true, 0, false, true);
    const auto inHiddenCalendar = make(120, true, 0, false, false, hiddenCalendar);
    // Busy status 3 passes like 0, while 1 and 2 do not. The test is therefore not "status is 0"
    // and not a simple threshold.
    const auto unavailable = make(60, true, 3);
    const auto busy = make(300, true, 0);
    KMMapUtilities maps;
    // Each of the seven events ahead of `unavailable` fails for a different reason, so losing any
    // one of the checks changes the result.
    EXPECT_EQ(maps.nextEventToShowWithCalendarItems(
                  {soon, noPlace, free, tentative, allDay, hidden, inHiddenCalendar, unavailable, busy}),
              unavailable);
    EXPECT_EQ(maps.nextEventToShowWithCalendarItems({soon, free, busy}), busy);
    EXPECT_EQ(maps.nextEventToShowWithCalendarItems({soon, free}), nullptr);
    // The clock was set by a static call and would otherwise stay fixed for the tests that run
    // after this one.
    km::Date::setNowSource(nullptr);
}

TEST(MapUtilitiesTest, CurrentLocationInTheLanguage)
{
    // The code has to match as a whole. "de" is known but "de-DE" is not cut down to it and gets
    // the English text, and likewise "pt-BR" does not fall back to "pt".
    struct Case {
        const char *code, *text;
    } cases[] = {{"pt-PT", "Localização actual"}, {"pt-BR", "Current Location"}, {"pt", "Localização Atual"},
                 {"de", "Aktueller Ort"},          {"de-DE", "Current Location"}, {"zh-TW", "目前位置"},
                 {"", "Current Location"}};
    for (const Case &c : cases)
        EXPECT_EQ(LocalizedCurrentLocation::currentLocationStringForLanguage(QString::fromLatin1(c.code)),
                  QString::fromUtf8(c.text))
            << c.code;
    // The language depends on the machine, so all that can be expected is some text.
    EXPECT_FALSE(LocalizedCurrentLocation::currentLocationStringForCurrentLanguage().isEmpty());
}

} // namespace
