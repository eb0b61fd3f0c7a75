// Drops of items on a date, by the store state they leave: the origin shift of long items, copies
// across the daylight-saving change, the span and attendee questions (scripted), repeating events
// moved for all occurrences with a re-aimed rule, tasks and notes and the "Unexpected Item" stop;
// the date rules as tables in Paris and New York.
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"

#include "calendarviews/IMeetingRequests.h"
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "series/SeriesTestSupport.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace km_calendar_item_drop_on_date_handler_test {

namespace {

using Handler = KMCalendarItemDropOnDateHandler;
using km::Date;
using km::ostore::ObjectRef;
using km::test::kDay;

// Seconds since 2001 of a wall-clock reading in a zone.
double at(const char *zone, int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // The zone's own offset on that day goes into the result, so equal clock readings need not lie
    // a whole number of days apart. Paris 9:00 on 20 March and 9:00 on 30 March 2026 differ by ten
    // days less one hour, because summer time starts on the 29th.
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(QByteArray(zone)));
    return double(t.toSecsSinceEpoch() - 978307200);
}

// ---- the date rules ----

TEST(DropDateRules, OriginShiftAndNewTimes)
{
    // One row of the table: an item's stored times, where it was grabbed and dropped, and the
    // times it should end up with. An empty origin stands for a drop that carries no grabbed day.
    struct Case {
        const char *zone;
        const char *name;
        double start, end;
        bool allDay, longItem;
        std::optional<double> origin;
        double dropped;
        double wantStart, wantEnd;
    };
    const char *P = "Europe/Paris";
    const char *N = "America/New_York";
    // The rows trace the shift. In the first, the grab on 3 March is one day after the start on
    // the 2nd, so the drop on the 20th gives a start on the 19th, and the three days end on the
    // 21st. In the last, 1 November has 25 hours in New York: adding the old length in seconds
    // would end at 22:59:59 on the 2nd, so the end has to be found by calendar day.
    const Case cases[] = {
        // A three-day all-day item grabbed on its second day and dropped on the 20th.
        {P, "all-day grabbed on day 2", at(P, 2026, 3, 2), at(P, 2026, 3, 4, 23, 59, 59), true, true, at(P, 2026, 3, 3, 15),
         at(P, 2026, 3, 20, 12), at(P, 2026, 3, 19), at(P, 2026, 3, 21, 23, 59, 59)},
        {P, "all-day without origin", at(P, 2026, 3, 2), at(P, 2026, 3, 4, 23, 59, 59), true, true, std::nullopt,
         at(P, 2026, 3, 20, 12), at(P, 2026, 3, 20), at(P, 2026, 3, 22, 23, 59, 59)},
        {P, "distant future origin is none", at(P, 2026, 3, 2), at(P, 2026, 3, 4, 23, 59, 59), true, true,
         Date::kDistantFuture, at(P, 2026, 3, 20, 12), at(P, 2026, 3, 20), at(P, 2026, 3, 22, 23, 59, 59)},
        // A one-day item ignores the origin.
        {P, "timed 9:00-10:30 across the change", at(P, 2026, 3, 20, 9), at(P, 2026, 3, 20, 10, 30), false, false,
         at(P, 2026, 3, 20, 9), at(P, 2026, 3, 30, 12), at(P, 2026, 3, 30, 9), at(P, 2026, 3, 30, 10, 30)},
        {N, "timed overnight, grabbed on day 2", at(N, 2026, 11, 1, 22), at(N, 2026, 11, 2, 2), false, true,
         at(N, 2026, 11, 2, 1), at(N, 2026, 11, 10, 12), at(N, 2026, 11, 9, 22), at(N, 2026, 11, 10, 2)},
        {N, "all-day across the fall change", at(N, 2026, 10, 30), at(N, 2026, 10, 31, 23, 59, 59), true, true,
         at(N, 2026, 10, 30, 8), at(N, 2026, 11, 1, 12), at(N, 2026, 11, 1), at(N, 2026, 11, 2, 23, 59, 59)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The day boundaries are read in the default zone, which the rules are called with.
        km::test::TimeZonePin pin(QString::fromLatin1(c.zone));
        const km::TimeZone zone = *km::TimeZone::named(QString::fromLatin1(c.zone));
        // Two steps feed each other: the first turns the dropped date into the day the item starts
        // on, taking off the grabbed offset of a long item, and the second puts the item's clock
        // times on that day.
        const double day = Handler::targetDayForEvent(zone, c.dropped, c.start, c.end, c.longItem, c.origin);
        const Handler::EventTimes t = Handler::movedEventTimes(zone, day, c.start, c.end, c.allDay);
        // All inputs are whole seconds, which a double holds exactly at this size, so plain
        // equality is enough.
        EXPECT_EQ(t.start, c.wantStart);
        EXPECT_EQ(t.end, c.wantEnd);
    }
    // The pins in the loop are local to one pass, so the note checks set up their own.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const km::TimeZone paris = *km::TimeZone::named(QStringLiteral("Europe/Paris"));
    // A note without an earlier pin time lands at noon whatever the hour of the drop, here 18:00;
    // one that has a time keeps it. The 29th has only 23 hours in Paris, so noon is 11 hours after
    // midnight and a fixed number of seconds would miss it.
    EXPECT_EQ(Handler::notePinTime(paris, at(P, 2026, 3, 29, 18), std::nullopt), at(P, 2026, 3, 29, 12));
    EXPECT_EQ(Handler::notePinTime(paris, at(P, 2026, 3, 29, 18), at(P, 2026, 1, 5, 8, 15)), at(P, 2026, 3, 29, 8, 15));
}

// ---- the store ----

class FakeMeetingRequests : public IMeetingRequests {
public:
    // Saying yes lets the handler get as far as sending, so an empty list of sent requests can be
    // put down to the answer the user gave.
    bool canSendMeetingRequest() override { return true; }
    void sendMeetingRequestForType(const QList<AlmanderID> &events, int type) override
    {
        // One entry for each event, as the type and then the identifier, so a test can compare
        // both the number of requests and their content in one go.
        for (const AlmanderID &e : events)
            sent << QStringLiteral("%1 %2").arg(type).arg(e.stringValue());
    }
    QStringList sent;
};

// Gives each test a calendar, scripted answers to the prompts and a recorder for meeting requests.
// A test queues the answers first, then drops, then reads the state left in the store.
class DropHandlerTest : public km::test::SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        prompter = km::test::ScriptedPrompter::install();
        home = ctx()->insert(QStringLiteral("KMCalCalendar"));
        home->setValue(u"title", QStringLiteral("Home"));
        // The address of a member is registered, so it has to be withdrawn again in TearDown,
        // before the fixture goes away.
        IMeetingRequests::setRegistered(&meetings);
    }
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        IMeetingRequests::setRegistered(nullptr);
        // The fixture shares ownership of the prompter, so it can still be read after
        // uninstalling. An answer left over means a question the test expected was not asked.
        EXPECT_EQ(prompter->pendingAnswers(), 0) << "answers left over";
        SeriesTest::TearDown();
    }
    // A null result means the save worked. The assertion ends only this helper on failure, not the
    // test that called it.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Builds a single event that is its own root item. It is only inserted here; the caller saves
    // once all its objects are ready, so that a later hasChanges() tells something about the drop
    // alone.
    ObjectRef<KMCalEvent> event(const QString &title, double start, double end, bool allDay = false)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", home.get());
        e->setIsAllDay(allDay);
        e->setStartTime(start);
        e->setEndTime(end);
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    static AlmanderID idOf(const km::ostore::ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }
    // Each call uses a fresh handler, so no state carries over between drops. The origin is set
    // only when given, which makes the default the same as a drop that knows no grabbed day.
    bool drop(const QList<AlmanderID> &ids, double day, unsigned operation = Handler::kDragOperationMove,
              std::optional<double> origin = std::nullopt)
    {
        Handler handler(ids);
        handler.setDroppedDate(Date(day));
        if (origin)
            handler.setDragOriginDate(Date(*origin));
        handler.setDragOperation(operation);
        return handler.assignNewDates();
    }
    // Events of the title, by start.
    QList<KMCalEvent *> eventsTitled(const QString &title)
    {
        km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
        // Matches on the title alone. Occurrence rows also pass the cast to KMCalEvent, so the
        // loop leaves them out by entity.
        request.predicate = km::pred::Predicate::parse(u"title == %@", {title});
        QList<KMCalEvent *> out;
        for (const auto &o : ctx()->fetch(request))
            if (auto *e = dynamic_cast<KMCalEvent *>(o.get()); e && !o->isKindOfEntity(u"KMCalEventOccurrence"))
                out << e;
        // The order lets a test tell original and copy apart by index, as long as their starts
        // differ.
        std::sort(out.begin(), out.end(), [](KMCalEvent *a, KMCalEvent *b) { return a->occurrenceTime() < b->occurrenceTime(); });
        return out;
    }
    void addAttendee(KMCalEvent *e)
    {
        auto *a = static_cast<KMCalAttendee *>(ctx()->insert(QStringLiteral("KMCalAttendee")).get());
        a->setCommonName(QStringLiteral("Ann"));
        a->setEmail(QStringLiteral("ann@example.org"));
        e->addToMany(u"attendees", a);
    }

    const char *P = "Europe/Paris";
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    ObjectRef<> home;
    FakeMeetingRequests meetings;
};

TEST_F(DropHandlerTest, LongItemsKeepTheGrabbedDayAndCopiesKeepTheOriginal)
{
    auto trip = event(QStringLiteral("Trip"), at(P, 2026, 3, 2), at(P, 2026, 3, 4), true);
    auto talk = event(QStringLiteral("Talk"), at(P, 2026, 3, 20, 9), at(P, 2026, 3, 20, 10, 30));
    save();

    // Grabbed on its second day, dropped on the 20th: the 19th to the end of the 21st.
    ASSERT_TRUE(drop({idOf(trip.get())}, at(P, 2026, 3, 20, 12), Handler::kDragOperationMove, at(P, 2026, 3, 3, 12)));
    EXPECT_EQ(trip->occurrenceTime(), at(P, 2026, 3, 19));
    // The stored end was midnight at the beginning of 4 March; after the move it is the last
    // second of the third day.
    EXPECT_EQ(trip->endTime(), at(P, 2026, 3, 21, 23, 59, 59));
    // From the focus list (no origin): it starts on the dropped day.
    ASSERT_TRUE(drop({idOf(trip.get())}, at(P, 2026, 4, 1, 12)));
    EXPECT_EQ(trip->occurrenceTime(), at(P, 2026, 4, 1));
    EXPECT_EQ(trip->endTime(), at(P, 2026, 4, 3, 23, 59, 59));
    // The test has not saved since the drop, so an object without changes shows that the handler
    // saved by itself.
    EXPECT_FALSE(trip->hasChanges()) << "saved";

    // A copy over the daylight-saving change keeps 9:00-10:30 and leaves the original.
    ASSERT_TRUE(drop({idOf(talk.get())}, at(P, 2026, 3, 30, 12), Handler::kDragOperationCopy));
    const QList<KMCalEvent *> talks = eventsTitled(QStringLiteral("Talk"));
    ASSERT_EQ(talks.size(), 2);
    // The original starts on the 20th and the copy on the 30th, so the sort puts the original
    // first.
    EXPECT_EQ(talks[0], talk.get());
    EXPECT_EQ(talk->occurrenceTime(), at(P, 2026, 3, 20, 9));
    EXPECT_EQ(talks[1]->occurrenceTime(), at(P, 2026, 3, 30, 9));
    EXPECT_EQ(talks[1]->endTime(), at(P, 2026, 3, 30, 10, 30));
    EXPECT_FALSE(talks[1]->hasChanges());

    // One identifier twice moves the item once; nothing dropped or no date answers NO.
    ASSERT_TRUE(drop({idOf(talk.get()), idOf(talk.get())}, at(P, 2026, 3, 25, 12)));
    EXPECT_EQ(talk->occurrenceTime(), at(P, 2026, 3, 25, 9));
    EXPECT_FALSE(drop({}, at(P, 2026, 3, 25, 12)));
    // This handler has an item but is never given a date, the other way to get a refusal.
    Handler noDate({idOf(talk.get())});
    EXPECT_FALSE(noDate.assignNewDates());
    EXPECT_TRUE(prompter->questions.isEmpty()) << "a plain move asks nothing";
}

TEST_F(DropHandlerTest, RepeatingEventsAskTheSpanAndAllOccurrencesMoveTheRoot)
{
    auto weekly = series(1); // weekly from Thursday 1 January 10:00
    weekly->setTitle(QStringLiteral("Standup"));
    weekly->setToOne(u"calendar", home.get());
    save();
    // Creates the occurrence rows for 60 days, so there is a row other than the root to drag. The
    // root itself gets no row, which makes the third occurrence, 14 days after the start, the
    // second row.
    KMCalCalendarStoreOccurrenceCache::expandEvent(store(), weekly.get(), Date(km::test::kJan1At10),
                                                   Date(km::test::kJan1At10 + 60 * kDay));
    save();
    KMCalEvent *third = nullptr;
    for (const auto &o : weekly->toMany(u"occurrences"))
        if (auto *e = dynamic_cast<KMCalEvent *>(o.get());
            e && std::abs(e->occurrenceTime() - (km::test::kJan1At10 + 14 * kDay)) < 1)
            third = e;
    ASSERT_TRUE(third);
    const AlmanderID thirdID = idOf(third);
    KMCalRecurrenceRule *oldRule = weekly->recurrenceRule();
    ASSERT_TRUE(oldRule);

    // Cancel: nothing moves.
    prompter->press(QStringLiteral("Cancel"));
    // The row at day 14 is dropped on day 16, which asks for a shift of two days.
    EXPECT_FALSE(drop({thirdID}, km::test::kJan1At10 + 16 * kDay));
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_TRUE(prompter->questions[0].buttons.size() >= 3) << prompter->transcript().join(u'\n').toStdString();
    EXPECT_EQ(weekly->occurrenceTime(), km::test::kJan1At10);

    // All occurrences, dropped two days later (Saturday): the root moves by two days with a
    // re-aimed copy of its rule.
    prompter->answer(2);
    ASSERT_TRUE(drop({thirdID}, km::test::kJan1At10 + 16 * kDay)) << prompter->transcript().join(u'\n').toStdString();
    // The prompter keeps its questions from the cancelled drop, so one more makes two.
    EXPECT_EQ(prompter->questions.size(), 2);
    // The shift of the dragged row, 16 - 14 = 2 days, is applied to the root, which goes from
    // Thursday to Saturday. The root does not take the dropped date itself.
    EXPECT_EQ(weekly->occurrenceTime(), km::test::kJan1At10 + 2 * kDay);
    ASSERT_TRUE(weekly->recurrenceRule());
    // A different object shows that the rule was replaced and not edited in place.
    EXPECT_NE(weekly->recurrenceRule(), oldRule);
    EXPECT_FALSE(weekly->hasChanges());
    // The series now repeats on Saturdays (the rows are the occurrences after the root).
    KMCalCalendarStoreOccurrenceCache::expandEvent(store(), weekly.get(), Date(km::test::kJan1At10),
                                                   Date(km::test::kJan1At10 + 30 * kDay));
    save();
    const QList<double> rows = rowTimes(weekly.get());
    ASSERT_GE(rows.size(), 3);
    // The root now lies at day 2, so weekly steps give 9, 16 and 23. Only the first three are
    // compared, because day 30 falls on the edge of the expanded window.
    EXPECT_EQ(rows.mid(0, 3), (QList<double>{km::test::kJan1At10 + 9 * kDay, km::test::kJan1At10 + 16 * kDay,
                                             km::test::kJan1At10 + 23 * kDay}));
}

TEST_F(DropHandlerTest, AttendeesAreAskedAndToldAndACancelChangesNothing)
{
    auto meeting = event(QStringLiteral("Review"), at(P, 2026, 2, 2, 14), at(P, 2026, 2, 2, 15));
    addAttendee(meeting.get());
    save();

    prompter->answer(2); // the notify question's last button: cancel
    // Replaces the notify question with one that goes through the scripted prompter. The codes do
    // not follow the button order: index 0 gives 9000, index 1 gives 9002 and index 2, the cancel,
    // gives 9001.
    NotifyAttendeesQuestion::setQuestion([](int changeType) {
        EXPECT_EQ(changeType, 1);
        km::AlertRequest r;
        r.message = QStringLiteral("notify");
        r.buttons << QStringLiteral("Send") << QStringLiteral("Don't Send") << QStringLiteral("Cancel");
        const int i = km::runModalAlert(r);
        return i == 0 ? 9000 : i == 1 ? 9002 : 9001;
    });
    EXPECT_FALSE(drop({idOf(meeting.get())}, at(P, 2026, 2, 5, 12)));
    EXPECT_EQ(meeting->occurrenceTime(), at(P, 2026, 2, 2, 14));
    // Checked together with the unchanged time: a cancel must stop both the move and the message.
    EXPECT_TRUE(meetings.sent.isEmpty());

    prompter->answer(0); // send
    EXPECT_TRUE(drop({idOf(meeting.get())}, at(P, 2026, 2, 5, 12)));
    EXPECT_EQ(meeting->occurrenceTime(), at(P, 2026, 2, 5, 14));
    // One event yields exactly one request, of type 2, sent for the same identifier that was
    // dropped.
    EXPECT_EQ(meetings.sent, QStringList{QStringLiteral("2 %1").arg(idOf(meeting.get()).stringValue())});
    // The question is set for the whole class, so it is taken out again before other tests run.
    NotifyAttendeesQuestion::setQuestion(nullptr);
}

TEST_F(DropHandlerTest, TasksAndNotesMoveAndAnUnexpectedItemStopsTheDrop)
{
    auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Call"));
    // With this flag the time of day belongs to the due date, so the drop has to carry 16:30 over
    // to the new day.
    task->setDueDateIncludesTime(true);
    task->setDueDate(Date(at(P, 2026, 2, 2, 16, 30)));
    auto pinned = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    pinned->setTitle(QStringLiteral("Pinned"));
    pinned->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(at(P, 2026, 1, 5, 8, 15))));
    auto loose = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    loose->setTitle(QStringLiteral("Loose"));
    auto lunch = event(QStringLiteral("Lunch"), at(P, 2026, 2, 2, 12), at(P, 2026, 2, 2, 13));
    save();

    // Three items in one drop, each dated by its own rule: the task and the pinned note keep their
    // clock time, and the note without a pin gets noon.
    ASSERT_TRUE(drop({idOf(task.get()), idOf(pinned.get()), idOf(loose.get())}, at(P, 2026, 2, 10, 12)));
    EXPECT_EQ(task->dueDate()->seconds(), at(P, 2026, 2, 10, 16, 30)) << "keeps its time of day";
    EXPECT_EQ(pinned->dateToPinOnCalendar()->seconds(), at(P, 2026, 2, 10, 8, 15));
    EXPECT_EQ(loose->dateToPinOnCalendar()->seconds(), at(P, 2026, 2, 10, 12));

    // A calendar among the dropped items: the event before it stays moved and saved, the answer
    // is NO, and the user is told.
    prompter->press(QStringLiteral("OK"));
    // The order of the identifiers matters: the event comes before the calendar and is handled,
    // the task comes after it and is not reached.
    EXPECT_FALSE(drop({idOf(lunch.get()), idOf(home.get()), idOf(task.get())}, at(P, 2026, 2, 20, 12)));
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Unexpected Item"));
    EXPECT_EQ(lunch->occurrenceTime(), at(P, 2026, 2, 20, 12));
    EXPECT_FALSE(lunch->hasChanges());
    // The 10th is where the first drop put the task, so the second drop left it alone.
    EXPECT_EQ(task->dueDate()->seconds(), at(P, 2026, 2, 10, 16, 30)) << "the enumeration stopped";
}

} // namespace

} // namespace km_calendar_item_drop_on_date_handler_test
