// A project: a task that owns tasks and notes. KMInternalProject holds the one built-in Inbox of a
// store, titled "Inbox" in every language.
#pragma once

#include "model/KMCalTask.h"

#include <limits>

class KMProject : public KMCalTask
{
public:
    static inline const QString kInboxTitle = QStringLiteral("Inbox");
    enum ContentType : qint64 { TasksAndNotes = 1, NotesOnly = 100, TasksOnly = 101 };

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The store's Inbox; created (saved only when the store had no other changes) when missing.
    static KMProject *InboxUsingCalendarStore(KMCalCalendarStore *store);
    // The default store's Inbox, kept until the database closes (main thread).
    static KMProject *Inbox();

    bool isInbox() const;
    void setContentType(qint64 type) { setValue(u"externalTypeInteger", type); }

    // ---- types, content, next action, hooks, copies (KMProjectBehaviour.cpp) ----
    // The type of a notes-only project (the platform's "not found").
    static constexpr qint64 kNotesOnlyProjectType = std::numeric_limits<qint64>::max();
    static constexpr qint64 kParallelType = 0, kSingleActionType = 2;
    static KMProject *projectWithTitleUsingStore(const QString &title, KMCalCalendarStore *store);
    static km::ostore::ObjectList allOpenProjects();
    static qint64 DefaultProjectType();
    static QString userTitleForClassType();
    static QVariantList eligibleProjectsToSyncWithAccountUsingStore(km::ostore::ManagedObject *account,
                                                                   KMCalCalendarStore *store);
    static km::ostore::ManagedObject *defaultFolderForAccount(const km::ostore::ManagedObject *account);

    // Stored content type, else the one the sync account implies.
    qint64 contentType() const;
    void setTypeInteger(qint64 type);
    // The type as the 32-bit enumeration reads it; setType stores the full value.
    qint32 type() const { return qint32(KMCalTask::type()); }
    void setType(qint64 type) { setTypeInteger(type); }
    virtual km::ostore::ManagedObject *syncCalendar() const;
    void setNextActionAndSortOrderForTasks(bool flag);
    bool nextActionAndSortOrderForTasks() const { return m_nextActionAndSortOrder; }
    km::ostore::ObjectList activeTopLevelTasks() const;
    QSet<QString> setOfFieldsToIgnoreSync() const override;
    // A project's calendar is never set through the setter.
    void setCalendar(km::ostore::ManagedObject *) override {}
    bool isEvernoteProject() const;
    QString imageRepresentation() const;
    QString smallImageRepresentation() const { return QStringLiteral("project_TaskGroup"); }
    km::ostore::ManagedObject *companionTagWithStore(KMCalCalendarStore *) const { return nullptr; }
    km::ostore::ManagedObject *companionTag() const { return nullptr; }
    km::ostore::ObjectRef<KMProject> duplicate();
    QString findUniqueCopyOfTitleUsingStore(const QString &title, KMCalCalendarStore *store) const;
    void createSyncInfoRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip);
    km::ostore::ObjectRef<KMCalTask> _setIsComplete(bool complete) override;
    void _updateNextActionForProject() override {}
    // Projects watch none of the task's relationships.
    void _addKeyPathObservers() override {}
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override { return toMany(u"syncAccounts"); }
    void _updateNextActionAndSortOrderForTasksInThisProject();
    void _updateNextActionForTaskList(km::ostore::ObjectList tasks, qint64 action);

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;

private:
    const QSet<QString> &cachedIgnoreSet() const override;
    // Moves the tasks (or the notes) of a project whose content type changed into a new project.
    void splitOffContent(km::ostore::ManagedObject *account, bool tasks);

    bool m_nextActionAndSortOrder = false;
};

class KMInternalProject : public KMProject
{
public:
    // ---- the Inbox's departures (KMProjectBehaviour.cpp) ----
    km::ostore::ManagedObject *syncCalendar() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    // The Inbox gets its uid when first saved, not when inserted.
    bool assignUIDOnInsert() const override { return false; }
};
