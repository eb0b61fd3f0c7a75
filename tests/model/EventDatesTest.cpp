// Event dates: stored and transient forms, the all-day storage rule across zone changes, and the
// date setters' effects on each other.
#include "ModelTestSupport.h"

#include "foundation/dates/TimeZone.h"
#include "model/KMCalEvent.h"
#include "support/ModelStoreTest.h"
#include "support/TimeZonePin.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace km::ostore;
using km::Date;

namespace {

// Seconds since 2001-01-01 of a wall-clock reading "YYYY-MM-DD hh:mm:ss".
double wallClock(const char *text)
{
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // No zone is applied: "2001-01-02 01:00:00" gives 86400 + 3600 = 90000 wherever the test runs.
    // This is also the form in which all-day dates are stored, so the tests compare stored values
    // with it directly.
    return QDate(2001, 1, 1).daysTo(dt.date()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
}

// Turns the reading into an instant. Midnight on 5 March 2026 is the wall value minus 3600 in
// Paris, but plus 18000 in New York, so the same text gives instants six hours apart.
double inZone(const char *zone, const char *text)
{
    return km::TimeZone::named(QString::fromLatin1(zone))->timeFromLocalTime(wallClock(text));
}

double stored(const ManagedObject *o, const char16_t *key)
{
    // Reads the attribute itself instead of a date accessor, so no conversion hides what is saved.
    // A missing value comes back as a default Date, which is why tests for absence ask isValid()
    // instead.
    return o->value(key).value<Date>().seconds();
}

class EventDatesTest : public km::test::ModelStoreTest {
protected:
    // The flag is set before any date, because the date setters behave differently for all-day
    // events. Pointing rootItem at the event itself makes it a root, which ties its start to its
    // occurrence date. The event is returned unsaved.
    ObjectRef<KMCalEvent> event(bool allDay)
    {
        auto e = insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
        e->setIsAllDay(allDay);
        e->setToOne(u"rootItem", e.get());
        return e;
    }
};

TEST_F(EventDatesTest, AllDayEventKeepsItsDaysAcrossAZoneChange)
{
    // The days with a clock change are there to catch arithmetic on fixed day lengths. On 29 March
    // 2026 a Paris day has 23 hours, so midnight plus 86399 seconds would be 00:59:59 on the 30th
    // instead of 23:59:59.
    struct Case {
        const char *from, *to, *locale, *day;
    } cases[] = {
        {"Europe/Paris", "America/New_York", "en_US", "2026-03-05"},
        {"America/New_York", "Pacific/Apia", "de_DE", "2026-03-05"},
        {"Pacific/Apia", "Europe/Paris", "en_US", "2026-03-29"},   // Paris springs forward that day
        {"Europe/Paris", "Pacific/Apia", "de_DE", "2026-11-01"},   // New York falls back that day
        {"America/New_York", "Europe/Paris", "en_US", "2026-11-01"},
    };
    for (const Case &c : cases) {
        const std::string label = std::string(c.from) + " -> " + c.to + " " + c.day;
        const QByteArray day(c.day);
        // Pinned before the event is made, as the all-day setters read the current zone.
        km::test::TimeZonePin pin(QString::fromLatin1(c.from), QString::fromLatin1(c.locale));
        ObjectRef<KMCalEvent> e = event(true);
        // Half past twelve is given on purpose: the setter has to bring it back to the start of
        // the day, and to fill in the end of the day as well.
        e->setStartDate(Date(inZone(c.from, (day + " 12:30:00").constData())));
        EXPECT_EQ(e->startTime(), inZone(c.from, (day + " 00:00:00").constData())) << label;
        // The stored value is the wall-clock reading as if it were GMT. It holds no zone, and that
        // is what lets the day survive a change of zone.
        EXPECT_EQ(stored(e.get(), u"startDateInternal"), wallClock((day + " 00:00:00").constData())) << label;
        EXPECT_EQ(stored(e.get(), u"endDateInternal"), wallClock((day + " 23:59:59").constData())) << label;
        save();
        // The ID is all that is carried over; the object is released so that the next read comes
        // from the file.
        const ObjectID saved = e->objectID();
        e = nullptr;

        // The zone changes before the reopen, so the dates are derived in the new zone when the
        // event is read.
        pin.setZone(QString::fromLatin1(c.to));
        reopen();
        auto back = refetch(saved).as<KMCalEvent>();
        ASSERT_TRUE(back) << label;
        // The day stays and the instant moves: from Paris to New York, midnight on 5 March goes
        // from 23:00 GMT on the 4th to 05:00 GMT on the 5th.
        EXPECT_EQ(back->startTime(), inZone(c.to, (day + " 00:00:00").constData())) << label;
        EXPECT_EQ(back->endTime(), inZone(c.to, (day + " 23:59:59").constData())) << label;
        EXPECT_EQ(back->occurrenceTime(), back->startTime()) << label;
    }
}

TEST_F(EventDatesTest, LiveAllDayEventFollowsTheZoneAndATimedOneKeepsItsInstants)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    ObjectRef<KMCalEvent> allDay = event(true);
    allDay->setStartDate(Date(inZone("Europe/Paris", "2026-03-05 09:00:00")));
    ObjectRef<KMCalEvent> timed = event(false);
    const double start = inZone("Europe/Paris", "2026-03-05 09:00:00");
    timed->setStartDate(Date(start));
    timed->setEndDate(Date(start + 3600));

    // Saved first, so that hasChanges() below can only report what the rebuild itself did.
    save();
    pin.setZone(QStringLiteral("America/New_York"));
    // An object already in memory gets its new dates through this call, without being read again.
    allDay->updateTransientDateFields();
    EXPECT_FALSE(allDay->hasChanges());   // a rebuild of derived dates is no change to save
    timed->updateTransientDateFields();
    EXPECT_EQ(allDay->startTime(), inZone("America/New_York", "2026-03-05 00:00:00"));
    EXPECT_EQ(allDay->endTime(), inZone("America/New_York", "2026-03-05 23:59:59"));
    // A timed event is stored as an instant, so neither its visible nor its stored dates depend on
    // the zone.
    EXPECT_EQ(timed->startTime(), start);
    EXPECT_EQ(stored(timed.get(), u"startDateInternal"), start);
    EXPECT_EQ(stored(timed.get(), u"endDateInternal"), start + 3600);
}

// A read event's transient dates come from its stored ones (a timed event's as they are, an all-day
// one's from the GMT reading), also after a rollback of a stored write and after a refresh; its
// business logic is made on first use and represents it, also after it was turned into a fault.
TEST_F(EventDatesTest, ReadEventsDeriveTheirDatesFromTheStoredOnesThroughRollbackAndRefresh)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const double nine = inZone("Europe/Paris", "2026-03-05 09:00:00");
    struct Case {
        const char *name;
        bool allDay;
        double start, end; // transient, as read back
    } cases[] = {
        {"timed", false, nine, nine + 3600},
        {"all-day", true, inZone("Europe/Paris", "2026-03-05 00:00:00"), inZone("Europe/Paris", "2026-03-05 23:59:59")},
    };
    QList<ObjectRef<KMCalEvent>> events;
    for (const Case &c : cases) {
        // Both kinds get the same start and end, 09:00 and 10:00. The all-day one must widen them
        // to the whole day, as the table expects.
        events << event(c.allDay);
        events.last()->setStartDate(Date(nine));
        events.last()->setEndDate(Date(nine + 3600));
    }
    // This third event has no row in the table. It is checked on its own after the loop, which
    // therefore stops at two.
    events << event(false);
    events.last()->setStartDate(Date(nine)); // no end
    save();
    QList<ObjectID> saved;
    for (const auto &e : events)
        saved << e->objectID();
    // Releases the objects before the reopen; from here on only the IDs are used.
    events.clear();
    const ObjectID openID = saved.last();
    reopen();
    for (int i = 0; i < 2; ++i) {
        const Case &c = cases[i];
        auto e = refetch(saved[i]).as<KMCalEvent>();
        ASSERT_TRUE(e) << c.name;
        // Checks the accessors and the plain attribute together, as a value read by key must agree
        // with the derived date. It refers to e, so it sees the current state whenever it is
        // called.
        const auto expect = [&](const char *when) {
            EXPECT_EQ(e->startTime(), c.start) << c.name << " " << when;
            EXPECT_EQ(e->endTime(), c.end) << c.name << " " << when;
            EXPECT_EQ(e->occurrenceTime(), c.start) << c.name << " " << when;
            EXPECT_EQ(e->value(u"startDate").value<Date>().seconds(), c.start) << c.name << " " << when;
        };
        expect("read");
        EXPECT_FALSE(e->hasChanges()) << c.name; // deriving the dates is no change to save
        ASSERT_TRUE(e->businessLogic()) << c.name;
        EXPECT_EQ(e->businessLogic()->representedEvent(), e.get()) << c.name;

        // A stored date written and rolled back: the transient one follows the stored one again.
        e->setValue(u"startDateInternal", QVariant::fromValue(Date(nine - 7 * 86400)));
        e->setValue(u"endDateInternal", QVariant());
        // The start had been moved back a week and the end removed. Dates derived from those
        // values must not outlive the rollback.
        context->rollback();
        expect("after the rollback");

        // The object gives up its loaded values here, so the following checks make it read and
        // derive them once more.
        context->refresh(e.get(), false);
        expect("after the refresh");
        EXPECT_EQ(e->businessLogic()->representedEvent(), e.get()) << c.name;
        EXPECT_FALSE(e->hasChanges()) << c.name;
    }
    auto e = refetch(openID).as<KMCalEvent>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->startTime(), nine);
    // A missing end stays missing, both through the accessor and by key; it does not turn into a
    // zero date or a copy of the start.
    EXPECT_FALSE(e->endDate());
    EXPECT_FALSE(e->value(u"endDate").isValid());
}

TEST_F(EventDatesTest, SettersMoveTheirPartnerDatesWhereTheRuleSays)
{
    km::test::TimeZonePin pin(QStringLiteral("Pacific/Apia"));
    const double nine = inZone("Pacific/Apia", "2026-06-10 09:00:00");

    // All-day start without an end sets the end; with an end the end stays.
    ObjectRef<KMCalEvent> a = event(true);
    a->setStartDate(Date(nine));
    EXPECT_EQ(a->endTime(), inZone("Pacific/Apia", "2026-06-10 23:59:59"));
    // Only a missing end is filled in. The start is now on 11 June while the end remains on the
    // 10th, so a caller that moves an all-day event has to set the end too.
    a->setStartDate(Date(nine + 86400));
    EXPECT_EQ(a->endTime(), inZone("Pacific/Apia", "2026-06-10 23:59:59"));

    // The root's start moves its occurrence date, and the other way round.
    ObjectRef<KMCalEvent> root = event(false);
    root->setStartDate(Date(nine));
    EXPECT_EQ(root->occurrenceTime(), nine);
    // The reverse direction also writes the stored start, so the change is kept by a save.
    root->setOccurrenceDate(Date(nine + 7200));
    EXPECT_EQ(root->startTime(), nine + 7200);
    EXPECT_EQ(stored(root.get(), u"startDateInternal"), nine + 7200);

    // An exception with its occurrence date set keeps it.
    auto exception = insert(QStringLiteral("KMCalEventException")).as<KMCalEvent>();
    exception->setToOne(u"rootItem", root.get());
    // Set before the start, so the start finds an occurrence date in place. That date says which
    // occurrence the exception replaces and must stay at 09:00 when the event itself moves to
    // 09:10.
    exception->setOccurrenceDate(Date(nine));
    exception->setStartDate(Date(nine + 600));
    EXPECT_EQ(exception->occurrenceTime(), nine);
    EXPECT_EQ(exception->startTime(), nine + 600);

    // No occurrence date on an all-day event leaves it empty.
    ObjectRef<KMCalEvent> b = event(true);
    // No value must pass through the all-day conversion untouched instead of becoming a converted
    // date.
    b->setOccurrenceDate(std::nullopt);
    EXPECT_FALSE(b->occurrenceDate());
    EXPECT_FALSE(b->value(u"occurrenceDateInternal").isValid());
}

TEST_F(EventDatesTest, OccurrenceCacheRangeShiftsExceptItsSentinels)
{
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"));
    // One second before the far end of the range, the marker that must be recognised as it is and
    // not shifted like an ordinary date.
    const double sentinelEnd = Date::kDistantFuture - 1;
    const double day = inZone("America/New_York", "2026-01-15 00:00:00");
    struct Case {
        const char *name;
        // In January New York is five hours behind GMT, so the all-day row stores the given
        // instant minus 18000 seconds. The timed row stores it unchanged.
        bool allDay;
        double given, storedStart, storedEnd;
    } cases[] = {
        {"all-day, plain date shifts", true, day, wallClock("2026-01-15 00:00:00"),
         wallClock("2026-01-15 00:00:00")},
        {"timed, stored as given", false, day, day, day},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalEvent> e = event(c.allDay);
        e->setLocalOccurrenceCacheStartDate(Date(c.given));
        e->setLocalOccurrenceCacheEndDate(Date(c.given));
        EXPECT_EQ(stored(e.get(), u"occurrenceCacheStartDate"), c.storedStart) << c.name;
        EXPECT_EQ(stored(e.get(), u"occurrenceCacheEndDate"), c.storedEnd) << c.name;
        // The getter undoes the shift, so callers get back the instant they passed in.
        EXPECT_EQ(e->localOccurrenceCacheStartDate()->seconds(), c.given) << c.name;
        // Both event kinds must keep the two limits exactly. Shifted by a zone offset they would
        // no longer equal the values that mark an open range.
        e->setLocalOccurrenceCacheStartDate(Date::distantPast());
        e->setLocalOccurrenceCacheEndDate(Date(sentinelEnd));
        EXPECT_EQ(stored(e.get(), u"occurrenceCacheStartDate"), Date::kDistantPast) << c.name;
        EXPECT_EQ(stored(e.get(), u"occurrenceCacheEndDate"), sentinelEnd) << c.name;
        EXPECT_EQ(e->localOccurrenceCacheEndDate()->seconds(), sentinelEnd) << c.name;
    }
}

TEST_F(EventDatesTest, EnumerationsAndMeetingComponents)
{
    ObjectRef<KMCalEvent> e = event(false);
    EXPECT_EQ(e->busyStatus(), 0);
    e->setBusyStatus(2);
    e->setShouldSendEventNotifications(true);
    EXPECT_EQ(e->value(u"busyStatusInteger").toLongLong(), 2);
    EXPECT_TRUE(e->shouldSendEventNotifications());
    // Without a meeting UID the list is empty, rather than holding one empty part.
    EXPECT_TRUE(e->meetingUIDComponents().isEmpty());
    e->setValue(u"meetingUID", QStringLiteral("a~~b~~c"));
    EXPECT_EQ(e->meetingUIDComponents(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // True because the helper made the event its own root item.
    EXPECT_TRUE(e->isRootEvent());
    EXPECT_EQ(e->businessLogic()->representedEvent(), e.get());
}

} // namespace
