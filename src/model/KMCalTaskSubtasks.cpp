// The task tree (subtasks with their quiet count, checklists, adopting children) and a task's
// project: moving to one with the calendar and reminder state it implies, the projects that may be
// chosen and the project of a new task.
#include "model/KMCalTask.h"

#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTaskOrdering.h"
#include "model/NSManagedObjectExtensions.h"
#include "model/WPCopying.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <execinfo.h>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// The current call stack, one frame a line.
QString callStack()
{
    // Deeper stacks are cut off after 64 frames.
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols returns one allocated block that holds both the array and its strings, so
    // a single free is enough. It returns null on failure; the loop is then skipped and the result
    // is an empty string.
    std::free(symbols);
    return lines.join(u'\n');
}

ManagedObject *anyOf(const ObjectList &objects) { return objects.isEmpty() ? nullptr : objects.first().get(); }

bool allowsNilProject(const ManagedObject *account)
{
    const auto *a = dynamic_cast<const KMSyncAccount *>(account);
    return a && a->supportsNilProject();
}

// A calendar for a task of the Inbox: the default task calendar when one of its accounts keeps
// tasks without project, else the built-in task calendar.
ManagedObject *inboxCalendar(KMCalCalendarStore *store)
{
    ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store);
    if (calendar) {
        // Only the first account in the list is asked. A calendar without accounts yields null
        // there, which counts as no support, and the built-in calendar is used.
        const ObjectList accounts = calendar->toMany(u"syncAccounts");
        if (allowsNilProject(anyOf(accounts)))
            return calendar;
    }
    return KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store);
}

// Checklist items carry no dates, action, priority or flag.
void clearForChecklist(KMCalTask &child)
{
    child.setDueDate(std::nullopt);
    child.setStartDate(std::nullopt);
    child.setAction(KMCalTask::ActionNone);
    child.setPriority(0);
    child.setFlagged(false);
    child.setType(1);
}

// Reminders have no subtasks, and no task becomes its own descendant.
bool mayAdopt(const KMCalTask &parent, const KMCalTask *child, const char *method)
{
    // The method name is passed in only for the log, so that the entry names the adopting method
    // that was called.
    if (parent.isEKReminder()) {
        KM_LOG_ERROR(QStringLiteral("%1 attempt to assign a subtask to a Reminder").arg(QLatin1String(method)));
        return false;
    }
    // If A is the parent of B, then B may not adopt A, because A is among B's ancestors and the
    // tree would become a ring. Null and the task itself are turned down as well, without a log
    // entry.
    return child && child != &parent && !parent.ancestors().contains(const_cast<KMCalTask *>(child));
}

} // namespace

ObjectList KMCalTask::sortedSubtasks() const
{
    ObjectList children = toMany(u"subTasks");
    sortTasks(children, compareTasksByTitle, KMTaskOrderTag::None);
    return children;
}

bool KMCalTask::hasSameParentAsTask(const KMCalTask *other) const
{
    const KMCalTask *mine = parentTask();
    const KMCalTask *theirs = other ? other->parentTask() : nullptr;
    // Two tasks without a parent count as having the same one. A null argument is treated like a
    // task without a parent.
    if (!mine)
        return !theirs;
    return theirs && isObjectIDEqualTo(mine, theirs);
}

bool KMCalTask::hasChildren() const
{
    // The stored count spares reading the relationship, which is counted only while no count is
    // stored. The methods below that change subTasks therefore rewrite the count each time.
    const QVariant count = value(u"childCountInternal");
    if (count.isValid() && !count.isNull())
        return count.toLongLong() > 0;
    return countOf(u"subTasks") > 0;
}

void KMCalTask::addSubTasksObject(KMCalTask *task) { addSubTasks({ObjectRef<>(task)}); }

void KMCalTask::removeSubTasksObject(KMCalTask *task) { removeSubTasks({ObjectRef<>(task)}); }

void KMCalTask::addSubTasks(const ObjectList &tasks)
{
    // The task itself and its ancestors are skipped silently, as are objects that are not tasks.
    for (const ObjectRef<> &t : tasks)
        if (auto *child = dynamic_cast<KMCalTask *>(t.get()))
            if (child != this && !ancestors().contains(child))
                addToMany(u"subTasks", child);
    // The count is read back from the relationship instead of adding the size of the argument, so
    // skipped or already present children cannot distort it.
    setPrimitiveValue(u"childCountInternal", qlonglong(countOf(u"subTasks")));
}

void KMCalTask::removeSubTasks(const ObjectList &tasks)
{
    for (const ObjectRef<> &t : tasks)
        removeFromMany(u"subTasks", t.get());
    setPrimitiveValue(u"childCountInternal", qlonglong(countOf(u"subTasks")));
}

void KMCalTask::setSubTasks(const ObjectList &tasks)
{
    // Replaces the whole list, without the ancestor check of addSubTasks. Callers must not pass
    // the task itself or one of its ancestors.
    setToMany(u"subTasks", tasks);
    setPrimitiveValue(u"childCountInternal", qlonglong(countOf(u"subTasks")));
}

void KMCalTask::removeChildren()
{
    // The link is cut from the child's side. The children are not deleted but become top-level
    // tasks.
    for (const ObjectRef<> &child : toMany(u"subTasks"))
        child->setToOne(u"parentTask", nullptr);
    setPrimitiveValue(u"childCountInternal", qlonglong(0));
}

// Type 1 alone is not enough: a type 1 task without a parent is a checklist, not an item of one.
bool KMCalTask::isChecklistItem() const { return type() == 1 && toOne(u"parentTask"); }

QString KMCalTask::isChecklistItemPredicate()
{
    // The same test as isChecklistItem() in query form, so the two have to change together.
    return QStringLiteral("typeInteger != nil AND typeInteger == %1 AND parentTask != nil").arg(1);
}

void KMCalTask::becomeTheParentOfThisNewTask(KMCalTask *child)
{
    if (!mayAdopt(*this, child, Q_FUNC_INFO))
        return;
    // The copy below makes the child resemble its parent and would overwrite the title the user
    // gave it, so the title is kept aside and put back afterwards.
    const QString title = child->title();
    copyPropertiesFromObject(child, this, false);
    // State that belongs to the parent alone is reset after the copy: the child does not repeat
    // and starts at zero percent.
    child->setValue(u"hasRecurrenceInternal", qlonglong(0));
    child->setToOne(u"calendar", calendar());
    child->ManagedObject::setValue(u"percentComplete", 0);
    // Below a checklist the child becomes a plain checklist item. Below other tasks it takes over
    // context and tags, is marked as not completed and gets type 0, even if the parent has another
    // type.
    if (type() == 1) {
        clearForChecklist(*child);
    } else {
        child->setToOne(u"context", toOne(u"context"));
        child->setToMany(u"tags", tags());
        child->ManagedObject::setValue(u"completedDate", QVariant());
        child->setType(0);
    }
    child->setTitle(title);
    child->setSubTasks({});
    // The parent is set before the project. The project call drops a parent that lies in a
    // different project, and keeps this link when the parent is already in the target.
    child->setParentTask(this);
    child->setProjectAndUpdateSyncAccountForProject(project());
}

void KMCalTask::becomeTheParentOfThisExistingTask(KMCalTask *child)
{
    if (!mayAdopt(*this, child, Q_FUNC_INFO))
        return;
    // An existing task keeps its own title, context and tags. Only becoming a checklist item
    // strips its dates, action, priority and flag.
    if (type() == 1)
        clearForChecklist(*child);
    else
        child->setType(0);
    // Here the project comes first: the move may cut the link to a former parent in another
    // project, and the new parent is set after that.
    child->setProjectAndUpdateSyncAccountForProject(project());
    child->setParentTask(this);
}

void KMCalTask::setProjectAndUpdateSyncAccountForProject(KMProject *target)
{
    // Projects hold tasks; they are never filed into a project, the Inbox least of all.
    if (isKindOfEntity(u"KMProject"))
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    // A null target means the Inbox. Without a store no Inbox can be found, and the task stays
    // where it is.
    KMProject *p = target ? target : (store ? KMProject::InboxUsingCalendarStore(store) : nullptr);
    if (!p || p == this)
        return;
    // The project is written only when it differs, but the steps below run either way. Calling
    // this with the current project still brings calendar and reminder state in line with it.
    if (project() != p)
        setToOne(u"project", p);
    const bool toReminderList = p->entity()->name() == QLatin1String("KMProjectEK");
    // A reminder list implies the built-in reminder calendar, no context and the reminder flag.
    // Each other project clears the flag.
    if (toReminderList) {
        setCalendar(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store));
        setToOne(u"context", nullptr);
        setIsEKReminder(true);
    } else {
        setIsEKReminder(false);
        if (p->isInbox()) {
            // In the Inbox the task keeps its calendar if it has one and its first sync record is
            // missing, has no account, or has an account that keeps tasks without a project.
            // Otherwise inboxCalendar() picks another.
            const ManagedObject *record = anyOf(syncInfo());
            const ManagedObject *account = record ? record->toOne(u"account") : nullptr;
            if (!calendar() || (account && !allowsNilProject(account)))
                setCalendar(inboxCalendar(store));
        } else {
            // An ordinary project decides through its first account. If there is none, or it names
            // no default task calendar, the built-in one is used.
            ManagedObject *account = anyOf(p->toMany(u"syncAccounts"));
            ManagedObject *taskCalendar = account ? account->toOne(u"defaultTaskCalendar") : nullptr;
            setCalendar(taskCalendar ? taskCalendar
                                     : static_cast<ManagedObject *>(KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store)));
        }
    }
    // A subtask lives in its parent's project.
    if (KMCalTask *parent = parentTask(); parent && parent->project() != p)
        setToOne(u"parentTask", nullptr);
    // Only type 0 tasks take their children along; for other types the method ends here.
    if (type() != 0 || !hasChildren())
        return;
    for (const ObjectRef<> &c : toMany(u"subTasks")) {
        auto *child = dynamic_cast<KMCalTask *>(c.get());
        if (!child || child == this)
            continue;
        // Reminders cannot have subtasks, so the link is cut before the child is moved and each
        // child becomes a reminder of its own. For other projects the link survives the recursion,
        // since this task already has the new project when the child compares them.
        if (toReminderList)
            child->setToOne(u"parentTask", nullptr);
        child->setProjectAndUpdateSyncAccountForProject(p);
    }
}

QList<km::ostore::SortDescriptor> KMCalTask::sortDescriptionsForProjects()
{
    // The sequence decides first; the title, compared without regard to case, orders projects with
    // the same sequence.
    return {{QStringLiteral("sequence"), true, km::ostore::Comparator::Compare},
            {QStringLiteral("title"), true, km::ostore::Comparator::LocalizedCaseInsensitive}};
}

ObjectList KMCalTask::validProjects() const
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!store)
        return {};
    const bool reminder = isEKReminder();
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::requestFor(
        reminder ? QStringLiteral("KMProjectEK") : QStringLiteral("KMProject"));
    // Restricts the result to exactly the requested entity, so that reminder lists and ordinary
    // projects do not mix.
    request.includesSubentities = false;
    request.sortDescriptors = sortDescriptionsForProjects();
    ObjectList projects = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    // Completed projects and those that hold only notes are no choice for a task. Reminder lists
    // are returned unfiltered.
    if (!reminder)
        projects.removeIf([](const ObjectRef<> &o) {
            const auto *p = dynamic_cast<const KMProject *>(o.get());
            return !p || p->isCompleted() || p->contentType() == KMProject::NotesOnly;
        });
    return projects;
}

KMProject *KMCalTask::defaultProjectForNewTaskUsingStore(KMCalCalendarStore *store)
{
    auto *bridge = km::store::IEventKitBridge::registered();
    // Both are needed: reminders enabled at the bridge and the preference for new tasks as
    // reminders. The flag also guarantees that the bridge is not null in the branch below.
    const bool reminders = bridge && bridge->enabledReminders() && newTasksAreReminders();
    ManagedObject *calendar = reminders ? static_cast<ManagedObject *>(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
                                        : KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store);
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    const QUrl stored = settings->URLForKey(KMCalCalendarStoreDefaultCalendars::kDefaultProjectKey);
    ManagedObject *named = stored.isEmpty() ? nullptr : KMCalCalendarStoreLookups::objectWithURI(store, stored);
    // A deleted default project is treated as if the lookup had found nothing.
    if (named && named->isDeleted())
        named = nullptr;
    // The stored project counts only if it is a reminder list; otherwise the bridge names one. The
    // stored setting is left alone, so it still holds when new tasks are ordinary ones again.
    if (reminders) {
        if (auto *p = dynamic_cast<KMProject *>(named); p && p->entity()->name() == QLatin1String("KMProjectEK"))
            return p;
        return dynamic_cast<KMProject *>(bridge->defaultEKProjectUsingStore(store));
    }
    auto *p = dynamic_cast<KMProject *>(named);
    if (calendar) {
        // A task in a Google Tasks calendar needs a project that such an account also knows. A
        // stored project other than the Inbox with any Google Tasks account is kept. Otherwise the
        // default folder of the calendar's account takes its place, and an account without one
        // lets the loop go on to the next.
        for (const ObjectRef<> &account : calendar->toMany(u"syncAccounts")) {
            if (!account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
                continue;
            const ObjectList projectAccounts = p ? p->toMany(u"syncAccounts") : ObjectList();
            if (p && !p->isInbox()
                && std::any_of(projectAccounts.begin(), projectAccounts.end(),
                               [](const ObjectRef<> &a) { return a->isKindOfEntity(u"KMSyncAccountGoogleTask"); }))
                break;
            if (auto *folder = dynamic_cast<KMProject *>(account->toOne(u"defaultFolder"))) {
                p = folder;
                break;
            }
        }
    }
    if (!p) {
        // The setting is dropped only when it leads to no project and no default folder stepped
        // in. The log entry carries the call stack to show which path cleared it, and the Inbox is
        // used instead.
        if (!stored.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("CLEARING Default Project [8] %1 \r%2")
                            .arg(stored.toString(), callStack()));
            settings->removeObjectForKey(KMCalCalendarStoreDefaultCalendars::kDefaultProjectKey);
        }
        p = KMProject::InboxUsingCalendarStore(store);
    }
    return p;
}
