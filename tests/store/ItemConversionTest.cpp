// Tasks turned into events and events into tasks on a temporary store, in two default zones: the
// new item's fields, dates and related records, and what is left of the source on both sides.
#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/LVCalendarItemConversion.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

// Marks a date the task helper should leave unset; it is compared for equality and not passed to a
// setter.
constexpr double kNoDate = km::Date::kDistantFuture;

// A wall-clock time without a zone. Parts left out are 0, so {2026, 5, 12} is midnight and {2026,
// 5, 12, 9} is nine o'clock.
struct Wall {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Gives the instant of a wall time in the default zone of the moment, so it has to be called after
// the zone is pinned. The same Wall yields different instants in Paris and New York, which is how
// one table serves both runs.
double local(const Wall &w)
{
    return km::zonecal::timeFromComponents(cachedDefaultTimeZone(), w.year, w.month, w.day, w.hour, w.minute,
                                           w.second);
}

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

// Every test here runs once per zone on a store with initial data. The source items are built by
// task, event and fillSource, converted, and then compared with the expect helpers, which look at
// the new item and the source alike.
class ItemConversionTest : public km::test::StoreTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The zone is pinned before the initial data is created and before any call of local, so
        // all dates of a test are made in the same zone.
        pin = std::make_unique<km::test::TimeZonePin>(QString::fromLatin1(GetParam()));
        KMCalCalendarStoreDefaultCalendars::createInitialData(store());
        save();
        eventCalendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
        taskCalendar = KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store());
        // The default calendars are the destination that conversions are checked against, and the
        // helpers put their items in them; without them the later comparisons would mean nothing.
        ASSERT_TRUE(eventCalendar && taskCalendar);
        // Set after the pin because local reads the default zone. The fixed time makes the start
        // of an undated item predictable.
        clock.set(local({2026, 5, 9, 10, 20}));
    }
    void TearDown() override
    {
        pin.reset();
        StoreTest::TearDown();
    }

    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    void save()
    {
        const km::Error error = store()->saveChanges();
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    }
    static void setting(const char *key, const QVariant &value)
    {
        settings()->setValueForKey(value, QString::fromLatin1(key));
    }
    ObjectRef<> object(const char *entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(QString::fromLatin1(entity));
        o->setValue(u"title", title);
        return o;
    }
    // A calendar the user cannot edit.
    ObjectRef<> readOnlyCalendar()
    {
        ObjectRef<> c = object("KMCalCalendar", QStringLiteral("Holidays"));
        c->setValue(u"readOnly", true);
        return c;
    }
    // The rule gets no weekdays, which leaves it to the conversion to supply them. The interval
    // differs between tests, so a copied value can be told from a default one.
    ObjectRef<KMCalRecurrenceRule> weekly(qint64 interval)
    {
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(1);
        rule->setInterval(interval);
        return rule;
    }
    // An alarm, a location and an attachment on the item, each titled after it.
    void addRelated(ManagedObject *item, const QString &name)
    {
        ObjectRef<> alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
        alarm->setValue(u"relativeTrigger", -900.0);
        alarm->setValue(u"action", 3);
        ObjectRef<> location = object("KMLocation", name + QStringLiteral(" room"));
        location->setValue(u"latitude", 48.85);
        ObjectRef<> attachment = object("KMCalAttachmentInfo", name + QStringLiteral(" link"));
        attachment->setValue(u"relationshipPath", QStringLiteral("https://example.org/") + name);
        item->setToMany(u"alarms", {alarm});
        item->setToMany(u"locations", {location});
        item->setToMany(u"attachments", {attachment});
    }
    // Builds a task titled "Report" in the default task calendar. A date equal to kNoDate is
    // skipped and its setter is not called, so the task really lacks that date, while the flag for
    // it is still set; the cases without dates rely on that.
    ObjectRef<KMCalTask> task(double start, bool startTimed, double due, bool dueTimed)
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(QStringLiteral("Report"));
        t->setToOne(u"calendar", taskCalendar);
        t->setDueDateIncludesTime(dueTimed);
        t->setStartDateIncludesTime(startTimed);
        if (start != kNoDate)
            t->setStartTime(start);
        if (due != kNoDate)
            t->setDueTime(due);
        return t;
    }
    // Builds an event titled "Meeting". A null calendar means the default event calendar.
    ObjectRef<KMCalEvent> event(bool allDay, double start, double end, ManagedObject *calendar = nullptr)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Meeting"));
        e->setToOne(u"calendar", calendar ? calendar : eventCalendar);
        e->setIsAllDay(allDay);
        e->setStartTime(start);
        e->setEndTime(end);
        return e;
    }
    // The titles (or relative triggers) of a to-many relationship's objects, sorted.
    static QStringList titles(const ManagedObject *item, QStringView key)
    {
        QStringList list;
        // Alarms have no title here, so their trigger stands in for it: -900.0 is written as
        // "-900", the text the later checks look for. Sorting makes the comparison independent of
        // the relationship's order.
        for (const ObjectRef<> &o : item->toMany(key))
            list << (key == u"alarms" ? QString::number(o->value(u"relativeTrigger").toDouble())
                                      : o->value(u"title").toString());
        list.sort();
        return list;
    }
    // No object of the relationship is shared between the items.
    static void expectDistinct(const ManagedObject *a, const ManagedObject *b, QStringView key)
    {
        // Equal titles alone would also hold if both items pointed at the same record, so the
        // references themselves are compared.
        for (const ObjectRef<> &o : a->toMany(key))
            EXPECT_FALSE(b->toMany(key).contains(o)) << key.toString().toStdString();
    }
    // The same titles on both sides, each side with its own records, all still alive.
    static void expectCopies(const ManagedObject *source, const ManagedObject *copy, const QString &name)
    {
        for (QStringView key : {u"alarms", u"locations", u"attachments"}) {
            EXPECT_EQ(titles(copy, key), titles(source, key)) << key.toString().toStdString();
            // With one record on the source and equal titles on both sides, the copy must have
            // exactly one as well.
            EXPECT_EQ(source->toMany(key).size(), 1) << key.toString().toStdString();
            expectDistinct(source, copy, key);
            for (const ManagedObject *item : {source, copy})
                for (const ObjectRef<> &o : item->toMany(key))
                    EXPECT_FALSE(o->isDeleted()) << key.toString().toStdString();
        }
        EXPECT_EQ(titles(copy, u"locations"), QStringList{name + QStringLiteral(" room")});
    }
    // The values both conversions copy.
    struct Fields {
        QString url, icon, notes;
        qint64 sensitivity = 0;
    };
    // The source in a calendar the user cannot edit, with the fields, tags, an alarm, a location,
    // an attachment and a weekly rule without days.
    void fillSource(KMCalCalendarItem *item, const Fields &f, const ObjectList &tags, const QString &name,
                    qint64 interval)
    {
        // Because this calendar is read-only, the conversion has to choose another one;
        // expectFields relies on this when it expects the new item to be editable.
        item->setToOne(u"calendar", readOnlyCalendar().get());
        item->setValue(u"url", f.url);
        item->setSensitivity(f.sensitivity);
        item->setValue(u"icon", f.icon);
        item->setNotes(f.notes);
        item->setToMany(u"tags", tags);
        addRelated(item, name);
        item->setRecurrenceRuleFixRule(weekly(interval).get(), false);
    }
    static void expectFields(const KMCalCalendarItem *item, const Fields &f)
    {
        EXPECT_EQ(item->value(u"url").toString(), f.url);
        EXPECT_EQ(item->sensitivity(), f.sensitivity);
        EXPECT_EQ(item->icon(), f.icon);
        EXPECT_EQ(item->notes(), f.notes);
        EXPECT_TRUE(item->isEditable());
    }
    // Deleting the source afterwards, as the callers offer, leaves the new item its own records.
    void deleteSourceAndExpectCopiesKept(ManagedObject *source, const KMCalCalendarItem *converted,
                                         const QString &name)
    {
        // The converted item is saved before the source is deleted, so the deletion works on
        // stored records on both sides.
        save();
        KMCalCalendarStoreLookups::deleteObject(store(), source);
        save();
        EXPECT_FALSE(converted->isDeleted());
        EXPECT_EQ(titles(converted, u"alarms"), QStringList{QStringLiteral("-900")});
        EXPECT_EQ(titles(converted, u"locations"), QStringList{name + QStringLiteral(" room")});
        EXPECT_EQ(titles(converted, u"attachments"), QStringList{name + QStringLiteral(" link")});
        ASSERT_TRUE(converted->recurrenceRule());
        EXPECT_FALSE(converted->recurrenceRule()->isDeleted());
        // Before the deletion there were two of each, the source's and the copy's. One left over
        // means the source's record went with it and the copy's stayed; the checks above show that
        // the remaining one belongs to the new item.
        EXPECT_EQ(count("KMCalAttachmentInfo"), 1);
        EXPECT_EQ(count("KMLocation"), 1);
        EXPECT_EQ(count("KMCalRecurrenceRule"), 1);
    }
    int count(const char *entity)
    {
        // Counts over the whole context and not for one item, so records left behind without an
        // owner are included.
        return int(ctx()->count(km::ostore::FetchRequest(QString::fromLatin1(entity))));
    }

    std::unique_ptr<km::test::TimeZonePin> pin;
    // The clock is in force from construction, at 0, until SetUp moves it; the pin is a pointer
    // because its zone is known only once SetUp reads the parameter.
    km::test::TestClock clock{0};
    ManagedObject *eventCalendar = nullptr;
    ManagedObject *taskCalendar = nullptr;
};

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "Europe/Paris"
// becomes "Europe_Paris".
INSTANTIATE_TEST_SUITE_P(Zones, ItemConversionTest, ::testing::Values("Europe/Paris", "America/New_York"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

// One row of the table: the task's dates and flags, the default duration in seconds, and the event
// expected from them. An empty optional is a missing date. With a due time of 17:00 and a duration
// of 5400, the event starts 90 minutes earlier, at 15:30; with neither date and a duration of
// 86400, it becomes an all-day event even though the flags say timed.
struct TaskDatesCase {
    const char *name;
    std::optional<Wall> start;
    bool startTimed;
    std::optional<Wall> due;
    bool dueTimed;
    qint64 duration;
    bool allDay;
    Wall eventStart, eventEnd;
};

// The clock reads 9 May 10:20: the default start of a new item is 11:00 that day.
const TaskDatesCase kTaskDates[] = {
    {"neither date, untimed flags", {}, false, {}, false, 3600, true, {2026, 5, 9}, {2026, 5, 9, 23, 59, 59}},
    {"neither date, timed flags", {}, true, {}, true, 3600, false, {2026, 5, 9, 11}, {2026, 5, 9, 12}},
    {"neither date, one-day duration", {}, true, {}, true, 86400, true, {2026, 5, 9}, {2026, 5, 9, 23, 59, 59}},
    {"both timed", Wall{2026, 5, 12, 9}, true, Wall{2026, 5, 12, 10, 30}, true, 3600, false, {2026, 5, 12, 9},
     {2026, 5, 12, 10, 30}},
    {"both untimed", Wall{2026, 5, 12}, false, Wall{2026, 5, 14}, false, 3600, true, {2026, 5, 12},
     {2026, 5, 14, 23, 59, 59}},
    {"both untimed across the spring change", Wall{2026, 3, 28}, false, Wall{2026, 3, 29}, false, 3600, true,
     {2026, 3, 28}, {2026, 3, 29, 23, 59, 59}},
    // Different flags: the due date decides; the event reaches back D from the untimed due date.
    {"timed start, untimed due", Wall{2026, 5, 12, 9}, true, Wall{2026, 5, 14}, false, 2 * 86400, true,
     {2026, 5, 12}, {2026, 5, 14, 23, 59, 59}},
    {"untimed start, timed due", Wall{2026, 5, 12}, false, Wall{2026, 5, 14, 17}, true, 3600, false,
     {2026, 5, 14, 16}, {2026, 5, 14, 17}},
    {"timed due only", {}, false, Wall{2026, 5, 14, 17}, true, 5400, false, {2026, 5, 14, 15, 30},
     {2026, 5, 14, 17}},
    {"untimed due only", {}, false, Wall{2026, 5, 14}, false, 3600, true, {2026, 5, 14}, {2026, 5, 14, 23, 59, 59}},
    {"timed start only", Wall{2026, 5, 12, 9}, true, {}, false, 5400, false, {2026, 5, 12, 9},
     {2026, 5, 12, 10, 30}},
    {"untimed start only", Wall{2026, 5, 12}, false, {}, false, 3600, true, {2026, 5, 12},
     {2026, 5, 12, 23, 59, 59}},
};

TEST_P(ItemConversionTest, TaskDatesGiveTheEventsDates)
{
    for (const TaskDatesCase &c : kTaskDates) {
        SCOPED_TRACE(c.name);
        // The duration is a shared setting that would carry over from the row before, so each row
        // writes its own.
        setting("KMDefaultNewEventDuration", qlonglong(c.duration));
        ObjectRef<KMCalTask> source = task(c.start ? local(*c.start) : kNoDate, c.startTimed,
                                           c.due ? local(*c.due) : kNoDate, c.dueTimed);
        // The source's dates are read back before the conversion and compared afterwards, so
        // whatever the setters made of an untimed date is not mistaken for a change by the
        // conversion.
        const double sourceStart = source->startTime(), sourceDue = source->dueTime();
        ObjectRef<KMCalEvent> converted = LVCalendarItemConversion::ConvertTaskToEventUsingStore(source.get(), store());
        ASSERT_TRUE(converted);
        // Without the save, the refresh that follows would have no stored values to read for the
        // new event.
        save();
        // Read back from the database: what was stored, not what the setters kept.
        ctx()->refresh(converted.get(), false);
        EXPECT_EQ(converted->isAllDay(), c.allDay);
        EXPECT_EQ(converted->startTime(), local(c.eventStart));
        EXPECT_EQ(converted->endTime(), local(c.eventEnd));
        EXPECT_EQ(source->startTime(), sourceStart);
        EXPECT_EQ(source->dueTime(), sourceDue);
    }
}

// The expected times equal the event's own in all rows. For an all-day event the due date
// therefore keeps 23:59:59 of the last day and does not move to midnight.
struct EventDatesCase {
    const char *name;
    bool allDay;
    Wall start, end;
    Wall taskStart, taskDue;
};

// In Paris, 29 March 2026 has 23 hours, so adding 86399 seconds to its midnight would give
// 00:59:59 on 30 March. The expected end is built from wall-clock parts and stays on the 29th. In
// New York, the clocks changed earlier that month, so the same row covers two ordinary days.
const EventDatesCase kEventDates[] = {
    {"timed", false, {2026, 5, 12, 9}, {2026, 5, 12, 10, 30}, {2026, 5, 12, 9}, {2026, 5, 12, 10, 30}},
    {"timed over midnight", false, {2026, 5, 12, 22}, {2026, 5, 13, 1}, {2026, 5, 12, 22}, {2026, 5, 13, 1}},
    {"all-day", true, {2026, 5, 12}, {2026, 5, 13, 23, 59, 59}, {2026, 5, 12}, {2026, 5, 13, 23, 59, 59}},
    {"all-day across the spring change", true, {2026, 3, 28}, {2026, 3, 29, 23, 59, 59}, {2026, 3, 28},
     {2026, 3, 29, 23, 59, 59}},
};

TEST_P(ItemConversionTest, EventDatesGiveTheTasksDates)
{
    for (const EventDatesCase &c : kEventDates) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalEvent> source = event(c.allDay, local(c.start), local(c.end));
        ObjectRef<KMCalTask> converted = LVCalendarItemConversion::ConvertEventToTaskUsingStore(source.get(), store());
        ASSERT_TRUE(converted);
        save();
        ctx()->refresh(converted.get(), false);
        // An all-day event gives a task with both flags off, a timed one a task with both on.
        EXPECT_EQ(converted->startDateIncludesTime(), !c.allDay);
        EXPECT_EQ(converted->dueDateIncludesTime(), !c.allDay);
        EXPECT_EQ(converted->startTime(), local(c.taskStart));
        EXPECT_EQ(converted->dueTime(), local(c.taskDue));
        EXPECT_EQ(source->startTime(), local(c.start));
        EXPECT_EQ(source->endTime(), local(c.end));
    }
}

// The sources sit in a calendar the user cannot edit: the new item goes to the default calendar.
TEST_P(ItemConversionTest, TaskToEventCopiesFieldsAndRelatedRecordsAndLeavesTheTaskWhole)
{
    // The order is url, icon, notes, sensitivity. The texts differ from one another, so a value
    // copied into the wrong field would be noticed.
    const Fields fields{QStringLiteral("https://example.org/report"), QStringLiteral("star"),
                        QStringLiteral("Draft first"), 2};
    ObjectRef<KMCalTask> source = task(local({2026, 5, 12, 9}), true, local({2026, 5, 12, 10}), true);
    fillSource(source.get(), fields,
               {object("KMTag", QStringLiteral("Work")), object("KMTag", QStringLiteral("Home"))},
               QStringLiteral("task"), 2);
    // Kept to show two things later: the source still has this very rule, and the new item has a
    // different one.
    KMCalRecurrenceRule *rule = source->recurrenceRule();
    save();

    ObjectRef<KMCalEvent> converted = LVCalendarItemConversion::ConvertTaskToEventUsingStore(source.get(), store());
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->isKindOfEntity(u"KMCalEvent") && !converted->isEKMirror());
    EXPECT_EQ(converted->calendar(), eventCalendar);
    EXPECT_EQ(converted->title(), QStringLiteral("Report"));
    // Being editable also shows that the event did not take over the source's read-only calendar.
    expectFields(converted.get(), fields);
    EXPECT_EQ(titles(converted.get(), u"tags"), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
    expectCopies(source.get(), converted.get(), QStringLiteral("task"));
    ASSERT_TRUE(converted->hasRecurrence());
    ASSERT_TRUE(converted->recurrenceRule());
    EXPECT_NE(converted->recurrenceRule(), rule);
    EXPECT_EQ(converted->recurrenceRule()->interval(), 2);
    // A weekly rule without days repeats on the weekday of the event's start.
    const int tuesday = km::zonecal::components(cachedDefaultTimeZone(), local({2026, 5, 12, 9})).weekday;
    EXPECT_EQ(converted->recurrenceRule()->daysOfTheWeek(), QList<int>{tuesday});
    EXPECT_EQ(source->recurrenceRule(), rule);

    deleteSourceAndExpectCopiesKept(source.get(), converted.get(), QStringLiteral("task"));
}

TEST_P(ItemConversionTest, EventToTaskCopiesFieldsAndRelatedRecordsAndLeavesTheEventWhole)
{
    const Fields fields{QStringLiteral("https://example.org/meeting"), QStringLiteral("bell"),
                        QStringLiteral("Agenda"), 1};
    // Work and Home go on the event, while Errand reaches the task through the settings alone.
    ObjectRef<> work = object("KMTag", QStringLiteral("Work")), home = object("KMTag", QStringLiteral("Home")),
                errand = object("KMTag", QStringLiteral("Errand"));
    ObjectRef<KMCalEvent> source = event(false, local({2026, 5, 12, 9}), local({2026, 5, 12, 10}));
    // The event refers to itself as its root item, so the conversion is tested with a source that
    // has such a self-reference.
    source->setToOne(u"rootItem", source.get());
    fillSource(source.get(), fields, {work, home}, QStringLiteral("event"), 3);
    KMCalRecurrenceRule *rule = source->recurrenceRule();
    save();
    // Tags named in the settings: one the event has, a new one, one of nothing and one no tag.
    setting("KMDefaultTagsTasks",
            QVariantList{KMCalCalendarStoreLookups::URIForObject(home.get()).toString(),
                         KMCalCalendarStoreLookups::URIForObject(errand.get()).toString(),
                         QStringLiteral("x-coredata://nowhere/KMTag/p999"),
                         KMCalCalendarStoreLookups::URIForObject(source->calendar()).toString()});
    // Set to 3 so that the priority checked below can be traced to this setting; the event is
    // given no priority.
    setting("KMTaskDefaultImportance", qlonglong(3));

    ObjectRef<KMCalTask> converted = LVCalendarItemConversion::ConvertEventToTaskUsingStore(source.get(), store());
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->calendar(), taskCalendar);
    EXPECT_EQ(converted->title(), QStringLiteral("Meeting"));
    expectFields(converted.get(), fields);
    EXPECT_EQ(converted->priority(), 3);
    // Three tags remain: Work and Home from the event and Errand from the settings. Home is named
    // in both places and counts once, while the address that leads to no object and the one of a
    // calendar add nothing.
    EXPECT_EQ(converted->tags().size(), 3);
    EXPECT_EQ(titles(converted.get(), u"tags"),
              (QStringList{QStringLiteral("Errand"), QStringLiteral("Home"), QStringLiteral("Work")}));
    expectCopies(source.get(), converted.get(), QStringLiteral("event"));
    ASSERT_TRUE(converted->recurrenceRule());
    EXPECT_NE(converted->recurrenceRule(), rule);
    EXPECT_EQ(converted->recurrenceRule()->interval(), 3);
    // This is the task's own value and not that of its rule, which weekly set to 1.
    EXPECT_EQ(converted->recurrenceType(), 0);
    EXPECT_EQ(source->recurrenceRule(), rule);

    deleteSourceAndExpectCopiesKept(source.get(), converted.get(), QStringLiteral("event"));
}

TEST_P(ItemConversionTest, ChecklistTaskListsItsSubtasksInTheEventNotes)
{
    ObjectRef<KMCalTask> source = task(kNoDate, false, local({2026, 5, 14}), false);
    // This type makes the task a checklist, whose subtasks the conversion writes into the notes.
    source->setType(1);
    source->setNotes(QStringLiteral("Pack"));
    // The helper titles both "Report", so the titles are replaced below. Only Tent is completed,
    // which gives one ticked and one open line.
    ObjectRef<KMCalTask> tent = task(kNoDate, false, kNoDate, false), stove = task(kNoDate, false, kNoDate, false);
    tent->setTitle(QStringLiteral("Tent"));
    tent->setIsCompleted(true);
    stove->setTitle(QStringLiteral("Stove"));
    source->addSubTasks({tent, stove});
    save();

    ObjectRef<KMCalEvent> converted = LVCalendarItemConversion::ConvertTaskToEventUsingStore(source.get(), store());
    ASSERT_TRUE(converted);
    const QString notes = converted->notes();
    EXPECT_TRUE(notes.startsWith(QStringLiteral("Pack\nChecklist\n"))) << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("- [X] Tent\n"))) << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("- [ ] Stove\n"))) << notes.toStdString();
    // The checks above leave the order of the two subtask lines open; the total length then rules
    // out any further text or a repeated line.
    EXPECT_EQ(notes.size(), QStringLiteral("Pack\nChecklist\n- [X] Tent\n- [ ] Stove\n").size());
    // The list is written into the event's notes alone: the task keeps its own text and both
    // subtasks.
    EXPECT_EQ(source->notes(), QStringLiteral("Pack"));
    EXPECT_EQ(source->toMany(u"subTasks").size(), 2);
}

// A system calendar as the default: the event mirrors it and takes neither tags nor icon.
TEST_P(ItemConversionTest, TaskToSystemCalendarGivesAMirrorWithoutTagsOrIcon)
{
    ObjectRef<> system = object("KMCalCalendarEK", QStringLiteral("Work (system)"));
    // The calendar is saved before its address goes into the settings, because the ID it has
    // before a save is not the lasting one.
    save();
    settings()->setURLForKey(KMCalCalendarStoreLookups::URIForObject(system.get()),
                             KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey);
    // Confirms that the setting took effect; otherwise the event would go to the ordinary default
    // calendar and the checks below would be about another case.
    ASSERT_EQ(KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store()), system.get());
    ObjectRef<KMCalTask> source = task(local({2026, 5, 12, 9}), true, local({2026, 5, 12, 10}), true);
    source->setValue(u"icon", QStringLiteral("star"));
    source->setToMany(u"tags", {object("KMTag", QStringLiteral("Work"))});

    ObjectRef<KMCalEvent> converted = LVCalendarItemConversion::ConvertTaskToEventUsingStore(source.get(), store());
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->isEKMirror());
    EXPECT_EQ(converted->calendar(), system.get());
    EXPECT_TRUE(converted->tags().isEmpty());
    EXPECT_TRUE(converted->value(u"icon").toString().isEmpty());
    // The tag is missing from the event but must not have been taken from the task.
    EXPECT_EQ(source->tags().size(), 1);
}

// A new reminder under the task mode without letter priorities gets the empty letter priority.
TEST_P(ItemConversionTest, ReminderGetsTheEmptyLetterPriorityOnlyInTaskModeZero)
{
    // Reminders are switched on in the fake and chosen as the default for tasks, so the conversion
    // below yields a reminder, which the loop asserts before it looks at the priority.
    eventKit.remindersOn = true;
    setting("KMDefaultTaskCalendarID_URL", QStringLiteral("reminders://"));
    for (const qint64 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setting("KMTaskMode2", qlonglong(mode));
        ObjectRef<KMCalEvent> source = event(false, local({2026, 5, 12, 9}), local({2026, 5, 12, 10}));
        ObjectRef<KMCalTask> converted =
            LVCalendarItemConversion::ConvertEventToTaskUsingStore(source.get(), store());
        ASSERT_TRUE(converted);
        ASSERT_TRUE(converted->isEKReminder());
        // The optional tells a stored letter priority from none: even the empty one counts as a
        // value in mode 0, while in mode 1 nothing is stored.
        const auto priority = KMCalFCPriority::fromValue(converted->value(u"FCPriority"));
        EXPECT_EQ(priority.has_value(), mode == 0);
    }
}

// Converting into a store other than the default keeps the new item and its copies in that store.
TEST_P(ItemConversionTest, EventToTaskInAnotherStoreStaysInThatStore)
{
    // The event is saved first so that the other store can find it by its ID; unsaved, it would
    // exist in this context alone.
    ObjectRef<KMCalEvent> source = event(false, local({2026, 5, 12, 9}), local({2026, 5, 12, 10}));
    addRelated(source.get(), QStringLiteral("event"));
    save();
    const std::shared_ptr<KMCalTemporaryCalendarStore> other = KMCalTemporaryCalendarStore::TemporaryStore();
    // The same record as an object of the other store's context. The conversion is given this
    // object together with its own store, so source and destination belong to one context.
    auto *theirs = dynamic_cast<KMCalEvent *>(other->managedObjectContext()->existingObject(source->objectID()).get());
    ASSERT_TRUE(theirs);

    ObjectRef<KMCalTask> converted = LVCalendarItemConversion::ConvertEventToTaskUsingStore(theirs, other.get());
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->context(), other->managedObjectContext());
    // The related records are checked too, since a copy inserted into the default store's context
    // would leave the new task pointing across contexts.
    for (QStringView key : {u"alarms", u"locations", u"attachments"})
        for (const ObjectRef<> &o : converted->toMany(key))
            EXPECT_EQ(o->context(), other->managedObjectContext()) << key.toString().toStdString();
    // The default store's context was clean after the save, so any change now would have come from
    // the conversion.
    EXPECT_FALSE(ctx()->hasChanges());
}

} // namespace
