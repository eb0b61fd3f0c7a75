// The built-in task and note groups, the smart groups, their stored order and hidden flags, the
// flattening of child lists and the drop actions of the built-in groups.
#include "filters/KMGroupManager.h"

#include "filters/KMGroupHeader.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSmartGroup.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QCollator>
#include <algorithm>

using km::Color;
using km::Date;
using km::ostore::ManagedObject;
using km::pred::Predicate;
using FR = KMCalCalendarStoreFetchRequests;

namespace {

KMCalCalendarStore *defaultCalendarStore() { return KMCalCalendarStore::defaultCalendarStore(); }

Color lightGrey() { return Color::calibratedWhite(2.0 / 3.0); }
Color darkGrey() { return Color::calibratedWhite(1.0 / 3.0); }

// A number from the settings file; anything else reads as absent.
std::optional<qint64> numberOption(const QVariant &value)
{
    // Tests the stored type because toLongLong() alone would also turn a numeric string into a
    // number. The string "3" therefore reads as absent, while true reads as 1 and the integer 3 as
    // 3. Callers choose the default with value_or().
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// The name must stay untranslated here: it is the key for the stored order, the hidden flag and
// the completed-tasks option, and localizedTitle() translates it for display. A translated name
// would lose those settings when the language changes.
KMGroupPtr builtInGroup(const char *name, qint64 tag, const QString &image, qint64 groupMode)
{
    auto group = std::make_shared<KMGroup>();
    group->setName(QString::fromUtf8(name));
    group->setTag(tag);
    group->setImageNamed(image);
    group->setDefaultGroupMode(groupMode);
    return group;
}

// A block that makes a request for the group at each call, holding it weakly.
KMGroup::RequestBlock weakBlock(const KMGroupPtr &group, std::function<KMFetchRequest(const KMGroup &)> make)
{
    // The group owns the block, so a strong pointer in it would form a cycle and the group would
    // never be freed. Fields are read when the block runs, so a later setDisplayCompletedTaskRow()
    // affects the next request. The filter predicate passed in is ignored; filteredCount() adds it
    // to the finished request itself.
    std::weak_ptr<KMGroup> weak = group;
    return [weak, make](const Predicate &) -> std::optional<KMFetchRequest> {
        const KMGroupPtr g = weak.lock();
        if (!g)
            return std::nullopt;
        return make(*g);
    };
}

// The object of that identifier in the store of the dropped object.
ManagedObject *objectInStoreOf(ManagedObject *object, const km::ostore::ObjectID &id)
{
    // Looking the target up in the dropped object's own store keeps both ends of a relationship in
    // one context, even when the drop comes from a store other than the default one. A null
    // object, a null identifier or a context without a store gives null.
    if (!object || id.isNull())
        return nullptr;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    return store ? store->objectWithID(id) : nullptr;
}

// Works on its own copy of the list. A section whose groups are all hidden stays in the result
// with its title and no items, so the number and order of sections do not change.
KMGroupList withoutHidden(KMGroupList list)
{
    for (KMGroupSection &section : list)
        section.items.erase(std::remove_if(section.items.begin(), section.items.end(),
                                           [](const KMGroupPtr &g) { return g->hidden(); }),
                            section.items.end());
    return list;
}

} // namespace

KMGroupManager *KMGroupManager::sharedManager()
{
    // Made once and never deleted, so the raw pointer captured by the list source stays valid
    // until the process ends. The source is set inside the initializer, before any caller can hold
    // the manager.
    static KMGroupManager *const manager = [] {
        auto *made = new KMGroupManager();
        KMGroup::setListSource([made](KMGroupListSelector selector) { return made->groupListFromSelector(selector); });
        return made;
    }();
    return manager;
}

namespace {
// Groups ask for their children before anything else may have asked for the manager.
[[maybe_unused]] const bool kListSourceSet = (KMGroupManager::sharedManager(), true);
} // namespace

// ---- sections and stored options ----

KMGroupSection KMGroupManager::dictForArrayWithTitle(const KMGroups &items, const QString &title)
{
    KMGroupSection section;
    section.items = items;
    // Stable, so groups with equal sequence numbers keep the order in which they were added. A
    // group without a stored order has 0: groups A, B and C with 0, 2 and 0 come out as A, C, B.
    // Only the section's copy is sorted, not the caller's list.
    std::stable_sort(section.items.begin(), section.items.end(),
                     [](const KMGroupPtr &a, const KMGroupPtr &b) { return a->sequenceInt() < b->sequenceInt(); });
    section.title = title;
    return section;
}

KMGroupSection KMGroupManager::dictForRootArrayWithTitleKey(const KMGroups &items, const QString &title,
                                                           const QString &key)
{
    // The options must be applied before the section is made, because the sort there uses the
    // sequence numbers they set. The dictionary is read once for all groups of the section.
    const QVariantMap options = KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(key);
    for (const KMGroupPtr &group : items)
        updateGroupWithOptions(*group, options);
    return dictForArrayWithTitle(items, title);
}

void KMGroupManager::updateGroupWithOptions(KMGroup &group, const QVariantMap &options)
{
    // Projects, contexts and tags have no entries in these dictionaries, as
    // setOptionValueForGroupDictionaryKey() refuses them too. Without this return their sequence
    // numbers would be reset to 0.
    if (group.populateOption() != 0)
        return;
    const QVariant entry = options.value(groupKey(group));
    // An entry that is missing or is not a map counts as empty, which gives sequence 0 and a
    // visible group.
    const QVariantMap option = entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap();
    group.setSequenceInt(numberOption(option.value(kSequenceOption)).value_or(0));
    // Tag -300 is used by both All Active and All Notes. A stored hidden flag is ignored for them,
    // so a freshly built task or note list has at least one visible filter.
    if (group.tag() != KMGroup::AllActiveGroupTag())
        group.setHidden(numberOption(option.value(kHiddenOption)).value_or(0) != 0);
}

QString KMGroupManager::groupKey(const KMGroup &group)
{
    // Smart groups are keyed by object URI, so renaming one keeps its settings and two with the
    // same title do not share an entry. Built-in groups have no object and use their name. The tag
    // could not serve as the key, since two note groups have tag -1.
    if (!group.groupID().isNull())
        return group.groupID().uriRepresentation().toString();
    return group.name();
}

void KMGroupManager::setOptionValueForGroupDictionaryKey(const QString &optionKey, const QVariant &value,
                                                        const KMGroup &group, const QString &dictionaryKey)
{
    if (group.populateOption() != 0)
        return;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    QVariantMap all = defaults->dictionaryForKey(dictionaryKey);
    const QString key = groupKey(group);
    // A group with neither an object nor a name has no key, and nothing is stored for it.
    if (key.isEmpty())
        return;
    // The whole dictionary is read, changed in one place and written back, so the entries of other
    // groups survive. The group's own entry is extended rather than replaced: storing a new
    // sequence keeps the hidden flag.
    const QVariant entry = all.value(key);
    QVariantMap option = entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap();
    option.insert(optionKey, value);
    all.insert(key, option);
    defaults->setValueForKey(all, dictionaryKey);
}

void KMGroupManager::setGroupHiddenDictionaryKey(KMGroup &group, bool hidden, const QString &dictionaryKey)
{
    // The stored option is read only while a list is being built, so the group already in hand
    // needs its field set as well.
    setOptionValueForGroupDictionaryKey(kHiddenOption, QVariant(hidden), group, dictionaryKey);
    group.setHidden(hidden);
}

void KMGroupManager::setGroupSequenceDictionaryKey(KMGroup &group, quint64 sequence, const QString &dictionaryKey)
{
    // Stored as an unsigned long long, one of the types that numberOption() accepts when the
    // option is read back.
    setOptionValueForGroupDictionaryKey(kSequenceOption, QVariant(qulonglong(sequence)), group, dictionaryKey);
    group.setSequenceInt(qint64(sequence));
}

bool KMGroupManager::projectOrderLess(const KMGroup &a, const KMGroup &b)
{
    // The name only breaks ties. A group "b" with sequence 1 comes before "a" with sequence 2,
    // while "Alpha" and "beta", both with sequence 1, are ordered by name without regard to case.
    if (a.sequenceInt() != b.sequenceInt())
        return a.sequenceInt() < b.sequenceInt();
    // One collator per thread avoids setting one up for each comparison of a sort, without sharing
    // the object between threads.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a.name(), b.name()) < 0;
}

void KMGroupManager::sortDescriptionsForProjects(KMGroups &groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const KMGroupPtr &a, const KMGroupPtr &b) { return projectOrderLess(*a, *b); });
}

KMFetchRequest KMGroupManager::setupFilteredFetchRequestWithFetchRequestAndFilterPredicate(const KMFetchRequest &request,
                                                                                          const Predicate &filter)
{
    return KMGroup::filteredFetchRequest(request, filter);
}

bool KMGroupManager::saveAfterDrop(KMCalCalendarStore *store)
{
    // The drop actions in this code contain no save, so this has to follow them. A null store
    // gives false without an alert. A failed save is logged and shown in a modal alert before
    // false is returned; nothing is rolled back here.
    if (!store)
        return false;
    const km::Error error = store->saveChanges();
    if (error.isNull())
        return true;
    KM_LOG_ERROR(QStringLiteral("Saving after a drop failed: %1").arg(error.toString()));
    km::AlertRequest request;
    request.style = km::AlertStyle::Warning;
    request.message = L("The change could not be saved.");
    request.informativeText = error.localizedDescription();
    request.buttons = {L("OK")};
    km::runModalAlert(request);
    return false;
}

// ---- built-in task groups ----

namespace {
// Whether a group's stored option shows its completed tasks.
using ShowsCompleted = std::function<bool(const KMGroupPtr &)>;

// The task view's first section: inbox, projects, contexts, tags, starred, next actions.
KMGroups taskOrganizingGroups(qint64 mode, bool outside, const ShowsCompleted &shows)
{
    // The mode picks the groups. Mode 1 gives all six: Inbox, Projects, Contexts, Tags, Starred
    // and Next Actions. Mode 2 gives Projects alone, titled "Folders". Mode 0 gives Projects, Tags
    // and Starred, with Next Actions added when the stored mode was out of range.
    KMCalCalendarStore *store = defaultCalendarStore();
    KMGroups first;
    if (mode == 1) {
        auto inbox = builtInGroup("Inbox", -50, QStringLiteral("inbox"), 3);
        inbox->setShowCompletedTaskOption(true);
        inbox->setAllowEKDrop(true);
        const bool sc = shows(inbox);
        // The completed row and the inclusion of completed tasks in the list are opposites: with
        // the option on, the request brings them and the row is off. The count request passes
        // false in both cases, so the number leaves completed tasks out. Projects, Contexts, Tags,
        // Starred and Next Actions follow the same pattern.
        inbox->setDisplayCompletedTaskRow(!sc);
        inbox->setFetchRequest(FR::taskFetchRequestWithTasksInInboxIncludingCompleted(store, sc));
        inbox->setFetchRequestForCount(FR::taskFetchRequestWithTasksInInboxIncludingCompleted(store, false));
        KMProject *inboxProject = KMProject::InboxUsingCalendarStore(store);
        // Only the identifier goes into the drop action, so the action holds no pointer to an
        // object of the default store. Without an inbox project the identifier is null, and a drop
        // then passes a null project.
        const km::ostore::ObjectID inboxID = inboxProject ? inboxProject->objectID() : km::ostore::ObjectID();
        inbox->setDropAction([inboxID](ManagedObject *object) {
            auto *project = dynamic_cast<KMProject *>(objectInStoreOf(object, inboxID));
            if (auto *task = dynamic_cast<KMCalTask *>(object)) {
                task->setProjectAndUpdateSyncAccountForProject(project);
                // Action 1 is what the Next Actions group fetches, so a task moved to the inbox
                // has it taken back to 0.
                if (task->action() == 1)
                    task->setAction(0);
            } else if (auto *note = dynamic_cast<KMCalNote *>(object)) {
                note->setProjectAndUpdateSyncAccountForProject(project);
            }
        });
        first << inbox;
    }
    {
        auto projects = builtInGroup("Projects", -100, QStringLiteral("project_TaskGroup"), 9);
        // Only the title shown changes. The name stays "Projects", so the stored order, hidden
        // flag and completed option are the same in all modes.
        if (mode == 2)
            projects->setCustomTitle(QStringLiteral("Folders"));
        projects->setAllowCustomGrouping(false);
        projects->setGroupClass(QStringLiteral("KMProject"));
        projects->setShowCompletedTaskOption(true);
        // A selector other than None is what makes the group a branch. The child list itself is
        // not built here but at the first children() call.
        projects->setGroupListSelector(KMGroupListSelector::projectGroups);
        projects->setGroupListSelectorEditingMode(KMGroupListSelector::allProjectGroups);
        const bool sc = shows(projects);
        projects->setDisplayCompletedTaskRow(!sc);
        projects->setFetchRequest(FR::taskFetchRequestForTasksHavingAProjectIncludingCompleted(store, sc));
        projects->setFetchRequestForCount(FR::taskFetchRequestForTasksHavingAProjectIncludingCompleted(store, false));
        first << projects;
    }
    if (mode == 1) {
        auto contexts = builtInGroup("Contexts", -200, QStringLiteral("context"), 6);
        contexts->setAllowCustomGrouping(false);
        contexts->setGroupClass(QStringLiteral("KMContext"));
        contexts->setShowCompletedTaskOption(true);
        contexts->setGroupListSelector(KMGroupListSelector::contextGroups);
        const bool sc = shows(contexts);
        contexts->setDisplayCompletedTaskRow(!sc);
        contexts->setFetchRequest(FR::taskFetchRequestForTasksHavingAContextIncludingCompleted(sc));
        contexts->setFetchRequestForCount(FR::taskFetchRequestForTasksHavingAContextIncludingCompleted(false));
        first << contexts;
    }
    if (mode != 2) {
        auto tags = builtInGroup("Tags", -600, QStringLiteral("tag_TaskGroup"), 8);
        tags->setAllowCustomGrouping(false);
        tags->setGroupClass(QStringLiteral("KMTag"));
        tags->setShowCompletedTaskOption(true);
        tags->setGroupListSelector(KMGroupListSelector::tagGroupsForTasks);
        const bool sc = shows(tags);
        tags->setDisplayCompletedTaskRow(!sc);
        // The entity name limits the request to tasks; the note groups call the same function with
        // KMCalNote.
        tags->setFetchRequest(FR::fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted(QStringLiteral("KMCalTask"), sc));
        tags->setFetchRequestForCount(
            FR::fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted(QStringLiteral("KMCalTask"), false));
        first << tags;

        const auto *bridge = km::store::IEventKitBridge::registered();
        // Without a registered bridge the group mode is 1, the same as when reminders are
        // disabled.
        auto starred = builtInGroup("Starred", -550, QStringLiteral("star_TaskGroup"),
                                    bridge && bridge->enabledReminders() ? 9 : 1);
        starred->setShowCompletedTaskOption(true);
        starred->setAllowEKDrop(false);
        const bool ssc = shows(starred);
        starred->setDisplayCompletedTaskRow(!ssc);
        starred->setFetchRequest(FR::taskFetchRequestWithStarredIncludingCompleted(ssc));
        starred->setFetchRequestForCount(FR::taskFetchRequestWithStarredIncludingCompleted(false));
        // A drop may bring a task or a note, so the class is tested first; any other object is
        // left unchanged.
        starred->setDropAction([](ManagedObject *object) {
            if (auto *task = dynamic_cast<KMCalTask *>(object))
                task->setFlagged(true);
            else if (auto *note = dynamic_cast<KMCalNote *>(object))
                note->setFlagged(true);
        });
        first << starred;

        // An out-of-range stored mode has already been turned into 0 by the caller, so only the
        // outside flag tells it from a stored 0.
        if (mode != 0 || outside) {
            auto next = builtInGroup("Next Actions", -700, QStringLiteral("NextAction_TaskGroup"), 0);
            next->setShowCompletedTaskOption(false);
            next->setAllowEKDrop(false);
            const bool nsc = shows(next);
            next->setDisplayCompletedTaskRow(!nsc);
            next->setFetchRequest(FR::taskFetchRequestWithActionIncludingCompleted(1, nsc));
            next->setFetchRequestForCount(FR::taskFetchRequestWithActionIncludingCompleted(1, false));
            next->setDropAction([](ManagedObject *object) {
                auto *task = dynamic_cast<KMCalTask *>(object);
                if (!task)
                    return;
                auto *project = dynamic_cast<KMProject *>(task->toOne(u"project"));
                // A task without a project, or in a project of type 0, gets action 1. In a project
                // of type 1 the action is left alone and the task is given sequence 0 instead.
                // With other project types the drop changes nothing.
                if (!project || project->type() == 0)
                    task->setAction(1);
                else if (project->type() == 1)
                    task->setSequence(0);
            });
            first << next;
        }
    }

    return first;
}

// The task view's "Filters" section.
KMGroups taskFilterGroups(qint64 mode, const ShowsCompleted &shows)
{
    // Used by Completed Today, whose stored request keeps the day on which the list was built. The
    // request blocks take the time anew at each call, so they follow the clock past midnight.
    const Date now = Date::now();
    KMGroups filters;
    {
        auto all = builtInGroup("All Active", KMGroup::AllActiveGroupTag(), QStringLiteral("All Tasks"), 1);
        // The completed row stays off whatever the stored option says; here the option only
        // decides whether the list request includes completed tasks.
        all->setDisplayCompletedTaskRow(false);
        all->setShowCompletedTaskOption(true);
        const bool sc = shows(all);
        all->setFetchRequest(FR::taskFetchRequestWithTasksInCalendarsIncludingCompleted(std::nullopt, sc));
        all->setFetchRequestForCount(FR::taskFetchRequestWithTasksInCalendarsIncludingCompleted(std::nullopt, false));
        filters << all;
    }
    if (mode != 2) {
        auto progress = builtInGroup("In Progress", -900, QStringLiteral("In Progress"), 3);
        progress->setDisplayCompletedTaskRow(false);
        progress->setShowCompletedTaskOption(false);
        // A block, because the bounds of the day move with the clock. There is no count block:
        // fetchRequestForCount() falls back to this request, which already leaves completed tasks
        // out.
        progress->setFetchRequestBlock(weakBlock(progress, [](const KMGroup &) {
            const Date now = Date::now();
            return FR::taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(
                km::beginningOfDay(now), km::endOfDay(now), false, std::nullopt);
        }));
        filters << progress;
    }
    {
        auto overdue = builtInGroup("Overdue", -800, QStringLiteral("Overdue"), 0);
        overdue->setBackgroundTagColor(Color::calibratedRGB(0.78, 0.01, 0.01, 1));
        overdue->setShowCompletedTaskOption(false);
        overdue->setDisplayCompletedTaskRow(!shows(overdue));
        // The flag was set to the opposite of the stored option, so negating it gives the option
        // back: option on, flag false, completed tasks included. Reading it from the group lets a
        // later change of the flag take effect without a new block.
        overdue->setFetchRequestBlock(weakBlock(overdue, [](const KMGroup &g) {
            return FR::taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(
                Date::now(), !g.displayCompletedTaskRow(), std::nullopt);
        }));
        // The count needs its own block because it leaves out completed tasks even when the list
        // includes them.
        overdue->setFetchRequestForCountBlock(weakBlock(overdue, [](const KMGroup &) {
            return FR::taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(Date::now(), false, std::nullopt);
        }));
        filters << overdue;
    }
    {
        auto due = builtInGroup("Due Today/Tomorrow", -1000, QStringLiteral("Due Today"), 0);
        due->setBackgroundTagColor(Color::calibratedRGB(0.6, 0.87, 0.65, 1));
        due->setTextTagColor(Color::blackColor());
        due->setShowCompletedTaskOption(true);
        due->setDisplayCompletedTaskRow(!shows(due));
        const auto block = weakBlock(due, [](const KMGroup &g) {
            const Date now = Date::now();
            // Runs from the start of today to the end of tomorrow. Called on a Monday at 15:00, it
            // covers Monday 00:00 to the end of Tuesday.
            return FR::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
                km::beginningOfDay(now), km::endOfDay(km::dateByAddingDays(now, 1)), !g.displayCompletedTaskRow(),
                std::nullopt);
        });
        due->setFetchRequestBlock(block);
        // One block serves list and count, so this number includes completed tasks whenever the
        // list does, unlike the count of Overdue.
        due->setFetchRequestForCountBlock(block);
        due->setDropAction([](ManagedObject *object) {
            // The current time lies inside the range of the block above, so the new due date fits
            // this group.
            if (auto *task = dynamic_cast<KMCalTask *>(object))
                task->setDueDate(Date::now());
        });
        filters << due;
    }
    if (mode != 2) {
        auto undated = builtInGroup("Undated", -1100, QStringLiteral("Undated"), 0);
        undated->setBackgroundTagColor(Color::calibratedRGB(0.6, 0.68, 0.65, 1));
        undated->setTextTagColor(Color::blackColor());
        undated->setShowCompletedTaskOption(true);
        const bool sc = shows(undated);
        undated->setDisplayCompletedTaskRow(!sc);
        undated->setFetchRequest(FR::taskFetchRequestWithTasksUndatedWithCalendarsIncludingCompleted(std::nullopt, sc));
        undated->setFetchRequestForCount(
            FR::taskFetchRequestWithTasksUndatedWithCalendarsIncludingCompleted(std::nullopt, false));
        undated->setDropAction([](ManagedObject *object) {
            if (auto *task = dynamic_cast<KMCalTask *>(object)) {
                task->setStartDate(std::nullopt);
                task->setDueDate(std::nullopt);
            }
        });
        filters << undated;
    }
    // Shared by Completed Today and Completed. Notes and other objects dropped there are left
    // unchanged.
    const auto complete = [](ManagedObject *object) {
        if (auto *task = dynamic_cast<KMCalTask *>(object))
            task->setIsCompleted(true);
    };
    if (mode != 2) {
        auto today = builtInGroup("Completed Today", -401, QStringLiteral("CompletedToday"), 0);
        today->setDefaultSortMode(5);
        today->setPreservesParentChildHierarchy(false);
        today->setBackgroundTagColor(lightGrey());
        today->setTextTagColor(darkGrey());
        today->setDisplayCompletedTaskRow(false);
        today->setFetchRequest(FR::taskFetchRequestWithTasksCompletedSinceCalendars(km::beginningOfDay(now), std::nullopt));
        today->setDropAction(complete);
        filters << today;

        auto comments = builtInGroup("Tasks with Comments", -1200, QStringLiteral("tasksWithComments"), 0);
        comments->setShowCompletedTaskOption(true);
        const bool sc = shows(comments);
        comments->setDisplayCompletedTaskRow(!sc);
        // Starts from the request that All Active uses and narrows its predicate, so the other
        // settings of that request carry over. No count request is set, so the count follows the
        // list and includes completed tasks when the option is on.
        KMFetchRequest request = FR::taskFetchRequestWithTasksInCalendarsIncludingCompleted(std::nullopt, sc);
        request.predicate = FR::andWith(request.predicate, Predicate::parse(u"notesInfo != nil"));
        comments->setFetchRequest(request);
        filters << comments;
    }
    {
        auto completed = builtInGroup("Completed", -400, QStringLiteral("Completed"), 0);
        completed->setDefaultSortMode(5);
        completed->setPreservesParentChildHierarchy(false);
        completed->setBackgroundTagColor(lightGrey());
        completed->setTextTagColor(darkGrey());
        completed->setDisplayCompletedTaskRow(false);
        completed->setShowCompletedTaskOption(false);
        // With the distant past as its start, the request behind Completed Today reaches back over
        // all earlier completions as well.
        completed->setFetchRequest(FR::taskFetchRequestWithTasksCompletedSinceCalendars(Date::distantPast(), std::nullopt));
        completed->setDropAction(complete);
        filters << completed;
    }

    return filters;
}
} // namespace

KMGroupList KMGroupManager::allTaskViewGroups()
{
    // Each call makes new groups from the options and the task mode stored at that moment, with no
    // cached counts or children. Pointers from an earlier call therefore do not match the new
    // ones; isEqual() is the way to find a group again.
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QVariantMap showCompleted = defaults->dictionaryForKey(kShowCompletedTasksKey);
    const qint64 storedMode = KMCalTask::taskMode();
    // Only 0, 1 and 2 have a layout of their own. A stored 5 becomes mode 0 with outside set,
    // which adds Next Actions to the groups of mode 0.
    const bool outside = storedMode < 0 || storedMode > 2;
    const qint64 mode = outside ? 0 : storedMode;
    // A group without an entry gives an invalid QVariant, which reads as false, so completed tasks
    // are left out until the option is turned on. The lambda refers to a local map and must not be
    // kept in a group's block.
    const ShowsCompleted shows = [&](const KMGroupPtr &g) { return showCompleted.value(g->name()).toBool(); };
    const KMGroups first = taskOrganizingGroups(mode, outside, shows);
    const KMGroups filters = taskFilterGroups(mode, shows);

    KMGroupList list;
    // All sections of the task view share one options dictionary, so a built-in group's name must
    // be unique across them, not just within its section.
    list << dictForRootArrayWithTitleKey(first, QString(), kTasksOptionsKey);
    list << dictForRootArrayWithTitleKey(filters, L("Filters"), kTasksOptionsKey);
    if (mode != 2)
        list << dictForRootArrayWithTitleKey(allSmartGroups(), L("Smart Groups"), kTasksOptionsKey);
    return list;
}

KMGroupList KMGroupManager::visibleTaskViewGroups() { return withoutHidden(allTaskViewGroups()); }

KMGroups KMGroupManager::allSmartGroups()
{
    KMGroups groups;
    KMCalCalendarStore *store = defaultCalendarStore();
    const std::optional<KMFetchRequest> all = FR::fetchRequestForAllObjectsOfType(QStringLiteral("KMSmartGroup"));
    if (!all)
        return groups;
    for (const km::ostore::ObjectRef<> &object : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &*all)) {
        auto *smart = dynamic_cast<KMSmartGroup *>(object.get());
        if (!smart)
            continue;
        // Smart-group requests are task requests: a group of other items would select wrongly.
        if (smart->groupEntityName() != QStringLiteral("KMCalTask")) {
            KM_LOG_INFO(QStringLiteral("Smart group \"%1\" of entity %2 left out of the task groups")
                            .arg(smart->title(), smart->groupEntityName()));
            continue;
        }
        auto group = std::make_shared<KMGroup>();
        group->setName(smart->title());
        group->setTag(KMGroup::kSmartGroupTag);
        group->setDefaultGroupMode(0);
        const QString icon = smart->value(u"icon").toString();
        group->setImageNamed(icon);
        // An icon name that is empty or has no matching asset gives a null image. The default icon
        // then replaces both the image and the name kept with it.
        if (group->image().isNull())
            group->setImageNamed(KMSmartGroup::defaultIcon());
        group->setBackgroundTagColor(lightGrey());
        group->setTextTagColor(darkGrey());
        group->setRelatedSmartGroup(smart);
        // The two identifiers serve different ends: groupKey() builds the key of the stored
        // options from the object ID, while isEqual() and hash() use the AlmanderID to tell smart
        // groups apart.
        group->setGroupID(smart->objectID());
        group->setGroupAlmanderID(AlmanderID::AlmanderIDFromObject(smart));
        KMFetchRequest request(QStringLiteral("KMCalTask"));
        request.includesSubentities = false;
        // The predicate is taken while the list is built, so an edited smart group selects by its
        // new predicate once the list is built again. The count uses this same request, as no
        // other is set.
        request.predicate = smart->predicateForFetching();
        group->setFetchRequest(request);
        groups << group;
    }
    return groups;
}

// ---- built-in note groups ----

KMGroupList KMGroupManager::allNoteGroups()
{
    KMCalCalendarStore *store = defaultCalendarStore();
    const Date now = Date::now();
    const QString note = QStringLiteral("KMCalNote");
    // Falls back to a bare request for the entity, so the three filters below have a request to
    // start from in either case.
    const KMFetchRequest allNotes = FR::fetchRequestForAllObjectsOfType(note).value_or(KMFetchRequest(note));

    KMGroups first;
    // The name and tag are the same as in the task view. The stored order and hidden flag are
    // looked up separately, through kNotesOptionsKey.
    auto projects = builtInGroup("Projects", -100, QStringLiteral("project_TaskGroup"), 0);
    projects->setCustomTitle(QStringLiteral("Projects"));
    projects->setGroupClass(QStringLiteral("KMProject"));
    projects->setGroupListSelector(KMGroupListSelector::projectGroupsForNotes);
    projects->setGroupListSelectorEditingMode(KMGroupListSelector::allProjectGroupsForNotes);
    projects->setFetchRequest(FR::noteFetchRequestHavingAProject(store));
    first << projects;
    auto tags = builtInGroup("Tags", -600, QStringLiteral("tag_TaskGroup"), 9);
    tags->setGroupClass(QStringLiteral("KMTag"));
    tags->setGroupListSelector(KMGroupListSelector::tagGroupsForNotes);
    tags->setFetchRequest(FR::fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted(note, true));
    first << tags;
    auto starred = builtInGroup("Starred", -1, QStringLiteral("star_TaskGroup"), 1);
    starred->setFetchRequest(FR::noteFetchRequestWithStarred());
    starred->setDropAction([](ManagedObject *object) {
        if (auto *n = dynamic_cast<KMCalNote *>(object))
            n->setFlagged(true);
        else if (auto *task = dynamic_cast<KMCalTask *>(object))
            task->setFlagged(true);
    });
    first << starred;

    KMGroups filters;
    auto all = builtInGroup("All Notes", -300, QStringLiteral("AllNotes"), 0);
    all->setFetchRequest(allNotes);
    filters << all;
    auto today = builtInGroup("Today's Notes", -350, QStringLiteral("View_Day_White"), 0);
    KMFetchRequest todayRequest = allNotes;
    // Both bounds are inclusive and belong to the day on which the list is built. Assigning the
    // predicate changes only this copy; All Notes and Voice Notes keep theirs.
    todayRequest.predicate = Predicate::parse(u"createdDate >= %@ AND createdDate <= %@",
                                              {FR::date(km::beginningOfDay(now)),
                                               FR::date(km::endOfDay(now))});
    today->setFetchRequest(todayRequest);
    filters << today;
    auto voice = builtInGroup("Voice Notes", -1, QStringLiteral("soundNote"), 0);
    KMFetchRequest voiceRequest = allNotes;
    voiceRequest.predicate = Predicate::parse(u"isVoiceNote = YES");
    voice->setFetchRequest(voiceRequest);
    filters << voice;

    return {dictForRootArrayWithTitleKey(first, QString(), kNotesOptionsKey),
            dictForRootArrayWithTitleKey(filters, L("Filters"), kNotesOptionsKey)};
}

KMGroupList KMGroupManager::visibleNoteViewGroups() { return withoutHidden(allNoteGroups()); }

// ---- child lists ----

KMGroupList KMGroupManager::groupListForSelector(KMGroupListSelector selector)
{
    // With no default case, a compiler can warn when a new selector is added without a list. None
    // leaves the switch and gives an empty list, as does a value outside the enum.
    switch (selector) {
    case KMGroupListSelector::projectGroups:
        return projectGroups();
    case KMGroupListSelector::allProjectGroups:
        return allProjectGroups();
    case KMGroupListSelector::contextGroups:
        return contextGroups();
    case KMGroupListSelector::tagGroupsForTasks:
        return tagGroupsForTasks();
    case KMGroupListSelector::projectGroupsForNotes:
        return projectGroupsForNotes();
    case KMGroupListSelector::allProjectGroupsForNotes:
        return allProjectGroupsForNotes();
    case KMGroupListSelector::tagGroupsForNotes:
        return tagGroupsForNotes();
    case KMGroupListSelector::None:
        break;
    }
    return {};
}

KMGroupNodeList KMGroupManager::groupListFromSelector(KMGroupListSelector selector)
{
    const KMGroupList list = groupListForSelector(selector);
    KMGroupNodeList nodes;
    // A single section needs no heading: its groups become the nodes directly and its title is
    // dropped. Two sections with 3 and 2 groups give two headers holding 3 and 2 children. An
    // empty list skips both loops and gives no nodes.
    if (list.size() == 1) {
        for (const KMGroupPtr &g : list.first().items)
            nodes << g;
        return nodes;
    }
    for (const KMGroupSection &section : list) {
        auto header = std::make_shared<KMGroupHeader>();
        header->setName(section.title);
        KMGroupNodeList children;
        for (const KMGroupPtr &g : section.items)
            children << g;
        // Set for an empty section too, so its header still counts as a branch.
        header->setChildren(children);
        nodes << header;
    }
    return nodes;
}
