// The context menu of selected tasks: completion (skipping what a selected parent or child already
// covers), star, skip occurrence (with a "do not ask again" box), start and due today or tomorrow,
// with month pickers, project, context, action, priority, Convert to Project and to Event, Make
// Template, duplicate, delete (read-only and confirmation questions), copy and paste. The
// owner sets the selection (rows or snapshots) before each showing; the enable, visible and title
// rules are pure functions over a SelectionSummary run on aboutToShow. Every change goes to the
// store tasks the selection's identifiers resolve to in the default store, looked up again after
// each question. Items are told apart by the selector text in QAction::data(); the submenu items
// carry their tags instead. Main thread.
#pragma once

#include "app/BXMenuController.h"
#include "app/IGroupMenus.h"
#include "calendarviews/KMDMiniMonthViewPickerController.h"
#include "intermediary/BXIntermediaryObject.h"
#include "taskviews/TaskRow.h"

#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class TaskRowMenuController;

class TaskRowMenuControllerDelegate {
public:
    virtual ~TaskRowMenuControllerDelegate() = default;
    // The window of the questions; null for application-modal alerts.
    virtual QWidget *delegateWindow() = 0;
    virtual void paste(QAction *) {}
    // Told after a deletion with the identifiers deleted.
    virtual void taskRowMenuControllerDidDeleteTaskRows(TaskRowMenuController *, const QList<AlmanderID> &) {}
};

class TaskRowMenuController : public BXMenuController, public KMDMiniMonthViewPickerProtocol {
    Q_OBJECT
public:
    static constexpr int kCompletionTag = 100;
    static constexpr int kStarTag = 200;
    static constexpr int kSkipOccurrenceTag = 300;
    static constexpr int kProjectTag = 400;
    static constexpr int kContextTag = 450;
    static constexpr int kActionTag = 500;
    static constexpr int kStartDateTag = 550;
    static constexpr int kDueDateTag = 600;
    static constexpr int kPriorityTag = 700;
    static const QString kSuppressConfirmSkipKey;

    TaskRowMenuController();
    ~TaskRowMenuController() override;

    // One selected element: what the rules read of it.
    struct Element {
        AlmanderID almanderID;
        bool isEditable = true;
        bool isCompleted = false;
        bool flagged = false;
        bool isChecklistChild = false;
        bool isEKReminder = false;
        bool hasRecurrence = false;
        qint64 priority = 0;
    };
    // What the enabling rules read.
    struct SelectionSummary {
        bool fromRows = false;
        QList<Element> elements;
        // Rows only: some selected row is an ancestor of another.
        bool hasAncestorPair = false;
        bool canPasteTask = false;
        // The task-mode setting is not 0 (standard priorities in place of letter-number ones).
        bool standardPriorityMode = true;
    };
    struct ItemState {
        bool enabled = true;
        QString title; // empty: unchanged
    };
    // The rule of one item: its selector text (empty for a tagged item) and tag.
    static ItemState stateForItem(const QString &action, int tag, const SelectionSummary &summary);
    static bool _menuItemRequiresSelection(const QString &action);
    static bool _applicableToChecklistItems(const QString &action);
    // The state of each standard priority item (tags 0, 1, 5, 10, 15): off, on or mixed.
    enum class Mark { Off, On, Mixed };
    static Mark priorityMark(qint64 priority, const QList<Element> &elements);

    void setTaskRows(const QList<TaskRow::Ptr> &rows);
    void setTaskItems(const QList<BXIntermediaryObjectPtr> &items);
    const std::optional<QList<TaskRow::Ptr>> &taskRows() const { return m_taskRows; }
    const std::optional<QList<BXIntermediaryObjectPtr>> &taskItems() const { return m_taskItems; }
    bool otherItemsAreSelected() const { return m_otherItemsAreSelected; }
    void setOtherItemsAreSelected(bool on) { m_otherItemsAreSelected = on; }
    TaskRowMenuControllerDelegate *delegate() const;
    void setDelegate(TaskRowMenuControllerDelegate *delegate, QObject *lifetime = nullptr);

    QList<Element> selection() const;
    QList<AlmanderID> selectedIdentifiers() const;
    SelectionSummary selectionSummary() const;
    bool _selectionContainsReadOnlyItems() const;

    // Refreshes the submenus and every item's state (before a showing).
    void menuNeedsUpdate();
    QAction *itemWithTag(int tag) const;
    QAction *itemWithAction(const QString &action) const;

    void toggleCompletion();
    void toggleFlag();
    void skipOccurrence();
    void _skipOccurrenceForAllTasks();
    void makeStartToday();
    void makeStartTomorrow();
    void makeDueToday();
    void makeDueTomorrow();
    void _updateTaskRowsWithNewTime(double time, bool isDueDate);
    // The month pickers of the start and due submenus (made at the first preparation).
    KMDMiniMonthViewPickerController *dueDateMiniMonthPickerController() const { return m_dueDatePicker; }
    KMDMiniMonthViewPickerController *startDateMiniMonthPickerController() const { return m_startDatePicker; }
    // A day (or no date) picked in one of the pickers: the selection's due or start dates change and
    // the menu closes.
    void didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *picker) override;
    void actionSelected(qint64 action);
    // A project chosen in the group menu (null for none), with the calendar it lies under; an
    // inbox moves the tasks to that calendar first.
    void projectSelected(const AlmanderID &projectID, const AlmanderID &calendarID);
    void contextSelected(const AlmanderID &contextID);
    void _updateTaskRowsWithNewPriority(qint64 priority);
    // The letter is 'A' plus letterTag; the number is numberTag.
    void FCPrioritySelected(int letterTag, int numberTag);
    QMenu *standardPriorityMenu() const { return m_standardPriorityMenu; }
    QMenu *FCPriorityMenu() const { return m_FCPriorityMenu; }
    // Asks, then makes the first task a project holding its subtasks; a read-only task is refused
    // with the read-only alert (its subtasks would move away while it stays).
    void convertToProject();
    void _convertToProject();
    // Makes an event of the first task, then offers to delete the task (editable ones only).
    void convertToEvent();
    // Makes a template of the first task.
    void makeTrigger();
    void duplicateAndApplyAction(const TaskBlock &block);
    // The deleted identifiers; empty with nothing selected; nullopt when stopped.
    std::optional<QList<AlmanderID>> deleteItems() override;
    std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation();
    void copy();
    void share() {}

    // Tomorrow at 12:00 in the default time zone.
    static double tomorrowNoon();

public slots:
    void duplicate(QObject *sender = nullptr) override;
    void cut(QObject *sender = nullptr) override;
    void paste(QObject *sender = nullptr) override;

protected:
    std::unique_ptr<QMenu> buildMenu() override;
    void menuDidLoad() override;

private:
    std::optional<QList<AlmanderID>> _doDeleteItemsWithConfirmation(bool confirm);
    void trigger(QAction *item);

    std::optional<QList<TaskRow::Ptr>> m_taskRows;
    std::optional<QList<BXIntermediaryObjectPtr>> m_taskItems;
    bool m_otherItemsAreSelected = false;
    TaskRowMenuControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    bool m_delegateHasLifetime = false;
    QMenu *m_standardPriorityMenu = nullptr;
    QMenu *m_FCPriorityMenu = nullptr;
    QPointer<KMDMiniMonthViewPickerController> m_dueDatePicker;
    QPointer<KMDMiniMonthViewPickerController> m_startDatePicker;
};
