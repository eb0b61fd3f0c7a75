// Store events made from system-calendar events read from a vdir folder, in two default zones.
#include "ItemStoreTest.h"

#include "foundation/CommonHelpers.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/TimeZonePin.h"
#include "support/VdirFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace km::model::test {
namespace {

namespace zc = km::zonecal;

// A bare clock reading with no zone; it becomes an instant only through at(). Omitted time parts
// are zero, so {2026, 3, 5} is midnight at the start of 5 March.
struct Wall {
    int year, month, day, hour = 0, minute = 0, second = 0;
};

// One row holds both the input file and what the store event must look like. Rows are filled by
// position, so a field added or moved here has to be followed in each row of cases().
struct Case {
    // Used twice: SetUp() writes the row to Work/<name>.ics, and systemEvent() looks the event up
    // by the same name. The UID inside differs ("weekly" against "weekly-1"), so the lookup goes
    // by file name.
    const char *name;
    QStringList lines;
    bool allDay;
    QString wallZone; // zone of the start and end readings; empty: the default zone
    // For all-day rows the end is the last second of the last day, since DTEND is exclusive: DTEND
    // 20260307 gives 6 March 23:59:59.
    Wall start, end;
    QString storedZone; // startDateTimeZone; empty: none
    // The last occurrence kept and the first one the rule's end leaves out (wall zone); none: no rule.
    std::optional<std::pair<Wall, Wall>> series;
    // Each entry is written as person() prints it. The invitation has three ATTENDEE lines but
    // expects only Owen here: the organizer's own line and the room are left out.
    QStringList attendees;
    QString organizer;
};

const QList<Case> &cases()
{
    // In the weekly row New York changes to summer time on 8 March, so 9:00 is 14:00Z on 2 March
    // but 13:00Z on 16 March. Expected values are therefore kept as wall readings and converted
    // for their own date.
    static const QList<Case> table{
        // 23 March's occurrence starts at 13:00Z, after the UNTIL: the series ends on 16 March.
        {"weekly",
         {"UID:weekly-1", "DTSTAMP:20260301T090000Z", "DTSTART;TZID=America/New_York:20260302T090000",
          "DTEND;TZID=America/New_York:20260302T100000", "RRULE:FREQ=WEEKLY;UNTIL=20260323T120000Z", "SUMMARY:Standup",
          "DESCRIPTION:Bring notes", "LOCATION:Room 2", "URL:https://example.org/standup", "STATUS:TENTATIVE",
          "TRANSP:TRANSPARENT", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "END:VALARM"},
         false, "America/New_York", {2026, 3, 2, 9}, {2026, 3, 2, 10}, "America/New_York",
         std::pair{Wall{2026, 3, 16, 9}, Wall{2026, 3, 23, 9}},
         {}, {}},
        {"allday",
         {"UID:allday-1", "DTSTAMP:20260301T090000Z", "DTSTART;VALUE=DATE:20260305", "DTEND;VALUE=DATE:20260307",
          "SUMMARY:Fair"},
         true, {}, {2026, 3, 5}, {2026, 3, 6, 23, 59, 59}, {}, std::nullopt, {}, {}},
        {"floating",
         {"UID:floating-1", "DTSTAMP:20260301T090000Z", "DTSTART:20260310T140000", "DTEND:20260310T153000",
          "SUMMARY:Lunch walk"},
         false, {}, {2026, 3, 10, 14}, {2026, 3, 10, 15, 30}, {}, std::nullopt, {}, {}},
        {"invitation",
         {"UID:invitation-1", "DTSTAMP:20260301T090000Z", "DTSTART:20260310T090000Z", "DTEND:20260310T100000Z",
          "SUMMARY:Planning", "ORGANIZER;CN=Olga Organizer:mailto:olga@example.org",
          "ATTENDEE;CN=Olga Organizer;PARTSTAT=ACCEPTED:mailto:olga@example.org",
          "ATTENDEE;CN=Owen Owner;PARTSTAT=NEEDS-ACTION:mailto:owen.owner@example.org",
          "ATTENDEE;CUTYPE=ROOM;CN=Room 4:mailto:room4@example.org"},
         false, "UTC", {2026, 3, 10, 9}, {2026, 3, 10, 10}, "UTC", std::nullopt,
         {"Owen Owner/owen.owner@example.org"}, "Olga Organizer/olga@example.org"},
        // Negative days of the month cannot be stored: the event stays, without repetition.
        {"monthend",
         {"UID:monthend-1", "DTSTAMP:20260301T090000Z", "DTSTART;TZID=Europe/Paris:20260331T180000",
          "DTEND;TZID=Europe/Paris:20260331T190000", "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1", "SUMMARY:Month end"},
         false, "Europe/Paris", {2026, 3, 31, 18}, {2026, 3, 31, 19}, "Europe/Paris", std::nullopt, {}, {}},
    };
    return table;
}

// No object gives an empty string, which equals the empty organizer of most rows. An object with
// blank name and address would give "/", so the two cases stay distinct.
QString person(const ManagedObject *a)
{
    return a ? a->value(u"commonName").toString() + QLatin1Char('/') + a->value(u"email").toString() : QString();
}

class EventFromSystemEventTest : public ItemStoreTest {
protected:
    // The base fixture comes first because the steps after it work on store(). The files of all
    // rows are written for each test, whichever of them it reads.
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        KMCalCalendarStoreDefaultCalendars::createInitialData(store());
        save();
        // Named in the settings, the default calendar stays the same across lookups.
        defaultCalendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
        // A failure here leaves SetUp() early; gtest then skips the test body but still runs
        // TearDown().
        ASSERT_TRUE(defaultCalendar);
        KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), defaultCalendar);
        // Floating and date values are read in the program's default zone, as the application sets it.
        km::syscal::setTimeZoneProvider([] { return cachedDefaultTimeZone().qTimeZone(); });
        km::setContactsAccess({[] { return true; }, {}});
        const QString root = folders.path();
        // The lambda copies root, because it is called after SetUp() has returned and a reference
        // to the local would dangle.
        km::syscal::setFolderConfigurationProvider([root] {
            return QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0}}};
        });
        km::test::makeCalendarFolder(root + QStringLiteral("/Work"), QStringLiteral("Work"), QString());
        for (const Case &c : cases())
            km::test::writeTestFile(root + QStringLiteral("/Work/%1.ics").arg(QLatin1String(c.name)),
                                    km::test::calendarText(QStringList{QStringLiteral("BEGIN:VEVENT")} + c.lines +
                                                           QStringList{QStringLiteral("END:VEVENT")}));
    }
    // The hooks are set through free functions and would outlive this fixture, so they are reset
    // here. This happens before the member folders is destroyed, which removes the directory the
    // configuration points to.
    void TearDown() override
    {
        km::syscal::setFolderConfigurationProvider({});
        km::syscal::setTimeZoneProvider(nullptr);
        km::setContactsAccess({});
        ItemStoreTest::TearDown();
    }
    // Each call opens a new system store, so the files are read with the hooks and default zone of
    // that moment. The result shares ownership and outlives the local store; it is null if nothing
    // is found or the item is not an event.
    static km::syscal::EKEventPtr systemEvent(const char *name)
    {
        km::syscal::EKEventStore systemStore;
        return std::dynamic_pointer_cast<km::syscal::EKEvent>(
            systemStore.calendarItemWithIdentifier(QString::fromLatin1(name)));
    }
    // An empty name means the default zone at the time of the call, so this must run while the pin
    // is alive: 14:00 on 10 March is 13:00Z under Paris and 18:00Z under New York. Other names
    // must be known zones, as the result of named() is dereferenced unchecked.
    static double at(const QString &zoneName, const Wall &w)
    {
        const km::TimeZone zone = zoneName.isEmpty() ? cachedDefaultTimeZone() : *km::TimeZone::named(zoneName);
        return zc::timeFromComponents(zone, w.year, w.month, w.day, w.hour, w.minute, w.second);
    }

    QTemporaryDir folders;
    ManagedObject *defaultCalendar = nullptr;
};

TEST_F(EventFromSystemEventTest, SystemEventsBecomeStoreEventsInEitherZone)
{
    for (const char *zone : {"Europe/Paris", "America/New_York"}) {
        // Lives for one pass of the outer loop. The lookup, the conversion and the expected values
        // all have to happen inside it, or floating and all-day rows would compare readings from
        // different zones.
        km::test::TimeZonePin pin(QString::fromLatin1(zone));
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(zone) + " " + c.name);
            const km::syscal::EKEventPtr source = systemEvent(c.name);
            ASSERT_TRUE(source);
            KMCalEvent *event = KMCalEvent::eventFromEKEvent(*source, store());
            ASSERT_TRUE(event);
            // The event lands in the store's default calendar, although its file lies in the
            // system calendar "Work".
            EXPECT_EQ(event->toOne(u"calendar"), defaultCalendar);
            EXPECT_EQ(event->toOne(u"rootItem"), event);
            EXPECT_EQ(event->isAllDay(), c.allDay);
            EXPECT_EQ(event->startDate()->seconds(), at(c.wallZone, c.start));
            EXPECT_EQ(event->endDate()->seconds(), at(c.wallZone, c.end));
            const QVariant zoneValue = event->value(u"startDateTimeZone");
            // The type is checked first, so a value that is absent or not a zone reads as an empty
            // name and matches rows without a stored zone.
            const bool hasZone = zoneValue.metaType() == QMetaType::fromType<km::TimeZone>();
            EXPECT_EQ(hasZone ? zoneValue.value<km::TimeZone>().name() : QString(), c.storedZone);

            const auto *rule = dynamic_cast<const KMCalRecurrenceRule *>(event->toOne(u"recurrenceRule"));
            EXPECT_EQ(rule != nullptr, c.series.has_value());
            if (rule && c.series) {
                ASSERT_TRUE(rule->recurrenceEnd());
                // The end is tested as a range, not as an exact value: from 16 March 13:00Z up to
                // but not including 23 March 13:00Z. Both the UNTIL itself (23 March 12:00Z) and
                // an end moved back to the last occurrence pass.
                EXPECT_GE(rule->recurrenceEnd()->endTime(), at(c.wallZone, c.series->first));
                EXPECT_LT(rule->recurrenceEnd()->endTime(), at(c.wallZone, c.series->second));
            }

            QStringList attendees;
            for (const ObjectRef<> &a : event->toMany(u"attendees"))
                attendees << person(a.get());
            EXPECT_EQ(attendees, c.attendees);
            EXPECT_EQ(person(event->toOne(u"organizer")), c.organizer);
        }
    }
    save();
}

TEST_F(EventFromSystemEventTest, TextsAlarmsAndStatusesAreTaken)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const km::syscal::EKEventPtr source = systemEvent("weekly");
    ASSERT_TRUE(source);
    KMCalEvent *event = KMCalEvent::eventFromEKEvent(*source, store());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title(), QStringLiteral("Standup"));
    EXPECT_EQ(event->notes(), QStringLiteral("Bring notes"));
    EXPECT_EQ(event->value(u"url").toString(), QStringLiteral("https://example.org/standup"));
    EXPECT_FALSE(event->value(u"readOnly").toBool());
    EXPECT_EQ(event->eventStatus(), 1);
    EXPECT_EQ(event->busyStatus(), 1);
    const ObjectList locations = event->toMany(u"locations");
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations.first()->value(u"title").toString(), QStringLiteral("Room 2"));
    const ObjectList alarms = event->toMany(u"alarms");
    ASSERT_EQ(alarms.size(), 1);
    // The sign turns round: TRIGGER:-PT15M is stored as 15 * 60 = 900 seconds before the start.
    EXPECT_EQ(alarms.first().as<KMCalAlarm>()->relativeTrigger(), 900.0);
    save();
}

TEST_F(EventFromSystemEventTest, ARefusedRuleIsLoggedWithTheEvent)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    QTemporaryDir logs;
    ASSERT_TRUE(km::log::startFileLogging(logs.path(), QStringLiteral("test.eventfromsystem")));
    const km::syscal::EKEventPtr source = systemEvent("monthend");
    ASSERT_TRUE(source);
    KMCalEvent *event = KMCalEvent::eventFromEKEvent(*source, store());
    // Flushed before the file is read, and the path is asked for while logging still runs. The
    // event is asserted only after logging has stopped, so a null event does not leave it switched
    // on.
    km::log::flush();
    const QString path = km::log::currentLogFilePath();
    km::log::stopFileLogging();
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->hasRecurrence());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The entry names the event by its title and its UID, not by the file name "monthend" used for
    // the lookup.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Month end\" (monthend-1)"))) << text.toStdString();
}

} // namespace
} // namespace km::model::test
