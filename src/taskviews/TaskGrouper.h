// The sections of a task list from a flat list of store tasks: per calendar, project, context or
// tag, per action, per priority, per day of a chosen date, or per due bucket. Each section has its
// title, its tasks, the predicate of membership and, for most groupings, how a dropped task becomes
// a member (a move function, or a property with a value).
//
// Tasks are store objects: group, and run a section's functions, on the thread of the tasks' store
// context. A move function finds its target by object ID in the task's own store. Off the main
// thread a grouper must be given its store with setCalendarStore. Day boundaries are those of the
// cached default zone.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class KMCalCalendarStore;
class KMCalTask;

// Membership: a format predicate over the task, or a function.
struct TaskSectionPredicate {
    km::pred::Predicate predicate;
    std::function<bool(const KMCalTask &)> block;
    bool evaluate(const KMCalTask &task) const;
};

// One section. The names in quotes are the keys of the dictionary form.
struct TaskGroupSection {
    QString title;                                 // "title"
    km::ostore::ObjectList items;                  // "items", in raw-list order
    TaskSectionPredicate sectionPredicate;         // "sectionpredicate"
    std::function<bool(KMCalTask *)> ddCondBlock;  // "ddCondBlock": may a task move in
    std::function<void(KMCalTask *)> ddValueBlock; // "ddValueBlock": makes the task a member
    QString ddProp;                                // "ddProp": the property that makes a member
    QVariant ddValue;                              // "ddValue": its value
    std::optional<qint64> sortOrder;               // "sortorder": day number of a date section
};

class TaskGrouper {
public:
    using TaskPredicate = std::function<bool(const KMCalTask &)>;
    using Sections = QList<TaskGroupSection>;

    TaskGrouper() = default;
    explicit TaskGrouper(km::ostore::ObjectList rawTaskList) : m_rawTaskList(std::move(rawTaskList)) {}

    const km::ostore::ObjectList &rawTaskList() const { return m_rawTaskList; }
    // The store set, else on the main thread the default store (kept), else null.
    KMCalCalendarStore *calendarStore();
    void setCalendarStore(KMCalCalendarStore *store) { m_calendarStore = store; }
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool on) { m_sortAscending = on; }
    // 0 letter-and-number priorities; 1 and 2 numeric ones.
    qint64 taskMode() const { return m_taskMode; }
    void setTaskMode(qint64 mode) { m_taskMode = mode; }

    // Due in n days (n < 0: overdue; 0: due today, a timed task only until its time has passed).
    static TaskPredicate todosPredicateWithDueInDays(qint64 days);
    // Due between the two day offsets, both included.
    static TaskPredicate todoPredicatesInBetweenInDaysAndInDays(qint64 first, qint64 last);

    // Appends (ascending) or inserts at the front.
    void addObjectToArrayInProperPosition(const TaskGroupSection &section, Sections &sections) const;

    // className: "KMCalCalendar", "KMProject", "KMContext" or "KMTag"; predicateFormat holds one
    // object placeholder, filled with each fetched object.
    Sections groupByClassPredicateStringNotPredicate(const QString &className, const QString &predicateFormat,
                                                     const km::pred::Predicate &notPredicate);
    Sections groupByAction() const;
    Sections groupByPriority() const;
    // dateType: 0 start, 1 due, 2 completed; formatterType: a type of the date formatter cache.
    Sections groupByDateTypeDateFormatterType(int dateType, unsigned formatterType) const;
    Sections groupForProgress() const;

private:
    km::ostore::ObjectList m_rawTaskList;
    KMCalCalendarStore *m_calendarStore = nullptr;
    bool m_sortAscending = false;
    qint64 m_taskMode = 1;
};
