// Every builder over one fixture: the expected objects, found alike through SQL and by evaluating
// the predicate in memory, under a zone west and a zone far east of GMT.
#include "FetchStoreTest.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <functional>

namespace fetch
{
namespace fetch_request_builders_test
{

using B = KMCalCalendarStoreFetchRequests;
using km::pred::Predicate;

// The objects that cases pass to the builders, plus the window and the pinned clock. The rest of
// the fixture is reached only through the names in the expected lists.
struct Fixture {
    ManagedObject *work, *home, *plans, *workout, *noTag, *account, *context, *inbox, *project, *weekly,
        *alarm;
    ManagedObject *t1;
    Date start, end, now;
};

// One builder call and the names it must find. The names are those given to make, not the titles:
// the event titled "System" is expected as "system mirror". Whole lists are compared, so order
// counts: capitals come before small letters, which puts "a.b review" after "Talk about plans".
struct Case {
    const char *name;
    std::function<std::optional<KMFetchRequest>(const Fixture &)> build;
    QStringList expected;
};

// The parameter is the zone name, so each TEST_P body runs once per zone on a fixture built anew.
class FetchRequestBuildersTest : public FetchStoreTest, public ::testing::WithParamInterface<const char *>
{
protected:
    Fixture build();
    void check(const Fixture &f, const QList<Case> &cases);
};

// Most rows are near misses for some query. When adding one, check the expected lists of the three
// tests that share this fixture, since a new task, event or record can turn up in several of them.
Fixture FetchRequestBuildersTest::build()
{
    // The zone is pinned before the first date is made, because the dates below are wall-clock
    // times of that zone.
    pinZone(QString::fromLatin1(GetParam()));
    Fixture f{};
    // The week of Monday 9 March 2026, on its Wednesday at noon.
    f.start = local(2026, 3, 9);
    // The last second of Sunday, so the window covers seven whole days and the all-day event of
    // the 16th stays out.
    f.end = local(2026, 3, 15, 23, 59, 59);
    f.now = local(2026, 3, 11, 12);
    // Builders that compare with the present take no date, so the clock has to stand still: "in an
    // hour" is coming and "an hour ago" is past relative to this noon.
    pinNow(f.now);

    f.work = make("KMCalCalendar", "Work", {{"title", "Work"}});
    f.home = make("KMCalCalendar", "Home", {{"title", "Home"}});
    f.plans = make("KMTag", "Plans", {{"title", "Plans"}});
    f.workout = make("KMTag", "Workout", {{"title", "Workout"}});
    f.noTag = make("KMInternalTag", "No Tag", {{"title", "No Tag"}});
    f.account = make("KMSyncAccount", "Account", {{"title", "Account"}});
    f.context = make("KMContext", "Errands", {{"title", "Errands"}});
    f.inbox = make("KMInternalProject", "Inbox", {{"title", "Inbox"}});
    f.project = make("KMProject", "Garden", {{"title", "Garden"}});

    // The four standard keys are inserted after the caller's extras and replace them, so a title
    // or date passed in more has no effect here.
    auto timed = [&](const char *title, Date s, Date e, QVariantMap more = {}) {
        more.insert("title", title);
        more.insert("isAllDay", false);
        more.insert("startDateInternal", QVariant::fromValue(s));
        more.insert("endDateInternal", QVariant::fromValue(e));
        return make("KMCalEvent", title, more);
    };
    // All-day dates are stored as wall-clock digits read as GMT, the same instants in both zones.
    // This makes the builders shift their bounds: in Apia, at UTC+13, the week starts at 11:00 GMT
    // on 8 March, and "Day before", ending 23:59:59 GMT that day, would slip in if compared with
    // the unshifted start.
    auto allDay = [&](const char *title, int m, int d, QVariantMap more = {}) {
        more.insert("title", title);
        more.insert("isAllDay", true);
        more.insert("startDateInternal", QVariant::fromValue(wallAsGMT(2026, m, d)));
        more.insert("endDateInternal", QVariant::fromValue(wallAsGMT(2026, m, d, 23, 59, 59)));
        return make("KMCalEvent", title, more);
    };
    // The one event with an alarm count, which sets the alarm request apart from the plain week
    // request. Its title has "ab" inside a word, so the search for "ab" has to pass it over.
    timed("Lab report", local(2026, 3, 10, 9), local(2026, 3, 10, 10),
          {{"alarmCountInternal", 1}, {"calendar", QVariant::fromValue(f.work)}});
    // Here "ab" begins the word "about", so the same search finds this one.
    timed("Talk about plans", local(2026, 3, 12, 14), local(2026, 3, 12, 15),
          {{"calendar", QVariant::fromValue(f.home)}, {"tags", QVariant::fromValue(f.plans)}});
    // Stored with a typographic apostrophe and searched for with a straight one.
    timed("I\u2019m late", local(2026, 3, 13, 8), local(2026, 3, 13, 9));
    // Would match "a.b" if the dot were taken as a wildcard; the next event is the literal match.
    timed("axb sync", local(2026, 3, 13, 10), local(2026, 3, 13, 11));
    timed("a.b review", local(2026, 3, 13, 12), local(2026, 3, 13, 13));
    // "work" occurs only in the tag's title, not in the event's, so finding Gym by it shows that
    // tags are searched too.
    timed("Gym", local(2026, 3, 14, 7), local(2026, 3, 14, 8), {{"tags", QVariant::fromValue(f.workout)}});
    timed("Party \U0001F389", local(2026, 3, 14, 20), local(2026, 3, 14, 23));
    timed("Outside", local(2026, 3, 20, 9), local(2026, 3, 20, 10));
    // The mirrors of system items have entities of their own and the same title, so the lookups by
    // external identifier must tell them apart by entity and identifier.
    make("KMCalEventEK", "system mirror", {{"title", "System"}, {"externalIdentifier", "ek-event"}});
    make("KMCalCalendarEK", "system calendar", {{"title", "System"}, {"externalIdentifier", "ek-calendar"}});
    allDay("Day off", 3, 15, {{"calendar", QVariant::fromValue(f.work)}});
    allDay("Day before", 3, 8);
    allDay("Day after", 3, 16);

    // A repeating event with a cached occurrence in the week and one exception.
    f.weekly = timed("Weekly", local(2026, 1, 5, 9), local(2026, 1, 5, 10));
    // The rule is what makes Weekly a candidate for occurrences. Its own row ends on 5 January, so
    // the plain week request does not return it.
    f.weekly->setToOne(u"recurrenceRule",
                       make("KMCalRecurrenceRule", "rule", {{"recurrenceTypeInteger", 1}}));
    // Occurrence dates are written by hand, not worked out from the rule. This one lies in the
    // week and the next does not, which lets the window requests find one and the lookup by date
    // find the other.
    make("KMCalEventOccurrence", "occurrence 10th",
         {{"rootItem", QVariant::fromValue(f.weekly)},
          {"isAllDay", false},
          {"occurrenceDateInternal", QVariant::fromValue(local(2026, 3, 10, 9))},
          {"endDateInternal", QVariant::fromValue(local(2026, 3, 10, 10))}});
    make("KMCalEventOccurrence", "occurrence 17th",
         {{"rootItem", QVariant::fromValue(f.weekly)},
          {"isAllDay", false},
          {"occurrenceDateInternal", QVariant::fromValue(local(2026, 3, 17, 9))},
          {"endDateInternal", QVariant::fromValue(local(2026, 3, 17, 10))}});
    // Filed under the date it replaces, 24 March. The request for exceptions on or after 9 March
    // has no upper end, so it finds this one although it lies past the week.
    make("KMCalEventException", "exception 24th",
         {{"exceptionRoot", QVariant::fromValue(f.weekly)},
          {"isAllDay", false},
          {"isDeletedException", true},
          {"originalOccurrenceDateInternal", QVariant::fromValue(local(2026, 3, 24, 9))},
          {"endDateInternal", QVariant::fromValue(local(2026, 3, 24, 10))}});

    // Unlike the event helpers, this one keeps an isAllDay given by the caller and fills in false
    // only when the key is missing.
    auto task = [&](const char *title, QVariantMap more = {}) {
        more.insert("title", title);
        if (!more.contains("isAllDay"))
            more.insert("isAllDay", false);
        return make("KMCalTask", title, more);
    };
    // Hub of the fixture: parent of the checklist item, owner of the alarm, target of the three
    // notifications, and the only task in the Garden project.
    f.t1 = task("Due Thursday", {{"endDateInternal", QVariant::fromValue(local(2026, 3, 12, 17))},
                                 {"calendar", QVariant::fromValue(f.work)},
                                 {"project", QVariant::fromValue(f.project)}});
    // Due at midnight GMT of the 11th in both zones, following the storage form of all-day dates.
    // Its project is the Inbox, which the having-a-project request does not count.
    task("All-day due today", {{"isAllDay", true},
                               {"endDateInternal", QVariant::fromValue(wallAsGMT(2026, 3, 11))},
                               {"calendar", QVariant::fromValue(f.home)},
                               {"project", QVariant::fromValue(f.inbox)}});
    // Due before the week but completed in it, so it can enter a week's list only through its
    // completion date.
    task("Completed", {{"endDateInternal", QVariant::fromValue(local(2026, 3, 1, 9))},
                       {"completedDate", QVariant::fromValue(local(2026, 3, 10, 12))}});
    // Due at the same moment as its parent, yet absent from the due and in-progress lists. The
    // searches and the request for children do return it.
    task("Checklist item", {{"typeInteger", 1},
                            {"parentTask", QVariant::fromValue(f.t1)},
                            {"endDateInternal", QVariant::fromValue(local(2026, 3, 12, 17))}});
    task("Undated", {{"context", QVariant::fromValue(f.context)}});
    // Same due date as "Completed" but still open, so the two differ only in the completion date.
    task("Overdue", {{"endDateInternal", QVariant::fromValue(local(2026, 3, 1, 9))}});
    // Has a start on the 13th and no due date. It therefore counts as neither undated nor due in
    // the week, and on the pinned Wednesday it is not yet in progress.
    task("Starred", {{"flaggedInteger", 1},
                     {"actionInteger", 2},
                     {"tags", QVariant::fromValue(f.plans)},
                     {"startDateIncludesTimeInteger", 1},
                     {"startDateInternal", QVariant::fromValue(local(2026, 3, 13, 9))},
                     {"context", QVariant::fromValue(f.context)}});
    // An undated task with an external type. It shows up among undated and Inbox tasks but not in
    // the top-level list.
    task("Reminder", {{"externalTypeInteger", 1}, {"externalIdentifier", "ek-1"}});

    make("KMCalNote", "Pinned note",
         {{"title", "Pinned note"},
          {"flaggedInteger", 1},
          {"dateToPinOnCalendar", QVariant::fromValue(local(2026, 3, 11, 9))},
          {"project", QVariant::fromValue(f.project)}});
    // Filed in the Inbox, so the search finds it while the request for notes having a project
    // leaves it out.
    make("KMCalNote", "Old note",
         {{"title", "Old note"},
          {"createdDate", QVariant::fromValue(local(2025, 1, 1))},
          {"project", QVariant::fromValue(f.inbox)}});

    // The expected lists show how typeInt is read: 0 answers to event triggers, 1 to task
    // triggers, and 2 answers to event triggers as well once hidden templates are allowed.
    make("KMTemplate", "event template", {{"title", "e"}, {"typeInt", 0}, {"showInMenu", true}});
    make("KMTemplate", "task template", {{"title", "t"}, {"typeInt", 1}, {"showInMenu", true}});
    make("KMTemplate", "both hidden", {{"title", "b"}, {"typeInt", 2}, {"showInMenu", false}});

    // The alarm is joined to the task from the task's side, and each notification below names
    // both, so asking by alarm, by task or by the pair gives the same three.
    f.alarm = make("KMCalAlarm", "alarm", {{"relativeTrigger", -600.0}});
    f.t1->addToMany(u"alarms", f.alarm);
    // Fire times are offsets from the pinned clock: 3600 gives 13:00 on Wednesday and -3600 gives
    // 11:00, both in the week.
    auto notification = [&](const char *name, double offset, QVariantMap more = {}) {
        more.insert("task", QVariant::fromValue(f.t1));
        more.insert("dateToFire", QVariant::fromValue(f.now.addingTimeInterval(offset)));
        more.insert("parentAlarm", QVariant::fromValue(f.alarm));
        return make("KMAlarmNotification", name, more);
    };
    notification("in an hour", 3600);
    notification("an hour ago", -3600);
    // Falls on 31 March: in the future, but outside the week and too far ahead for the request of
    // notifications to sync.
    notification("in 20 days", 20 * 86400.0);

    make("KMLocation", "alarmed place",
         {{"title", "Shop"},
          {"proximity", 1},
          {"locationNotificationRadius", 100.0},
          {"latitude", 1.0},
          {"longitude", 2.0},
          {"context", QVariant::fromValue(f.context)}});

    // The uid separates changed from new: this record needs syncing and has one, so it is a
    // changed object.
    make("KMCalTaskSyncInfo", "task record",
         {{"account", QVariant::fromValue(f.account)},
          {"objectType", "KMCalTask"},
          {"needsSync", 1},
          {"uid", "r1"}});
    // Also needs syncing but has no uid, so it is returned as new and not as changed.
    make("KMCalEventSyncInfo", "new event record",
         {{"account", QVariant::fromValue(f.account)}, {"objectType", "KMCalEvent"}, {"needsSync", 1}});
    // Shares the entity of the record above; only objectType tells an exception from an event. It
    // is also the one record with a pending sync.
    make("KMCalEventSyncInfo", "exception record",
         {{"account", QVariant::fromValue(f.account)},
          {"objectType", "KMCalEventException"},
          {"needsSync", 1},
          {"uid", "r3"},
          {"pendingSync", 1}});
    // Deleted objects are kept under another entity, so this row answers the requests for
    // deletions and is missing from the account's records.
    make("KMDeletedItem", "tombstone",
         {{"account", QVariant::fromValue(f.account)}, {"objectType", "KMCalNote"}, {"uid", "r4"}});
    // Saved before any case runs, because the fetches read the database. The save also changes
    // data: open tasks without a project get the Inbox.
    saveFixture();
    return f;
}

// Runs each case twice, through SQL and by evaluating the same predicate in memory. A failure in
// one alone points to the translation of the predicate, a failure in both to the predicate itself
// or the fixture.
void FetchRequestBuildersTest::check(const Fixture &f, const QList<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The request is built here and not when the list is written, so a builder can change the
        // defaults just before use. Cases run in list order and such a change stays in force for
        // the later ones.
        const std::optional<KMFetchRequest> request = c.build(f);
        if (!request) {
            // A declined request passes only where "nil" is expected. The reverse is caught below:
            // no fixture object is named "nil", so a request made where none was expected fails
            // the comparison.
            EXPECT_EQ(c.expected, QStringList{"nil"});
            continue;
        }
        EXPECT_EQ(fetched(*request), c.expected) << request->predicate.format().toStdString();
        EXPECT_EQ(evaluated(*request), c.expected) << request->predicate.format().toStdString();
    }
}

using L = QStringList;

// Writes both settings to the shared defaults, where they stay until written again. Each
// calendar-view case therefore sets the pair itself instead of relying on the case before it.
void calendarStyle(int style, bool showCompleted)
{
    KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(style,
                                                           QStringLiteral("KMTasksShowInCalendarStyle"));
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(showCompleted,
                                                        QStringLiteral("KMTasksCalendarShowCompletedTasks"));
}
// Left out on purpose are the timed event of the 20th, the all-day events on either side, the
// Weekly root and the cached occurrence of the 10th, which has requests of its own.
const L kWeekEvents{"Day off",          "Gym",        "I\u2019m late", "Lab report", "Party \U0001F389",
                    "Talk about plans", "a.b review", "axb sync"};

TEST_P(FetchRequestBuildersTest, GeneralEventAndSearchRequests)
{
    const Fixture fx = build();
    // Needed by the one event search that is given no dates. With this range "Lab" finds nothing,
    // although "Lab report" is there on the 10th.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariantMap{{"DateRange", 2}, {"Comments", false}},
                                                          QStringLiteral("KMSearchViewOptions"));
    // Returns a builder that check runs later, and captures the bare pointer. That holds for
    // string literals, which live as long as the program; a pointer into a temporary would dangle
    // by then.
    auto search = [](const char *text) {
        return [text](const Fixture &f) {
            return std::optional(B::eventFetchRequestWithSearchStringInDateRangeIncludeComments(
                QString::fromUtf8(text), f.start, f.end, false));
        };
    };
    check(
        fx,
        {
            {"all tasks",
             [](auto &) { return B::fetchRequestForAllObjectsOfType("KMCalTask"); },
             {"All-day due today", "Checklist item", "Completed", "Due Thursday", "Overdue", "Reminder",
              "Starred", "Undated"}},
            {"all tasks and projects",
             [](auto &) { return B::fetchRequestForAllObjectsOfType("KMCalTask", true); },
             {"All-day due today", "Checklist item", "Completed", "Due Thursday", "Garden", "Inbox",
              "Overdue", "Reminder", "Starred", "Undated"}},
            {"not a store class",
             [](auto &) { return B::fetchRequestForAllObjectsOfType("NSObject"); },
             {"nil"}},
            {"events having a tag",
             [](auto &) {
                 return std::optional(
                     B::fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted("KMCalEvent", true));
             },
             {"Gym", "Talk about plans"}},
            {"open tasks in a tag",
             [](auto &f) {
                 // "Talk about plans" carries the same tag but is an event, so only the task may
                 // come back.
                 return std::optional(
                     B::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted("KMCalTask", f.plans, false));
             },
             {"Starred"}},
            {"week",
             [](auto &f) { return std::optional(B::eventFetchRequestWithStartDateEndDate(f.start, f.end)); },
             kWeekEvents},
            {"week with alarms",
             [](auto &f) {
                 return std::optional(B::eventsWithAlarmsFetchRequestWithStartDateEndDate(f.start, f.end));
             },
             {"Lab report"}},
            {"events in a calendar",
             [](auto &f) {
                 // The task "Due Thursday" is in this calendar too and must not appear among its
                 // events.
                 return std::optional(B::eventFetchRequestWithEventsInCalendars(ObjectList{f.work}));
             },
             {"Day off", "Lab report"}},
            {"possible occurrences",
             [](auto &f) {
                 // Returns the repeating root, not its occurrences: Weekly began in January and
                 // may have some in this week.
                 return std::optional(B::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(
                     f.start, f.end, std::nullopt));
             },
             {"Weekly"}},
            {"possible occurrences elsewhere",
             [](auto &f) {
                 // Weekly was made without a calendar, so naming one drops it, while an absent
                 // list leaves calendars out of the question.
                 return std::optional(B::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(
                     f.start, f.end, ObjectList{f.home}));
             },
             {}},
            {"occurrences of one",
             [](auto &f) {
                 // The window ends on the 15th, which keeps the occurrence of the 17th out.
                 return std::optional(
                     B::eventOccurrenceFetchRequestForEventStartDateEndDate(f.weekly, f.start, f.end));
             },
             {"occurrence 10th"}},
            {"occurrences of several",
             [](auto &f) {
                 return std::optional(B::eventOccurrencesFetchRequestForEventsStartDateEndDate(
                     ObjectList{f.weekly}, f.start, f.end));
             },
             {"occurrence 10th"}},
            {"cached occurrence",
             [this](auto &f) {
                 // Looks for one exact occurrence date with no window, so the 17th is found here.
                 return std::optional(B::cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(
                     f.weekly, local(2026, 3, 17, 9)));
             },
             {"occurrence 17th"}},
            {"exceptions on or after",
             [](auto &f) {
                 return B::eventExceptionFetchRequestForEventOnOrAfterOriginalStartDateOf(f.weekly, f.start);
             },
             {"exception 24th"}},
            {"exceptions of no event",
             [](auto &f) {
                 // Without an event there is nothing to ask for, and the builder gives no request
                 // instead of one matching all exceptions.
                 return B::eventExceptionFetchRequestForEventOnOrAfterOriginalStartDateOf(nullptr, f.start);
             },
             {"nil"}},
            {"exception by date",
             [this](auto &f) {
                 return B::eventExceptionFetchRequestForEventOriginalStartDate(f.weekly,
                                                                               local(2026, 3, 24, 9));
             },
             {"exception 24th"}},
            {"cached system event",
             [](auto &) {
                 return std::optional(B::cachedEKEventWithsafeExternalCalendarIdentifier("ek-event"));
             },
             {"system mirror"}},
            {"cached system calendar",
             [](auto &) {
                 return std::optional(B::cachedEKCalendarFetchRequestWithCalendarIdentifier("ek-calendar"));
             },
             {"system calendar"}},
            // Short texts match where a word begins; brackets and dots are literal.
            {"search ab", search("ab"), {"Talk about plans"}},
            {"search a.b", search("a.b"), {"a.b review"}},
            {"search with a bar", search("a|b"), {}},
            {"search straight apostrophe", search("I'm"), {"I\u2019m late"}},
            {"search substring", search("port"), {"Lab report"}},
            {"search tag inside a word", search("kout"), {}},
            {"search tag at a word start", search("work"), {"Gym"}},
            {"search emoji", search("\xF0\x9F\x8E\x89"), {"Party \U0001F389"}},
            {"search saved range",
             [](auto &) { return std::optional(B::eventFetchRequestWithSearchString("Lab")); },
             {}},
            {"task search",
             [](auto &) {
                 // "due" has to begin a word: "Due Thursday" and "All-day due today" match,
                 // "Overdue" has it in the middle and does not.
                 return std::optional(B::taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
                     "due", false, false));
             },
             {"All-day due today", "Due Thursday"}},
            {"task search keeps checklist items",
             [](auto &) {
                 return std::optional(B::taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
                     "item", false, false));
             },
             {"Checklist item"}},
            {"task search by project",
             [](auto &) {
                 // The task's title does not contain the word; the match comes from the title of
                 // its project.
                 return std::optional(B::taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
                     "Garden", false, false));
             },
             {"Due Thursday"}},
            {"note search",
             [](auto &) { return std::optional(B::notesFetchRequestWithSearchString("note")); },
             {"Old note", "Pinned note"}},
        });
}

TEST_P(FetchRequestBuildersTest, TaskRequests)
{
    const Fixture fx = build();
    // The open tasks without a parent, leaving out "Completed", "Checklist item" and "Reminder".
    const L open{"All-day due today", "Due Thursday", "Overdue", "Starred", "Undated"};
    check(
        fx,
        {
            {"in a calendar",
             [](auto &f) {
                 return std::optional(
                     B::taskFetchRequestWithTasksInCalendarsIncludingCompleted(ObjectList{f.work}, false));
             },
             {"Due Thursday"}},
            {"due before Thursday",
             [this](auto &) {
                 // The limit is midnight at the start of Thursday. The all-day task of the 11th is
                 // before it, the task due on the 12th at 17:00 is not.
                 return std::optional(B::taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(
                     local(2026, 3, 12), false, std::nullopt));
             },
             {"All-day due today", "Overdue"}},
            {"due in the week",
             [](auto &f) {
                 return std::optional(B::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
                     f.start, f.end, false, std::nullopt));
             },
             {"All-day due today", "Due Thursday"}},
            {"due in the week or completed in it",
             [](auto &f) {
                 // Allowing completed tasks adds "Completed", due on 1 March, because it was
                 // finished on the 10th.
                 return std::optional(B::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
                     f.start, f.end, true, std::nullopt));
             },
             {"All-day due today", "Completed", "Due Thursday"}},
            {"undated",
             [](auto &) {
                 // "Starred" has no due date either, but its start date keeps it from counting as
                 // undated.
                 return std::optional(
                     B::taskFetchRequestWithTasksUndatedWithCalendarsIncludingCompleted(std::nullopt, false));
             },
             {"Reminder", "Undated"}},
            {"starting in the week",
             [](auto &f) {
                 return std::optional(
                     B::taskFetchRequestWithTasksStartingBetweenAndCalendars(f.start, f.end, std::nullopt));
             },
             {"Starred"}},
            {"in progress in the week",
             [](auto &f) {
                 // Wider than the due request: "Overdue" is still running and "Starred" begins on
                 // the 13th. Tasks with no dates at all are left out for a range.
                 return std::optional(
                     B::taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(
                         f.start, f.end, false, std::nullopt));
             },
             {"All-day due today", "Due Thursday", "Overdue", "Starred"}},
            {"in progress today",
             [](auto &f) {
                 // For a single day the tasks with no dates do count, while "Starred" drops out
                 // because it starts two days later.
                 return std::optional(B::taskFetchRequestWithTasksInProgressOnDateIncludingCompletedCalendars(
                     f.now, false, std::nullopt));
             },
             {"All-day due today", "Due Thursday", "Overdue", "Reminder", "Undated"}},
            {"completed ever",
             [](auto &) {
                 // The distant past stands for no lower limit.
                 return std::optional(
                     B::taskFetchRequestWithTasksCompletedSinceCalendars(Date::distantPast(), std::nullopt));
             },
             {"Completed"}},
            {"completed in the week",
             [](auto &f) {
                 return std::optional(
                     B::taskFetchRequestWithTasksCompletedBetweenAndCalendars(f.start, f.end, std::nullopt));
             },
             {"Completed"}},
            {"inbox",
             [this](auto &) {
                 // The store is passed in because the Inbox is one of its objects; the
                 // having-a-project request needs it as well, to leave the Inbox out.
                 return std::optional(B::taskFetchRequestWithTasksInInboxIncludingCompleted(store(), false));
             },
             // Open tasks saved without a project are filed into the Inbox.
             {"All-day due today", "Overdue", "Reminder", "Starred", "Undated"}},
            {"having a project",
             [this](auto &) {
                 return std::optional(
                     B::taskFetchRequestForTasksHavingAProjectIncludingCompleted(store(), false));
             },
             {"Due Thursday"}},
            {"having a context",
             [](auto &) {
                 return std::optional(B::taskFetchRequestForTasksHavingAContextIncludingCompleted(false));
             },
             {"Starred", "Undated"}},
            {"in a project",
             [](auto &f) {
                 return std::optional(
                     B::taskFetchRequestWithTasksInProjectIncludingCompleted(f.project, false));
             },
             {"Due Thursday"}},
            {"in a context, in progress",
             [](auto &f) {
                 // Both "Starred" and "Undated" are in this context. The last flag drops
                 // "Starred", whose start on the 13th is still ahead of the pinned clock.
                 return std::optional(B::taskFetchRequestWithTasksInContextIncludingCompletedInProgressOnly(
                     f.context, false, true));
             },
             {"Undated"}},
            {"starred",
             [](auto &) { return std::optional(B::taskFetchRequestWithStarredIncludingCompleted(false)); },
             {"Starred"}},
            {"action",
             [](auto &) { return std::optional(B::taskFetchRequestWithActionIncludingCompleted(2, false)); },
             {"Starred"}},
            {"filter: no tag",
             [](auto &f) { return std::optional(B::taskFetchRequestForFilter(ObjectList{f.noTag})); },
             {"All-day due today", "Completed", "Due Thursday", "Overdue", "Reminder", "Undated"}},
            {"filter: calendar wins over tag",
             [](auto &f) {
                 // Only the calendar's task is returned. "Starred" has the tag but is not in Home,
                 // so the two filters are not joined by OR.
                 return std::optional(B::taskFetchRequestForFilter(ObjectList{f.home, f.plans}));
             },
             {"All-day due today"}},
            {"filter: tag",
             [](auto &f) { return std::optional(B::taskFetchRequestForFilter(ObjectList{f.plans})); },
             {"Starred"}},
            {"children",
             [](auto &f) { return std::optional(B::taskFetchRequestWithParent(f.t1)); },
             {"Checklist item"}},
            {"top level", [](auto &) { return std::optional(B::taskFetchRequestWithParent(nullptr)); }, open},
            {"external identifier",
             [](auto &) { return std::optional(B::taskFetchRequestWithExternalIdentifier("ek-1")); },
             {"Reminder"}},
            {"reminders",
             [](auto &) { return std::optional(B::taskFetchRequestForAllReminders()); },
             {"Reminder"}},
            {"calendar views showing completed",
             [](auto &f) {
                 // Set inside the builder, since check builds each request just before fetching
                 // it; set outside, the last pair written would hold for all three cases.
                 calendarStyle(1, true);
                 return std::optional(
                     B::taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(f.start, f.end));
             },
             {"All-day due today", "Completed", "Due Thursday", "Overdue", "Starred"}},
            {"calendar views by due date",
             [](auto &f) {
                 // Same style with completed tasks off: "Completed" goes, and so does "Starred",
                 // which has a start but no due date.
                 calendarStyle(1, false);
                 return std::optional(
                     B::taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(f.start, f.end));
             },
             {"All-day due today", "Due Thursday", "Overdue"}},
            {"calendar views of another week",
             [](auto &f) {
                 // Shifted by 14 days the window runs from 23 February to the end of 1 March, the
                 // day "Overdue" was due. "Completed" was due that day too and is held back by the
                 // setting.
                 calendarStyle(1, false);
                 return std::optional(B::taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(
                     f.start.addingTimeInterval(-14 * 86400.0), f.end.addingTimeInterval(-14 * 86400.0)));
             },
             {"Overdue"}},
        });
}

TEST_P(FetchRequestBuildersTest, NoteAlarmTemplateLocationProjectAndSyncInfoRequests)
{
    const Fixture fx = build();
    // "in 20 days" sorts before "in an hour" because digits come before letters.
    const L allNotifications{"an hour ago", "in 20 days", "in an hour"};
    check(
        fx,
        {
            {"notes: no tag",
             [](auto &f) { return std::optional(B::noteFetchRequestForFilter(ObjectList{f.noTag})); },
             {"Old note", "Pinned note"}},
            {"notes in a project",
             [](auto &f) { return std::optional(B::noteFetchRequestWithNotesInProject(f.project)); },
             {"Pinned note"}},
            {"notes having a project",
             [this](auto &) { return std::optional(B::noteFetchRequestHavingAProject(store())); },
             {"Pinned note"}},
            {"starred notes",
             [](auto &) { return std::optional(B::noteFetchRequestWithStarred()); },
             {"Pinned note"}},
            {"pinned notes",
             [](auto &f) {
                 return std::optional(B::noteFetchRequestWithNotesPinnedOnDateBetweenAnd(f.start, f.end));
             },
             {"Pinned note"}},
            {"notifications of an alarm",
             [](auto &f) {
                 // With true the past notification is returned as well; with false, in the next
                 // case, "an hour ago" is gone.
                 return std::optional(B::alarmNotificationFetchRequestForAlarmLimitToFuture(f.alarm, true));
             },
             allNotifications},
            {"coming notifications of an alarm",
             [](auto &f) {
                 return std::optional(B::alarmNotificationFetchRequestForAlarmLimitToFuture(f.alarm, false));
             },
             {"in 20 days", "in an hour"}},
            {"notifications of a task",
             [](auto &f) {
                 return std::optional(B::alarmNotificationFetchRequestForItemLimitToFuture(f.t1, true));
             },
             allNotifications},
            {"notifications of alarm and task",
             [](auto &f) {
                 return std::optional(B::alarmNotificationFetchRequestForAlarmAndCalendarItem(f.alarm, f.t1));
             },
             allNotifications},
            // Another kind of item matches nothing, never every record.
            {"notifications of alarm and calendar",
             [](auto &f) {
                 return std::optional(
                     B::alarmNotificationFetchRequestForAlarmAndCalendarItem(f.alarm, f.work));
             },
             {}},
            {"notifications to sync",
             [](auto &) {
                 // The argument is an upper limit, not a quota: five are allowed, yet neither the
                 // past one nor the one 20 days ahead is used to fill it.
                 return std::optional(
                     B::alarmNotificationFetchRequestWithAlarmsNeedingToBeSyncedWithMaxAvailable(5));
             },
             {"in an hour"}},
            {"notifications in the week",
             [](auto &f) {
                 return std::optional(B::alarmNotificationFetchRequestWithAlarmsBetweenAnd(f.start, f.end));
             },
             {"an hour ago", "in an hour"}},
            {"location alarms to create",
             [](auto &) { return std::optional(B::locationAlarmsFetchRequestNeedingToBeCreated()); },
             {"alarmed place"}},
            {"location alarms",
             [](auto &) { return std::optional(B::locationAlarmsFetchRequest()); },
             {"alarmed place"}},
            {"locations of filters",
             [](auto &) { return std::optional(B::locationFetchRequestForSavedFilters()); },
             {}},
            {"contexts without a location",
             [](auto &) { return std::optional(B::contextFetchRequestForContextsWithLocation()); },
             {}},
            {"event triggers for the menu",
             [](auto &) {
                 return std::optional(B::eventTriggerFetchRequestOnlyShowingTriggersForNewMenu(true));
             },
             {"event template"}},
            {"event triggers",
             [](auto &) {
                 // Without the menu restriction the hidden template of type 2 joins in; the task
                 // template stays out either way.
                 return std::optional(B::eventTriggerFetchRequestOnlyShowingTriggersForNewMenu(false));
             },
             {"both hidden", "event template"}},
            {"task triggers for the menu",
             [](auto &) {
                 return std::optional(B::taskTriggerFetchRequestOnlyShowingTriggersForNewMenu(true));
             },
             {"task template"}},
            {"projects",
             [](auto &) { return std::optional(B::projectFetchRequestIncludingClosedProjects(false)); },
             {"Garden"}},
            {"unsynced projects",
             [](auto &) {
                 return std::optional(B::unsyncedProjectFetchRequestIncludingClosedProjects(true));
             },
             {"Garden"}},
            {"records of an account",
             [](auto &f) { return std::optional(B::syncInfoFetchRequestForAccount(f.account)); },
             {"exception record", "new event record", "task record"}},
            {"record by uid",
             [](auto &f) {
                 // All three of account, uid and type are given, so the uid "r3" of the exception
                 // record cannot match.
                 return std::optional(
                     B::syncInfoFetchRequestForAccountUidClassType(f.account, "r1", "KMCalTask"));
             },
             {"task record"}},
            {"changed tasks",
             [](auto &f) {
                 return std::optional(
                     B::syncInfoFetchRequestForChangedObjectsOfTypeAccount("KMCalTask", f.account));
             },
             {"task record"}},
            {"changed events and exceptions",
             [](auto &f) {
                 // Both types are asked for, but the new event record has no uid and so is not a
                 // changed object.
                 return B::syncInfoFetchRequestForChangedObjectsOfTypesAccount(
                     {"KMCalEvent", "KMCalEventException"}, f.account);
             },
             {"exception record"}},
            {"changed of no type",
             [](auto &f) { return B::syncInfoFetchRequestForChangedObjectsOfTypesAccount({}, f.account); },
             {"nil"}},
            {"new events",
             [](auto &f) {
                 return B::syncInfoFetchRequestForNewObjectsOfTypeAccount("KMCalEvent", f.account);
             },
             {"new event record"}},
            {"new of no store class",
             [](auto &f) { return B::syncInfoFetchRequestForNewObjectsOfTypeAccount("NSObject", f.account); },
             {"nil"}},
            {"pending",
             [](auto &f) {
                 return std::optional(B::syncInfoFetchRequestForPendingObjectsOnAccount(f.account));
             },
             {"exception record"}},
            {"records of events",
             [](auto &f) {
                 // objectType is matched exactly: the exception record has the same entity and is
                 // still not an event record.
                 return std::optional(
                     B::syncInfoFetchRequestForObjectsOfTypeAccount("KMCalEvent", f.account));
             },
             {"new event record"}},
            {"deleted notes",
             [](auto &f) {
                 return std::optional(
                     B::syncInfoFetchRequestForDeletedObjectsOfTypeAccount("KMCalNote", f.account));
             },
             {"tombstone"}},
            {"deleted of several types",
             [](auto &f) {
                 // One of the types having no deletions does not stop the other from being found.
                 return B::syncInfoFetchRequestForDeletedObjectsOfTypesAccount({"KMCalTask", "KMCalNote"},
                                                                               f.account);
             },
             {"tombstone"}},
        });
}

// The snapshot predicates read plain property names, without GMT forms.
TEST(SnapshotPredicates, MatchSnapshotValues)
{
    // Lower end of the window in the cases below, which runs from 1000 to 2000. The pinned note
    // sits exactly on 1000 and must match, so that bound is inclusive.
    const Date d(1000);
    // A map stands in for a snapshot object: the predicate looks up each property by key. An open
    // task is given completedDate with an empty value, so the key is present but holds no date.
    auto snapshot = [](std::initializer_list<std::pair<const char *, QVariant>> values) {
        QVariantMap m;
        for (const auto &[k, v] : values)
            m.insert(QString::fromLatin1(k), v);
        return QVariant(m);
    };
    auto at = [](double t) { return QVariant::fromValue(Date(t)); };
    // Hides the outer Case inside this test. It holds a finished predicate and a single object,
    // since nothing is fetched and no store is needed.
    struct Case {
        const char *name;
        Predicate predicate;
        QVariant object;
        bool expected;
    } cases[] = {
        {"event in window", B::bxEventPredicateWithStartDateEndDate(d, Date(2000)),
         snapshot({{"startDate", at(1500)}, {"endDate", at(1600)}}), true},
        {"event after window", B::bxEventPredicateWithStartDateEndDate(d, Date(2000)),
         snapshot({{"startDate", at(2500)}, {"endDate", at(2600)}}), false},
        {"open task due before",
         B::bxTaskPredicateWithTasksDueBeforeIncludingCompletedCalendars(d, false, std::nullopt),
         snapshot({{"endDate", at(500)}, {"completedDate", QVariant()}}), true},
        {"completed task due before",
         B::bxTaskPredicateWithTasksDueBeforeIncludingCompletedCalendars(d, false, std::nullopt),
         snapshot({{"endDate", at(500)}, {"completedDate", at(600)}}), false},
        {"starred", B::taskPredicateWithStarredIncludingCompleted(true), snapshot({{"flagged", true}}), true},
        {"action", B::taskPredicatetWithActionIncludingCompleted(3, true), snapshot({{"action", 3}}), true},
        {"note pinned", B::bxNotePredicateWithNotesPinnedOnDateBetweenAnd(d, Date(2000)),
         snapshot({{"dateToPinOnCalendar", at(1000)}}), true},
        {"task starting", B::taskPredicateWithTasksStartingBetweenAndCalendars(d, Date(2000), std::nullopt),
         snapshot({{"startDate", at(1200)}, {"completedDate", QVariant()}}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.predicate.evaluate(c.object), c.expected);
    }
}

// The several-roots request is put together without parsing the roots' list: the tree is the one
// the whole text parses to, for no, one and several roots (saved and not yet saved).
TEST_F(FetchStoreTest, OccurrencesOfSeveralRootsAreTheParsedTree)
{
    ManagedObject *a = make("KMCalEvent", "a"), *b = make("KMCalEvent", "b");
    saveFixture();
    // Made after the save, so the third list mixes two saved roots with one that is not in the
    // database yet.
    ManagedObject *c = make("KMCalEvent", "c");
    const Date start(1000), end(90000);
    // The all-day half of the predicate compares with dates in GMT form, so its bounds are shifted
    // the way stored all-day dates are.
    auto gmt = [](Date d) { return QVariant::fromValue(Date(::adjustTimeToGMT(d.seconds()))); };
    for (const ObjectList &roots : {ObjectList{}, ObjectList{a}, ObjectList{a, b, c}}) {
        SCOPED_TRACE(roots.size());
        // The roots go in as one list value for a single placeholder, so an empty list still gives
        // a complete predicate.
        QVariantList list;
        for (const auto &o : roots)
            list << QVariant::fromValue(o);
        // The five arguments fill the placeholders from left to right: the roots, the plain bounds
        // for timed occurrences, then the shifted bounds for all-day ones. Swapping the two pairs
        // would still parse but describe another tree.
        const Predicate parsed = Predicate::parse(
            u"rootItem IN (%@) AND ((endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 0) "
            u"OR (endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 1))",
            {QVariant(list), QVariant::fromValue(start), QVariant::fromValue(end), gmt(start), gmt(end)});
        const KMFetchRequest built = B::eventOccurrencesFetchRequestForEventsStartDateEndDate(roots, start, end);
        // Stops here if the reference text does not parse, as a comparison with a null predicate
        // would prove nothing.
        ASSERT_FALSE(parsed.isNull());
        EXPECT_TRUE(built.predicate == parsed) << built.predicate.format().toStdString() << "\n"
                                               << parsed.format().toStdString();
        // The printed form is compared as well, so the two must agree in their text and not just
        // by the equality operator.
        EXPECT_EQ(built.predicate.format(), parsed.format());
        EXPECT_EQ(built.entityName, QStringLiteral("KMCalEventOccurrence"));
        // Occurrences are asked for by their exact entity, so rows of derived entities stay out.
        EXPECT_FALSE(built.includesSubentities);
    }
}

// GoogleTest names may not contain the slash of a zone name, hence the short ones by index. Each
// index other than 0 is called Apia, so a third zone needs its own name here or the duplicate is
// rejected.
INSTANTIATE_TEST_SUITE_P(Zones, FetchRequestBuildersTest, ::testing::Values("Europe/Paris", "Pacific/Apia"),
                         [](const auto &info) { return std::string(info.index == 0 ? "Paris" : "Apia"); });

} // namespace fetch_request_builders_test
} // namespace fetch
