/*
 * Checks how AlarmNotificationProperties, a plain snapshot of an alarm, is filled, encoded and
 * decoded. One group of tests builds alarm records and their items in a store context and reads
 * them through fromAlarmNotification; another starts from a system-calendar event and alarm and
 * uses fromEKEvent. The remaining tests take a snapshot through a keyed archive and back, and feed
 * the decoder archives it must refuse. The sources differ in which date they show and in the sign
 * of a relative trigger, so an expectation from one can't be carried over to another.
 */
#include "alarms/AlarmNotificationProperties.h"
#include "model/ILocationProperties.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/syscalendar/EKAlarm.h"
#include "platform/syscalendar/EKEvent.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QCborMap>
#include <QCborValue>
#include <QPointF>
#include <gtest/gtest.h>

namespace alarm_notification_properties_test {

using km::Date;
using km::ostore::ObjectRef;

namespace {

constexpr double kNow = 800000000;
constexpr double kDay = 86400;

// Stands in for the service that divides a location text: "Clinic|2 Side St" gives the title
// "Clinic" and the description "2 Side St". value() returns an empty string for a part that isn't
// there, so a text without a bar has no description. The coordinates are fixed and don't depend on
// the text.
class SplittingLocations : public ILocationProperties {
public:
    QVariantMap locationProperties(const QString &text) override
    {
        const QStringList parts = text.split(u'|');
        return {{KMLocationPropertyTitle, parts.value(0)},
                {KMLocationPropertyLocationDescription, parts.value(1)},
                {KMLocationPropertyCoordinates, QPointF(48.85, 2.35)}};
    }
};

// The helpers insert unsaved objects into the store's main context and return owning references.
// Records have to be linked to both their alarm and their item, which record() does.
class AlarmPropertiesTest : public km::test::StoreTest {
protected:
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // A relative trigger counts seconds before the item's time: 900 fires 15 minutes early and
    // -600 ten minutes late. The optionals are tested for presence and not for value, so a trigger
    // of 0 is really set.
    ObjectRef<KMCalAlarm> alarm(std::optional<double> relative, std::optional<double> absolute = std::nullopt)
    {
        auto a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        if (relative)
            a->setRelativeTrigger(*relative);
        if (absolute)
            a->setAbsoluteTriggerTime(*absolute);
        return a;
    }
    // key names the relationship that receives the item: event, task or note. item may be null,
    // which gives a record without an item.
    ObjectRef<KMAlarmNotification> record(KMCalAlarm *a, km::ostore::ManagedObject *item, QStringView key, double fires)
    {
        auto r = ctx()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
        r->setTimeToFire(fires);
        r->setToOne(u"parentAlarm", a);
        r->setToOne(key, item);
        return r;
    }
    ObjectRef<KMCalEvent> event(double start)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Meeting"));
        e->setStartTime(start);
        e->setEndTime(start + 3600);
        // The event is its own root item.
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    // The task has no dates. Each test sets a due date or a start, since that choice decides what
    // the snapshot shows.
    ObjectRef<KMCalTask> task()
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(QStringLiteral("Report"));
        return t;
    }
    km::test::TimeZonePin zone{QStringLiteral("Europe/Paris")};
    km::test::TestClock clock{kNow};
};

TEST_F(AlarmPropertiesTest, TasksShowTheirDueDateOrTheirStart)
{
    auto due = task();
    due->setDueDateIncludesTime(true);
    due->setEndTime(kNow + kDay);
    auto a = alarm(900);
    a->setToOne(u"task", due.get());
    // The record stores the moment of firing, here the due date less the 900 s of the trigger.
    auto r = record(a.get(), due.get(), u"task", kNow + kDay - 900);
    auto p = AlarmNotificationProperties::fromAlarmNotification(r.get());
    EXPECT_EQ(p.calendarItemClass, QStringLiteral("KMCalTask"));
    EXPECT_TRUE(p.isTask());
    EXPECT_TRUE(p.isDueDate);
    EXPECT_FALSE(p.isRelativeOffsetToAllDayItem);
    EXPECT_TRUE(p.isRelativeAlarm);
    EXPECT_EQ(p.dateToShow, Date(kNow + kDay));
    EXPECT_EQ(p.dateToFire, Date(kNow + kDay - 900));
    EXPECT_EQ(p.title, QStringLiteral("Report"));
    EXPECT_TRUE(p.location.isEmpty());
    EXPECT_TRUE(p.almanderID.isEqual(AlmanderID::AlmanderIDFromObject(r.get())));

    // Only the task changes, not the record. A new snapshot must pick this up, while one taken
    // earlier keeps its old values.
    due->setDueDateIncludesTime(false);
    EXPECT_TRUE(AlarmNotificationProperties::fromAlarmNotification(r.get()).isRelativeOffsetToAllDayItem);

    // With a start and no due date, the snapshot falls back to the start and isDueDate is false.
    auto started = task();
    started->setStartTime(kNow + 2 * kDay);
    started->setStartDateIncludesTime(false);
    auto b = alarm(0);
    b->setToOne(u"task", started.get());
    p = AlarmNotificationProperties::fromAlarmNotification(record(b.get(), started.get(), u"task", kNow).get());
    EXPECT_FALSE(p.isDueDate);
    EXPECT_TRUE(p.isRelativeOffsetToAllDayItem);
    // A task shows its own date. Fire time plus trigger, the rule for events, would give kNow + 0
    // here, two days too early.
    EXPECT_EQ(p.dateToShow, started->startDate());
}

TEST_F(AlarmPropertiesTest, NotesShowTheirPinDate)
{
    auto n = ctx()->insert(QStringLiteral("KMCalNote"));
    n->setValue(u"title", QStringLiteral("Memo"));
    // The note is shown at its pin date, a day after the alarm fires, so the two dates can't be
    // mixed up unnoticed.
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(kNow + kDay)));
    auto a = alarm(std::nullopt, kNow);
    a->setToOne(u"note", n.get());
    const auto p = AlarmNotificationProperties::fromAlarmNotification(record(a.get(), n.get(), u"note", kNow).get());
    EXPECT_EQ(p.calendarItemClass, QStringLiteral("KMCalNote"));
    EXPECT_FALSE(p.isTask());
    // isDueDate is true for a note as well, so it can't be used to recognise a task; isTask() is
    // there for that.
    EXPECT_TRUE(p.isDueDate);
    EXPECT_FALSE(p.isRelativeOffsetToAllDayItem);
    EXPECT_EQ(p.dateToShow, Date(kNow + kDay));
    EXPECT_EQ(p.title, QStringLiteral("Memo"));
}

TEST_F(AlarmPropertiesTest, EventsShowTheStartTheTriggerPointsAt)
{
    auto e = event(kNow + kDay);
    auto place = ctx()->insertAs<KMLocation>(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Room 4"));
    place->setValue(u"locationDescription", QStringLiteral("1 Main St"));
    // The first coordinate is 0 on purpose: a place on the equator must not be taken for one
    // without coordinates.
    place->setLocationCoordinates({0, 12.5});
    place->setCalendarItem(e.get());

    const struct {
        const char *name;
        std::optional<double> relative;
        std::optional<double> absolute;
        double fires;
        Date shown;
        // Expected true for triggers of 900 and 0 and for the alarm with no relative trigger, and
        // false for -600. Don't read the flag as "has a relative trigger".
        bool relativeAlarm;
    } cases[] = {
        // A relative alarm shows fire + trigger, wherever the occurrence is.
        {"relative", 900, std::nullopt, kNow + 3 * kDay - 900, Date(kNow + 3 * kDay), true},
        {"a trigger of 0", 0, std::nullopt, kNow + kDay, Date(kNow + kDay), true},
        {"after the start", -600, std::nullopt, kNow + kDay + 600, Date(kNow + kDay), false},
        {"absolute", std::nullopt, kNow + 60, kNow + 60, Date(kNow + kDay), true},
    };
    // The first case fires at day 3 less 900 s, and adding the trigger gives day 3, although the
    // stored event starts on day 1; that is how a later occurrence gets its own date. For -600 the
    // sum is start + 600 - 600, the start again. The absolute alarm has no trigger to add and
    // shows the event's start.
    for (const auto &c : cases) {
        auto a = alarm(c.relative, c.absolute);
        // An alarm holds its events in a to-many relationship, unlike the single task or note.
        a->addToMany(u"events", e.get());
        const auto p = AlarmNotificationProperties::fromAlarmNotification(record(a.get(), e.get(), u"event", c.fires).get());
        EXPECT_EQ(p.calendarItemClass, QStringLiteral("KMCalEvent")) << c.name;
        EXPECT_EQ(p.dateToShow, c.shown) << c.name;
        EXPECT_FALSE(p.isDueDate) << c.name;
        EXPECT_EQ(p.isRelativeAlarm, c.relativeAlarm) << c.name;
        EXPECT_EQ(p.location, QStringLiteral("Room 4")) << c.name;
        EXPECT_EQ(p.locationAddress, QStringLiteral("1 Main St")) << c.name;
        EXPECT_EQ(p.locationCoordinate, (AlarmNotificationProperties::Coordinate{0, 12.5})) << c.name;
    }
}

TEST_F(AlarmPropertiesTest, ARecordWithoutItemGivesAnEmptySnapshot)
{
    // The record does have an alarm and a fire time. Without an item the snapshot stays empty all
    // the same, dateToFire included.
    auto r = record(alarm(900).get(), nullptr, u"event", kNow);
    const auto p = AlarmNotificationProperties::fromAlarmNotification(r.get());
    EXPECT_TRUE(p.calendarItemClass.isEmpty());
    EXPECT_TRUE(p.almanderID.isNull());
    EXPECT_FALSE(p.dateToFire);
    EXPECT_FALSE(p.dateToShow);
    EXPECT_TRUE(p.title.isEmpty());
    // A null record is allowed and gives an empty snapshot too.
    EXPECT_TRUE(AlarmNotificationProperties::fromAlarmNotification(nullptr).title.isEmpty());
}

TEST_F(AlarmPropertiesTest, SystemCalendarAlarms)
{
    km::syscal::EKEvent e;
    e.setTitle(QStringLiteral("Dentist"));
    e.setStartDate(Date(kNow + kDay));
    e.setEndDate(Date(kNow + kDay + 1800));
    e.setLocation(QStringLiteral("Clinic|2 Side St"));
    // System alarms use the opposite sign: -900 is 15 minutes before the start, where a KMCalAlarm
    // would hold 900.
    const auto relative = km::syscal::EKAlarm::alarmWithRelativeOffset(-900);
    const auto absolute = km::syscal::EKAlarm::alarmWithAbsoluteDate(Date(kNow + 5));
    EXPECT_EQ(AlarmNotificationProperties::fireDateFromEKEvent(e, relative), Date(kNow + kDay - 900));
    // An absolute date is taken as it is, whatever the event's start.
    EXPECT_EQ(AlarmNotificationProperties::fireDateFromEKEvent(e, absolute), Date(kNow + 5));

    // Without a splitter the whole text is the place's name.
    auto p = AlarmNotificationProperties::fromEKEvent(e, relative);
    EXPECT_EQ(p.location, QStringLiteral("Clinic|2 Side St"));
    // Plain text yields no position, and isNone() tells that apart from real coordinates.
    EXPECT_TRUE(p.locationCoordinate.isNone());

    SplittingLocations splitter;
    // The registration is global and points at a local object. It is withdrawn straight after the
    // one call that needs it, so no later test can reach a destroyed splitter.
    ILocationProperties::setRegistered(&splitter);
    p = AlarmNotificationProperties::fromEKEvent(e, relative);
    ILocationProperties::setRegistered(nullptr);
    EXPECT_EQ(p.calendarItemClass, QStringLiteral("KMCalEvent"));
    EXPECT_FALSE(p.almanderID.isNull());
    EXPECT_TRUE(p.isRelativeAlarm);
    EXPECT_FALSE(p.isRelativeOffsetToAllDayItem);
    EXPECT_EQ(p.dateToFire, Date(kNow + kDay - 900));
    EXPECT_EQ(p.dateToShow, Date(kNow + kDay));
    EXPECT_EQ(p.title, QStringLiteral("Dentist"));
    EXPECT_EQ(p.location, QStringLiteral("Clinic"));
    EXPECT_EQ(p.locationAddress, QStringLiteral("2 Side St"));
    EXPECT_EQ(p.locationCoordinate, (AlarmNotificationProperties::Coordinate{48.85, 2.35}));
    // Here an absolute alarm does give false, unlike the absolute alarm of a stored event.
    EXPECT_FALSE(AlarmNotificationProperties::fromEKEvent(e, absolute).isRelativeAlarm);
}

// The keys of the archive's root object, in their order.
QStringList rootKeys(const QByteArray &data)
{
    // The archive is a tagged map whose "$root" entry is again a tagged map. For data of another
    // shape taggedValue() and toMap() give empty values, so the result is an empty list and the
    // comparison fails without a crash.
    const QCborMap root = QCborValue::fromCbor(data).taggedValue().toMap().value(QStringLiteral("$root")).taggedValue().toMap();
    QStringList keys;
    for (auto it = root.begin(); it != root.end(); ++it)
        keys << it.key().toString();
    return keys;
}

TEST_F(AlarmPropertiesTest, KeyedCoding)
{
    AlarmNotificationProperties p;
    p.calendarItemClass = QStringLiteral("KMCalTask");
    p.almanderID = AlmanderID::AlmanderIDFromString(QStringLiteral("T:::KMCalTask:::6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    p.isRelativeOffsetToAllDayItem = true;
    p.isDueDate = true;
    p.dateToFire = Date(kNow);
    p.dateToShow = Date(kNow + 900);
    p.title = QStringLiteral("Report");
    p.locationCoordinate = {0, 12.5};
    km::unotify::UserNotification n;
    n.identifier = QStringLiteral("Alarm-1");
    n.additionalActions = {{QStringLiteral("Complete"), QStringLiteral("Complete"), true}};
    p.localNotification = n;

    const QByteArray data = p.archivedData();
    // The order of the keys is checked along with their names. Empty fields are left out, such as
    // location, and so is the first coordinate, because it is 0. A false flag is still written, as
    // isRelativeAlarm shows.
    EXPECT_EQ(rootKeys(data), (QStringList{"$c", "calendarItemClass", "almanderID", "isRelativeOffsetToAllDayItem",
                                           "isRelativeAlarm", "dateToFire", "title", "locationLongitude", "dateToShow",
                                           "isDueDate", "localNotification"}));
    const auto back = AlarmNotificationProperties::fromArchivedData(data);
    // back is dereferenced below, so an empty result has to end the test here.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->calendarItemClass, p.calendarItemClass);
    EXPECT_EQ(back->almanderID.stringValue(), p.almanderID.stringValue());
    EXPECT_TRUE(back->isRelativeOffsetToAllDayItem);
    EXPECT_FALSE(back->isRelativeAlarm);
    EXPECT_TRUE(back->isDueDate);
    EXPECT_EQ(back->dateToFire, p.dateToFire);
    EXPECT_EQ(back->dateToShow, p.dateToShow);
    EXPECT_EQ(back->title, p.title);
    // The coordinate that was left out comes back as 0, so nothing is lost by omitting it.
    EXPECT_EQ(back->locationCoordinate, (AlarmNotificationProperties::Coordinate{0, 12.5}));
    EXPECT_EQ(back->localNotification, p.localNotification);
}

TEST_F(AlarmPropertiesTest, DecodingPrefersTheStringIdentifierAndRefusesForeignData)
{
    AlarmNotificationProperties::registerArchiveClass();
    const AlmanderID fromString = AlmanderID::AlmanderIDFromString(QStringLiteral("T:::KMCalEvent:::11111111-2222-3333-4444-555555555555"));
    const AlmanderID fromObject = AlmanderID::AlmanderIDFromString(QStringLiteral("T:::KMCalEvent:::66666666-7777-8888-9999-000000000000"));
    // Writes an archive under the snapshot's class name with two different identifiers, one as an
    // object and one as a string. The snapshot's own encoder wrote only the object form in the
    // test above, so this input has to be made by hand.
    struct Both : km::Codable {
        AlmanderID s, o;
        QString archiveClassName() const override { return AlarmNotificationProperties::kArchiveClassName; }
        void encodeWithCoder(km::KeyedArchiver &c) const override
        {
            c.encodeString(QStringLiteral("KMCalEvent"), QStringLiteral("calendarItemClass"));
            c.encodeObject(o.archivableObject(), QStringLiteral("almanderID"));
            c.encodeString(s.stringValue(), QStringLiteral("stringAlmanderID"));
        }
    } both;
    both.s = fromString;
    both.o = fromObject;
    auto back = AlarmNotificationProperties::fromArchivedData(km::KeyedArchiver::archivedData(both));
    ASSERT_TRUE(back);
    // The two identifiers differ, so this can pass only if the string form wins over the object
    // form.
    EXPECT_EQ(back->almanderID.stringValue(), fromString.stringValue());
    // Keys missing from the archive leave their fields empty and don't make the decoding fail.
    EXPECT_FALSE(back->dateToFire);
    EXPECT_TRUE(back->location.isEmpty());

    // Other data: nothing, never an exception.
    EXPECT_FALSE(AlarmNotificationProperties::fromArchivedData(QByteArray("\xd9\xd9\xf7garbage")));
    // A well-formed archive whose root is a string and not a snapshot.
    EXPECT_FALSE(AlarmNotificationProperties::fromArchivedData(km::KeyedArchiver::archivedData(QVariant(QStringLiteral("x")))));
    // A class that has no business in an alarm archive, used below as a nested object.
    struct Foreign : km::Codable {
        QString archiveClassName() const override { return QStringLiteral("NSTask"); }
        void encodeWithCoder(km::KeyedArchiver &) const override {}
    };
    // The outer class name is the right one and only the nested object is foreign. The whole
    // archive must be refused, not just that field.
    struct Holder : km::Codable {
        QString archiveClassName() const override { return AlarmNotificationProperties::kArchiveClassName; }
        void encodeWithCoder(km::KeyedArchiver &c) const override
        {
            c.encodeObject(std::make_shared<Foreign>(), QStringLiteral("localNotification"));
        }
    } holder;
    EXPECT_FALSE(AlarmNotificationProperties::fromArchivedData(km::KeyedArchiver::archivedData(holder)));
    // Past the coder's limits.
    km::KeyedCoderLimits tight;
    // Sixteen bytes are too few even for an empty snapshot, so it is the size and not the content
    // that is refused.
    tight.maximumBytes = 16;
    EXPECT_FALSE(AlarmNotificationProperties::fromArchivedData(AlarmNotificationProperties().archivedData(), nullptr, tight));
}

} // namespace

} // namespace alarm_notification_properties_test
