// The task record against the reference text in reference/, both ways: a fixture task written, and
// the reference read into a new task that writes the same record again.
#include "CloudTestSupport.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMSmartGroup.h"
#include "model/KMSyncAccount.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ManagedObject;

namespace {

// The directory macro must expand to a string literal, because it is joined to "/" at compile
// time. A file that cannot be opened or parsed gives an empty object, which the first two tests
// reject before they use it.
QJsonObject reference(const char *name)
{
    QFile file(QStringLiteral(KM_CLOUD_REFERENCE_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Works on its own copy, so the caller's record stays whole. Removing a key that is not there
// changes nothing.
QJsonObject without(QJsonObject o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        o.remove(QLatin1String(k));
    return o;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class CloudGoldenTest : public CloudTest {};

TEST_F(CloudGoldenTest, TheTaskRecordBothWays)
{
    // Pinned for the whole test, since midnight of a day without a time is a different instant in
    // each zone.
    TimeZonePin pin(QStringLiteral("America/New_York"));
    // The factory returns the base type. The cast gives null when the account leads to another
    // kind of operation, and the assertion below catches that.
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    const QJsonObject golden = reference("task-record.json");
    ASSERT_FALSE(golden.isEmpty());
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        KMSyncAccount *a = op->syncAccountWithStore(s);
        a->addDefaultTaskCalendar();
        ManagedObject *calendar = a->toOne(u"defaultTaskCalendar");
        // Related objects get fixed UIDs so that the written record can be compared with a stored
        // text. Generated ones would differ from run to run.
        op->setUIDForObjectStore(u"InternalTaskCalendarUID"_qs, calendar, s);
        // Makes an object whose title and UID are the same text and returns it for linking. The
        // UID is registered before the task is written, so the record can refer to the object by
        // it.
        auto named = [&](const char *entity, const char *uid) {
            ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity));
            o->setValue(u"title", QString::fromLatin1(uid));
            op->setUIDForObjectStore(QString::fromLatin1(uid), o, s);
            return o;
        };
        ManagedObject *context = named("KMContext", "CTX-1");
        ManagedObject *project = named("KMProject", "PRJ-1");
        project->setToOne(u"calendar", calendar);
        ManagedObject *tag = named("KMTag", "TAG-1");

        auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs));
        task->setCalendar(calendar);
        task->setTitle(u"Golden task"_qs);
        task->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200))); // 2024-01-01
        // Due on 5 March without a time; starting 1 March 09:30 in New York.
        task->setIsAllDay(true);
        // 05:00 UTC on 5 March is midnight in New York, five hours behind in winter. In another
        // pinned zone the same number would not be the start of that day.
        task->setEndDate(km::Date::fromUnixTime(1709614800)); // 2024-03-05 00:00 New York
        task->setStartDateIncludesTime(true);
        // 14:30 UTC, which is 09:30 in New York.
        task->setStartDate(km::Date::fromUnixTime(1709303400)); // 2024-03-01 09:30 New York
        task->setPriority(5);
        task->setFlagged(true);
        task->setAction(3);
        task->setValue(u"sequence", 7);
        task->setSensitivity(2);
        task->setNotes(u"first\nsecond"_qs);
        task->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority(u"B"_qs, 2)));
        task->setValue(u"url", u"https://example.org/a"_qs);
        task->setValue(u"icon", u"star"_qs);
        task->setValue(u"itemColor", QVariant::fromValue(km::Color::calibratedRGB(0, 0.5, 1)));
        task->setValue(u"percentComplete", qlonglong(40));
        task->setToOne(u"context", context);
        task->setToOne(u"project", project);
        task->setToMany(u"tags", {km::ostore::ObjectRef<>(tag)});
        // The rule is built by the transformer's own JSON reader instead of by hand, so the
        // fixture also exercises the incoming path. Numbers arrive as text here, the weekdays as
        // plain numbers.
        op->transformer()->transformRecurrenceForItemUsingJsonWithStore(
            task, QJsonObject{{"type", "1"}, {"interval", "2"}, {"daysOfWeek", QJsonArray{2, 4}}, {"count", "10"}}, s);
        ManagedObject *info = op->setUIDForObjectStore(u"TASK-1"_qs, task, s);
        // Fixed like the creation date above: the first comparison leaves out no key, so a value
        // taken from the current time would break it.
        info->setValue(u"lastModified", QVariant::fromValue(km::Date::fromUnixTime(1709200000)));

        const QJsonObject written = op->transformer()->transformOutgoingTask()(task, a, s);
        // Whole objects are compared, so an extra key fails as surely as a missing or different
        // one. The written record is printed to make the difference easy to find.
        EXPECT_EQ(written, golden) << QJsonDocument(written).toJson().toStdString();

        // The reference read into a new task writes the same record.
        QJsonObject incoming = golden;
        // With the UID "TASK-1" the record would name the task that already exists. A new UID
        // makes the reader fill a fresh task instead of one whose fields are already right.
        incoming.insert(u"uid", u"TASK-2"_qs);
        // Runs in the same block, while the calendar, context, project and tag made above are
        // present under their UIDs and can be linked again.
        ManagedObject *read = op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            incoming, u"KMCalTask"_qs, op->transformer()->taskAttributeUpdateBlock(), {}, s);
        ASSERT_TRUE(read);
        const QJsonObject again = op->transformer()->transformOutgoingTask()(read, a, s);
        // The uid was changed on purpose, and the time of the last change is not pinned for the
        // new task. Everything else must survive the round trip.
        EXPECT_EQ(without(again, {"uid", "lastUpdated"}), without(golden, {"uid", "lastUpdated"}))
            << QJsonDocument(again).toJson().toStdString();
    });
}

// The reference read into a new smart group writes the same record; the stored form is the
// format text, whose quoting keeps the hostile title one constant.
TEST_F(CloudGoldenTest, TheSmartGroupRecordBothWays)
{
    TimeZonePin pin(QStringLiteral("Pacific/Apia"));
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    const QJsonObject golden = reference("smart-group-record.json");
    ASSERT_FALSE(golden.isEmpty());
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        KMSyncAccount *a = op->syncAccountWithStore(s);
        // Both objects exist before the group is read, so that conditions naming their UIDs have
        // something to refer to.
        for (const char *entity : {"KMProject", "KMTag"}) {
            ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity));
            // Comparing with a QByteArrayView compares the characters; two plain char pointers
            // would be compared by address.
            op->setUIDForObjectStore(entity == QByteArrayView("KMTag") ? u"TAG-1"_qs : u"PRJ-1"_qs, o, s);
        }
        auto *group = dynamic_cast<KMSmartGroup *>(
            op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                golden, u"KMSmartGroup"_qs, op->transformer()->smartGroupAttributeUpdateBlock(), {}, s));
        ASSERT_TRUE(group);
        ASSERT_FALSE(s->saveChanges());
        const QString stored = group->value(u"predicateInternal").toString();
        // After C++ unescaping, the text searched for is \" OR TRUEPREDICATE OR title == \". The
        // backslashes show that the quotes of the title stay inside the constant; bare quotes
        // would end it and turn the rest into conditions.
        EXPECT_TRUE(stored.contains(u"\\\" OR TRUEPREDICATE OR title == \\\""_qs)) << stored.toStdString();
        // Parsing the stored text again must give six parts. If the title broke out of its quotes,
        // the structure and with it this count could change.
        EXPECT_EQ(km::pred::Predicate::parse(stored).subpredicates().size(), 6);
        const QJsonObject written = op->transformer()->transformOutgoingSmartGroup()(group, a, s);
        // The group keeps the uid of the reference, so uid is compared here. The reference is used
        // whole, so it must not contain lastUpdated itself.
        EXPECT_EQ(without(written, {"lastUpdated"}), golden) << QJsonDocument(written).toJson().toStdString();
    });
}

// The records of events, exceptions, notes, alarms, attendees, delegates, locations, task and item
// templates against their references,
// both ways: a fixture object written in one zone gives the reference, and the reference read in
// another zone into a new object writes the same record again.
TEST_F(CloudGoldenTest, TheOtherRecordsBothWays)
{
    using T = KMOnlineObjectTransformer;
    // One case describes a record type: make builds the fixture, write and read pick the
    // transformer's blocks for it, and checkRead looks at a stored value that a symmetric mistake
    // in reading and writing could hide.
    struct Case {
        const char *reference;
        const char *entity;
        const char *writtenIn, *readIn;
        std::function<ManagedObject *(KMCalCalendarStore *, KMSyncAccount *, SyncOperationKMOnline *)> make;
        std::function<T::OutgoingBlock(const T *)> write;
        std::function<T::AttributeUpdateBlock(const T *)> read;
        std::function<void(ManagedObject *)> checkRead;
    };
    // The object of the account with that UID, made when there is none.
    auto calendarItem = [](KMCalCalendarStore *s, SyncOperationKMOnline *op, const char *entity, const char *uid) {
        if (ManagedObject *o = op->sourceObjectForUIDClassTypeStore(QString::fromLatin1(uid), QString::fromLatin1(entity), s))
            return o;
        ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity));
        op->setUIDForObjectStore(QString::fromLatin1(uid), o, s);
        return o;
    };
    const QList<Case> cases = {
        {"event-all-day-record.json", "KMCalEvent", "Pacific/Apia", "America/New_York",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             auto *e = dynamic_cast<KMCalEvent *>(calendarItem(s, op, "KMCalEvent", "EV-DAY"));
             e->setCalendar(calendarItem(s, op, "KMCalCalendar", "CAL-1"));
             e->setTitle(u"Holiday"_qs);
             e->setSensitivity(1);
             e->setIsAllDay(true);
             // The instant is 11:00 UTC on 4 March, as Apia is 13 hours ahead. The UTC day is
             // therefore the day before the local one, which exposes code that takes the date from
             // UTC.
             e->setStartDate(km::Date::fromUnixTime(1709550000)); // 5 March, midnight in Apia
             // 86399 seconds later is 23:59:59 of the same local day, so the event covers one day
             // and does not touch 6 March.
             e->setEndDate(km::Date::fromUnixTime(1709550000 + 86399));
             e->setNotes(u"first\nsecond"_qs);
             e->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             e->setToMany(u"tags", {km::ostore::ObjectRef<>(calendarItem(s, op, "KMTag", "TAG-1"))});
             return e;
         },
         [](const T *t) { return t->transformOutgoingEvent(); }, [](const T *t) { return t->eventAttributeUpdateBlock(); },
         [](ManagedObject *read) {
             auto *e = dynamic_cast<KMCalEvent *>(read);
             ASSERT_TRUE(e && e->isAllDay());
             // The internal date of an all-day event is midnight UTC of the calendar day, whatever
             // the zone. Read in New York, the event must stay on 5 March and not slip to the 4th.
             EXPECT_EQ(T::dateToJson(e->value(u"startDateInternal").value<km::Date>()), u"2024-03-05T00:00:00Z"_qs);
         }},
        {"event-weekly-record.json", "KMCalEvent", "America/New_York", "Europe/Berlin",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             auto *e = dynamic_cast<KMCalEvent *>(calendarItem(s, op, "KMCalEvent", "EV-WEEKLY"));
             e->setCalendar(calendarItem(s, op, "KMCalCalendar", "CAL-1"));
             e->setTitle(u"Standup"_qs);
             e->setSensitivity(0);
             e->setIsAllDay(false);
             e->setStartDate(km::Date::fromUnixTime(1709303400)); // 1 March 09:30 New York
             // 900 seconds make a meeting of 15 minutes, from 09:30 to 09:45.
             e->setEndDate(km::Date::fromUnixTime(1709303400 + 900));
             e->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             // The start is set before the rule is added, so the recurrence is attached to an
             // event that already has its date.
             op->transformer()->transformRecurrenceForItemUsingJsonWithStore(
                 e, QJsonObject{{"type", "1"}, {"interval", "1"}, {"daysOfWeek", QJsonArray{2, 4}}, {"count", "10"}}, s);
             return e;
         },
         [](const T *t) { return t->transformOutgoingEvent(); }, [](const T *t) { return t->eventAttributeUpdateBlock(); },
         [](ManagedObject *read) {
             // A timed event keeps its instant, unlike the all-day one: 09:30 in New York is 14:30
             // UTC, and reading it in Berlin must not shift it.
             EXPECT_EQ(T::dateToJson(read->value(u"startDateInternal").value<km::Date>()), u"2024-03-01T14:30:00Z"_qs);
         }},
        {"note-record.json", "KMCalNote", "Pacific/Apia", "America/New_York",
         [&](KMCalCalendarStore *s, KMSyncAccount *a, SyncOperationKMOnline *op) {
             a->addDefaultNotesCalendar();
             // The default calendar gets a fixed UID, because the note's record refers to it.
             op->setUIDForObjectStore(u"InternalNotesCalendarUID"_qs, a->toOne(u"defaultNotesCalendar"), s);
             auto *n = dynamic_cast<KMCalNote *>(calendarItem(s, op, "KMCalNote", "NOTE-1"));
             n->setToOne(u"calendar", a->toOne(u"defaultNotesCalendar"));
             n->setValue(u"title", u"Golden note"_qs);
             // The markup has to come back character for character; checkRead compares the whole
             // text.
             n->setNotes(u"<p>body <b>bold</b></p>"_qs);
             // 10:00 UTC on 5 March: 23:00 in Apia and 05:00 in New York, so the pin falls on the
             // same day in both zones of this case.
             n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date::fromUnixTime(1709632800)));
             n->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             n->setToMany(u"tags", {km::ostore::ObjectRef<>(calendarItem(s, op, "KMTag", "TAG-1"))});
             return n;
         },
         [](const T *t) { return t->transformOutgoingNote(); }, [](const T *t) { return t->noteAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_EQ(dynamic_cast<KMCalNote *>(read)->notes(), u"<p>body <b>bold</b></p>"_qs); }},
        {"alarm-record.json", "KMCalAlarm", "UTC", "Asia/Tokyo",
         [&](KMCalCalendarStore *s, KMSyncAccount *a, SyncOperationKMOnline *op) {
             a->addDefaultTaskCalendar();
             ManagedObject *task = calendarItem(s, op, "KMCalTask", "TASK-1");
             // The alarm hangs on a task and the task on a calendar; the chain is built from the
             // top, so the alarm's parent is complete when it is linked.
             task->setToOne(u"calendar", a->toOne(u"defaultTaskCalendar"));
             ManagedObject *alarm = calendarItem(s, op, "KMCalAlarm", "AL-1");
             alarm->setToOne(u"task", task);
             // 09:00 UTC on 5 March, which is 18:00 in Tokyo, where the record is read. An
             // absolute trigger must stay the same instant.
             alarm->setValue(u"absoluteTriggerDate", QVariant::fromValue(km::Date::fromUnixTime(1709629200)));
             alarm->setValue(u"sound", u"Chime"_qs);
             return alarm;
         },
         [](const T *t) { return t->transformOutgoingAlarm(); }, [](const T *t) { return t->alarmAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_EQ(read->value(u"sound").toString(), u"Chime"_qs); }},
        {"location-record.json", "KMLocation", "UTC", "UTC",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             ManagedObject *context = calendarItem(s, op, "KMContext", "CTX-1");
             ManagedObject *l = calendarItem(s, op, "KMLocation", "LOC-1");
             l->setToOne(u"context", context);
             l->setValue(u"title", u"Office"_qs);
             // 48.5, 2.25 and 150 have exact binary forms, so the JSON comparison is not disturbed
             // by rounding.
             l->setValue(u"latitude", 48.5);
             l->setValue(u"longitude", 2.25);
             l->setValue(u"locationNotificationRadius", 150.0);
             return l;
         },
         [](const T *t) { return t->transformOutgoingLocation(); }, [](const T *t) { return t->locationAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_DOUBLE_EQ(read->value(u"latitude").toDouble(), 48.5); }},
        {"exception-record.json", "KMCalEventException", "America/New_York", "America/New_York",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             auto *root = dynamic_cast<KMCalEvent *>(calendarItem(s, op, "KMCalEvent", "EV-ROOT"));
             root->setCalendar(calendarItem(s, op, "KMCalCalendar", "CAL-1"));
             root->setTitle(u"Review"_qs);
             root->setIsAllDay(false);
             root->setStartDate(km::Date::fromUnixTime(1709303400)); // Friday 1 March 09:30 New York
             root->setEndDate(km::Date::fromUnixTime(1709303400 + 1800));
             root->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             // Weekly like the event above, but without an interval or weekdays, so the series
             // simply repeats on the Friday of its start.
             op->transformer()->transformRecurrenceForItemUsingJsonWithStore(root, QJsonObject{{"type", "1"}, {"count", "6"}}, s);
             // The root event and its rule are saved before an exception is requested for one of
             // its dates.
             s->saveChanges();
             // The second occurrence, moved an hour later.
             KMCalEventException *x =
                 KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(s, root, km::Date::fromUnixTime(1709303400 + 7 * 86400));
             // The exception comes from the store's own helper, which ties it to the root event,
             // so its UID is set here and not through calendarItem.
             op->setUIDForObjectStore(u"EX-1"_qs, x, s);
             x->setTitle(u"Review moved"_qs);
             x->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             // The occurrence moves from 09:30 to 10:30, and the end to 11:00 (5400 - 3600 = 1800
             // seconds), which keeps the half hour of the root.
             x->setOccurrenceDate(km::Date::fromUnixTime(1709303400 + 7 * 86400 + 3600));
             x->setEndDate(km::Date::fromUnixTime(1709303400 + 7 * 86400 + 5400));
             return x;
         },
         [](const T *t) { return t->transformOutgoingException(); }, [](const T *t) { return t->exceptionAttributeUpdateBlock(); },
         [](ManagedObject *read) {
             // The original date must stay at 14:30 UTC although the occurrence now starts at
             // 15:30 UTC. It is what ties the exception to its place in the series.
             EXPECT_EQ(T::dateToJson(read->value(u"originalOccurrenceDateInternal").value<km::Date>()), u"2024-03-08T14:30:00Z"_qs);
         }},
        {"attendee-record.json", "KMCalAttendee", "UTC", "UTC",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             auto *e = dynamic_cast<KMCalEvent *>(calendarItem(s, op, "KMCalEvent", "EV-MEET"));
             e->setCalendar(calendarItem(s, op, "KMCalCalendar", "CAL-1"));
             e->setTitle(u"Meeting"_qs);
             ManagedObject *p = calendarItem(s, op, "KMCalAttendee", "AT-1");
             p->setValue(u"commonName", u"Ann"_qs);
             p->setValue(u"email", u"ann@example.org"_qs);
             p->setValue(u"status", 2);
             p->setValue(u"isRequired", true);
             // Linked to the event last; the attendee's record can then name "EV-MEET" as its
             // parent.
             p->setToOne(u"event", e);
             return p;
         },
         [](const T *t) { return t->transformOutgoingAttendee(); }, [](const T *t) { return t->attendeeAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_EQ(read->value(u"email").toString(), u"ann@example.org"_qs); }},
        {"delegate-record.json", "KMCalDelegatedPerson", "UTC", "UTC",
         [&](KMCalCalendarStore *s, KMSyncAccount *a, SyncOperationKMOnline *op) {
             a->addDefaultTaskCalendar();
             // The person needs a task to belong to, and that task a calendar, so both are made
             // before the person itself.
             ManagedObject *task = calendarItem(s, op, "KMCalTask", "TASK-2");
             task->setToOne(u"calendar", a->toOne(u"defaultTaskCalendar"));
             ManagedObject *d = calendarItem(s, op, "KMCalDelegatedPerson", "DL-1");
             d->setValue(u"commonName", u"Helper"_qs);
             d->setValue(u"email", u"helper@example.org"_qs);
             d->setValue(u"delegatedStatus", 2);
             d->setToOne(u"task", task);
             return d;
         },
         [](const T *t) { return t->transformOutgoingDelegate(); }, [](const T *t) { return t->delegateAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_EQ(read->value(u"delegatedStatus").toLongLong(), 2); }},
        {"task-template-record.json", "KMCalTaskTemplate", "UTC", "UTC",
         [&](KMCalCalendarStore *s, KMSyncAccount *a, SyncOperationKMOnline *op) {
             a->addDefaultTaskCalendar();
             op->setUIDForObjectStore(u"InternalTaskCalendarUID"_qs, a->toOne(u"defaultTaskCalendar"), s);
             // The entity is a template, yet it is handled through the task class, so the setters
             // of a plain task fill it. The cast relies on that inheritance.
             auto *t = dynamic_cast<KMCalTask *>(calendarItem(s, op, "KMCalTaskTemplate", "TT-1"));
             t->setCalendar(a->toOne(u"defaultTaskCalendar"));
             t->setTitle(u"Report"_qs);
             t->setValue(u"templateTitle", u"Weekly report"_qs);
             t->setValue(u"showInMenu", 1);
             t->setValue(u"percentComplete", qlonglong(100));
             t->setPriority(5);
             t->setValue(u"sequence", 3);
             t->setSensitivity(0);
             t->setStartDateIncludesTime(false);
             // The carriage return is deliberate: checkRead expects "\r\n" to survive, so line
             // ends must not be normalised on the way out or in.
             t->setNotes(u"a\r\nb"_qs);
             t->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200)));
             return t;
         },
         [](const T *t) { return t->transformOutgoingTaskTemplate(); }, [](const T *t) { return t->taskTemplateAttributeUpdateBlock(); },
         [](ManagedObject *read) { EXPECT_EQ(dynamic_cast<KMCalTask *>(read)->notes(), u"a\r\nb"_qs); }},
        {"item-template-record.json", "KMTemplate", "UTC", "UTC",
         [&](KMCalCalendarStore *s, KMSyncAccount *, SyncOperationKMOnline *op) {
             auto *t = dynamic_cast<KMTemplate *>(calendarItem(s, op, "KMTemplate", "TPL-1"));
             t->setValue(u"title", u"Standup"_qs);
             TemplateProperties p;
             p.title = u"Standup"_qs;
             p.notes = u"agenda"_qs;
             // Takes the time type from the optional field itself, so this code does not have to
             // name it. The value is filled first and then assigned, which turns the field from
             // unset to 09:30.
             decltype(p.startTime)::value_type start;
             start.hour = 9;
             start.minute = 30;
             p.startTime = start;
             p.duration = 60;
             p.priority = 5;
             p.recurrence = u"FREQ=WEEKLY;BYDAY=MO"_qs;
             // The properties are handed over as one value once the fields are filled.
             t->setTriggerProperties(p);
             return t;
         },
         [](const T *t) { return t->transformOutgoingKMTemplate(); }, [](const T *t) { return t->kmTemplateAttributeUpdateBlock(); },
         [](ManagedObject *read) {
             const std::shared_ptr<TemplateProperties> p = dynamic_cast<KMTemplate *>(read)->triggerProperties();
             ASSERT_TRUE(p);
             // Comparing with an optional checks two things at once: that a duration is present
             // and that it is 60.
             EXPECT_EQ(p->duration, std::optional(60.0));
         }},
    };
    // One operation serves the whole table, so objects saved by an earlier case are visible to the
    // later ones.
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    for (const Case &c : cases) {
        // Adds the name of the reference to each failure message, as the assertions below are
        // shared by the whole table.
        SCOPED_TRACE(c.reference);
        const QJsonObject golden = reference(c.reference);
        // Declared inside the loop, so the zone is in force before the fixture is built and the
        // pin ends with its case.
        TimeZonePin pin(QString::fromLatin1(c.writtenIn));
        op->performBlockAndWait([&](KMCalCalendarStore *s) {
            KMSyncAccount *a = op->syncAccountWithStore(s);
            ManagedObject *made = c.make(s, a, op.get());
            // The sync record is there because make has given the object a UID. Its time is fixed
            // so that the full comparison below does not depend on the clock.
            KMCalCalendarStore::syncInfoForItemWithAccount(made, a)
                ->setValue(u"lastModified", QVariant::fromValue(km::Date::fromUnixTime(1709200000)));
            // Two calls in one: write returns the outgoing block for the transformer, and the
            // block then turns the object into its record.
            const QJsonObject written = c.write(op->transformer())(made, a, s);
            EXPECT_EQ(written, golden) << "written: " << QJsonDocument(written).toJson(QJsonDocument::Compact).toStdString();
            // Saving keeps the fixture and its parents for the second block, where the rollback
            // would otherwise discard them.
            ASSERT_FALSE(s->saveChanges());
        });
        // The switch falls between writing and reading, so a value that depends on the local zone
        // comes back changed and fails the check. Cases with equal zones test the plain round
        // trip.
        pin.setZone(QString::fromLatin1(c.readIn));
        op->performBlockAndWait([&](KMCalCalendarStore *s) {
            KMSyncAccount *a = op->syncAccountWithStore(s);
            QJsonObject incoming = golden;
            // "EV-DAY" becomes "EV-DAY-2", which no object has yet, so the reader has to create
            // one. References to parents keep their UIDs and lead to the saved objects.
            incoming.insert(u"uid", golden.value(u"uid").toString() + u"-2"_qs);
            ManagedObject *read = op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                incoming, QString::fromLatin1(c.entity), c.read(op->transformer()), {}, s);
            ASSERT_TRUE(read);
            // Looks at the stored values before the record is written again; the comparison below
            // would miss an error that reading and writing cancel out.
            c.checkRead(read);
            const QJsonObject again = c.write(op->transformer())(read, a, s);
            EXPECT_EQ(without(again, {"uid", "lastUpdated"}), without(golden, {"uid", "lastUpdated"}))
                << QJsonDocument(again).toJson(QJsonDocument::Compact).toStdString();
            // Drops the copy just read, so that it does not stay linked to the calendars and tags
            // that later cases share. The saved fixture remains.
            s->managedObjectContext()->rollback();
        });
    }
}

} // namespace
