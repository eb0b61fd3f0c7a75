// Reminders read into tasks: the priority tables, the date, alarm and location rules, rules read
// from the last, the change test and the extra data beside the reminder.
#include "ReminderFixture.h"

#include "eventkit/KMCalTaskBusinessLogicEK.h"
#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "store/KMCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>

namespace km::eventkit::test {
namespace {

using Logic = KMCalTaskBusinessLogicEK;

// Turns Berlin wall-clock time into an instant. The zone is named, so the result does not depend
// on the machine's own zone.
km::Date berlin(int y, int mo, int d, int h, int mi, int s = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")));
}

TEST(PriorityTables, ReadingAndWriting)
{
    // The cases sit at the edges of the bands: 4 still reads as 5, only 5 itself reads as 10, and
    // 6 starts the band that reads as 15. Values outside 0 to 9, here 10 and -1, read as no
    // priority.
    const struct {
        qint64 reminder, task;
    } reading[] = {{0, 0}, {1, 5}, {3, 5}, {4, 5}, {5, 10}, {6, 15}, {7, 15}, {9, 15}, {10, 0}, {-1, 0}};
    for (const auto &c : reading)
        EXPECT_EQ(Logic::KMCalPriorityForEKPriority(c.reminder), c.task) << c.reminder;

    // Top priority writes 1 and so reads back as high; an unknown task priority keeps the reminder's.
    const struct {
        // The reminder's earlier priority is 4 throughout, a value that no known task priority
        // writes. When 4 comes out, as for the unknown 7, it was kept and not mapped.
        qint64 task;
        int before, written;
    } writing[] = {{0, 4, 0}, {1, 4, 1}, {5, 4, 1}, {10, 4, 5}, {15, 4, 9}, {7, 4, 4}};
    for (const auto &c : writing)
        EXPECT_EQ(Logic::EKPriorityForKMCalPriority(c.task, c.before), c.written) << c.task;
    // The round trip loses the difference between task priorities 1 and 5: 1 is written as 1, and
    // 1 is read as 5.
    EXPECT_EQ(Logic::KMCalPriorityForEKPriority(Logic::EKPriorityForKMCalPriority(1, 0)), 5);
}

TEST(DueComponents, ByTimeRulesAndSource)
{
    // The components are taken in the local zone, so it is pinned. The last second of 5 January in
    // Berlin is already 6 January further east, and the day check would fail there.
    km::test::TimeZonePin zone(QStringLiteral("Europe/Berlin"));
    const km::Date timed = berlin(2027, 1, 5, 9, 30);
    // A due date without a time is held as the last second of its day. That 23:59:59 must not leak
    // into the components.
    const km::Date dateOnly = berlin(2027, 1, 5, 23, 59, 59);
    // Without a time the components carry just the date. On Exchange they get a zone but still no
    // hour. A repeating reminder gets both, with hour 0 and not the 23 of the stored date. The
    // hour column counts only where time is true.
    const struct {
        const char *what;
        km::Date due;
        bool includesTime, repeats;
        int source;
        bool zone, time;
        int hour;
    } cases[] = {
        {"timed", timed, true, false, 0, true, true, 9},
        {"date only", dateOnly, false, false, 0, false, false, 0},
        {"date only on Exchange", dateOnly, false, false, 1, true, false, 0},
        {"date only repeating", dateOnly, false, true, 0, true, true, 0},
    };
    for (const auto &c : cases) {
        const auto components = Logic::dueComponentsForDue(c.due, c.includesTime, c.repeats, c.source);
        ASSERT_TRUE(components) << c.what;
        EXPECT_EQ(*components->day, 5) << c.what;
        EXPECT_EQ(components->timeZone.isValid(), c.zone) << c.what;
        EXPECT_EQ(components->hour.has_value(), c.time) << c.what;
        if (c.time) {
            EXPECT_EQ(*components->hour, c.hour) << c.what;
        }
    }
    // Without a due date there are no components at all, rather than an empty set.
    EXPECT_FALSE(Logic::dueComponentsForDue(std::nullopt, true, false, 0));
}

class MappingTest : public ReminderFixture {};

// The placeholder takes the trigger and may take further lines joined by CRLF, which is how the
// location case adds its place and proximity to the same alarm.
const QString kAlarm = QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n%1\r\nEND:VALARM");

TEST_F(MappingTest, ReminderFieldsBecomeTaskFields)
{
    startReminders();
    struct Case {
        const char *what;
        QStringList lines;
        std::function<void(KMCalTask *, KMCalTaskEKReminderAdditions &)> check;
        // Radius 0 reads as 100 and two rules read from the last, yet the change test compares the
        // radius and the first rule: such a task is read again each time.
        bool readAgain = false;
    };
    const Case cases[] = {
        {"date due", {QStringLiteral("DUE;VALUE=DATE:20270105")},
         [](KMCalTask *t, auto &) {
             // The flag is what marks a due date without a time. The date alone looks like a due
             // time of 23:59:59, so the two must be read together.
             EXPECT_FALSE(t->dueDateIncludesTime());
             EXPECT_EQ(t->dueDate(), berlin(2027, 1, 5, 23, 59, 59));
         }},
        {"00:00 counts as no time", {QStringLiteral("DUE:20270105T000000")},
         [](KMCalTask *t, auto &) {
             // The file does give a time here, yet midnight is taken as a bare date, and the due
             // date moves from the first to the last second of the day.
             EXPECT_FALSE(t->dueDateIncludesTime());
             EXPECT_EQ(t->dueDate(), berlin(2027, 1, 5, 23, 59, 59));
         }},
        {"00:01 has a time", {QStringLiteral("DUE:20270105T000100")},
         [](KMCalTask *t, auto &) {
             // One minute past midnight is enough for the time to be kept as written.
             EXPECT_TRUE(t->dueDateIncludesTime());
             EXPECT_EQ(t->dueDate(), berlin(2027, 1, 5, 0, 1));
         }},
        {"priority 3", {QStringLiteral("PRIORITY:3")}, [](KMCalTask *t, auto &) { EXPECT_EQ(t->priority(), 5); }},
        {"priority 5", {QStringLiteral("PRIORITY:5")}, [](KMCalTask *t, auto &) { EXPECT_EQ(t->priority(), 10); }},
        {"priority 7", {QStringLiteral("PRIORITY:7")}, [](KMCalTask *t, auto &) { EXPECT_EQ(t->priority(), 15); }},
        {"offset on a day without time",
         {QStringLiteral("DUE;VALUE=DATE:20270105"), kAlarm.arg(QStringLiteral("TRIGGER;RELATED=END:PT9H"))},
         [](KMCalTask *t, KMCalTaskEKReminderAdditions &a) {
             const auto alarms = t->toMany(u"alarms");
             ASSERT_EQ(alarms.size(), 1);
             // The trigger is stored as seconds before the due date. The alarm is due at 09:00,
             // 32400 seconds into the day, and the due date stands at 23:59:59, second 86399, so
             // the distance is 86399 - 32400 = 53999.
             EXPECT_EQ(alarms.first().as<KMCalAlarm>()->relativeTrigger(), 53999.0);
             // The comparison has to allow for the same shift to the end of the day. Otherwise
             // this alarm would differ from the reminder's at each check.
             EXPECT_TRUE(a.kmAlarmsAreSameAsEkAlarms(t->ekReminder()->alarms()));
         }},
        {"absolute alarm at the due time",
         {QStringLiteral("DUE:20270105T090000Z"), kAlarm.arg(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20270105T090000Z"))},
         [](KMCalTask *t, KMCalTaskEKReminderAdditions &a) {
             const auto alarms = t->toMany(u"alarms");
             ASSERT_EQ(alarms.size(), 1);
             // An absolute alarm at the very moment the task is due becomes a relative one with
             // distance 0, and no absolute date is kept beside it.
             EXPECT_EQ(alarms.first().as<KMCalAlarm>()->relativeTrigger(), 0.0);
             EXPECT_FALSE(alarms.first().as<KMCalAlarm>()->absoluteTriggerDate());
             EXPECT_TRUE(a.kmAlarmsAreSameAsEkAlarms(t->ekReminder()->alarms()));
         }},
        {"place with radius 0; an untitled place is skipped",
         {kAlarm.arg(QStringLiteral("TRIGGER:PT0S\r\nX-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=0;"
                                    "X-TITLE=Office:geo:52.5,13.4\r\nX-APPLE-PROXIMITY:ARRIVE")),
          kAlarm.arg(QStringLiteral("TRIGGER:PT0S\r\nX-APPLE-STRUCTURED-LOCATION;VALUE=URI:geo:1,2"))},
         [](KMCalTask *t, auto &) {
             // Alarms with a place become locations and not alarms, so this list stays empty
             // although the reminder has two of them.
             EXPECT_TRUE(t->toMany(u"alarms").isEmpty());
             const auto locations = t->toMany(u"locations");
             // Just the titled place gets through; the second alarm has coordinates but no title.
             ASSERT_EQ(locations.size(), 1);
             const auto *l = locations.first().as<KMLocation>().get();
             EXPECT_EQ(l->value(u"title").toString(), QStringLiteral("Office"));
             EXPECT_EQ(l->value(u"locationNotificationRadius").toDouble(), 100.0);
             EXPECT_EQ(l->proximityType(), 1);
             EXPECT_EQ(l->locationCoordinates(), (KMLocation::Coordinates{52.5, 13.4}));
             EXPECT_FALSE(l->value(u"enable").toBool());
         },
         true},
        {"two rules read from the last",
         {QStringLiteral("DUE:20270105T090000Z"), QStringLiteral("RRULE:FREQ=DAILY"), QStringLiteral("RRULE:FREQ=WEEKLY")},
         [](KMCalTask *t, auto &) {
             const auto *rule = t->recurrenceRule();
             ASSERT_TRUE(rule);
             // The weekly rule is the one kept. The change test looks at the daily one, the first,
             // and so finds a difference each time, hence the flag on this case.
             EXPECT_TRUE(rule->isEqualToEkRecurrenceRule(&t->ekReminder()->recurrenceRules().last()));
             EXPECT_FALSE(rule->isEqualToEkRecurrenceRule(&t->ekReminder()->recurrenceRules().first()));
         },
         true},
        {"completed", {QStringLiteral("STATUS:COMPLETED"), QStringLiteral("COMPLETED:20270102T100000Z")},
         [](KMCalTask *t, auto &) {
             EXPECT_EQ(t->percentComplete(), 100);
             EXPECT_EQ(KMCalCalendarItem::dateFrom(t->value(u"completedDate")),
                       km::Date::fromQDateTime(QDateTime(QDate(2027, 1, 2), QTime(10, 0), QTimeZone::utc())));
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A stem of its own gives each case its own file, and it comes back below as the task's
        // external identifier.
        const QString stem = QStringLiteral("case%1").arg(n++);
        writeTodo(stem, QStringList{QStringLiteral("SUMMARY:%1").arg(QString::fromUtf8(c.what))} + c.lines);
        const auto r = reminder(stem);
        ASSERT_TRUE(r) << c.what;
        KMCalTask *task = mirrorTask(r);
        ASSERT_TRUE(task) << c.what;
        SCOPED_TRACE(c.what);
        KMCalTaskEKReminderAdditions additions(*task);
        c.check(task, additions);
        EXPECT_EQ(task->title(), QString::fromUtf8(c.what));
        EXPECT_EQ(task->value(u"externalIdentifier").toString(), stem);
        ASSERT_TRUE(task->project());
        // The list that holds the reminder is mirrored as well, as a project of the EventKit kind.
        EXPECT_EQ(task->project()->entity()->name(), QStringLiteral("KMProjectEK"));
        EXPECT_EQ(task->project()->title(), QStringLiteral("Tasks"));
        // A task just read must not count as out of date, or it would be copied again at each
        // check. The two flagged cases are the known exceptions.
        EXPECT_EQ(additions._coreDataPropertiesNeedUpdating(), c.readAgain);
    }
    EXPECT_FALSE(saveAsBridge());
}

TEST_F(MappingTest, TodosWrittenByTodoman)
{
    startReminders();
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("--due"),
             QStringLiteral("2027-01-05 09:00"), QStringLiteral("Timed")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("--due"),
             QStringLiteral("2027-01-06"), QStringLiteral("Dated")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Tasks"), QStringLiteral("Done")});
    for (const auto &v : QJsonDocument::fromJson(todoman({QStringLiteral("--porcelain"), QStringLiteral("list")})).array())
        if (v.toObject().value(QStringLiteral("summary")).toString() == QLatin1String("Done"))
            todoman({QStringLiteral("done"), QString::number(v.toObject().value(QStringLiteral("id")).toInt())});
    // Another process wrote the files, so the store is refreshed before the reminders are looked
    // up by title.
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();

    KMCalTask *timed = mirrorTask(reminderTitled(QStringLiteral("Timed")));
    KMCalTask *dated = mirrorTask(reminderTitled(QStringLiteral("Dated")));
    KMCalTask *done = mirrorTask(reminderTitled(QStringLiteral("Done")));
    ASSERT_TRUE(timed && dated && done);
    EXPECT_TRUE(timed->dueDateIncludesTime());
    EXPECT_EQ(timed->dueDate(), berlin(2027, 1, 5, 9, 0));
    EXPECT_FALSE(dated->dueDateIncludesTime());
    EXPECT_EQ(dated->dueDate(), berlin(2027, 1, 6, 23, 59, 59));
    EXPECT_TRUE(done->isCompleted());
    EXPECT_EQ(done->percentComplete(), 100);
    EXPECT_FALSE(timed->isCompleted());
}

// The task is mirrored first and then altered on its own side, one field a case, so the result
// shows whether that field alone is noticed.
TEST_F(MappingTest, ChangeTest)
{
    startReminders();
    // Serves both as the file's time and as the base of the task's createdDate, so the distance
    // between the two stamps is exactly the one a case asks for.
    const km::Date stamp = berlin(2027, 1, 3, 12, 0);
    struct Case {
        const char *what;
        QStringList lines;
        std::function<void(KMCalTask *)> change;
        bool outOfDate;
    };
    const QStringList done{QStringLiteral("STATUS:COMPLETED"), QStringLiteral("COMPLETED:20270102T100000Z")};
    const QStringList alarmed{QStringLiteral("DUE:20270105T090000Z"), kAlarm.arg(QStringLiteral("TRIGGER:-PT15M"))};
    // Both values are captured by copy, because the returned function runs long after this call
    // has ended.
    const auto stampedBy = [stamp](double apart) {
        return [stamp, apart](KMCalTask *t) { t->setValue(u"createdDate", QVariant::fromValue(stamp.addingTimeInterval(apart))); };
    };
    // The two stamp cases fence in the tolerance: 0.04 seconds apart still counts as equal, 0.05
    // does not. In the priority case the reminder's 5 was read as 10, so 15 is a real change. The
    // completion case calls the base class's setValue by name, which passes over any override in
    // the task.
    const Case cases[] = {
        {"unchanged", alarmed, [](KMCalTask *) {}, false},
        {"both completed, stamps 0.04 s apart", done, stampedBy(0.04), false},
        {"both completed, stamps 0.05 s apart", done, stampedBy(0.05), true},
        {"title", alarmed, [](KMCalTask *t) { t->setTitle(QStringLiteral("Other")); }, true},
        {"priority", {QStringLiteral("PRIORITY:5")}, [](KMCalTask *t) { t->setPriority(15); }, true},
        {"notes", {QStringLiteral("DESCRIPTION:a")}, [](KMCalTask *t) { t->setNotes(QStringLiteral("b")); }, true},
        {"completion", {}, [](KMCalTask *t) { t->ManagedObject::setValue(u"completedDate", QVariant::fromValue(km::Date::now())); }, true},
        {"task lost its alarm", alarmed,
         [](KMCalTask *t) {
             // The alarm objects are deleted first, then the relation is emptied. The alarm count
             // is a value of its own beside the relation and has to be set to 0 as well.
             for (const auto &a : t->toMany(u"alarms"))
                 t->context()->deleteObject(a.get());
             t->setToMany(u"alarms", {});
             t->setPrimitiveValue(u"alarmCountInternal", qlonglong(0));
         },
         true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString stem = QStringLiteral("change%1").arg(n++);
        writeTodo(stem, QStringList{QStringLiteral("SUMMARY:t")} + c.lines);
        // Writing the file gives it the current time, so the stamp is set after the write, and
        // before the reminder is read.
        setFileTime(stem, stamp.seconds());
        KMCalTask *task = mirrorTask(reminder(stem));
        ASSERT_TRUE(task);
        c.change(task);
        EXPECT_EQ(KMCalTaskEKReminderAdditions(*task)._coreDataPropertiesNeedUpdating(), c.outOfDate);
    }
}

// A reminder can change while its time stays the same. The update must then notice the missing
// alarm from the fields, remove it from the task, and be finished after one pass.
TEST_F(MappingTest, AlarmRemovedOutsideLeavesTheTask)
{
    startReminders();
    const km::Date stamp = berlin(2027, 1, 3, 12, 0);
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:Call"), QStringLiteral("DUE:20270105T090000Z"),
                                    kAlarm.arg(QStringLiteral("TRIGGER:-PT15M"))});
    setFileTime(QStringLiteral("a"), stamp.seconds());
    KMCalTask *task = mirrorTask(reminder(QStringLiteral("a")));
    ASSERT_TRUE(task);
    // Makes sure there is an alarm to lose; without it the checks at the end would prove nothing.
    ASSERT_TRUE(task->hasAlarm());

    // Another program drops the alarm; the file keeps its time, so only the fields tell.
    writeTodo(QStringLiteral("a"), {QStringLiteral("SUMMARY:Call"), QStringLiteral("DUE:20270105T090000Z")});
    // The rewrite has moved the file's time. Left like that, the new stamp alone could trigger the
    // update and the test would pass without comparing alarms.
    setFileTime(QStringLiteral("a"), stamp.seconds());
    const auto fresh = reminder(QStringLiteral("a"));
    // Confirms that the reminder was read from the rewritten file and is not the earlier state.
    ASSERT_TRUE(fresh && !fresh->hasAlarms());
    KMCalTaskEKReminderAdditions additions(*task);
    EXPECT_TRUE(additions.updateDataIfNecessaryFromEkReminder(fresh));
    EXPECT_FALSE(task->hasAlarm());
    EXPECT_TRUE(task->toMany(u"alarms").isEmpty());
    // The first call has brought the task in line, so the same reminder gives nothing more to do.
    // A second true would mean that the update never settles.
    EXPECT_FALSE(additions.updateDataIfNecessaryFromEkReminder(fresh));
}

TEST_F(MappingTest, ExtraDataBesideTheReminder)
{
    startReminders();
    writeTodo(QStringLiteral("x"), {QStringLiteral("SUMMARY:Pay")});
    const auto r = reminder(QStringLiteral("x"));
    ASSERT_TRUE(r);
    KMCache *cache = KMCache::eventKitExtraDataCache();
    // An entry filed under the item identifier moves to the external identifier on first lookup.
    cache->setObjectForKey(QVariantMap{{QStringLiteral("iconString"), QStringLiteral("★")}}, QStringLiteral("x"));
    KMCalTask *task = mirrorTask(r);
    ASSERT_TRUE(task);
    // The external identifier starts out equal to the file stem "x", as the field test above
    // shows. It is changed so that the old and the new cache key can be told apart.
    task->setValue(u"externalIdentifier", QStringLiteral("uid-x"));
    Logic logic(task->businessLogic());
    // This lookup also performs the move, so the two cache checks must come after it.
    EXPECT_EQ(logic.extraDictionaryValueForKeyFromEkReminder(QStringLiteral("iconString"), *r).toString(), QStringLiteral("★"));
    EXPECT_TRUE(cache->objectForKey(QStringLiteral("uid-x")).isValid());
    EXPECT_FALSE(cache->objectForKey(QStringLiteral("x")).isValid());

    logic.setExtraDictionaryValueForKey(QStringLiteral("blue"), QStringLiteral("note"));
    // Finding both keys shows that adding the note kept the icon that was moved with the entry.
    EXPECT_EQ(logic.extraDictionaryValuesForKeysFromEkReminder({QStringLiteral("iconString"), QStringLiteral("note")}, *r)->size(), 2);
    logic.setExtraDictionaryValueForKey(QString(QStringLiteral("")), QStringLiteral("iconString"));
    // Looks for the key itself, since reading the value could not tell a removed entry from one
    // left blank.
    EXPECT_FALSE(logic._propertyDictionaryForEkReminder(*r)->contains(QStringLiteral("iconString")));

    // Read again, the icon kept beside the reminder comes back onto the task.
    logic.setExtraDictionaryValueForKey(QStringLiteral("☂"), QStringLiteral("iconString"));
    KMCalTaskEKReminderAdditions(*task).copyDataFromEkReminderAsReminder(r, false);
    EXPECT_EQ(task->icon(), QStringLiteral("☂"));
}

} // namespace
} // namespace km::eventkit::test
