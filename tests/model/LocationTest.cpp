/*
 * Checks how locations are made from calendar text, how their coordinates and title addresses are
 * read back, when monitoring is active, and how they link to events, tasks and sync accounts.
 * Several tests run a table of cases and compare the model's answer for each row. The sync test
 * saves between its steps, so that the effect of one location change can be told from that of
 * creating the objects.
 */
#include "ItemStoreTest.h"

#include "model/ILocationProperties.h"
#include "model/KMLocation.h"
#include "support/FakeSyncAccount.h"

#include <QPointF>

namespace km::model::test
{
namespace
{

class LocationTest : public ItemStoreTest
{
protected:
    ObjectRef<KMLocation> location(const QString &title = QStringLiteral("Office"))
    {
        ObjectRef<KMLocation> l = ctx()->insertAs<KMLocation>(QStringLiteral("KMLocation"));
        l->setValue(u"title", title);
        return l;
    }
};

// Splits "name|description|lat,lon" texts; anything else is one title.
class SplittingProperties : public ILocationProperties
{
public:
    QVariantMap locationProperties(const QString &text) override
    {
        // "Cafe|Main St 1|48.5,2.25" gives three parts, and the last one gives latitude 48.5 as
        // the point's x and longitude 2.25 as its y. The third part must contain a comma, because
        // both halves are read by index.
        const QStringList parts = text.split(u'|');
        if (parts.size() != 3)
            return {{KMLocationPropertyTitle, text}};
        const QStringList c = parts[2].split(u',');
        return {{KMLocationPropertyTitle, parts[0]},
                {KMLocationPropertyLocationDescription, parts[1]},
                {KMLocationPropertyCoordinates, QPointF(c[0].toDouble(), c[1].toDouble())}};
    }
};

TEST_F(LocationTest, FromSystemCalendarText)
{
    // A null text yields no location at all, not one without a title.
    EXPECT_FALSE(KMLocation::locationForEKLocation(QString(), store()));
    // Without a splitting provider the whole text becomes the title, the description stays null
    // and the coordinates read as 0, 0.
    ObjectRef<KMLocation> office = KMLocation::locationForEKLocation(QStringLiteral("Office"), store());
    ASSERT_TRUE(office);
    EXPECT_EQ(office->value(u"title").toString(), QStringLiteral("Office"));
    EXPECT_TRUE(office->value(u"locationDescription").isNull());
    EXPECT_EQ(office->locationCoordinates(), (KMLocation::Coordinates{0, 0}));

    SplittingProperties splitter;
    ILocationProperties::setRegistered(&splitter);
    ObjectRef<KMLocation> split =
        KMLocation::locationForEKLocation(QStringLiteral("Cafe|Main St 1|48.5,2.25"), store());
    // The provider is a local object registered by pointer, so it is taken out before the test
    // ends; otherwise a later lookup could reach a destroyed object.
    ILocationProperties::setRegistered(nullptr);
    EXPECT_EQ(split->value(u"title").toString(), QStringLiteral("Cafe"));
    EXPECT_EQ(split->value(u"locationDescription").toString(), QStringLiteral("Main St 1"));
    EXPECT_EQ(split->locationCoordinates(), (KMLocation::Coordinates{48.5, 2.25}));
}

TEST_F(LocationTest, CoordinatesOutOfRangeReadBackSwapped)
{
    // A latitude beyond 90 or a longitude beyond 180 in either direction makes the pair read back
    // swapped: 120, 45 becomes 45, 120. The limits themselves are valid, so -90, 180 is unchanged.
    // The swap does not depend on its result being valid: 10, -200 reads as -200, 10.
    struct Case {
        KMLocation::Coordinates stored, read;
    } cases[] = {
        {{120, 45}, {45, 120}}, {{45, 120}, {45, 120}}, {{-90, 180}, {-90, 180}}, {{10, -200}, {-200, 10}}};
    ObjectRef<KMLocation> l = location();
    for (const Case &c : cases) {
        l->setLocationCoordinates(c.stored);
        EXPECT_EQ(l->locationCoordinates(), c.read) << c.stored.latitude << "," << c.stored.longitude;
    }
}

TEST_F(LocationTest, AddressInTheTitle)
{
    // The name is what stands before the address: "Lunch, 10 Downing Street, London" gives
    // "Lunch," with its comma but without the space. A number next to a comma is not enough, as
    // "Room 5, second floor" and "Meeting at 5, then lunch" show.
    struct Case {
        QString title;
        bool found;
        QString name, address;
    } cases[] = {
        {QStringLiteral("Office\n1 Infinite Loop\nCupertino, CA 95014"), true, QStringLiteral("Office"),
         QStringLiteral("1 Infinite Loop\nCupertino, CA 95014")},
        {QStringLiteral("Lunch, 10 Downing Street, London"), true, QStringLiteral("Lunch,"),
         QStringLiteral("10 Downing Street, London")},
        {QStringLiteral("Hauptstraße 5, 10115 Berlin"), true, QStringLiteral(""),
         QStringLiteral("Hauptstraße 5, 10115 Berlin")},
        {QStringLiteral("Office"), false, QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Room 5, second floor"), false, QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Meeting at 5, then lunch"), false, QStringLiteral(""), QStringLiteral("")},
    };
    // One location is reused for all titles, so the parsed parts must follow the current title and
    // not an earlier result.
    ObjectRef<KMLocation> l = location();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        l->setValue(u"title", c.title);
        EXPECT_EQ(l->canParseAddress(), c.found);
        EXPECT_EQ(l->parsedTitleFromLocationTitle(), c.name);
        EXPECT_EQ(l->parsedAddressFromLocationTitle(), c.address);
    }
}

TEST_F(LocationTest, MonitoringIsActive)
{
    // A beacon on an open task is active even with coordinates 0, 0, radius 0 and proximity 0, so
    // it needs none of the geofence values. The context rows start from an active geofence and
    // change one value at a time: radius -1, proximity 0 or coordinates 0, 0 each turn it off. A
    // completed task or a template as owner also gives inactive.
    struct Case {
        const char *what;
        const char *owner; // "task", "completed task", "template", "context"
        bool beacon;
        KMLocation::Coordinates at;
        double radius;
        int proximity;
        bool active;
    } cases[] = {
        {"beacon on a task", "task", true, {0, 0}, 0, 0, true},
        {"beacon on a completed task", "completed task", true, {0, 0}, 0, 0, false},
        {"geofence on a task template", "template", false, {48, 2}, 100, 1, false},
        {"geofence of a context", "context", false, {48, 2}, 100, 2, true},
        {"geofence switched off", "context", false, {48, 2}, -1, 2, false},
        {"no proximity", "context", false, {48, 2}, 100, 0, false},
        {"no coordinates", "context", false, {0, 0}, 100, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new location for each row keeps the owner, beacon and enable value of one case out of
        // the next.
        ObjectRef<KMLocation> l = location();
        const QString owner = QString::fromLatin1(c.owner);
        // A context is linked through its own relationship, because setCalendarItem does not
        // accept one.
        if (owner == u"context") {
            l->setToOne(u"context", ctx()->insert(QStringLiteral("KMContext")).get());
        } else {
            ObjectRef<> t = ctx()->insert(owner == u"template" ? QStringLiteral("KMCalTaskTemplate")
                                                               : QStringLiteral("KMCalTask"));
            // Completion is expressed by the date alone; no other property of the task is set.
            if (owner == u"completed task")
                t->setValue(u"completedDate", QVariant::fromValue(km::Date(kNow)));
            l->setCalendarItem(t.get());
        }
        if (c.beacon) {
            l->setToOne(u"beacon", ctx()->insert(QStringLiteral("KMBeacon")).get());
            l->setValue(u"enable", 1);
        }
        l->setLocationCoordinates(c.at);
        l->setValue(u"locationNotificationRadius", c.radius);
        l->setProximityType(c.proximity);
        EXPECT_EQ(l->locationMonitoringIsActive(), c.active);
    }
}

TEST_F(LocationTest, CalendarItemTakesEventsAndTasksOnly)
{
    ObjectRef<KMLocation> l = location();
    ObjectRef<KMCalEvent> e = event(kNow);
    l->setCalendarItem(e.get());
    // The context is ignored: the event set before stays the calendar item, and the context
    // relationship is not filled instead. Null, by contrast, clears the link.
    l->setCalendarItem(ctx()->insert(QStringLiteral("KMContext")).get());
    EXPECT_EQ(l->calendarItem(), e.get());
    EXPECT_FALSE(l->toOne(u"context"));
    l->setCalendarItem(nullptr);
    EXPECT_FALSE(l->calendarItem());
}

// The event's record is marked for any change of its location; only a title change is a change
// of the meeting that invitees must see.
TEST_F(LocationTest, TitleChangeRaisesTheMeetingSequenceLatitudeDoesNot)
{
    struct Case {
        const char *key;
        QVariant value;
        qlonglong sequence;
    } cases[] = {{"latitude", 48.5, 4}, {"title", QStringLiteral("Board room"), 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ObjectRef<KMCalEvent> e = event(kNow);
        // Starting from a known 4 separates the two outcomes: the latitude row must leave 4, the
        // title row must give 5.
        e->setValue(u"meetingSequence", 4);
        ObjectRef<> record = syncRecord(e.get(), account().get(), QStringLiteral("E1"));
        ObjectRef<KMLocation> l = location();
        l->setCalendarItem(e.get());
        save();
        // The flag is cleared and saved after the setup, so finding it true later can only come
        // from the change to the location.
        record->setValue(u"needsSync", false);
        save();
        clock.advance(60);
        l->setValue(QString::fromLatin1(c.key), c.value);
        save();
        EXPECT_EQ(e->value(u"meetingSequence").toLongLong(), c.sequence);
        EXPECT_TRUE(record->value(u"needsSync").toBool());
        // The clock runs on across the cases, so the expected time depends on the row's index:
        // kNow + 60 for the first and kNow + 120 for the second. The loop variable must stay a
        // reference into the array for this subtraction to work.
        EXPECT_EQ(record->value(u"lastModified").value<km::Date>(),
                  km::Date(kNow + 60 * double(&c - cases + 1)));
    }
}

TEST_F(LocationTest, BookmarksGetAUidAndJoinTheAccountsThatSyncThem)
{
    // The three accounts have the same storage UID and differ only in what decides the outcome:
    // the first supports bookmarks, the second supports them but will be ignored, and the third
    // keeps its default list.
    ObjectRef<km::test::FakeSyncAccount> syncing = account().as<km::test::FakeSyncAccount>();
    syncing->supported = {QStringLiteral("KMLocationBookmark")};
    ObjectRef<km::test::FakeSyncAccount> ignored = account().as<km::test::FakeSyncAccount>();
    ignored->supported = {QStringLiteral("KMLocationBookmark")};
    ObjectRef<km::test::FakeSyncAccount> other = account().as<km::test::FakeSyncAccount>();
    save();
    ObjectRef<KMLocationBookmark> bookmark =
        ctx()->insertAs<KMLocationBookmark>(QStringLiteral("KMLocationBookmark"));
    // The uid is there right after the insert, before any save.
    EXPECT_FALSE(bookmark->uid().isEmpty());
    // The ignore set is in force only around the direct call below and is then reset. Of the two
    // supporting accounts, just the one outside the set is asked for a record.
    store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{ignored->objectID()});
    bookmark->insertedRelatedDataChangeAction(store());
    store()->setSyncAccountsToIgnoreObjectIds(std::nullopt);
    EXPECT_EQ(syncing->recordsAsked, 1);
    EXPECT_EQ(ignored->recordsAsked, 0);
    EXPECT_EQ(other->recordsAsked, 0);
}

} // namespace
} // namespace km::model::test
