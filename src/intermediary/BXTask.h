// Snapshot of one task: a store task (also one mirrored from the system reminders) or a system
// reminder read directly. Adds completion, both priority systems, the action, time estimates, the
// place in its project and in a tree of subtasks, and the next-action rule of sequential projects.
// The due date is the calendar item's end date. Placement: BXTaskDisplayProfile.cpp; the orders
// (declared at the end): BXTaskSortOrders.cpp.
#pragma once

#include "intermediary/BXCalendarItem.h"
#include "model/KMCalFCPriority.h"
#include "model/KMTaskOrdering.h"
#include "model/TaskBusinessLogicProtocol.h"

#include <optional>

namespace km::syscal {
class EKReminder;
}

class BXProject;
class BXContext;

class BXTask : public BXCalendarItem, public TaskBusinessLogicProtocol {
    BX_SNAPSHOT_CLASS(BXTask)
public:
    using Ptr = std::shared_ptr<BXTask>;
    using TaskSet = QList<Ptr>;
    enum : qint64 { kChecklistType = 1, kSystemReminderType = 1, kNextAction = 1 };

    static Ptr initWithKMCalTask(ManagedObject *task, bool preFetchRelationships = false)
    {
        return initWithManagedObject<BXTask>(task, preFetchRelationships);
    }
    // A snapshot read directly from a system reminder; its dates, icon and colour come from the
    // registered reminder logic.
    static Ptr initWithEKObject(const km::syscal::EKReminder &reminder);

    QString CoreDataClass() const override { return QStringLiteral("KMCalTask"); }
    const BXPropertyTable &properties() const override;

    // ---- fields ----
    std::optional<km::Date> completedDate() const { return m_completedDate; }
    void setCompletedDate(std::optional<km::Date> d) { m_completedDate = d; }
    std::optional<KMCalFCPriority> FCPriority() const { return m_FCPriority; }
    void setFCPriority(const std::optional<KMCalFCPriority> &p) { m_FCPriority = p; }
    qint64 percentComplete() const { return m_percentComplete; }
    void setPercentComplete(qint64 v) { m_percentComplete = v; }
    // Always the end time; the stored value is kept but read by nothing.
    double dueTime() const { return endTime(); }
    void setDueTime(double t) { m_dueTime = t; }
    bool dueDateIncludesTime() const override { return m_dueDateIncludesTime; }
    void setDueDateIncludesTime(bool on) override { m_dueDateIncludesTime = on; }
    bool startDateIncludesTime() const override { return m_startDateIncludesTime; }
    void setStartDateIncludesTime(bool on) override { m_startDateIncludesTime = on; }
    // 0 None, 1 Next Action, 2 Active, 3 Planning, 4 Delegated, 5 Waiting, 6 Hold, 7 Postponed,
    // 8 Someday, 9 Canceled, 10 Reference.
    qint64 action() const { return m_action; }
    void setAction(qint64 v) { m_action = v; }
    bool flagged() const { return m_flagged; }
    void setFlagged(bool on) { m_flagged = on; }
    // 0 none, 1 Top, 5 High, 10 Medium, 15 Low.
    qint64 priority() const { return m_priority; }
    void setPriority(qint64 v) { m_priority = v; }
    qint64 recurrenceType() const { return m_recurrenceType; }
    void setRecurrenceType(qint64 v) { m_recurrenceType = v; }
    qint64 type() const { return m_type; }
    void setType(qint64 v) { m_type = v; }
    qint64 typeInteger() const { return m_type; }
    bool hasChildren() const override { return m_hasChildren; }
    void setHasChildren(bool on) { m_hasChildren = on; }
    bool hasParent() const { return m_hasParent; }
    void setHasParent(bool on) { m_hasParent = on; }
    qint64 externalType() const { return m_externalType; }
    void setExternalType(qint64 v) { m_externalType = v; }
    double estimatedTimeToComplete() const { return m_estimatedTimeToComplete; }
    void setEstimatedTimeToComplete(double s) { m_estimatedTimeToComplete = s; }
    double actualTimeToComplete() const { return m_actualTimeToComplete; }
    void setActualTimeToComplete(double s) { m_actualTimeToComplete = s; }
    double relativeOffsetToProjectDueDate() const { return m_relativeOffsetToProjectDueDate; }
    void setRelativeOffsetToProjectDueDate(double s) { m_relativeOffsetToProjectDueDate = s; }
    QVariant globalSortOrder() const { return m_globalSortOrder; }
    void setGlobalSortOrder(const QVariant &v) { m_globalSortOrder = v; }

    // Relationships, loaded on first use; the setters only store.
    std::shared_ptr<BXProject> project() const;
    void setProject(const std::shared_ptr<BXProject> &p) { m_project = p; }
    std::shared_ptr<BXContext> context() const;
    void setContext(const std::shared_ptr<BXContext> &c) { m_context = c; }
    Ptr parentTask() const;
    void setParentTask(const Ptr &p) { m_parentTask = p; }
    // Loaded only when hasChildren.
    TaskSet subTasks() const;
    void setSubTasks(const TaskSet &s) { m_subTasks = s; }
    LocationSet locations() const;

    // ---- derived ----
    std::optional<km::Date> dueDate() const override { return endDate(); }
    void setDueDate(std::optional<km::Date> d) override { setEndDate(d); }
    bool isCompleted() const override { return m_completedDate.has_value(); }
    bool isChecklistItem() const { return m_type == kChecklistType && m_hasParent; }
    // Due before now; a date-only due date counts from the start of today.
    bool overdue() const;
    // The first open task of a sequential project can only be the next action.
    bool canBeAssignedAction(qint64 action) const override;
    QString description() const;

    // ---- TaskBusinessLogicProtocol ----
    QString externalIdentifier() const override { return BXIntermediaryObject::externalIdentifier(); }
    void setExternalIdentifier(const QString &v) override { BXIntermediaryObject::setExternalIdentifier(v); }
    std::optional<km::Date> startDate() const override { return BXCalendarItem::startDate(); }
    void setStartDate(std::optional<km::Date> d) override { BXCalendarItem::setStartDate(d); }

    // ---- placement (BXTaskDisplayProfile.cpp) ----
    // The task's own condition bits, computed once; 0 for a completed task (then not kept).
    quint32 baseDisplayConditions() const;
    std::optional<QVariantMap> allDayItemProfileStartEndTimesWithSettings(quint32 settings) const override;
    std::optional<QVariantMap> timedItemProfileStartEndTimesWithSettings(quint32 settings, qint32 minDuration,
                                                                        std::optional<km::Date> displayDate) const override;

    // The priority order without context.
    int compare(const BXTask &other) const;
    int comparePriorityWithBXTask(const BXTask &other) const { return compare(other); }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override;
    void _doFireRelationshipFaultWithEKObject() override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;
    const km::syscal::EKCalendarItem *ekCalendarItem() const override;

private:
    std::optional<km::Date> m_completedDate;
    std::optional<KMCalFCPriority> m_FCPriority;
    qint64 m_percentComplete = 0;
    double m_dueTime = 0;
    bool m_dueDateIncludesTime = false;
    bool m_startDateIncludesTime = false;
    qint64 m_action = 0;
    bool m_flagged = false;
    qint64 m_priority = 0;
    qint64 m_recurrenceType = 0;
    qint64 m_type = 0;
    bool m_hasChildren = false;
    bool m_hasParent = false;
    qint64 m_externalType = 0;
    double m_estimatedTimeToComplete = 0;
    double m_actualTimeToComplete = 0;
    double m_relativeOffsetToProjectDueDate = 0;
    QVariant m_globalSortOrder;
    std::shared_ptr<BXProject> m_project;
    std::shared_ptr<BXContext> m_context;
    Ptr m_parentTask;
    TaskSet m_subTasks;
    std::shared_ptr<const km::syscal::EKReminder> m_ekReminder;
    mutable quint32 m_baseDisplayConditions = 0;
};

using BXTaskPtr = std::shared_ptr<BXTask>;

// The task snapshot orders: by priority, due date and title, with parents before their subtasks.
// Context markers are the store-task orders' tags; a marker the orders do not know counts as
// NonNilContext (ascending, no hierarchy step). The orders are not strict weak orderings over
// every input (the hierarchy step compares ancestors), so lists are sorted with sortBXTasks, a
// stable merge that never reads outside the list.
using BXTaskOrder = int (*)(const BXTask &, const BXTask &, KMTaskOrderTag);

int compareBXTasksByPriority(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
int compareBXTasksByDueDate(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
int compareBXTasksByTitle(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
// Ancestors first; tasks of different branches by their aligned ancestors under `criteria`; 0 lets
// the caller go on with its own keys.
int compareBXTasksByHierarchy(const BXTask &a, const BXTask &b, BXTaskOrder criteria, KMTaskOrderTag context);

void sortBXTasks(QList<std::shared_ptr<BXTask>> &tasks, BXTaskOrder order, KMTaskOrderTag context);
