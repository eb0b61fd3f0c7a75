// Tasks both ways through the real record lookups of a Toodledo account: golden outgoing
// dictionaries, the subtask gate and parent rule, alarms and "remind", the incoming edge cases and
// outgoing -> incoming into a fresh store.
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "support/FakeSyncAccount.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"
#include "sync/toodledo/ToodledoObjectTransformer.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace toodledo_task_test {

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using km::toodledo::ToodledoObjectTransformer;

namespace {

// One recorded logSyncAlert call. The text arguments are dropped, because the tests check only the
// code and whether the alert was terminal.
struct Alert {
    qint64 code;
    bool terminal;
};

// Scripted host for the transformer. Its public fields are the answers the transformer gets, so a
// test can change level, alarms or marker between two calls on the same transformer, and what the
// transformer reports back is kept in alerts and orphans.
class TaskHost : public km::toodledo::ToodledoTransformerHost {
public:
    ManagedObject *account = nullptr;
    int level = 1;
    bool alarms = true;
    // Identifies the running sync operation. The transformer writes it into the syncToken of a
    // held-back subtask, as "pendingParentID:op-1", so a changed value here plays the part of a
    // new operation.
    QString marker = QStringLiteral("op-1");
    QList<Alert> alerts;
    // Keyed by the uid of the parent that has not arrived, with the uids of the waiting subtasks
    // as the value. It is handed out by reference, so the transformer fills this very map.
    QMap<QString, QStringList> orphans;
    // Gives the same account for whatever store is asked about, so account must be set before the
    // transformer is used; it starts as null.
    ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return account; }
    void logSyncAlert(const QString &, const QString &, const QString &, qint64 code, bool terminal,
                      KMCalCalendarStore *) override
    {
        alerts.append({code, terminal});
    }
    int subscriptionLevel() const override { return level; }
    bool syncAlarms() const override { return alarms; }
    QString pendingParentMarker() const override { return marker; }
    QMap<QString, QStringList> &orphanTasks() override { return orphans; }
};

// Fixture with one account, its default task calendar and one transformer. Tests build tasks with
// newTask, which also creates the sync record that out needs, then inspect the dictionary, the
// record or the host.
class ToodledoTaskTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since context() takes its object context from the store.
        StoreTest::SetUp();
        account = context()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountToodledo"));
        calendar = context()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        // Incoming tasks need this calendar. NoTaskCalendarIsTerminal clears it again and gets a
        // null result with alert 6006.
        account->setToOne(u"defaultTaskCalendar", calendar.get());
        host.account = account.get();
    }
    km::ostore::Context *context() { return store()->managedObjectContext(); }
    // Creates a task together with its record in the account, marked as needing sync. Without a
    // uid the record stays as for a task that was never sent: its dictionary has no "id", and its
    // subtasks are held back. The returned plain pointer relies on the reference kept in tasks.
    KMCalTask *newTask(const QString &title, const QString &uid = {})
    {
        tasks.append(context()->insertAs<KMCalTask>(QStringLiteral("KMCalTask")));
        KMCalTask *task = tasks.last().get();
        task->setTitle(title);
        records.append(account->addSyncInfoForObjectNeedsSync(task, 1));
        if (!uid.isEmpty())
            records.last()->setValue(u"uid", uid);
        return task;
    }
    // Looks only in the fixture's account. A task that came in through another account has its
    // record there, so RoundTripThroughAFreshStore does that lookup itself.
    ManagedObject *recordOf(const KMCalTask *task) { return KMCalCalendarStore::syncInfoForItemWithAccount(task, account.get()); }
    // The trigger is in seconds and goes out unchanged as "offset" in the meta text, while
    // "remind" has it in whole minutes. Action 0 is the on-screen kind, the one "remind" is taken
    // from. The link is set from the alarm's side, and kept holds a reference beyond this
    // function.
    KMCalAlarm *addAlarm(KMCalTask *task, double relative, qint64 sequence, qint64 action)
    {
        auto alarm = context()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        alarm->setRelativeTrigger(relative);
        alarm->setValue(u"sequence", sequence);
        alarm->setValue(u"action", action);
        alarm->setToOne(u"task", task);
        kept.append(alarm);
        return alarm.get();
    }
    // The transformer starts from the sync record, not from the task, so the task must have come
    // from newTask or already have a record in this account.
    QJsonObject out(KMCalTask *task) { return transformer.transformOutgoingTask(recordOf(task), store()); }
    // "meta" is a string that itself contains JSON, so it needs a second parse. A missing or
    // unreadable meta gives an empty object, in which contains() is false for every key.
    static QJsonObject metaOf(const QJsonObject &dict)
    {
        return QJsonDocument::fromJson(dict.value(QLatin1String("meta")).toString().toUtf8()).object();
    }
    // Malformed text gives an empty object instead of an error, so a typing slip in a literal
    // shows up as failed expectations further on.
    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

    // The expected timestamps depend on this zone: one hour ahead of GMT until 31 March 2024, two
    // hours after the change. As a member it is in force before SetUp and the test body run.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    ObjectRef<km::test::FakeSyncAccount> account;
    ObjectRef<KMCalCalendar> calendar;
    QList<ObjectRef<KMCalTask>> tasks;
    QList<ObjectRef<KMAbstractSyncInfo>> records;
    QList<ObjectRef<>> kept;
    // Declared before the transformer, which keeps working with its address; members are destroyed
    // in reverse order, so the host also outlives it.
    TaskHost host;
    ToodledoObjectTransformer transformer{&host};
};

TEST_F(ToodledoTaskTest, GoldenOutgoingDictionary)
{
    KMCalTask *task = newTask(QStringLiteral("Buy milk"), QStringLiteral("42"));
    // Due 31 March 2024 (clocks change at 02:00 that day) without time; start 30 March 09:30 local.
    task->setDueDateIncludesTime(false);
    // 1711843200 is 31 March 00:00 GMT, and adjustedFromGMT gives the same clock reading in local
    // time. A due date without time goes out as noon GMT of its day: 1711843200 + 43200 =
    // 1711886400, the "duedate" expected below.
    task->setDueDate(km::adjustedFromGMT(Date::fromUnixTime(1711843200))); // local midnight
    task->setStartDateIncludesTime(true);
    // 1711791000 is 30 March 09:30 GMT, here turned into 09:30 local. With a time included the
    // clock reading is sent as if it were GMT, so the same number returns in both "startdate" and
    // "starttime".
    task->setStartDate(km::adjustedFromGMT(Date::fromUnixTime(1711791000)));
    task->setPriority(5);
    task->setFlagged(true);
    task->setAction(2);
    task->setNotes(QStringLiteral("two\nlines"));
    task->setToMany(u"tags", {ObjectRef<>(KMTag::tagNamed(QStringLiteral("a"), true, store())),
                              ObjectRef<>(KMTag::tagNamed(QStringLiteral("b"), true, store()))});
    // Of the two on-screen alarms, the one with sequence 1 supplies "remind": 900 / 60 = 15. This
    // alarm was added first but has sequence 3, and would have given 10.
    addAlarm(task, 600, 3, 0);
    addAlarm(task, 900, 1, 0);
    addAlarm(task, 60, 0, 1); // not on-screen: never the remind alarm
    task->setValue(u"icon", QStringLiteral("\u2605"));
    task->setValue(u"itemColor", QVariant::fromValue(km::Color::colorWithKMHexString(QStringLiteral("#FF8000"))));
    task->setSensitivity(2);

    const QJsonObject dict = out(task);
    QJsonObject meta = metaOf(dict);
    QJsonObject withoutMeta = dict;
    // The meta text holds the alarms, whose order is not fixed, so it is checked apart. The rest
    // can be compared as one string because QJsonObject writes its keys in sorted order.
    withoutMeta.remove(QLatin1String("meta"));
    EXPECT_EQ(QJsonDocument(withoutMeta).toJson(QJsonDocument::Compact).toStdString(),
              R"({"completed":0,"context":0,"duedate":1711886400,"duetime":0,"folder":0,"id":"42","note":"two\nlines",)"
              R"("parent":0,"priority":2,"remind":15,"repeat":"","star":1,"startdate":1711791000,"starttime":1711791000,)"
              R"("status":2,"tag":"a,b","title":"Buy milk"})");
    // Alarms in the task's set order; compare them sorted by "seq".
    QJsonArray alarms = meta.take(QLatin1String("alarms")).toArray();
    QList<QJsonObject> sorted;
    for (const auto &a : alarms)
        sorted.append(a.toObject());
    std::sort(sorted.begin(), sorted.end(), [](const QJsonObject &x, const QJsonObject &y) {
        return x.value(QLatin1String("seq")).toInt() < y.value(QLatin1String("seq")).toInt();
    });
    // An assertion rather than an expectation, since the next lines index three entries.
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(QJsonDocument(sorted[0]).toJson(QJsonDocument::Compact), R"({"action":1,"offset":60,"seq":0})");
    EXPECT_EQ(QJsonDocument(sorted[1]).toJson(QJsonDocument::Compact), R"({"action":0,"offset":900,"seq":1})");
    EXPECT_EQ(QJsonDocument(sorted[2]).toJson(QJsonDocument::Compact), R"({"action":0,"offset":600,"seq":3})");
    // A missing "seq" would read as 0, so the comparison below proves something only if the task's
    // own sequence is not 0.
    ASSERT_NE(task->sequence(), 0);
    // The sequence is not a fixed number here, so it is taken out of meta before the remaining
    // keys are compared with literal text.
    EXPECT_EQ(meta.take(QLatin1String("seq")).toDouble(), double(task->sequence()));
    EXPECT_EQ(QJsonDocument(meta).toJson(QJsonDocument::Compact).toStdString(),
              R"({"color":"#FF8000","icon":"xE2x98x85","sensitivity":2,"type":0})");

    // The meta text is compact JSON that an independent reader takes.
    const km::test::PeerResult python = km::test::spawnPeer(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import json,sys; d=json.loads(sys.argv[1]); print(d['icon'], len(d['alarms']))"),
         dict.value(QLatin1String("meta")).toString()});
    ASSERT_TRUE(python.finished) << python.err.toStdString();
    EXPECT_EQ(python.out.trimmed(), "xE2x98x85 3") << python.err.toStdString();
    // Holds because none of this task's meta values contains a space; a value with one would fail
    // the check even though the JSON is compact.
    EXPECT_FALSE(dict.value(QLatin1String("meta")).toString().contains(QLatin1Char(' ')));
}

// The service keeps 250 characters of "tag" and 1024 bytes of "meta": whole tags that fit go, and
// a meta text over the bound leaves out alarms from the last until it fits (with room for the
// send's client reference); what fits is unchanged.
TEST_F(ToodledoTaskTest, TagAndMetaStayWithinTheServicesBounds)
{
    KMCalTask *task = newTask(QStringLiteral("Busy"), QStringLiteral("7"));
    QList<ObjectRef<>> tags;
    QStringList titles;
    for (int i = 0; i < 30; ++i) {
        // The number is padded to two digits so that all titles have equal length. All 30 joined
        // would take 30 * 13 + 29 = 419 characters.
        titles << QStringLiteral("tag-number-%1").arg(i, 2, 10, QLatin1Char('0')); // 13 characters each
        tags.append(ObjectRef<>(KMTag::tagNamed(titles.last(), true, store())));
    }
    task->setToMany(u"tags", tags);
    // The shortest entry, {"action":0,"offset":-60,"seq":0}, is 33 bytes, so 40 of them need at
    // least 1320 and cannot fit in 1024.
    for (int i = 0; i < 40; ++i)
        addAlarm(task, -60.0 * (i + 1), i, 0);
    const QJsonObject dict = out(task);
    const QString tag = dict.value(QLatin1String("tag")).toString();
    EXPECT_LE(tag.size(), ToodledoObjectTransformer::kMaxTagLength);
    // An eighteenth tag would make 18 * 13 + 17 = 251, one character over the bound of 250.
    EXPECT_EQ(tag.split(u',').size(), 17) << tag.toStdString(); // 17 * 13 + 16 commas = 237
    // Comparing with the full titles catches a tag cut in the middle. Which 17 tags are kept is
    // left open.
    for (const QString &t : tag.split(u','))
        EXPECT_TRUE(titles.contains(t)) << t.toStdString();
    const QByteArray meta = dict.value(QLatin1String("meta")).toString().toUtf8();
    // Counted in UTF-8 bytes, not in characters, and against the bound less the room held back for
    // the client reference.
    EXPECT_LE(meta.size(), ToodledoObjectTransformer::kMaxMetaBytes - ToodledoObjectTransformer::kMetaReferenceRoom);
    const QJsonObject parsed = QJsonDocument::fromJson(meta).object();
    EXPECT_FALSE(parsed.isEmpty()) << "still one JSON object";
    EXPECT_GT(parsed.value(QLatin1String("alarms")).toArray().size(), 0);
    // Together with the line before, this shows that some alarms were dropped and some kept; the
    // "type" key then shows that the other meta data stayed.
    EXPECT_LT(parsed.value(QLatin1String("alarms")).toArray().size(), 40);
    EXPECT_TRUE(parsed.contains(QLatin1String("type")));

    // Within the bounds nothing is left out.
    KMCalTask *small = newTask(QStringLiteral("Small"), QStringLiteral("8"));
    small->setToMany(u"tags", {tags[0], tags[1]});
    addAlarm(small, -60, 0, 0);
    const QJsonObject smallDict = out(small);
    EXPECT_EQ(smallDict.value(QLatin1String("tag")).toString(), titles[0] + u',' + titles[1]);
    EXPECT_EQ(metaOf(smallDict).value(QLatin1String("alarms")).toArray().size(), 1);
}

TEST_F(ToodledoTaskTest, PrioritiesDatesAndAlarmSyncOff)
{
    // Neither title nor uid: the title goes out as "Untitled" and the dictionary has no "id".
    KMCalTask *task = newTask(QString());
    // Priorities are mapped, not copied: 7 goes out as 0, and the 0 set later goes out as -1. The
    // golden dictionary has 5 going out as 2.
    task->setPriority(7);
    task->setDueDateIncludesTime(true);
    // 29 March 18:45 local. As the time is included, "duedate" and "duetime" both have the full
    // value.
    task->setDueDate(km::adjustedFromGMT(Date::fromUnixTime(1711737900)));
    task->setStartDateIncludesTime(false);
    // A start date without time stays at 00:00 GMT of its day, unlike a due date, which is moved
    // to noon. Treating both alike would break one of the two expectations.
    task->setStartDate(km::adjustedFromGMT(Date::fromUnixTime(1711670400))); // local midnight 29 March
    addAlarm(task, 90, 0, 0);
    // The task still has its alarm; the switch alone makes "remind" 0 and the meta list empty.
    host.alarms = false;
    QJsonObject dict = out(task);
    EXPECT_EQ(dict.value(QLatin1String("title")).toString(), u"Untitled");
    EXPECT_EQ(dict.value(QLatin1String("priority")).toInt(), 0);
    EXPECT_EQ(dict.value(QLatin1String("duedate")).toDouble(), 1711737900.0);
    EXPECT_EQ(dict.value(QLatin1String("duetime")).toDouble(), 1711737900.0);
    EXPECT_EQ(dict.value(QLatin1String("startdate")).toDouble(), 1711670400.0); // 00:00 GMT, not noon
    EXPECT_EQ(dict.value(QLatin1String("remind")).toDouble(), 0.0);
    EXPECT_EQ(metaOf(dict).value(QLatin1String("alarms")).toArray(), QJsonArray());
    EXPECT_FALSE(dict.contains(QLatin1String("id")));

    task->setPriority(0);
    host.alarms = true;
    dict = out(task);
    EXPECT_EQ(dict.value(QLatin1String("priority")).toInt(), -1);
    EXPECT_EQ(dict.value(QLatin1String("remind")).toDouble(), 1.0); // 90 s: the fraction dropped
}

TEST_F(ToodledoTaskTest, SubtaskGateAcrossOperations)
{
    KMCalTask *parent = newTask(QStringLiteral("P"));
    KMCalTask *child = newTask(QStringLiteral("C"));
    // The parent has no uid, so there is no id the child could name as its parent. The child is
    // held back, which the caller sees as an empty dictionary.
    child->setParentTask(parent);
    ManagedObject *record = recordOf(child);
    EXPECT_TRUE(out(child).isEmpty());
    EXPECT_EQ(record->value(u"syncToken").toString(), u"pendingParentID:op-1");
    EXPECT_TRUE(host.alerts.isEmpty());
    // A new operation skips quietly once more.
    host.marker = QStringLiteral("op-2");
    // The stored token still ends in op-1, which does not match op-2, so this counts as the first
    // skip of the new operation. The next call finds its own marker and raises the alert.
    EXPECT_TRUE(out(child).isEmpty());
    EXPECT_TRUE(host.alerts.isEmpty());
    // The second skip in one operation: alert 6009, needsSync NO, marker cleared.
    EXPECT_TRUE(out(child).isEmpty());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].code, 6009);
    EXPECT_FALSE(host.alerts[0].terminal);
    // Clearing the flag takes the child out of the pending work, and the empty token lets a later
    // attempt start afresh.
    EXPECT_FALSE(record->value(u"needsSync").toBool());
    EXPECT_TRUE(record->value(u"syncToken").toString().isEmpty());
}

TEST_F(ToodledoTaskTest, ParentRuleBySubscriptionLevel)
{
    KMCalTask *top = newTask(QStringLiteral("T"), QStringLiteral("100"));
    KMCalTask *child = newTask(QStringLiteral("C"), QStringLiteral("200"));
    KMCalTask *grandchild = newTask(QStringLiteral("G"), QStringLiteral("300"));
    child->setParentTask(top);
    grandchild->setParentTask(child);
    struct Case {
        int level;
        const char *task;
        // An empty optional means the key must be absent, while 0 means it must be present with
        // the value 0. The two are checked separately below.
        std::optional<double> field, meta;
    };
    // At level 0 the parent id goes into meta for all three depths. At levels 1 and -1 the
    // "parent" field has it for a top task (0) and its direct child (100), and a grandchild falls
    // back to meta (200), as the field is not used for deeper nesting.
    const Case cases[] = {
        {0, "T", std::nullopt, 0}, {0, "C", std::nullopt, 100}, {0, "G", std::nullopt, 200},
        {1, "T", 0, std::nullopt}, {1, "C", 100, std::nullopt}, {1, "G", std::nullopt, 200},
        {-1, "T", 0, std::nullopt}, {-1, "C", 100, std::nullopt}, {-1, "G", std::nullopt, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + c.task);
        host.level = c.level;
        KMCalTask *task = *c.task == 'T' ? top : *c.task == 'C' ? child : grandchild;
        const QJsonObject dict = out(task);
        const QJsonObject meta = metaOf(dict);
        EXPECT_EQ(dict.contains(QLatin1String("parent")), c.field.has_value());
        if (c.field) {
            EXPECT_EQ(dict.value(QLatin1String("parent")).toDouble(), *c.field);
        }
        EXPECT_EQ(meta.contains(QLatin1String("parent")), c.meta.has_value());
        if (c.meta) {
            EXPECT_EQ(meta.value(QLatin1String("parent")).toDouble(), *c.meta);
        }
    }
    // Repeating with the parent: "PARENT" above level 0, else the meta flag (-1 as 0).
    grandchild->setRecurrenceType(3);
    // Level -1 sides with 0 here, although in the table above it behaves like 1. The two rules
    // must therefore not share one level test.
    for (const auto &[level, parentText] : {std::pair{1, true}, std::pair{0, false}, std::pair{-1, false}}) {
        host.level = level;
        const QJsonObject dict = out(grandchild);
        EXPECT_EQ(dict.value(QLatin1String("repeat")).toString() == u"PARENT", parentText) << level;
        EXPECT_EQ(metaOf(dict).contains(QLatin1String("repeatWithParent")), !parentText) << level;
    }
}

TEST_F(ToodledoTaskTest, IncomingEdgeCases)
{
    // Numbers arrive both as JSON numbers and as strings ("startdate", "status", "star"), and both
    // forms must be read. The tag text has a space and a repeated tag, which come out as "a,b".
    KMCalTask *task = transformer.transformIncomingTask(
        json(R"({"id":"7","title":"T","modified":1281990824,"duedate":1711886400,"startdate":"1711886400",
                 "duetime":0,"tag":"a, b,a","status":"5","star":"1","repeat":"FREQ=DAILY;FASTFORWARD;FROMCOMP","remind":30})"),
        store());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->priority(), 15); // no "priority": Low
    EXPECT_FALSE(task->dueDateIncludesTime());
    // 31 March, whose clocks change before noon: still local midnight of that day.
    EXPECT_EQ(km::dayOfMonth(*task->dueDate()), 31);
    EXPECT_EQ(task->startDate(), km::beginningOfDay(km::adjustedFromGMT(Date::fromUnixTime(1711886400))));
    EXPECT_EQ(km::dayOfMonth(*task->startDate()), 31);
    EXPECT_EQ(KMTag::tagsAsString(task->tags()), u"a,b");
    EXPECT_EQ(task->action(), 5);
    EXPECT_TRUE(task->flagged());
    EXPECT_EQ(task->recurrenceType(), 1);
    ASSERT_TRUE(task->recurrenceRule());
    EXPECT_EQ(recordOf(task)->value(u"xProperties").toMap().value(QStringLiteral("fastForward")).toInt(), 1);
    ASSERT_EQ(task->toMany(u"alarms").size(), 1);
    const auto *alarm = dynamic_cast<const KMCalAlarm *>(task->toMany(u"alarms").first().get());
    // "remind" is in minutes: 30 * 60 = 1800 seconds, positive as in the outgoing direction.
    EXPECT_EQ(alarm->relativeTrigger(), 1800.0);
    EXPECT_EQ(alarm->value(u"sequence").toLongLong(), 0);
    // A task just fetched must not be marked as changed, or it would be sent straight back.
    EXPECT_FALSE(recordOf(task)->value(u"needsSync").toBool());

    // Same "modified" as the record's lastModified: skipped.
    recordOf(task)->setValue(u"lastModified", QVariant::fromValue(Date::fromUnixTime(1281990824)));
    EXPECT_EQ(transformer.transformIncomingTask(json(R"({"id":7,"title":"X","modified":1281990824})"), store()), nullptr);
    EXPECT_EQ(task->title(), u"T");

    // A repeat text that could smuggle other lines in gives no rule. A locally completed task
    // fetched with "completed" absent but meta "completed": no completion date, percent 100.
    task->setCompletedTime(Date::fromUnixTime(1711800000).seconds());
    // The later "modified" gets past the skip above. There is no "duedate" this time: "duetime"
    // alone must supply both the day and the time.
    task = transformer.transformIncomingTask(
        json(R"({"id":7,"title":"T","modified":2000000000,"priority":-1,"repeat":"FREQ=DAILY\nATTACH:x","note":"",
                 "meta":"{\"seq\":0,\"alarms\":[{\"offset\":-300,\"seq\":0,\"sound\":\"../../x\",\"email\":\"a@b@c\"},{\"seq\":1}],\"completed\":1711886400}",
                 "duetime":1711737900})"),
        store());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->recurrenceRule(), nullptr);
    EXPECT_TRUE(task->dueDateIncludesTime());
    EXPECT_EQ(task->dueDate(), km::adjustedFromGMT(Date::fromUnixTime(1711737900)));
    ASSERT_EQ(task->toMany(u"alarms").size(), 1); // the entry without a trigger is skipped
    alarm = dynamic_cast<const KMCalAlarm *>(task->toMany(u"alarms").first().get());
    // Sequences from meta are read back raised by 2, so the 0 sent becomes 2.
    EXPECT_EQ(alarm->value(u"sequence").toLongLong(), 2);
    // A sound name with a path in it and an address with two @ signs are dropped, but the alarm
    // itself is kept.
    EXPECT_TRUE(alarm->value(u"sound").toString().isEmpty());
    EXPECT_TRUE(alarm->value(u"email").toString().isEmpty());
    // A completion time at or beyond the distant future stands for not completed, so the local
    // completion time set above has been replaced.
    EXPECT_GE(task->completedTime(), Date::kDistantFuture);
    EXPECT_EQ(task->percentComplete(), 100);

    // Alarm sync off: alarms stay.
    host.alarms = false;
    ASSERT_TRUE(task);
    // "modified" is one higher than last time so that the task is processed; "remind" must then
    // neither add an alarm nor replace the existing one.
    task = transformer.transformIncomingTask(json(R"({"id":7,"title":"T","modified":2000000001,"remind":60,"duetime":1711737900})"), store());
    EXPECT_EQ(task->toMany(u"alarms").size(), 1);

    // "PARENT": type 3, no rule; a subtask before its parent goes to the orphan map with its order.
    KMCalTask *sub = transformer.transformIncomingTask(
        json(R"({"id":8,"title":"S","modified":1281990824,"repeat":"PARENT","parent":"999","order":4})"), store());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->recurrenceType(), 3);
    EXPECT_EQ(sub->recurrenceRule(), nullptr);
    EXPECT_EQ(host.orphans.value(QStringLiteral("999")), QStringList{QStringLiteral("8")});
    // With no "seq" from a meta text, the sequence is taken from "order".
    EXPECT_EQ(sub->sequence(), 4);
}

// Task and parent ids count only as 1 to 18 digits; any other id is none (longer ones would lose
// digits as a JSON double when sent back).
TEST_F(ToodledoTaskTest, IncomingIdsAreOneToEighteenDigits)
{
    const struct {
        const char *id;
        QString uid; // the record's uid, empty for none
    } cases[] = {
        {"42", QStringLiteral("42")},
        {"\"123456789012345678\"", QStringLiteral("123456789012345678")},
        {"\"1234567890123456789\"", {}},
        {"1e20", {}},
        {"\"12a\"", {}},
        {"\"-5\"", {}},
        {"4.5", {}},
        {"\"0\"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The id is pasted in as raw JSON, so the quotes in the table decide whether it arrives as
        // a number or as a string.
        const QByteArray text = QByteArray(R"({"title":"T","modified":1281990824,"id":)") + c.id + R"(,"parent":)" + c.id
                                + R"(,"folder":)" + c.id + "}";
        // The map is shared by all cases, and the size check below needs it empty at the start of
        // each.
        host.orphans.clear();
        KMCalTask *task = transformer.transformIncomingTask(QJsonDocument::fromJson(text).object(), store());
        // An id that does not count does not reject the task: it is still created, with a record
        // whose uid is empty.
        ASSERT_TRUE(task);
        EXPECT_EQ(recordOf(task)->value(u"uid").toString(), c.uid);
        // A parent not fetched yet is an orphan only under an id that counts.
        EXPECT_EQ(host.orphans.contains(c.uid), !c.uid.isEmpty());
        EXPECT_EQ(host.orphans.size(), c.uid.isEmpty() ? 0 : 1);
    }
}

TEST_F(ToodledoTaskTest, NoTaskCalendarIsTerminal)
{
    account->setToOne(u"defaultTaskCalendar", nullptr);
    EXPECT_EQ(transformer.transformIncomingTask(json(R"({"id":1,"title":"x"})"), store()), nullptr);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].code, 6006);
    // Without a calendar no incoming task can be placed, hence terminal. The subtask alert 6009 is
    // not, as it concerns a single task.
    EXPECT_TRUE(host.alerts[0].terminal);
}

// Outgoing -> incoming into a fresh store gives the same task, for every meta key.
TEST_F(ToodledoTaskTest, RoundTripThroughAFreshStore)
{
    // The parent needs a uid, or the subtask gate would return an empty dictionary for the task.
    KMCalTask *parent = newTask(QStringLiteral("P"), QStringLiteral("500"));
    KMCalTask *task = newTask(QStringLiteral("Round"), QStringLiteral("501"));
    task->setParentTask(parent);
    addAlarm(task, 600, 3, 0);
    auto location = context()->insertAs<KMLocation>(QStringLiteral("KMLocation"));
    location->setValue(u"title", QStringLiteral("Office"));
    location->setValue(u"locationDescription", QStringLiteral("1 Main St"));
    location->setValue(u"latitude", 48.85);
    location->setValue(u"longitude", 2.35);
    location->setToOne(u"task", task);
    task->setValue(u"icon", QStringLiteral("\u2605"));
    task->setValue(u"itemColor", QVariant::fromValue(km::Color::colorWithKMHexString(QStringLiteral("#336699"))));
    task->setSensitivity(3);
    task->setType(2);
    task->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("B3"))));
    task->setPercentComplete(40);
    task->setDueDateIncludesTime(false);
    task->setDueDate(km::adjustedFromGMT(Date::fromUnixTime(1711843200)));
    task->setRecurrenceType(1);
    recordOf(task)->setValue(u"xProperties", QVariantMap{{QStringLiteral("fastForward"), 1}});
    // A daily rule through the incoming parser, then out again.
    KMCalTask *ruled = transformer.transformIncomingTask(json(R"({"id":"600","title":"R","modified":1,"repeat":"FREQ=DAILY"})"), store());
    ASSERT_TRUE(ruled && ruled->recurrenceRule());
    task->setRecurrenceRuleFixRule(ruled->recurrenceRule(), false);

    // The level decides where the parent id travels: in meta at 0, in the "parent" field at -1 and
    // 1. Running all three covers both ways of reading it back.
    for (int level : {-1, 0, 1}) {
        SCOPED_TRACE(level);
        host.level = level;
        QJsonObject dict = out(task);
        ASSERT_FALSE(dict.isEmpty());
        // Both words follow the rule itself. IncomingEdgeCases has them in the opposite order, so
        // the reader must not depend on it.
        EXPECT_TRUE(dict.value(QLatin1String("repeat")).toString().endsWith(QLatin1String(";FROMCOMP;FASTFORWARD")));
        // The outgoing dictionary has no "modified", so it is added here as a fetched task would
        // have it.
        dict.insert(QLatin1String("modified"), 2000000000);

        // Another account of the store (no records of these tasks): the parent arrives first.
        TaskHost freshHost;
        freshHost.level = level;
        // Records are looked up per account, so ids 500 and 501 are unknown to this one and new
        // tasks are created, although the originals are in the same store.
        auto freshAccount = context()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountToodledo"));
        freshAccount->setToOne(u"defaultTaskCalendar", calendar.get());
        freshHost.account = freshAccount.get();
        ToodledoObjectTransformer freshTransformer(&freshHost);
        // Were the parent to come second, the task would go to the orphan map and the parentTask
        // check below would fail.
        ASSERT_TRUE(freshTransformer.transformIncomingTask(json(R"({"id":"500","title":"P","modified":1})"), store()));
        KMCalTask *copy = freshTransformer.transformIncomingTask(dict, store());
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, task);
        EXPECT_EQ(copy->title(), u"Round");
        ASSERT_TRUE(copy->parentTask());
        EXPECT_EQ(copy->parentTask()->title(), u"P");
        EXPECT_EQ(copy->icon(), u"\u2605");
        EXPECT_EQ(copy->itemColor()->hexStringFromColor(), u"#336699");
        EXPECT_EQ(copy->sensitivity(), 3);
        EXPECT_EQ(copy->type(), 2);
        EXPECT_EQ(KMCalFCPriority::fromValue(copy->value(u"FCPriority"))->descriptionWithPriority(), u"B3");
        EXPECT_EQ(copy->percentComplete(), 40);
        // Local midnight of 31 March goes out as noon GMT and must come back as the same local
        // midnight, across the clock change.
        EXPECT_EQ(copy->dueDate(), task->dueDate());
        EXPECT_EQ(copy->recurrenceType(), 1);
        ASSERT_TRUE(copy->recurrenceRule());
        EXPECT_EQ(KMCalCalendarStore::syncInfoForItemWithAccount(copy, freshAccount.get())
                      ->value(u"xProperties").toMap().value(QStringLiteral("fastForward")).toInt(), 1);
        ASSERT_EQ(copy->toMany(u"locations").size(), 1);
        const ManagedObject *l = copy->toMany(u"locations").first().get();
        EXPECT_EQ(l->value(u"title").toString(), u"Office");
        EXPECT_EQ(l->value(u"locationDescription").toString(), u"1 Main St");
        EXPECT_EQ(l->value(u"latitude").toDouble(), 48.85);
        // The dictionary describes this alarm twice, in meta and as "remind" 10. One alarm here
        // means that "remind" did not add a second.
        ASSERT_EQ(copy->toMany(u"alarms").size(), 1);
        const auto *a = dynamic_cast<const KMCalAlarm *>(copy->toMany(u"alarms").first().get());
        EXPECT_EQ(a->relativeTrigger(), 600.0);
        EXPECT_EQ(a->value(u"sequence").toLongLong(), 5); // sent 3, read back + 2
    }
}

} // namespace

} // namespace toodledo_task_test
