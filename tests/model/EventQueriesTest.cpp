// Event queries: range tests, the user's identity and participation, display texts under pinned
// zones and locales, day slices and the list order (with a fuzzed sort).
#include "ItemStoreTest.h"

#include "foundation/dates/TimeZone.h"
#include "model/KMSyncAccount.h"
#include "model/IContactCards.h"
#include "model/ItemProfile.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/FakeSyncAccount.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <random>

namespace km::model::test {
namespace event_queries_test {

// Turns a wall-clock text in the given zone into seconds since the start of 2001. The text is
// first counted as if there were no zone, so "2001-01-02 00:00:30" gives 86430, and the named zone
// then maps that to a real instant.
double inZone(const char *zone, const char *text)
{
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Wall time has no clock changes, so every day counts as 86400 seconds here. The zone's offset
    // is applied in the next step only.
    const double wall = QDate(2001, 1, 1).daysTo(dt.date()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
    return km::TimeZone::named(QString::fromLatin1(zone))->timeFromLocalTime(wall);
}

// Writes to the shared group defaults, from which the owner's name and address are read in the
// identity test. Note that the defaults call takes the value first and the key second.
void setOwner(const QString &key, const QString &value)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(value, key);
}

// A contact source with one card. It can be found by its identifier only, so an address taken from
// it proves that the lookup went through the owner's contact identifier.
class MeCard : public km::model::IContactCards {
public:
    std::optional<km::model::ContactCard> cardWithIdentifier(const QString &identifier, QString *) override
    {
        if (identifier == QLatin1String("me"))
            return km::model::ContactCard{QStringLiteral("me"), QStringLiteral("Mia Me"), {QStringLiteral("mia@example.org")}};
        return std::nullopt;
    }
    QList<km::model::ContactCard> cardsWithEmail(const QString &, QString *) override { return {}; }
};

class EventQueriesTest : public ItemStoreTest {
protected:
    // English texts are the starting point for each test. The display test installs others row by
    // row.
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        km::installTranslations(km::kBuiltInTranslations, QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        km::removeTranslations();
        // The registered source is a local object of the identity test, so its pointer must not
        // stay behind for the next test.
        km::model::IContactCards::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    // Start and end are read in the same zone. The end replaces whatever the event helper had set.
    ObjectRef<KMCalEvent> timed(const char *zone, const char *start, const char *end, ManagedObject *cal = nullptr)
    {
        ObjectRef<KMCalEvent> e = event(inZone(zone, start), cal);
        e->setEndTime(inZone(zone, end));
        return e;
    }
    // The zone is stored by value, hence the dereference of the named zone.
    ObjectRef<> zonedCalendar(const char *zone)
    {
        ObjectRef<> c = calendar();
        c->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QString::fromLatin1(zone))));
        return c;
    }
    // Writes a slice as start, end and flags, such as "10 22:44:59 11 07:59:59 after", so that one
    // string covers all four values. No slice at all reads "none".
    static QString slice(const std::optional<QVariantMap> &p)
    {
        if (!p)
            return QStringLiteral("none");
        // Counts from the start of 2001 in UTC and shows the result in Paris time, the zone pinned
        // by the slice test. Fractions of a second are cut off.
        const auto wall = [](const QVariant &v) {
            return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                .addSecs(qint64(v.value<Date>().seconds()))
                .toTimeZone(QTimeZone("Europe/Paris"))
                .toString(QStringLiteral("dd HH:mm:ss"));
        };
        return wall(p->value(kStartTimeKey)) + u' ' + wall(p->value(kEndTimeKey)) +
               QString::fromLatin1(p->value(kContinuesBeforeKey).toBool() ? " before" : "") +
               QString::fromLatin1(p->value(kContinuesAfterKey).toBool() ? " after" : "");
    }
};

// Each row is the same span seen from Paris. Only the style, the locale and the zones of the
// calendar and the event differ.
TEST_F(EventQueriesTest, DisplayTextsFollowZonesStylesAndLocales)
{
    struct Case {
        const char *label, *locale;
        // 1 gives the short date, as in 3/10/26, and 2 the medium one, which also puts the times
        // on a line of their own.
        int style;
        const char *calendarZone, *startZone, *endZone; // nullptr: none
        bool allDay;
        const char *text;
    } cases[] = {
        {"local, short", "en_US", 1, nullptr, nullptr, nullptr, false, "3/10/26 9a - 10:30a"},
        {"local, medium", "en_US", 2, nullptr, nullptr, nullptr, false, "Mar 10, 2026\n9a - 10:30a"},
        {"local, German", "de_DE", 2, nullptr, nullptr, nullptr, false, "10.03.2026\n09:00 - 10:30"},
        {"all-day span", "en_US", 2, nullptr, nullptr, nullptr, true, "Mar 10, 2026 to Mar 12, 2026"},
        {"all-day span, German", "de_DE", 1, nullptr, nullptr, nullptr, true, "10.03.26 bis 12.03.26"},
        // A zone note follows a range in another zone; an empty note leaves its blank.
        {"New York calendar", "en_US", 1, "America/New_York", nullptr, nullptr, false,
         "3/10/26 4:00\u202fAM - 5:30\u202fAM in America/New_York\n\nIn Local Time:\n"
         "3/10/26 9:00\u202fAM - 10:30\u202fAM "},
        {"New York calendar, German", "de_DE", 1, "America/New_York", nullptr, nullptr, false,
         "10.03.26 04:00 - 05:30 in America/New_York\n\nIn Ortszeit:\n10.03.26 09:00 - 10:30 "},
        {"Tokyo event", "en_US", 1, nullptr, "Asia/Tokyo", "Asia/Tokyo", false,
         "3/10/26 5:00\u202fPM - 6:30\u202fPM in Asia/Tokyo\n\nIn Local Time:\n3/10/26 9:00\u202fAM - 10:30\u202fAM "},
        {"start zone only", "en_US", 1, nullptr, "Asia/Tokyo", nullptr, false,
         "3/10/26, 5:00\u202fPM in Asia/Tokyo to 3/10/26, 10:30\u202fAM in Europe/Paris\n\nIn Local Time:\n"
         "3/10/26 9:00\u202fAM - 10:30\u202fAM "},
        {"New York calendar, Tokyo event", "en_US", 1, "America/New_York", "Asia/Tokyo", "Asia/Tokyo", false,
         "3/10/26 5:00\u202fPM - 6:30\u202fPM in Asia/Tokyo\n\nIn America/New_York:\n"
         "3/10/26 4:00\u202fAM - 5:30\u202fAM "},
    };
    for (const Case &c : cases) {
        // Zone and locale must be in place before the texts are made. The pin lasts for one row.
        km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"), QString::fromLatin1(c.locale));
        // Words such as "bis" and "Ortszeit" come from the translations and not from the locale's
        // date formats, so these have to be switched as well.
        km::installTranslations(km::kBuiltInTranslations, QLocale(QString::fromLatin1(c.locale)));
        ObjectRef<> cal = c.calendarZone ? zonedCalendar(c.calendarZone) : calendar();
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setToOne(u"calendar", cal.get());
        e->setIsAllDay(c.allDay);
        // On this date New York is already on summer time and Paris is not, so they are five hours
        // apart and not six: 9:00 in Paris is 4:00 in New York. In Tokyo it is 17:00.
        e->setStartTime(inZone("Europe/Paris", "2026-03-10 09:00:00"));
        e->setEndTime(inZone("Europe/Paris", c.allDay ? "2026-03-12 09:00:00" : "2026-03-10 10:30:00"));
        // The zones are set one by one, so that the row with a start zone only leaves the end in
        // the local zone. There each end of the range carries its own date and zone.
        for (const auto &[key, zone] : {std::pair{u"startDateTimeZone", c.startZone}, std::pair{u"endDateTimeZone", c.endZone}})
            if (zone)
                e->setValue(key, QVariant::fromValue(*km::TimeZone::named(QString::fromLatin1(zone))));
        EXPECT_EQ(e->presentableEventDateStringInStyle(c.style, false, store()).toStdString(), c.text) << c.label;
    }
}

// An ordinary calendar in New York adds a second range in local time. The built-in travel calendar
// must show the first range alone.
TEST_F(EventQueriesTest, TravelCalendarShowsOneRangeWithTheZoneNote)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    // The travel calendar has to be created before it can be looked up.
    KMCalCalendarStoreDefaultCalendars::createInitialData(store());
    KMCalCalendar *travel = KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store());
    ASSERT_TRUE(travel);
    travel->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QStringLiteral("America/New_York"))));
    ObjectRef<KMCalEvent> e = timed("Europe/Paris", "2026-03-10 09:00:00", "2026-03-10 10:30:00", travel);
    EXPECT_EQ(e->presentableEventDateStringInStyle(1, false, store()),
              QString::fromUtf8("3/10/26 4:00\u202fAM - 5:30\u202fAM in America/New_York"));
    // Relative day words (the formatter's own clock: the real today) stay off for a start zone
    // other than the local one.
    const double realNow = double(QDateTime::currentSecsSinceEpoch()) - 978307200.0;
    // Both events start at the same real moment. Without a zone the text begins with "Today", and
    // with Tokyo as start and end zone it must not.
    for (const bool tokyo : {false, true}) {
        ObjectRef<KMCalEvent> today = event(realNow);
        if (tokyo)
            for (const char16_t *key : {u"startDateTimeZone", u"endDateTimeZone"})
                today->setValue(key, QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Asia/Tokyo"))));
        EXPECT_EQ(today->presentableEventDateStringInStyle(2, true, store()).startsWith(QStringLiteral("Today")), !tokyo);
    }
    // Nothing but the calendar marks this event, so being in the travel calendar is enough.
    EXPECT_TRUE(e->isTravelEvent());
}

// An event that ends exactly at midnight still belongs to one day, while one minute more makes it
// span two. The length plays no part: one hour across midnight counts as multi-day.
TEST_F(EventQueriesTest, MultiDayAndRanges)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    struct Case {
        const char *start, *end;
        bool multiDay;
    } cases[] = {
        {"2026-03-10 22:00:00", "2026-03-11 00:00:00", false},
        {"2026-03-10 22:00:00", "2026-03-11 00:01:00", true},
        {"2026-03-10 23:30:00", "2026-03-11 00:30:00", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(timed("Europe/Paris", c.start, c.end)->isAllDayOrMultiDay(), c.multiDay) << c.end;

    ObjectRef<KMCalEvent> e = timed("Europe/Paris", "2026-03-10 09:00:00", "2026-03-10 10:00:00");
    const double nine = inZone("Europe/Paris", "2026-03-10 09:00:00");
    // Both ends of the range are inclusive. The event ends at 10:00, so a range that begins at
    // 10:00 still touches it.
    EXPECT_TRUE(e->occursBetweenTimesAnd(nine + 3600, nine + 7200, false));
    EXPECT_TRUE(e->occursBetweenTimesAnd(nine - 7200, nine, false));
    // One second beyond the end is already outside. The last check does the same on the side of
    // the start.
    EXPECT_FALSE(e->occursBetweenTimesAnd(nine + 3601, nine + 7200, false));
    EXPECT_FALSE(e->occursBetweenTimesAnd(nine - 7200, nine - 1, false));
}

TEST_F(EventQueriesTest, DaySlices)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    // Noon only names the day to cut out, 10 March. The slices do not depend on the hour.
    const double day = inZone("Europe/Paris", "2026-03-10 12:00:00");
    struct Case {
        const char *start, *end;
        // A part at the edge of the day is kept at least 75 minutes long. An end at 00:10 becomes
        // 01:15, and a start at 23:50 moves back to 22:44:59, which is 75 minutes before 23:59:59.
        const char *slice;
    } cases[] = {
        {"2026-03-09 23:00:00", "2026-03-10 00:10:00", "09 23:00:00 10 01:15:00 before"}, // ends at d0 + 1800 + 2700
        {"2026-03-10 09:00:00", "2026-03-10 09:10:00", "10 09:00:00 10 09:30:00"},
        {"2026-03-10 23:50:00", "2026-03-11 08:00:00", "10 22:44:59 11 07:59:59 after"},
        {"2026-03-11 09:00:00", "2026-03-11 10:00:00", "none"},
        {"2026-03-09 09:00:00", "2026-03-10 00:00:00", "none"}, // the end minus a second is the day before
    };
    // With the 30 passed here, the ten-minute event at 09:00 is stretched to 09:30. An event that
    // does not touch the day gives no slice.
    for (const Case &c : cases)
        EXPECT_EQ(slice(timed("Europe/Paris", c.start, c.end)->itemProfileStartEndTimesWithSettings(0, 30, day)).toStdString(),
                  c.slice)
            << c.start;

    // Whole days: the calendar's zone moves a timed event's days.
    ObjectRef<KMCalEvent> late = timed("Europe/Paris", "2026-03-10 02:00:00", "2026-03-10 03:00:00",
                                       zonedCalendar("America/New_York").get());
    // 02:00 to 03:00 in Paris is 21:00 to 22:00 on the day before in New York, so the whole-day
    // slice covers the 9th. Its bounds are still midnight to midnight in Paris.
    EXPECT_EQ(slice(late->allDayItemProfileStartEndTimesWithSettings(0)), QStringLiteral("09 00:00:00 09 23:59:59"));
}

// The first part fixes the order of the sort criteria with one hand-made list. The second checks
// on random lists what has to hold even where the comparison is not transitive.
TEST_F(EventQueriesTest, OrderingAndAFuzzedSort)
{
    ObjectRef<> home = calendar(), work = calendar();
    home->setValue(u"title", QStringLiteral("Home"));
    work->setValue(u"title", QStringLiteral("Work"));
    // The all-day flag defaults to false, so rows that leave it out are timed events.
    const auto make = [&](const char *title, double start, double end, ManagedObject *cal, bool allDay = false) {
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setToOne(u"calendar", cal);
        e->setIsAllDay(allDay);
        e->setTitle(QString::fromLatin1(title));
        e->setStartTime(start);
        e->setEndTime(end);
        return e;
    };
    // "long" starts half a second after three others, which counts as the same time, and "earlier"
    // starts a full second before them, which does not.
    ObjectList list{make("short", kNow, kNow + 600, home.get()), make("long", kNow + 0.5, kNow + 3600, home.get()),
                    make("b", kNow, kNow + 600, home.get()), make("a", kNow, kNow + 600, work.get()),
                    make("earlier", kNow - 1, kNow + 60, work.get()), make("whole day", kNow, kNow, home.get(), true)};
    KMCalEvent::sortEvents(list);
    QStringList titles;
    for (const ObjectRef<> &e : list)
        titles << e.as<KMCalEvent>()->title();
    // All-day comes first, then the start. Among equal starts the longer event leads, then the
    // calendar title and then the event title decide: "b" and "short" are in Home, so they come
    // before "a" in Work.
    EXPECT_EQ(titles, (QStringList{"whole day", "earlier", "long", "b", "short", "a"}));

    // Occurrences less than a second apart compare equal, which is not transitive. Clusters of
    // start times far apart must still come out in order, all-day events first, nothing lost.
    std::mt19937 random(20261227);
    // The seed is fixed, so a failing round number can be reproduced. Odd rounds sort with the
    // second argument set, even rounds without it.
    for (int round = 0; round < 40; ++round) {
        ObjectList events;
        const int n = 2 + int(random() % 60);
        for (int i = 0; i < n; ++i) {
            const int cluster = int(random() % 4);
            // Clusters lie 100 seconds apart, with offsets from 0 to just under 2.5 seconds inside
            // each. Offsets of 0, 0.8 and 1.6 show the problem: neighbours compare equal, but the
            // first and the last do not.
            const double start = kNow + cluster * 100 + (random() % 1000) / 400.0;
            // Lengths are 0, 60 or 120 seconds, so ties in length are frequent. About one event in
            // seven is all-day.
            events << make("x", start, start + double(random() % 3) * 60, random() % 2 ? home.get() : work.get(),
                           random() % 7 == 0);
        }
        // The sort works in place, so the unsorted list is kept to check against.
        ObjectList sorted = events;
        KMCalEvent::sortEvents(sorted, round % 2 == 1);
        ASSERT_EQ(sorted.size(), events.size());
        // The same size and exactly one hit per event together prove that nothing was lost or
        // doubled.
        for (const ObjectRef<> &e : events)
            EXPECT_EQ(sorted.count(e), 1);
        bool timedSeen = false;
        int lastCluster = -1;
        for (const ObjectRef<> &o : sorted) {
            auto *e = o.as<KMCalEvent>().get();
            // Must match the argument passed to the sort: in odd rounds multi-day events are
            // grouped with the all-day ones.
            const bool whole = round % 2 ? e->isAllDayOrMultiDay() : e->isAllDay();
            EXPECT_FALSE(whole && timedSeen) << "round " << round;
            if (whole)
                continue;
            timedSeen = true;
            // Offsets stay far below 100 seconds, so the division gives the cluster back: 302.4
            // seconds past kNow is cluster 3.
            const int cluster = int((e->occurrenceTime() - kNow) / 100);
            // Order inside a cluster is left open, since equal neighbours may come out either way.
            // Only a step back to an earlier cluster is an error.
            EXPECT_GE(cluster, lastCluster) << "round " << round;
            lastCluster = cluster;
        }
        // Keeps the events of the 40 rounds from piling up in the context.
        for (const ObjectRef<> &e : events)
            ctx()->deleteObject(e.get());
    }
}

// Goes from the owner's defaults to the calendar's account and then to the contact card. The last
// part uses the identity reached by then to find the user among attendees and organizer.
TEST_F(EventQueriesTest, UserIdentityAndParticipation)
{
    setOwner(QStringLiteral("KMOwnerName"), QStringLiteral("Owen"));
    setOwner(QStringLiteral("KMOwnerEmail"), QStringLiteral("Owen@Example.org"));
    // Joins name and address with a bar. A missing entry leaves its side empty, so "|" means that
    // neither is known.
    const auto identity = [](const KMCalEvent *e) {
        const QVariantMap info = e->userInfo();
        return info.value(QStringLiteral("name")).toString() + u'|' + info.value(QStringLiteral("email")).toString();
    };
    ObjectRef<KMCalEvent> local = event(kNow);
    // This calendar has no account, so the owner's defaults apply. The address comes back in lower
    // case.
    EXPECT_EQ(identity(local.get()), QStringLiteral("Owen|owen@example.org"));

    // An account's user name serves as both name and address. A bare name gets "@gmail.com" for
    // the Google account, a full address stays as it is, and the last account yields neither.
    struct Case {
        const char *entity, *user, *identity;
    } cases[] = {
        {"KMSyncAccountGoogleCalendar", "gina", "gina@gmail.com|gina@gmail.com"},
        {"KMSyncAccountGoogleCalendar", "gina@corp.example", "gina@corp.example|gina@corp.example"},
        {"KMSyncAccountCloud", "cleo@example.org", "cleo@example.org|cleo@example.org"},
        {"KMSyncAccountToodledo", "todd", "|"},
    };
    for (const Case &c : cases) {
        ObjectRef<> account = ctx()->insert(QString::fromLatin1(c.entity));
        // Stops with a clear message if the session cannot keep the identifier, before a user name
        // is set and the comparison fails for a less obvious reason.
        ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
        account.as<KMSyncAccount>()->setUsername(QString::fromLatin1(c.user));
        ObjectRef<> cal = calendar();
        // The owner's defaults still say Owen here, so these rows also show that the calendar's
        // account goes before them.
        cal->setToMany(u"syncAccounts", {account});
        EXPECT_EQ(identity(event(kNow, cal.get()).get()).toStdString(), c.identity) << c.user;
    }

    // A missing address comes from the user's own card.
    MeCard me;
    km::model::IContactCards::setRegistered(&me);
    setOwner(QStringLiteral("KMOwnerContactIdentifier"), QStringLiteral("me"));
    setOwner(QStringLiteral("KMOwnerEmail"), QStringLiteral("not an address"));
    // A text that is not an address counts as missing, and only that part is filled in from the
    // card. The name is still the owner's.
    EXPECT_EQ(identity(local.get()), QStringLiteral("Owen|mia@example.org"));

    // Participation goes through the user's own attendee record.
    auto mine = ctx()->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
    // The capital letters differ from the address in the user's identity, so the match has to
    // ignore case.
    mine->setEmail(QStringLiteral("Mia@Example.org"));
    mine->setStatus(KMCalAttendee::Accepted);
    auto other = ctx()->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
    other->setEmail(QStringLiteral("zoe@example.org"));
    // The user's own record is second in the list, so it must be found by address and not by
    // position.
    local->setToMany(u"attendees", {other, mine});
    EXPECT_EQ(local->participationStatus(), std::optional<qint64>(KMCalAttendee::Accepted));
    local->setParticipationStatus(std::nullopt);
    // Clearing the participation does not leave the status empty: it is written to the user's
    // record as NeedsAction.
    EXPECT_EQ(mine->status(), KMCalAttendee::NeedsAction);
    EXPECT_EQ(other->status(), KMCalAttendee::NeedsAction);

    auto organizer = ctx()->insertAs<KMCalAttendee>(QStringLiteral("KMCalOrganizer"));
    organizer->setCommonName(QStringLiteral("Zoe"));
    organizer->setEmail(QStringLiteral("zoe@example.org"));
    local->setToOne(u"organizer", organizer.get());
    // The organizer's address is not the user's, so there are no privileges.
    EXPECT_FALSE(local->currentUserHasOrganizerPrivileges());
    // Only the address changes while the name stays Zoe, so the address alone decides who the
    // organizer is.
    organizer->setEmail(QStringLiteral("mia@example.org"));
    EXPECT_TRUE(local->currentUserHasOrganizerPrivileges());
}

} // namespace event_queries_test
} // namespace km::model::test
