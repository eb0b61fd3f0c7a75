// Occurrence rows and exceptions of a series in a temporary store: refused series mutators, the
// replaced date in both forms, exceptions made from unsaved edits, the save action and deletion.
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

namespace event_series_members_test {

using namespace km::ostore;
using km::Date;

namespace {

// Paris keeps UTC+1 until 29 March 2026, so within these tests adding 86400 seconds moves a date
// by one day and leaves the wall clock at 09:00.
constexpr double kDay = 86400;
// Counted in seconds from 1 January 2001 UTC: 9190 days and 8 hours, as 09:00 in Paris is 08:00
// UTC.
constexpr double kMar1At9 = 794044800;    // Sunday 1 March 2026 09:00, Europe/Paris
constexpr double kMar14At9 = kMar1At9 + 13 * kDay;

class EventSeriesMembersTest : public km::test::ParisStoreTest {
protected:
    Context *ctx() { return store()->managedObjectContext(); }

    // A daily root from 1 March 09:00 (or all-day) with one alarm.
    ObjectRef<KMCalEvent> root(bool allDay = false)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setIsAllDay(allDay);
        e->setStartDate(Date(kMar1At9));
        e->setEndDate(Date(kMar1At9 + 3600));
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(0);
        rule->setInterval(1);
        e->setRecurrenceRuleFixRule(rule.get(), false);
        auto alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        alarm->setRelativeTrigger(-600);
        e->setToMany(u"alarms", {ObjectRef<>(alarm.get())});
        return e;
    }

    // A cached row of the root at t, as the expansion makes it.
    ObjectRef<KMCalEventOccurrence> row(KMCalEvent *r, double t)
    {
        auto o = ctx()->insertAs<KMCalEventOccurrence>(QStringLiteral("KMCalEventOccurrence"));
        o->setIsAllDay(r->isAllDay());
        o->setToOne(u"rootItem", r);
        // The row keeps the start of the whole series, 1 March; the day it stands for is in its
        // occurrence date, and its end is one hour after that.
        o->setStartDate(r->startDate());
        o->setOccurrenceDate(Date(t));
        o->setEndDate(Date(t + 3600));
        // The row points at the root's own alarm and rule objects, not at copies. The test that
        // deletes a row depends on this: a delete that cascaded would take them from the root.
        o->setToMany(u"alarms", r->toMany(u"alarms"));
        o->setToOne(u"recurrenceRule", r->toOne(u"recurrenceRule"));
        return o;
    }

    // The source may be a cached row or the root itself. In both cases the exception has to be in
    // the context before it is filled from the source.
    ObjectRef<KMCalEventException> exceptionFrom(KMCalEvent *source)
    {
        auto x = ctx()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
        x->makeExceptionFromEvent(source);
        return x;
    }

    qint64 rowsAt(KMCalEvent *r, double t)
    {
        return ctx()->count(
            KMCalCalendarStoreFetchRequests::cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(r, Date(t)));
    }

};

// Changing the exceptions or occurrences of a series is the root's business. A row ignores such
// calls, while reading the exceptions through a row or an exception gives the root's list.
TEST_F(EventSeriesMembersTest, OccurrenceRefusesSeriesMutatorsAndAnswersRootExceptions)
{
    auto r = root();
    auto o = row(r.get(), kMar14At9);
    auto x = exceptionFrom(o.get());
    ASSERT_EQ(r->exceptions().size(), 1);
    auto other = ctx()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
    o->addExceptionsObject(other.get());
    o->removeExceptionsObject(x.get());
    o->setExceptions({});
    o->addOccurrencesObject(other.get());
    // An add and a remove that both went through would leave the count at 1 again, so the count
    // alone proves little; the added object must also have got no root.
    EXPECT_EQ(other->toOne(u"exceptionRoot"), nullptr);
    EXPECT_EQ(other->toOne(u"rootItem"), nullptr);
    EXPECT_EQ(r->exceptions().size(), 1);
    EXPECT_EQ(o->exceptions(), r->exceptions());
    EXPECT_EQ(x->exceptions(), r->exceptions());
    // The generic read by key has to give the root's list too, not the row's own relation.
    EXPECT_EQ(o->value(u"exceptions").toList().size(), 1);
    EXPECT_TRUE(x->isDetached());
    EXPECT_FALSE(o->isDetached());
    EXPECT_FALSE(r->isDetached());
}

// A replaced date has a local form, used in memory, and a stored form. They are equal for timed
// events and differ for all-day ones.
TEST_F(EventSeriesMembersTest, ReplacedDateIsRecordedInBothFormsAndFoundAgain)
{
    struct Case {
        bool allDay;
        double local;      // expected local form
        double stored;     // expected stored form
    };
    // Midnight in Paris on 14 March is 795135600, which is 23:00 UTC on the 13th. One hour more,
    // 795139200, is midnight GMT on the 14th, the stored form expected for the all-day case.
    const double dayStart = ::beginningOfDayInTimeZone(::cachedDefaultTimeZone(), kMar14At9);
    const Case cases[] = {
        {false, kMar14At9, kMar14At9},
        {true, dayStart, dayStart + 3600},   // Paris is UTC+1 in March: the wall clock read as GMT
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.allDay);
        auto r = root(c.allDay);
        auto o = row(r.get(), kMar14At9);
        // The row is saved first because an exception records the date its source was saved with.
        store()->saveChanges();
        auto x = exceptionFrom(o.get());
        EXPECT_EQ(x->originalOccurrenceTime(), c.local);
        EXPECT_EQ(KMCalEvent::dateFrom(x->value(u"originalOccurrenceDateInternal"))->seconds(), c.stored);
        EXPECT_EQ(x->effectiveOccurrenceDate()->seconds(), c.local);
        EXPECT_EQ(x->toOne(u"exceptionRoot"), r.get());
        EXPECT_EQ(x->toOne(u"rootItem"), r.get());
        EXPECT_NE(x->uid(), r->uid());
        store()->saveChanges();
        // The request is handed the local form. In the all-day case that lies 3600 seconds before
        // the stored value, so the exception is found only if the request allows for the
        // difference.
        const auto request =
            KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventOriginalStartDate(r.get(), Date(c.local));
        EXPECT_EQ(ctx()->count(*request), 1);
        // Read back from the stored form.
        x->_setupTransientDateFields();
        EXPECT_EQ(x->originalOccurrenceTime(), c.local);
    }
}

// Moving a row from 09:00 to 11:00 and making an exception before any save must still replace the
// 09:00 occurrence, or the series would show that one again beside the moved one.
TEST_F(EventSeriesMembersTest, ExceptionOfAnUnsavedMoveRecordsTheSavedDate)
{
    auto r = root();
    auto o = row(r.get(), kMar14At9);
    store()->saveChanges();
    o->setOccurrenceDate(Date(kMar14At9 + 7200));
    auto x = exceptionFrom(o.get());
    EXPECT_EQ(x->originalOccurrenceTime(), kMar14At9);
    EXPECT_EQ(x->occurrenceTime(), kMar14At9 + 7200);
}

TEST_F(EventSeriesMembersTest, ExceptionGetsOwnAlarmsAndTheSourceRecordsGo)
{
    auto r = root();
    store()->saveChanges();
    auto *alarm = r->toMany(u"alarms").first().get();
    // The notification record hangs on both the root's alarm and the root, so it belongs to the
    // source of the exception made below.
    auto record = ctx()->insert(QStringLiteral("KMAlarmNotification"));
    record->setToOne(u"parentAlarm", alarm);
    record->setToOne(u"event", r.get());
    auto x = exceptionFrom(r.get());
    EXPECT_TRUE(record->isDeleted());
    const ObjectList copies = x->toMany(u"alarms");
    ASSERT_EQ(copies.size(), 1);
    // Sharing the alarm would tie the exception to the root's alarm, so it gets a new object with
    // the same trigger, -600 seconds.
    EXPECT_NE(copies.first().get(), alarm);
    EXPECT_EQ(copies.first()->value(u"relativeTrigger"), alarm->value(u"relativeTrigger"));
}

// Until the save, the row and the exception for 14 March exist side by side; the save removes the
// row. The row of 15 March is there to show that its neighbour is spared.
TEST_F(EventSeriesMembersTest, SavingAnExceptionDeletesTheRowOfItsDate)
{
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        auto r = root();
        auto o = row(r.get(), kMar14At9);
        row(r.get(), kMar14At9 + kDay);
        store()->saveChanges();
        auto x = exceptionFrom(o.get());
        x->setIsDeletedException(deleted);
        // The save answers something that counts as false when it succeeds.
        ASSERT_FALSE(store()->saveChanges());
        EXPECT_EQ(rowsAt(r.get(), kMar14At9), 0);
        EXPECT_EQ(rowsAt(r.get(), kMar14At9 + kDay), 1);
        // An exception that marks a deleted occurrence loses its alarms in the save; an ordinary
        // one keeps them.
        EXPECT_EQ(x->toMany(u"alarms").isEmpty(), deleted);
        // The save's own deletions belong to that same save and leave nothing pending.
        EXPECT_FALSE(store()->hasChanges());
    }
}

TEST_F(EventSeriesMembersTest, DeletingARowKeepsTheRootsAlarmsAndRuleAndLeavesNoRecord)
{
    auto r = root();
    auto o = row(r.get(), kMar14At9);
    store()->saveChanges();
    // The number of deletion records is compared with the one before, so records left by the setup
    // do not matter.
    const qint64 records = ctx()->count(FetchRequest(QStringLiteral("KMDeletedItem")));
    KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store(), o.get());
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_EQ(r->toMany(u"alarms").size(), 1);
    EXPECT_NE(r->toOne(u"recurrenceRule"), nullptr);
    EXPECT_EQ(ctx()->count(FetchRequest(QStringLiteral("KMDeletedItem"))), records);
}

} // namespace

} // namespace event_series_members_test
