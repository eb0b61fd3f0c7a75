// Records of calendars, contexts, beacons, tags, folders and tasks one way at a time, the
// recurrence reader and the incoming core's exceptions, on a store with a cloud account.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/TimeZonePin.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace cloud_records_test {

using namespace km::test;
using km::ostore::ManagedObject;
using T = KMOnlineObjectTransformer;
using km::cloudfields::dateOf;
using km::cloudfields::isSet;

namespace {

// Each test gets an operation that is never queued: it only supplies the store, the UID lookups,
// the transformer and the list of refused records. Tests feed JSON records to the transformer
// inside inStore and check the objects they become, or build objects with insert and check the
// record written from them. What is refused shows up in badObjects(), which fills up over the
// whole test, so later checks on it must allow for earlier refusals.
class CloudRecordsTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        op = std::dynamic_pointer_cast<SyncOperationKMOnline>(SyncOperation::createSyncOperationWithAccountDelegateOperationType(
            accountOnMain(), {}, SyncOperation::kFullTwoWay));
        ASSERT_TRUE(op);
    }
    void TearDown() override
    {
        // Lets go of the operation before the base class takes down what it set up, the reverse of
        // the order in SetUp.
        op.reset();
        CloudTest::TearDown();
    }
    // Runs the body in the operation's store with the account's task calendar made.
    void inStore(const std::function<void(KMCalCalendarStore *, KMSyncAccount *)> &body, bool withTaskCalendar = true)
    {
        // Guards against a block that is never called: the body's expectations would then not run
        // and the test would pass without checking anything.
        bool ran = false;
        op->performBlockAndWait([&](KMCalCalendarStore *s) {
            ran = true;
            KMSyncAccount *a = op->syncAccountWithStore(s);
            // A second inStore call in the same test finds the calendar already linked and makes
            // no other. The UID registered here is the one outgoing task records carry as "cal".
            if (withTaskCalendar && !a->toOne(u"defaultTaskCalendar")) {
                a->addDefaultTaskCalendar();
                op->setUIDForObjectStore(u"InternalTaskCalendarUID"_qs, a->toOne(u"defaultTaskCalendar"), s);
            }
            body(s, a);
        });
        ASSERT_TRUE(ran);
    }
    // With a null account the object gets no UID, which is how the tests make items the account
    // does not know. Otherwise it takes the given UID or a generated one such as U-1. The result
    // is null if the entity's class is not an O.
    template <typename O>
    O *insert(KMCalCalendarStore *s, const QString &entity, KMSyncAccount *a, const QString &uid = {})
    {
        auto *o = dynamic_cast<O *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, entity));
        if (a)
            op->setUIDForObjectStore(uid.isEmpty() ? QStringLiteral("U-%1").arg(++next) : uid, o, s);
        return o;
    }
    // Replaces any "uid" in the record with a fresh one, so each call stands for a record not seen
    // before and never updates an earlier task. Returns null when the record is refused.
    KMCalTask *incomingTask(KMCalCalendarStore *s, QJsonObject record)
    {
        record.insert(u"uid", QStringLiteral("IN-%1").arg(++next));
        return dynamic_cast<KMCalTask *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            record, u"KMCalTask"_qs, op->transformer()->taskAttributeUpdateBlock(), {}, s));
    }
    std::shared_ptr<SyncOperationKMOnline> op;
    // Shared by insert and incomingTask and raised before use, so no number is given out twice
    // within a test.
    int next = 0;
};

TEST_F(CloudRecordsTest, IncomingTaskRecords)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        ManagedObject *taskCalendar = a->toOne(u"defaultTaskCalendar");
        // This calendar has a UID the account knows, so the redirection checked below is not just
        // the fallback for an unknown calendar.
        ManagedObject *other = insert<ManagedObject>(s, u"KMCalCalendar"_qs, a, u"OTHER"_qs);

        // "complete" 100 without a completion date is not done; with one it is.
        KMCalTask *notDone = incomingTask(s, {{"title", "a"}, {"complete", "100"}, {"cal", "OTHER"}});
        // A failed ASSERT leaves only this lambda; inStore then goes on to its own check.
        ASSERT_TRUE(notDone);
        EXPECT_FALSE(notDone->isCompleted());
        // The 100 from the record is not kept without a completion date; the percentage is 0.
        EXPECT_EQ(notDone->percentComplete(), 0);
        // Another calendar named: the task still lands in the account's task calendar.
        EXPECT_EQ(notDone->calendar(), taskCalendar);
        EXPECT_NE(notDone->calendar(), other);
        // Without "project" the task is in the Inbox; without "dueDateHasTime" it is all-day.
        ASSERT_TRUE(notDone->project());
        EXPECT_TRUE(notDone->project()->isInbox());
        EXPECT_TRUE(notDone->isAllDay());

        KMCalTask *done = incomingTask(s, {{"title", "b"}, {"complete", "40"}, {"compDate", "2024-03-05T10:00:00Z"},
                                           {"note", "one\r\ntwo"}, {"fcPriority", ""}, {"project", "nobody"},
                                           {"url", "http://x.example/a"}});
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->isCompleted());
        // The completion date overrides the 40 in the record.
        EXPECT_EQ(done->percentComplete(), 100);
        EXPECT_EQ(done->notes(), u"one\ntwo"_qs);
        // An empty priority text means no priority.
        EXPECT_FALSE(KMCalFCPriority::fromValue(done->value(u"FCPriority")));
        // A project UID that matches nothing falls back to the Inbox, just like a record without
        // one.
        EXPECT_TRUE(done->project()->isInbox());

        // A due date with a time is read in UTC; without one the day stays the day.
        KMCalTask *timed = incomingTask(s, {{"dueDate", "2024-03-05T10:30:00Z"}, {"dueDateHasTime", "1"},
                                            {"startDate", "2024-03-01T00:00:00Z"}, {"startDateHasTime", "0"},
                                            {"fcPriority", "A2"}, {"recurrence", QJsonObject{{"type", "1"}}}});
        ASSERT_TRUE(timed);
        // Only "dueDateHasTime" decides this: the "0" for the start date does not make the task
        // all-day.
        EXPECT_FALSE(timed->isAllDay());
        EXPECT_EQ(T::dateToJson(timed->value(u"endDateInternal").value<km::Date>()), u"2024-03-05T10:30:00Z"_qs);
        EXPECT_EQ(T::dateToJson(timed->value(u"startDateInternal").value<km::Date>()), u"2024-03-01T00:00:00Z"_qs);
        EXPECT_EQ(KMCalFCPriority::fromValue(timed->value(u"FCPriority"))->priorityString(), u"A2"_qs);
        ASSERT_TRUE(timed->recurrenceRule());
        // The type arrives as the text "1" and is read as a number.
        EXPECT_EQ(timed->recurrenceRule()->recurrenceType(), 1);

        // The written record reads back to the same task.
        const QJsonObject written = op->transformer()->transformOutgoingTask()(timed, a, s);
        // transformOutgoingTask() returns a function, which is then called with the object, the
        // account and the store; the other outgoing transforms work the same way. Flags are
        // written as the texts "1" and "0", not as JSON booleans, so toString() would give an
        // empty text if their type changed.
        EXPECT_EQ(written.value(u"dueDate").toString(), u"2024-03-05T10:30:00Z"_qs);
        EXPECT_EQ(written.value(u"dueDateHasTime").toString(), u"1"_qs);
        EXPECT_EQ(written.value(u"startDateHasTime").toString(), u"0"_qs);
        EXPECT_EQ(written.value(u"fcPriority").toString(), u"A2"_qs);
        EXPECT_EQ(written.value(u"recurrence").toObject().value(u"type").toString(), u"1"_qs);
        EXPECT_EQ(written.value(u"cal").toString(), KMCalCalendarStore::UIDForItemSyncAccount(taskCalendar, a));
    });
}

TEST_F(CloudRecordsTest, ATaskRecordWithoutTaskCalendarLeavesNothing)
{
    inStore(
        [&](KMCalCalendarStore *s, KMSyncAccount *a) {
            // Checks the starting point: the false passed to inStore below keeps it from making
            // the task calendar.
            ASSERT_FALSE(a->toOne(u"defaultTaskCalendar"));
            EXPECT_FALSE(incomingTask(s, {{"uid", "X"}, {"title", "refused"}}));
            // Searches by title because incomingTask has replaced the "X" with a generated UID. An
            // object made before the refusal and left behind would be found here.
            EXPECT_TRUE(ItemContainers::fetch(s, u"KMCalTask"_qs, false, u"title == %@"_qs, {u"refused"_qs}).isEmpty());
        },
        false);
}

TEST_F(CloudRecordsTest, OutgoingTaskProjectAndContainerRecords)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        ManagedObject *calendar = a->toOne(u"defaultTaskCalendar");
        auto *task = insert<KMCalTask>(s, u"KMCalTask"_qs, a);
        task->setCalendar(calendar);
        task->setTitle(u"t"_qs);
        // Stored at 40 percent but with a completion date: the record must say 100, the same rule
        // as for incoming tasks.
        task->setValue(u"percentComplete", qlonglong(40));
        task->setValue(u"completedDate", QVariant::fromValue(km::Date::now()));
        task->setValue(u"url", u"http://a.example/\nnext"_qs);
        // A tag the account does not know gives an empty array.
        task->setToMany(u"tags", {km::ostore::ObjectRef<>(insert<ManagedObject>(s, u"KMTag"_qs, nullptr))});
        const QJsonObject out = op->transformer()->transformOutgoingTask()(task, a, s);
        EXPECT_EQ(out.value(u"complete").toString(), u"100"_qs);
        EXPECT_FALSE(out.value(u"compDate").toString().isEmpty());
        // The line break inside the URL goes out as a space.
        EXPECT_EQ(out.value(u"url").toString(), u"http://a.example/ next"_qs);
        EXPECT_EQ(out.value(u"tags").toArray(), QJsonArray());

        // No calendar UID for the account: nothing to send.
        auto *lost = insert<KMCalTask>(s, u"KMCalTask"_qs, a);
        // The task has its own UID; only its calendar has none. An empty object is the sign that
        // there is nothing to send.
        lost->setCalendar(insert<ManagedObject>(s, u"KMCalCalendar"_qs, nullptr));
        EXPECT_TRUE(op->transformer()->transformOutgoingTask()(lost, a, s).isEmpty());
        // No UID of its own: nothing either.
        EXPECT_TRUE(op->transformer()->transformOutgoingTask()(insert<KMCalTask>(s, u"KMCalTask"_qs, nullptr), a, s).isEmpty());

        auto *project = insert<KMProject>(s, u"KMProject"_qs, a);
        project->setTitle(u"p"_qs);
        // A type of 0 is left out of the record, while the 101 read below is stored as it is.
        project->setValue(u"externalTypeInteger", qlonglong(0));
        EXPECT_FALSE(op->transformer()->transformOutgoingProject()(project, a, s).contains(u"contentType"));
        const QJsonObject folder{{"uid", "F1"}, {"title", "Folder"}, {"compDate", "2024-01-01T00:00:00Z"},
                                 {"contentType", 101}, {"defaultKMTemplate", "TPL-1"}};
        // One entry point serves all incoming records: the entity name and the update block decide
        // what is made and which fields are read.
        auto *in = dynamic_cast<KMProject *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            folder, u"KMProject"_qs, op->transformer()->projectAttributeUpdateBlock(), {}, s));
        ASSERT_TRUE(in);
        // The record has no "complete" member, so the 100 follows from "compDate" alone.
        EXPECT_EQ(in->percentComplete(), 100);
        EXPECT_EQ(in->value(u"externalTypeInteger").toLongLong(), 101);
        // The template not received yet is made as a placeholder with its UID.
        ManagedObject *placeholder = in->toOne(u"defaultKMTemplate");
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(KMCalCalendarStore::UIDForItemSyncAccount(placeholder, a), u"TPL-1"_qs);

        auto *context = insert<ManagedObject>(s, u"KMContext"_qs, a);
        context->setValue(u"title", u"c"_qs);
        context->setValue(u"hidden", false);
        const QJsonObject c = op->transformer()->transformOutgoingContext()(context, a, s);
        // Comparing QJsonValue objects checks the type as well: the flag must be the number 0, and
        // false or "0" would fail.
        EXPECT_EQ(c.value(u"hidden"), QJsonValue(0));
        // Attributes that were never set are left out and not written as null.
        EXPECT_FALSE(c.contains(u"seq"));
        EXPECT_FALSE(c.contains(u"icon"));
        auto *beacon = insert<ManagedObject>(s, u"KMBeacon"_qs, a);
        beacon->setValue(u"proximityUUID", u""_qs);
        // An empty text is still written. A missing member would compare as undefined and fail.
        EXPECT_EQ(op->transformer()->transformOutgoingBeacon()(beacon, a, s).value(u"proximityUid"), QJsonValue(u""_qs));
        auto *tag = insert<ManagedObject>(s, u"KMTag"_qs, a);
        tag->setValue(u"title", u"g"_qs);
        EXPECT_FALSE(op->transformer()->transformOutgoingTag()(tag, a, s).contains(u"color"));
        // Only red, green and blue are given; the fourth number of the text, 1.000, is full
        // opacity.
        tag->setValue(u"color", QVariant::fromValue(km::Color::calibratedRGB(1, 0, 0)));
        EXPECT_EQ(op->transformer()->transformOutgoingTag()(tag, a, s).value(u"color").toString(),
                  u"{1.000, 0.000, 0.000, 1.000}"_qs);
    });
}

TEST_F(CloudRecordsTest, RecurrenceDictionaries)
{
    // Each row is one incoming recurrence value and the rule expected from it. When hasRule is
    // false, the type and interval are not looked at.
    struct Case {
        const char *name;
        QJsonValue dict;
        bool hasRule;
        // The values after reading, not those in the record: type 7 becomes 0, and an interval
        // that is 0 or missing becomes 1.
        qint64 type, interval;
        // Only the members listed here are compared, so an empty object asks for no more than the
        // count and end date checks in the loop.
        QJsonObject written; // members of the rule written back that must match
    } cases[] = {
        {"null removes", QJsonValue(), false, 0, 0, {}},
        {"empty removes", QJsonObject(), false, 0, 0, {}},
        {"type 7 is daily, interval 0 is 1", QJsonObject{{"type", 7}, {"interval", 0}}, true, 0, 1, {}},
        {"count 0 is no end", QJsonObject{{"type", "0"}, {"count", 0}}, true, 0, 1, {}},
        {"end date wins over count",
         QJsonObject{{"type", "1"}, {"interval", "2"}, {"endDate", "2030-01-01T00:00:00Z"}, {"count", "4"}}, true, 1, 2,
         {}},
        {"days of the month win over nth weekdays",
         QJsonObject{{"type", 2}, {"daysOfMonth", QJsonArray{"3", "15"}},
                     {"nthWeekDays", QJsonArray{QJsonObject{{"dayOfWeek", "2"}, {"weekNumber", "1"}}}}},
         true, 2, 1, QJsonObject{{"daysOfMonth", QJsonArray{3, 15}}}},
        {"a day of the month past any integer is cleaned to the last day",
         QJsonObject{{"type", 2}, {"daysOfMonth", QJsonArray{1.44e111, 15}}}, true, 2, 1,
         QJsonObject{{"daysOfMonth", QJsonArray{31, 15}}}},
        {"an nth weekday without its day is skipped",
         QJsonObject{{"type", 2},
                     {"nthWeekDays", QJsonArray{QJsonObject{{"weekNumber", "2"}},
                                                QJsonObject{{"dayOfWeek", "3"}, {"weekNumber", "1"}}}}},
         true, 2, 1,
         QJsonObject{{"nthWeekDays", QJsonArray{QJsonObject{{"dayOfWeek", "3"}, {"weekNumber", "2"}}}}}},
    };
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            auto *task = insert<KMCalTask>(s, u"KMCalTask"_qs, a);
            task->setCalendar(a->toOne(u"defaultTaskCalendar"));
            task->setEndDate(km::Date::now());
            // Every case starts from a task that already has a rule, of type 3 with a count of 5.
            // Without it the "removes" cases would pass on a task that never had one.
            op->transformer()->transformRecurrenceForItemUsingJsonWithStore(
                task, QJsonObject{{"type", 3}, {"count", 5}}, s);
            ASSERT_TRUE(task->recurrenceRule());
            // The second call must replace the first rule entirely and not merge with it.
            op->transformer()->transformRecurrenceForItemUsingJsonWithStore(task, c.dict, s);
            const KMCalRecurrenceRule *rule = task->recurrenceRule();
            ASSERT_EQ(rule != nullptr, c.hasRule);
            if (!rule)
                continue;
            EXPECT_EQ(rule->recurrenceType(), c.type);
            EXPECT_EQ(rule->interval(), c.interval);
            const QJsonObject written = T::recurrenceAsDict(*rule);
            // Holds for all cases: it shows that the 5 of the first rule is gone, that a count of
            // 0 sets no limit, and that the 4 in the record yields to the end date beside it.
            EXPECT_FALSE(written.contains(u"count"));
            // An end date is written back exactly when the record had one, so reading must not
            // invent one.
            EXPECT_EQ(written.contains(u"endDate"), c.dict.toObject().contains(u"endDate"));
            // Values are compared in their written form: the days "3" and "15" come back as
            // numbers. In the nth weekday case the day 3 is written with week 2, the number from
            // the first entry, though its own entry says 1.
            for (auto it = c.written.constBegin(); it != c.written.constEnd(); ++it)
                EXPECT_EQ(written.value(it.key()), it.value())
                    << it.key().toStdString() << " " << QJsonDocument(written).toJson().toStdString();
        }
    });
}

TEST_F(CloudRecordsTest, ExceptionsBeforeTheirSeriesAreReportedBack)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        ManagedObject *calendar = insert<ManagedObject>(s, u"KMCalCalendar"_qs, a);
        auto *event = insert<KMCalEvent>(s, u"KMCalEvent"_qs, a, u"EV"_qs);
        event->setCalendar(calendar);
        const km::Date start = km::Date::fromUnixTime(1709632800); // 2024-03-05 10:00 UTC
        event->setStartDate(start);
        event->setEndDate(start.addingTimeInterval(3600));
        // Type 0 makes the series daily, so 7 March is one of its days and 4 March lies before its
        // start.
        op->transformer()->transformRecurrenceForItemUsingJsonWithStore(event, QJsonObject{{"type", 0}}, s);
        // saveChanges() returns an error object; one equal to a default km::Error means that
        // saving worked.
        ASSERT_TRUE(s->saveChanges() == km::Error());

        int applied = 0;
        // Takes the place of a real update block and only counts its calls, so the test can tell
        // whether a record was refused before any of its fields were applied.
        const T::AttributeUpdateBlock block = [&](ManagedObject *, ManagedObject *, const QJsonObject &, KMCalCalendarStore *) {
            ++applied;
            return true;
        };
        auto incoming = [&](const QString &uid, const QString &occurrence, int hasTime) {
            return op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                QJsonObject{{"uid", uid}, {"event", "EV"}, {"occurrence", occurrence}, {"occurrenceHasTime", hasTime}},
                u"KMCalEventException"_qs, block, {}, s);
        };
        EXPECT_FALSE(incoming(u"X-EARLY"_qs, u"2024-03-04T10:00:00Z"_qs, 1));
        EXPECT_FALSE(incoming(u"X-BAD"_qs, u"not a date"_qs, 0));
        // Both UIDs are listed under the one key, in the order the records came.
        EXPECT_EQ(op->badObjects().value(u"exceptions"_qs), (QStringList{u"X-EARLY"_qs, u"X-BAD"_qs}));
        // Both refusals came before the update block was reached.
        EXPECT_EQ(applied, 0);

        // The day alone takes the series' time of day.
        ManagedObject *exception = incoming(u"X-OK"_qs, u"2024-03-07T00:00:00Z"_qs, 0);
        // The record gives midnight on 7 March without a time; with the series' time that is the
        // 10:00 occurrence, two days after the start.
        ASSERT_TRUE(exception);
        EXPECT_EQ(applied, 1);
        EXPECT_TRUE(exception->isKindOfEntity(u"KMCalEventException"));
        // The accepted record's UID is registered, so a lookup by it gives this same object.
        EXPECT_EQ(op->sourceObjectForUIDClassTypeStore(u"X-OK"_qs, QString(), s), exception);
    });
}

} // namespace

namespace {

// Adds no members; it gives the test a suite name of its own while SetUp and the helpers stay
// those of the base. The similar classes further down do the same.
class CloudNoteRecordsTest : public CloudRecordsTest {};

TEST_F(CloudNoteRecordsTest, NotesAndVoiceNotesBothWays)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        // Without a notes calendar the record is refused and an existing note stays as it was.
        auto *kept = insert<KMCalNote>(s, u"KMCalNote"_qs, a, u"N-KEPT"_qs);
        // inStore makes only the task calendar, so at this point the account has none for notes.
        kept->setValue(u"title", u"mine"_qs);
        // Notes and voice notes share the entity KMCalNote; only the update block tells them
        // apart.
        auto incoming = [&](const QJsonObject &record, bool voice) {
            return dynamic_cast<KMCalNote *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record, u"KMCalNote"_qs,
                voice ? op->transformer()->voiceNoteAttributeUpdateBlock() : op->transformer()->noteAttributeUpdateBlock(),
                {}, s));
        };
        incoming({{"uid", "N-KEPT"}, {"title", "theirs"}}, false);
        // The record's UID matches this note, so the refusal has to come before any field is
        // written.
        EXPECT_EQ(kept->value(u"title").toString(), u"mine"_qs);
        EXPECT_FALSE(incoming({{"uid", "N-NEW"}, {"title", "refused"}}, false));
        EXPECT_TRUE(ItemContainers::fetch(s, u"KMCalNote"_qs, true, u"title == %@"_qs, {u"refused"_qs}).isEmpty());

        a->addDefaultNotesCalendar();
        ManagedObject *notesCalendar = a->toOne(u"defaultNotesCalendar");
        ASSERT_TRUE(notesCalendar);
        // With the calendar linked and its UID registered, the record that was refused above is
        // accepted below.
        op->setUIDForObjectStore(u"InternalNotesCalendarUID"_qs, notesCalendar, s);
        // Both dates are set so that the next record, which carries neither, can show that one is
        // cleared and the other kept.
        kept->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date::now()));
        kept->setValue(u"lastModifiedDate", QVariant::fromValue(km::Date::fromUnixTime(1700000000)));
        KMCalNote *note = incoming({{"uid", "N-KEPT"}, {"title", "theirs"}, {"cal", "elsewhere"}, {"note", "a\r\nb"}}, false);
        // The same UID updates the existing object instead of making a second one.
        ASSERT_EQ(note, kept);
        // As with tasks, the calendar named in the record is passed over for the account's default
        // one.
        EXPECT_EQ(note->toOne(u"calendar"), notesCalendar);
        EXPECT_EQ(note->notes(), u"a\nb"_qs);
        // An ordinary note read from a record is marked as having HTML notes, even if its text is
        // plain; a voice note, below, is not.
        EXPECT_TRUE(note->hasHTMLNotes());
        EXPECT_FALSE(note->value(u"isVoiceNote").toBool());
        // No pin date unpins, no creation date clears it, no last edit keeps the local one.
        EXPECT_FALSE(dateOf(note->value(u"dateToPinOnCalendar")));
        EXPECT_FALSE(dateOf(note->value(u"createdDate")));
        EXPECT_EQ(note->value(u"lastModifiedDate").value<km::Date>(), km::Date::fromUnixTime(1700000000));

        KMCalNote *voice = incoming({{"uid", "V-1"}, {"title", "memo"}, {"pinToDate", "2024-03-05T10:00:00Z"}}, true);
        ASSERT_TRUE(voice);
        EXPECT_TRUE(voice->value(u"isVoiceNote").toBool());
        EXPECT_FALSE(voice->hasHTMLNotes());
        EXPECT_EQ(T::dateToJson(voice->value(u"dateToPinOnCalendar").value<km::Date>()), u"2024-03-05T10:00:00Z"_qs);

        const QJsonObject written = op->transformer()->transformOutgoingNote()(voice, a, s);
        // The UID registered for the notes calendar above comes back as "cal".
        EXPECT_EQ(written.value(u"cal").toString(), u"InternalNotesCalendarUID"_qs);
        EXPECT_EQ(written.value(u"pinToDate").toString(), u"2024-03-05T10:00:00Z"_qs);
        // Members for attributes the voice note does not have are left out, not written empty.
        for (const char *absent : {"folder", "tags", "icon", "note"})
            EXPECT_FALSE(written.contains(QLatin1String(absent))) << absent;
    });
}

} // namespace

namespace {

class CloudEventRecordsTest : public CloudRecordsTest {};

TEST_F(CloudEventRecordsTest, EventsTemplatesAndExceptions)
{
    // Held across both inStore calls: the record is written in one time zone and read in another,
    // which shows that an all-day event keeps its day whatever the zone.
    auto pin = std::make_unique<TimeZonePin>(u"Pacific/Apia"_qs);
    QJsonObject allDayRecord;
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        ManagedObject *calendar = insert<ManagedObject>(s, u"KMCalCalendar"_qs, a, u"CAL"_qs);
        auto *holiday = insert<KMCalEvent>(s, u"KMCalEvent"_qs, a, u"E-DAY"_qs);
        holiday->setCalendar(calendar);
        holiday->setIsAllDay(true);
        // 5 March, midnight in Apia.
        holiday->setStartDate(km::Date::fromUnixTime(1709550000));
        // One second short of a full day, so the event ends at 23:59:59 on the same day.
        holiday->setEndDate(km::Date::fromUnixTime(1709550000 + 86399));
        allDayRecord = op->transformer()->transformOutgoingEvent()(holiday, a, s);
    });
    // Midnight in Apia, 13 hours ahead, is 11:00 UTC on 4 March. The record must give the local
    // day as midnight UTC, 5 March, and not that instant.
    EXPECT_EQ(allDayRecord.value(u"startDate").toString(), u"2024-03-05T00:00:00Z"_qs);
    EXPECT_EQ(allDayRecord.value(u"isAllDay").toString(), u"1"_qs);

    pin->setZone(u"America/New_York"_qs);
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        QJsonObject record = allDayRecord;
        // A new UID makes the record create an event; with the old one it would update the event
        // made in Apia.
        record.insert(u"uid", u"E-DAY-2"_qs);
        record.insert(u"note", u"a\r\nb"_qs);
        record.insert(u"meetingSeq", u"3"_qs);
        auto *read = dynamic_cast<KMCalEvent *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            record, u"KMCalEvent"_qs, op->transformer()->eventAttributeUpdateBlock(), {}, s));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isAllDay());
        // Read in New York, the start is still midnight UTC on 5 March: the day is stored as it
        // was sent and not shifted by the zone.
        EXPECT_EQ(T::dateToJson(read->value(u"startDateInternal").value<km::Date>()), u"2024-03-05T00:00:00Z"_qs);
        EXPECT_EQ(read->notes(), u"a\nb"_qs);
        // The meeting sequence only goes up.
        read->setValue(u"meetingSequence", qlonglong(5));
        // Calls the update block directly, without the lookup by UID. The record says 3 and the
        // event already has 5, so 5 stays.
        op->transformer()->eventAttributeUpdateBlock()(read, nullptr, record, s);
        EXPECT_EQ(read->value(u"meetingSequence").toLongLong(), 5);
        // Now a number where the text "3" was before; both forms are read. As 7 is above 5, it is
        // taken.
        record.insert(u"meetingSeq", 7);
        op->transformer()->eventAttributeUpdateBlock()(read, nullptr, record, s);
        EXPECT_EQ(read->value(u"meetingSequence").toLongLong(), 7);

        // A template without a known calendar is refused; reported back only when made for it.
        const QJsonObject orphan{{"uid", "TPL-X"}, {"cal", "nowhere"}, {"title", "t"}};
        EXPECT_FALSE(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            orphan, u"KMCalEventTemplate"_qs, op->transformer()->eventTemplateAttributeUpdateBlock(), {}, s));
        EXPECT_EQ(op->badObjects().value(u"eventTemplates"_qs), QStringList{u"TPL-X"_qs});
        // The template made for the refused record must not stay in the store.
        EXPECT_TRUE(ItemContainers::fetch(s, u"KMCalEventTemplate"_qs, true).isEmpty());

        // An exception naming only the day takes the series' start time; its status is not read.
        ManagedObject *calendar = insert<ManagedObject>(s, u"KMCalCalendar"_qs, a, u"CAL2"_qs);
        auto *root = insert<KMCalEvent>(s, u"KMCalEvent"_qs, a, u"ROOT"_qs);
        root->setCalendar(calendar);
        root->setStartDate(km::Date::fromUnixTime(1709303400)); // 1 March 09:30 New York
        root->setEndDate(km::Date::fromUnixTime(1709303400 + 1800));
        // A daily series again, so 5 March is one of its days.
        op->transformer()->transformRecurrenceForItemUsingJsonWithStore(root, QJsonObject{{"type", "0"}}, s);
        ASSERT_TRUE(s->saveChanges() == km::Error());
        // "occurrence" names the day in the series being replaced, while "startDate" is where that
        // occurrence has been moved to. The two are kept apart.
        const QJsonObject changed{{"uid", "X-1"}, {"event", "ROOT"}, {"occurrence", "2024-03-05"},
                                  {"occurrenceHasTime", 0}, {"title", "moved"}, {"note", "x\r\ny"},
                                  {"startDate", "2024-03-05T15:30:00Z"}, {"eventStatus", "2"}};
        auto *x = dynamic_cast<KMCalEventException *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            changed, u"KMCalEventException"_qs, op->transformer()->exceptionAttributeUpdateBlock(), {}, s));
        ASSERT_TRUE(x);
        EXPECT_EQ(x->exceptionRoot(), root);
        // The series starts at 09:30 in New York, which is 14:30 UTC in early March. That time is
        // joined to the day from the record; the moved start at 15:30 plays no part.
        EXPECT_EQ(T::dateToJson(x->value(u"originalOccurrenceDateInternal").value<km::Date>()), u"2024-03-05T14:30:00Z"_qs);
        // Line ends stay as they came, unlike in events, where they are changed to single line
        // feeds.
        EXPECT_EQ(x->notes(), u"x\r\ny"_qs);
        EXPECT_NE(x->value(u"eventStatusInteger").toLongLong(), 2);
        const QJsonObject written = op->transformer()->transformOutgoingException()(x, a, s);
        EXPECT_EQ(written.value(u"event").toString(), u"ROOT"_qs);
        EXPECT_EQ(written.value(u"occurrence").toString(), u"2024-03-05T14:30:00Z"_qs);
        // The record read had no time, but the stored occurrence now has one, so it is written
        // with the flag set.
        EXPECT_EQ(written.value(u"occurrenceHasTime").toString(), u"1"_qs);
        // The exception is tied to its series by "event" and names no calendar of its own.
        EXPECT_FALSE(written.contains(u"cal"));

        // A later record (a later page: the first was saved) moving the occurrence before the
        // series is refused and the exception stays, here and on the service.
        ASSERT_TRUE(s->saveChanges() == km::Error());
        // 20 February comes before the series' first day, 1 March.
        QJsonObject early = changed;
        early.insert(u"occurrence", u"2024-02-20T14:30:00Z"_qs);
        early.insert(u"occurrenceHasTime", 1);
        early.insert(u"title", u"early"_qs);
        op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            early, u"KMCalEventException"_qs, op->transformer()->exceptionAttributeUpdateBlock(), {}, s);
        // The title "early" was not applied: the record is refused as a whole, not field by field.
        EXPECT_EQ(x->title(), u"moved"_qs);
        EXPECT_FALSE(x->isDeleted());
        // Reporting X-1 back would call a good exception bad, so only a record that leaves no
        // object behind is listed.
        EXPECT_TRUE(op->badObjects().value(u"exceptions"_qs).isEmpty());
    });
}

} // namespace

namespace {

class CloudAlarmRecordsTest : public CloudRecordsTest {};

TEST_F(CloudAlarmRecordsTest, AlarmsAttendeesAndDelegatesNeedTheirOwner)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        // The entity and the update block are parameters because alarms, attendees and delegates
        // all go through this one helper.
        auto in = [&](const QJsonObject &record, const char *entity, const T::AttributeUpdateBlock &block) {
            return op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record, QString::fromLatin1(entity), block, {}, s);
        };
        auto *task = insert<KMCalTask>(s, u"KMCalTask"_qs, a, u"T-1"_qs);
        task->setCalendar(a->toOne(u"defaultTaskCalendar"));
        auto *other = insert<KMCalTask>(s, u"KMCalTask"_qs, a, u"T-2"_qs);
        // The second task is a valid owner too, so a record naming it tests whether an alarm can
        // be moved.
        other->setCalendar(a->toOne(u"defaultTaskCalendar"));
        insert<ManagedObject>(s, u"KMCalNote"_qs, a, u"NOTE"_qs);

        // An alarm naming a note is refused and reported back.
        EXPECT_FALSE(in({{"uid", "AL-NOTE"}, {"item", "NOTE"}}, "KMCalAlarm", op->transformer()->alarmAttributeUpdateBlock()));
        EXPECT_EQ(op->badObjects().value(u"alarms"_qs), QStringList{u"AL-NOTE"_qs});
        // Both triggers: the absolute one wins.
        ManagedObject *alarm = in({{"uid", "AL-1"}, {"item", "T-1"}, {"triggerDate", "2024-03-05T09:00:00Z"},
                                   {"relativeTrigger", "-600"}, {"sound", "Chime"}},
                                  "KMCalAlarm", op->transformer()->alarmAttributeUpdateBlock());
        ASSERT_TRUE(alarm);
        EXPECT_EQ(alarm->toOne(u"task"), task);
        EXPECT_TRUE(dateOf(alarm->value(u"absoluteTriggerDate")));
        // The two triggers exclude each other: setting one leaves the other empty. The later
        // record shows the same in the other direction.
        EXPECT_FALSE(isSet(alarm->value(u"relativeTrigger")));
        // A later record naming another item keeps the owner.
        in({{"uid", "AL-1"}, {"item", "T-2"}, {"relativeTrigger", "-600"}}, "KMCalAlarm",
           op->transformer()->alarmAttributeUpdateBlock());
        // The owner is fixed by the first record; the trigger in the later one is still applied.
        EXPECT_EQ(alarm->toOne(u"task"), task);
        EXPECT_EQ(alarm->value(u"relativeTrigger").toLongLong(), -600);
        EXPECT_FALSE(dateOf(alarm->value(u"absoluteTriggerDate")));
        const QJsonObject written = op->transformer()->transformOutgoingAlarm()(alarm, a, s);
        EXPECT_EQ(written.value(u"item").toString(), u"T-1"_qs);
        EXPECT_EQ(written.value(u"relativeTrigger").toString(), u"-600"_qs);
        EXPECT_FALSE(written.contains(u"triggerDate"));

        // An organizer keeps its required and resource flags; an attendee without its event is refused.
        ManagedObject *calendar = insert<ManagedObject>(s, u"KMCalCalendar"_qs, a, u"CAL"_qs);
        auto *event = insert<KMCalEvent>(s, u"KMCalEvent"_qs, a, u"EV"_qs);
        event->setCalendar(calendar);
        ManagedObject *organizer = in({{"uid", "OR-1"}, {"event", "EV"}, {"isOrganizer", "1"}, {"isRequired", "1"},
                                       {"name", "Boss"}},
                                      "KMCalAttendee", op->transformer()->attendeeAttributeUpdateBlock());
        ASSERT_TRUE(organizer);
        // The record was read as a KMCalAttendee, but "isOrganizer" turns the object into the
        // other entity.
        EXPECT_TRUE(organizer->isKindOfEntity(u"KMCalOrganizer"));
        // The record says "1", yet the object's own value stays false: this flag is not read for
        // an organizer.
        EXPECT_FALSE(organizer->value(u"isRequired").toBool());
        EXPECT_EQ(op->transformer()->transformOutgoingAttendee()(organizer, a, s).value(u"isOrganizer").toString(), u"1"_qs);
        EXPECT_FALSE(in({{"uid", "AT-X"}, {"name", "nobody"}}, "KMCalAttendee",
                        op->transformer()->attendeeAttributeUpdateBlock()));
        EXPECT_EQ(op->badObjects().value(u"attendees"_qs), QStringList{u"AT-X"_qs});

        // A delegate is bound by "task"; one naming only an event is refused.
        EXPECT_FALSE(in({{"uid", "DL-X"}, {"event", "EV"}}, "KMCalDelegatedPerson",
                        op->transformer()->delegateAttributeUpdateBlock()));
        // EV is a known event, so the refusal rests on the missing "task" and not on an unknown
        // UID.
        EXPECT_EQ(op->badObjects().value(u"delegates"_qs), QStringList{u"DL-X"_qs});
        ManagedObject *delegate = in({{"uid", "DL-1"}, {"task", "T-2"}, {"status", "2"}}, "KMCalDelegatedPerson",
                                     op->transformer()->delegateAttributeUpdateBlock());
        ASSERT_TRUE(delegate);
        EXPECT_EQ(delegate->toOne(u"task"), other);
        EXPECT_EQ(delegate->value(u"delegatedStatus").toLongLong(), 2);
        const QJsonObject d = op->transformer()->transformOutgoingDelegate()(delegate, a, s);
        EXPECT_EQ(d.value(u"task").toString(), u"T-2"_qs);
        // The delegate has no such value, so the member is left out.
        EXPECT_FALSE(d.contains(u"info"));
    });
}

} // namespace

namespace {

class CloudLocationRecordsTest : public CloudRecordsTest {};

TEST_F(CloudLocationRecordsTest, LocationsNeedAnItemOrAContextAndLoseTheirBeacon)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        auto in = [&](const QJsonObject &record) {
            return op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record, u"KMLocation"_qs, op->transformer()->locationAttributeUpdateBlock(), {}, s);
        };
        ManagedObject *context = insert<ManagedObject>(s, u"KMContext"_qs, a, u"CTX"_qs);
        // Known to the account, so the refusal below comes from its being a note.
        insert<ManagedObject>(s, u"KMCalNote"_qs, a, u"NOTE"_qs);
        // A note is no owner: without a context the record is refused.
        EXPECT_FALSE(in({{"uid", "L-X"}, {"item", "NOTE"}}));
        EXPECT_EQ(op->badObjects().value(u"locations"_qs), QStringList{u"L-X"_qs});
        // The latitude comes as a number and the longitude as text; both forms must be read.
        ManagedObject *location = in({{"uid", "L-1"}, {"context", "CTX"}, {"lat", 48.5}, {"long", "2.25"},
                                      {"radius", 150}, {"beacon", "B"}, {"title", "Office"}});
        ASSERT_TRUE(location);
        EXPECT_EQ(location->toOne(u"context"), context);
        EXPECT_DOUBLE_EQ(location->value(u"latitude").toDouble(), 48.5);
        EXPECT_DOUBLE_EQ(location->value(u"longitude").toDouble(), 2.25);
        // Linked by hand, so that the next record has a beacon to remove.
        location->setToOne(u"beacon", insert<ManagedObject>(s, u"KMBeacon"_qs, a, u"B"_qs));
        // This record has no "beacon" member, and a missing member clears the link instead of
        // leaving it alone.
        in({{"uid", "L-1"}, {"context", "CTX"}, {"title", "Office"}});
        EXPECT_FALSE(location->toOne(u"beacon"));
        const QJsonObject written = op->transformer()->transformOutgoingLocation()(location, a, s);
        EXPECT_EQ(written.value(u"context").toString(), u"CTX"_qs);
        // Only the owner the location actually has is written: its context here, and no item.
        EXPECT_FALSE(written.contains(u"item"));
        // A bookmark needs no owner.
        ManagedObject *bookmark = in({{"uid", "L-BM"}, {"isBookmark", "1"}, {"title", "Home"}});
        ASSERT_TRUE(bookmark);
        // "isBookmark" changes the entity of the object, much as "isOrganizer" does for attendees.
        EXPECT_TRUE(bookmark->isKindOfEntity(u"KMLocationBookmark"));
        EXPECT_EQ(op->transformer()->transformOutgoingLocation()(bookmark, a, s).value(u"isBookmark").toString(), u"1"_qs);
        // Two records with one UID in one page: the second, refused, finds the first's new object
        // and neither reports it back nor removes it.
        ManagedObject *first = in({{"uid", "L-2"}, {"context", "CTX"}, {"title", "Desk"}});
        // The object must still be unsaved for this case. A save between the two records would
        // test a different path.
        ASSERT_TRUE(first && first->isInserted());
        in({{"uid", "L-2"}, {"item", "NOTE"}, {"title", "Moved"}});
        // Looks for L-2 alone, since L-X from the first refusal is still in the list.
        EXPECT_FALSE(op->badObjects().value(u"locations"_qs).contains(u"L-2"_qs));
        EXPECT_FALSE(first->isDeleted());
        // The refused record leaves both the title and the owner of the first one untouched.
        EXPECT_EQ(first->value(u"title").toString(), u"Desk"_qs);
        EXPECT_EQ(first->toOne(u"context"), context);
    });
}

} // namespace

namespace {

class CloudTemplateRecordsTest : public CloudRecordsTest {};

TEST_F(CloudTemplateRecordsTest, ItemTemplatesFlattenTheirFieldValues)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        auto *templ = insert<KMTemplate>(s, u"KMTemplate"_qs, a, u"TPL-1"_qs);
        // Only the title is set, so exactly one "kv_" member may appear; unset fields must not be
        // written.
        TemplateProperties only;
        only.title = u"Standup"_qs;
        templ->setTriggerProperties(only);
        QJsonObject out = op->transformer()->transformOutgoingKMTemplate()(templ, a, s);
        QStringList kv;
        for (const QString &k : out.keys())
            if (k.startsWith(u"kv_"))
                kv << k;
        EXPECT_EQ(kv, QStringList{u"kv_title"_qs});
        // These three do not depend on the field values and are there even for a template with
        // only a title.
        EXPECT_TRUE(out.contains(u"keywords") && out.contains(u"type") && out.contains(u"showInMenu"));

        TemplateProperties timed;
        // Takes the type from inside the optional, so the test need not name it.
        decltype(timed.startTime)::value_type start;
        start.hour = 9;
        start.minute = 30;
        timed.startTime = start;
        templ->setTriggerProperties(timed);
        out = op->transformer()->transformOutgoingKMTemplate()(templ, a, s);
        EXPECT_EQ(out.value(u"kv_startTime_hour").toString(), u"9"_qs);
        // A start time without a duration writes "0"; once the duration is 60, the text is "60.0",
        // with a decimal.
        EXPECT_EQ(out.value(u"kv_startTime_duration").toString(), u"0"_qs);
        timed.duration = 60;
        templ->setTriggerProperties(timed);
        EXPECT_EQ(op->transformer()->transformOutgoingKMTemplate()(templ, a, s).value(u"kv_startTime_duration").toString(),
                  u"60.0"_qs);

        // Read back: fields replaced whole; coordinates without a title give no location; a type
        // out of range is 2; no recurrence key gives the empty text.
        QJsonObject in = out;
        in.insert(u"type", u"7"_qs);
        in.insert(u"kv_locationLatitude", u"48.5"_qs);
        in.insert(u"kv_locationLongitude", u"2.25"_qs);
        // The record was written with a start time and a duration of "0". Removing the duration
        // shows that hour and minute alone are not enough to make a start time.
        in.remove(u"kv_startTime_duration");
        ASSERT_TRUE(op->transformer()->kmTemplateAttributeUpdateBlock()(templ, nullptr, in, s));
        const std::shared_ptr<TemplateProperties> p = templ->triggerProperties();
        // The template still had a start time and a duration of 60 before this call. Reading
        // replaces the whole set, so the old start time does not shine through.
        EXPECT_FALSE(p->startTime);
        EXPECT_FALSE(p->location);
        // The optional holds an empty text, which is not the same as holding nothing.
        EXPECT_EQ(p->recurrence, std::optional<QString>(QString()));
        EXPECT_EQ(templ->type(), std::optional(TemplateType::eventAndTask));
        // With the duration and a location title supplied, the same hour, minute and coordinates
        // now give a start time and a location.
        in.insert(u"kv_startTime_duration", u"60.0"_qs);
        in.insert(u"kv_locationTitle", u"Office"_qs);
        ASSERT_TRUE(op->transformer()->kmTemplateAttributeUpdateBlock()(templ, nullptr, in, s));
        // Both optionals are checked first, because the next line reads through them.
        ASSERT_TRUE(templ->triggerProperties()->location && templ->triggerProperties()->location->coordinate);
        EXPECT_DOUBLE_EQ(templ->triggerProperties()->location->coordinate->latitude, 48.5);
        EXPECT_EQ(templ->triggerProperties()->duration, std::optional(60.0));
    });
}

} // namespace

namespace {

class CloudTaskTemplateRecordsTest : public CloudRecordsTest {};

TEST_F(CloudTaskTemplateRecordsTest, TaskTemplatesDifferFromTasks)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        auto in = [&](const QJsonObject &record) {
            return dynamic_cast<KMCalTask *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record, u"KMCalTaskTemplate"_qs, op->transformer()->taskTemplateAttributeUpdateBlock(), {}, s));
        };
        // Carries members that the task reader and the template reader treat differently:
        // "complete" without a completion date, line ends of two characters, and a due date
        // without "dueDateHasTime".
        KMCalTask *made = in({{"uid", "TT-1"}, {"templateTitle", "Weekly report"}, {"title", "Report"},
                              {"complete", "100"}, {"note", "a\r\nb"}, {"showInMenu", "1"}, {"color", "#FF0000"},
                              {"externalIdentifier", "X"}, {"dueDate", "2026-03-05T15:00:00Z"}});
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->isKindOfEntity(u"KMCalTaskTemplate"));
        // A task without "project" goes to the Inbox; a template gets no project at all.
        EXPECT_FALSE(made->toOne(u"project"));
        // Without "dueDateHasTime" the value is the model's default, where a task would become
        // all-day.
        EXPECT_EQ(made->value(u"isAllDay").toBool(),
                  T::defaultValueForAttributeWithInfo(u"isAllDay"_qs, made->entity()).toBool());
        // The 100 is kept although there is no completion date; for a task it would be read as 0.
        EXPECT_EQ(made->value(u"percentComplete").toLongLong(), 100);
        EXPECT_FALSE(isSet(made->value(u"completedDate")));
        // Line ends are kept, while tasks turn them into single line feeds.
        EXPECT_EQ(made->notes(), u"a\r\nb"_qs);
        EXPECT_EQ(made->value(u"templateTitle").toString(), u"Weekly report"_qs);
        EXPECT_EQ(made->value(u"showInMenu").toLongLong(), 1);
        // The colour and the external identifier in the record are not taken over.
        EXPECT_FALSE(isSet(made->value(u"itemColor")));
        EXPECT_TRUE(made->value(u"externalIdentifier").toString().isEmpty());
        // Given a value here so that its absence from the written record below means something.
        made->setValue(u"externalIdentifier"_qs, u"LOCAL"_qs);

        const QJsonObject out = op->transformer()->transformOutgoingTaskTemplate()(made, a, s);
        // The record named no calendar, yet the template was put in the account's task calendar
        // and is written with that UID.
        EXPECT_EQ(out.value(u"cal").toString(), u"InternalTaskCalendarUID"_qs);
        EXPECT_EQ(out.value(u"complete").toString(), u"100"_qs);
        EXPECT_EQ(out.value(u"templateTitle").toString(), u"Weekly report"_qs);
        EXPECT_EQ(out.value(u"showInMenu").toString(), u"1"_qs);
        for (const char *absent : {"compDate", "color", "externalIdentifier"})
            EXPECT_FALSE(out.contains(QLatin1String(absent))) << absent;
        // "dueDateHasTime" present: all-day is its inverse, as for tasks.
        KMCalTask *allDay = in({{"uid", "TT-2"}, {"dueDateHasTime", "0"}, {"dueDate", "2026-03-05T15:00:00Z"}});
        ASSERT_TRUE(allDay);
        // The flag "0" makes it all-day even though the due date carries a time of 15:00.
        EXPECT_TRUE(allDay->isAllDay());
    });
    // Without a default task calendar the record is refused and nothing is made.
    inStore(
        [&](KMCalCalendarStore *s, KMSyncAccount *a) {
            // The calendar linked by the first inStore call is still there, so the link has to be
            // cut to reach the state being tested.
            a->setToOne(u"defaultTaskCalendar", nullptr);
            EXPECT_FALSE(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                {{"uid", "TT-3"}, {"title", "No calendar"}}, u"KMCalTaskTemplate"_qs,
                op->transformer()->taskTemplateAttributeUpdateBlock(), {}, s));
        },
        false);
}

} // namespace

} // namespace cloud_records_test
