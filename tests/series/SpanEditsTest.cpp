// Span edits of a daily series from 1 May 2026 10:00 in Paris: deleting this and later occurrences,
// splitting a counted series, edits of the whole series through an occurrence, exceptions of a date.
#include "SeriesTestSupport.h"

#include "model/KMCalEventOccurrence.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

using namespace km::ostore;
using km::Date;
using namespace km::test;

namespace {

using Spans = KMCalCalendarStoreSpanEdits;
// Checks what a span edit leaves behind on the root, its rule, its stored rows and its exceptions.
// Span 0 means this occurrence, 1 this and later ones, 2 the whole series. A test expands a saved
// series into rows, changes or picks one row, passes it to the span call and then inspects the
// root. Most tests end with a save, which shows that the edited object graph is still accepted by
// the store. The last test replaces the system calendar bridge to watch calls for system events.
constexpr double kMay1At10 = 799315200;
// 13 days after 1 May 10:00, less 10 hours: 799315200 + 1123200 - 36000 = 800402400.
constexpr double kMay14Start = 800402400;   // 00:00 in Paris

class SpanEditsTest : public SeriesTest {
protected:
    // Moves the January root to 1 May, saves it and then makes rows for the 30 days that follow,
    // so rowOnDay has something to find. The meeting values are set so that tests can see whether
    // an edit keeps or raises them.
    ObjectRef<KMCalEvent> daily(std::optional<KMCalRecurrenceEnd> end = std::nullopt)
    {
        auto root = series(0, end);
        root->setStartDate(Date(kMay1At10));
        root->setEndDate(Date(kMay1At10 + 3600));
        root->setValue(u"meetingUID", QStringLiteral("meeting-1"));
        root->setValue(u"meetingSequence", 3);
        EXPECT_FALSE(store()->saveChanges());
        KMCalCalendarStoreOccurrenceCache::expandEvent(store(), root.get(), Date(kMay1At10), Date(kMay1At10 + 30 * kDay));
        return root;
    }
    // The stored row of the root on day n (0 = 1 May).
    KMCalEvent *rowOnDay(KMCalEvent *root, int day)
    {
        // May has no clock change in Paris, so whole days of 86400 s land on 10:00 again. The
        // times are whole seconds, which makes the exact comparison of doubles below reliable.
        const double t = kMay1At10 + day * kDay;
        // Rows marked as deleted are skipped, so a removed row reads as missing. A test that wants
        // to check the deletion itself must take its pointer beforehand.
        for (const auto &o : root->toMany(u"occurrences"))
            if (o->isKindOfEntity(u"KMCalEventOccurrence") && !o->isDeleted() &&
                dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime() == t)
                return dynamic_cast<KMCalEvent *>(o.get());
        return nullptr;
    }
    // Counts the root's undeleted rows at t or later, t itself included. It reads the relationship
    // and so needs no save first.
    qint64 liveRowsFrom(KMCalEvent *root, double t)
    {
        qint64 n = 0;
        for (const auto &o : root->toMany(u"occurrences"))
            if (o->isKindOfEntity(u"KMCalEventOccurrence") && !o->isDeleted() &&
                dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime() >= t)
                ++n;
        return n;
    }
};

TEST_F(SpanEditsTest, DeletingFromTheFourteenthEndsTheSeriesTheDayBefore)
{
    auto root = daily();
    // Shows that 20 May had a row before an exception took its place.
    auto *may20 = rowOnDay(root.get(), 19);
    ASSERT_NE(may20, nullptr);
    // This exception lies after the cut, so the deletion has to remove it along with the plain
    // rows.
    auto x = Spans::exceptionForEventOnDate(store(), root.get(), Date(kMay1At10 + 19 * kDay));
    ASSERT_FALSE(store()->saveChanges());
    auto *may14 = rowOnDay(root.get(), 13);
    ASSERT_NE(may14, nullptr);
    Spans::deleteEventForSpan(store(), may14, 1);
    // The end is the last second of 13 May in Paris, 800402399, not the time of the last
    // occurrence.
    EXPECT_EQ(root->recurrenceRule()->recurrenceEnd()->endDate()->seconds(), kMay14Start - 1);
    EXPECT_EQ(liveRowsFrom(root.get(), kMay14Start), 0);
    EXPECT_TRUE(x->isDeleted());
    // Cutting the series raises the meeting sequence by one, from 3 to 4.
    EXPECT_EQ(root->value(u"meetingSequence").toLongLong(), 4);
    // Index 12 is 13 May, the last day that stays.
    EXPECT_NE(rowOnDay(root.get(), 12), nullptr);
    ASSERT_FALSE(store()->saveChanges());
}

TEST_F(SpanEditsTest, DeletingOneOccurrenceMakesADeletedException)
{
    auto root = daily();
    auto *row = rowOnDay(root.get(), 3);
    Spans::deleteEventForSpan(store(), row, 0);
    // Asserted rather than expected, because the next line takes the first element.
    ASSERT_EQ(root->exceptions().size(), 1);
    auto *x = dynamic_cast<KMCalEventException *>(root->exceptions().first().get());
    EXPECT_TRUE(x->isDeletedException());
    // The exception remembers the time it removes, 4 May 10:00.
    EXPECT_EQ(x->originalOccurrenceTime(), kMay1At10 + 3 * kDay);
    EXPECT_TRUE(row->isDeleted());
    // Deleting it again through the store keeps the one exception.
    KMCalCalendarStoreLookups::deleteObject(store(), x);
    EXPECT_EQ(root->exceptions().size(), 1);
    EXPECT_TRUE(x->isDeletedException());
}

TEST_F(SpanEditsTest, SplittingACountedSeriesSharesTheCount)
{
    auto root = daily(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(10));
    auto *fifth = rowOnDay(root.get(), 4);
    ASSERT_NE(fifth, nullptr);
    // The new title is left unsaved on the row; the span call below carries it over to the new
    // series.
    fifth->setTitle(QStringLiteral("Later ones"));
    ManagedObject *result = nullptr;
    ASSERT_TRUE(Spans::updateEventForSpan(store(), fifth, 1, &result, nullptr));
    auto *newRoot = dynamic_cast<KMCalEvent *>(result);
    ASSERT_NE(newRoot, nullptr);
    EXPECT_TRUE(newRoot->isRootEvent());
    // Occurrences 0 to 3 stay with the old root and 4 to 9 go to the new one, so 10 splits into 4
    // + 6.
    EXPECT_EQ(root->recurrenceRule()->recurrenceEnd()->occurrenceCount(), 4);
    EXPECT_EQ(newRoot->recurrenceRule()->recurrenceEnd()->occurrenceCount(), 6);
    // Each root needs a rule of its own, since the two now hold different counts.
    EXPECT_NE(newRoot->recurrenceRule(), root->recurrenceRule());
    EXPECT_EQ(newRoot->startTime(), kMay1At10 + 4 * kDay);
    EXPECT_EQ(newRoot->title(), QStringLiteral("Later ones"));
    // The old root must give up its rows from 5 May, or those days would show in both series.
    EXPECT_EQ(liveRowsFrom(root.get(), kMay1At10 + 4 * kDay), 0);
    ASSERT_FALSE(store()->saveChanges());
}

TEST_F(SpanEditsTest, WholeSeriesEditThroughAnOccurrenceHandsBackTheRoot)
{
    auto root = daily();
    auto *row = rowOnDay(root.get(), 5);
    row->setTitle(QStringLiteral("Renamed"));
    ManagedObject *result = nullptr;
    ASSERT_TRUE(Spans::updateEventForSpan(store(), row, 2, &result, nullptr));
    EXPECT_EQ(result, root.get());
    EXPECT_EQ(root->title(), QStringLiteral("Renamed"));
    // The edit came through the row of 6 May, yet the root keeps its own start on 1 May; only the
    // changed title is taken over.
    EXPECT_EQ(root->startTime(), kMay1At10);
    EXPECT_EQ(root->endTime(), kMay1At10 + 3600);
    EXPECT_EQ(root->occurrenceTime(), kMay1At10);
    EXPECT_EQ(root->value(u"meetingUID").toString(), QStringLiteral("meeting-1"));
    // A new title does not raise the sequence, unlike the cut of a series.
    EXPECT_EQ(root->value(u"meetingSequence").toLongLong(), 3);
    EXPECT_FALSE(root->value(u"occurrenceCacheStartDate").isValid());
    auto *x = Spans::exceptionForEventOnDate(store(), root.get(), Date(kMay1At10 + kDay));
    // The form with three arguments returns the resulting object instead of a success flag. An
    // exception leads back to the root just as a row does.
    EXPECT_EQ(Spans::updateEventForSpan(store(), x, 2), root.get());
    ASSERT_FALSE(store()->saveChanges());
}

TEST_F(SpanEditsTest, WholeSeriesMoveDropsExceptionsCalendarChangeCarriesThem)
{
    // Each pass uses a fresh series: the first moves it by an hour, the second only gives it
    // another calendar.
    for (bool move : {true, false}) {
        SCOPED_TRACE(move);
        auto root = daily();
        auto *x = Spans::exceptionForEventOnDate(store(), root.get(), Date(kMay1At10 + 2 * kDay));
        ASSERT_FALSE(store()->saveChanges());
        auto calendar = ctx()->insert(QStringLiteral("KMCalCalendar"));
        if (move)
            root->setOccurrenceTime(kMay1At10 + 3600);
        else
            root->setToOne(u"calendar", calendar.get());
        ASSERT_TRUE(Spans::updateEventForSpan(store(), root.get(), 2, nullptr, nullptr));
        // After a move to 11:00 the exception's original time of 10:00 no longer matches an
        // occurrence, so it is dropped. A calendar change leaves the times alone, and the
        // exception follows to the new calendar.
        EXPECT_EQ(x->isDeleted(), move);
        if (!move) {
            EXPECT_EQ(x->calendar(), calendar.get());
        }
        ASSERT_FALSE(store()->saveChanges());
    }
}

TEST_F(SpanEditsTest, NewPatternOnOneOccurrenceSplitsTheSeries)
{
    auto root = daily();
    auto *row = rowOnDay(root.get(), 6);
    auto weekly = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    weekly->setRecurrenceType(1);
    weekly->setInterval(1);
    row->setRecurrenceRuleFixRule(weekly.get(), false);
    ManagedObject *result = nullptr;
    // Span 0 asks for this occurrence only, but a changed rule makes it the start of a new weekly
    // series while the old root stays daily.
    ASSERT_TRUE(Spans::updateEventForSpan(store(), row, 0, &result, nullptr));
    auto *newRoot = dynamic_cast<KMCalEvent *>(result);
    ASSERT_NE(newRoot, nullptr);
    EXPECT_TRUE(newRoot->isRootEvent());
    EXPECT_EQ(newRoot->recurrenceRule()->recurrenceType(), 1);
    EXPECT_EQ(root->recurrenceRule()->recurrenceType(), 0);
    ASSERT_FALSE(store()->saveChanges());
}

TEST_F(SpanEditsTest, ExceptionOfADateIsMadeOnceAndTakesItsRow)
{
    auto root = daily();
    const Date date(kMay1At10 + 8 * kDay);
    // Fetched before the exception exists, because rowOnDay no longer finds the row afterwards.
    auto *row = rowOnDay(root.get(), 8);
    auto *first = Spans::exceptionForEventOnDate(store(), root.get(), date);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(row->isDeleted());
    EXPECT_EQ(first->occurrenceTime(), date.seconds());
    // The end follows from the one-hour length of the series.
    EXPECT_EQ(first->endTime(), date.seconds() + 3600);
    // The date decides, not the object passed in: asking through the row of 10 May for 9 May finds
    // the same exception.
    EXPECT_EQ(Spans::exceptionForEventOnDate(store(), rowOnDay(root.get(), 9), date), first);
    EXPECT_EQ(Spans::exceptionForEventOnDate(store(), root.get(), std::nullopt), nullptr);
    ASSERT_FALSE(store()->saveChanges());
}

// A system calendar that records span calls and can refuse updates.
struct SpanBridge : FakeEventKitBridge {
    bool deleteEventForSpan(ManagedObject *, int span) override
    {
        spans << QStringLiteral("delete %1").arg(span);
        return true;
    }
    bool updateEventForSpan(ManagedObject *, int span, km::Error *error) override
    {
        // Recorded before the refusal is applied, so a refused call appears in the list too.
        spans << QStringLiteral("update %1").arg(span);
        // The error is filled in only when the caller passed a place for it.
        if (refuse && error)
            *error = km::Error(QStringLiteral("test"), 7);
        return !refuse;
    }
    QStringList spans;
    bool refuse = false;
};

TEST_F(SpanEditsTest, SystemEventsGoToTheirCalendar)
{
    SpanBridge bridge;
    km::store::IEventKitBridge::setRegistered(&bridge);
    auto mirror = series();
    auto ek = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventEK"));
    // The system event borrows the rule of an ordinary series, which makes it a recurring event.
    ek->setRecurrenceRuleFixRule(mirror->toOne(u"recurrenceRule"), false);
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        bridge.refuse = refuse;
        ManagedObject *result = nullptr;
        km::Error error;
        EXPECT_EQ(Spans::updateEventForSpan(store(), ek.get(), 1, &result, &error), !refuse);
        // A refused update hands back no object, and the error alone tells why.
        EXPECT_EQ(result, refuse ? nullptr : ek.get());
        EXPECT_EQ(bool(error), refuse);
    }
    Spans::deleteEventForSpan(store(), ek.get(), 1);
    EXPECT_EQ(bridge.spans, (QStringList{"update 1", "update 1", "delete 1"}));
    // Either state counts as gone: marked as deleted, or no longer valid.
    EXPECT_TRUE(ek->isDeleted() || !ek->isValid());
    // The bridge is a local object, so the fixture's own must be registered again before this
    // scope ends.
    km::store::IEventKitBridge::setRegistered(&eventKit);
}

} // namespace
