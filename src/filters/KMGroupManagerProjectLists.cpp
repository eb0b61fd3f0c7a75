// The groups of single projects, contexts and tags, the sectioned lists of them (by place, by stack,
// open and completed apart) and their drop actions.
#include "filters/KMGroupManager.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QCollator>
#include <algorithm>

using km::Color;
using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::Predicate;
using FR = KMCalCalendarStoreFetchRequests;

namespace {

// Entity names that double as the className argument and steer the code below. A list method
// fetches projects, contexts or tags, drops those that do not fit the class, and has a
// single-group builder turn each remaining object into a KMGroup with its fetch requests and drop
// action; the groups are then sorted and wrapped in titled sections. The builders test for these
// two names, so another class name falls into the else branches and may get a group without a drop
// action.
const QString kTask = QStringLiteral("KMCalTask");
const QString kNote = QStringLiteral("KMCalNote");

KMCalCalendarStore *defaultStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// Reads one flag of the stored dictionary, keyed "Projects", "Contexts" or "Tags" by the callers.
// A name that was never stored reads as false, so completed tasks stay out of the lists until the
// flag is set.
bool showsCompleted(const char *name)
{
    return KMDefaultKeys::sharedGroupDefaults()
        ->dictionaryForKey(KMGroupManager::kShowCompletedTasksKey)
        .value(QString::fromUtf8(name))
        .toBool();
}

int localizedCompare(const QString &a, const QString &b)
{
    // One collator per thread: it is built once and reused across the many comparisons of a sort,
    // and QCollator is not meant to be shared between threads without locking.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

ObjectList fetchAll(const KMFetchRequest &request)
{
    return KMCalCalendarStoreFetching::objectsForFetchRequest(defaultStore(), &request);
}

// Fetches exactly this entity. Objects of derived entities are left out, so a caller that wants
// them must ask for them by their own name, as projectEKGroups() does for KMProjectEK.
ObjectList allOfEntity(const QString &entity)
{
    KMFetchRequest request(entity);
    request.includesSubentities = false;
    return fetchAll(request);
}

// This computer's place name: "On My %@" with the localized "Computer" for "Mac".
QString thisComputerTitle()
{
    return L("On My %@").replace(QStringLiteral("%@"), L("Computer"));
}

// The object of that identifier in the store of the dropped object.
ManagedObject *inStoreOf(ManagedObject *object, const ObjectID &id)
{
    // The drop actions hold IDs and resolve them here, so that both ends of a new relation come
    // from the dropped object's own store, whichever store that is. A null object, a null ID or an
    // unknown context all give null.
    if (!object || id.isNull())
        return nullptr;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    return store ? store->objectWithID(id) : nullptr;
}

qint64 contentTypeOf(ManagedObject *project)
{
    auto *p = dynamic_cast<KMProject *>(project);
    // An object that is not a KMProject counts as holding both kinds and so passes the content
    // filters; the group builder then rejects it by its own cast.
    return p ? p->contentType() : KMProject::TasksAndNotes;
}

bool isCompletedProject(ManagedObject *project)
{
    // Completion is read through the task type. Anything that is not a KMCalTask counts as open.
    auto *p = dynamic_cast<KMCalTask *>(project);
    return p && p->isCompleted();
}

bool supportsBoth(ManagedObject *account, const QString &a, const QString &b)
{
    // An account that is null or not a KMSyncAccount supports nothing here, so the callers skip
    // it.
    auto *sync = dynamic_cast<KMSyncAccount *>(account);
    return sync && sync->supportedClassType().contains(a) && sync->supportedClassType().contains(b);
}

QString accountTitle(ManagedObject *account)
{
    auto *sync = dynamic_cast<KMSyncAccount *>(account);
    return sync ? sync->titleWithAccountName() : QString();
}

// Sets the note's project in its own store and saves there.
void setNoteProjectAndSave(const ObjectID &noteID, const ObjectID &projectID)
{
    // Runs after a remote load, when the store or the note may be gone; in either case nothing is
    // changed and nothing is saved.
    KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore();
    auto *note = store ? dynamic_cast<KMCalNote *>(store->objectWithID(noteID)) : nullptr;
    if (!note)
        return;
    note->setProjectAndUpdateSyncAccountForProject(dynamic_cast<KMProject *>(store->objectWithID(projectID)));
    KMGroupManager::saveAfterDrop(store);
}

} // namespace

// ---- the accounts ----

ObjectList KMGroupManager::allAccounts()
{
    // A registered service decides the accounts and their order. The fetch below is the fallback,
    // and it includes derived entities so that accounts of special kinds are found as well.
    if (auto *services = km::store::ISyncAccountServices::registered())
        return services->allAccounts(defaultStore());
    KMFetchRequest request(QStringLiteral("KMSyncAccount"));
    request.includesSubentities = true;
    return fetchAll(request);
}

// Only allProjectGroupsForClass() uses this here, to decide whether the unsynced projects need a
// "No Account" heading. One project-syncing account gives false, two give true; accounts that do
// not list KMProject are not counted.
bool KMGroupManager::hasMultipleProjectSyncAccounts()
{
    int n = 0;
    for (const ObjectRef<> &account : allAccounts()) {
        auto *sync = dynamic_cast<KMSyncAccount *>(account.get());
        if (sync && sync->supportedClassType().contains(QStringLiteral("KMProject")))
            ++n;
    }
    return n > 1;
}

ManagedObject *KMGroupManager::remindersCalendar()
{
    // The cache is created once and handed the lookup to run; clearRemindersCalendar() empties it
    // but keeps it, so a later call goes through the same cache.
    if (!m_remindersCalendar)
        m_remindersCalendar = std::make_unique<DefaultStoreObjectCache>(
            [](KMCalCalendarStore *store) -> ManagedObject * { return KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store); });
    return m_remindersCalendar->object();
}

void KMGroupManager::clearRemindersCalendar()
{
    // Before the first remindersCalendar() call there is no cache and so nothing to forget.
    if (m_remindersCalendar)
        m_remindersCalendar->clear();
}

// ---- single groups ----

KMGroupPtr KMGroupManager::_projectGroupForProjectForClassInboxCalendar(ManagedObject *projectObject,
                                                                       const QString &className,
                                                                       ManagedObject *calendar)
{
    // Builds the group for any project, the inbox included. The caller chooses the calendar, which
    // may be null; an object that is null or not a KMProject gives a null group, which the list
    // methods leave out.
    auto *project = dynamic_cast<KMProject *>(projectObject);
    if (!project)
        return nullptr;
    auto group = std::make_shared<KMGroup>();
    group->setName(project->title());
    // The due date is shown as the detail text, provided a formatter is available. The overdue
    // colour is set apart from that.
    if (const std::optional<Date> due = project->dueDate()) {
        if (auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(4))
            group->setDetailTitle(formatter->stringFromDate(*due));
        // Overdue means due before the start of today. A project due today at 09:00 is not
        // coloured at 15:00, but one due yesterday at 23:59 is.
        if (project->dueTime() < km::beginningOfDay(Date::now()).seconds()) {
            const QVariant stored = KMDefaultKeys::sharedGroupDefaults()->objectForKey(QStringLiteral("KMColorTaskOverdue"));
            // A stored colour that is absent or cannot be read falls back to red at 85 % opacity.
            group->setBackgroundColor(Color::colorWithArray(stored).value_or(Color::calibratedRGB(1, 0, 0, 0.85)));
        }
    }
    group->setGroupID(project->objectID());
    // The identifier is made from the project and the calendar together. The inbox groups of
    // several accounts share one project and thus one groupID, so the calendar is what tells them
    // apart.
    group->setGroupAlmanderID(AlmanderID::AlmanderIDFromProject(project, calendar));
    group->setProjectCalendarID(calendar ? calendar->objectID() : ObjectID());
    group->setProjectType(project->type());
    group->setCompletedItem(project->isCompleted());
    group->setPopulateOption(1);
    group->setStackTitle(project->value(u"stackTitle").toString());
    group->setImageNamed(project->imageRepresentation());

    // The drop actions capture the ID and not the project pointer, because the group may be used
    // long after this call and the dropped object may live in another store.
    const ObjectID projectID = project->objectID();
    if (className == kTask) {
        // The user's setting governs the list but not the count. With 3 open and 2 completed tasks
        // and the setting on, the list request covers 5 tasks while the count request still covers
        // 3. The row for completed tasks is switched on exactly when the list leaves them out.
        const bool sc = showsCompleted("Projects");
        group->setDisplayCompletedTaskRow(!sc);
        group->setShowCompletedTaskOption(true);
        group->setFetchRequest(FR::taskFetchRequestWithTasksInProjectIncludingCompleted(project, sc));
        group->setFetchRequestForCount(FR::taskFetchRequestWithTasksInProjectIncludingCompleted(project, false));
        group->setAllowEKDrop(true);
        // Changes the task only; an object that is not a task is ignored. Saving is not done here.
        group->setDropAction([projectID](ManagedObject *object) {
            if (auto *task = dynamic_cast<KMCalTask *>(object))
                task->setProjectAndUpdateSyncAccountForProject(dynamic_cast<KMProject *>(inStoreOf(object, projectID)));
        });
    } else {
        group->setDisplayCompletedTaskRow(true);
        group->setShowCompletedTaskOption(false);
        if (className == kNote) {
            group->setFetchRequest(FR::noteFetchRequestWithNotesInProject(project));
            group->setFetchRequestForCount(FR::noteFetchRequestWithNotesInProject(project));
            group->setAllowEKDrop(false);
            group->setDropAction([projectID](ManagedObject *object) {
                auto *note = dynamic_cast<KMCalNote *>(object);
                if (!note)
                    return;
                // A note whose content is already loaded can be changed at once, and like the task
                // drop this path does not save. Otherwise the remote content has to arrive first
                // and the change is made in the completion.
                if (note->notesHaveBeenLoaded()) {
                    note->setProjectAndUpdateSyncAccountForProject(dynamic_cast<KMProject *>(inStoreOf(object, projectID)));
                    return;
                }
                // The completion may come on any thread: the note is found again on the thread of
                // its store (the default store's, the main thread) before it is changed and saved.
                KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(note->context());
                // The completion finds the note again through the default store, so a note from
                // any other store could not be found there. Such a drop is logged and given up
                // before any loading starts.
                if (!store || !store->isDefaultStore()) {
                    KM_LOG_ERROR(QStringLiteral("Failed to apply dropAction to note - its store cannot be reached later"));
                    return;
                }
                // Only the two IDs travel into the completion. The note pointer must not be
                // captured, since the note may be gone, or belong to another thread, by the time
                // the load ends.
                const ObjectID noteID = note->objectID();
                note->fetchRemoteNoteWithCompletion([noteID, projectID](const km::Error &error) {
                    const auto apply = [noteID, projectID, error] {
                        // A failed load leaves the note in its old project; the error is logged
                        // and nothing is saved.
                        if (!error.isNull()) {
                            KM_LOG_ERROR(QStringLiteral("Failed to apply dropAction to note - could not load the remote notes:  %1")
                                             .arg(error.toString()));
                            return;
                        }
                        // This path saves by itself, because the drop that started the load may be
                        // long over and a save made right after it would have missed the change.
                        setNoteProjectAndSave(noteID, projectID);
                    };
                    // Already on the main thread, the change is applied at once; from any other
                    // thread it is queued there, as the default store belongs to the main thread.
                    if (km::MainQueue::isCurrent())
                        apply();
                    else
                        km::MainQueue::async(apply);
                });
            });
        }
    }
    // A project that has only a temporary ID keeps the group's default sequence; the stored 64-bit
    // value is narrowed to the 32 bits by which the groups are sorted.
    if (!project->objectID().isTemporary())
        group->setSequenceInt(qint32(project->value(u"sequence").toLongLong()));
    group->setGroupClass(QStringLiteral("KMProject"));
    // The inbox is the one project group that gets no parent tag. Contexts use -200 and tags -600,
    // so the kinds stay distinct.
    if (!project->isInbox())
        group->setParentTag(-100);
    return group;
}

// Chooses the calendar for a project and passes both to the common builder. A KMProjectEK takes
// the reminders calendar. Other projects take the first default calendar found among their sync
// accounts, and the store's built-in one if there is none.
KMGroupPtr KMGroupManager::projectGroupForProjectForClass(ManagedObject *project, const QString &className)
{
    if (!project)
        return nullptr;
    ManagedObject *calendar = nullptr;
    if (project->isKindOfEntity(u"KMProjectEK")) {
        calendar = remindersCalendar();
    } else {
        const ObjectList accounts = project->toMany(u"syncAccounts");
        // Any class other than notes is given a task calendar.
        const char16_t *key = className == kNote ? u"defaultNotesCalendar" : u"defaultTaskCalendar";
        for (const ObjectRef<> &account : accounts)
            if ((calendar = account->toOne(key)))
                break;
        if (!calendar)
            calendar = className == kNote ? KMCalCalendar::KMBuiltInNotesCalendarUsingStore(defaultStore())
                                          : KMCalCalendar::KMBuiltInTaskCalendarUsingStore(defaultStore());
    }
    return _projectGroupForProjectForClassInboxCalendar(project, className, calendar);
}

// All inbox groups stand for the same project of the default store; the calendar passed in marks
// the account that a given inbox group belongs to.
KMGroupPtr KMGroupManager::projectGroupForInboxWithClassOnCalendar(const QString &className, ManagedObject *calendar)
{
    return _projectGroupForProjectForClassInboxCalendar(KMProject::InboxUsingCalendarStore(defaultStore()), className,
                                                        calendar);
}

// Built like a task project group, but with its own "Contexts" setting and a drop action that sets
// the task's context relation directly. A null context gives a null group.
KMGroupPtr KMGroupManager::contextGroupForContext(ManagedObject *context)
{
    if (!context)
        return nullptr;
    auto group = std::make_shared<KMGroup>();
    group->setName(context->value(u"title").toString());
    group->setGroupID(context->objectID());
    group->setGroupAlmanderID(AlmanderID::AlmanderIDFromObject(context));
    if (!context->objectID().isTemporary())
        group->setSequenceInt(qint32(context->value(u"sequence").toLongLong()));
    group->setPopulateOption(2);
    group->setImageNamed(QStringLiteral("context_single"));
    group->setParentTag(-200);
    const bool sc = showsCompleted("Contexts");
    group->setDisplayCompletedTaskRow(!sc);
    group->setShowCompletedTaskOption(true);
    // The list follows the setting, while the count request always leaves completed tasks out.
    group->setFetchRequest(FR::taskFetchRequestWithTasksInContextIncludingCompletedInProgressOnly(context, sc, false));
    group->setFetchRequestForCount(FR::taskFetchRequestWithTasksInContextIncludingCompletedInProgressOnly(context, false, false));
    group->setGroupClass(QStringLiteral("KMContext"));
    group->setAllowEKDrop(false);
    const ObjectID contextID = context->objectID();
    // The context is looked up again in the task's store at the time of the drop; objects other
    // than tasks are ignored.
    group->setDropAction([contextID](ManagedObject *object) {
        if (auto *task = dynamic_cast<KMCalTask *>(object))
            task->setToOne(u"context", inStoreOf(object, contextID));
    });
    return group;
}

// Tag groups exist for tasks, notes and other classes. They carry no sequence, which is why
// tagGroupsForClass() sorts them by name alone.
KMGroupPtr KMGroupManager::tagGroupForTagForClass(ManagedObject *tagObject, const QString &className)
{
    auto *tag = dynamic_cast<KMTag *>(tagObject);
    if (!tag)
        return nullptr;
    auto group = std::make_shared<KMGroup>();
    group->setName(tag->localizedTitle());
    group->setGroupID(tag->objectID());
    group->setGroupAlmanderID(AlmanderID::AlmanderIDFromObject(tag));
    group->setCompletedItem(false);
    group->setPopulateOption(3);
    group->setImageNamed(QStringLiteral("tag_TaskGroup"));
    group->setParentTag(-600);
    group->setGroupClass(QStringLiteral("KMTag"));
    const ObjectID tagID = tag->objectID();
    // Shared by the task and note drops. A tag is added to those the object already has, where a
    // project or context drop replaces the old one. If the tag is not found in the object's store,
    // nothing changes.
    const auto addTag = [tagID](ManagedObject *object) {
        ManagedObject *target = inStoreOf(object, tagID);
        if (!target)
            return;
        ObjectList tags = object->toMany(u"tags");
        // Keeps a tag from being added twice: dropping on tag B turns [A] into [A, B], and a
        // second drop leaves it so. The pointer comparison relies on the target coming from the
        // same store as the object's own tags.
        if (std::none_of(tags.begin(), tags.end(), [&](const ObjectRef<> &t) { return t.get() == target; })) {
            tags << ObjectRef<>(target);
            object->setToMany(u"tags", tags);
        }
    };
    if (className == kTask) {
        group->setShowCompletedTaskOption(true);
        group->setAllowEKDrop(false);
        const bool sc = showsCompleted("Tags");
        group->setDisplayCompletedTaskRow(!sc);
        group->setFetchRequest(FR::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(kTask, tag, sc));
        group->setFetchRequestForCount(FR::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(kTask, tag, false));
        group->setDropAction([addTag](ManagedObject *object) {
            if (dynamic_cast<KMCalTask *>(object))
                addTag(object);
        });
    } else {
        // Outside tasks there is no completed setting to honour, so the list and the count use
        // equal requests and their numbers agree.
        group->setDisplayCompletedTaskRow(false);
        group->setFetchRequest(FR::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(className, tag, true));
        group->setFetchRequestForCount(FR::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(className, tag, true));
        // Of the classes other than tasks, only notes get a drop action.
        if (className == kNote)
            group->setDropAction([addTag](ManagedObject *object) {
                if (dynamic_cast<KMCalNote *>(object))
                    addTag(object);
            });
    }
    return group;
}

// ---- lists ----

KMGroupList KMGroupManager::projectGroups() { return projectGroupsIncludingAllInboxesIncludingReminders(false, true); }

// Lists open projects for tasks in a fixed order of sections: unsynced projects under this
// computer's name, then one section per account, then the reminders. A section that would be empty
// is left out. allInboxes adds an inbox to the local section and to each account that supports
// tasks without a project.
KMGroupList KMGroupManager::projectGroupsIncludingAllInboxesIncludingReminders(bool allInboxes, bool reminders)
{
    KMGroupList list;
    const QString inboxTitle =
        allInboxes && KMCalTask::taskMode() == 1 ? L("Inbox List Title") : L("(No Project)");

    KMGroups local;
    // False keeps closed projects out of the fetch, and projects for notes only are dropped
    // afterwards.
    for (const ObjectRef<> &project : fetchAll(FR::unsyncedProjectFetchRequestIncludingClosedProjects(false)))
        if (contentTypeOf(project.get()) != KMProject::NotesOnly)
            if (KMGroupPtr g = projectGroupForProjectForClass(project.get(), kTask))
                local << g;
    if (allInboxes) {
        if (KMGroupPtr inbox = projectGroupForInboxWithClassOnCalendar(
                kTask, KMCalCalendar::KMBuiltInTaskCalendarUsingStore(defaultStore()))) {
            inbox->setName(inboxTitle);
            // One above the smallest 32-bit integer, so that the sort below moves the inbox ahead
            // of projects with ordinary sequences. It must be set before sorting.
            inbox->setSequenceInt(-2147483647);
            local << inbox;
        }
    }
    if (!local.isEmpty()) {
        sortDescriptionsForProjects(local);
        list << dictForArrayWithTitle(local, thisComputerTitle());
    }

    for (const ObjectRef<> &account : allAccounts()) {
        if (!supportsBoth(account.get(), QStringLiteral("KMProject"), kTask))
            continue;
        // An account without projects is still of interest when inboxes are wanted, since its
        // section may then consist of the inbox alone.
        const bool hasProjects = !account->toMany(u"projects").isEmpty();
        if (!hasProjects && !allInboxes)
            continue;
        KMGroups groups = hasProjects ? arrayForSyncAccountClassTypeIncludingCompletedProjects(account.get(), kTask, false)
                                      : KMGroups();
        auto *sync = dynamic_cast<KMSyncAccount *>(account.get());
        if (allInboxes && sync && sync->supportsNilProject())
            if (KMGroupPtr inbox = projectGroupForInboxWithClassOnCalendar(kTask, account->toOne(u"defaultTaskCalendar"))) {
                inbox->setName(inboxTitle);
                // The account's groups arrive sorted, so the inbox is put in front and needs no
                // special sequence.
                groups.prepend(inbox);
            }
        if (!groups.isEmpty()) {
            KMGroupSection section = dictForArrayWithTitle(groups, accountTitle(account.get()));
            // Set only on account and reminder sections; the local section above keeps it null.
            section.syncAccountAlmanderID = AlmanderID::AlmanderIDFromObject(account.get()).stringValue();
            list << section;
        }
    }

    if (reminders) {
        const KMGroups ek = projectEKGroups();
        if (!ek.isEmpty()) {
            KMGroupSection section = dictForArrayWithTitle(ek, L("Reminders"));
            section.syncAccountAlmanderID = QStringLiteral("Reminders");
            list << section;
        }
    }
    return list;
}

KMGroupList KMGroupManager::allProjectGroups() { return allProjectGroupsForClass(kTask); }

// Collects open and completed sections in two parallel lists and joins them at the end, so all
// open sections precede all completed ones. With a single syncing account X the headings are:
// none, X, Reminders, Completed, Completed (X). Unlike the list for task views, the unsynced and
// account sections stay even when they are empty.
KMGroupList KMGroupManager::allProjectGroupsForClass(const QString &className)
{
    KMGroups open, completed;
    for (const ObjectRef<> &project : fetchAll(FR::unsyncedProjectFetchRequestIncludingClosedProjects(true)))
        if (contentTypeOf(project.get()) != KMProject::NotesOnly)
            if (KMGroupPtr g = projectGroupForProjectForClass(project.get(), className))
                (g->completedItem() ? completed : open) << g;
    sortDescriptionsForProjects(open);
    sortDescriptionsForProjects(completed);

    KMGroupList openSections, completedSections;
    const QString completedTitle = L("Completed");
    // With several accounts the unsynced projects are headed "No Account" and "Completed (No
    // Account)"; otherwise the open ones have no heading and the others just "Completed".
    if (hasMultipleProjectSyncAccounts()) {
        const QString noAccount = L("No Account");
        openSections << dictForArrayWithTitle(open, noAccount);
        completedSections << dictForArrayWithTitle(completed, QStringLiteral("%1 (%2)").arg(completedTitle, noAccount));
    } else {
        openSections << dictForArrayWithTitle(open, QString());
        completedSections << dictForArrayWithTitle(completed, completedTitle);
    }
    for (const ObjectRef<> &account : allAccounts()) {
        auto *sync = dynamic_cast<KMSyncAccount *>(account.get());
        if (!supportsBoth(account.get(), QStringLiteral("KMProject"), className) || !sync ||
            account->toMany(u"projects").isEmpty())
            continue;
        KMGroups accountOpen, accountCompleted;
        // The groups come sorted and are handed out in that order, so both halves stay sorted
        // without another sort.
        for (const KMGroupPtr &g : arrayForSyncAccountClassTypeIncludingCompletedProjects(account.get(), className, true))
            (g->completedItem() ? accountCompleted : accountOpen) << g;
        const QString title = sync->titleWithAccountName();
        openSections << dictForArrayWithTitle(accountOpen, title);
        completedSections << dictForArrayWithTitle(accountCompleted, QStringLiteral("%1 (%2)").arg(completedTitle, title));
    }
    const KMGroups ek = projectEKGroups();
    if (!ek.isEmpty())
        openSections << dictForArrayWithTitle(ek, L("Reminders"));
    return openSections + completedSections;
}

KMGroupList KMGroupManager::projectGroupsForNotes() { return projectGroupsForNotesShowAll(false); }
KMGroupList KMGroupManager::allProjectGroupsForNotes() { return projectGroupsForNotesShowAll(true); }

// Sections for note projects, where each project stack becomes a section of its own. showAll lets
// closed projects in, both in the local fetch and in the account lists.
KMGroupList KMGroupManager::projectGroupsForNotesShowAll(bool showAll)
{
    KMGroupList list;
    KMGroups local;
    for (const ObjectRef<> &project : fetchAll(FR::unsyncedProjectFetchRequestIncludingClosedProjects(showAll)))
        if (contentTypeOf(project.get()) != KMProject::TasksOnly)
            if (KMGroupPtr g = projectGroupForProjectForClass(project.get(), kNote))
                local << g;
    if (!local.isEmpty()) {
        sortDescriptionsForProjects(local);
        list << arrayOfDictsForArrayWithStacksWithTitle(local, thisComputerTitle());
    }
    for (const ObjectRef<> &account : allAccounts()) {
        if (!supportsBoth(account.get(), QStringLiteral("KMProject"), kNote) || account->toMany(u"projects").isEmpty())
            continue;
        // Toodledo accounts can have note syncing switched off; their projects are then left out
        // even though the account type supports notes.
        if (account->isKindOfEntity(u"KMSyncAccountToodledo") && !account->value(u"syncNotes").toBool())
            continue;
        list << arrayOfDictsForArrayWithStacksWithTitle(
            arrayForSyncAccountClassTypeIncludingCompletedProjects(account.get(), kNote, showAll),
            accountTitle(account.get()));
    }
    return list;
}

KMGroups KMGroupManager::arrayForSyncAccountClassTypeIncludingCompletedProjects(ManagedObject *account,
                                                                               const QString &className,
                                                                               bool includingCompleted)
{
    // Returns the sorted project groups of one account, without the inbox; a null account gives an
    // empty list.
    KMGroups groups;
    if (!account)
        return groups;
    for (const ObjectRef<> &project : account->toMany(u"projects")) {
        const qint64 content = contentTypeOf(project.get());
        // Projects made for the other class only are dropped. A class name that is neither task
        // nor note takes every content type.
        bool taken = true;
        if (className == kNote)
            taken = content != KMProject::TasksOnly;
        else if (className == kTask)
            taken = content != KMProject::NotesOnly;
        if (!taken || (!includingCompleted && isCompletedProject(project.get())))
            continue;
        // The inbox is left out here because the caller that wants it adds its own inbox group,
        // with the account's calendar; it would otherwise be listed twice.
        auto *p = dynamic_cast<KMProject *>(project.get());
        if (!p || p->isInbox())
            continue;
        if (KMGroupPtr g = projectGroupForProjectForClass(p, className))
            groups << g;
    }
    // Sorted by stack title first, so the groups of a stack end up next to each other, as
    // arrayOfDictsForArrayWithStacksWithTitle() needs. Groups without a stack lead, because a null
    // title sorts before any text. Sequence and then name decide within a stack: (B, 1), (none,
    // 5), (none, 2) becomes (none, 2), (none, 5), (B, 1).
    std::stable_sort(groups.begin(), groups.end(), [](const KMGroupPtr &a, const KMGroupPtr &b) {
        if (a->stackTitle() != b->stackTitle())
            return a->stackTitle() < b->stackTitle();
        if (a->sequenceInt() != b->sequenceInt())
            return a->sequenceInt() < b->sequenceInt();
        return localizedCompare(a->name(), b->name()) < 0;
    });
    return groups;
}

// One flat list across all accounts, without sections. The fetch covers KMProject itself only, so
// the reminder projects are added separately, and only for tasks.
KMGroups KMGroupManager::_projectGroupsIncludingCompletedForClass(bool includingCompleted, const QString &className)
{
    KMGroups groups;
    for (const ObjectRef<> &project : allOfEntity(QStringLiteral("KMProject"))) {
        if (className == kTask && contentTypeOf(project.get()) == KMProject::NotesOnly)
            continue;
        if (!includingCompleted && isCompletedProject(project.get()))
            continue;
        if (KMGroupPtr g = projectGroupForProjectForClass(project.get(), className))
            groups << g;
    }
    if (className == kTask)
        groups << projectEKGroups();
    // Sorted again as a whole, since the reminder groups were appended in their own order.
    sortDescriptionsForProjects(groups);
    return groups;
}

KMGroups KMGroupManager::projectEKGroups()
{
    // Must come before the loop: each group below asks for the reminders calendar, and clearing
    // first makes them use a freshly fetched one instead of one remembered from an earlier call.
    clearRemindersCalendar();
    KMGroups groups;
    for (const ObjectRef<> &project : allOfEntity(QStringLiteral("KMProjectEK")))
        if (KMGroupPtr g = projectGroupForProjectForClass(project.get(), kTask))
            groups << g;
    sortDescriptionsForProjects(groups);
    return groups;
}

KMGroupList KMGroupManager::contextGroups()
{
    KMGroups groups;
    // If no request can be made for the type, the answer is still one section, just without items.
    // Callers can count on the list having exactly one entry.
    if (const std::optional<KMFetchRequest> all = FR::fetchRequestForAllObjectsOfType(QStringLiteral("KMContext")))
        for (const ObjectRef<> &context : fetchAll(*all))
            if (KMGroupPtr g = contextGroupForContext(context.get()))
                groups << g;
    sortDescriptionsForProjects(groups);
    return {dictForArrayWithTitle(groups, QString())};
}

KMGroupList KMGroupManager::tagGroupsForTasks() { return tagGroupsForClass(kTask); }
KMGroupList KMGroupManager::tagGroupsForNotes() { return tagGroupsForClass(kNote); }

KMGroupList KMGroupManager::tagGroupsForClass(const QString &className)
{
    KMGroups groups;
    KMFetchRequest request(QStringLiteral("KMTag"));
    // A tag never marked hidden has no stored flag.
    request.predicate = Predicate::parse(u"hidden == nil OR hidden == NO");
    for (const ObjectRef<> &tag : fetchAll(request))
        if (KMGroupPtr g = tagGroupForTagForClass(tag.get(), className))
            groups << g;
    // By name only, without regard to case; tags of equal name keep the order of the fetch.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const KMGroupPtr &a, const KMGroupPtr &b) { return localizedCompare(a->name(), b->name()) < 0; });
    return {dictForArrayWithTitle(groups, QString())};
}

KMGroupSection KMGroupManager::dictForArrayWithTitleIsStack(const KMGroups &items, const QString &title, bool isStack)
{
    KMGroupSection section = dictForArrayWithTitle(items, title);
    // Stack sections start out collapsed; for the others both flags keep their default of false.
    if (isStack) {
        section.stack = true;
        section.collapsed = true;
    }
    return section;
}

KMGroupList KMGroupManager::arrayOfDictsForArrayWithStacksWithTitle(const KMGroups &items, const QString &title)
{
    // Cuts the list into runs of neighbours with the same stack title, each becoming a section.
    // Only neighbours are joined, so the input order matters: stacks none, A, A, B give three
    // sections, while A, none, A also gives three, two of them headed A. Groups outside a stack go
    // under the given title.
    KMGroupList list;
    QString currentStack; // null: no stack
    KMGroups current;
    // Turns the collected run into a section and starts a new one. The empty check covers the
    // first group when it has a stack, and an empty input.
    const auto close = [&] {
        if (current.isEmpty())
            return;
        const bool stack = !currentStack.isNull();
        list << dictForArrayWithTitleIsStack(current, stack ? currentStack : title, stack);
        current.clear();
    };
    // QString's == treats a null and an empty string as equal, but here null alone means "no
    // stack", so nullness is compared as well.
    const auto same = [](const QString &a, const QString &b) {
        return (a.isNull() && b.isNull()) || (!a.isNull() && !b.isNull() && a == b);
    };
    for (const KMGroupPtr &g : items) {
        if (!same(g->stackTitle(), currentStack)) {
            // The run has to be closed before currentStack changes, because its heading is taken
            // from the old value.
            close();
            currentStack = g->stackTitle();
        }
        current << g;
    }
    // The last run has no following group to end it, so it is closed here.
    close();
    return list;
}
