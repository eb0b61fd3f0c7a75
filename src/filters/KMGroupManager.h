// The one shared builder of the groups through which the task and note views, the group sidebar and
// the group menus look at the database. Every list operation fetches from the default store and
// makes new groups; the manager keeps no list between calls. Main thread only.
// Sources: KMGroupManager.cpp (built-in task and note groups, smart groups, stored options, drop
// actions), KMGroupManagerProjectLists.cpp (project, context and tag groups and their lists).
#pragma once

#include "filters/KMGroup.h"
#include "model/DefaultStoreObjectCache.h"
#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QVariantMap>
#include <memory>

class KMCalCalendarStore;

using KMGroupPtr = std::shared_ptr<KMGroup>;
using KMGroups = QList<KMGroupPtr>;

// One section of a group list.
struct KMGroupSection {
    KMGroups items;
    // The heading; empty for a section without one.
    QString title;
    // A section made of one project stack (note project lists); collapsed goes with it.
    bool stack = false;
    bool collapsed = false;
    // The account's identifier string, or "Reminders", in the task project lists; null elsewhere.
    QString syncAccountAlmanderID;
};
using KMGroupList = QList<KMGroupSection>;

class KMGroupManager {
public:
    static inline const QString kTasksOptionsKey = QStringLiteral("KMGroupManagerTasksOptions");
    static inline const QString kNotesOptionsKey = QStringLiteral("KMGroupManagerNotesOptions");
    static inline const QString kShowCompletedTasksKey = QStringLiteral("KMTaskShowCompletedTasks");
    static inline const QString kSequenceOption = QStringLiteral("SGO");
    static inline const QString kHiddenOption = QStringLiteral("HGO");

    static KMGroupManager *sharedManager();

    // ---- built-in groups (KMGroupManager.cpp) ----
    KMGroupList allTaskViewGroups();
    KMGroupList visibleTaskViewGroups();
    KMGroupList allNoteGroups();
    KMGroupList visibleNoteViewGroups();
    KMGroups allSmartGroups();

    // The list that the selector names.
    KMGroupList groupListForSelector(KMGroupListSelector selector);
    // That list flattened: one section's items, or a header per section.
    KMGroupNodeList groupListFromSelector(KMGroupListSelector selector);

    KMGroupSection dictForArrayWithTitle(const KMGroups &items, const QString &title);
    KMGroupSection dictForRootArrayWithTitleKey(const KMGroups &items, const QString &title, const QString &key);
    void updateGroupWithOptions(KMGroup &group, const QVariantMap &options);
    void setOptionValueForGroupDictionaryKey(const QString &optionKey, const QVariant &value, const KMGroup &group,
                                             const QString &dictionaryKey);
    void setGroupHiddenDictionaryKey(KMGroup &group, bool hidden, const QString &dictionaryKey);
    void setGroupSequenceDictionaryKey(KMGroup &group, quint64 sequence, const QString &dictionaryKey);
    // sequenceInt ascending, then name by localized case-insensitive comparison (stable).
    static void sortDescriptionsForProjects(KMGroups &groups);
    static bool projectOrderLess(const KMGroup &a, const KMGroup &b);
    static KMFetchRequest setupFilteredFetchRequestWithFetchRequestAndFilterPredicate(const KMFetchRequest &request,
                                                                                      const km::pred::Predicate &filter);
    // The key of a group's stored options: its object URI, else its name.
    static QString groupKey(const KMGroup &group);

    // Saves the store after a drop; a failure is logged and shown. Answers whether it saved.
    static bool saveAfterDrop(KMCalCalendarStore *store);

    km::ostore::ObjectID defaultReminderListObjectID() const { return m_defaultReminderListObjectID; }
    void setDefaultReminderListObjectID(const km::ostore::ObjectID &id) { m_defaultReminderListObjectID = id; }

    // ---- project, context and tag groups (KMGroupManagerProjectLists.cpp) ----
    KMGroupList projectGroups();
    KMGroupList projectGroupsIncludingAllInboxesIncludingReminders(bool allInboxes, bool reminders);
    KMGroupList allProjectGroups();
    KMGroupList allProjectGroupsForClass(const QString &className);
    KMGroupList projectGroupsForNotes();
    KMGroupList allProjectGroupsForNotes();
    KMGroupList projectGroupsForNotesShowAll(bool showAll);
    KMGroupList contextGroups();
    KMGroupList tagGroupsForTasks();
    KMGroupList tagGroupsForNotes();
    KMGroupList tagGroupsForClass(const QString &className);
    KMGroups projectEKGroups();
    KMGroups _projectGroupsIncludingCompletedForClass(bool includingCompleted, const QString &className);
    KMGroups arrayForSyncAccountClassTypeIncludingCompletedProjects(km::ostore::ManagedObject *account,
                                                                   const QString &className,
                                                                   bool includingCompleted);
    KMGroupPtr projectGroupForProjectForClass(km::ostore::ManagedObject *project, const QString &className);
    KMGroupPtr projectGroupForInboxWithClassOnCalendar(const QString &className, km::ostore::ManagedObject *calendar);
    KMGroupPtr _projectGroupForProjectForClassInboxCalendar(km::ostore::ManagedObject *project,
                                                            const QString &className,
                                                            km::ostore::ManagedObject *calendar);
    KMGroupPtr contextGroupForContext(km::ostore::ManagedObject *context);
    KMGroupPtr tagGroupForTagForClass(km::ostore::ManagedObject *tag, const QString &className);
    KMGroupSection dictForArrayWithTitleIsStack(const KMGroups &items, const QString &title, bool isStack);
    KMGroupList arrayOfDictsForArrayWithStacksWithTitle(const KMGroups &items, const QString &title);

    // The sync controller's accounts (the store's accounts when none is registered).
    km::ostore::ObjectList allAccounts();
    // More than one account syncs projects.
    bool hasMultipleProjectSyncAccounts();

    // The built-in reminder calendar of the default store, looked up on first need and kept.
    km::ostore::ManagedObject *remindersCalendar();
    // Forgets the remembered calendar (the next use fetches it again).
    void clearRemindersCalendar();

private:
    KMGroupManager() = default;

    // Dropped when the database closes: the manager outlives any one opening of it.
    std::unique_ptr<DefaultStoreObjectCache> m_remindersCalendar;
    km::ostore::ObjectID m_defaultReminderListObjectID;
};
