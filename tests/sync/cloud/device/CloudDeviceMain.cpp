// km_cloud_device: one device of a cloud account, each run a separate process on its own
// container, so that two of them sync through one FakeCloud the test serves.
//   km_cloud_device DIR BASE NOW COMMAND
// DIR holds the device's container and settings, BASE is the fake's address, NOW pins the clock
// (seconds since 2001). Commands: "create" (the fixture, then the account), "edit" (renames,
// moves, completions and deletions), "delete-shared" (deletes task 7), "edit-shared" (renames task
// 7), "attach" (a picture on an event, a recording on a task and a contact on a note), "attach-back"
// (a picture on task 1), "sync" (one Full-two-way sync; prints "SYNCED" or "ERROR <text>") and
// "dump" (one line per item, read from the store's attributes, and per contact card, sorted).
#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSmartGroup.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCloud.h"
#include "platform/contacts/VCardFolder.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/DeviceSync.h"
#include "support/TestClock.h"
#include "sync/SyncOperationQueue.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"
#include "sync/cloud/SyncOperationKMOnline.h"
#include "sync/device/DeviceProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <mutex>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Constants of the program, so that each device process signs in to the same account and two
// containers can meet on one fake.
const QString kEmail = QStringLiteral("ann@example.org");
const QString kPassword = QStringLiteral("pw-s3cr3t");
const QString kApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Answers null when the store has no account yet, which is the state of a device that has not run
// "create". runSync relies on this to decide whether to add one.
KMSyncAccount *cloudAccount(KMCalCalendarStore *s)
{
    const ObjectList found = ItemContainers::fetch(s, SyncOperationKMOnline::kAccountEntity, true);
    return found.isEmpty() ? nullptr : dynamic_cast<KMSyncAccount *>(found.first().get());
}

// The account is saved before it is returned, so its user name and password are in the store by
// the time a sync or the rest of the fixture uses it.
KMSyncAccount *addAccount(KMCalCalendarStore *s)
{
    KMSyncAccount *a = KMSyncAccountCloud::addAccountUsingStore(s);
    if (!a)
        return nullptr;
    a->setValue(u"title", QStringLiteral("Cloud account"));
    a->setUsername(kEmail);
    a->setPassword(kPassword);
    s->saveChanges();
    return a;
}

// The cast gives null if the entity's class is not a T, and the callers use the result unchecked.
// T must therefore be the class of the entity or a base of it, as with KMCalTask for
// "KMCalTaskTemplate".
template <typename T>
T *insert(KMCalCalendarStore *s, const char *entity)
{
    return dynamic_cast<T *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity)));
}

// Takes the first match, so the commands depend on create giving distinct titles within an entity.
// An object renamed by an earlier command is no longer found under its old title and the answer is
// null.
ManagedObject *byTitle(KMCalCalendarStore *s, const QString &entity, const QString &title)
{
    const ObjectList found = ItemContainers::fetch(s, entity, true, QStringLiteral("title == %@"), {title});
    return found.isEmpty() ? nullptr : found.first().get();
}

// Calendars, contexts, tags, nested projects and 60 tasks with dates, priorities, repetition,
// subtasks and completion; then the account, which takes them all.
void create(KMCalCalendarStore *s)
{
    // These calendars, the contexts and the tags exist before the account does, so the account has
    // to take in objects that were there first. The projects and tasks come after it, because they
    // go into its default calendar.
    for (const char *title : {"Home", "Errands"}) {
        ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", QString::fromLatin1(title));
        c->setValue(u"type", QStringLiteral("CalCalendarTypeLocal"));
        c->setValue(u"color", QVariant::fromValue(km::Color::calibratedRGB(0.2, 0.4, 0.6)));
        c->setValue(u"notes", QStringLiteral("notes of %1").arg(QLatin1String(title)));
    }
    ObjectList contexts, tags, projects;
    for (int i = 0; i < 2; ++i) {
        ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMContext"));
        c->setValue(u"title", QStringLiteral("Context %1").arg(i));
        // Sequence numbers start at 1 here, while projects and tasks below start at 0. The second
        // context is the hidden one.
        c->setValue(u"sequence", i + 1);
        c->setValue(u"hidden", i == 1);
        contexts.append(ObjectRef<>(c));
    }
    for (int i = 0; i < 3; ++i) {
        ManagedObject *t = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMTag"));
        t->setValue(u"title", QStringLiteral("Tag %1").arg(i));
        // Just the first tag is given a colour, so the dumps compare a tag with a colour set and
        // tags without one.
        if (i == 0)
            t->setValue(u"color", QVariant::fromValue(km::Color::calibratedRGB(1, 0, 0)));
        tags.append(ObjectRef<>(t));
    }
    KMSyncAccount *account = addAccount(s);
    ManagedObject *calendar = account->toOne(u"defaultTaskCalendar");
    for (int i = 0; i < 3; ++i) {
        auto *p = insert<KMProject>(s, "KMProject");
        p->setTitle(QStringLiteral("Project %1").arg(i));
        p->setCalendar(calendar);
        p->setValue(u"sequence", i);
        // Project 2 becomes a child of Project 0. The parent is set as a task, which works because
        // a project is a kind of task in this model.
        if (i == 2)
            p->setParentTask(dynamic_cast<KMCalTask *>(projects.first().get()));
        projects.append(ObjectRef<>(p));
    }
    // Taken from the pinned clock, so the NOW argument decides the due, start and completion dates
    // of the tasks.
    const km::Date base = km::Date::now();
    KMCalTask *previous = nullptr;
    for (int i = 0; i < 60; ++i) {
        auto *t = insert<KMCalTask>(s, "KMCalTask");
        t->setCalendar(calendar);
        t->setTitle(QStringLiteral("Task %1").arg(i));
        // The fields vary with different remainders of i, so that 60 tasks cover many
        // combinations. The priority runs through five values: Task 3 gets 10 and Task 5 starts
        // again at 0.
        t->setPriority(QList<qint64>{0, 1, 5, 10, 15}[i % 5]);
        t->setFlagged(i % 4 == 0);
        t->setValue(u"sequence", i);
        // Three kinds of due date in turn. Task 12 is all-day and due in 4 days (12 / 3), Task 13
        // is timed and due in 13 hours, and Task 14 is given none.
        if (i % 3 == 0) {
            t->setIsAllDay(true);
            t->setEndDate(base.addingTimeInterval(86400.0 * (i / 3)));
        } else if (i % 3 == 1) {
            t->setIsAllDay(false);
            t->setEndDate(base.addingTimeInterval(3600.0 * i));
        }
        // Every fifth task starts i hours before the base, so no start lies after the due date.
        // Multiples of ten keep a time of day: Task 10 has one, Task 15 has a date only.
        if (i % 5 == 0) {
            t->setStartDateIncludesTime(i % 10 == 0);
            t->setStartDate(base.addingTimeInterval(-3600.0 * i));
        }
        // A multiple of seven repeats only if it has a due date. The interval is 1 for even and 2
        // for odd numbers: Task 28 repeats weekly, Task 7 every second week. The rule has no end.
        if (i % 7 == 0 && t->endDate()) {
            auto *rule = insert<KMCalRecurrenceRule>(s, "KMCalRecurrenceRule");
            rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1 + i % 2, QList<int>{2, 4}, std::nullopt);
            t->setRecurrenceRuleFixRule(rule, true);
        }
        t->setToOne(u"context", contexts.at(i % 2).get());
        // Tag 2 goes with either of the others: Task 3 has tags 0 and 2, Task 4 has tags 1 and 2,
        // and Task 5 has none.
        t->setToMany(u"tags", i % 3 == 2 ? ObjectList() : ObjectList{tags.at(i % 3), tags.at(2)});
        t->setToOne(u"project", projects.at(i % 3).get());
        // Tasks 9, 19 and so on up to 59 become subtasks of the task just before them. None of
        // these ten parents is itself a subtask, so the nesting is one level deep.
        if (i % 10 == 9 && previous)
            t->setParentTask(previous);
        // Task 5, 11 and so on are complete, with both the date and the percentage written by
        // hand. Task 4, 10 and so on stand at 40 percent without a completion date.
        if (i % 6 == 5) {
            t->setValue(u"completedDate", QVariant::fromValue(base.addingTimeInterval(-60.0 * i)));
            t->setValue(u"percentComplete", qlonglong(100));
        } else if (i % 6 == 4) {
            t->setValue(u"percentComplete", qlonglong(40));
        }
        // Letter and number vary apart from the plain priority: Task 0 gets B with 0, Task 8 B
        // with 1, Task 56 B with 7.
        if (i % 8 == 0)
            t->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority(QStringLiteral("B"), i / 8)));
        if (i % 9 == 0)
            t->setNotes(QStringLiteral("line one\nline two %1").arg(i));
        previous = t;
    }
    // Each note takes the project and the tag of its own index. Note 1 is the one pinned to the
    // calendar and Note 2 the voice note, which edit deletes later.
    for (int i = 0; i < 3; ++i) {
        auto *n = insert<KMCalNote>(s, "KMCalNote");
        n->setToOne(u"calendar", account->toOne(u"defaultNotesCalendar"));
        n->setValue(u"title", QStringLiteral("Note %1").arg(i));
        n->setNotes(QStringLiteral("<p>body %1</p>").arg(i));
        n->setValue(u"isVoiceNote", i == 2);
        n->setToOne(u"project", projects.at(i).get());
        n->setToMany(u"tags", {tags.at(i)});
        if (i == 1)
            n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(base));
    }
    // A timed event, an all-day event and a weekly series with a moved and a deleted occurrence.
    ManagedObject *home = byTitle(s, QStringLiteral("KMCalCalendar"), QStringLiteral("Home"));
    // A fixed day and not the base, so the events and the dates of the exceptions stay the same
    // whatever NOW is.
    const km::Date day = km::Date::fromUnixTime(1709632800); // 2024-03-05 10:00 UTC
    // All events go into the local calendar "Home" and carry Tag 0. Captures are by reference, so
    // the helper must stay within this function.
    auto event = [&](const char *title, km::Date start, double length, bool allDay) {
        auto *e = insert<KMCalEvent>(s, "KMCalEvent");
        e->setCalendar(home);
        e->setTitle(QString::fromLatin1(title));
        e->setIsAllDay(allDay);
        e->setStartDate(start);
        e->setEndDate(start.addingTimeInterval(length));
        e->setNotes(QStringLiteral("about %1").arg(QLatin1String(title)));
        e->setToMany(u"tags", {tags.at(0)});
        return e;
    };
    event("Dentist", day, 3600, false);
    event("Holiday", day, 86399, true);
    // The series starts on 27 February at 10:00 UTC, a week before the fixed day, and has six
    // occurrences. The fixed day is therefore its second occurrence and 12 March its third.
    KMCalEvent *weekly = event("Weekly", day.addingTimeInterval(-7 * 86400), 1800, false);
    auto *rule = insert<KMCalRecurrenceRule>(s, "KMCalRecurrenceRule");
    rule->setWeeklyRecurrenceWithIntervalEnd(1, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(6));
    weekly->setRecurrenceRuleFixRule(rule, true);
    s->saveChanges();
    // The second occurrence moves from 10:00 to 11:00 and ends at 11:30, keeping its half hour
    // (5400 - 3600 = 1800). Its new title is how the alarm below and the edit command find it.
    if (KMCalEventException *moved = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(s, weekly, day)) {
        moved->setTitle(QStringLiteral("Weekly moved"));
        moved->setOccurrenceDate(day.addingTimeInterval(3600));
        moved->setEndDate(day.addingTimeInterval(5400));
    }
    // The third occurrence is removed by an exception marked as deleted. The exception itself
    // remains in the store, and dump prints it with deleted=1.
    if (KMCalEventException *gone =
            KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(s, weekly, day.addingTimeInterval(7 * 86400)))
        gone->setIsDeletedException(true);
    // Alarms on an event, an exception and a task; attendees with an organizer; a delegate.
    KMCalEvent *dentist = dynamic_cast<KMCalEvent *>(byTitle(s, QStringLiteral("KMCalEvent"), QStringLiteral("Dentist")));
    // An alarm of an event hangs on the to-many "events", one of a task on the to-one "task". The
    // three alarms cover both links and both kinds of trigger, relative and absolute.
    ManagedObject *relative = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalAlarm"));
    relative->setValue(u"relativeTrigger", -900.0);
    relative->setValue(u"sound", QStringLiteral("Chime"));
    relative->setToMany(u"events", {ObjectRef<>(dentist)});
    ManagedObject *absolute = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalAlarm"));
    // One day before the fixed day, which is the original date of the moved occurrence and not its
    // new time.
    absolute->setValue(u"absoluteTriggerDate", QVariant::fromValue(day.addingTimeInterval(-86400)));
    absolute->setToMany(u"events", {ObjectRef<>(byTitle(s, QStringLiteral("KMCalEventException"), QStringLiteral("Weekly moved")))});
    ManagedObject *taskAlarm = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalAlarm"));
    taskAlarm->setValue(u"relativeTrigger", -60.0);
    taskAlarm->setToOne(u"task", byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 1")));
    // Person 0 is the organizer, the other two are attendees. The status differs for each, and
    // Person 1 alone is required, so a mix-up of the records would show in the dump.
    for (int i = 0; i < 3; ++i) {
        ManagedObject *p = KMCalCalendarStoreLookups::insertNewObjectOfType(
            s, i == 0 ? QStringLiteral("KMCalOrganizer") : QStringLiteral("KMCalAttendee"));
        p->setValue(u"commonName", QStringLiteral("Person %1").arg(i));
        p->setValue(u"email", QStringLiteral("p%1@example.org").arg(i));
        p->setValue(u"status", i);
        p->setValue(u"isRequired", i == 1);
        p->setToOne(u"event", dentist);
        // The organizer is linked to the event twice: as one of its people and, through this
        // relationship, as its organizer.
        if (i == 0)
            p->setToOne(u"organizerEvent", dentist);
    }
    // A delegate has a status and an info attribute of its own, which is why dump reads
    // delegatedStatus for this entity instead of status.
    ManagedObject *delegate = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalDelegatedPerson"));
    delegate->setValue(u"commonName", QStringLiteral("Helper"));
    delegate->setValue(u"delegatedInfo", QStringLiteral("by Friday"));
    delegate->setValue(u"delegatedStatus", 2);
    delegate->setToOne(u"task", byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 2")));
    // A task template and a smart group over a project, a tag and relative days.
    auto *pattern = insert<KMCalTask>(s, "KMCalTaskTemplate");
    // The template has two names: the task title "Report", by which edit looks it up, and the
    // template title "Weekly report", which edit changes.
    pattern->setCalendar(calendar);
    pattern->setTitle(QStringLiteral("Report"));
    pattern->setValue(u"templateTitle", QStringLiteral("Weekly report"));
    pattern->setValue(u"showInMenu", 1);
    pattern->setValue(u"percentComplete", qlonglong(100));
    s->saveChanges();
    auto *group = insert<KMSmartGroup>(s, "KMSmartGroup");
    group->setValue(u"title", QStringLiteral("Soon in Project 1"));
    group->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
    // The project is held as a reference to this store's object, not as a title or UID. On another
    // device the condition must end up at that device's own Project 1. The second condition holds
    // placeholders for relative days and no fixed dates.
    group->setPredicate(km::pred::Predicate::andOf(
        {km::pred::Predicate::comparison(km::pred::Expression::keyPath(u"project"_qs), km::pred::Op::Equal,
                                         km::pred::Expression::constant(QVariant::fromValue(
                                             ObjectRef<>(byTitle(s, QStringLiteral("KMProject"), QStringLiteral("Project 1")))))),
         km::pred::Predicate::comparison(
             km::pred::Expression::keyPath(u"endDateInternal"_qs), km::pred::Op::Between,
             km::pred::Expression::aggregate({km::pred::Expression::constant(u"{{-7day}}"_qs),
                                              km::pred::Expression::constant(u"{{+2wek}}"_qs)}))}));
    s->saveChanges();
    // Gives a sync info, marked as needing sync, to each listed object that has none for this
    // account. The check comes first because some objects may have got theirs already, and a
    // second one must not be added.
    for (const char *entity : {"KMCalCalendar", "KMContext", "KMTag", "KMCalTask", "KMCalNote", "KMCalEvent", "KMCalAlarm",
                               "KMCalAttendee", "KMSmartGroup"})
        for (const ObjectRef<> &o : ItemContainers::fetch(s, QString::fromLatin1(entity), true))
            if (!KMCalCalendarStore::syncInfoForItemWithAccount(o.get(), account))
                account->addSyncInfoForObjectNeedsSync(o.get(), 1);
    s->saveChanges();
}

// Expects the fixture of create under its original titles, and changes some of them. Tasks 1 to 3
// are used without a null check, so they must be present. Commands that look up "Task 1", "Task 3"
// or "Dentist", as the attach commands do, have to run before this one.
void edit(KMCalCalendarStore *s)
{
    for (int i : {1, 2, 3}) {
        auto *t = dynamic_cast<KMCalTask *>(byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task %1").arg(i)));
        t->setTitle(QStringLiteral("Task %1 edited").arg(i));
        t->setPriority(1);
    }
    // Completes the task and moves it from Project 0 to Project 1 in one save, so one changed
    // record carries both.
    if (auto *t = dynamic_cast<KMCalTask *>(byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 12")))) {
        t->setValue(u"completedDate", QVariant::fromValue(km::Date::now()));
        t->setValue(u"percentComplete", qlonglong(100));
        t->setToOne(u"project", byTitle(s, QStringLiteral("KMProject"), QStringLiteral("Project 1")));
    }
    // Two different tasks go: Task 20 got no due date or rule, while Task 21 is an all-day
    // repeating one. Neither is the parent or the child of another task.
    for (int i : {20, 21})
        KMCalCalendarStoreLookups::deleteObject(s, byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task %1").arg(i)));
    // The tag was set on each task whose number leaves 1 when divided by 3, and on Note 1, so the
    // deletion also concerns items that are not edited themselves.
    KMCalCalendarStoreLookups::deleteObject(s, byTitle(s, QStringLiteral("KMTag"), QStringLiteral("Tag 1")));
    if (auto *e = dynamic_cast<KMCalEvent *>(byTitle(s, QStringLiteral("KMCalEvent"), QStringLiteral("Dentist")))) {
        // The start and the end move by the same two hours, so the visit keeps its length of one
        // hour. Both dates are dereferenced directly, as create has set them.
        e->setTitle(QStringLiteral("Dentist moved"));
        e->setStartDate(e->startDate()->addingTimeInterval(7200));
        e->setEndDate(e->endDate()->addingTimeInterval(7200));
    }
    if (ManagedObject *x = byTitle(s, QStringLiteral("KMCalEventException"), QStringLiteral("Weekly moved")))
        x->setValue(u"title", QStringLiteral("Weekly moved again"));
    if (ManagedObject *n = byTitle(s, QStringLiteral("KMCalNote"), QStringLiteral("Note 0")))
        n->setValue(u"title", QStringLiteral("Note 0 edited"));
    KMCalCalendarStoreLookups::deleteObject(s, byTitle(s, QStringLiteral("KMCalNote"), QStringLiteral("Note 2")));
    if (ManagedObject *c = byTitle(s, QStringLiteral("KMContext"), QStringLiteral("Context 0")))
        c->setValue(u"title", QStringLiteral("Context 0 renamed"));
    if (ManagedObject *g = byTitle(s, QStringLiteral("KMSmartGroup"), QStringLiteral("Soon in Project 1")))
        g->setValue(u"title", QStringLiteral("Soon in Project 1 renamed"));
    if (ManagedObject *p = byTitle(s, QStringLiteral("KMCalTaskTemplate"), QStringLiteral("Report")))
        p->setValue(u"templateTitle", QStringLiteral("Monthly report"));
    s->saveChanges();
}

// On a container that never ran create the account is added here, and the sync then fills an
// otherwise empty device. The returned value becomes the exit status of the process.
int runSync()
{
    KMSyncAccount *account = cloudAccount(KMCalCalendarStore::defaultCalendarStore());
    if (!account)
        account = addAccount(KMCalCalendarStore::defaultCalendarStore());
    return km::test::runFullTwoWaySync(account, km::test::deviceOut);
}

// A missing object gives an empty text, so the callers can pass unset relationships without a
// check of their own.
QString uidOf(const ManagedObject *object, const ManagedObject *account)
{
    return object ? KMCalCalendarStore::UIDForItemSyncAccount(object, account) : QString();
}

// Written in UTC by the same function that writes the cloud records, so the text does not depend
// on the zone of the device. A dash stands for no date.
QString dateText(const QVariant &value)
{
    const std::optional<km::Date> d = KMCalCalendarItem::dateFrom(value);
    return d ? KMOnlineObjectTransformer::dateToJson(*d) : QStringLiteral("-");
}

QString colorText(const QVariant &value)
{
    return value.canConvert<km::Color>() && value.isValid() && !value.isNull() ? value.value<km::Color>().stringFromColor()
                                                                             : QStringLiteral("-");
}

// Names objects by their UID for the account and not by local object IDs, so the dumps of two
// containers can be compared line by line. Without an account the UIDs mean nothing, so create or
// a sync comes first.
void dump(KMCalCalendarStore *s)
{
    const KMSyncAccount *account = cloudAccount(s);
    QStringList lines;
    for (const ObjectRef<> &c : ItemContainers::fetch(s, QStringLiteral("KMCalCalendar"), false))
        lines << QStringLiteral("calendar %1 %2 %3 %4")
                     .arg(uidOf(c.get(), account), c->value(u"title").toString(), colorText(c->value(u"color")),
                          c->value(u"notes").toString());
    for (const ObjectRef<> &c : ItemContainers::fetch(s, QStringLiteral("KMContext"), true))
        lines << QStringLiteral("context %1 %2 seq=%3 hidden=%4")
                     .arg(uidOf(c.get(), account), c->value(u"title").toString())
                     .arg(c->value(u"sequence").toLongLong())
                     .arg(c->value(u"hidden").toBool());
    // Tags are named by their own uid attribute, not through the account. The task, note and event
    // lines list tags by the same attribute, so the two can be matched.
    for (const ObjectRef<> &t : ItemContainers::fetch(s, QStringLiteral("KMTag"), true))
        lines << QStringLiteral("tag %1 %2 %3").arg(t->value(u"uid").toString(), t->value(u"title").toString(),
                                                    colorText(t->value(u"color")));
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true)) {
        // The fetch of tasks also yields their sub-entities. Templates are skipped because they
        // get lines of their own further down; projects stay and are labelled as such.
        if (o->isKindOfEntity(u"KMCalTaskTemplate"))
            continue;
        auto *t = dynamic_cast<KMCalTask *>(o.get());
        if (!t)
            continue;
        // The inbox project gets no line. Tasks within it print the word Inbox in place of a UID,
        // so the comparison does not rest on the identifier of the inbox.
        const bool project = t->isKindOfEntity(u"KMProject");
        if (project && dynamic_cast<KMProject *>(t)->isInbox())
            continue;
        QStringList tagUIDs;
        for (const ObjectRef<> &tag : t->tags())
            tagUIDs << tag->value(u"uid").toString();
        // A to-many relationship promises no order, and a task can have two tags. Unsorted, the
        // same tags could print differently on two devices.
        tagUIDs.sort();
        const KMCalRecurrenceRule *rule = t->recurrenceRule();
        const KMProject *inProject = t->project();
        const std::optional<KMCalFCPriority> fc = KMCalFCPriority::fromValue(t->value(u"FCPriority"));
        // Each arg call fills the lowest markers still open, so the calls must follow the
        // numbering of the text. Strings are passed several at a time, while numbers and flags
        // need a call of their own.
        lines << QStringLiteral("%1 %2 \"%3\" pri=%4 flag=%5 seq=%6 start=%7/%8 due=%9/%10 done=%11/%12 rule=%13 "
                                "context=%14 project=%15 parent=%16 tags=%17 fc=%18 notes=\"%19\"")
                     .arg(project ? QStringLiteral("project") : QStringLiteral("task"), uidOf(t, account), t->title())
                     .arg(t->priority())
                     .arg(t->flagged())
                     .arg(t->value(u"sequence").toLongLong())
                     .arg(dateText(t->value(u"startDateInternal")))
                     .arg(t->startDateIncludesTime())
                     .arg(dateText(t->value(u"endDateInternal")))
                     .arg(t->isAllDay())
                     .arg(dateText(t->value(u"completedDate")))
                     .arg(t->percentComplete())
                     .arg(rule ? QStringLiteral("%1x%2").arg(rule->recurrenceType()).arg(rule->interval())
                               : QStringLiteral("-"),
                          uidOf(t->toOne(u"context"), account),
                          inProject && inProject->isInbox() ? QStringLiteral("Inbox") : uidOf(inProject, account),
                          // The folder record carries no parent.
                          project ? QString() : uidOf(t->parentTask(), account), tagUIDs.join(u','),
                          fc ? fc->priorityString() : QStringLiteral("-"), t->notes());
    }
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalNote"), true)) {
        auto *n = dynamic_cast<KMCalNote *>(o.get());
        QStringList tagUIDs;
        for (const ObjectRef<> &tag : n->toMany(u"tags"))
            tagUIDs << tag->value(u"uid").toString();
        // The tags are joined without sorting: the fixture gives a note one tag at most.
        lines << QStringLiteral("note %1 \"%2\" body=\"%3\" voice=%4 pin=%5 project=%6 tags=%7 created=%8")
                     .arg(uidOf(n, account), n->value(u"title").toString(), n->notes())
                     .arg(n->value(u"isVoiceNote").toBool())
                     .arg(dateText(n->value(u"dateToPinOnCalendar")), uidOf(n->toOne(u"project"), account),
                          tagUIDs.join(u','), dateText(n->value(u"createdDate")));
    }
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalEvent"), true)) {
        auto *e = dynamic_cast<KMCalEvent *>(o.get());
        // Exceptions come with the events, as they are a kind of event. The cast tells them apart:
        // it is null for a plain event, and then the root, original and occurrence fields print
        // empty.
        auto *x = dynamic_cast<KMCalEventException *>(e);
        const KMCalRecurrenceRule *rule = e->recurrenceRule();
        QStringList tagUIDs;
        for (const ObjectRef<> &tag : e->tags())
            tagUIDs << tag->value(u"uid").toString();
        lines << QStringLiteral("%1 %2 \"%3\" start=%4 end=%5 allDay=%6 cal=%7 rule=%8 root=%9 original=%10 "
                                "occurrence=%11 deleted=%12 tags=%13 notes=\"%14\"")
                     .arg(x ? QStringLiteral("exception") : QStringLiteral("event"), uidOf(e, account), e->title(),
                          dateText(e->value(u"startDateInternal")), dateText(e->value(u"endDateInternal")))
                     .arg(e->isAllDay())
                     .arg(uidOf(e->calendar(), account),
                          !x && rule ? QStringLiteral("%1x%2").arg(rule->recurrenceType()).arg(rule->interval())
                                     : QStringLiteral("-"),
                          x ? uidOf(x->exceptionRoot(), account) : QString(),
                          x ? dateText(x->value(u"originalOccurrenceDateInternal")) : QString(),
                          x ? dateText(x->value(u"occurrenceDateInternal")) : QString())
                     .arg(x && x->value(u"isDeletedException").toBool())
                     .arg(tagUIDs.join(u','), e->notes());
    }
    for (const ObjectRef<> &alarm : ItemContainers::fetch(s, QStringLiteral("KMCalAlarm"), true)) {
        // The owner is the task if there is one, else the first event. An alarm with neither
        // prints an empty owner.
        const ObjectList events = alarm->toMany(u"events");
        lines << QStringLiteral("alarm %1 owner=%2 at=%3 relative=%4 sound=%5")
                     .arg(uidOf(alarm.get(), account),
                          uidOf(alarm->toOne(u"task") ? alarm->toOne(u"task")
                                                      : events.isEmpty() ? nullptr : events.first().get(),
                                account),
                          dateText(alarm->value(u"absoluteTriggerDate")))
                     .arg(alarm->value(u"relativeTrigger").toLongLong())
                     .arg(alarm->value(u"sound").toString());
    }
    // Organizers and delegates are fetched along with the attendees, so the line starts with the
    // entity's name. The entities differ in their properties: organizerEvent, task and
    // delegatedInfo are read only where the entity defines them.
    for (const ObjectRef<> &p : ItemContainers::fetch(s, QStringLiteral("KMCalAttendee"), true))
        lines << QStringLiteral("%1 %2 %3 %4 status=%5 required=%6 event=%7 organizerOf=%8 task=%9 info=%10")
                     .arg(p->entity()->name(), uidOf(p.get(), account), p->value(u"commonName").toString(),
                          p->value(u"email").toString())
                     .arg(p->isKindOfEntity(u"KMCalDelegatedPerson") ? p->value(u"delegatedStatus").toLongLong()
                                                                     : p->value(u"status").toLongLong())
                     .arg(p->value(u"isRequired").toBool())
                     .arg(uidOf(p->toOne(u"event"), account),
                          p->entity()->relationship(u"organizerEvent") ? uidOf(p->toOne(u"organizerEvent"), account)
                                                                       : QString(),
                          p->entity()->relationship(u"task") ? uidOf(p->toOne(u"task"), account) : QString(),
                          p->entity()->attribute(u"delegatedInfo") ? p->value(u"delegatedInfo").toString() : QString());
    for (const ObjectRef<> &g : ItemContainers::fetch(s, QStringLiteral("KMSmartGroup"), true)) {
        // The stored predicate text is parsed and turned into the cloud's JSON for printing. The
        // raw text could name objects of this store. A null predicate, or one that does not
        // convert, prints a dash.
        const km::pred::Predicate stored = km::pred::Predicate::parse(g->value(u"predicateInternal").toString());
        const std::optional<QJsonObject> json =
            stored.isNull() ? std::nullopt : KMOnlineObjectTransformer::predicateToJson(stored, u"Task"_qs, account, s);
        lines << QStringLiteral("smartGroup %1 %2 %3 %4")
                     .arg(uidOf(g.get(), account), g->value(u"title").toString(), g->value(u"groupEntityName").toString(),
                          json ? QString::fromUtf8(QJsonDocument(*json).toJson(QJsonDocument::Compact)) : u"-"_qs);
    }
    for (const ObjectRef<> &t : ItemContainers::fetch(s, QStringLiteral("KMCalTaskTemplate"), true))
        lines << QStringLiteral("taskTemplate %1 %2 %3 complete=%4 menu=%5")
                     .arg(uidOf(t.get(), account), t->value(u"templateTitle").toString(), t->value(u"title").toString())
                     .arg(t->value(u"percentComplete").toLongLong())
                     .arg(t->value(u"showInMenu").toLongLong());
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalAttachmentInfo"), true)) {
        const auto *a = dynamic_cast<const KMCalAttachmentInfo *>(o.get());
        const ManagedObject *item = a->calendarItem();
        // The method gives the place of the file, while the attribute of the same name printed
        // below is the stored value. The digest compares contents without printing them. A file
        // that cannot be opened shows a dash, so a missing download is visible.
        QFile file(a->relationshipPath());
        const QString digest = a->_isFileAttachment() && file.open(QIODevice::ReadOnly)
                                   ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                                   : QStringLiteral("-");
        lines << QStringLiteral("attachment %1 %2 on %3 kind=%4 sha=%5")
                     .arg(uidOf(o.get(), account), a->value(u"relationshipPath").toString(),
                          item ? item->value(u"title").toString() : u"-"_qs)
                     .arg(a->attachmentType())
                     .arg(digest);
    }
    // Contact cards are files in a folder and not objects of the store, so they are read from
    // there. Their URLs are printed too, each with its label.
    for (const km::contacts::VCard &card : km::contacts::VCardFolder(SyncOperationKMOnline::contactsFolder()).allCards()) {
        QStringList urls;
        for (const km::contacts::VCardURL &url : card.urls)
            urls << url.label + u'=' + url.value;
        lines << QStringLiteral("card %1 %2 %3").arg(card.identifier, card.fullName, urls.join(u','));
    }
    // Sorting removes the order in which the store and the folder happened to list things.
    km::test::deviceOutSorted(lines);
}

// File attachments of the item, each file written into the account's folder.
void attachFile(KMCalCalendarStore *s, ManagedObject *item, const QString &name, const QByteArray &bytes)
{
    KMSyncAccount *account = cloudAccount(s);
    auto *a = insert<KMCalAttachmentInfo>(s, "KMCalAttachmentInfo");
    a->setCalendarItem(item);
    a->setRelationshipPath(name);
    s->saveChanges();
    // Saving may already have given the attachment its sync info, so one is added only if it is
    // missing. Without it there would be no record for the account to send.
    if (!KMCalCalendarStore::syncInfoForItemWithAccount(a, account))
        account->addSyncInfoForObjectNeedsSync(a, 1);
    s->saveChanges();
    // An attachment that refers to a contact ("abPerson:...") has no file. For those the bytes
    // passed in are ignored.
    if (!a->_isFileAttachment())
        return;
    // The path is asked for after the item, the name and the sync info are saved, and the bytes
    // are written directly to that place, where dump reads them again.
    QFile file(a->relationshipPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void attach(KMCalCalendarStore *s)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The conversion to char wraps at 256, and as 7 is odd the bytes run through all 256 values,
    // zero included. A transfer that treats the file as text would change the digest. The picture
    // has 4104 bytes in all.
    for (int i = 0; i < 4096; ++i)
        png.append(char(i * 7));
    // The length is given because the text starts with zero bytes, at which a plain C string would
    // end. The literal is split after \x18 since the f that follows is a hex digit and would be
    // read as part of the escape.
    QByteArray m4a("\0\0\0\x18" "ftypM4A ", 12);
    for (int i = 0; i < 8192; ++i)
        m4a.append(char(i * 13));
    attachFile(s, byTitle(s, QStringLiteral("KMCalEvent"), QStringLiteral("Dentist")), QStringLiteral("teeth.png"), png);
    attachFile(s, byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 3")), QStringLiteral("memo.m4a"), m4a);
    const QString folder = SyncOperationKMOnline::contactsFolder();
    // QFile creates no directories, so the folder has to exist before the card is opened.
    QDir().mkpath(folder);
    QFile card(folder + QStringLiteral("/ann.vcf"));
    if (card.open(QIODevice::WriteOnly))
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-card\r\nFN:Ann Example\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n");
    // Closed before the attachment is made, so the card is complete on disk when anything reads
    // it. Its UID, ann-card, is the name the attachment below refers to; the two must stay equal.
    card.close();
    attachFile(s, byTitle(s, QStringLiteral("KMCalNote"), QStringLiteral("Note 1")), QStringLiteral("abPerson:ann-card"), {});
}

} // namespace

// The exit status is 0 for success, 1 when Task 7 is not found, and 2 for wrong arguments or an
// unknown command. For "sync" it is what the sync run returned.
int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    // Set up ahead of the settings and the store used below. It gets the whole argument list,
    // including DIR, which main itself does not read.
    km::test::DeviceProgram program(argc, argv, {"data/contacts"});
    km::test::TestClock clock(QString::fromLatin1(argv[3]).toDouble());

    // The address is written to the settings first and the service's base URL reset afterwards, so
    // that the next use takes the new address. The key, the delay and the registration also have
    // to be in place before a sync starts.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QString::fromLatin1(argv[2]), QStringLiteral("ASDirectIP"));
    SyncOperationKMOnline::resetServiceBaseURLForTesting();
    SyncOperationKMOnline::setServiceAPIKeyForTesting(kApiKey);
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperationKMOnline::registerOperationClass();

    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QString command = QString::fromLatin1(argv[4]);
    int status = 0;
    if (command == u"sync") {
        status = runSync();
    } else {
        // Called at once with the store. The status is captured by reference, so a branch can
        // report a failure by setting it.
        [&](KMCalCalendarStore *s) {
            if (command == u"create") {
                create(s);
            } else if (command == u"edit") {
                edit(s);
            } else if (command == u"delete-shared" || command == u"edit-shared") {
                // One shared task for both commands, so that one device can delete what another
                // renames before they sync. After "edit-shared" the title is "Task 7 edited", and
                // either command then finds nothing and ends with 1.
                ManagedObject *t = byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 7"));
                if (!t)
                    status = 1;
                else if (command == u"delete-shared")
                    KMCalCalendarStoreLookups::deleteObject(s, t);
                else
                    t->setValue(u"title", QStringLiteral("Task 7 edited"));
                s->saveChanges();
            } else if (command == u"attach") {
                attach(s);
            } else if (command == u"attach-back") {
                // Meant for the second device, as the bytes say: an attachment made there on a
                // task that came from the first. The task must still be called "Task 1", so edit
                // must not have reached it.
                attachFile(s, byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 1")), QStringLiteral("from-b.png"),
                           QByteArray("from device B"));
            } else if (command == u"dump") {
                dump(s);
            } else {
                status = 2;
            }
        }(store);
    }
    return program.finish(status);
}
