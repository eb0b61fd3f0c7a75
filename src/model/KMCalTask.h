// The task entity: the calendar item operations with the task's departures (its ignore set, the
// project's colour and read-only flag, durations from the start date, alarms it owns alone).
// The task's own dates, completion and hooks build on this class.
#pragma once

#include "model/KMCalCalendarItem.h"
#include "model/KMCalTaskBusinessLogic.h"
#include "platform/base/Error.h"

#include <QHash>
#include <memory>

class ICCalendar;
class ICToDo;
class KMSyncAccount;
namespace km::syscal {
class EKReminder;
}

class KMProject;
class ICCalendar;
class AlmanderID;
struct PredicateBuilderProperty;

#include <QVariantMap>

class KMCalTask : public KMCalCalendarItem {
public:
    QSet<QString> setOfFieldsToIgnoreSync() const override;
    bool isEditableInCalendar(const km::ostore::ManagedObject *calendar) const override;
    void _setupTransientDateFields() override;
    void didDiscardChanges() override;
    // The task's alarms belong to it alone: every alarm that is not deleted goes.
    void cancelAndRemoveAlarms() override;

    // The presentation mode of priorities and task rows ("KMTaskMode2" of the shared settings).
    static qint64 taskMode();
    // The default task list is the system reminders.
    static bool newTasksAreReminders();
    // The image name of an action 0..10 ("" for none and for any other value).
    static QString iconNameForAction(qint64 action);

    // Dates: a date-only due date is 23:59:59 of its day, a date-only start 00:00:00; both are
    // stored as their wall-clock reading in GMT so that the day survives a change of zone.
    void setEndDate(std::optional<km::Date> date) override;
    void setStartDate(std::optional<km::Date> date) override;
    std::optional<km::Date> dueDate() const { return endDate(); }
    void setDueDate(std::optional<km::Date> date) { setEndDate(date); }
    bool dueDateIncludesTime() const { return !isAllDay(); }
    void setDueDateIncludesTime(bool includesTime);
    bool startDateIncludesTime() const;
    void setStartDateIncludesTime(bool includesTime);
    void updateTransientDateFields() override;
    double dueTime() const { return endTime(); }
    void setDueTime(double t) { setEndTime(t); }
    double completedTime() const;
    void setCompletedTime(double t);

    // The integer-backed enumerations; absent reads as 0.
    qint64 priority() const;
    void setPriority(qint64 priority);
    bool flagged() const;
    void setFlagged(bool flagged);
    qint64 action() const;
    void setAction(qint64 action);
    qint64 type() const;
    void setType(qint64 type);
    qint64 recurrenceType() const;
    void setRecurrenceType(qint64 type);
    qint64 externalType() const;
    void setExternalType(qint64 type);

    bool isCompleted() const;
    // A project keeps its content type in externalTypeInteger: it is never a reminder.
    bool isEKReminder() const { return externalType() == 1 && !isKindOfEntity(u"KMProject"); }
    // NO clears only the reminder type; other external types stay.
    void setIsEKReminder(bool reminder);
    bool isCreatedFromEmail() const;
    // Completed or undated: no; timed: due before now; date-only: due before today began.
    bool isOverdue() const;
    // Replaces the letter of the letter-number priority, keeping its number.
    void setFCAlphaPriority(const QString &alpha);

    // ---- completion and repetition (KMCalTaskCompletion.cpp) ----
    // Action values of KMCalTaskAction.
    enum : qint64 { ActionNone = 0, ActionNextAction = 1, ActionActive = 2 };
    // Project type whose tasks are worked in order and keep a next action.
    static constexpr qint64 kSequentialProjectType = 1;
    void setIsCompleted(bool complete) { _setIsComplete(complete); }
    // Completes or reopens; the next occurrence when completing a repeating task made one.
    virtual km::ostore::ObjectRef<KMCalTask> _setIsComplete(bool complete);
    km::ostore::ObjectRef<KMCalTask> _setIsCompleteYES() { return _setIsComplete(true); }
    km::ostore::ObjectRef<KMCalTask> _setIsCompleteNO() { return _setIsComplete(false); }
    void postTaskCompletionOperationsIsCompleteUsingStore(bool complete, KMCalCalendarStore *store);
    void clearFutureNotificationsUsingStore(KMCalCalendarStore *store);
    // Completes (a repeating task spawns its next occurrence) and deletes the task.
    void skipOccurrence();
    void _fixRecurrenceRule(km::ostore::ManagedObject *rule) override;
    // Lets a sequential project recompute its next action.
    virtual void _updateNextActionForProject();
    void _autoCompleteProjectIfNecessary();
    bool canBeAssignedAction(qint64 action) const;
    // Sequence ascending, then creation date ascending (the order of a project's next action).
    static void sortBySequenceAndCreation(km::ostore::ObjectList &tasks);
    // Clamps to 0..100 and completes or reopens to match.
    void setPercentComplete(qint64 percent);
    qint64 percentComplete() const { return value(u"percentComplete").toLongLong(); }
    void setSequence(qint64 sequence);
    // The ancestors, nearest first; a cycle in the stored chain ends the walk.
    QList<KMCalTask *> ancestors() const;
    KMCalTask *parentTask() const;
    KMProject *project() const;
    // Refused (false) when the new parent is the task or one of its descendants.
    bool setParentTask(KMCalTask *parent);

    // ---- subtasks, checklists and projects (KMCalTaskSubtasks.cpp) ----
    km::ostore::ObjectList sortedSubtasks() const;
    bool hasChildren() const;
    // Both top-level, or both under parents of one object ID.
    bool hasSameParentAsTask(const KMCalTask *other) const;
    void addSubTasksObject(KMCalTask *task);
    void removeSubTasksObject(KMCalTask *task);
    void addSubTasks(const km::ostore::ObjectList &tasks);
    void removeSubTasks(const km::ostore::ObjectList &tasks);
    void setSubTasks(const km::ostore::ObjectList &tasks);
    void removeChildren();
    bool isChecklistItem() const;
    static QString isChecklistItemPredicate();
    void becomeTheParentOfThisNewTask(KMCalTask *child);
    void becomeTheParentOfThisExistingTask(KMCalTask *child);
    virtual void setProjectAndUpdateSyncAccountForProject(KMProject *project);
    km::ostore::ObjectList validProjects() const;
    static QList<km::ostore::SortDescriptor> sortDescriptionsForProjects();
    static KMProject *defaultProjectForNewTaskUsingStore(KMCalCalendarStore *store);

    // ---- creation defaults, date moves and copies (KMCalTaskDefaults.cpp) ----
    static km::ostore::ObjectRef<KMCalTask> taskWithDefaultsUsingStore(KMCalCalendarStore *store,
                                                                        const QString &className = QStringLiteral("KMCalTask"));
    static km::ostore::ObjectRef<KMCalTask> taskWithDefaults();
    static void addDefaultAlarmsToTaskStore(KMCalTask *task, KMCalCalendarStore *store);
    // A relative date code applied to a base time (now for 0 or the distant future); the distant
    // future for none.
    static double DefaultTimeHandlerBaseTime(qint64 code, double base);
    static void UpdateTaskWithNewStartTimeWithNewDueTime(KMCalTask *task, double start, double due);
    static void ChangeDueDatesWithDateWithTasks(std::optional<km::Date> date, const km::ostore::ObjectList &tasks);
    static void ChangeStartDatesWithDateWithTasks(std::optional<km::Date> date, const km::ostore::ObjectList &tasks);
    void copyTaskDataFromTaskIncludingChildren(const KMCalTask *source, bool includingChildren);
    void copyTaskDataFromTask(const KMCalTask *source) { copyTaskDataFromTaskIncludingChildren(source, true); }
    // ---- iCalendar import (KMCalTaskICalImport.cpp); nothing is saved ----
    // The tasks of one file's VTODOs by UID, so that a subtask finds a parent met earlier.
    using ICalImportTasksByUID = QHash<QString, km::ostore::ObjectRef<KMCalTask>>;
    // A new task of the store's (default: the default store's) default task calendar filled from
    // the VTODO; a fill error goes to *error and the task is answered all the same. Null without
    // error argument.
    static KMCalTask *taskFromICToDo(const std::shared_ptr<ICToDo> &toDo, const ICCalendar *icCalendar,
                                     ICalImportTasksByUID *extraInfo, km::Error *error,
                                     KMCalCalendarStore *store = nullptr);
    static km::Error populateTaskFromICToDo(KMCalTask *task, const ICToDo *toDo, const ICCalendar *icCalendar,
                                            ICalImportTasksByUID *extraInfo);
    // Placement in the calendar views (KMCalTaskPlacement.cpp). The base display conditions are
    // flags of the task's dates, kept until the stored dates or their all-day and has-time flags
    // change (the passing of a day does not drop them).
    quint32 baseDisplayConditions() const;
    // The all-day bar for the setting flags; nullopt when the task shows none.
    std::optional<QVariantMap> allDayItemProfileStartEndTimesWithSettings(quint32 settings) const;
    // The block in the time grid of the day of displayTime; minDuration in minutes.
    std::optional<QVariantMap> itemProfileStartEndTimesWithSettings(quint32 settings, qint64 minDuration,
                                                                   double displayTime) const;

    // ---- smart-group properties (KMCalTaskSmartGroupProperties.cpp) ----
    // The task properties a smart-group rule may test, in the editor's order; a choice whose value
    // list is empty (no contexts, no open projects) is left out.
    static QList<PredicateBuilderProperty> smartGroupProperties();
    static void _addPropertyFieldToArrayAsTypeAllowsNull(const QString &fieldName, QList<PredicateBuilderProperty> &array,
                                                         unsigned type, bool allowsNull);
    // Shown name to stored value for a choice property; empty for any other property. Projects and
    // contexts of one title are told apart by an account's name.
    static QVariantMap _selectListValuesForProperty(const QString &property);

    // ---- quick entry (KMCalTaskQuickEntry.cpp) ----
    // A new task of the default store (not saved) from a typed sentence, the fields the parser
    // recognised filled in over the defaults, with the default alarms.
    static km::ostore::ObjectRef<KMCalTask> taskFromNLPString(const QString &text);

    // ---- iCalendar export (KMCalTaskICalExport.cpp) ----
    // Adds the task's VTODO (with the VTIMEZONE of a repeating task's zone), then its subtasks'
    // with this VTODO's UID as their parent's. A subtask already written is not written again.
    void addTaskToICCalendarParentTaskUid(ICCalendar &calendar, const QString &parentTaskUid) const;
    // The task and its subtasks as an iCalendar document (METHOD:PUBLISH), UTF-8.
    QByteArray taskEmailData() const;
    // The task's iCalendar file written into the drop folder under a file name made from its
    // title (never replacing a file, never outside the folder): the path, or null with error.
    static QString PromiseFileURLForAlmanderID(const AlmanderID &identifier, const QString &dropFolder,
                                               km::Error *error = nullptr);
    // The same data written atomically to path; false with error when nothing was written.
    static bool WritePromisedFileForAlmanderIDToPath(const AlmanderID &identifier, const QString &path,
                                                     km::Error *error = nullptr);

protected:
    void willSave() override;
    // An alarm taken out of the task does not survive it.
    void relationshipDidChange(const km::ostore::RelationshipChange &change) override;
    void awakeFromFetch() override;
    std::optional<km::Color> colorBeforeCalendar() const override;
    std::optional<km::Date> durationBaseDate() const override;
    const QSet<QString> &cachedIgnoreSet() const override;

public:
    // Lifecycle and store hooks ---------------------------------------------------------------
    KMCalTask();
    ~KMCalTask() override;
    // Sub-entities may answer NO.
    virtual bool assignUIDOnInsert() const { return true; }
    void _setInitialRootItem();
    virtual void _addKeyPathObservers() { m_observersRegistered = true; }
    void _removeAlarmObserver() { m_observersRegistered = false; }
    bool observersRegistered() const { return m_observersRegistered; }
    void _attachBusinessLogicProperty();
    KMCalTaskBusinessLogic *businessLogic();
    void setBusinessLogic(std::unique_ptr<KMCalTaskBusinessLogic> logic);

    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    // One alarm record per alarm at its firing time from the due time; records of alarms the task
    // no longer has go.
    void _processLocalNotifications();
    // Location alarms of the task's locations off (radius -1, beacon off) and on (1600 m, beacon on).
    void clearLocationAlarms();
    void restoreLocationAlarms();

    // The linked system reminder, reloaded when the reminder store changed since it was cached.
    std::shared_ptr<km::syscal::EKReminder> ekReminder();
    void setEkReminder(std::shared_ptr<km::syscal::EKReminder> reminder);
    bool ekObjectIsStale() const;
    void clearAllReferencesToEKReminder();
    std::optional<km::Date> timeEKObjectCached() const { return m_timeEKObjectCached; }
    void setTimeEKObjectCached(std::optional<km::Date> time) { m_timeEKObjectCached = time; }

protected:
    void awakeFromInsert() override;
    void awakeFromRefresh() override;
    void willTurnIntoFault() override;
    void prepareForDeletion() override;
    void _myPrepareForDeletion(KMCalCalendarStore *store);
    virtual void _myWillSave();

private:
    // The account's records of the task go (with deleted-item records) and the new account's come,
    // each half skipped for a missing or ignored account.
    void moveSyncAccount(KMCalCalendarStore *store, KMSyncAccount *from, KMSyncAccount *to);
    void recordGoogleTaskMoves(KMCalCalendarStore *store, const QStringList &changed);
    // The records not deleted in this save.
    km::ostore::ObjectList liveSyncInfo() const;
    qint64 integerValue(QStringView key, int memoSlot) const;

    bool m_observersRegistered = false;
    std::unique_ptr<KMCalTaskBusinessLogic> m_businessLogic;
    std::shared_ptr<km::syscal::EKReminder> m_ekReminder;
    std::optional<km::Date> m_timeEKObjectCached;
private:
    mutable quint32 m_baseDisplayConditions = 0;
    mutable QVariantList m_displayConditionInputs;
};
