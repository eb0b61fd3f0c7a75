// The list row of one task: a detached record of what a task list shows, with the rows of the task's
// subtasks, so a list draws a task tree without store objects. Rows are built where the tasks live
// (a fetch thread's store) and then used on the main thread, where every write goes through the
// default store.
//
// Rows are shared: a row owns its subtask rows; its parent row and the caller's userData are weak.
// Make rows with create() (the delayed completion save keeps its row alive until it ran).
#pragma once

class AlmanderIDPromiseProvider;

#include "calendarviews/StyledText.h"
#include "model/KMCalFCPriority.h"
#include "model/KMTaskOrdering.h"
#include "platform/objectstore/ObjectID.h"
#include "store/AlmanderID.h"
#include "taskviews/LVTaskFormatterProtocol.h"

#include <QList>
#include <QVariant>
#include <memory>

class KMCalTask;

class TaskRow : public LVTaskFormatterProtocol, public std::enable_shared_from_this<TaskRow> {
public:
    using Ptr = std::shared_ptr<TaskRow>;
    using ObjectID = km::ostore::ObjectID;

    static constexpr double kCompletionSaveDelay = 0.9;
    static inline const QString kLoopMessage = QStringLiteral(
        "Unexpected condition! A parent task is the subtask of its own subtask.  This creates an infinite parent/child loop.");

    // An empty row: no subtasks, no date text made.
    static Ptr create();

    // ---- building (on the thread of the tasks' store) ----
    // Top-level rows in the given order; a task whose parent is also given is listed only among its
    // parent's subtask rows.
    static QList<Ptr> taskRowsWithTasks(const km::ostore::ObjectList &tasks);
    // Subtasks in the default task order.
    static Ptr taskRowWithTask(KMCalTask *task);
    // The task's own subtasks in the given order; deeper levels in the default order.
    static Ptr taskRowWithTaskSortSubtasksWithComparator(KMCalTask *task, KMTaskOrder order,
                                                        KMTaskOrderTag tag = KMTaskOrderTag::None);

    // ---- tree ----
    // Drops completed subtask rows through the tree, except under completed rows and checklists.
    void stripCompletedSubtasks();
    QList<Ptr> allDescendants() const;
    QList<Ptr> allAncestors() const;
    bool isAncestorOf(const TaskRow &row) const;
    bool supportsSubtasks() const;
    void cleanupForNewSubtask();

    // ---- display (main thread) ----
    const km::StyledText &startDueDateString();
    bool isStartDueDateStringValid() const;
    double startDueDateStringGenerated() const { return m_generated; }
    // None for priority 0; the clear colour when the setting gives none.
    std::optional<km::Color> priorityColor() const;
    km::Color titleColor() const { return taskColor; }
    QString debugDescription() const;
    bool isCompleted() const { return m_completedDate.has_value(); }
    bool isLeaf() const { return subtasks.isEmpty(); }
    bool hasProject() const { return !projectObjectID.isNull(); }
    bool hasContext() const { return !contextObjectID.isNull(); }
    bool isEqual(const TaskRow &other) const;

    // ---- writing back (main thread, default store) ----
    // Ticks or unticks the row (and its descendants or ancestors, in memory only); 0.9 s later the
    // task itself is written, unless the row shows another state by then.
    void setIsCompleted(bool completed);
    void updateDatabaseWithCurrentValues() { updateDatabaseWithCurrentValuesApplyImmediately(true); }
    void updateDatabaseWithCurrentValuesApplyImmediately(bool applyImmediately);
    // "isCompleted" ticks; the row's other keys are set and the row is written back. False (logged)
    // for a key the row does not have.
    bool setValueForKeyPath(const QString &keyPath, const QVariant &value);

    // ---- dragging ----
    // The drag data of the row: its identifier and its .ics file on request (the caller owns it).
    AlmanderIDPromiseProvider *filePromiseProvider() const;
    // The promised file's name: one name from the title (no separators, control characters or
    // leading dot, byte-bounded), with the extension "ics".
    QString filePromiseProviderFileNameForType(const QString &type) const;

    // ---- LVTaskFormatterProtocol ----
    std::optional<km::Date> completedDate() const override { return m_completedDate; }
    std::optional<km::Date> dueDate() const override { return m_dueDate; }
    std::optional<km::Date> startDate() const override { return m_startDate; }
    bool overdue() const override { return isOverdue; }
    bool dueDateIncludesTime() const override { return m_dueDateIncludesTime; }
    bool startDateIncludesTime() const override { return m_startDateIncludesTime; }
    bool isEventKitObject() const override { return isEKReminder; }
    void setCompletedDate(std::optional<km::Date> d) { m_completedDate = d; }
    void setDueDate(std::optional<km::Date> d) { m_dueDate = d; }
    void setStartDate(std::optional<km::Date> d) { m_startDate = d; }
    void setDueDateIncludesTime(bool on) { m_dueDateIncludesTime = on; }
    void setStartDateIncludesTime(bool on) { m_startDateIncludesTime = on; }

    // ---- the row's values ----
    bool flagged = false;
    bool projectIsInbox = false;
    bool isChecklistParent = false;
    bool isChecklistChild = false;
    bool isEKReminder = false;
    bool isNewItem = false;
    bool isEditable = false;
    bool isOverdue = false;
    bool hasRecurrence = false, hasNote = false, hasAlarm = false, hasLocation = false;
    AlmanderID almanderID;
    ObjectID projectObjectID, contextObjectID;
    ObjectID syncAccountObjectID; // not set for system reminders
    QString title;
    qint64 percentage = 0;
    QString icon;
    QString projectTitle, contextTitle; // null when missing
    QList<Ptr> subtasks;
    qint64 priority = 0;
    std::optional<KMCalFCPriority> FCPriority;
    QString projectImageRepresentation, smallProjectImageRepresentation; // image names
    km::Color taskColor;
    qint64 action = 0;
    std::weak_ptr<TaskRow> parentTaskRow;
    std::weak_ptr<void> userData;
    std::optional<QList<ObjectID>> tagIDs; // missing when the task has none

    // Forgets the cached priority colours (tests).
    static void resetPriorityColorCacheForTesting();

private:
    TaskRow() = default;
    void dropDateText();
    void saveCompletion(bool completed);

    std::optional<km::Date> m_startDate, m_dueDate, m_completedDate;
    bool m_startDateIncludesTime = false, m_dueDateIncludesTime = false;
    std::optional<km::StyledText> m_dateText;
    double m_generated = km::Date::kDistantFuture;
};
