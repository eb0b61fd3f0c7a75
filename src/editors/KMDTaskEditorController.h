// The task editor: loads a task (stored, or new at a reference time) into the editor values, keeps
// percent complete and the completed date in step, binds the status, project-and-context,
// priority-and-percent and subtasks panes, applies the rules of the system Reminders list, and
// writes the values back (with the subtasks matched by title) when saved.
//
//   auto *editor = new KMDTaskEditorController;
//   editor->loadViewIfNeeded();
//   editor->setDelegate(host);
//   editor->setupEditorWithTask(task);
#pragma once

#include "editors/KMDCalendarItemEditorController.h"
#include "model/KMCalFCPriority.h"
#include "platform/objectstore/ObjectID.h"
#include "store/AlmanderID.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class BXContext;
class BXProject;
class KMCalTask;
class KMTemplate;

class KMDTaskEditorController : public KMDCalendarItemEditorController {
    Q_OBJECT
    Q_PROPERTY(bool startDateIncludesTime READ startDateIncludesTime WRITE setStartDateIncludesTime NOTIFY startDateIncludesTimeChanged)
    Q_PROPERTY(bool dueDateIncludesTime READ dueDateIncludesTime WRITE setDueDateIncludesTime NOTIFY dueDateIncludesTimeChanged)
    Q_PROPERTY(bool parentTaskRepeats READ parentTaskRepeats WRITE setParentTaskRepeats NOTIFY parentTaskRepeatsChanged)
    Q_PROPERTY(bool isSubtask READ isSubtask NOTIFY parentTaskIDChanged)
    Q_PROPERTY(QVariant context READ contextValue WRITE setContextValue NOTIFY contextChanged)
    Q_PROPERTY(int taskAction READ taskAction WRITE setTaskAction NOTIFY taskActionChanged)
    Q_PROPERTY(int taskPriority READ taskPriority WRITE setTaskPriority NOTIFY taskPriorityChanged)
    Q_PROPERTY(QVariant FCPriority READ FCPriorityValue WRITE setFCPriorityValue NOTIFY FCPriorityChanged)
    Q_PROPERTY(int taskType READ taskType WRITE setTaskType NOTIFY taskTypeChanged)
    Q_PROPERTY(int percentComplete READ percentComplete WRITE setPercentComplete NOTIFY percentCompleteChanged)
    Q_PROPERTY(QDateTime completedDate READ completedDate WRITE setCompletedDate NOTIFY completedDateChanged)
    Q_PROPERTY(int taskRecurrenceType READ taskRecurrenceType WRITE setTaskRecurrenceType NOTIFY taskRecurrenceTypeChanged)
    Q_PROPERTY(km::ostore::ObjectID calendarID READ calendarID WRITE setCalendarID NOTIFY calendarIDChanged)
    Q_PROPERTY(QVariant childTasks READ childTasksValue WRITE setChildTasksValue NOTIFY childTasksChanged)
    Q_PROPERTY(qint64 accountType READ accountType WRITE setTaskAccountType NOTIFY accountTypeChanged)
public:
    using InitialSettings = std::function<void(KMCalTask *)>;
    static constexpr double kNoDate = 6.3113904e10;

    explicit KMDTaskEditorController(QWidget *parent = nullptr);
    ~KMDTaskEditorController() override;

    // ---- set-up ----
    void setupEditorWithNewTaskWithReferenceTime(km::Date referenceTime) override;
    void setupEditorWithNewTaskWithReferenceTimeApplyInitialSettingsWithBlock(km::Date referenceTime, InitialSettings block);
    void setupEditorWithTask(KMCalTask *task);
    // Every action 0…10 the task can take, ascending.
    static QList<int> validActionIntegersForTask(const KMCalTask *task);

    // ---- base hooks ----
    SubEditorViewController *timeChooserController() override;
    QList<SubEditorSectionInfo> allSubEditors() const override;
    QString expandedSubEditorPreferenceKey() const override { return QStringLiteral("KMDEditorTaskFields"); }
    std::optional<KMFetchRequest> triggerFetchRequest() const override;
    QStringList _sectionsRequiredForCurrentInfo() const override;
    bool enableSubEditorOptionAtIndex(int index) override;
    QString toolTipForSubEditorOptionAtIndex(int index) override;

    // ---- Reminders ----
    bool _isSelectedSyncAccountTheRemindersAccount() const;
    static bool _optionIsAvailableForReminders(const QString &sectionType);
    bool _selectedSyncAccountRequiresAProject() const;
    // True without a start or a due date; else the start is not after the due date.
    bool isDateRangeValid() const;
    // The project's choice (the project pop-up's filler answers here).
    void didSelectProject(const std::shared_ptr<BXProject> &project, const km::ostore::ObjectID &calendarID);
    // The calendar pop-up as the project pop-up: every inbox and reminder list from the groups,
    // the task's project marked (the Inbox when it is not listed).
    void _updateProjectList();

    // ---- change detection and saving ----
    bool _changesHaveBeenMade() override;
    bool _editorValuesAreDifferentThanTask(KMCalTask *task);
    // Same count and every subtask's title among the editor's titles (order not compared).
    bool _editorChildTasksAreSameAsSubtasks(const km::ostore::ObjectList &subtasks) const;
    void _assignEditorChildTasksToParentTask(KMCalTask *task);
    // NO keeps the editor open with its values (invalid dates, a failed save, a save running).
    bool saveEditorChanges() override;

    // ---- templates ----
    void applyTemplate(KMTemplate *templ) override;

    // ---- values ----
    bool startDateIncludesTime() const { return m_startDateIncludesTime; }
    void setStartDateIncludesTime(bool on);
    bool dueDateIncludesTime() const { return m_dueDateIncludesTime; }
    void setDueDateIncludesTime(bool on);
    bool parentTaskRepeats() const { return m_parentTaskRepeats; }
    void setParentTaskRepeats(bool on);
    // Whether a parent task is set.
    bool isSubtask() const { return !m_parentTaskID.isNull(); }
    std::shared_ptr<BXProject> project() const { return m_project; }
    void setProject(const std::shared_ptr<BXProject> &project) { m_project = project; }
    std::shared_ptr<BXContext> context() const { return m_context; }
    void setContext(const std::shared_ptr<BXContext> &context);
    QVariant contextValue() const;
    void setContextValue(const QVariant &value);
    int taskAction() const { return m_taskAction; }
    void setTaskAction(int action);
    int taskPriority() const { return m_taskPriority; }
    void setTaskPriority(int priority);
    std::optional<KMCalFCPriority> FCPriority() const { return m_FCPriority; }
    void setFCPriority(const std::optional<KMCalFCPriority> &priority);
    QVariant FCPriorityValue() const;
    void setFCPriorityValue(const QVariant &value) { setFCPriority(KMCalFCPriority::fromValue(value)); }
    int taskType() const { return m_taskType; }
    void setTaskType(int type);
    // 100 exactly when a completed date is set (each setter keeps the other in step).
    int percentComplete() const { return m_percentComplete; }
    void setPercentComplete(int percent);
    QDateTime completedDate() const { return m_completedDate; }
    void setCompletedDate(const QDateTime &date);
    int taskRecurrenceType() const { return m_taskRecurrenceType; }
    void setTaskRecurrenceType(int type);
    km::ostore::ObjectID calendarID() const { return m_calendarID; }
    void setCalendarID(const km::ostore::ObjectID &identifier);
    const AlmanderID &parentTaskID() const { return m_parentTaskID; }
    void setParentTaskID(const AlmanderID &identifier);
    QStringList childTasks() const { return m_childTasks; }
    void setChildTasks(const QStringList &titles);
    QVariant childTasksValue() const { return m_childTasks; }
    void setChildTasksValue(const QVariant &value) { setChildTasks(value.toStringList()); }
    void setTaskAccountType(qint64 type);
    double originalReferenceTime() const { return m_originalReferenceTime; }

signals:
    void startDateIncludesTimeChanged();
    void dueDateIncludesTimeChanged();
    void parentTaskRepeatsChanged();
    void parentTaskIDChanged();
    void contextChanged();
    void taskActionChanged();
    void taskPriorityChanged();
    void FCPriorityChanged();
    void taskTypeChanged();
    void percentCompleteChanged();
    void completedDateChanged();
    void taskRecurrenceTypeChanged();
    void calendarIDChanged();
    void childTasksChanged();
    void accountTypeChanged();

protected:
    void _initialAwakeSetup() override;
    void _updateAllBindingsAddBinding(bool add) override;

private:
    void loadTask(KMCalTask *task);
    void fillProjectPopUp();
    void updateAccountType();
    void refreshOptions();
    void rebuildTemplatesMenu() override;
    // ---- the steps of a save (…Saving); each true when it wrote ----
    bool writeTaskCalendar(KMCalTask *task, KMCalCalendarStore *store);
    bool writeTaskHeader(KMCalTask *task);
    bool writeTaskDates(KMCalTask *task);
    bool writeTaskRelations(KMCalTask *task, KMCalCalendarStore *store);
    bool writeTaskPlanning(KMCalTask *task);
    bool writeTaskDetails(KMCalTask *task, KMCalCalendarStore *store);
    bool writeTaskRecurrence(KMCalTask *task, KMCalCalendarStore *store);
    bool writeTaskCompletion(KMCalTask *task);
    bool storeTaskChanges(KMCalTask *task, KMCalCalendarStore *store);
    static KMCalTask *_createTemporaryTask(KMCalCalendarStore *store, double referenceTime, const InitialSettings &block);

    InitialSettings m_applyDefaultsBlock;
    double m_originalReferenceTime = kNoDate;
    bool m_startDateIncludesTime = false;
    bool m_dueDateIncludesTime = false;
    bool m_parentTaskRepeats = false;
    std::shared_ptr<BXProject> m_project;
    std::shared_ptr<BXContext> m_context;
    int m_taskAction = 0;
    int m_taskPriority = 0;
    std::optional<KMCalFCPriority> m_FCPriority;
    int m_taskType = 0;
    int m_percentComplete = 0;
    QDateTime m_completedDate;
    int m_taskRecurrenceType = 0;
    km::ostore::ObjectID m_calendarID;
    AlmanderID m_parentTaskID;
    QStringList m_childTasks;
    QMetaObject::Connection m_parentRepeatsLink;
};
