// Reading the change notifications the store posts for real saves: the replaced-first-occurrence
// rule, count and kinds, and the set updates for views of store objects and of snapshots.
#include "FakeBXFactory.h"
#include "FetchStoreTest.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMProject.h"
#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStoreChangeReading.h"

#include <optional>

namespace fetch
{
namespace change_reading_test
{

using R = KMCalCalendarStoreChangeReading;
using km::ostore::ObjectID;
using km::ostore::ObjectRef;
using km::pred::Predicate;
using km::store::BXObjectList;

// Lets results be compared by identity, whatever their order.
QSet<ObjectID> idsOf(const ObjectList &objects)
{
    QSet<ObjectID> out;
    for (const auto &o : objects)
        out.insert(o->objectID());
    return out;
}

// Drives the reading functions with notifications of real saves. Tests build their objects, call
// saveFixture so that these count as already stored, then make the changes of interest and pass
// the result of save() to the function under test.
class ChangeReadingTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        // Registration takes a plain pointer to a member of this fixture, so TearDown has to clear
        // it before the factory is destroyed.
        km::store::IBXFactory::setRegistered(&bx);
        // Only the latest notification is kept, which is enough because save() clears it before
        // each save.
        token = km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, store(), [this](const km::Notification &n) { posted = n; });
        work = make("KMCalCalendar", "Work", {{"title", "Work"}});
        home = make("KMCalCalendar", "Home", {{"title", "Home"}});
    }
    void TearDown() override
    {
        km::NotificationCenter::defaultCenter().removeObserver(token);
        km::store::IBXFactory::setRegistered(nullptr);
        FetchStoreTest::TearDown();
    }

    // Saves and answers the notification the save posted.
    km::Notification save()
    {
        // Without the reset, a save that posts nothing would return the notification of the one
        // before.
        posted.reset();
        const km::Error error = store()->saveChanges();
        EXPECT_FALSE(error) << error.toString().toStdString();
        drainMainQueue();
        EXPECT_TRUE(posted.has_value());
        // A missing notification has already failed the check above; the empty one returned here
        // lets the test go on without reading an unset optional.
        return posted.value_or(km::Notification{});
    }

    // Creates a one-hour event on 9 March 2026, 9 to 10. Passing another entity makes a
    // system-calendar event instead; its class must derive from KMCalEvent, or the cast gives
    // null.
    KMCalEvent *event(const QString &title, ManagedObject *calendar, const QString &entity = "KMCalEvent")
    {
        auto *e = dynamic_cast<KMCalEvent *>(make(entity, title, {{"title", title}, {"isAllDay", false}}));
        e->setStartDate(local(2026, 3, 9, 9));
        e->setEndDate(local(2026, 3, 9, 10));
        e->setToOne(u"calendar", calendar);
        return e;
    }
    // A weekly root with an exception for the occurrence the given number of weeks after its start.
    KMCalEvent *series(const QString &title, int exceptionWeek, const QString &entity = "KMCalEvent")
    {
        // Root and exception share the same title, so a list of titles can show it twice.
        KMCalEvent *root = event(title, work, entity);
        root->setRecurrenceRuleFixRule(
            make("KMCalRecurrenceRule", title + " rule", {{"recurrenceTypeInteger", 1}}), false);
        auto *exception = dynamic_cast<KMCalEventException *>(
            make("KMCalEventException", title + " exception", {{"title", title}}));
        exception->setToOne(u"exceptionRoot", root);
        exception->setToOne(u"rootItem", root);
        // Week 0 gives 9 March at 9, the root's own start, so the exception replaces the first
        // occurrence; week 1 gives 16 March and leaves the first one alone. The exception itself
        // is moved to 11 o'clock on that day.
        exception->setOriginalOccurrenceDate(local(2026, 3, 9 + 7 * exceptionWeek, 9));
        exception->setStartDate(local(2026, 3, 9 + 7 * exceptionWeek, 11));
        exception->setEndDate(local(2026, 3, 9 + 7 * exceptionWeek, 12));
        return root;
    }
    ManagedObject *named(const QString &entity, const QString &title)
    {
        return make(entity, title, {{"title", title}});
    }
    // Appends to the title, so one that begins with Show still matches the showing predicate after
    // the edit.
    static void retitle(const QList<ManagedObject *> &objects)
    {
        for (ManagedObject *o : objects)
            o->setValue(u"title", o->value(u"title").toString() + QStringLiteral(" (edited)"));
    }
    // The snapshot a view shows for the object.
    static km::store::BXObjectPtr shown(ManagedObject *o, ManagedObject *calendar = nullptr,
                                        bool system = false)
    {
        // Copies the title as it is now. Taken before an edit, the snapshot keeps the old state,
        // just as a view would still show it.
        auto s = std::make_shared<FakeBXFactory::Snapshot>();
        auto *project = dynamic_cast<KMProject *>(o);
        // A project's identifier is built with its sync calendar as well, so it needs its own
        // call; other objects use the plain one.
        s->id = project ? AlmanderID::AlmanderIDFromProject(o, project->syncCalendar())
                        : AlmanderID::AlmanderIDFromObject(o);
        s->title = o->value(u"title").toString();
        s->system = system;
        if (calendar)
            s->calendar = AlmanderID::AlmanderIDFromObject(calendar).stringValue();
        return s;
    }
    // Sorted, so that callers can compare without relying on the order of the changes. The
    // unchecked cast needs snapshots made by FakeBXFactory.
    static QStringList titles(const QVariant &snapshots)
    {
        QStringList out;
        for (const auto &s : snapshots.value<BXObjectList>())
            out << std::static_pointer_cast<FakeBXFactory::Snapshot>(s)->title;
        out.sort();
        return out;
    }

    FakeBXFactory bx;
    km::NotificationCenter::Token token = 0;
    std::optional<km::Notification> posted;
    // Saved together with the objects of a test by its saveFixture call, so the new calendars are
    // not part of the first notification read.
    ManagedObject *work = nullptr, *home = nullptr;
    // Titles decide what a view shows: Show lunch matches, Hidden lunch does not.
    const Predicate showing = Predicate::parse(u"title BEGINSWITH 'Show'");
};

// Edits three weekly series in one save. Only the store event whose exception stands at the first
// occurrence moves from updated to deleted; one with a later exception and the system-calendar
// event stay updated.
TEST_F(ChangeReadingTest, UpdatedRootWithReplacedFirstOccurrenceReadsAsDeleted)
{
    KMCalEvent *replaced = series("replaced", 0);
    KMCalEvent *later = series("later", 1);
    KMCalEvent *mirror = series("mirror", 0, "KMCalEventEK");
    saveFixture();

    // No store root with a replaced first occurrence is in this save, so the dictionary comes back
    // unchanged.
    retitle({later, mirror});
    const km::Notification untouched = save();
    EXPECT_EQ(R::userInfoTreatingRootEventsWithExceptionsAsDeleted(untouched), untouched.userInfo);

    retitle({replaced, later, mirror});
    const QVariantMap u = R::userInfoTreatingRootEventsWithExceptionsAsDeleted(save());
    EXPECT_EQ(idsOf(u.value(NSUpdatedObjectsKey).value<ObjectList>()),
              (QSet<ObjectID>{later->objectID(), mirror->objectID()}));
    EXPECT_EQ(idsOf(u.value(NSDeletedObjectsKey).value<ObjectList>()), QSet<ObjectID>{replaced->objectID()});
    const auto deletedIDs = u.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    ASSERT_EQ(deletedIDs.size(), 1);
    // The identifier carries both the object ID and the event's own UID, so a receiver can match
    // on either.
    EXPECT_EQ(deletedIDs.first().managedObjectID(), replaced->objectID());
    EXPECT_EQ(deletedIDs.first().KMUID(), replaced->uid());
}

// Uses one save with an update, insertions and a deletion, so that all three kinds enter the count
// and the set of types.
TEST_F(ChangeReadingTest, CountAndKindsWithLimits)
{
    ManagedObject *lunch = event("lunch", work);
    ManagedObject *project = named("KMProject", "Garden");
    saveFixture();

    retitle({lunch});
    named("KMCalTask", "new task");
    named("KMCalNote", "new note");
    context()->deleteObject(project);
    const km::Notification n = save();

    // The new task also brings a new Inbox.
    EXPECT_EQ(R::CountOfObjectsModifiedInNotification(&n), 5);
    const QSet<QString> all{"KMCalEvent", "KMCalTask", "KMInternalProject", "KMCalNote", "KMProject"};
    struct Case {
        const char *name;
        std::optional<QStringList> limit;
        QSet<QString> expected;
    } cases[] = {
        {"no limit", std::nullopt, all},
        {"empty limit", QStringList{}, {}},
        {"one class", QStringList{"KMCalTask"}, {"KMCalTask"}},
        {"deleted, by the identifier's class", QStringList{"KMProject"}, {"KMProject"}},
        {"a base class matches no subclass", QStringList{"KMCalCalendarItem", "KMCalTask"}, {"KMCalTask"}},
        {"every class", QStringList(all.begin(), all.end()), all},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R::ObjectTypesModifiedInNotificationLimitingTo(&n, c.limit), c.expected) << c.name;

    // Carries the same user info under another name, so the zero results below come from the name
    // alone.
    const km::Notification other{QStringLiteral("KMSomethingElseNotification"), store(), n.userInfo};
    EXPECT_EQ(R::CountOfObjectsModifiedInNotification(&other), 0);
    EXPECT_EQ(R::CountOfObjectsModifiedInNotification(nullptr), 0);
    EXPECT_TRUE(R::ObjectTypesModifiedInNotificationLimitingTo(&other, std::nullopt).isEmpty());
    EXPECT_TRUE(R::ObjectTypesModifiedInNotificationLimitingTo(nullptr, std::nullopt).isEmpty());
}

// Takes three sets of store objects through a series of saves. The sets carry over from one step
// to the next, so each expected value builds on the steps before it.
TEST_F(ChangeReadingTest, StoreObjectSetsFollowUpdatesInsertsAndDeletes)
{
    ManagedObject *shownEvent = event("Show lunch", work);
    ManagedObject *task = named("KMCalTask", "Show task");
    ManagedObject *project = named("KMProject", "Show project");
    KMCalEvent *replaced = series("Show replaced", 0);
    saveFixture();
    R::ObjectSet events{ObjectRef<>(shownEvent), ObjectRef<>(replaced)}, tasks{ObjectRef<>(task)}, notes;
    // Changes the three sets in place through the captured references and returns the names of the
    // item types whose set is affected.
    auto update = [&](const km::Notification &n) {
        return R::
            UpdateEventSetAndTaskSetAndNoteSetWithNotificationForEventPredicateAndTaskPredicateAndNotePredicate(
                events, tasks, notes, &n, showing, showing, showing);
    };

    // Stops matching; a project counts as a task; the replaced root leaves as a deletion.
    shownEvent->setValue(u"title", QStringLiteral("Hidden lunch"));
    // Both titles still begin with Show after the edit. The project therefore joins the tasks, and
    // the series root leaves the events only because its first occurrence is replaced.
    retitle({project, replaced});
    EXPECT_EQ(update(save()), (QStringList{"KMCalEvent", "KMCalTask"}));
    EXPECT_EQ(events, R::ObjectSet{});
    EXPECT_EQ(tasks, (R::ObjectSet{ObjectRef<>(task), ObjectRef<>(project)}));

    // Inserted: a single event and an exception are added, a new series root and a note that does
    // not match are not.
    ManagedObject *single = event("Show single", home);
    KMCalEvent *root = series("Show root", 1);
    named("KMCalNote", "Hidden note");
    // Notes are not reported, because the one new note does not match its predicate and the note
    // set stays empty.
    EXPECT_EQ(update(save()), QStringList{"KMCalEvent"});
    const ManagedObject *exception = root->exceptions().value(0).get();
    // The exception stands in the set on its own, without its root.
    EXPECT_EQ(events,
              (R::ObjectSet{ObjectRef<>(single), ObjectRef<>(const_cast<ManagedObject *>(exception))}));

    // Deleted; and an exception turned into a deleted one leaves the set.
    context()->deleteObject(task);
    // The exception's row stays in the store and its title still matches; the deleted flag alone
    // takes it out of the set.
    dynamic_cast<KMCalEventException *>(const_cast<ManagedObject *>(exception))->setIsDeletedException(true);
    EXPECT_EQ(update(save()), (QStringList{"KMCalEvent", "KMCalTask"}));
    // What remains is the event in the Home calendar, which the calendar checks below depend on.
    EXPECT_EQ(events, R::ObjectSet{ObjectRef<>(single)});
    EXPECT_EQ(tasks, R::ObjectSet{ObjectRef<>(project)});

    // A calendar change alone flags the events only when the set holds one of its events.
    work->setValue(u"title", QStringLiteral("Office"));
    // The set holds no event of the renamed Work calendar, so nothing is flagged; the event left
    // over belongs to Home, so renaming that one flags the events. In both cases the set itself
    // stays as it is.
    EXPECT_EQ(update(save()), QStringList{});
    home->setValue(u"title", QStringLiteral("House"));
    EXPECT_EQ(update(save()), QStringList{"KMCalEvent"});

    const km::Notification other{QStringLiteral("KMSomethingElseNotification"), store(), {}};
    EXPECT_EQ(update(other), QStringList{});
}

// Works out what a view must change, given the snapshots it shows now. One save covers items that
// stay, leave, join or stay out, and the outcome is judged against the view and not against the
// kind of change in the store.
TEST_F(ChangeReadingTest, SnapshotChangesOfUpdatesInsertsAndDeletes)
{
    ManagedObject *shownStays = event("Show stays", work);
    ManagedObject *shownLeaves = event("Show leaves", work);
    ManagedObject *unshownJoins = event("Hidden joins", work);
    ManagedObject *unshownStaysOut = event("Hidden stays out", work);
    ManagedObject *project = named("KMProject", "Show project");
    ManagedObject *inbox = named("KMInternalProject", "Inbox");
    project->setToOne(u"calendar", work);
    ManagedObject *shownTask = named("KMCalTask", "Show task");
    ManagedObject *unshownTask = named("KMCalTask", "Show unshown task");
    ManagedObject *note = named("KMCalNote", "Show note");
    saveFixture();
    // Built before the edits, so these snapshots are the view's old state. The Inbox, the hidden
    // events and the unshown task are left out on purpose: they are stored but not on display.
    const R::BXItems items{{R::kEventChangesKey, {shown(shownStays), shown(shownLeaves)}},
                           {R::kTaskChangesKey, {shown(project), shown(shownTask)}},
                           {R::kNoteChangesKey, {shown(note)}}};

    shownLeaves->setValue(u"title", QStringLiteral("Hidden now"));
    unshownJoins->setValue(u"title", QStringLiteral("Show joins"));
    retitle({shownStays, unshownStaysOut, project, note});
    // This puts the Inbox among the updated objects without touching its title, so it still
    // matches the wider predicate used below.
    inbox->setValue(u"stackTitle", QStringLiteral("stack"));
    context()->deleteObject(shownTask);
    // This task matches the predicate but is not in the view, so its deletion must not be
    // reported.
    context()->deleteObject(unshownTask);
    // The exception lies one week after the start, so the new root keeps its first occurrence and
    // is not treated as deleted.
    KMCalEvent *newSeries = series("Show new series", 1);
    KMCalEventException *deletedException = dynamic_cast<KMCalEventException *>(
        make("KMCalEventException", "deleted exception", {{"title", "Show deleted exception"}}));
    deletedException->setToOne(u"exceptionRoot", newSeries);
    deletedException->setToOne(u"rootItem", newSeries);
    // Its title would match, so the deleted flag is what keeps it out of the inserted items.
    deletedException->setIsDeletedException(true);
    named("KMCalTask", "Show new task");
    const km::Notification n = save();

    // The Inbox matches the task predicate, yet never shows up.
    const Predicate tasksAndInbox = Predicate::parse(u"title BEGINSWITH 'Show' OR title == 'Inbox'");
    const QVariantMap changes =
        R::ChangesToBXCalendarItemsForNotificationApplyingEventPredicateAndTaskPredicateAndNotePredicate(
            items, &n, showing, tasksAndInbox, showing);
    // These were shown before and still match. The edited event titled Hidden stays out was not
    // shown and still does not match, so it appears in none of the lists.
    EXPECT_EQ(titles(changes.value(NSUpdatedObjectsKey)),
              (QStringList{"Show note (edited)", "Show project (edited)", "Show stays (edited)"}));
    // Show joins was only updated in the store but is new to the view, so it counts as inserted.
    // Show new series appears twice, for the root and for the exception with the same title.
    EXPECT_EQ(titles(changes.value(NSInsertedObjectsKey)),
              (QStringList{"Show joins", "Show new series", "Show new series", "Show new task"}));
    const auto deleted = changes.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    // shownLeaves still has its row and can give its own identifier, whereas the deleted task's is
    // taken from the snapshot made earlier.
    EXPECT_EQ(QSet<AlmanderID>(deleted.begin(), deleted.end()),
              (QSet<AlmanderID>{AlmanderID::AlmanderIDFromObject(shownLeaves),
                                items[R::kTaskChangesKey][1]->identifier()}));
    // The set above would hide a repeated identifier; the size of the list rules that out.
    EXPECT_EQ(deleted.size(), 2);

    const km::Notification other{QStringLiteral("KMSomethingElseNotification"), store(), n.userInfo};
    EXPECT_TRUE(
        R::ChangesToBXCalendarItemsForNotificationApplyingEventPredicateAndTaskPredicateAndNotePredicate(
            items, &other, showing, showing, showing)
            .isEmpty());
}

// Checks which shown items are refreshed when a save changes nothing but a calendar, and that this
// refresh does not happen when the save holds another change as well.
TEST_F(ChangeReadingTest, CalendarOnlyChangeRefreshesShownStoreEventsOfThatCalendar)
{
    ManagedObject *atWork = event("Show at work", work);
    ManagedObject *atHome = event("Show at home", home);
    ManagedObject *mirror = event("Show mirrored", work, "KMCalEventEK");
    ManagedObject *task = named("KMCalTask", "Show task");
    saveFixture();
    // One item differs from the expected one in each way that matters: another calendar, a
    // system-calendar event, and a task in the same calendar.
    const R::BXItems items{
        {R::kEventChangesKey, {shown(atWork, work), shown(atHome, home), shown(mirror, work, true)}},
        {R::kTaskChangesKey, {shown(task, work)}}};
    auto changesOf = [&](const km::Notification &n) {
        return R::
            ChangesToBXCalendarItemsForNotificationApplyingEventPredicateAndTaskPredicateAndNotePredicate(
                items, &n, showing, showing, showing);
    };

    work->setValue(u"title", QStringLiteral("Office"));
    const QVariantMap refreshed = changesOf(save());
    // A renamed calendar leaves no entry of its own and no empty lists; the result has the updated
    // key and nothing else.
    EXPECT_EQ(refreshed.keys(), QStringList{NSUpdatedObjectsKey});
    EXPECT_EQ(titles(refreshed.value(NSUpdatedObjectsKey)), QStringList{"Show at work"});

    // With another change in the same save the calendar adds nothing.
    work->setValue(u"title", QStringLiteral("Work"));
    // The Work calendar is renamed in this save too, yet its shown event is missing from the
    // result: only the edited task is listed.
    task->setValue(u"title", QStringLiteral("Show task again"));
    EXPECT_EQ(titles(changesOf(save()).value(NSUpdatedObjectsKey)), QStringList{"Show task again"});
}

} // namespace change_reading_test
} // namespace fetch
