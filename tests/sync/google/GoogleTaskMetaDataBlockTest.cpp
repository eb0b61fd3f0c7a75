// The task-note metadata block written from a task and applied to a task: a round trip of every
// field, and the application rules of single keys.
#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"
#include "sync/google/GoogleTasksObjectTransformer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace google_task_meta_data_block_test {

using km::Date;
using km::google::GoogleCalendarObjectTransformer;
using km::google::GoogleTasksObjectTransformer;
using km::ostore::ObjectRef;
namespace zc = km::zonecal;

namespace {

// Writes tasks to the JSON metadata block with noteMetaDataFromTask and applies blocks to tasks
// with populateTaskFromNoteMetaData, the two directions of GoogleTasksObjectTransformer. Helpers
// attach alarms and locations to tasks inserted in the store's context. Fixed instants are built
// with gmt and local days with local, which follows the pinned zone; moving the pin between
// writing and reading tells the two apart. The last test applies several blocks to one task in
// turn, so each step starts from what the earlier ones left.
class GoogleTaskMetaDataBlockTest : public km::test::StoreTest {
protected:
    // The fixture keeps a reference to every task made here, so the raw pointer stays good for the
    // whole test.
    KMCalTask *newTask()
    {
        tasks.append(store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask")));
        return tasks.last().get();
    }
    static double local(int y, int mo, int d, int h = 0, int mi = 0)
    {
        return zc::timeFromComponents(cachedDefaultTimeZone(), y, mo, d, h, mi);
    }
    static double gmt(int y, int mo, int d, int h, int mi)
    {
        return zc::timeFromComponents(km::TimeZone::utc(), y, mo, d, h, mi);
    }
    // The list from toMany is a local copy here; the append reaches the task only through
    // setToMany. The tests pass either a relative or an absolute trigger and leave the other
    // empty.
    KMCalAlarm *addAlarm(KMCalTask *task, std::optional<double> relative, std::optional<Date> absolute)
    {
        auto alarm = store()->managedObjectContext()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        alarm->setRelativeTrigger(relative);
        alarm->setAbsoluteTriggerDate(absolute);
        auto alarms = task->toMany(u"alarms");
        alarms.append(ObjectRef<>(alarm.get()));
        task->setToMany(u"alarms", alarms);
        return alarm.get();
    }
    km::ostore::ManagedObject *addLocation(KMCalTask *task, const QString &title, const QVariant &description)
    {
        ObjectRef<> location = store()->managedObjectContext()->insert(QStringLiteral("KMLocation"));
        location->setValue(u"title", title);
        location->setValue(u"locationDescription", description);
        // Both coordinates are exact in binary, so they come through JSON text unchanged and match
        // the lat and lon that the last test writes out.
        location->setValue(u"latitude", 48.5);
        location->setValue(u"longitude", 2.25);
        auto locations = task->toMany(u"locations");
        locations.append(location);
        task->setToMany(u"locations", locations);
        return location.get();
    }
    // Deleted objects are passed over, so the result names the living ones in list order even if
    // the relationship still holds a deleted entry.
    static QStringList titles(const km::ostore::ObjectList &objects)
    {
        QStringList out;
        for (const auto &o : objects)
            if (!o->isDeleted())
                out.append(o->value(u"title").toString());
        return out;
    }

    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    GoogleTasksObjectTransformer transformer;
    QList<ObjectRef<KMCalTask>> tasks;
};

TEST_F(GoogleTaskMetaDataBlockTest, EveryFieldSurvivesARoundTrip)
{
    KMCalTask *sent = newTask();
    sent->setStartDateIncludesTime(true);
    sent->setStartDate(Date(gmt(2024, 5, 7, 14, 30)));
    sent->setDueDateIncludesTime(true);
    sent->setDueDate(Date(gmt(2024, 5, 9, 8, 15)));
    // Naming the base class calls ManagedObject's setter directly, past any setValue of KMCalTask;
    // the value travels as a QVariant.
    sent->ManagedObject::setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("B2"))));
    sent->setPriority(3);
    sent->setPercentComplete(40);
    sent->ManagedObject::setValue(u"icon", QStringLiteral("\u2605"));
    sent->ManagedObject::setValue(u"itemColor", QVariant::fromValue(km::Color::colorWithKMHexString(QStringLiteral("#10A0FF"))));
    sent->setType(1);
    sent->ManagedObject::setValue(u"flaggedInteger", 1);
    sent->ManagedObject::setValue(u"actionInteger", 2);
    sent->ManagedObject::setValue(u"url", QStringLiteral("https://example.org/a"));
    sent->setToMany(u"tags", {ObjectRef<>(KMTag::tagNamed(QStringLiteral("Home"), store())),
                              ObjectRef<>(KMTag::tagNamed(QStringLiteral("Work"), store()))});
    addLocation(sent, QStringLiteral("Office"), QStringLiteral("3rd floor"));
    addAlarm(sent, -900.0, std::nullopt);
    addAlarm(sent, std::nullopt, Date(gmt(2024, 5, 9, 7, 0)));
    GoogleCalendarObjectTransformer calendar;
    auto rule = calendar.transformIncomingRecurrence({QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH")}, store()).rule;
    ASSERT_TRUE(rule);
    sent->setRecurrenceRuleFixRule(rule.get(), false);
    // The type is set apart from the rule, and the block has a key for each: RT for the type, R
    // for the line.
    sent->setRecurrenceType(1);

    const QString block = transformer.noteMetaDataFromTask(sent);
    const QJsonObject json = QJsonDocument::fromJson(block.toUtf8()).object();
    // Timed dates are written as UTC fields without zero padding: 14:30 here, where Paris clocks
    // show 16:30.
    EXPECT_EQ(json.value(u"ST").toString(), u"2024:5:7:14:30");
    EXPECT_EQ(json.value(u"DT").toString(), u"2024:5:9:8:15");
    // Six ASCII characters, a backslash and u2605. JSON decoding is already done at this point, so
    // the escape belongs to the value itself and not to the JSON text.
    EXPECT_EQ(json.value(u"D").toString(), u"\\u2605");
    EXPECT_EQ(json.value(u"COLOR").toString(), u"#10A0FF");
    EXPECT_EQ(json.value(u"B").toString(), u"Home,Work");
    // The priority travels as a string, unlike RT, which is a JSON number.
    EXPECT_EQ(json.value(u"P").toString(), u"3");
    EXPECT_TRUE(json.value(u"R").toString().startsWith(u"RRULE:FREQ=WEEKLY")) << block.toStdString();
    EXPECT_EQ(json.value(u"RT").toInteger(), 1);

    // Read back in another zone: timed dates keep their instants.
    pin.setZone(QStringLiteral("America/New_York"));
    KMCalTask *received = newTask();
    // This alarm must be gone afterwards: with it kept, the count below would be 3 instead of 2.
    addAlarm(received, -60.0, std::nullopt);
    transformer.populateTaskFromNoteMetaData(received, block);
    EXPECT_EQ(received->startDate()->seconds(), gmt(2024, 5, 7, 14, 30));
    EXPECT_TRUE(received->startDateIncludesTime());
    EXPECT_EQ(received->dueDate()->seconds(), gmt(2024, 5, 9, 8, 15));
    EXPECT_TRUE(received->dueDateIncludesTime());
    EXPECT_EQ(received->value(u"FCPriority").value<KMCalFCPriority>().priorityString(), u"B2");
    EXPECT_EQ(received->priority(), 3);
    EXPECT_EQ(received->percentComplete(), 40);
    EXPECT_EQ(received->icon(), u"\u2605");
    EXPECT_EQ(received->itemColor()->hexStringFromColor(), u"#10A0FF");
    EXPECT_EQ(received->type(), 1);
    EXPECT_EQ(received->value(u"flaggedInteger").toLongLong(), 1);
    EXPECT_EQ(received->action(), 2);
    EXPECT_EQ(received->value(u"url").toString(), u"https://example.org/a");
    EXPECT_EQ(KMTag::tagsAsString(received->tags()), u"Home,Work");
    ASSERT_EQ(titles(received->toMany(u"locations")), QStringList{QStringLiteral("Office")});
    EXPECT_EQ(received->toMany(u"locations").first()->value(u"locationDescription").toString(), u"3rd floor");
    ASSERT_TRUE(received->recurrenceRule());
    EXPECT_EQ(received->recurrenceType(), 1);
    // The alarms are exactly the block's; the block written again is the same.
    EXPECT_EQ(received->orderedAlarms().size(), 2);
    // Written while New York is pinned; DT still matches because timed fields are in UTC.
    const QJsonObject again = QJsonDocument::fromJson(transformer.noteMetaDataFromTask(received).toUtf8()).object();
    for (const char *key : {"DT", "A", "P", "C", "D", "COLOR", "CK", "S", "AC", "U", "B", "L", "G", "R", "RT"})
        EXPECT_EQ(again.value(QLatin1StringView(key)), json.value(QLatin1StringView(key))) << key;
}

TEST_F(GoogleTaskMetaDataBlockTest, DateOnlyStartIsTheLocalDay)
{
    KMCalTask *sent = newTask();
    sent->setStartDateIncludesTime(false);
    // Half past midnight in Paris is 22:30 UTC on 6 May, so the expected 2024:5:7 can only come
    // from the local day.
    sent->setStartDate(Date(local(2024, 5, 7, 0, 30)));
    const QString block = transformer.noteMetaDataFromTask(sent);
    const QJsonObject json = QJsonDocument::fromJson(block.toUtf8()).object();
    EXPECT_EQ(json.value(u"ST").toString(), u"2024:5:7");
    // Absent values take three forms: a missing due date is the letter N, a missing rule is an
    // empty string in R, and its type RT is left out.
    EXPECT_EQ(json.value(u"DT").toString(), u"N");
    EXPECT_EQ(json.value(u"R").toString(), u"");
    EXPECT_FALSE(json.contains(u"RT"));
    EXPECT_FALSE(json.contains(u"S"));
    KMCalTask *received = newTask();
    transformer.populateTaskFromNoteMetaData(received, block);
    EXPECT_FALSE(received->startDateIncludesTime());
    // The three-part form does not carry the 00:30, so reading it gives midnight of that day.
    EXPECT_EQ(received->startDate()->seconds(), local(2024, 5, 7));
}

TEST_F(GoogleTaskMetaDataBlockTest, SingleKeysApplyByTheirOwnRules)
{
    KMCalTask *task = newTask();
    task->setDueDateIncludesTime(false);
    task->setDueDate(Date(local(2024, 6, 3)));
    task->setPriority(5);
    // Stays 20 to the end: the first three blocks do not carry C, and the last one comes after
    // completion.
    task->setPercentComplete(20);
    addAlarm(task, -300.0, std::nullopt);
    km::ostore::ManagedObject *full = addLocation(task, QStringLiteral("Office"), QStringLiteral("desk"));
    km::ostore::ManagedObject *bare = addLocation(task, QStringLiteral("Park"), QVariant());

    // Not JSON: only the priority changes (to 0).
    transformer.populateTaskFromNoteMetaData(task, QStringLiteral("{not json"));
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->percentComplete(), 20);
    EXPECT_EQ(task->orderedAlarms().size(), 1);

    // Two-part due time: that local time on the due day.
    transformer.populateTaskFromNoteMetaData(task, QStringLiteral(R"({"DT":"9:30","P":"7","ST":"1:2"})"));
    // 9:30 has no date, so it is laid on 3 June, the due day already stored, and the task changes
    // from date-only to timed.
    EXPECT_EQ(task->dueDate()->seconds(), local(2024, 6, 3, 9, 30));
    EXPECT_TRUE(task->dueDateIncludesTime());
    EXPECT_EQ(task->priority(), 7);
    // 1:2 has no date either, and with no start day to put it on the start stays unset.
    EXPECT_FALSE(task->startDate());

    // Tags with blanks; a bad colour is black; "R" alone makes no alarm; the full location stays,
    // the one without a description is made again.
    transformer.populateTaskFromNoteMetaData(task, QStringLiteral(
        R"({"B":"Home , Work","COLOR":"zz","G":["R"],"L":[{"title":"Office","description":"desk","lat":48.5,"lon":2.25},{"title":"Park","lat":48.5,"lon":2.25}]})"));
    EXPECT_EQ(KMTag::tagsAsString(task->tags()), u"Home,Work");
    EXPECT_EQ(task->itemColor()->hexStringFromColor(), u"#000000");
    // A G list replaces the alarms even when nothing in it makes one: the alarm set up at the
    // start is gone and no new one appears.
    EXPECT_TRUE(task->orderedAlarms().isEmpty());
    EXPECT_EQ(titles(task->toMany(u"locations")), (QStringList{QStringLiteral("Office"), QStringLiteral("Park")}));
    EXPECT_TRUE(task->toMany(u"locations").contains(ObjectRef<>(full)));
    // Same title, different object: the Park listed above is a new location that took this one's
    // place.
    EXPECT_FALSE(task->toMany(u"locations").contains(ObjectRef<>(bare)));

    // Empty values clear; "C" leaves a completed task's percentage alone.
    task->setCompletedTime(local(2024, 6, 4));
    transformer.populateTaskFromNoteMetaData(task, QStringLiteral(R"({"B":"","COLOR":"","L":[],"C":50,"D":"x"})"));
    EXPECT_TRUE(task->tags().isEmpty());
    // An empty colour removes the colour, while the unreadable one above became black.
    EXPECT_FALSE(task->itemColor());
    EXPECT_TRUE(titles(task->toMany(u"locations")).isEmpty());
    EXPECT_EQ(task->percentComplete(), 20);
    EXPECT_EQ(task->icon(), u"x");
}

} // namespace

} // namespace google_task_meta_data_block_test
