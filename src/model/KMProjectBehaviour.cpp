// The project's types and content types, the next action of a sequential project, the save and
// insert hooks (content-type repair and split), duplicates, the projects offered to an account,
// sync records and completion.
#include "model/KMProject.h"

#include "foundation/MiscellaneousAdditions.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "model/WPCopying.h"

#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Each round counts the copy number up; the bound only guards against a store that answers every title.
constexpr int kMaximumCopyTitleRounds = 10000;

// Takes the first object, or null for an empty list. Callers use it where one account has to stand
// for a whole to-many relationship.
ManagedObject *anyOf(const ObjectList &objects) { return objects.isEmpty() ? nullptr : objects.first().get(); }

QStringList supportedClasses(const ManagedObject *account)
{
    // Null and an account that is no KMSyncAccount both give an empty list, which looks the same
    // as an account that supports nothing. classesUnknown tells these cases apart.
    const auto *a = dynamic_cast<const KMSyncAccount *>(account);
    return a ? a->supportedClassType() : QStringList();
}

// An account of a kind this build does not know says nothing about the content its service holds.
bool classesUnknown(const ManagedObject *account)
{
    const auto *a = dynamic_cast<const KMSyncAccount *>(account);
    // A null account is not "unknown": the result is false, so a project without an account still
    // gets its content type filled in when it is saved.
    return account && (!a || !a->knowsSupportedClassTypes());
}

qint64 contentTypeForAccount(const ManagedObject *account)
{
    if (!account || classesUnknown(account))
        return KMProject::TasksAndNotes;
    const QStringList classes = supportedClasses(account);
    const bool tasks = classes.contains(QStringLiteral("KMCalTask")), notes = classes.contains(QStringLiteral("KMCalNote"));
    if (tasks && notes)
        return KMProject::TasksAndNotes;
    // Only notes are tested here, so a known account that lists neither class counts as TasksOnly
    // (101), the same as one that lists just KMCalTask.
    return notes ? KMProject::NotesOnly : KMProject::TasksOnly;
}

KMFetchRequest projectsRequest(const QString &entity, const km::pred::Predicate &predicate = {})
{
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::requestFor(entity, predicate);
    // Keeps the request to the exact entity: asking for KMProject does not return the Inbox, whose
    // entity is KMInternalProject.
    request.includesSubentities = false;
    return request;
}

} // namespace

KMProject *KMProject::projectWithTitleUsingStore(const QString &title, KMCalCalendarStore *store)
{
    const KMFetchRequest request =
        projectsRequest(QStringLiteral("KMProject"), KMCalCalendarStoreFetchRequests::parse(u"title = %@", {title}));
    // When several projects share the title, the first one fetched is taken; no order is asked for
    // here.
    return dynamic_cast<KMProject *>(anyOf(KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request)));
}

ObjectList KMProject::allOpenProjects()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::requestFor(QStringLiteral("KMProject"));
    request.includesSubentities = true;
    ObjectList projects = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    // The fetch includes sub-entities, so the Inbox comes back as well and has to be dropped by
    // its exact entity name, together with the completed projects.
    projects.removeIf([](const ObjectRef<> &o) {
        const auto *p = dynamic_cast<const KMProject *>(o.get());
        return !p || p->isCompleted() || p->entity()->name() == QLatin1String("KMInternalProject");
    });
    return projects;
}

qint64 KMProject::DefaultProjectType()
{
    return KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMTaskDefaultProjectType"));
}

QString KMProject::userTitleForClassType()
{
    return KMLocalizedString(taskMode() == 2 ? QStringLiteral("Folder") : QStringLiteral("Project"));
}

ManagedObject *KMProject::defaultFolderForAccount(const ManagedObject *account)
{
    // The entity is asked first whether it has this relationship at all, so an account kind
    // without a default folder gives null instead of a read of an undeclared key.
    return account && account->entity()->relationship(u"defaultFolder") ? account->toOne(u"defaultFolder") : nullptr;
}

QVariantList KMProject::eligibleProjectsToSyncWithAccountUsingStore(ManagedObject *account, KMCalCalendarStore *store)
{
    if (!account || !store)
        return {};
    const bool evernote = account->isKindOfEntity(u"KMSyncAccountEvernote");
    // For Evernote the fetch itself is limited to a stored type of 100, so a project with another
    // stored type is not listed even if the account already holds it.
    const KMFetchRequest request =
        projectsRequest(QStringLiteral("KMProject"),
                        evernote ? KMCalCalendarStoreFetchRequests::parse(u"externalTypeInteger == %@", {qlonglong(NotesOnly)})
                                 : km::pred::Predicate());
    QSet<km::ostore::ObjectID> selectedIDs;
    for (const ObjectRef<> &p : account->toMany(u"projects"))
        selectedIDs.insert(p->objectID());
    const ManagedObject *defaultFolder = defaultFolderForAccount(account);
    QVariantList result;
    for (const ObjectRef<> &project : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request)) {
        const bool selected = selectedIDs.contains(project->objectID());
        // A project is offered when this account already syncs it or when no account does. One
        // that belongs only to other accounts is left out.
        if (!selected && project->countOf(u"syncAccounts") > 0)
            continue;
        QVariantMap entry{{QStringLiteral("title"), project->value(u"title")},
                          {QStringLiteral("objectID"), QVariant::fromValue(project->objectID())},
                          {QStringLiteral("selected"), selected}};
        const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(project.get(), account);
        // "uid" and "defaultProject" are added only when they apply, so a reader of the entry must
        // test for the key.
        if (!uid.isEmpty())
            entry.insert(QStringLiteral("uid"), uid);
        if (project.get() == defaultFolder)
            entry.insert(QStringLiteral("defaultProject"), true);
        result.append(entry);
    }
    return result;
}

qint64 KMProject::contentType() const
{
    // Zero means that no type is stored. A stored 101 is returned as it is; 0 falls through to the
    // account's classes, and without an account to TasksAndNotes. The derived value is not written
    // back here; calendarStoreWillSave does that.
    if (const qint64 stored = externalType(); stored != 0)
        return stored;
    return contentTypeForAccount(anyOf(toMany(u"syncAccounts")));
}

void KMProject::setTypeInteger(qint64 type)
{
    ManagedObject::setValue(u"typeInteger", qlonglong(type));
    // A project turned sequential needs its tasks numbered, which is left to the next save.
    // Changing to another type asks for nothing, so the tasks keep their actions and sequence
    // numbers.
    if (type == kSequentialProjectType)
        setNextActionAndSortOrderForTasks(true);
}

ManagedObject *KMProject::syncCalendar() const
{
    // The choice goes from the project's own calendar to the default task calendar of its account
    // and then to the store's default. The content type matters only in that last step.
    if (ManagedObject *c = calendar())
        return c;
    if (const ManagedObject *account = anyOf(toMany(u"syncAccounts")))
        if (ManagedObject *c = account->toOne(u"defaultTaskCalendar"))
            return c;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!store)
        return nullptr;
    return contentType() == NotesOnly ? KMCalCalendarStoreDefaultCalendars::defaultNotesCalendar(store)
                                      : KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store);
}

void KMProject::setNextActionAndSortOrderForTasks(bool flag)
{
    // The save pass visits changed projects only: a write that keeps the value marks this one.
    if (flag && !isDeleted() && !isInserted())
        ManagedObject::setValue(u"typeInteger", value(u"typeInteger"));
    // The flag is a plain member and is not stored. The insert and save hooks both reset it, so
    // one request lasts for one pass.
    m_nextActionAndSortOrder = flag;
}

ObjectList KMProject::activeTopLevelTasks() const
{
    ObjectList tasks = toMany(u"tasks");
    // Subtasks are left out because _updateNextActionForTaskList descends into them itself. Listed
    // here, they would be numbered a second time as if they were top-level tasks.
    tasks.removeIf([](const ObjectRef<> &o) {
        const auto *t = dynamic_cast<const KMCalTask *>(o.get());
        return !t || t->toOne(u"parentTask") || t->isCompleted();
    });
    return tasks;
}

QSet<QString> KMProject::setOfFieldsToIgnoreSync() const
{
    QSet<QString> fields = KMCalTask::setOfFieldsToIgnoreSync();
    fields.insert(QStringLiteral("tasks"));
    return fields;
}

const QSet<QString> &KMProject::cachedIgnoreSet() const
{
    // Built on the first call and then shared by all projects, so setOfFieldsToIgnoreSync must not
    // depend on the state of one object. A subclass with a different set has to override this
    // method too, or it shares whichever set was built first.
    static const QSet<QString> set = setOfFieldsToIgnoreSync();
    return set;
}

bool KMProject::isEvernoteProject() const
{
    // The answer comes from the first sync record, not from syncAccounts: a project that has an
    // account but no record yet is not an Evernote project here.
    const ManagedObject *record = anyOf(syncInfo());
    const ManagedObject *account = record ? record->toOne(u"account") : nullptr;
    return account && account->isKindOfEntity(u"KMSyncAccountEvernote");
}

QString KMProject::imageRepresentation() const
{
    // Tested before the type, because the Inbox has a type as well and would otherwise get a
    // folder image.
    if (isInbox())
        return QStringLiteral("inbox");
    switch (type()) {
    case kSequentialProjectType: return QStringLiteral("Folders");
    case kParallelType: return QStringLiteral("Folders_Parallel");
    case kSingleActionType: return QStringLiteral("Folders_Single_Action");
    default: return isEvernoteProject() ? QStringLiteral("Folders_Evernote") : QStringLiteral("project_TaskGroup");
    }
}

void KMProject::_updateNextActionAndSortOrderForTasksInThisProject()
{
    // Nothing is renumbered during a sync, for an entity other than KMProject itself (which leaves
    // out the Inbox), or for a project that is not sequential. Without a registered service the
    // sync test is passed over and the work goes on.
    const auto *services = km::store::ISyncAccountServices::registered();
    if ((services && services->isSynching()) || entity()->name() != QLatin1String("KMProject")
        || type() != kSequentialProjectType)
        return;
    _updateNextActionForTaskList(activeTopLevelTasks(), ActionNextAction);
}

// The parameter a carries the state down the list: while it is ActionNextAction, the next suitable
// task may take that action, and after one has been handled it drops to ActionNone. For three
// childless tasks that all have ActionNone, the first becomes ActionNextAction, the others stay,
// and their sequence numbers are 1, 2 and 3.
void KMProject::_updateNextActionForTaskList(ObjectList tasks, qint64 a)
{
    sortBySequenceAndCreation(tasks);
    // Raw writes: the action and sequence setters would ask for this renumbering again.
    const auto storeAction = [](KMCalTask *t, qint64 action) { t->ManagedObject::setValue(u"actionInteger", qlonglong(action)); };
    qint64 counter = 1;
    for (const ObjectRef<> &o : tasks) {
        auto *t = dynamic_cast<KMCalTask *>(o.get());
        // Skipped before the counter moves, so the numbers have no gaps: of three tasks with the
        // second completed, the first and third get 1 and 2, and the second keeps its old number.
        if (!t || t->isDeleted() || t->isCompleted() || t->isChecklistItem())
            continue;
        t->ManagedObject::setValue(u"sequence", qlonglong(counter++));
        const qint64 action = t->action();
        // Actions above ActionActive are kept, and the children of such a task are not visited.
        // Values 3 to 6 also use up the next action for the rest of the list; other values in this
        // branch leave it for a later task.
        if (action > ActionActive) {
            if (action >= 3 && action <= 6)
                a = ActionNone;
            continue;
        }
        // A task with children does not take the next action itself. It becomes ActionActive, and
        // the recursion below then offers the next action to its children.
        if (a == ActionNextAction && action != ActionNextAction)
            storeAction(t, t->hasChildren() ? ActionActive : ActionNextAction);
        else if (a == ActionNone && action == ActionNextAction)
            storeAction(t, ActionNone);
        if (t->hasChildren()) {
            ObjectList children;
            // A task listed among its own subtasks would make the recursion endless.
            for (const ObjectRef<> &c : t->toMany(u"subTasks"))
                if (c.get() != t)
                    children.append(c);
            // The action is read again because the lines above may just have changed it; the local
            // variable still holds the old value.
            _updateNextActionForTaskList(children, t->action() == ActionActive ? ActionNextAction : ActionNone);
        }
        a = ActionNone;
    }
}

void KMProject::awakeFromInsert()
{
    // The base class runs first, so the values set below win over whatever it stores under the
    // same keys.
    KMCalTask::awakeFromInsert();
    setPrimitiveValue(u"typeInteger", qlonglong(DefaultProjectType()));
    setPrimitiveValue(u"externalTypeInteger", qlonglong(TasksAndNotes));
    setPrimitiveValue(u"sequence", qlonglong(0));
}

void KMProject::awakeFromFetch()
{
    KMCalTask::awakeFromFetch();
    // Fills in only a type that is missing. A stored 0 is a valid value (kParallelType) and stays.
    // During a migration the row is left as it was read.
    if (!KMCalCalendarStore::MigrationIsInProgress() && !primitiveValue(u"typeInteger").isValid())
        setPrimitiveValue(u"typeInteger", qlonglong(DefaultProjectType()));
}

void KMProject::calendarStoreWillInsert(KMCalCalendarStore *)
{
    if (!isDeleted()) {
        m_nextActionAndSortOrder = true;
        // A new project is renumbered without anyone having asked for it, and before the type is
        // replaced below, since a notes-only project no longer counts as sequential.
        _updateNextActionAndSortOrderForTasksInThisProject();
    }
    m_nextActionAndSortOrder = false;
    // contentType() is used rather than the stored value, so a project with a stored 0 and a
    // notes-only account is covered too. The value written is the largest 64-bit number, which
    // type() narrows to -1.
    if (contentType() == NotesOnly)
        ManagedObject::setValue(u"typeInteger", qlonglong(kNotesOnlyProjectType));
}

// The order of the steps matters. Tasks are renumbered under the type still in place, then the
// content type is repaired to suit the account, then items that no longer fit are split off, and
// last comes the notes-only type. Written earlier, that type would be copied by splitOffContent to
// the new project for the tasks, and the original type would be lost.
void KMProject::calendarStoreWillSave(KMCalCalendarStore *)
{
    if (!isDeleted() && (isKeyChanged(u"tasks") || m_nextActionAndSortOrder))
        _updateNextActionAndSortOrderForTasksInThisProject();
    // Reset before the return for deleted projects, so no request outlives this save.
    m_nextActionAndSortOrder = false;
    if (isDeleted())
        return;
    ManagedObject *account = anyOf(toMany(u"syncAccounts"));
    if (classesUnknown(account)) {
        // Neither repaired nor split: moving items out would take them from the account's service.
        KM_LOG_WARN(QStringLiteral("Project Content Type of %1 (%2) not checked: its sync account %3 is a %4, whose "
                                   "item classes are unknown.")
                        .arg(title())
                        .arg(externalType())
                        .arg(account->value(u"title").toString(), account->entity()->name()));
        if (externalType() == NotesOnly)
            ManagedObject::setValue(u"typeInteger", qlonglong(kNotesOnlyProjectType));
        return;
    }
    if (account) {
        const QStringList classes = supportedClasses(account);
        const auto repair = [&](qint64 type) {
            KM_LOG_ERROR(QStringLiteral("Project Content Type Inconsistency.  Project Content Type was set to %1, but has a "
                                        "sync account of %2.  Fixing Content Type.")
                             .arg(externalType())
                             .arg(account->value(u"title").toString()));
            setContentType(type);
        };
        // The two tests run in turn, and each reads the stored type afresh. With an account that
        // lists only KMCalTask, a stored 1 passes the first test and the second turns it into 101.
        // With only KMCalNote, the first turns it into 100 and the second is satisfied. An account
        // that lists both never causes a repair.
        if (externalType() != NotesOnly && !classes.contains(QStringLiteral("KMCalTask")))
            repair(NotesOnly);
        if (externalType() != TasksOnly && !classes.contains(QStringLiteral("KMCalNote")))
            repair(TasksOnly);
    }
    // A repair made just above changes this key as well, so a project forced to one kind by its
    // account is split in the same save.
    if (isKeyChanged(u"externalTypeInteger")) {
        if (externalType() == NotesOnly && countOf(u"tasks") > 0)
            splitOffContent(account, true);
        else if (externalType() == TasksOnly && countOf(u"calNotes") > 0)
            splitOffContent(account, false);
    }
    // An account limited to one kind has already replaced a 0 through the repair. What still is 0
    // here has no account or one that takes both kinds, and becomes TasksAndNotes (1).
    if (externalType() == 0)
        setContentType(contentTypeForAccount(account));
    if (externalType() == NotesOnly)
        ManagedObject::setValue(u"typeInteger", qlonglong(kNotesOnlyProjectType));
}

// This project keeps its identity and its new content type, while the items that no longer fit go
// to a newly inserted project. If the store cannot be found or the insert fails, nothing is moved.
void KMProject::splitOffContent(ManagedObject *account, bool tasks)
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!store)
        return;
    KM_LOG_VERBOSE((tasks ? QStringLiteral("%1 is becoming a notes-only project.  Moving tasks to a new project.")
                          : QStringLiteral("%1 is becoming a tasks-only project.  Moving notes to a new project."))
                       .arg(title()));
    auto *split = dynamic_cast<KMProject *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMProject")));
    if (!split)
        return;
    // A project "Home" that becomes notes-only gives a new project "Home (Tasks)", with the word
    // in brackets localized.
    split->setTitle(QStringLiteral("%1 (%2)").arg(title(), KMLocalizedString(tasks ? QStringLiteral("Tasks")
                                                                                   : QStringLiteral("Notes"))));
    split->ManagedObject::setValue(u"itemColor", value(u"itemColor"));
    if (tasks) {
        split->ManagedObject::setValue(u"typeInteger", value(u"typeInteger"));
        split->setContentType(TasksOnly);
        split->setDueDate(dueDate());
        split->setToOne(u"defaultKMTemplate", toOne(u"defaultKMTemplate"));
        split->ManagedObject::setValue(u"automaticallyCompleteProjectWithLastTask",
                                       value(u"automaticallyCompleteProjectWithLastTask"));
    } else {
        split->ManagedObject::setValue(u"typeInteger", qlonglong(kNotesOnlyProjectType));
        split->setContentType(NotesOnly);
    }
    const QString moved = tasks ? QStringLiteral("tasks") : QStringLiteral("calNotes");
    auto *syncer = dynamic_cast<KMSyncAccount *>(account);
    // If the account also takes the kind being moved, the new project joins the same accounts and
    // receives the whole relationship at once. Without an account, or with one that does not take
    // that kind, the new project gets no account and the items are moved one by one.
    if (syncer && supportedClasses(account).contains(tasks ? QStringLiteral("KMCalTask") : QStringLiteral("KMCalNote"))) {
        split->setToMany(u"syncAccounts", toMany(u"syncAccounts"));
        syncer->addSyncInfoForObjectNeedsSync(this, 1);
        split->setToMany(moved, toMany(moved));
        return;
    }
    for (const ObjectRef<> &item : toMany(moved)) {
        if (auto *task = dynamic_cast<KMCalTask *>(item.get()))
            task->setProjectAndUpdateSyncAccountForProject(split);
        else if (auto *note = dynamic_cast<KMCalNote *>(item.get()))
            note->setProjectAndUpdateSyncAccountForProject(split);
    }
}

QString KMProject::findUniqueCopyOfTitleUsingStore(const QString &title, KMCalCalendarStore *store) const
{
    // The search starts with a copy title, so the plain title is never a candidate. Only projects
    // without a completion date block a candidate, which means the title of a completed project
    // can be used again. When the rounds run out, the last candidate is returned unchecked.
    QString candidate = uniqueCopyOfString(title);
    for (int round = 0; round < kMaximumCopyTitleRounds; ++round) {
        const KMFetchRequest request = projectsRequest(
            entity()->name(), KMCalCalendarStoreFetchRequests::parse(u"title = %@ AND completedDate == nil", {candidate}));
        if (KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request) == 0)
            break;
        candidate = uniqueCopyOfString(candidate);
    }
    return candidate;
}

ObjectRef<KMProject> KMProject::duplicate()
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!store) {
        KM_LOG_ERROR(QStringLiteral("Cannot determine store from Project while trying to duplicate: %1")
                         .arg(objectID().uriString()));
        return {};
    }
    auto copy = ObjectRef<KMProject>(
        dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMProject"))));
    // As with a missing store above, the caller gets an empty reference and has to test for it.
    if (!copy)
        return {};
    copyPropertiesFromObject(copy.get(), this, true);
    // Set after the properties are copied, so that the copy does not end up with the title of its
    // source.
    copy->setTitle(findUniqueCopyOfTitleUsingStore(title(), store));
    if (auto *account = dynamic_cast<KMSyncAccount *>(anyOf(toMany(u"syncAccounts")))) {
        copy->setToMany(u"syncAccounts", toMany(u"syncAccounts"));
        account->addSyncInfoForObjectNeedsSync(copy.get(), 1);
    }
    for (const ObjectRef<> &o : toMany(u"tasks")) {
        auto *task = dynamic_cast<KMCalTask *>(o.get());
        // Subtasks come along with their parent in copyTaskDataFromTaskIncludingChildren. Without
        // this test they would be copied once more as top-level tasks.
        if (!task || task->parentTask())
            continue;
        auto taskCopy = ObjectRef<KMCalTask>(
            dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask"))));
        if (!taskCopy)
            continue;
        taskCopy->copyTaskDataFromTaskIncludingChildren(task, true);
        taskCopy->setProjectAndUpdateSyncAccountForProject(copy.get());
        // The copied task starts open even if its source was finished. This has to follow the data
        // copy, which could otherwise bring the old state back.
        taskCopy->setIsCompleted(false);
        taskCopy->ManagedObject::setValue(u"percentComplete", 0);
    }
    // Assigned after the copying, so it replaces whatever uid the copy holds by then.
    copy->setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(copy.get()));
    return copy;
}

void KMProject::createSyncInfoRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip)
{
    for (const ObjectRef<> &a : toMany(u"syncAccounts")) {
        auto *account = dynamic_cast<KMSyncAccount *>(a.get());
        if (!account || accountsToSkip.contains(account->objectID()))
            continue;
        // An account is asked once for each of its class names that the project's entity is or
        // inherits from. An account with no matching name gets no record.
        for (const QString &className : account->supportedClassType())
            if (isKindOfEntity(className))
                account->addSyncInfoForObjectNeedsSync(this, 1);
    }
}

ObjectRef<KMCalTask> KMProject::_setIsComplete(bool complete)
{
    // Only a real change of state writes anything: completing a completed project keeps its first
    // completion time, and reopening an open one leaves its percentage alone. The returned
    // reference is empty in every case.
    if (complete && !isCompleted()) {
        setCompletedTime(km::Date::now().seconds());
        ManagedObject::setValue(u"percentComplete", 100);
    } else if (!complete && isCompleted()) {
        ManagedObject::setValue(u"completedDate", QVariant());
        ManagedObject::setValue(u"percentComplete", 0);
    }
    return {};
}
