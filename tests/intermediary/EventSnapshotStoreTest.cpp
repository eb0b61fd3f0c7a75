// Event snapshots against a temporary store in Paris: fields of series members, write-back of
// edited related rows without growth, exception insertion, and the expansion reading a snapshot.
#include "intermediary/BXEvent.h"
#include "intermediary/BXItemDictionary.h"
#include "intermediary/BXSnapshotClasses.h"

#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "series/KMSeriesExpander.h"
#include "store/IOccurrenceExpander.h"
#include "store/IRecurrenceExpander.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "foundation/dates/DateState.h"
#include "SeriesStoreTest.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Whole multiples keep the 10:00 wall clock because the tests stay within January, with no clock
// change in Paris.
constexpr double kDay = 86400;
// Counted in seconds from 1 January 2001 00:00 UTC: 9131 days and 9 hours, and 09:00 UTC is 10:00
// in Paris.
constexpr double kJan1At10 = 788950800; // Thursday 1 January 2026 10:00, Europe/Paris

// Fixture whose helpers insert rows into the test's context without saving them. A test calls
// save() itself once its objects are complete, so it decides whether a snapshot is taken from a
// saved or an unsaved row.
class EventSnapshotStoreTest : public km::test::SeriesStoreTest {
protected:
    qint64 count(const char *entity) { return ctx()->count(km::ostore::FetchRequest(QString::fromLatin1(entity))); }

    // Made on first use and then shared by all events of a test, so a change to it, such as the
    // time zone set in WrappersOfStoreItems, affects each of them. The fixture keeps the
    // reference; callers get a bare pointer.
    KMCalCalendar *calendar()
    {
        if (!m_calendar) {
            m_calendar = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
            m_calendar->setValue(u"title", QStringLiteral("Work"));
        }
        return m_calendar.get();
    }
    // A timed event of one hour. Further fields are set by the caller on the returned reference.
    ObjectRef<KMCalEvent> event(const QString &title, double start = kJan1At10)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setIsAllDay(false);
        e->setStartDate(Date(start));
        e->setEndDate(Date(start + 3600));
        e->setToOne(u"calendar", calendar());
        return e;
    }
    // The rule steps in days: interval 1 from 1 January gives 2, 3 and 4 January, and interval 2
    // gives 3, 5 and 7 January.
    ObjectRef<KMCalEvent> series(qint64 interval = 1)
    {
        auto e = event(QStringLiteral("Stand-up"));
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(0);
        rule->setInterval(interval);
        e->setRecurrenceRuleFixRule(rule.get(), true);
        return e;
    }
    km::ostore::ManagedObject *attendee(const char *entity, const QString &email)
    {
        auto a = ctx()->insert(QString::fromLatin1(entity));
        a->setValue(u"email", email);
        a->setValue(u"commonName", email.section(u'@', 0, 0));
        return a.get();
    }
    static KMCalEvent *asEvent(const ObjectRef<> &o) { return dynamic_cast<KMCalEvent *>(o.get()); }

    ObjectRef<KMCalCalendar> m_calendar;
};

TEST_F(EventSnapshotStoreTest, SeriesMembersKnowTheirPlace)
{
    auto single = event(QStringLiteral("Lunch"), kJan1At10 + 10 * kDay);
    auto root = series();
    const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay, {});
    // Both ends of the range count: 1, 2, 3 and 4 January at 10:00. Index n is therefore the
    // member n days after the start, which the tests rely on when they pick rows[2].
    ASSERT_EQ(rows.size(), 4);
    // The exception falls on 6 January, outside the expanded range, so it does not touch the rows
    // fetched above.
    auto deleted = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), root.get(), Date(kJan1At10 + 5 * kDay));
    ASSERT_TRUE(deleted);
    deleted->setIsDeletedException(true);
    save();

    auto one = BXEvent::initWithKMCalEvent(single.get());
    EXPECT_TRUE(one->isRootEvent());
    // Compares pointers: an event outside any series is its own root, not a copy of itself.
    EXPECT_EQ(one->rootItem(), one);
    EXPECT_EQ(one->specificCoreDataClass(), QStringLiteral("KMCalEvent"));

    auto rootSnapshot = BXEvent::initWithKMCalEvent(root.get());
    EXPECT_TRUE(rootSnapshot->isRootEvent());
    EXPECT_EQ(rootSnapshot->specificCoreDataClass(), QStringLiteral("KMCalEvent"));

    auto occurrence = BXEvent::initWithKMCalEvent(rows[2].get());
    EXPECT_EQ(occurrence->startDate(), Date(kJan1At10 + 2 * kDay));
    EXPECT_EQ(occurrence->almanderIDOfRootItem(), AlmanderID::AlmanderIDFromObject(root.get()));
    EXPECT_FALSE(occurrence->isRootEvent());
    EXPECT_EQ(occurrence->specificCoreDataClass(), QStringLiteral("KMCalEventOccurrence"));
    ASSERT_TRUE(occurrence->rootItem());
    // Compared by identifier, since the occurrence's root need not be the same object as the
    // snapshot made separately above.
    EXPECT_EQ(occurrence->rootItem()->almanderID(), rootSnapshot->almanderID());

    // A deleted member can still be snapshotted. It stays detached and keeps the date it replaces,
    // which is what ties it to its place in the series.
    auto gone = BXEvent::initWithKMCalEvent(deleted);
    EXPECT_TRUE(gone->isDetached());
    EXPECT_TRUE(gone->isDeletedException());
    EXPECT_EQ(gone->originalOccurrenceDate(), Date(kJan1At10 + 5 * kDay));
    EXPECT_EQ(gone->specificCoreDataClass(), QStringLiteral("KMCalEventException"));
}

// A snapshot's identifier and its root's are made on first use: they are still those the store
// objects had when the snapshot was made (an unsaved one's temporary identifier included) when read
// after the objects are saved or gone, and one identifier for every reader.
TEST_F(EventSnapshotStoreTest, IdentifiersReadLaterAreThoseOfTheStoreObjects)
{
    BXEvent::Ptr occurrence, exception, other, fresh, unsaved;
    QString rootText, occurrenceText, unsavedText;
    {
        // Inside this block the expected texts are taken from the store objects and never from the
        // snapshots. Reading an identifier from a snapshot here would make it early, and the
        // checks after the reset would no longer cover the late first read.
        auto draft = event(QStringLiteral("Draft"));
        unsaved = BXEvent::initWithKMCalEvent(draft.get());
        // Has to be read before save(), which replaces the temporary identifier; the snapshot is
        // expected to keep the temporary one.
        unsavedText = AlmanderID::AlmanderIDFromObject(draft.get()).stringValue();
        auto root = series();
        const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay, {});
        ASSERT_EQ(rows.size(), 4);
        auto *moved = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), root.get(), Date(kJan1At10 + kDay));
        ASSERT_TRUE(moved);
        save();
        occurrence = BXEvent::initWithKMCalEvent(rows[2].get());
        exception = BXEvent::initWithKMCalEvent(moved);
        other = BXEvent::initWithKMCalEvent(root.get());
        fresh = BXEvent::initWithKMCalEvent(rows[3].get());
        rootText = AlmanderID::AlmanderIDFromObject(root.get()).stringValue();
        occurrenceText = AlmanderID::AlmanderIDFromObject(rows[2].get()).stringValue();
        // Confirms that the save really changed the draft's identifier; otherwise the comparison
        // with unsavedText below would prove nothing.
        ASSERT_FALSE(draft->objectID().isTemporary());
    }
    // The references made in the block are gone by now, and the reset empties the context, so the
    // snapshots must answer from what they hold themselves.
    ctx()->reset();

    EXPECT_EQ(unsaved->almanderID().stringValue(), unsavedText);
    EXPECT_FALSE(unsaved->almanderID().managedObjectID().isNull());
    EXPECT_EQ(occurrence->almanderID().stringValue(), occurrenceText);
    EXPECT_EQ(other->almanderID().stringValue(), rootText);

    EXPECT_EQ(exception->almanderIDOfExceptionRoot().stringValue(), rootText);
    EXPECT_EQ(exception->almanderIDOfRootItem().stringValue(), rootText);
    EXPECT_FALSE(exception->isRootEvent());
    // Readers on several threads at once get one identifier: a change through one copy reaches all.
    std::vector<AlmanderID> seen(8);
    {
        // Only the occurrence's own identifier has been read so far, so these threads compete for
        // the first read of its root identifier. The vector has its full size beforehand and each
        // thread writes its own element, so the readers share nothing but the snapshot.
        std::vector<std::thread> readers;
        for (AlmanderID &id : seen)
            readers.emplace_back([&id, &occurrence] { id = occurrence->almanderIDOfRootItem(); });
        for (std::thread &t : readers)
            t.join();
    }
    for (const AlmanderID &id : seen)
        EXPECT_EQ(id.stringValue(), rootText);
    // Equal text is not enough, as eight separately made identifiers would also read the same. A
    // title set through one copy and seen in the others shows that they share one identifier.
    AlmanderID first = seen.front();
    first.setTitle(QStringLiteral("marked"));
    for (const AlmanderID &id : seen)
        EXPECT_EQ(id.title(), QStringLiteral("marked"));
    EXPECT_FALSE(occurrence->isRootEvent());
    EXPECT_TRUE(other->isRootEvent());

    // A value set replaces the one not yet made.
    const AlmanderID elsewhere = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    // Set before the first read of this snapshot's root identifier, so the value still waiting to
    // be made must not come back over it.
    fresh->setAlmanderIDOfRootItem(elsewhere);
    EXPECT_EQ(fresh->almanderIDOfRootItem().stringValue(), elsewhere.stringValue());
    EXPECT_TRUE(other->almanderIDOfRootItem().isNull()) << "a series root carries none";
}

TEST_F(EventSnapshotStoreTest, EditedAlarmIsWrittenIntoItsOwnRow)
{
    auto e = event(QStringLiteral("Dentist"));
    auto alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    alarm->setRelativeTrigger(900);
    e->setToMany(u"alarms", {alarm});
    save();

    auto snapshot = BXEvent::initWithKMCalEvent(e.get(), true);
    ASSERT_EQ(snapshot->alarms().size(), 1);
    // Changes the alarm snapshot in place. Applying the event snapshot must carry the change from
    // 900 to 1800 into the related row as well.
    snapshot->alarms().first()->setRelativeTrigger(1800);
    snapshot->applyValuesToManagedObject(e.get(), false, store());
    save();
    ASSERT_EQ(e->toMany(u"alarms").size(), 1);
    // The same object must still be in the relation, and the total count must stay at one: a
    // replaced row left behind without an event would show only in the count.
    EXPECT_EQ(e->toMany(u"alarms").first().get(), alarm.get());
    EXPECT_EQ(alarm->relativeTrigger(), 1800);
    EXPECT_EQ(count("KMCalAlarm"), 1);
}

TEST_F(EventSnapshotStoreTest, RepeatingEventSavedAgainKeepsItsRuleRowsAndSpan)
{
    auto root = series();
    KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 6 * kDay, {});
    save();
    const qint64 rows = count("KMCalEventOccurrence");
    // The range covers seven dates, 1 to 7 January, but only six rows are stored, because the root
    // itself stands for the first date.
    ASSERT_EQ(rows, 6);
    // Remembered before any write-back, so that a rule deleted and made again is noticed even when
    // the number of rules is still one.
    const km::ostore::ObjectID ruleID = root->recurrenceRule()->objectID();
    const auto spanStart = root->value(u"occurrenceCacheStartDate"), spanEnd = root->value(u"occurrenceCacheEndDate");

    auto snapshot = BXEvent::initWithKMCalEvent(root.get(), true);
    // Saving the same snapshot several times exposes growth: one extra rule per save would leave
    // four after three rounds. The title changes each time, so there is something to write, yet
    // nothing that alters the pattern.
    for (int i = 0; i < 3; ++i) {
        snapshot->setTitle(QStringLiteral("Stand-up %1").arg(i));
        snapshot->applyValuesToManagedObject(root.get(), false, store());
        save();
    }
    EXPECT_EQ(count("KMCalRecurrenceRule"), 1);
    EXPECT_EQ(root->recurrenceRule()->objectID(), ruleID);
    EXPECT_EQ(count("KMCalEventOccurrence"), rows);
    EXPECT_EQ(root->value(u"occurrenceCacheStartDate"), spanStart);
    EXPECT_EQ(root->value(u"occurrenceCacheEndDate"), spanEnd);

    // A changed pattern goes into the same rule and drops the cache.
    snapshot->recurrenceRule()->setInterval(2);
    snapshot->applyValuesToManagedObject(root.get(), false, store());
    save();
    EXPECT_EQ(count("KMCalRecurrenceRule"), 1);
    EXPECT_EQ(root->recurrenceRule()->interval(), 2);
    EXPECT_EQ(count("KMCalEventOccurrence"), 0);

    // Without a rule snapshot the rule is left alone, never emptied.
    snapshot->setRecurrenceRule(nullptr);
    snapshot->applyValuesToManagedObject(root.get(), false, store());
    save();
    ASSERT_TRUE(root->recurrenceRule());
    EXPECT_EQ(root->recurrenceRule()->interval(), 2);
}

TEST_F(EventSnapshotStoreTest, AttendeesSavedRepeatedlyKeepOneRowEach)
{
    auto e = event(QStringLiteral("Review"));
    e->setToMany(u"attendees", {ObjectRef<>(attendee("KMCalAttendee", QStringLiteral("ann@example.org"))),
                                ObjectRef<>(attendee("KMCalAttendee", QStringLiteral("bob@example.org")))});
    e->setToOne(u"organizer", attendee("KMCalOrganizer", QStringLiteral("me@example.org")));
    save();
    // Two attendees and the organizer: a count of KMCalAttendee includes the KMCalOrganizer row,
    // so the later totals are one higher than the number of attendees.
    ASSERT_EQ(count("KMCalAttendee"), 3);

    auto snapshot = BXEvent::initWithKMCalEvent(e.get(), true);
    ASSERT_TRUE(snapshot->hasAttendee());
    ASSERT_EQ(snapshot->attendees().size(), 2);
    // If each save inserted its people anew without removing the old rows, the count would go from
    // 3 to 18 in five rounds.
    for (int i = 0; i < 5; ++i) {
        snapshot->applyValuesToManagedObject(e.get(), false, store());
        save();
    }
    EXPECT_EQ(count("KMCalAttendee"), 3);
    EXPECT_EQ(e->toMany(u"attendees").size(), 2);

    // A fresh snapshot of a listed person takes that person's row; an unlisted row goes.
    auto again = BXAttendee::initWithName(QStringLiteral("Ann"), QString(), QStringLiteral("ANN@example.org"), true, 0);
    snapshot->setAttendees({again});
    snapshot->applyValuesToManagedObject(e.get(), false, store());
    save();
    // Ann and the organizer remain. The name changes from "ann" to "Ann", so the row has taken the
    // values of the new snapshot.
    EXPECT_EQ(count("KMCalAttendee"), 2);
    ASSERT_EQ(e->toMany(u"attendees").size(), 1);
    EXPECT_EQ(e->toMany(u"attendees").first()->value(u"commonName").toString(), QStringLiteral("Ann"));

    // Turning the flag off overrides the attendee list still held by the snapshot: the attendees
    // and the organizer are all removed, and their rows with them.
    snapshot->setHasAttendee(false);
    snapshot->applyValuesToManagedObject(e.get(), false, store());
    save();
    EXPECT_TRUE(e->toMany(u"attendees").isEmpty());
    EXPECT_EQ(e->toOne(u"organizer"), nullptr);
    EXPECT_EQ(count("KMCalAttendee"), 0);
}

TEST_F(EventSnapshotStoreTest, ExceptionSnapshotForADateReusesThatDatesException)
{
    auto root = series();
    const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 3 * kDay, {});
    auto existing = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), root.get(), Date(kJan1At10 + kDay));
    save();
    ASSERT_EQ(count("KMCalEventException"), 1);

    auto edited = BXEvent::initWithKMCalEvent(existing, true);
    edited->setTitle(QStringLiteral("Moved stand-up"));
    // Despite the method's name no row is inserted here: the date already has an exception, so
    // that one is updated and returned.
    EXPECT_EQ(edited->insertNewManagedObjectUsingStore(store()), existing);
    save();
    EXPECT_EQ(count("KMCalEventException"), 1);
    EXPECT_EQ(existing->title(), QStringLiteral("Moved stand-up"));

    // An occurrence turned into an exception of its own date makes that date's exception.
    auto occurrence = BXEvent::initWithKMCalEvent(rows[2].get(), true);
    // Both values are needed. The flag makes the snapshot an exception, and the original date says
    // which member it replaces; the snapshot was taken from a plain occurrence row.
    occurrence->setIsDetached(true);
    occurrence->setOriginalOccurrenceDate(Date(kJan1At10 + 2 * kDay));
    // The cast checks the kind of row as well: it yields null if a plain event or an occurrence
    // was inserted instead of an exception.
    auto *made = dynamic_cast<KMCalEventException *>(occurrence->insertNewManagedObjectUsingStore(store()));
    ASSERT_TRUE(made);
    save();
    EXPECT_NE(made, existing);
    EXPECT_EQ(made->originalOccurrenceDate(), Date(kJan1At10 + 2 * kDay));
    EXPECT_EQ(count("KMCalEventException"), 2);

    // Without a replaced date nothing is inserted.
    auto dateless = BXEvent::initWithKMCalEvent(rows[3].get(), true);
    // The flag alone is not enough: without the date it could not be told which member is
    // replaced, so the result is null.
    dateless->setIsDetached(true);
    EXPECT_EQ(dateless->insertNewManagedObjectUsingStore(store()), nullptr);
}

TEST_F(EventSnapshotStoreTest, ExpansionReadsTheSnapshot)
{
    auto root = series(2);
    save();
    auto snapshot = BXEvent::initWithKMCalEvent(root.get());
    // The window runs from 31 December to 7 January at 10:00. The root's own date, 1 January, lies
    // inside it but is not returned, while 7 January falls exactly on the upper end and is.
    const QList<Date> times = KMSeriesExpander::OccurrencesForBXEvent(*snapshot, kJan1At10 - kDay, kJan1At10 + 6 * kDay);
    EXPECT_EQ(times, (QList<Date>{Date(kJan1At10 + 2 * kDay), Date(kJan1At10 + 4 * kDay), Date(kJan1At10 + 6 * kDay)}));
    auto single = BXEvent::initWithKMCalEvent(event(QStringLiteral("Once")).get());
    // An event without a rule offers none to the expansion.
    EXPECT_EQ(single->expansionRecurrenceRule(), nullptr);
}

TEST_F(EventSnapshotStoreTest, ArchivesOfSeriesMembersDecodeEqual)
{
    auto root = series();
    const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 2 * kDay, {});
    save();
    // Registered before the first archive is decoded, so that class names found in the data can be
    // turned back into snapshot objects.
    bxcoding::registerSnapshotClasses();
    // Names the related classes too, because a snapshot of a series member reaches beyond the
    // event to its calendar and its rule.
    const QStringList allowed = {BXEvent::kArchiveClassName, BXCalendar::kArchiveClassName,
                                 BXRecurrenceRule::kArchiveClassName, BXTag::kArchiveClassName,
                                 BXNthWeekDay::kArchiveClassName};
    // Covers both shapes of the root link: the series root, which refers to itself, and the
    // occurrence of 2 January, which refers to another object.
    for (const ObjectRef<> &o : {ObjectRef<>(root.get()), rows[1]}) {
        auto snapshot = BXEvent::initWithKMCalEvent(o.get(), true);
        const QByteArray data = km::KeyedArchiver::archivedData(*snapshot);
        ASSERT_FALSE(data.isEmpty());
        auto back = std::dynamic_pointer_cast<BXEvent>(BXIntermediaryObject::unarchivedSnapshot(data, allowed));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isFullyEqualTo(*snapshot));
        ASSERT_TRUE(back->rootItem());
        EXPECT_EQ(back->rootItem()->almanderID(), AlmanderID::AlmanderIDFromObject(root.get()));
        // The root's archive holds a flag, not itself: the decoded root is the decoded object.
        if (o.get() == root.get())
            EXPECT_EQ(back->rootItem(), back);
        else
            EXPECT_NE(back->rootItem(), back);
    }
}

TEST_F(EventSnapshotStoreTest, TypedFieldsGoBackToTheStoreItem)
{
    auto root = series();
    auto tag = ctx()->insert(QStringLiteral("KMTag"));
    tag->setValue(u"title", QStringLiteral("team"));
    root->setToMany(u"tags", {tag});
    root->setNotes(QStringLiteral("old notes"));
    save();

    auto snapshot = BXEvent::initWithKMCalEvent(root.get(), true);
    ASSERT_EQ(snapshot->tags().size(), 1);
    EXPECT_EQ(snapshot->notes(), QStringLiteral("old notes"));
    snapshot->setTitle(QStringLiteral("Daily"));
    snapshot->setNotes(QStringLiteral("new notes"));
    // One tag snapshot comes from a stored row and one is new. Writing back must reuse the first
    // and insert only the second, which gives two KMTag rows and not three.
    snapshot->setTags({snapshot->tags().first(), BXTag::initWithTitle(QStringLiteral("daily"))});
    // This is the explicit way to end the repetition; the rule is gone from the item after the
    // write-back.
    snapshot->setHasRecurrence(false);
    snapshot->applyValuesToManagedObject(root.get(), false, store());
    save();
    EXPECT_EQ(root->title(), QStringLiteral("Daily"));
    EXPECT_EQ(root->notes(), QStringLiteral("new notes"));
    ASSERT_EQ(root->toMany(u"tags").size(), 2);
    EXPECT_EQ(root->toMany(u"tags").first().get(), tag.get());
    EXPECT_EQ(count("KMTag"), 2);
    EXPECT_EQ(root->recurrenceRule(), nullptr);
    // The calendar was not edited, and writing the other fields back must leave it in place.
    EXPECT_EQ(root->toOne(u"calendar"), calendar());
}

TEST_F(EventSnapshotStoreTest, WrappersOfStoreItems)
{
    auto white = event(QStringLiteral("White"));
    // White is the special case: the wrapper shows orange (1.0, 0.5, 0.0) in its place, while the
    // green event below keeps its own color.
    white->setValue(u"itemColor", QVariant::fromValue(km::Color::whiteColor()));
    auto green = event(QStringLiteral("Green"));
    const km::Color greenColor = km::Color::calibratedRGB(0, 1, 0);
    green->setValue(u"itemColor", QVariant::fromValue(greenColor));
    const auto built = bxdict::itemDictionaryForCoreDataEvent(white.get());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->size(), 18);
    EXPECT_EQ(built->value(bxdict::kCalendarObjectID).value<AlmanderID>(), AlmanderID::AlmanderIDFromObject(calendar()));

    auto w = BXCalendarItem::calendarEventForCoreDataEvent(white.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->calendarItemColor(), km::Color::calibratedRGB(1.0, 0.5, 0.0));
    EXPECT_FALSE(w->calendarItemIdentifier()); // removed from the wrapper
    // The calendar has no time zone of its own yet, so the default one is used. This check must
    // stay ahead of the line that sets Asia/Tokyo on the shared calendar.
    EXPECT_EQ(w->calendarTimeZone(), cachedDefaultTimeZone());
    EXPECT_EQ(w->almanderID(), AlmanderID::AlmanderIDFromObject(white.get()));
    EXPECT_EQ(w->calendarItemStartTime(), Date(kJan1At10));
    EXPECT_EQ(BXCalendarItem::calendarEventForCoreDataEvent(green.get())->calendarItemColor(), greenColor);
    calendar()->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Asia/Tokyo"))));
    EXPECT_EQ(BXCalendarItem::calendarEventForCoreDataEvent(white.get())->calendarTimeZone().name(),
              QStringLiteral("Asia/Tokyo"));

    auto root = series();
    const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), kJan1At10, kJan1At10 + 2 * kDay, {});
    auto deleted = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), root.get(), Date(kJan1At10 + 4 * kDay));
    deleted->setIsDeletedException(true);
    auto eventTemplate = ctx()->insert(QStringLiteral("KMCalEventTemplate"));
    auto task = ctx()->insert(QStringLiteral("KMCalTask"));
    task->setValue(u"title", QStringLiteral("Buy stamps"));
    auto project = ctx()->insert(QStringLiteral("KMProject"));
    // Six items go in and three come out, in the order given. The deleted exception, the template
    // and the project are dropped, and the occurrence is reported under the class name KMCalEvent.
    const auto items = BXCalendarItem::calendarItemsFromCoreDataItems(
        {ObjectRef<>(rows[1]), ObjectRef<>(deleted), eventTemplate, task, project, ObjectRef<>(green.get())}, false);
    QStringList kinds;
    for (const auto &item : items)
        kinds << item->calendarItemClass() + u':' + item->calendarItemTitle();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("KMCalEvent:Stand-up"), QStringLiteral("KMCalTask:Buy stamps"),
                                  QStringLiteral("KMCalEvent:Green")}));
    // Goes the other way, from identifiers back to wrappers, and must keep the order of the list:
    // first the event, then the task.
    const auto wrappers = BXCalendarItem::calendarItemWrappersFromAlmanderIDs(
        {AlmanderID::AlmanderIDFromObject(rows[1].get()), AlmanderID::AlmanderIDFromObject(task.get())});
    ASSERT_EQ(wrappers.size(), 2);
    EXPECT_TRUE(wrappers[0]->calendarItemIsEvent());
    EXPECT_TRUE(wrappers[1]->calendarItemIsTask());
    EXPECT_EQ(wrappers[1]->almanderID(), AlmanderID::AlmanderIDFromObject(task.get()));
}

} // namespace
