/*
 * Exercises smart groups from the text of a relative-day token to the tasks a group selects. A
 * token such as {{+0day}} is resolved against a fixed clock and a pinned time zone into the first
 * or last second of a day, and the resulting fetch predicate is compared as a tree. The selection
 * tests then run such predicates through SQL and in memory and require equal results. Further
 * tests cover unreadable stored text, deleted projects, duplication, old entity names and sync
 * records. Several of them save and reset the context before reading back, so that what they check
 * comes from the store and not from objects still in memory.
 */
#include "model/KMSmartGroup.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::Expression;
using km::pred::Op;
using km::pred::Predicate;

namespace {

// The Unix time of 2001-01-01 00:00 UTC, which is 11323 days of 86400 seconds. Subtracting it
// turns Python's timestamps into the seconds since 2001 that Date takes.
constexpr double kUnixTo2001 = 978307200.0;

// ---- tokens -------------------------------------------------------------------------------------

TEST(SmartGroupTokens, ValidityComponentsAndText)
{
    // A valid token has a sign, even before 0, then digits, then day or wek, with nothing before
    // or after the braces. The last row matters because a regular expression that ends in $ can
    // accept a trailing newline. Values that are not strings are refused rather than converted.
    const struct {
        QVariant token;
        bool valid;
    } validity[] = {
        {QStringLiteral("{{+0day}}"), true},     {QStringLiteral("{{-12wek}}"), true},
        {QStringLiteral("{{+123day}}"), true},   {QStringLiteral("{{0day}}"), false},
        {QStringLiteral("{{+1days}}"), false},   {QStringLiteral(" {{+1day}}"), false},
        {QStringLiteral("{{+1day}}x"), false},   {QStringLiteral("{{+day}}"), false},
        {QStringLiteral("{{+1mon}}"), false},    {QVariant(42), false},
        {QVariant(), false},                     {QStringLiteral("{{+1day}}\n"), false},
    };
    for (const auto &c : validity)
        EXPECT_EQ(KMSmartGroup::IsValidRelativeDayToken(c.token), c.valid) << c.token.toString().toStdString();

    EXPECT_EQ(KMSmartGroup::RelativeDayTokenFor(0, QStringLiteral("day")), QStringLiteral("{{+0day}}"));
    EXPECT_EQ(KMSmartGroup::RelativeDayTokenFor(-12, QStringLiteral("wek")), QStringLiteral("{{-12wek}}"));
    EXPECT_EQ(KMSmartGroup::NumericalComponentOfToken(QStringLiteral("{{-12wek}}")), -12);
    EXPECT_EQ(KMSmartGroup::TimeframeComponentOfToken(QStringLiteral("{{-12wek}}")), QStringLiteral("wek"));
    // A count too large for an int reads as 0, which on its own looks like today. Code that needs
    // the time must therefore rely on _timeForRelativeDayToken, which gives no value for a count
    // that overflows.
    EXPECT_EQ(KMSmartGroup::NumericalComponentOfToken(QStringLiteral("{{+99999999999day}}")), 0);

    // The option only changes how a past offset reads: for -3 days, 0 drops the sign, 1 keeps it
    // and 2 appends "ago". Future offsets carry no plus sign, and a zero count reads "Today" even
    // when it is written as -0 weeks.
    const struct {
        const char *token;
        int option;
        const char *text;
    } texts[] = {
        {"{{-3day}}", 2, "3 days ago"}, {"{{-3day}}", 0, "3 days"},  {"{{-3day}}", 1, "-3 days"},
        {"{{-2wek}}", 2, "2 weeks ago"}, {"{{+2wek}}", 2, "2 weeks"}, {"{{+0day}}", 2, "Today"},
        {"{{-0wek}}", 0, "Today"},       {"{{+5day}}", 1, "5 days"},
    };
    for (const auto &c : texts)
        EXPECT_EQ(KMSmartGroup::DescriptionOfRelativeDayToken(QString::fromLatin1(c.token), c.option),
                  QString::fromLatin1(c.text))
            << c.token << " " << c.option;
}

// ---- fetch predicates as trees ------------------------------------------------------------------

// Local midnights and noons of Python's zoneinfo (an independent zone database reader), in seconds
// since 2001: "<noon> <start of day+offset> <end of day+offset>" for each day and offset.
struct DayBounds {
    double noon;
    QList<std::pair<double, double>> days; // offsets -1, 0, +1, +7
};

DayBounds pythonDayBounds(const QString &zone, int day)
{
    // Each bound is built from a calendar date and then placed in the zone. Adding 86400 seconds
    // to a midnight would go wrong across a clock change or a skipped day. The zone and the day
    // arrive as arguments, so the script text is the same for each call.
    const QString script = QStringLiteral(
        "import sys, datetime, zoneinfo\n"
        "z = zoneinfo.ZoneInfo(sys.argv[1]); d = datetime.date(2011, 12, int(sys.argv[2]))\n"
        "noon = datetime.datetime(d.year, d.month, d.day, 12, tzinfo=z).timestamp()\n"
        "out = [noon]\n"
        "for n in (-1, 0, 1, 7):\n"
        "    e = d + datetime.timedelta(days=n)\n"
        "    s = datetime.datetime(e.year, e.month, e.day, tzinfo=z).timestamp()\n"
        "    t = datetime.datetime(e.year, e.month, e.day, 23, 59, 59, tzinfo=z).timestamp()\n"
        "    out += [s, t]\n"
        "print(' '.join('%.0f' % x for x in out))\n");
    const km::test::PeerResult python =
        km::test::spawnPeer(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, zone, QString::number(day)});
    const QStringList parts = QString::fromLatin1(python.out).simplified().split(u' ');
    DayBounds b;
    // simplified() removes the newline that print adds, so a good run gives nine parts: noon and
    // four pairs. Anything else leaves days empty, and the caller's size assertion then stops the
    // test before a bound is used.
    if (parts.size() != 9)
        return b;
    b.noon = parts[0].toDouble() - kUnixTo2001;
    // Pair i sits at positions 1 + 2i and 2 + 2i, after the noon value. For offset +1, i is 2, so
    // its start is part 5 and its end is part 6.
    for (int i = 0; i < 4; ++i)
        b.days << std::pair{parts[1 + 2 * i].toDouble() - kUnixTo2001, parts[2 + 2 * i].toDouble() - kUnixTo2001};
    return b;
}

Expression date(double t) { return Expression::constant(QVariant::fromValue(Date(t))); }
Predicate cmp(const char *key, Op op, double t)
{
    return Predicate::comparison(Expression::keyPath(QString::fromLatin1(key)), op, date(t));
}
// All-day dates are held as the day's wall clock in GMT, so their bounds have to be shifted the
// same way. Midnight of 29 December in Paris is 346806000, which is 23:00 GMT on the 28th. The
// adjusted bound is 346809600, midnight GMT on the 29th.
Predicate gmtCmp(const char *key, Op op, double t)
{
    return Predicate::comparison(Expression::keyPath(QString::fromLatin1(key)), op,
                                 Expression::constant(QVariant::fromValue(km::adjustedToGMT(Date(t)))));
}
// The caller picks the type inside the variant: a bool for isAllDay and a qint64 for
// startDateIncludesTimeInteger.
Predicate flag(const char *key, const QVariant &v)
{
    return Predicate::comparison(Expression::keyPath(QString::fromLatin1(key)), Op::Equal, Expression::constant(v));
}
// Task groups leave out checklist items whatever their own predicate says, so the expected trees
// in these tests are wrapped in this exclusion, even the one that is plainly false.
Predicate withoutChecklistItems(const Predicate &p)
{
    return Predicate::andOf({p, Predicate::notOf(Predicate::parse(KMCalTask::isChecklistItemPredicate()))});
}

class SmartGroupStoreTest : public km::test::StoreTest {
protected:
    // Inserts a task group without saving it; a test that needs it in the store calls save()
    // itself. An empty format leaves the predicate unset, which lets a test write raw text into
    // predicateInternal instead.
    KMSmartGroup *group(const QString &format, const QVariantList &args = {}, const QString &title = QStringLiteral("G"))
    {
        auto *g = dynamic_cast<KMSmartGroup *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
        EXPECT_TRUE(g);
        g->ManagedObject::setValue(u"title", title);
        g->ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        if (!format.isEmpty())
            g->setPredicate(Predicate::parse(format, args));
        return g;
    }
    // A failed ASSERT_TRUE returns only from this function. The test that called it is marked as
    // failed but carries on with its next statement.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
};

// Under four zones around Apia's skipped 30 December 2011, the day bounds of the tokens are the
// zone's own midnights and last seconds (checked against Python's zoneinfo), the all-day branch
// compares GMT-adjusted bounds, and other key paths get no all-day companions.
TEST_F(SmartGroupStoreTest, TokenBoundsUnderZonesMatchPythonZoneinfo)
{
    qputenv("TZ", "Asia/Tokyo"); // the program's zone setting holds, never the process's
    for (const char *zoneName : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia"}) {
        const QString zone = QString::fromLatin1(zoneName);
        km::test::TimeZonePin pin(zone);
        for (int day : {29, 30, 31}) {
            if (zone == QStringLiteral("Pacific/Apia") && day == 30)
                continue; // the day does not exist there
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(zone).arg(day).toStdString());
            const DayBounds b = pythonDayBounds(zone, day);
            ASSERT_EQ(b.days.size(), 4);
            // Local noon is well away from both midnights, so a bound that lands on the wrong day
            // points to the day arithmetic and not to a clock at the edge of the day.
            km::test::TestClock clock(b.noon);
            const auto [yStart, yEnd] = b.days[0];
            const auto [start, end] = b.days[1];
            // For Apia on the 29th this is the skipped day. zoneinfo applies the offset from
            // before the gap, so midnight of the 30th is the same instant as midnight of the 31st,
            // and the token has to resolve to that same bound.
            const auto [tStart, tEnd] = b.days[2];
            const auto [wStart, wEnd] = b.days[3];

            // Equality with a day has to become a range, because a due date is an instant within
            // it. The range appears twice: with plain bounds for timed tasks and with GMT-adjusted
            // bounds for all-day ones.
            KMSmartGroup *dueToday = group(QStringLiteral("endDateInternal == %@"), {QStringLiteral("{{+0day}}")});
            EXPECT_EQ(dueToday->predicateForFetching(),
                      withoutChecklistItems(Predicate::orOf(
                          {Predicate::andOf({flag("isAllDay", false), cmp("endDateInternal", Op::GreaterEq, start),
                                             cmp("endDateInternal", Op::LessEq, end)}),
                           Predicate::andOf({flag("isAllDay", true), gmtCmp("endDateInternal", Op::GreaterEq, start),
                                             gmtCmp("endDateInternal", Op::LessEq, end)})})));

            // The operator decides which edge of the day is used. "<" and ">=" take the first
            // second, so "< +1day" still admits the whole of today; ">" and "<=" take the last.
            // BETWEEN runs from the start of its first day to the end of its second. One week
            // resolves to the same day as +7day, hence wEnd in both rows. startDateInternal also
            // splits into two branches, but its flag has the opposite sense to isAllDay: 1 marks a
            // start with a time.
            const struct {
                const char *format;
                Predicate expected;
            } single[] = {
                {"completedDate < '{{+1day}}'", cmp("completedDate", Op::Less, tStart)},
                {"completedDate > '{{+0day}}'", cmp("completedDate", Op::Greater, end)},
                {"completedDate >= '{{+0day}}'", cmp("completedDate", Op::GreaterEq, start)},
                {"completedDate <= '{{-1day}}'", cmp("completedDate", Op::LessEq, yEnd)},
                {"completedDate != '{{+1wek}}'", cmp("completedDate", Op::NotEqual, wEnd)},
                {"completedDate BETWEEN {'{{-1day}}', '{{+7day}}'}",
                 Predicate::andOf({cmp("completedDate", Op::GreaterEq, yStart), cmp("completedDate", Op::LessEq, wEnd)})},
                {"startDateInternal <= '{{+0day}}'",
                 Predicate::orOf({Predicate::andOf({flag("startDateIncludesTimeInteger", qint64(1)),
                                                    cmp("startDateInternal", Op::LessEq, end)}),
                                  Predicate::andOf({flag("startDateIncludesTimeInteger", qint64(0)),
                                                    gmtCmp("startDateInternal", Op::LessEq, end)})})},
            };
            for (const auto &c : single)
                EXPECT_EQ(group(QString::fromLatin1(c.format))->predicateForFetching(), withoutChecklistItems(c.expected))
                    << c.format;
            // Drops the unsaved groups of this pass, so they do not pile up in the context from
            // one zone and day to the next.
            store()->rollbackChanges();
        }
    }
    qunsetenv("TZ");
}

// A count of 0 keeps the time of day; a week counts 7 calendar days; counts past the bound or past
// 32 bits, and ranges without two usable values, make their comparison false, not an overflow.
TEST_F(SmartGroupStoreTest, TokenTimesAndOutOfRangeTokens)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    km::test::TestClock clock(346'000'000.0);
    EXPECT_EQ(KMSmartGroup::_timeForRelativeDayToken(QStringLiteral("{{+0day}}")), 346'000'000.0);
    // The expected value adds 14 calendar days rather than 14 times 86400 seconds, so the time of
    // day would survive a clock change in between.
    EXPECT_EQ(KMSmartGroup::_timeForRelativeDayToken(QStringLiteral("{{+2wek}}")),
              timeByAddingDays(14, 346'000'000.0));
    // The bound is 100000 days in either direction and is itself allowed. Weeks are converted to
    // days before the check: 14286 weeks are 100002 days and fail, while 14285 weeks would be
    // 99995.
    EXPECT_TRUE(KMSmartGroup::_timeForRelativeDayToken(QStringLiteral("{{-100000day}}")));
    for (const char *token : {"{{+100001day}}", "{{-14286wek}}", "{{+99999999999999999999day}}"})
        EXPECT_FALSE(KMSmartGroup::_timeForRelativeDayToken(QString::fromLatin1(token))) << token;

    const Predicate falseForTasks = withoutChecklistItems(Predicate::falsePredicate());
    // Each format fails in its own way: a day past the bound, an IN list with a token but only one
    // value, and a BETWEEN whose second token is 6999993 days away. One bad end is enough to make
    // the whole range false.
    for (const char *format : {"completedDate < '{{+100001day}}'", "completedDate IN {'{{+0day}}'}",
                               "completedDate BETWEEN {'{{+0day}}', '{{+999999wek}}'}"})
        EXPECT_EQ(group(QString::fromLatin1(format))->predicateForFetching(), falseForTasks) << format;
    // A list that holds no token is an ordinary comparison.
    EXPECT_EQ(group(QStringLiteral("title IN {'a', 'b'}"))->predicateForFetching(),
              withoutChecklistItems(Predicate::parse(u"title IN {'a', 'b'}")));
}

// Stored text is outside input: unreadable text, functions and subqueries select nothing, logged
// once; the stored text stays as it was.
TEST_F(SmartGroupStoreTest, UnreadableStoredPredicatesSelectNothing)
{
    // Gives the store something to select. Without a task, the empty results checked below would
    // prove nothing about the predicates.
    ObjectRef<KMCalTask> task = store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("any"));
    // The samples are a comparison with no right-hand side, a subquery, a function call and a
    // variable that nothing gives a value to.
    const QStringList stored = {QStringLiteral("title == "), QStringLiteral("SUBQUERY(tags, $t, $t.title == 'a').@count > 0"),
                                QStringLiteral("FUNCTION(title, 'length') > 1"), QStringLiteral("title == $x")};
    QList<ObjectRef<>> groups;
    for (const QString &text : stored) {
        KMSmartGroup *g = group(QString());
        g->ManagedObject::setValue(u"predicateInternal", text);
        groups << ObjectRef<>(g);
    }
    save();
    store()->managedObjectContext()->reset();
    groups.clear();
    km::ostore::FetchRequest all(QStringLiteral("KMSmartGroup"));
    for (const ObjectRef<> &o : store()->managedObjectContext()->fetch(all)) {
        auto *g = dynamic_cast<KMSmartGroup *>(o.get());
        ASSERT_TRUE(g);
        const std::optional<KMFetchRequest> request = g->fetchRequest();
        // A predicate that cannot be used still yields a request, one that is false for tasks. A
        // missing request or an absent predicate could be taken by a caller to mean no filter at
        // all.
        ASSERT_TRUE(request) << g->value(u"predicateInternal").toString().toStdString();
        EXPECT_EQ(request->predicate, withoutChecklistItems(Predicate::falsePredicate()));
        EXPECT_TRUE(g->matchingObjects().isEmpty());
        // Falling back to the false predicate must not overwrite what was stored, so the text read
        // back still has to be one of the originals.
        EXPECT_TRUE(stored.contains(g->value(u"predicateInternal").toString()));
    }
}

// ---- selection through SQL and in memory --------------------------------------------------------

class SmartGroupSelectionTest : public SmartGroupStoreTest {
protected:
    void SetUp() override
    {
        SmartGroupStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("America/New_York"));
        // 2011-12-29 15:00 in New York.
        clock = std::make_unique<km::test::TestClock>(346'881'600.0);
    }
    void TearDown() override
    {
        // The clock and the zone are released in the reverse order of SetUp and before the base
        // class tears down. Left to the fixture's destructor, they would stay in force until after
        // TearDown had finished.
        clock.reset();
        pin.reset();
        SmartGroupStoreTest::TearDown();
    }
    ObjectRef<KMCalTask> timed(const QString &title, double due)
    {
        auto t = store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setDueDateIncludesTime(true);
        t->setDueDate(Date(due));
        return t;
    }
    // An all-day task due on the local day (stored as that day's wall clock in GMT).
    ObjectRef<KMCalTask> allDay(const QString &title, double localNoon)
    {
        auto t = store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setDueDateIncludesTime(false);
        t->setDueDate(Date(localNoon));
        return t;
    }
    // The titles the group selects through SQL, after checking in-memory evaluation agrees.
    QStringList selected(KMSmartGroup *g)
    {
        const std::optional<KMFetchRequest> request = g->fetchRequest();
        // This marker equals no title used in the tests, so a group without a request fails its
        // comparison with a readable message instead of passing as an empty selection.
        if (!request)
            return {QStringLiteral("<no request>")};
        QStringList viaSql, inMemory;
        for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &*request))
            viaSql << o->value(u"title").toString();
        km::ostore::FetchRequest all(QStringLiteral("KMCalTask"));
        // A fetch of KMCalTask can return projects as well, so these are skipped before the two
        // results are compared.
        for (const ObjectRef<> &o : store()->managedObjectContext()->fetch(all))
            if (!o->isKindOfEntity(u"KMProject") && request->predicate.evaluate(QVariant::fromValue(o)))
                inMemory << o->value(u"title").toString();
        // Only membership is compared, not fetch order. The lists keep duplicates, so an object
        // returned twice by one path still shows up as a difference.
        viaSql.sort();
        inMemory.sort();
        EXPECT_EQ(viaSql, inMemory) << request->predicate.format().toStdString();
        return viaSql;
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<km::test::TestClock> clock;
};

// Tasks around the day edges in New York: each group selects the timed and all-day tasks it should,
// through SQL and through in-memory evaluation alike, and moves with the calendar at midnight.
TEST_F(SmartGroupSelectionTest, RelativeDayGroupsSelectTimedAndAllDayTasks)
{
    // The times sit close to the edges the groups use. {{-2wek}} begins at today0 minus 14 days,
    // so the task 13 days back is in and the one 15 days back is out. {{+7day}} ends at today0
    // plus 8 days less one second, which admits "in 7 days" at 01:00 but not "in 8 days".
    const double today0 = 346'827'600.0; // 2011-12-29 00:00 New York
    timed(QStringLiteral("yesterday late"), today0 - 60);
    timed(QStringLiteral("today first second"), today0);
    timed(QStringLiteral("today last second"), today0 + 86399);
    timed(QStringLiteral("tomorrow"), today0 + 86400 + 3600);
    timed(QStringLiteral("in 7 days"), today0 + 7 * 86400 + 3600);
    timed(QStringLiteral("in 8 days"), today0 + 8 * 86400 + 3600);
    timed(QStringLiteral("13 days ago"), today0 - 13 * 86400 + 3600);
    timed(QStringLiteral("15 days ago"), today0 - 15 * 86400 + 3600);
    allDay(QStringLiteral("all-day today"), today0 + 12 * 3600);
    allDay(QStringLiteral("all-day tomorrow"), today0 + 36 * 3600);
    allDay(QStringLiteral("all-day yesterday"), today0 - 12 * 3600);
    ObjectRef<KMCalTask> parent = timed(QStringLiteral("parent"), today0 - 40 * 86400);
    // Due at 01:00 today, so the day range alone would select it. Its absence from the lists below
    // comes from the checklist exclusion. The parent, 40 days back, is only reached by the group
    // with no lower bound.
    ObjectRef<KMCalTask> item = timed(QStringLiteral("checklist item today"), today0 + 3600);
    item->ManagedObject::setValue(u"typeInteger", 1);
    item->setToOne(u"parentTask", parent.get());
    save();

    KMSmartGroup *dueToday = group(QStringLiteral("endDateInternal == '{{+0day}}'"));
    KMSmartGroup *beforeTomorrow = group(QStringLiteral("endDateInternal < '{{+1day}}'"));
    KMSmartGroup *nextWeek = group(QStringLiteral("endDateInternal BETWEEN {'{{+0day}}', '{{+7day}}'}"));
    KMSmartGroup *lastTwoWeeks = group(QStringLiteral("endDateInternal BETWEEN {'{{-2wek}}', '{{+0day}}'}"));
    EXPECT_EQ(selected(dueToday), (QStringList{"all-day today", "today first second", "today last second"}));
    EXPECT_EQ(selected(beforeTomorrow),
              (QStringList{"13 days ago", "15 days ago", "all-day today", "all-day yesterday", "parent",
                           "today first second", "today last second", "yesterday late"}));
    EXPECT_EQ(selected(nextWeek), (QStringList{"all-day today", "all-day tomorrow", "in 7 days", "today first second",
                                               "today last second", "tomorrow"}));
    EXPECT_EQ(selected(lastTwoWeeks), (QStringList{"13 days ago", "all-day today", "all-day yesterday",
                                                   "today first second", "today last second", "yesterday late"}));

    // The same objects at once and from the background fetch, handed back on the main thread.
    EXPECT_EQ(dueToday->matchingObjects().size(), 3);
    // The block captures these locals by reference, so the test has to wait for it before they go
    // out of scope. It sets done last, after the titles are in place, and runs on the main thread
    // while the wait below is in progress.
    std::atomic<bool> done{false};
    QStringList fetched;
    dueToday->fetchMatchingObjectsInBackgroundFinishUsingBlock([&](const ObjectList &objects) {
        EXPECT_TRUE(km::MainThreadWait::isMainThread());
        for (const ObjectRef<> &o : objects)
            fetched << o->value(u"title").toString();
        done = true;
    });
    km::MainThreadWait::until([&] { return done.load(); }, 30);
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{"all-day today", "today first second", "today last second"}));

    // Midnight passes: the first use of the new day rebuilds the predicate.
    const double builtAt = dueToday->timeFetchingPredicateWasLastUpdated();
    // One minute into 30 December. The group itself is not edited, so a predicate kept from the
    // day before would go on selecting the tasks of the 29th.
    clock->set(today0 + 86400 + 60);
    EXPECT_EQ(selected(dueToday), (QStringList{"all-day tomorrow", "tomorrow"}));
    EXPECT_GT(dueToday->timeFetchingPredicateWasLastUpdated(), builtAt);
}

// "project == nil" means the Inbox; a project deleted since the group was saved matches no task,
// so "==" selects nothing and "!=" every task, never the Inbox.
TEST_F(SmartGroupSelectionTest, InboxRuleAndDeletedProjects)
{
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    auto project = store()->managedObjectContext()->insertAs<KMProject>(QStringLiteral("KMProject"));
    project->setTitle(QStringLiteral("Garden"));
    ObjectRef<KMCalTask> inInbox = timed(QStringLiteral("in inbox"), 346'881'600.0);
    ObjectRef<KMCalTask> inGarden = timed(QStringLiteral("in garden"), 346'881'600.0);
    save();
    inInbox->setToOne(u"project", inbox);
    inGarden->setToOne(u"project", project.get());
    save();

    // The task is linked to the Inbox project object, so its project is not null and a literal
    // test for null would miss it. The fetch predicate has to turn nil into the Inbox.
    KMSmartGroup *nilProject = group(QStringLiteral("project == nil"));
    EXPECT_EQ(selected(nilProject), QStringList{"in inbox"});
    KMSmartGroup *garden = group(QStringLiteral("project == %@"), {QVariant::fromValue(ObjectRef<>(project.get()))},
                                 QStringLiteral("Garden"));
    // The returned pointer is not kept, because this group is looked up by title after the context
    // has been reset.
    group(QStringLiteral("project != %@"), {QVariant::fromValue(ObjectRef<>(project.get()))},
                                    QStringLiteral("Not garden"));
    EXPECT_EQ(selected(garden), QStringList{"in garden"});
    save();

    // Deleting the project leaves its task in the store, which is why "in garden" still appears
    // for the "!=" group below. The groups hold a reference to a project that no longer exists,
    // and this must not be read as nil, or the "==" group would start to show the Inbox.
    KMCalCalendarStoreLookups::deleteObject(store(), project.get());
    save();
    store()->managedObjectContext()->reset();
    km::ostore::FetchRequest all(QStringLiteral("KMSmartGroup"));
    QMap<QString, KMSmartGroup *> groups;
    for (const ObjectRef<> &o : store()->managedObjectContext()->fetch(all))
        groups.insert(o->value(u"title").toString(), dynamic_cast<KMSmartGroup *>(o.get()));
    ASSERT_TRUE(groups.value(QStringLiteral("Garden")) && groups.value(QStringLiteral("Not garden")));
    EXPECT_EQ(selected(groups.value(QStringLiteral("Garden"))), QStringList{});
    EXPECT_EQ(selected(groups.value(QStringLiteral("Not garden"))), (QStringList{"in garden", "in inbox"}));
}

// ---- copies, hooks and tombstones ---------------------------------------------------------------

TEST_F(SmartGroupStoreTest, DuplicatesGetUniqueCopyTitlesAndTheirOwnUid)
{
    // The first copy has no number and later ones count up from 2. "Errands Copy 2" is already
    // taken by the group inserted next, so the expected titles go from "Errands Copy" straight to
    // 3 and 4.
    KMSmartGroup *original = group(QStringLiteral("title == 'x'"), {}, QStringLiteral("Errands"));
    group(QString(), {}, QStringLiteral("Errands Copy 2"));
    save();
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        KMSmartGroup *copy = original->duplicate();
        ASSERT_TRUE(copy);
        titles << copy->title();
        EXPECT_NE(copy->uid(), original->uid());
        EXPECT_FALSE(copy->uid().isEmpty());
        EXPECT_EQ(copy->predicate(), original->predicate());
        EXPECT_EQ(copy->value(u"predicateInternal"), original->value(u"predicateInternal"));
        // Saving inside the loop makes each copy a stored group before the next title is chosen.
        save();
    }
    EXPECT_EQ(titles, (QStringList{"Errands Copy", "Errands Copy 3", "Errands Copy 4"}));

}

// An empty name and "Task" are rewritten to KMCalTask when the group is loaded, while KMCalNote is
// left alone. Each group's title records the name it was stored with, so the loop can tell what to
// expect. The rewrite counts as an unsaved change, and the predicate has to remain readable after
// it.
TEST_F(SmartGroupStoreTest, LoadedGroupsOfOldEntityNamesBecomeTaskGroups)
{
    for (const char *entity : {"", "Task", "KMCalNote"}) {
        KMSmartGroup *g = group(QStringLiteral("title == 'x'"), {}, QString::fromLatin1(entity));
        // group() has already set KMCalTask, so the old name is written over it before the save.
        g->ManagedObject::setValue(u"groupEntityName", QString::fromLatin1(entity));
    }
    save();
    store()->managedObjectContext()->reset();
    km::ostore::FetchRequest all(QStringLiteral("KMSmartGroup"));
    for (const ObjectRef<> &o : store()->managedObjectContext()->fetch(all)) {
        const QString was = o->value(u"title").toString();
        EXPECT_EQ(o->value(u"groupEntityName").toString(), was == "KMCalNote" ? was : QStringLiteral("KMCalTask"));
        EXPECT_EQ(o->changedKeys().contains(QStringLiteral("groupEntityName")), was != "KMCalNote") << was.toStdString();
        EXPECT_FALSE(dynamic_cast<KMSmartGroup *>(o.get())->predicate().isNull());
    }
}

TEST_F(SmartGroupStoreTest, SyncRecordsAndTombstones)
{
    ObjectRef<> account = store()->managedObjectContext()->insert(QStringLiteral("KMSyncAccount"));
    auto *fake = dynamic_cast<km::test::FakeSyncAccount *>(account.get());
    ASSERT_TRUE(fake);
    // The account lists the type it can sync, and the group inserted below then gets one sync
    // record for it.
    fake->supported = {QStringLiteral("KMSmartGroup")};
    fake->storageUID = QStringLiteral("storage-1");
    save();
    KMSmartGroup *g = group(QStringLiteral("title == 'x'"));
    EXPECT_FALSE(g->uid().isEmpty());
    EXPECT_EQ(g->syncAccountsToCreateRecordsForOnInsert().size(), 1);
    save();
    ASSERT_EQ(g->syncInfo().size(), 1);
    // The remote uid lives on the sync record and differs from the group's own. It is the one the
    // tombstone must carry, as the last checks show.
    g->syncInfo().first()->setValue(u"uid", QStringLiteral("remote-1"));
    save();

    // Right after a save there is nothing to pass on, and a change of uid alone does not count
    // either. A changed title does.
    EXPECT_FALSE(g->shouldUpdateSyncInfoRecordsOnSave());
    g->setUid(QStringLiteral("other"));
    EXPECT_FALSE(g->shouldUpdateSyncInfoRecordsOnSave());
    g->ManagedObject::setValue(u"title", QStringLiteral("Renamed"));
    EXPECT_TRUE(g->shouldUpdateSyncInfoRecordsOnSave());
    save();

    auto tombstones = [&] {
        km::ostore::FetchRequest r(QStringLiteral("KMDeletedItem"));
        return store()->managedObjectContext()->fetch(r);
    };
    // While the store merges another context's save, deletion writes none.
    KMSmartGroup *merged = group(QStringLiteral("title == 'y'"));
    save();
    // Gives this group a remote uid just as the first one has, so the missing tombstone can only
    // be due to the merge action.
    merged->syncInfo().first()->setValue(u"uid", QStringLiteral("remote-2"));
    save();
    store()->setCurrentAction(CalendarStoreCurrentActionMerge);
    KMCalCalendarStoreLookups::deleteObject(store(), merged);
    save(); // deletions are processed as the save begins
    store()->setCurrentAction(CalendarStoreCurrentActionNone);
    EXPECT_TRUE(tombstones().isEmpty());

    KMCalCalendarStoreLookups::deleteObject(store(), g);
    save();
    const ObjectList written = tombstones();
    // Exactly one, for the group deleted outside a merge. Its uid comes from the sync record and
    // not from the group, whose own uid is "other" by now, and its storageUID is the account's.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first()->value(u"uid").toString(), QStringLiteral("remote-1"));
    EXPECT_EQ(written.first()->value(u"objectType").toString(), QStringLiteral("KMSmartGroup"));
    EXPECT_EQ(written.first()->value(u"storageUID").toString(), QStringLiteral("storage-1"));
    EXPECT_EQ(written.first()->toOne(u"account"), account.get());
}

} // namespace
