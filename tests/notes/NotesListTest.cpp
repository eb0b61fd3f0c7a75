// The notes loader and the note grouper on a store: the groupings with their titles, members and
// order, the drop actions, and the loader's sort, result shape and cancellation. The default zone is
// Pacific/Apia (UTC+13), so day groups in the process zone would differ.
#include "notes/NoteGrouper.h"
#include "notes/NotesLoaderOperation.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/OperationQueue.h"
#include "platform/objectstore/Context.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>

namespace notes_list_test {

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// 2026-05-09 12:00 UTC = 2026-05-10 01:00 in Apia.
constexpr double kNoon = 800020800;
constexpr double kHour = 3600, kDay = 86400;
// 23:30 and 00:30 of consecutive Apia days (10:30 and 11:30 UTC of one UTC day).
constexpr double kApiaLate = kNoon - 1.5 * kHour, kApiaEarly = kNoon - 0.5 * kHour;

class NotesListTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the zone pin is set and dropped
        // while the store fixture is up.
        StoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Pacific/Apia"));
        // The pin changes the default zone but not the system zone. If the two were equal,
        // grouping by the wrong one would go unnoticed. A failure here makes gtest skip the test
        // body.
        ASSERT_NE(QTimeZone::systemTimeZoneId(), QByteArray("Pacific/Apia"));
    }
    void TearDown() override
    {
        pin.reset();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    ObjectRef<KMCalNote> note(const QString &title, std::optional<double> modified = std::nullopt)
    {
        ObjectRef<KMCalNote> n = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        // Written even when no date is given, so that a note is undated by intent and not by what
        // the insert happens to set.
        n->setValue(u"lastModifiedDate", modified ? QVariant::fromValue(Date(*modified)) : QVariant());
        return n;
    }
    ObjectRef<> named(const char *entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(QString::fromLatin1(entity));
        o->setValue(u"title", title);
        return o;
    }
    static QStringList titles(const NoteGrouper::Records &records)
    {
        QStringList t;
        for (const NoteGroupRecord &r : records)
            t << r.title;
        return t;
    }
    static QStringList members(const NoteGroupRecord &r)
    {
        QStringList t;
        for (const ObjectRef<> &o : r.items)
            t << o->value(u"title").toString();
        return t;
    }
    // Runs a loader on the queue and blocks until it is done, so callers can read its list at
    // once. The shared pointer keeps the operation, and with it the result, alive after the queue
    // lets go.
    std::shared_ptr<NotesLoaderOperation> load(NotesListGroupingMode mode, bool ascending, QString entity = QStringLiteral("KMCalNote"))
    {
        auto op = std::make_shared<NotesLoaderOperation>(KMFetchRequest(entity));
        op->groupingMode = mode;
        op->sortAscending = ascending;
        // The grouping and the sort direction have to be set before this, as the operation may
        // start as soon as it is queued.
        queue.addOperation(op);
        op->waitUntilFinished();
        return op;
    }
    static QStringList rowTitles(const QList<NoteRow> &rows)
    {
        QStringList t;
        for (const NoteRow &r : rows)
            t << r.title;
        return t;
    }
    km::test::TestClock clock{kNoon};
    std::unique_ptr<km::test::TimeZonePin> pin;
    km::OperationQueue queue{QStringLiteral("notes list test"), 1};
};

TEST_F(NotesListTest, DayGroupsFollowTheDefaultZone)
{
    ObjectRef<KMCalNote> late = note(QStringLiteral("late"), kApiaLate), early = note(QStringLiteral("early"), kApiaEarly),
                         late2 = note(QStringLiteral("late2"), kApiaLate + 60), none = note(QStringLiteral("none"));
    // The grouper falls back on the creation date when the modification date is missing. With both
    // gone the note has no day left and ends under "No Dates".
    none->setValue(u"createdDate", QVariant());
    // The order is deliberate: "late" and "late2" share a day but are split by "early", so
    // grouping by neighbours alone would give that day two groups.
    NoteGrouper grouper({late, early, late2, none});
    grouper.setCalendarStore(store());
    grouper.setSortAscending(true);
    // In Apia "late" is 23:30 on 9 May, "late2" 23:31, and "early" 00:30 on 10 May: two day groups
    // plus "No Dates" make three. Taken in UTC, the dated notes would all fall on 9 May.
    NoteGrouper::Records records = grouper.groupByDateKeyDateFormatterType(QStringLiteral("lastModifiedDate"), 1);
    ASSERT_EQ(records.size(), 3);
    // Two runs of one day end in one group, the later run after the earlier one.
    EXPECT_EQ(members(records[0]), (QStringList{QStringLiteral("late"), QStringLiteral("late2")}));
    EXPECT_EQ(members(records[1]), QStringList{QStringLiteral("early")});
    EXPECT_EQ(records[2].title, KMLocalizedString(QStringLiteral("No Dates")));
    EXPECT_EQ(members(records[2]), QStringList{QStringLiteral("none")});
    // The predicate has to agree with the membership of its group, also for the note that was
    // merged in from the second run.
    EXPECT_TRUE(records[0].sectionPredicate.evaluate(*late2));
    EXPECT_FALSE(records[0].sectionPredicate.evaluate(*early));
    EXPECT_TRUE(records[2].sectionPredicate.evaluate(*none));
    // Neighbouring day groups differ by exactly one in their sort order.
    EXPECT_EQ(*records[1].sortOrder - *records[0].sortOrder, 1);

    grouper.setSortAscending(false);
    records = grouper.groupByDateKeyDateFormatterType(QStringLiteral("lastModifiedDate"), 1);
    EXPECT_EQ(members(records[0]), QStringList{QStringLiteral("early")});
    // Turning the direction round reverses the days, but "No Dates" stays at the end.
    EXPECT_EQ(records.last().title, KMLocalizedString(QStringLiteral("No Dates")));

    // Without notes there is still one record, with no items, so callers cannot take a record as
    // proof of a note.
    const NoteGrouper::Records empty = NoteGrouper().groupByDateKeyDateFormatterType(QStringLiteral("createdDate"), 1);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty[0].items.isEmpty());
}

TEST_F(NotesListTest, DayDropsMoveOnlyThePinDate)
{
    ObjectRef<KMCalNote> target = note(QStringLiteral("t"), kApiaLate), pinned = note(QStringLiteral("p"), kApiaEarly + 3 * kDay);
    // Half past two on 13 May in Apia. The drop keeps this time and takes the target's day, 9 May:
    // 02:30 is 21 hours before the target's 23:30, hence the kApiaLate - 21 * kHour expected
    // below.
    pinned->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(kApiaEarly + 3 * kDay + 2 * kHour)));
    target->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(kApiaLate)));
    NoteGrouper grouper({target});
    grouper.setSortAscending(true);
    // The record is copied out of the temporary list, so its drop block can be called after that
    // list is gone.
    const NoteGroupRecord byPin = grouper.groupByDateKeyDateFormatterType(QStringLiteral("dateToPinOnCalendar"), 1)[0];
    byPin.ddValueBlock(pinned.get());
    // The target's day (Apia), the note's own time of day (02:30 Apia).
    EXPECT_EQ(pinned->dateToPinOnCalendar(), Date(kApiaLate - 21 * kHour));
    // Read after the pin drop and before the next one, so the comparison measures the second drop
    // alone.
    const double modifiedBefore = pinned->value(u"lastModifiedDate").value<Date>().seconds();
    // A day group on the modification date does have a drop block, but calling it leaves that date
    // as it was.
    const NoteGroupRecord byModified = grouper.groupByDateKeyDateFormatterType(QStringLiteral("lastModifiedDate"), 1)[0];
    byModified.ddValueBlock(pinned.get());
    EXPECT_EQ(pinned->value(u"lastModifiedDate").value<Date>().seconds(), modifiedBefore);
    // The "No Dates" record comes last even though the grouper's one note is dated. Its drop
    // clears the date the grouping was made on, here the modification date, unlike the day group's
    // drop just before.
    const NoteGroupRecord noDates = grouper.groupByDateKeyDateFormatterType(QStringLiteral("lastModifiedDate"), 1).last();
    noDates.ddValueBlock(pinned.get());
    EXPECT_FALSE(pinned->value(u"lastModifiedDate").isValid());
}

TEST_F(NotesListTest, TagGroupsAndTheirDrops)
{
    ObjectRef<> red = named("KMTag", QStringLiteral("red")), blue = named("KMTag", QStringLiteral("Blue"));
    ObjectRef<KMCalNote> both = note(QStringLiteral("both")), bare = note(QStringLiteral("bare"));
    // A note with two tags is listed in both tag groups, so the members of all groups can add up
    // to more than the number of notes.
    both->setToMany(u"tags", {red, blue});
    save();
    NoteGrouper grouper({both, bare});
    grouper.setCalendarStore(store());
    grouper.setSortAscending(true);
    // Groups again on each call, so that a change of the sort direction shows. The tag takes the
    // place of %@ in the string, which gives the predicate of its group; the last argument picks
    // the notes for "None".
    const auto tagRecords = [&] {
        return grouper.groupByClassPredicateStringNotPredicate(QStringLiteral("KMTag"), QStringLiteral("%@ IN SELF.tags"),
                                                               km::pred::Predicate::parse(u"tags.@count == 0"));
    };
    NoteGrouper::Records records = tagRecords();
    const QString none = KMLocalizedString(QStringLiteral("None"));
    EXPECT_EQ(titles(records), (QStringList{QStringLiteral("Blue"), QStringLiteral("red"), none}));
    EXPECT_EQ(members(records[0]), QStringList{QStringLiteral("both")});
    EXPECT_EQ(members(records[1]), QStringList{QStringLiteral("both")});
    EXPECT_EQ(members(records[2]), QStringList{QStringLiteral("bare")});
    EXPECT_TRUE(records[2].sectionPredicate.evaluate(*bare));
    EXPECT_TRUE(records[0].sectionPredicate.evaluate(*both));
    ASSERT_TRUE(records[1].ddCondBlock && records[1].ddValueBlock && records[2].ddValueBlock);
    EXPECT_TRUE(records[1].ddCondBlock(bare.get()));
    // Dropped twice on purpose: the second drop finds the tag already there and must not add it
    // again.
    records[1].ddValueBlock(bare.get());
    records[1].ddValueBlock(bare.get());
    ASSERT_EQ(bare->tags().size(), 1);
    EXPECT_EQ(bare->tags().first()->objectID(), red->objectID());
    // Dropping on "None" takes off both tags, not just one.
    records[2].ddValueBlock(both.get());
    EXPECT_TRUE(both->tags().isEmpty());
    // A tag gone from the store adds nothing.
    ctx()->deleteObject(blue.get());
    save();
    // This record was made while the tag still existed. Its block has to notice at the time of the
    // call that the tag is gone.
    records[0].ddValueBlock(both.get());
    EXPECT_TRUE(both->tags().isEmpty());

    // Descending order moves "None" to the front, unlike "No Dates", which keeps the last place in
    // both directions.
    grouper.setSortAscending(false);
    EXPECT_EQ(titles(tagRecords()).first(), none);
    // No note with a tag: only "None", without a drop.
    NoteGrouper untagged({bare});
    // The drops above left "red" on this note. The grouper already holds the note, but tags are
    // looked at during grouping, so clearing them here is early enough.
    bare->setToMany(u"tags", {});
    untagged.setCalendarStore(store());
    records = untagged.groupByClassPredicateStringNotPredicate(QStringLiteral("KMTag"), QStringLiteral("%@ IN SELF.tags"),
                                                               km::pred::Predicate::parse(u"tags.@count == 0"));
    // Both tag and "None" groups may come back without notes; the check is about the groups that
    // hold some.
    records.erase(std::remove_if(records.begin(), records.end(), [](const NoteGroupRecord &r) { return r.items.isEmpty(); }),
                  records.end());
    ASSERT_EQ(records.size(), 1);
    EXPECT_FALSE(records[0].ddValueBlock);
}

TEST_F(NotesListTest, ProjectDropsKeepACalendar)
{
    ObjectRef<> garden = named("KMProject", QStringLiteral("Garden"));
    ObjectRef<KMCalNote> filed = note(QStringLiteral("filed")), loose = note(QStringLiteral("loose"));
    filed->setToOne(u"project", garden.get());
    // Starts without a calendar, so the drop further down has to supply one.
    loose->setToOne(u"calendar", nullptr);
    save();
    NoteGrouper grouper({filed, loose});
    grouper.setCalendarStore(store());
    grouper.setSortAscending(true);
    const NoteGrouper::Records records = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMProject"), QStringLiteral("project = %@"), km::pred::Predicate::parse(u"project==nil"));
    // At least two and not exactly two, since the store may bring projects of its own. Counting
    // from the end is steady: "None" is last and Garden comes right before it.
    ASSERT_GE(records.size(), 2);
    const NoteGroupRecord &gardenRecord = records[records.size() - 2];
    EXPECT_EQ(gardenRecord.title, QStringLiteral("Garden"));
    EXPECT_EQ(members(gardenRecord), QStringList{QStringLiteral("filed")});
    EXPECT_EQ(members(records.last()), QStringList{QStringLiteral("loose")});
    // The project grouping's "None" takes no drop even with a project group beside it, whereas the
    // tag grouping's "None" does in that case.
    EXPECT_FALSE(records.last().ddValueBlock);
    // A project without an account files the note in the built-in notes calendar, not in none.
    gardenRecord.ddValueBlock(loose.get());
    EXPECT_EQ(loose->toOne(u"project"), garden.get());
    ASSERT_NE(loose->calendar(), nullptr);
    EXPECT_EQ(loose->calendar(), KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()));
    // A project gone from the store changes nothing.
    ObjectRef<KMCalNote> other = note(QStringLiteral("other"));
    // A calendar of the note's own, so that a drop which still switched calendars would show.
    ObjectRef<> calendar = named("KMCalCalendar", QStringLiteral("Mine"));
    other->setToOne(u"calendar", calendar.get());
    ctx()->deleteObject(garden.get());
    save();
    // The project was deleted after the record was made: the note gets neither the project nor the
    // calendar that would go with it.
    gardenRecord.ddValueBlock(other.get());
    EXPECT_EQ(other->toOne(u"project"), nullptr);
    EXPECT_EQ(other->calendar(), calendar.get());
}

// A note dropped on a project group: its calendar changes only when the project's account is not
// the account of the note's calendar.
TEST_F(NotesListTest, ProjectDropsMoveTheCalendarOnlyAcrossAccounts)
{
    ObjectRef<> home = ctx()->insert(QStringLiteral("KMSyncAccount"));
    ObjectRef<> work = ctx()->insert(QStringLiteral("KMSyncAccount"));
    ObjectRef<> homeNotes = named("KMCalCalendar", QStringLiteral("Home notes"));
    // In the home account but not its default notes calendar. This tells "stays where it is" from
    // "moves to the account's default", which would look alike with homeNotes.
    ObjectRef<> homeOther = named("KMCalCalendar", QStringLiteral("Home other"));
    ObjectRef<> workNotes = named("KMCalCalendar", QStringLiteral("Work notes"));
    ObjectRef<> local = named("KMCalCalendar", QStringLiteral("Local"));
    homeNotes->setToMany(u"syncAccounts", {home});
    homeOther->setToMany(u"syncAccounts", {home});
    workNotes->setToMany(u"syncAccounts", {work});
    // The calendar named here is where a note ends up when a drop brings it into the account.
    home->setToOne(u"defaultNotesCalendar", homeNotes.get());
    work->setToOne(u"defaultNotesCalendar", workNotes.get());
    ObjectRef<> homeProject = named("KMProject", QStringLiteral("Home project"));
    ObjectRef<> workProject = named("KMProject", QStringLiteral("Work project"));
    ObjectRef<> plainProject = named("KMProject", QStringLiteral("Plain project"));
    homeProject->setToMany(u"syncAccounts", {home});
    workProject->setToMany(u"syncAccounts", {work});
    ObjectRef<KMCalNote> holder = note(QStringLiteral("holder"));
    save();
    // Expected where a synced note goes to a project without an account, as there is no account
    // default to use.
    KMCalCalendar *builtIn = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    ASSERT_NE(builtIn, nullptr);

    // The rule behind the table compares the accounts, not the calendars. Home to home changes
    // nothing; home to work goes to "Work notes"; none to home goes to "Home notes"; none to none
    // changes nothing; home to none goes to the built-in calendar.
    const struct {
        const char *name;
        km::ostore::ManagedObject *calendar;
        km::ostore::ManagedObject *project;
        km::ostore::ManagedObject *expectedCalendar;
    } cases[] = {
        {"same account keeps a calendar that is not the account's notes calendar", homeOther.get(), homeProject.get(), homeOther.get()},
        {"another account moves to its notes calendar", homeOther.get(), workProject.get(), workNotes.get()},
        {"a synced project moves a local note to its account", local.get(), homeProject.get(), homeNotes.get()},
        {"a project without an account keeps a local calendar", local.get(), plainProject.get(), local.get()},
        {"a project without an account takes a synced note to the built-in calendar", homeOther.get(), plainProject.get(), builtIn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Another note sits in the project's group (in a calendar of the project's account), so
        // that the group has a record.
        const ObjectList accounts = c.project->toMany(u"syncAccounts");
        holder->setToOne(u"calendar", accounts.isEmpty() ? local.get() : accounts.first()->toOne(u"defaultNotesCalendar"));
        holder->setToOne(u"project", c.project);
        ObjectRef<KMCalNote> n = note(QStringLiteral("dropped"));
        // The note has a calendar but no project yet, so it sits under "None" until the drop.
        n->setToOne(u"calendar", c.calendar);
        // Not saved: the store would split the project by the content its (bare) account holds.
        NoteGrouper grouper({holder, n});
        grouper.setCalendarStore(store());
        grouper.setSortAscending(true);
        const NoteGrouper::Records records = grouper.groupByClassPredicateStringNotPredicate(
            QStringLiteral("KMProject"), QStringLiteral("project = %@"), km::pred::Predicate::parse(u"project==nil"));
        km::ostore::ManagedObject *project = c.project;
        const QString title = project->value(u"title").toString();
        // Found by title, since the place of the group depends on the other projects. The three
        // project titles differ, so the match is clear; if it fails, the message lists the titles
        // that were there.
        const auto group = std::find_if(records.begin(), records.end(), [&](const NoteGroupRecord &r) { return r.title == title; });
        ASSERT_NE(group, records.end()) << titles(records).join(u',').toStdString();
        ASSERT_TRUE(group->ddValueBlock);
        group->ddValueBlock(n.get());
        EXPECT_EQ(n->toOne(u"project"), project);
        EXPECT_EQ(n->calendar(), c.expectedCalendar)
            << (n->calendar() ? n->calendar()->value(u"title").toString().toStdString() : std::string("none"));
        // Removed at the end of the pass, so dropped notes do not pile up in the store from case
        // to case.
        ctx()->deleteObject(n.get());
    }
}

TEST_F(NotesListTest, CalendarTitlesLoseTheDefaultName)
{
    const QString name = KMLocalizedString(QStringLiteral("Default Notes Calendar"));
    // The name is cut only when the rest has the full form " (...)". "name (Work)" gives "Work",
    // "name ()" gives an empty text, and "name (" stays whole because the closing bracket is
    // missing. Titles that do not start with the name are left alone.
    const struct {
        QString title, shown;
    } cases[] = {
        {name + QStringLiteral(" (Work)"), QStringLiteral("Work")},
        {name, name},
        {name + QStringLiteral(" ("), name + QStringLiteral(" (")},
        {name + QStringLiteral(" ()"), QString(QLatin1String(""))},
        {QStringLiteral("Home"), QStringLiteral("Home")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NoteGrouper::calendarGroupTitle(c.title), c.shown) << c.title.toStdString();
}

TEST_F(NotesListTest, TypeAndTitleGroups)
{
    ObjectRef<KMCalNote> b = note(QStringLiteral("b")), a = note(QStringLiteral("A")), c = note(QStringLiteral("c"));
    NoteGrouper grouper({b, a, c});
    grouper.setSortAscending(true);
    EXPECT_EQ(titles(grouper.groupByType()), QStringList{KMLocalizedString(QStringLiteral("Notes"))});
    // Without notes the grouping by type gives no record at all, while the grouping by title,
    // checked at the end, still gives one.
    EXPECT_TRUE(NoteGrouper().groupByType().isEmpty());
    const NoteGrouper::Records byTitle = grouper.groupByTitle();
    ASSERT_EQ(byTitle.size(), 1);
    // The group sorts its own members: the notes went in as b, A, c.
    EXPECT_EQ(members(byTitle[0]), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(byTitle[0].sectionPredicate.isNull());
    EXPECT_EQ(NoteGrouper().groupByTitle().size(), 1);
}

// The result has three forms: a plain list of rows when there are no notes, a list of headers when
// there are some, and no value when nothing was published. Callers have to tell an empty list from
// a missing one.
TEST_F(NotesListTest, LoaderResultShapes)
{
    const QString notesTitle = KMLocalizedString(QStringLiteral("Notes")), noneTitle = KMLocalizedString(QStringLiteral("None"));
    // No notes: an empty list of rows, whatever the grouping.
    for (NotesListGroupingMode mode : {NotesListGroupingModeTitle, NotesListGroupingModeTag, NotesListGroupingModeModifiedDate}) {
        const auto op = load(mode, true);
        // Kept in a local because get_if returns a pointer into it; the pointer is good for as
        // long as this copy lives.
        const auto list = op->updatedList();
        ASSERT_TRUE(list);
        const auto *rows = std::get_if<QList<NoteRow>>(&*list);
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->isEmpty());
    }
    note(QStringLiteral("one"), kNoon - kDay);
    note(QStringLiteral("two"), kNoon);
    save();
    auto op = load(NotesListGroupingModeTitle, true);
    auto list = op->updatedList();
    auto *headers = std::get_if<QList<NoteRowHeader>>(&*list);
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 1);
    EXPECT_EQ(headers->first().title, notesTitle);
    EXPECT_EQ(rowTitles(*headers->first().noteRows), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // The sort mode is not set by the caller but follows from the grouping mode.
    EXPECT_EQ(op->sortMode(), KMTaskSortByTitle);
    op = load(NotesListGroupingModeTag, true);
    // The assignment replaces the storage "headers" points into, so the pointer has to be fetched
    // again before it is used.
    list = op->updatedList();
    headers = std::get_if<QList<NoteRowHeader>>(&*list);
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 1);
    EXPECT_EQ(headers->first().title, noneTitle);
    // The store has no tags, so "None" stands alone and its header carries no drop, in line with
    // the grouper's record for untagged notes.
    EXPECT_FALSE(headers->first().dropAction);
    // A fetch of something other than notes publishes nothing.
    named("KMTag", QStringLiteral("t"));
    save();
    op = load(NotesListGroupingModeTitle, true, QStringLiteral("KMTag"));
    EXPECT_FALSE(op->updatedList().has_value());
    // Cancelled before it runs: nothing changes.
    auto cancelled = std::make_shared<NotesLoaderOperation>(KMFetchRequest(QStringLiteral("KMCalNote")));
    // Cancelled before it is queued, so the worker cannot get ahead of it. The wait below must
    // still return for a cancelled operation.
    cancelled->cancel();
    queue.addOperation(cancelled);
    cancelled->waitUntilFinished();
    EXPECT_FALSE(cancelled->updatedList().has_value());
}

TEST_F(NotesListTest, LoaderSortsStablyWithMissingDatesAtTheFarEnd)
{
    note(QStringLiteral("undated1"));
    note(QStringLiteral("old"), kNoon - 2 * kDay);
    note(QStringLiteral("undated2"));
    note(QStringLiteral("new"), kNoon);
    // Oldest by modification but latest by pin date, so its place shows which of the two dates a
    // sort went by: last in the descending list, and behind "new" in the ascending one.
    ObjectRef<KMCalNote> pinned = note(QStringLiteral("pinned"), kNoon - 3 * kDay);
    pinned->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(kNoon + kHour)));
    save();
    // Joins the rows of all headers in order, so the test sees one sequence across the day groups.
    const auto flat = [](const NotesLoaderOperation &op) {
        QStringList all;
        const auto list = op.updatedList();
        const auto *headers = std::get_if<QList<NoteRowHeader>>(&*list);
        for (const NoteRowHeader &h : *headers)
            for (const NoteRow &r : *h.noteRows)
                all << r.title;
        return all;
    };
    std::shared_ptr<NotesLoaderOperation> op = load(NotesListGroupingModeModifiedDate, false);
    EXPECT_EQ(op->sortMode(), KMTaskSortByLastModified);
    // Descending: the undated first, in their order; by their creation date (now) they share the
    // newest day with "new".
    EXPECT_EQ(flat(*op), (QStringList{QStringLiteral("undated1"), QStringLiteral("undated2"), QStringLiteral("new"),
                                      QStringLiteral("old"), QStringLiteral("pinned")}));
    // The sort step alone, ascending: missing dates last.
    NotesLoaderOperation sorter{KMFetchRequest(QStringLiteral("KMCalNote"))};
    // This operation is never queued; it is set up just so that sortNotes() can be called
    // directly, without fetching or grouping.
    sorter.sortAscending = true;
    // Grouping by creation date sorts by pin date, as the check of the sort mode below shows.
    sorter.groupingMode = NotesListGroupingModeCreatedDate;
    QList<KMCalNote *> notes;
    for (const ObjectRef<> &o : ctx()->fetch(KMFetchRequest(QStringLiteral("KMCalNote"))))
        notes << static_cast<KMCalNote *>(o.get());
    // The fetch promises no order, so the input is fixed first: new, old, pinned, undated1,
    // undated2. The sort then has real work to do, as "new" stands before "old", and a stable one
    // must leave the two undated notes as they are.
    std::sort(notes.begin(), notes.end(), [](KMCalNote *a, KMCalNote *b) { return a->title() < b->title(); });
    sorter.sortNotes(notes);
    EXPECT_EQ(sorter.sortMode(), KMTaskSortByPinDate);
    QStringList order;
    for (KMCalNote *n : notes)
        order << n->title();
    // Pin date or else last change; the two undated keep their (alphabetical) order.
    EXPECT_EQ(order, (QStringList{QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("pinned"),
                                  QStringLiteral("undated1"), QStringLiteral("undated2")}));
}

} // namespace

} // namespace notes_list_test
