// Task grouping on a store: due buckets by calendar day (7/8/31/32001 days, a minute overdue, a
// drop on Due Tomorrow at 23:59), class grouping by project, context, tag and calendar (order,
// tasks in several sections, the None section and its move, checklist order, shortened calendar
// titles, the Reminders section, sync-account reconciling between two accounts), action and
// priority sections both ways, and date grouping (runs merged by day, No Dates last, the shared
// formatter left as it was).
#include "taskviews/TaskGrouper.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace task_grouper_test {

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

constexpr double kDay = 86400, kHour = 3600;

// Fixture on a store in the Paris zone, with the clock one minute before midnight. At that moment
// "24 hours from now" and "tomorrow" differ most, so grouping by elapsed seconds instead of
// calendar days fails the tests.
class TaskGrouperTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // 2026-05-09 23:59:00 in Paris.
        const km::TimeZone z = cachedDefaultTimeZone();
        // Start of the day plus 23 hours and 59 minutes. The clock is set first, because today is
        // then taken from it.
        clock.set(beginningOfDayInTimeZone(z, 800020800) + 23 * kHour + 59 * 60);
        today = beginningOfDayInTimeZone(z, clock.now());
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // Noon of the day `days` from today, plus hours.
    double day(double days, double hours = 12) const
    {
        // Days are counted from noon, so an hour gained or lost at a clock change cannot push the
        // result into a neighbouring date.
        const km::TimeZone z = cachedDefaultTimeZone();
        // Goes back to the start of the day it reached, then adds the hours: day(2, 9) is 09:00 on
        // 11 May. A fraction in days is dropped by the cast, so parts of a day belong in hours.
        return beginningOfDayInTimeZone(z, timeByAddingDaysInTimeZone(long(days), z, today + 12 * kHour)) + hours * kHour;
    }
    // For entities where the tests need no typed access; the title is set by its key.
    ObjectRef<> object(const char *entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(QString::fromLatin1(entity));
        o->setValue(u"title", title);
        return o;
    }
    ObjectRef<KMCalTask> task(const QString &title, std::optional<double> due = std::nullopt, bool timed = true)
    {
        // One calendar is made on first use and shared by later tasks of the test. A test that
        // makes no task gets no extra calendar.
        if (!m_calendar)
            m_calendar = object("KMCalCalendar", QStringLiteral("Home"));
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", m_calendar.get());
        if (due) {
            // The flag is set before the date, so it already holds when setDueDate runs.
            t->setDueDateIncludesTime(timed);
            t->setDueDate(Date(*due));
        }
        return t;
    }
    static QStringList titles(const TaskGrouper::Sections &sections)
    {
        QStringList out;
        for (const TaskGroupSection &s : sections)
            out << s.title;
        return out;
    }
    // Keeps the order of the section, so the tests can check the sorting inside a section and not
    // only its members.
    static QStringList itemTitles(const TaskGroupSection &s)
    {
        QStringList out;
        for (const ObjectRef<> &o : s.items)
            out << o->value(u"title").toString();
        return out;
    }
    // Returns a reference into the list passed in, so the caller must keep that list alive while
    // using it. With equal titles the first one is returned.
    static const TaskGroupSection &named(const TaskGrouper::Sections &sections, const QString &title)
    {
        for (const TaskGroupSection &s : sections)
            if (s.title == title)
                return s;
        // Static, so there is a valid reference to return when nothing matches. The failure is
        // recorded and the test goes on with an empty section instead of crashing.
        static TaskGroupSection missing;
        ADD_FAILURE() << "no section " << title.toStdString();
        return missing;
    }
    km::test::TestClock clock{800020800};
    double today = 0;
    ObjectRef<> m_calendar;
};

// The interesting cases lie around midnight. "00:30 tomorrow" is only 31 minutes away but belongs
// to Due Tomorrow, and yesterday's date-only task counts as overdue although its stored time is
// the last second of that day.
TEST_F(TaskGrouperTest, ProgressBucketsAreCalendarDays)
{
    struct Case {
        const char *title;
        std::optional<double> dueDays;
        // Hours into the due day, fractions included: 23 + 58.0 / 60 is 23:58, one minute before
        // the clock, and 23 + 59.5 / 60 is 23:59:30, half a minute after it.
        double hours;
        bool timed;
        const char *bucket; // null: no bucket
    } cases[] = {
        {"a minute ago", 0, 23 + 58.0 / 60, true, "Overdue"},
        {"yesterday, date only", -1, 23 + 59.0 / 60 + 59.0 / 3600, false, "Overdue"},
        {"today, date only", 0, 23 + 59.0 / 60 + 59.0 / 3600, false, "Due today"},
        {"today, later this minute", 0, 23 + 59.5 / 60, true, "Due today"},
        {"00:30 tomorrow", 1, 0.5, true, "Due Tomorrow"},
        {"in 2 days", 2, 9, true, "Due within a week"},
        {"in 7 days", 7, 9, true, "Due within a week"},
        {"in 8 days", 8, 9, true, "Due within 30 days"},
        {"in 30 days", 30, 9, true, "Due within 30 days"},
        {"in 31 days", 31, 9, true, "Due in more than 30 days"},
        {"in 32000 days", 32000, 9, true, "Due in more than 30 days"},
        {"in 32001 days", 32001, 9, true, nullptr},
        {"no due date", std::nullopt, 0, true, "Undated"},
    };
    ObjectList tasks;
    for (const Case &c : cases)
        tasks << task(QString::fromLatin1(c.title), c.dueDays ? std::optional<double>(day(*c.dueDays, c.hours)) : std::nullopt,
                      c.timed);
    TaskGrouper grouper(tasks);
    grouper.setSortAscending(true);
    const TaskGrouper::Sections sections = grouper.groupForProgress();
    EXPECT_EQ(titles(sections), (QStringList{"Overdue", "Due today", "Due Tomorrow", "Due within a week",
                                             "Due within 30 days", "Due in more than 30 days", "Undated"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Counts the sections that hold the task. It must be exactly one, so the buckets may not
        // overlap, and none for the task 32001 days away, which is past the last bucket.
        int found = 0;
        for (const TaskGroupSection &s : sections)
            if (itemTitles(s).contains(QString::fromLatin1(c.title))) {
                ++found;
                EXPECT_EQ(s.title, QString::fromLatin1(c.bucket));
            }
        EXPECT_EQ(found, c.bucket ? 1 : 0);
    }
    // A bucket of a single day can take a drop, because the new date is clear. A bucket that spans
    // several days has no one date to give, so it has no move.
    EXPECT_TRUE(named(sections, QStringLiteral("Due today")).ddValueBlock);
    EXPECT_FALSE(named(sections, QStringLiteral("Due within a week")).ddValueBlock);

    // Empty: no Overdue, and with the default order reversed.
    TaskGrouper empty;
    // Six buckets appear even without tasks, so there is always somewhere to drop; only Overdue is
    // left out. No order was set here, which shows that descending is the default.
    EXPECT_EQ(titles(empty.groupForProgress()),
              (QStringList{"Undated", "Due in more than 30 days", "Due within 30 days", "Due within a week",
                           "Due Tomorrow", "Due today"}));
}

TEST_F(TaskGrouperTest, DropOnDueTomorrowAtTheLastMinuteKeepsTheTimeOfDay)
{
    ObjectRef<KMCalTask> timed = task(QStringLiteral("timed"), day(5, 10));
    // 23.9 hours is 23:54, a time that means nothing for a date-only task. That is why only its
    // day is compared further down.
    ObjectRef<KMCalTask> dateOnly = task(QStringLiteral("date only"), day(5, 23.9), false);
    TaskGrouper grouper({timed, dateOnly});
    const TaskGrouper::Sections sections = grouper.groupForProgress();
    // A reference into the list, which stays alive to the end of the test. The list is not
    // regrouped by the moves.
    const TaskGroupSection &tomorrow = named(sections, QStringLiteral("Due Tomorrow"));
    ASSERT_TRUE(tomorrow.ddValueBlock);
    tomorrow.ddValueBlock(timed.get());
    tomorrow.ddValueBlock(dateOnly.get());
    const km::TimeZone z = cachedDefaultTimeZone();
    EXPECT_EQ(dayNumberInTimeZone(z, timed->dueTime()), dayNumberInTimeZone(z, day(1)));
    // Only the day changes: 10:00 five days ahead becomes 10:00 tomorrow. Taking the time from the
    // clock would give 23:59 instead.
    EXPECT_EQ(timed->dueTime(), day(1, 10));
    EXPECT_EQ(dayNumberInTimeZone(z, dateOnly->dueTime()), dayNumberInTimeZone(z, day(1)));
    // After the move the task meets the section's own predicate, so the next grouping will place
    // it where it was dropped.
    EXPECT_TRUE(tomorrow.sectionPredicate.evaluate(*timed));
    // The move of the Undated section removes the due date instead of setting one.
    named(sections, QStringLiteral("Undated")).ddValueBlock(timed.get());
    EXPECT_FALSE(timed->dueDate());
}

TEST_F(TaskGrouperTest, ProjectsContextsAndTags)
{
    // One title starts with a small letter and the other with a capital. "Alpha" still has to come
    // before "checklist" and "zeta" below, so the order is alphabetical and not taken from the
    // creation order.
    ObjectRef<> zeta = object("KMProject", QStringLiteral("zeta")), alpha = object("KMProject", QStringLiteral("Alpha"));
    ObjectRef<> first = object("KMProject", QStringLiteral("later by title"));
    // A sequence below that of the others puts this project first, ahead of titles that would sort
    // before it. Title decides only between equal sequences.
    first->setValue(u"sequence", -1);
    // Gets no task, so no section may appear for it.
    ObjectRef<> empty = object("KMProject", QStringLiteral("empty"));
    ObjectRef<> checklist = object("KMProject", QStringLiteral("checklist"));
    static_cast<KMCalTask *>(checklist.get())->setType(1);
    ObjectRef<KMCalTask> a = task(QStringLiteral("a")), b = task(QStringLiteral("b")), c = task(QStringLiteral("c"));
    ObjectRef<KMCalTask> loose = task(QStringLiteral("loose"));
    // Created and passed in with step 2 first, so the expected order can only come from the
    // sequence numbers.
    ObjectRef<KMCalTask> step2 = task(QStringLiteral("step 2")), step1 = task(QStringLiteral("step 1"));
    a->setToOne(u"project", zeta.get());
    b->setToOne(u"project", alpha.get());
    c->setToOne(u"project", first.get());
    step2->setToOne(u"project", checklist.get());
    step2->setSequence(2);
    step1->setToOne(u"project", checklist.get());
    step1->setSequence(1);
    ObjectRef<> home = object("KMTag", QStringLiteral("home")), work = object("KMTag", QStringLiteral("work"));
    // With two tags this task has to show up in two sections, while the next one has only the
    // second tag.
    a->setToMany(u"tags", {home, work});
    b->setToMany(u"tags", {work});
    ASSERT_TRUE(store()->saveChanges().isNull());

    TaskGrouper grouper({a, b, c, loose, step2, step1});
    grouper.setSortAscending(true);
    // The %@ is filled with each object of the class to make that section's predicate. The last
    // argument describes the tasks that belong to none of them.
    TaskGrouper::Sections projects = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMProject"), QStringLiteral("project == %@"), km::pred::Predicate::parse(u"project == nil"));
    // A task saved without a project lives in the Inbox; None is there, empty, with its move.
    EXPECT_EQ(titles(projects), (QStringList{"later by title", "Alpha", "checklist", "Inbox", "zeta", "None"}));
    EXPECT_EQ(itemTitles(named(projects, QStringLiteral("checklist"))), (QStringList{"step 1", "step 2"}));
    EXPECT_EQ(itemTitles(named(projects, QStringLiteral("Inbox"))), QStringList{"loose"});
    EXPECT_TRUE(named(projects, QStringLiteral("None")).items.isEmpty());
    // Each section carries its predicate with the project filled in, so membership can be tested
    // on its own, without grouping again.
    EXPECT_TRUE(named(projects, QStringLiteral("Alpha")).sectionPredicate.evaluate(*b));
    // Moves: into Alpha, and out to the Inbox.
    named(projects, QStringLiteral("Alpha")).ddValueBlock(loose.get());
    EXPECT_EQ(loose->project(), alpha.get());
    named(projects, QStringLiteral("None")).ddValueBlock(loose.get());
    // Stops the test if there is no project, since the next line reads from it.
    ASSERT_TRUE(loose->project());
    EXPECT_TRUE(loose->project()->isInbox());

    // Tags: a task in every tag section it has, the rest in None.
    const TaskGrouper::Sections tags = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMTag"), QStringLiteral("ANY tags == %@"), km::pred::Predicate::parse(u"tags.@count == 0"));
    EXPECT_EQ(titles(tags), (QStringList{"home", "work", "None"}));
    EXPECT_EQ(itemTitles(named(tags, QStringLiteral("work"))), (QStringList{"a", "b"}));
    // Tasks without a tag keep the order in which they were passed in. Step 2 comes before step 1
    // here: the sequence counts inside the checklist's own section, not in this one.
    EXPECT_EQ(itemTitles(named(tags, QStringLiteral("None"))), (QStringList{"c", "loose", "step 2", "step 1"}));
    named(tags, QStringLiteral("home")).ddValueBlock(b.get());
    // The move adds to the tags and keeps those already there; the new one comes last.
    EXPECT_EQ(b->toMany(u"tags"), (ObjectList{work, home}));
    // With several tags possible, moving to None has to remove both of them and not just the last
    // one added.
    named(tags, QStringLiteral("None")).ddValueBlock(b.get());
    EXPECT_TRUE(b->toMany(u"tags").isEmpty());

    // A predicate outside the identity form gives the same membership.
    const TaskGrouper::Sections evaluated = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMTag"), QStringLiteral("ANY tags == %@ AND TRUEPREDICATE"), km::pred::Predicate());
    // None appears here as well, although the predicate passed for it is a default one.
    EXPECT_EQ(titles(evaluated), (QStringList{"home", "work", "None"}));
    // Only one task is left: the other lost its tags in the move above, and the sections are built
    // from the tasks as they are now.
    EXPECT_EQ(itemTitles(named(evaluated, QStringLiteral("home"))), QStringList{"a"});

    // Nothing to group by: only None, without a move.
    const TaskGrouper::Sections contexts = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMContext"), QStringLiteral("context == %@"), km::pred::Predicate::parse(u"context == nil"));
    // Stops here if the list is not exactly this, because the first entry is read next.
    ASSERT_EQ(titles(contexts), QStringList{"None"});
    // No context exists, so the six tasks passed in are together in one section. With no other
    // section to come from, it needs no move.
    EXPECT_EQ(contexts[0].items.size(), 6);
    EXPECT_FALSE(contexts[0].ddValueBlock);
    TaskGrouper none;
    // Projects do exist in the store, but a grouper without tasks still gives only None: sections
    // come from the tasks and not from what is stored.
    EXPECT_EQ(titles(none.groupByClassPredicateStringNotPredicate(QStringLiteral("KMProject"), QStringLiteral("project == %@"),
                                                                 km::pred::Predicate())),
              QStringList{"None"});
}

// Account A owns the calendar, the project and one context, account B the other context. Moving to
// a context of B must not leave the task tied to objects that B does not have.
TEST_F(TaskGrouperTest, MovingToAContextOfAnotherAccountReconciles)
{
    ObjectRef<> accountA = ctx()->insert(QStringLiteral("KMSyncAccount"));
    ObjectRef<> accountB = ctx()->insert(QStringLiteral("KMSyncAccount"));
    ObjectRef<> calendarA = object("KMCalCalendar", QStringLiteral("A tasks"));
    ObjectRef<> calendarB = object("KMCalCalendar", QStringLiteral("B tasks"));
    calendarA->setToMany(u"syncAccounts", {accountA});
    calendarB->setToMany(u"syncAccounts", {accountB});
    // This is the calendar the task must end up in after it changes account, so without it there
    // would be no target to check.
    accountB->setToOne(u"defaultTaskCalendar", calendarB.get());
    ObjectRef<> projectA = object("KMProject", QStringLiteral("A project"));
    projectA->setToMany(u"syncAccounts", {accountA});
    ObjectRef<> sameAccount = object("KMContext", QStringLiteral("same account"));
    sameAccount->setToMany(u"syncAccounts", {accountA});
    ObjectRef<> otherAccount = object("KMContext", QStringLiteral("other account"));
    otherAccount->setToMany(u"syncAccounts", {accountB});
    ObjectRef<KMCalTask> t = task(QStringLiteral("t"));
    // The helper has put the task in its shared calendar, so it is moved to the one of account A
    // here.
    t->setToOne(u"calendar", calendarA.get());
    t->setToOne(u"project", projectA.get());
    t->setToOne(u"context", sameAccount.get());
    ASSERT_TRUE(store()->saveChanges().isNull());

    TaskGrouper grouper({t});
    const TaskGrouper::Sections sections = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMContext"), QStringLiteral("context == %@"), km::pred::Predicate::parse(u"context == nil"));
    // Dropping within the same account must leave project and calendar alone. This is the
    // counterpart to the move across accounts below.
    named(sections, QStringLiteral("same account")).ddValueBlock(t.get());
    EXPECT_EQ(t->project(), projectA.get());
    EXPECT_EQ(t->toOne(u"calendar"), calendarA.get());

    // The section exists only with a task in it: group a second time with one there.
    ObjectRef<KMCalTask> resident = task(QStringLiteral("resident"));
    // Not saved before the grouping, so the section has to come from the relation as it stands in
    // memory.
    resident->setToOne(u"context", otherAccount.get());
    // The grouper is a temporary and is gone after this statement, while a move from its result is
    // called on the next one. The moves must therefore not refer back to the grouper.
    const TaskGrouper::Sections again = TaskGrouper({t, resident}).groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMContext"), QStringLiteral("context == %@"), km::pred::Predicate::parse(u"context == nil"));
    named(again, QStringLiteral("other account")).ddValueBlock(t.get());
    // The project belongs to account A alone, so it is dropped, and the calendar changes to the
    // default one of account B.
    EXPECT_EQ(t->project(), nullptr);
    EXPECT_EQ(t->toOne(u"calendar"), calendarB.get());
    EXPECT_EQ(t->toOne(u"context"), otherAccount.get());
}

TEST_F(TaskGrouperTest, CalendarTitlesAndTheRemindersSection)
{
    const QString phrase = QStringLiteral("Default Task Calendar");
    // Three titles around one phrase: the phrase alone stays, with an account in brackets only
    // "Work account" is shown, and with one more letter and no brackets the title is kept whole.
    ObjectRef<> plain = object("KMCalCalendar", phrase);
    ObjectRef<> withAccount = object("KMCalCalendar", phrase + QStringLiteral(" (Work account)"));
    ObjectRef<> tooShort = object("KMCalCalendar", phrase + QStringLiteral("X"));
    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    ASSERT_TRUE(reminders);
    ObjectRef<KMCalTask> p = task(QStringLiteral("p")), w = task(QStringLiteral("w")), s = task(QStringLiteral("s"));
    ObjectRef<KMCalTask> r = task(QStringLiteral("r"));
    p->setToOne(u"calendar", plain.get());
    w->setToOne(u"calendar", withAccount.get());
    s->setToOne(u"calendar", tooShort.get());
    r->setToOne(u"calendar", reminders);
    // Marks the task itself as a reminder, besides placing it in the built-in calendar. The result
    // has both a Reminders section and one for that calendar, under the name "iOS Reminders".
    r->setIsEKReminder(true);
    ASSERT_TRUE(store()->saveChanges().isNull());

    TaskGrouper grouper({p, w, s, r});
    grouper.setSortAscending(true);
    const TaskGrouper::Sections sections = grouper.groupByClassPredicateStringNotPredicate(
        QStringLiteral("KMCalCalendar"), QStringLiteral("calendar == %@"), km::pred::Predicate());
    const QStringList t = titles(sections);
    // The first and last entries are read below, which is not allowed on an empty list.
    ASSERT_FALSE(t.isEmpty());
    // First although the order is ascending and "Default Task Calendar" would sort before it, so
    // its place is fixed and not a matter of title.
    EXPECT_EQ(t.first(), QStringLiteral("Reminders"));
    EXPECT_TRUE(t.contains(phrase));
    EXPECT_TRUE(t.contains(QStringLiteral("Work account")));
    EXPECT_TRUE(t.contains(phrase + QStringLiteral("X")));
    EXPECT_TRUE(t.contains(QStringLiteral("iOS Reminders"))) << t.join(u'|').toStdString();
    EXPECT_EQ(t.last(), QStringLiteral("None"));
    // Tasks can be listed under Reminders but not dropped there.
    EXPECT_FALSE(named(sections, QStringLiteral("Reminders")).ddValueBlock);
}

// The two tasks differ in every grouped field: one has an action, a number and a letter, the other
// keeps its defaults. One is the positive and the other the negative case for the predicates.
TEST_F(TaskGrouperTest, ActionAndPrioritySectionsBothWays)
{
    ObjectRef<KMCalTask> a = task(QStringLiteral("a")), b = task(QStringLiteral("b"));
    a->setAction(3);
    a->setPriority(5);
    a->setFCAlphaPriority(QStringLiteral("C"));
    TaskGrouper grouper({a, b});
    TaskGrouper::Sections actions = grouper.groupByAction();
    // Actions 0 to 10 each have a section, used or not.
    ASSERT_EQ(actions.size(), 11);
    EXPECT_EQ(actions.last().ddValue.toLongLong(), 0);
    EXPECT_EQ(actions.last().ddProp, QStringLiteral("action"));
    // In the default descending order action n is at index 10 - n, so action 3 is at 7.
    EXPECT_EQ(itemTitles(actions[10 - 3]), QStringList{"a"});
    EXPECT_TRUE(actions[10 - 3].sectionPredicate.evaluate(*a));
    EXPECT_FALSE(actions[10 - 3].sectionPredicate.evaluate(*b));

    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        grouper.setSortAscending(ascending);
        // Mode 1 groups by the numeric priority, and mode 0, set further down, by the letter. Both
        // read the same two tasks, whose two priorities are stored independently.
        grouper.setTaskMode(1);
        TaskGrouper::Sections numeric = grouper.groupByPriority();
        QList<qint64> values;
        for (const TaskGroupSection &s : numeric)
            values << s.ddValue.toLongLong();
        // The section for 0 is not sorted as a number: it comes after 15 when ascending.
        // Descending is the exact reverse, so it is then first.
        QList<qint64> expected{1, 5, 10, 15, 0};
        if (!ascending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(values, expected);
        // Priority 5 is the second of five sections. Reversed, index 1 becomes 5 - 1 - 1 = 3.
        EXPECT_EQ(itemTitles(named(numeric, numeric[ascending ? 1 : 3].title)), QStringList{"a"});
        EXPECT_TRUE(numeric[ascending ? 1 : 3].sectionPredicate.evaluate(*a));
        EXPECT_FALSE(numeric[ascending ? 1 : 3].sectionPredicate.evaluate(*b));

        grouper.setTaskMode(0);
        TaskGrouper::Sections letters = grouper.groupByPriority();
        // The 26 letters and one section for tasks without a letter.
        ASSERT_EQ(letters.size(), 27);
        // The section without a letter stands before A when ascending. That is the other way round
        // from the numeric form, where the section for 0 is at the end.
        QStringList expectedLetters{QString(QLatin1String(""))};
        for (char c = 'A'; c <= 'Z'; ++c)
            expectedLetters << QString(QLatin1Char(c));
        if (!ascending)
            std::reverse(expectedLetters.begin(), expectedLetters.end());
        EXPECT_EQ(titles(letters), expectedLetters);
        EXPECT_EQ(itemTitles(named(letters, QStringLiteral("C"))), QStringList{"a"});
        EXPECT_EQ(itemTitles(named(letters, QString(QLatin1String("")))), QStringList{"b"});
        // Names the property that a drop on these sections changes, here the letter and not the
        // number.
        EXPECT_EQ(letters[0].ddProp, QStringLiteral("FCAlphaPriority"));
    }
}

TEST_F(TaskGrouperTest, DateGroupingMergesRunsByDayAndEndsWithNoDates)
{
    ObjectRef<KMCalTask> first = task(QStringLiteral("first"), day(2, 9));
    // Its day lies between the two tasks of day 2 in the input, so those two form separate runs
    // and have to be merged into one section.
    ObjectRef<KMCalTask> other = task(QStringLiteral("other"), day(4, 9));
    ObjectRef<KMCalTask> second = task(QStringLiteral("second"), day(2, 18));
    ObjectRef<KMCalTask> undated = task(QStringLiteral("undated"));
    const unsigned type = 3;
    // Remembered so the check after the loop can tell whether grouping has switched the shared
    // formatter to relative names or back.
    const bool sharedWasRelative =
        KMDateFormatterCacheController::sharedController()->formatterForType(type)->doesRelativeDateFormatting();
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        TaskGrouper grouper({first, other, undated, second});
        grouper.setSortAscending(ascending);
        const TaskGrouper::Sections sections = grouper.groupByDateTypeDateFormatterType(1, type);
        ASSERT_EQ(sections.size(), 3);
        // Last in both directions: reversing the order applies to the days, not to this section.
        EXPECT_EQ(sections.last().title, QStringLiteral("No Dates"));
        EXPECT_EQ(itemTitles(sections.last()), QStringList{"undated"});
        // Day 2 comes before day 4, so it is at index 0 ascending and 1 descending.
        const TaskGroupSection &day2 = sections[ascending ? 0 : 1];
        // Inside the day the tasks keep their input order in both directions; only the sections
        // are turned round.
        EXPECT_EQ(itemTitles(day2), (QStringList{"first", "second"}));
        // The sort key is the calendar day number in the local zone, which 09:00 and 18:00 of one
        // day share.
        EXPECT_EQ(day2.sortOrder, dayNumberInTimeZone(cachedDefaultTimeZone(), day(2)));
        EXPECT_TRUE(day2.sectionPredicate.evaluate(*second));
        EXPECT_FALSE(day2.sectionPredicate.evaluate(*other));
    }
    EXPECT_EQ(KMDateFormatterCacheController::sharedController()->formatterForType(type)->doesRelativeDateFormatting(),
              sharedWasRelative);

    // The day's move and the No Dates move.
    TaskGrouper grouper({first, other});
    const TaskGrouper::Sections sections = grouper.groupByDateTypeDateFormatterType(1, type);
    named(sections, sections[0].title).ddValueBlock(other.get());
    // Compared with the section's own sort key, so the check holds whichever day comes first in
    // the list.
    EXPECT_EQ(dayNumberInTimeZone(cachedDefaultTimeZone(), other->dueTime()), *sections[0].sortOrder);
    // The No Dates section is there although both tasks passed in had a date, so a date can always
    // be removed by a drop.
    sections.last().ddValueBlock(other.get());
    EXPECT_FALSE(other->dueDate());
    // Without tasks that section is the only one, here also for the other date type, 0.
    EXPECT_EQ(titles(TaskGrouper().groupByDateTypeDateFormatterType(0, type)), QStringList{"No Dates"});
}

} // namespace

} // namespace task_grouper_test
