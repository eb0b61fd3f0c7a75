// Steps 14 to 30 of the data updates (thresholds 40030 to 50420).
#include "store/KMCalCalendarStoreLVDataUpdates.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/XPlatAddtions.h"
#include "foundation/dates/DateState.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTemplate.h"
#include "model/NotesContainer.h"
#include "model/NSManagedObjectExtensions.h"
#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using Fetch = KMCalCalendarStoreLVDataUpdatesRun::Fetch;
using Lookups = KMCalCalendarStoreLookups;

namespace
{

// Repairs stored calendar data step by step through the Run each step is given: a typical step
// fetches objects with a predicate, corrects or deletes them, saves and logs a closing line. The
// steps keep no state between calls; what they share is the store behind the Run. Many predicates
// describe the bad state itself, so repaired objects drop out if the step runs again. Saves often
// split a step into phases, and their order matters where a later fetch or count relies on what
// was written. Two helpers carry rules of their own: EventKitOperation holds a store flag for a
// scope, and AttachmentMove decides whether a file may be moved. Steps 15 and 25 touch no records
// directly and just reset the occurrence cache.
const QString kStorePrefix = QStringLiteral("KMCalCalendarStore: ");

QString beginLine(const char *name)
{
    return kStorePrefix + QStringLiteral("Beginning %1 data updates").arg(QString::fromLatin1(name));
}

QString finishLine(const char *name)
{
    return kStorePrefix + QStringLiteral("Finished %1 data updates").arg(QString::fromLatin1(name));
}

// Sets the store's EventKit-operation flag for the scope and puts the previous value back.
struct EventKitOperation {
    // The old value is read in the initializer list, before the body sets the flag. Reading it
    // later would record true and leave the flag on after the scope.
    explicit EventKitOperation(KMCalCalendarStore *s) : store(s), previous(s->isEventKitControllerOperation())
    {
        store->setIsEventKitControllerOperation(true);
    }
    // Restores the saved value rather than false, so a scope opened while the flag was already set
    // leaves it set. It also runs when the scope is left early.
    ~EventKitOperation() { store->setIsEventKitControllerOperation(previous); }
    KMCalCalendarStore *store;
    bool previous;
};

// Changes nothing but the calendar link. Saving, and any sync marking, is left to the caller.
void moveTasks(const ObjectList &tasks, ManagedObject *calendar)
{
    for (const auto &task : tasks)
        task->setToOne(u"calendar", calendar);
}

// The file of a misplaced attachment may move only to a target inside the attachment's folder
// (no "." or ".." parts; the folder taken canonically) under the name it has in the documents
// folder, and only from a regular file there.
struct AttachmentMove {
    // Filled in last by plan(), so it stays empty whenever the move is refused.
    QString source;
    QString target;
    // Empty means the move is allowed. Otherwise it holds the reason, which step22 logs, and
    // source must not be used.
    QString refusal;

    // Works out the move without changing any file. With documents "/docs" and a relationship path
    // "/store/att/x.png", the source becomes "/docs/x.png" and the target stays
    // "/store/att/x.png", provided "/store/att" resolves to the attachment's folder. Whether the
    // two files are in a fit state is asked separately through sourceIsRegularFile() and
    // targetIsFree().
    static AttachmentMove plan(const KMCalAttachmentInfo *attachment, const QString &documents)
    {
        AttachmentMove m;
        m.target = attachment->relationshipPath();
        const QString name = QFileInfo(m.target).fileName();
        if (m.target.isEmpty() || !KMCalAttachmentInfo::isSafeFileName(name)) {
            m.refusal = QStringLiteral("no single file name");
            return m;
        }
        const QString folder = attachment->attachmentFolder();
        // Compares whole path parts, so a name such as "a..b" passes while "/a/../b" is refused.
        // This has to look at the raw text, because canonicalFilePath() below resolves such parts
        // and they could no longer be seen.
        for (const QString &part : QStringList{folder, m.target}) {
            const QStringList parts = part.split(u'/');
            if (parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."))) {
                m.refusal = QStringLiteral("a \".\" or \"..\" part");
                return m;
            }
        }
        // canonicalFilePath() resolves symbolic links and returns an empty string for a path that
        // does not exist. Without the isEmpty() test, a missing folder and a missing parent would
        // compare equal as two empty strings.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        // The parent is resolved rather than the target itself, since the target normally does not
        // exist yet and would give an empty path. The comparison is for equality, so a target in a
        // subfolder of the attachment folder is refused too.
        const QString canonicalParent = QFileInfo(QFileInfo(m.target).absolutePath()).canonicalFilePath();
        if (canonicalFolder.isEmpty() || canonicalParent != canonicalFolder) {
            m.refusal = QStringLiteral("the target lies outside the attachment folder");
            return m;
        }
        m.source = documents + u'/' + name;
        return m;
    }
    bool sourceIsRegularFile() const
    {
        // isFile() follows symbolic links and is true for a link to a file, so links need the
        // separate test.
        const QFileInfo s(source);
        return s.isFile() && !s.isSymLink();
    }
    bool targetIsFree() const
    {
        // exists() also follows links and is false for one whose destination is missing. The
        // isSymLink() test makes such a dangling link count as occupying the name.
        const QFileInfo t(target);
        return !t.exists() && !t.isSymLink();
    }
};

} // namespace

void KMCalCalendarStoreLVDataUpdates::step14(Run &run)
{
    run.warn(beginLine("4.0"));
    const ObjectList locations = run.fetch(
        QStringLiteral("KMLocation"),
        QStringLiteral("task != nil AND proximity == 0 AND locationNotificationRadius >= 0 AND latitude != 0 AND "
                       "longitude != 0"),
        {}, Fetch{.asFaults = false, .limit = kLocationAlarmBatchSize});
    // The predicate fetches on the location's own values; the task's state is tested here.
    // Reminders, completed tasks and task templates keep their location settings. A radius of 0
    // passes the predicate's ">= 0" but is dropped by the "<= 0" test below.
    for (const auto &location : locations) {
        const auto *task = dynamic_cast<const KMCalTask *>(location->toOne(u"task"));
        if (!task || task->isEKReminder() || task->isCompleted() || task->isKindOfEntity(u"KMCalTaskTemplate"))
            continue;
        const bool atOrigin =
            location->value(u"latitude").toDouble() == 0 && location->value(u"longitude").toDouble() == 0;
        if (atOrigin || location->value(u"locationNotificationRadius").toFloat() <= 0)
            continue;
        // The old radius serves just as a gate and is then replaced: proximity 0 with radius 250
        // becomes proximity 1 with radius 100. With proximity no longer 0, the location does not
        // match the fetch again.
        location->setValue(u"proximity", 1);
        location->setValue(u"locationNotificationRadius", 100.0f);
    }
    run.save();

    // The [c] makes the prefix match ignore case, so a tag titled "ios_work" is deleted as well as
    // "iOS_work".
    run.deleteObjects(run.fetch(QStringLiteral("KMTag"), QStringLiteral("title BEGINSWITH[c] %@"),
                                {QStringLiteral("iOS_")}));

    for (const auto &account : run.fetch(QStringLiteral("KMSyncAccountCloud"))) {
        // A missing date, a null one and distantPast are treated alike: there is no real last sync
        // to carry over, so the account keeps its empty states.
        const QVariant last = account->value(u"lastFullSyncDate");
        if (!last.isValid() || last.isNull() || last.value<km::Date>() == km::Date::distantPast())
            continue;
        // States that already hold entries are left alone, because overwriting them would replace
        // per-key dates with the single account-wide one.
        if (!account->value(u"serverDateStates").toMap().isEmpty())
            continue;
        QVariantMap states;
        // Every key starts from the same date, the account's last full sync.
        for (const QString &key : serverDateStateKeys())
            states.insert(key, last);
        account->setValue(u"serverDateStates", states);
    }
    run.save();
    run.warn(finishLine("4.0"));
}

void KMCalCalendarStoreLVDataUpdates::step15(Run &run)
{
    run.warn(beginLine("4.01"));
    KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(run.store());
    run.warn(finishLine("4.01"));
}

void KMCalCalendarStoreLVDataUpdates::step16(Run &run)
{
    const char *name = "4.50 (formerly known as 4.10)";
    run.warn(beginLine(name));
    // Picks all-day events that end before they occur. One occurring on 5 March with an end on 4
    // March gets 5 March as its end.
    for (const auto &e : run.fetch(QStringLiteral("KMCalEvent"),
                                   QStringLiteral("isAllDay == 1 AND endDateInternal < occurrenceDateInternal"), {},
                                   Fetch{.withSubEntities = true, .asFaults = false}))
        if (auto *event = dynamic_cast<KMCalEvent *>(e.get()))
            event->setEndDate(event->occurrenceDate());
    run.save();
    // Takes recurring top-level tasks that have children. Just their direct subtasks are visited,
    // and a subtask with a recurrence of its own keeps it.
    for (const auto &task : run.fetch(QStringLiteral("KMCalTask"),
                                      QStringLiteral("childCountInternal > 0 AND parentTask == nil AND hasRecurrenceInternal == 1"),
                                      {}, Fetch{.asFaults = false})) {
        for (const auto &s : task->toMany(u"subTasks")) {
            auto *subtask = dynamic_cast<KMCalTask *>(s.get());
            if (subtask && !subtask->hasRecurrence())
                subtask->setRecurrenceType(3);
        }
    }
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step17(Run &run)
{
    run.warn(beginLine("4.99.01"));
    const auto parentOf = [](const ManagedObject *task) { return task->toOne(u"parentTask"); };
    const auto title = [](const ManagedObject *task) { return task->value(u"title").toString(); };
    // A task on a parent/child loop has both a parent and a child, so this predicate cannot miss
    // one, though it also returns ordinary tasks in the middle of a tree.
    for (const auto &t : run.fetch(QStringLiteral("KMCalTask"), QStringLiteral("childCountInternal > 0 && parentTask != nil"),
                                   {}, Fetch{.withSubEntities = true, .asFaults = false})) {
        ManagedObject *task = t.get();
        // Up the parents until the top, the task itself, or a task seen before (the task then
        // hangs below a loop that does not pass through it).
        QSet<km::ostore::ObjectID> visited;
        ManagedObject *walk = parentOf(task);
        while (walk && !isObjectIDEqualTo(walk, task) && !visited.contains(walk->objectID())) {
            visited.insert(walk->objectID());
            walk = parentOf(walk);
        }
        // Goes on only if the walk came back to this task. If D hangs below a loop of A and B, D's
        // walk goes A, B and stops at A, which was already visited; D is skipped, and the loop is
        // broken when A or B has its turn.
        if (!walk || !isObjectIDEqualTo(walk, task))
            continue;
        // Climbs the loop looking for a member with exactly one subtask. That subtask must be the
        // loop member below it, so cutting there opens the loop without detaching unrelated
        // subtasks. Say A and B are each other's parent and A also has child X: A has two
        // subtasks, so the climb moves to B, whose single subtask is A. A loses its parent and
        // becomes the top, still holding B and X.
        for (ManagedObject *at = task;;) {
            const ObjectList children = at->toMany(u"subTasks");
            if (children.size() == 1) {
                children.first()->setToOne(u"parentTask", nullptr);
                run.verbose(QStringLiteral("Breaking Parent/Child Task Loop on Task: %1").arg(title(children.first().get())));
                break;
            }
            ManagedObject *next = parentOf(at);
            // Back at the start, every loop member had more than one subtask, so no cut stands
            // out. Clearing this task's own parent still opens the loop and leaves its subtasks in
            // place.
            if (!next || isObjectIDEqualTo(next, task)) {
                task->setToOne(u"parentTask", nullptr);
                run.verbose(QStringLiteral("Unexpected case hit when breaking loop on Parent/Child task loop! Choosing "
                                           "to break it here: %1")
                                .arg(title(task)));
                break;
            }
            at = next;
        }
    }
    run.save();
    run.warn(finishLine("4.99.01"));
}

void KMCalCalendarStoreLVDataUpdates::step18(Run &run)
{
    const char *name = "5.01.94 (M8b2)";
    run.warn(beginLine(name));
    // Zones are stored encoded, so the request takes the tasks with rules and the zone is compared here.
    const QString systemZone = km::TimeZone::system().name();
    for (const auto &t : run.fetch(QStringLiteral("KMCalTask"), QStringLiteral("completedDate == nil AND recurrenceRule != nil"),
                                   {}, Fetch{.withSubEntities = true, .asFaults = false})) {
        auto *task = dynamic_cast<KMCalTask *>(t.get());
        auto *rule = task ? task->recurrenceRule() : nullptr;
        if (!rule || task->isEKReminder())
            continue;
        // A rule without a creation zone is left as it is, and so is one whose zone name differs
        // from the system zone's. A matching zone is replaced with the process default zone.
        const std::optional<km::TimeZone> zone = rule->creationTimeZone();
        if (!zone || zone->name() != systemZone)
            continue;
        rule->setCreationTimeZone(processDefaultTimeZone());
        // The task's sync record is marked because the rule's content changed. The calendar moves
        // further down mark nothing.
        run.markNeedsSync(Run::anySyncInfo(task));
    }
    run.save();
    run.verbose(QStringLiteral("Done fixing creationTimeZone on tasks..."));
    for (const char *entity : {"KMSyncAccountToodledo", "KMSyncAccountCloud"}) {
        for (const auto &account : run.fetch(QString::fromLatin1(entity))) {
            ManagedObject *notesCalendar = account->toOne(u"defaultNotesCalendar");
            ManagedObject *taskCalendar = account->toOne(u"defaultTaskCalendar");
            // Acts when both default calendars exist and are different objects. It then empties
            // the notes calendar of tasks, and the notes calendar itself stays.
            if (notesCalendar && taskCalendar && !isObjectIDEqualTo(notesCalendar, taskCalendar))
                moveTasks(notesCalendar->toMany(u"tasks"), taskCalendar);
        }
    }
    run.save();
    run.verbose(QStringLiteral("Done fixing internal task calendars..."));
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step19(Run &run)
{
    const char *name = "5.02.07 (M8b3)";
    run.warn(beginLine(name));
    KMCalCalendarStore *store = run.store();
    if (KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store)) {
        // Looks at all reminders and moves those that have no calendar, or one that is not the
        // built-in reminder calendar. Objects are loaded in full because the loop reads each one.
        KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
        request.returnsObjectsAsFaults = false;
        for (const auto &task : run.fetch(request)) {
            const auto *calendar = dynamic_cast<const KMCalCalendar *>(task->toOne(u"calendar"));
            if (!calendar || !calendar->isBuiltInReminderCalendar())
                task->setToOne(u"calendar", reminders);
        }
    }
    run.save();
    run.verbose(QStringLiteral("Done handling misplaced Reminders..."));

    KMFetchRequest request = Run::request(QStringLiteral("KMInternalCalendar"), QStringLiteral("internalID == %d && type == %@"),
                                          {0, QStringLiteral("CalCalendarTypeInternalForReminders")});
    // The order decides which duplicate survives: the first by createdDate is kept and the rest
    // are removed. Without a sort, the choice could differ from run to run.
    request.sortDescriptors = {{QStringLiteral("createdDate"), true}};
    const ObjectList calendars = run.fetch(request);
    if (calendars.size() > 1) {
        run.warn(kStorePrefix + QStringLiteral("found duplicate Internal Reminder Calendars.  Cleaning up duplicates."));
        // With calendars C1, C2 and C3 this holds C2 and C3. Their tasks go to C1 before the
        // deletion, so none is still attached to a calendar being deleted.
        const ObjectList later = calendars.mid(1);
        for (const auto &calendar : later)
            moveTasks(calendar->toMany(u"tasks"), calendars.first().get());
        // Covers both the deletion and the save; the flag returns to its former value when this
        // block ends.
        EventKitOperation flag(store);
        run.deleteObjects(later);
        run.save();
    }
    run.verbose(QStringLiteral("Done fixing duplicate Internal Reminder Calendars..."));
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step20(Run &run)
{
    const char *name = "5.02.19 (M8 RC)";
    run.warn(beginLine(name));
    KMCalCalendar *builtIn = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(run.store());
    for (const auto &task : run.fetch(QStringLiteral("KMCalTask"), QStringLiteral("externalTypeInteger == 0 AND calendar == nil"),
                                      {}, Fetch{.asFaults = false})) {
        // The built-in calendar is the fallback. The first sync record that has an account settles
        // the search, even if that account has no default task calendar; later records are then
        // not consulted and the fallback stands.
        ManagedObject *calendar = builtIn;
        for (const auto &record : task->toMany(u"syncInfo")) {
            if (ManagedObject *account = record->toOne(u"account")) {
                if (ManagedObject *accountCalendar = account->toOne(u"defaultTaskCalendar"))
                    calendar = accountCalendar;
                break;
            }
        }
        // Neither calendar may exist, in which case the task stays without one.
        if (calendar)
            task->setToOne(u"calendar", calendar);
    }
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step21(Run &run)
{
    run.verbose(QStringLiteral("Skipping conversion to KMTemplate - this update was only for iOS"));
    run.warn(QStringLiteral("Starting project contentType conversion now..."));
    for (const auto &p : run.fetch(QStringLiteral("KMProject"))) {
        auto *project = dynamic_cast<KMProject *>(p.get());
        if (!project)
            continue;
        // The old type is read before setType() overwrites it. A TasksOnly project ends with type
        // kNotesOnlyProjectType and content type TasksOnly; a NotesOnly project gets the same type
        // with content type NotesOnly. From then on the content type is what tells the two apart.
        const qint64 type = project->value(u"typeInteger").toLongLong();
        if (type == KMProject::NotesOnly || type == KMProject::TasksOnly) {
            project->setType(KMProject::kNotesOnlyProjectType);
            project->setContentType(type);
        } else {
            // Projects of other types get TasksAndNotes just when no external type is stored; the
            // rest keep their content type.
            const QVariant external = project->value(u"externalTypeInteger");
            if (!external.isValid() || external.isNull())
                project->setContentType(KMProject::TasksAndNotes);
        }
        // Runs for every project, including those left unchanged above, and marks at most one
        // cloud record each.
        for (const auto &record : project->toMany(u"syncInfo")) {
            if (Run::isKind(record->toOne(u"account"), u"KMSyncAccountCloud")) {
                run.markNeedsSync(record.get());
                break;
            }
        }
    }
    // Comes after the loop so that it has the last word: the loop may have given the inbox another
    // content type.
    if (KMProject *inbox = KMProject::InboxUsingCalendarStore(run.store()))
        inbox->setContentType(KMProject::TasksOnly);
    run.save();
    run.verbose(QStringLiteral("Done converting project type to contentType..."));
    run.warn(finishLine("5.02.27 (M9)"));
}

void KMCalCalendarStoreLVDataUpdates::step22(Run &run)
{
    const char *name = "50268 (iOS 5.01)";
    run.warn(beginLine(name));
    const QString documents = almanderDocumentsDirectory();
    for (const auto &a : run.fetch(QStringLiteral("KMCalAttachmentInfo"), QStringLiteral("syncInfo.@count != 0"), {},
                                   Fetch{.asFaults = false})) {
        auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(a.get());
        if (!attachment || !attachment->_isFileAttachment())
            continue;
        const AttachmentMove move = AttachmentMove::plan(attachment, documents);
        if (!move.refusal.isEmpty()) {
            run.warn(QStringLiteral("Performing Data Fix - attachment in KMCalAttachmentInfo <%1> not moved: %2")
                         .arg(a->objectID().uriRepresentation().toString(), move.refusal));
            continue;
        }
        // Skips quietly when there is nothing to move or the name is taken. After a successful
        // move the source is gone, so a second run passes over the attachment. The same test
        // covers a target that already is the file in the documents folder.
        if (!move.sourceIsRegularFile() || !move.targetIsFree())
            continue;
        run.verbose(QStringLiteral("MOVING misplaced attachment for %1 from: %2 to %3")
                        .arg(attachment->title(), move.source, move.target));
        QFile file(move.source);
        // QFile::rename() returns false rather than overwrite an existing file, so a target that
        // appeared since the check is kept. The sync record is marked only once the file is in
        // place; on failure the loop logs the error and carries on with the next attachment.
        if (file.rename(move.target))
            run.markNeedsSync(Run::anySyncInfo(attachment));
        else
            run.error(QStringLiteral("Performing Data Fix - error moving file attachment in KMCalAttachmentInfo <%1> "
                                     "from: %2   to: %3")
                          .arg(file.errorString(), move.source, move.target));
    }
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step23(Run &run)
{
    const char *name = "50275 (iOS 5.03)";
    run.warn(beginLine(name));
    for (const auto &n : run.fetch(QStringLiteral("KMCalNote"), {}, {}, Fetch{.asFaults = false})) {
        auto *note = dynamic_cast<KMCalNote *>(n.get());
        const ManagedObject *calendar = n->toOne(u"calendar");
        // The first sync account decides. Notes with no calendar, or with a calendar that has no
        // accounts, are converted as well; notes whose first account is of another kind are
        // skipped.
        const ObjectList accounts = calendar ? calendar->toMany(u"syncAccounts") : ObjectList();
        if (!note || (!accounts.isEmpty() && !Run::isKind(accounts.first().get(), u"KMSyncAccountCloud")))
            continue;
        // Just a gate: notes without a NotesContainer are left untouched, text included.
        auto *container = dynamic_cast<NotesContainer *>(note->notesInfo());
        if (!container)
            continue;
        QString text = note->notes();
        convertImagePathsFromLocalToBase(text, QString());
        note->setNotes(text);
        // The container is looked up again after setNotes() instead of reusing the pointer from
        // above, so the HTML flag goes to whichever container the note holds now.
        if (auto *stored = dynamic_cast<NotesContainer *>(note->notesInfo()))
            stored->setIsHTML(true);
    }
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step24(Run &run)
{
    const char *name = "50303 (iOS 5.1)";
    run.warn(beginLine(name));
    KMCalCalendarStore *store = run.store();
    // Fills empty uids batch by batch, which limits how many objects are changed per save. If the
    // batch size were 100, 250 objects would take three batches, with counts falling 250, 150, 50,
    // 0. A first count that fails or is zero means no batch is run.
    const auto fixUids = [&run](const QString &entity) {
        run.verbose(QStringLiteral("Updating UID for %1...").arg(entity));
        const KMFetchRequest request = Run::request(entity, QStringLiteral("uid == nil OR uid == ''"), {},
                                                    Fetch{.asFaults = false, .limit = kUidBatchSize});
        // Counted without the batch limit, so that a count shows the progress of each batch.
        KMFetchRequest counting = request;
        counting.fetchLimit = 0;
        std::optional<qint64> remaining = run.count(counting);
        for (quint64 batch = 1; remaining && *remaining > 0; ++batch) {
            run.verbose(QStringLiteral("[Batch: %1]").arg(batch));
            for (const auto &o : run.fetch(request))
                if (o->value(u"uid").toString().isEmpty())
                    o->setValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(o.get()));
            // Must come before the count and the next fetch: the request has no offset and moves
            // forward only because saved objects stop matching the empty-uid predicate.
            run.save();
            const std::optional<qint64> now = run.count(counting);
            // A count that fails or does not fall means the uids did not take: stop here.
            if (now && *now >= *remaining) {
                run.warn(QStringLiteral("Updating UID for %1: %2 objects keep an empty uid; stopping.")
                             .arg(entity)
                             .arg(*now));
                break;
            }
            // A failed count is stored as no value, which ends the loop through its condition
            // without the warning above.
            remaining = now;
        }
    };
    for (const char *entity : {"KMCalAttendee", "KMCalCalendar", "KMInternalCalendar", "KMProject", "KMInternalProject",
                               "KMContext", "KMTemplate", "KMCalNote", "KMCalEvent", "KMCalEventException"})
        fixUids(QString::fromLatin1(entity));
    {
        // The two entities in this block are updated under the EventKit flag. The lambda saves
        // inside each call, so those saves are covered too.
        EventKitOperation flag(store);
        fixUids(QStringLiteral("KMProjectEK"));
        fixUids(QStringLiteral("KMCalTask"));
    }
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step25(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("resetting occurrence cache for 50311.0"));
    KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(run.store());
    run.warn(kStorePrefix + QStringLiteral("Done with resetting occurrence cache for 50311.0"));
}

void KMCalCalendarStoreLVDataUpdates::step26(Run &run)
{
    const char *name = "50337 (iOS 5.21)";
    run.warn(beginLine(name));
    for (const auto &e : run.fetch(QStringLiteral("KMCalEvent"), QStringLiteral("exceptions.@count > 1"))) {
        auto *event = dynamic_cast<KMCalEvent *>(e.get());
        const std::optional<km::Date> start = event ? event->startDate() : std::nullopt;
        if (!start)
            continue;
        ObjectList duplicates;
        // Collects exceptions whose original date equals the event's own start. Duplicates on
        // other occurrence dates are not touched. With three exceptions, two of them on the start
        // date, one of those two is deleted and the other two exceptions remain.
        for (const auto &x : e->toMany(u"exceptions")) {
            const auto *exception = dynamic_cast<const KMCalEventException *>(x.get());
            if (exception && exception->originalOccurrenceDate() == start)
                duplicates << x;
        }
        if (duplicates.size() < 2)
            continue;
        run.warn(kStorePrefix + QStringLiteral("deleting duplicate exceptions for: %1")
                                    .arg(e->objectID().uriRepresentation().toString()));
        // The first match is kept, in whatever order the relationship returned them. Deletion goes
        // through the bypassing call, as it does for the exceptions removed in step30.
        for (const auto &x : duplicates.mid(1))
            Lookups::deleteEventObjectBypassingAutomaticHandling(run.store(), x.get());
        run.save();
    }
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step27(Run &run)
{
    const char *name = "v1.0b6 (50357)";
    run.warn(beginLine(name));
    KMCalCalendarStore *store = run.store();
    const QString suffix = QStringLiteral("(macOS)");
    for (const auto &t : run.fetch(QStringLiteral("KMCalTaskTemplate"), QStringLiteral("parentTask == nil"))) {
        // Conversion comes before the deletion because it needs the old template as its source.
        // Subtask templates are not fetched on their own, as the predicate asks for top-level
        // ones.
        if (auto *task = dynamic_cast<KMCalTask *>(t.get()))
            KMTemplate::convertWithTaskTemplateTitleSuffix(store, task, suffix);
        Lookups::deleteObject(store, t.get());
    }
    for (const auto &e : run.fetch(QStringLiteral("KMCalEventTemplate"))) {
        if (auto *event = dynamic_cast<KMCalEvent *>(e.get()))
            KMTemplate::convertWithEventTemplateTitleSuffix(store, event, suffix);
        Lookups::deleteObject(store, e.get());
    }
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step28(Run &run)
{
    const char *name = "50389 (iOS 5.34 / macOS 1.01)";
    run.warn(beginLine(name));
    qint64 fixed = 0;
    for (const auto &rule : run.fetch(QStringLiteral("KMCalRecurrenceRule"),
                                      QStringLiteral("daysOfTheMonth != nil || daysOfTheWeek != nil || monthsOfTheYear != nil"))) {
        bool changed = false;
        // Turns empty lists into null and leaves null and filled lists alone. A rule with
        // daysOfTheWeek [] and monthsOfTheYear [3] ends with null and [3].
        for (QStringView key : {u"daysOfTheWeek", u"daysOfTheMonth", u"monthsOfTheYear"}) {
            const QVariant list = rule->value(key);
            if (list.isValid() && !list.isNull() && list.toList().isEmpty()) {
                rule->setValue(key, QVariant());
                changed = true;
            }
        }
        // Counts rules, not lists: a rule with two empty lists adds one.
        fixed += changed ? 1 : 0;
    }
    run.warn(QStringLiteral("Fixed %1 recurrence rules").arg(fixed));
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step29(Run &run)
{
    const char *name = "50401 (iOS 5.36 / macOS 1.03)";
    run.warn(beginLine(name));
    // Replaces the stored -1 with 1 for all-day events and 0 for the others, so no event handled
    // here matches the predicate again.
    for (const auto &e : run.fetch(QStringLiteral("KMCalEvent"), QStringLiteral("busyStatusInteger == -1")))
        if (auto *event = dynamic_cast<KMCalEvent *>(e.get()))
            event->setBusyStatus(event->isAllDay() ? 1 : 0);
    run.save();
    run.warn(finishLine(name));
}

void KMCalCalendarStoreLVDataUpdates::step30(Run &run)
{
    const char *name = "50420 (iOS 5.40 / macOS 1.05)";
    run.warn(beginLine(name));
    KMCalCalendarStore *store = run.store();

    run.verbose(kStorePrefix + QStringLiteral("Checking for unsynced Triggers..."));
    // Stays null if no services are registered or no cloud account is found. The "!cloud" test in
    // the loop keeps the first match when there are several.
    KMSyncAccount *cloud = nullptr;
    if (auto *services = km::store::ISyncAccountServices::registered())
        for (const auto &account : services->allAccounts(store))
            if (!cloud && account->isKindOfEntity(u"KMSyncAccountCloud"))
                cloud = dynamic_cast<KMSyncAccount *>(account.get());
    if (!cloud) {
        run.verbose(kStorePrefix + QStringLiteral("There were no Almander Sync accounts set up - nothing to do"));
    } else {
        run.verbose(kStorePrefix + QStringLiteral("Found Almander Sync account - adding any missing triggers now"));
        // Templates that already have a sync record, for whatever account, are passed over, so
        // this adds no second record.
        for (const auto &t : run.fetch(QStringLiteral("KMTemplate")))
            if (t->toMany(u"syncInfo").isEmpty())
                cloud->addSyncInfoForObjectNeedsSync(t.get(), 1);
    }

    run.verbose(kStorePrefix + QStringLiteral("Fixing empty trigger UIDs..."));
    for (const auto &t : run.fetch(QStringLiteral("KMTemplate"), QStringLiteral("uid == nil || uid == ''")))
        t->setValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(t.get()));
    run.save();

    run.verbose(kStorePrefix + QStringLiteral("Fixing duplicate 'No Tag' records..."));
    const ObjectList noTags = run.fetch(QStringLiteral("KMInternalTag"), QStringLiteral("title == 'No Tag'"));
    // mid(1) leaves out the first record, which is the one kept. With one record or none it is
    // empty and nothing is deleted.
    for (const auto &tag : noTags.mid(1))
        Lookups::deleteObject(store, tag.get());
    run.save();

    run.verbose(kStorePrefix + QStringLiteral("Deleting exceptions with a nil originalOccurrenceDate..."));
    const KMFetchRequest orphans =
        Run::request(QStringLiteral("KMCalEventException"), QStringLiteral("originalOccurrenceDateInternal == nil"));
    // A failed count is taken as 0, so the deletion is skipped. The same request serves the count
    // and the fetch, which keeps the logged number in line with what is deleted.
    const qint64 count = run.count(orphans).value_or(0);
    if (count > 0) {
        run.verbose(kStorePrefix + QStringLiteral("deleting %1 exceptions with missing originalOccurrenceDates").arg(count));
        for (const auto &exception : run.fetch(orphans))
            Lookups::deleteEventObjectBypassingAutomaticHandling(store, exception.get());
        run.save();
    }
    run.warn(finishLine(name));
}
