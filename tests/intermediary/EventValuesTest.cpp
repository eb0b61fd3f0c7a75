// Event snapshots as values: the two list orders as strict weak orders, deep equality, the user's
// identity, the event's own profile, and snapshots read directly from system events.
#include "intermediary/BXEvent.h"
#include "intermediary/BXSnapshotClasses.h"

#include "model/ItemProfile.h"
#include "platform/syscalendar/EKSource.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace event_values_test {

using km::Date;

namespace {

// The month is fixed to January 2026, when Paris stays at UTC+1 throughout, so no clock change
// shifts an expected hour: paris(5, 9) is 08:00 UTC on the 5th. The zone is named here, so the
// instant does not depend on the zone the process runs in.
Date paris(int day, int h = 0, int m = 0, int s = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(h, m, s), QTimeZone("Europe/Paris")));
}

class EventValuesTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The day bounds expected below, such as paris(5) to paris(6, 23, 59, 59), are Paris
        // midnights. They only hold while local time is Paris time as well.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        bxcoding::registerSnapshotClasses();
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the pin goes before the container is torn down.
        pin.reset();
        ContainerTest::TearDown();
    }
    std::shared_ptr<BXCalendar> calendar(const QString &title)
    {
        auto c = BXIntermediaryObject::init<BXCalendar>();
        c->setTitle(title);
        return c;
    }
    // Each call makes a new snapshot with its own identifier. Two events built from the same
    // arguments are therefore not fully equal until one takes over the other's almanderID.
    BXEventPtr event(const QString &title, Date start, Date end, const std::shared_ptr<BXCalendar> &cal,
                     bool allDay = false)
    {
        auto e = BXIntermediaryObject::init<BXEvent>();
        e->setTitle(title);
        e->setStartDate(start);
        e->setEndDate(end);
        e->setIsAllDay(allDay);
        e->setCalendar(cal);
        return e;
    }
    // Held by pointer so that TearDown can release it at a chosen moment. A plain member would
    // live on until the fixture's destructor, which runs after TearDown.
    std::unique_ptr<km::test::TimeZonePin> pin;
};

// The titles in the table are all different, so comparing titles is enough to pin down the whole
// order.
QStringList titles(const QList<BXEventPtr> &events)
{
    QStringList t;
    for (const auto &e : events)
        t << e->title();
    return t;
}

using Comparator = int (*)(const BXEvent &, const BXEvent &);

// Checks each comparator in two ways: by the algebra a sort relies on, over all pairs and triples
// of the table, and by the exact order that shuffled copies come out in.
TEST_F(EventValuesTest, ListOrdersAreStrictWeakOrders)
{
    const auto work = calendar(QStringLiteral("Work")), zeta = calendar(QStringLiteral("Zeta"));
    // Rows are chosen to hit one rule each. The second and third start half a second apart and end
    // in the opposite order, so the fraction of a second has to count. The last three share both
    // times: Alpha and Beta fall back to their titles, while Aardvark comes last because its
    // calendar, Zeta, follows Work. By title alone it would come first of the three.
    const QList<BXEventPtr> table = {
        event(QStringLiteral("holiday"), paris(5), paris(5, 23, 59, 59), work, true),
        event(QStringLiteral("long meeting"), paris(5, 9), paris(5, 11), work),
        event(QStringLiteral("half a second later, shorter"), Date(paris(5, 9).seconds() + 0.5), paris(5, 10), work),
        event(QStringLiteral("overnight"), paris(5, 10), paris(6, 9), work),
        event(QStringLiteral("Alpha"), paris(5, 12), paris(5, 13), work),
        event(QStringLiteral("Beta"), paris(5, 12), paris(5, 13), work),
        event(QStringLiteral("Aardvark"), paris(5, 12), paris(5, 13), zeta),
    };
    // The two expected orders differ only in "overnight". It starts at 10:00 on the 5th and ends
    // on the 6th, so it is fourth by start time but second, right after the all-day event, when
    // multi-day events lead.
    struct Case {
        const char *name;
        Comparator compare;
        QStringList order;
    } cases[] = {
        {"by start time", compareBXEventsByStartTime,
         {"holiday", "long meeting", "half a second later, shorter", "overnight", "Alpha", "Beta", "Aardvark"}},
        {"all-day or multi-day first", compareBXEventsAllDayOrMultiDayFirst,
         {"holiday", "overnight", "long meeting", "half a second later, shorter", "Alpha", "Beta", "Aardvark"}},
    };
    // The fixed seed repeats the same shuffles on every run with a given standard library, so a
    // failing order can be reproduced.
    std::mt19937 random(33);
    for (const Case &c : cases) {
        for (const auto &a : table) {
            EXPECT_EQ(c.compare(*a, *a), 0) << c.name;
            for (const auto &b : table) {
                // Swapping the arguments must flip the result exactly, so the two calls also have
                // to agree in size, not just in sign.
                EXPECT_EQ(c.compare(*a, *b), -c.compare(*b, *a)) << c.name;
                for (const auto &x : table)
                    if (c.compare(*a, *b) < 0 && c.compare(*b, *x) < 0) {
                        // Transitivity: if a comes before b and b before x, then a comes before x.
                        // With seven rows this looks at 343 triples for each comparator.
                        EXPECT_LT(c.compare(*a, *x), 0) << c.name;
                    }
            }
        }
        for (int round = 0; round < 5; ++round) {
            QList<BXEventPtr> shuffled = table;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            // std::sort has undefined behaviour without a strict weak order and is not stable. No
            // two rows may compare equal here, or the result would depend on the shuffle.
            std::sort(shuffled.begin(), shuffled.end(),
                      [&c](const BXEventPtr &a, const BXEventPtr &b) { return c.compare(*a, *b) < 0; });
            EXPECT_EQ(titles(shuffled), c.order) << c.name;
        }
    }
    // The member function is checked on one pair, a 09:00 start against a 12:00 start, and must
    // give -1 for the earlier one.
    EXPECT_EQ(table[1]->compare(*table[4]), -1);
}

TEST_F(EventValuesTest, DeepEqualityComparesPlainValuesOnly)
{
    const auto work = calendar(QStringLiteral("Work"));
    auto a = event(QStringLiteral("Review"), paris(5, 9), paris(5, 10), work);
    // Each case changes one thing in an otherwise equal event. Attendees and notes may differ
    // without breaking equality. The other changes, down to a missing calendar, must break it.
    struct Case {
        const char *name;
        std::function<void(BXEvent &)> change;
        bool equal;
    } cases[] = {
        {"unchanged", [](BXEvent &) {}, true},
        {"other attendees", [](BXEvent &e) { e.setAttendees({BXAttendee::initWithName("Ann", {}, "ann@example.org", true, 0)}); }, true},
        {"other notes", [](BXEvent &e) { e.setNotes(QStringLiteral("agenda")); }, true},
        {"other title", [](BXEvent &e) { e.setTitle(QStringLiteral("Retro")); }, false},
        {"other location text", [](BXEvent &e) { e.setHasLocation(true); e.setLocationAbbreviation(QStringLiteral("B2")); }, false},
        {"other end", [](BXEvent &e) { e.setEndDate(paris(5, 11)); }, false},
        {"other busy status", [](BXEvent &e) { e.setBusyStatus(1); }, false},
        {"no calendar", [](BXEvent &e) { e.setCalendar(nullptr); }, false},
    };
    for (const Case &c : cases) {
        auto b = event(QStringLiteral("Review"), paris(5, 9), paris(5, 10), work);
        // Without the shared identifier every case would come out unequal, as the stranger at the
        // end shows, and the cases expecting true could not pass.
        b->setAlmanderID(a->almanderID());
        c.change(*b);
        EXPECT_EQ(b->isFullyEqualTo(*a), c.equal) << c.name;
    }
    auto stranger = event(QStringLiteral("Review"), paris(5, 9), paris(5, 10), work);
    EXPECT_FALSE(stranger->isFullyEqualTo(*a)); // another identifier
}

TEST_F(EventValuesTest, UserInfoFromTheAccountOrTheOwnerSettings)
{
    // Registers the default settings first, because the last check has no account and reads the
    // owner settings instead.
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    auto e = event(QStringLiteral("Sync"), paris(5, 9), paris(5, 10), calendar(QStringLiteral("Mail")));
    auto google = BXIntermediaryObject::init<BXSyncAccount>();
    google->setObjectType(QStringLiteral("KMSyncAccountGoogleCalendar"));
    google->setUsername(QStringLiteral("jane.doe"));
    e->setSyncAccount(google);
    EXPECT_EQ(e->userInfo().value(QStringLiteral("email")).toString(), QStringLiteral("jane.doe@gmail.com"));
    EXPECT_EQ(e->userInfo().value(QStringLiteral("name")).toString(), QStringLiteral("jane.doe@gmail.com"));
    // A user name that is already an address keeps its own domain. The same event is asked again,
    // so the identity has to follow the account's current value and not an earlier answer.
    google->setUsername(QStringLiteral("jane@example.org"));
    EXPECT_EQ(e->userInfo().value(QStringLiteral("email")).toString(), QStringLiteral("jane@example.org"));
    e->setSyncAccount(nullptr);
    EXPECT_EQ(e->userInfo().value(QStringLiteral("email")).toString(), QStringLiteral(""));
}

TEST_F(EventValuesTest, OwnProfileReadsTheTypedFields)
{
    // Only 90 minutes long, but it crosses midnight, so it has a timed piece and also counts as
    // multi-day.
    auto e = event(QStringLiteral("Late show"), paris(5, 23), paris(6, 0, 30), calendar(QStringLiteral("Fun")));
    const auto piece = e->timedItemProfileStartEndTimesWithSettings(0, 15, paris(6, 12));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->value(km::model::kStartTimeKey).value<Date>(), paris(5, 23));
    // The piece runs to 01:00 although the event ends at 00:30. A profile's end can lie later than
    // the event's own end.
    EXPECT_EQ(piece->value(km::model::kEndTimeKey).value<Date>(), paris(6, 1));
    // The date passed in lies on the 6th and the event began on the 5th, so the piece is marked as
    // continuing from before.
    EXPECT_TRUE(piece->value(km::model::kContinuesBeforeKey).toBool());
    EXPECT_TRUE(e->isAllDayOrMultiDay());
    const auto days = e->allDayItemProfileStartEndTimesWithSettings(0);
    ASSERT_TRUE(days);
    EXPECT_EQ(days->value(km::model::kStartTimeKey).value<Date>(), paris(5));
    // The all-day form widens to whole days: 23:00 on the 5th to 00:30 on the 6th becomes midnight
    // at the start of the 5th up to the last second of the 6th.
    EXPECT_EQ(days->value(km::model::kEndTimeKey).value<Date>(), paris(6, 23, 59, 59));
}

TEST_F(EventValuesTest, SnapshotOfASystemEvent)
{
    using namespace km::syscal;
    auto source = std::make_shared<EKSource>(QStringLiteral("src"), EKSourceTypeCalDAV, QStringLiteral("Server"), QString());
    auto ekCalendar = std::make_shared<EKCalendar>(EKEntityTypeEvent, QStringLiteral("cal-1"), source,
                                                   QStringLiteral("cal-1"), QStringLiteral("Team"), QColor(Qt::red), false);
    EKEvent k;
    k.setCalendar(ekCalendar);
    k.setTitle(QStringLiteral("Offsite"));
    k.setStartDate(paris(12, 9));
    k.setEndDate(paris(12, 17));
    k.setAvailability(EKEventAvailabilityNotSupported);
    k.setStatus(EKEventStatusTentative);
    k.setTimeZone(QTimeZone("Europe/Paris"));
    k.addAlarm(EKAlarm::alarmWithRelativeOffset(-900));

    auto e = BXEvent::initWithEKObject(k);
    EXPECT_TRUE(e->wasInitializedDirectlyFromEKObject());
    EXPECT_TRUE(e->isEventKitObject());
    // The system event was given no identifier above, yet the snapshot has one.
    EXPECT_TRUE(e->almanderID());
    EXPECT_EQ(e->title(), QStringLiteral("Offsite"));
    EXPECT_TRUE(e->readOnly());
    EXPECT_FALSE(e->isEditable());
    // Availability that the calendar does not support reads as busy status 0, and the tentative
    // status below reads as 1.
    EXPECT_EQ(e->busyStatus(), 0);
    EXPECT_EQ(e->eventStatus(), 1);
    EXPECT_EQ(e->endDate(), paris(12, 17));
    ASSERT_TRUE(e->startDateTimeZone());
    EXPECT_EQ(e->startDateTimeZone()->name(), QStringLiteral("Europe/Paris"));
    ASSERT_EQ(e->locations().size(), 1); // an empty location all the same
    ASSERT_TRUE(e->calendar());
    EXPECT_EQ(e->calendar()->title(), QStringLiteral("Team"));
    // Relationships come from the system event, not from the store.
    ASSERT_EQ(e->alarms().size(), 1);
    // The sign flips: the system counts an offset from the start, -900 seconds, while the snapshot
    // stores the 900 seconds before it as a positive number.
    EXPECT_EQ(e->alarms().first()->relativeTrigger(), 900);
    EXPECT_TRUE(e->attendees().isEmpty());
    EXPECT_TRUE(e->isRootEvent());
    // No organizer was set on the system event, and the user still counts as having the
    // organizer's rights.
    EXPECT_TRUE(e->currentUserHasOrganizerPrivileges());

    // An all-day system event ends one second before its next midnight.
    k.setAllDay(true);
    // The same system event is reused, so only the all-day flag and the two dates differ from the
    // snapshot above.
    k.setStartDate(paris(12));
    k.setEndDate(paris(13));
    EXPECT_EQ(BXEvent::initWithEKObject(k)->endDate(), paris(12, 23, 59, 59));
}

} // namespace

} // namespace event_values_test
