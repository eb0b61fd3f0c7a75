/*
 * Builds the context menu for the selected tasks, decides at each showing which entries apply, and
 * carries out the chosen one. The selection is held either as list rows or as calendar items, and
 * selection() turns both into one Element form that the rules work on. buildMenu stamps its
 * entries with an int tag or an action name; menuNeedsUpdate passes these with a SelectionSummary
 * to stateForItem, and trigger uses the same stamps to pick the handler. Handlers work from
 * identifiers, resolve them to store tasks through visitTasks, and mostly save through
 * changeTasks. Those that ask a question look the tasks up again after the answer.
 */
#include "taskviews/TaskRowMenuController.h"

#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "calendarviews/EventRowMenuController.h"
#include "editors/ContextActionChooser.h"
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXItemDictionary.h"
#include "model/KMCalEvent.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/LVCalendarItemConversion.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>

using km::ostore::ManagedObject;
using Lookups = KMCalCalendarStoreLookups;

// Stored as true in the shared group defaults once the user confirms a skip with the "do not show"
// box ticked; from then on skipOccurrence goes ahead without asking.
const QString TaskRowMenuController::kSuppressConfirmSkipKey = QStringLiteral("SuppressConfirmSkipTaskOccurrence");

namespace {

const QString kToggleCompletion = QStringLiteral("toggleCompletion:");
const QString kToggleFlag = QStringLiteral("toggleFlag:");
const QString kSkipOccurrence = QStringLiteral("skipOccurrence:");
// These names are the string data of menu entries. buildMenu writes them, stateForItem and trigger
// compare them, so each must stay distinct and a renamed one must be used in all three places.
const QString kMakeStartToday = QStringLiteral("makeStartToday:");
const QString kMakeStartTomorrow = QStringLiteral("makeStartTomorrow:");
const QString kMakeDueToday = QStringLiteral("makeDueToday:");
const QString kMakeDueTomorrow = QStringLiteral("makeDueTomorrow:");
const QString kConvertToProject = QStringLiteral("convertToProject:");
const QString kConvertToEvent = QStringLiteral("convertToEvent:");
const QString kMakeTrigger = QStringLiteral("makeTrigger:");
const QString kDuplicate = QStringLiteral("duplicate:");
const QString kDelete = QStringLiteral("delete:");
const QString kCut = QStringLiteral("cut:");
const QString kCopy = QStringLiteral("copy:");
const QString kPaste = QStringLiteral("paste:");
const QString kShare = QStringLiteral("share:");
const QString kActionSelected = QStringLiteral("actionSelected:");
// No entry carries this name as its data. menuNeedsUpdate passes it to stateForItem together with
// a priority value as the tag, to ask whether that priority may be chosen.
const QString kStandardPrioritySelected = QStringLiteral("standardPrioritySelected:");

// Runs parallel to the names None, Top, High, Medium, Low in buildMenu, so Top is stored as 1 and
// Low as 15. Both loops there and in priorityMark depend on these five values; change the two
// lists together.
const qint64 kStandardPriorities[] = {0, 1, 5, 10, 15};

KMCalCalendarStore *defaultStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// Runs fn with each identifier's task in its store, in order; others are skipped.
void visitTasks(const QList<AlmanderID> &ids, const std::function<void(KMCalTask *, KMCalCalendarStore *, bool &)> &fn)
{
    // The callback can set stop to end the walk early, as the read-only check before a delete
    // does. An object of another class fails the cast and is passed over without ending the walk.
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), ids,
                                                [&](ManagedObject *object, KMCalCalendarStore *store, bool &stop) {
                                                    if (auto *task = dynamic_cast<KMCalTask *>(object))
                                                        fn(task, store, stop);
                                                });
}

// Changes every resolved task and saves the default store once.
void changeTasks(const QList<AlmanderID> &ids, const std::function<void(KMCalTask *)> &fn)
{
    // Without identifiers there is nothing to change, so the store is not saved either.
    if (ids.isEmpty())
        return;
    // The changes are all made before the one save below, so a selection of ten tasks costs one
    // save instead of ten. A failed save is logged and not reported to the caller.
    visitTasks(ids, [&](KMCalTask *task, KMCalCalendarStore *, bool &) { fn(task); });
    if (const km::Error error = defaultStore()->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Saving the task change failed: %1").arg(error.toString()));
}

// Blocks until the user answers and returns the button's index in the given order. Callers put the
// confirming button first and treat any answer but 0 as a refusal. The state of the suppression
// box comes back through suppressed, which may be left null when no box is shown.
int runAlert(const QString &message, const QString &informative, const QStringList &buttons,
             QWidget *window = nullptr, const QString &suppression = QString(), bool *suppressed = nullptr)
{
    km::AlertRequest request;
    request.window = window;
    request.style = km::AlertStyle::Warning;
    request.message = message;
    request.informativeText = informative;
    request.buttons = buttons;
    request.suppressionTitle = suppression;
    return km::runModalAlert(request, suppressed);
}

QString L(const char *text) { return KMLocalizedString(QString::fromUtf8(text)); }

} // namespace

TaskRowMenuController::TaskRowMenuController() : BXMenuController(QStringLiteral("TaskRowMenuController")) {}
TaskRowMenuController::~TaskRowMenuController() = default;

// ---- selection ----

void TaskRowMenuController::setTaskRows(const QList<TaskRow::Ptr> &rows)
{
    // Rows and items exclude each other: setting one list resets the other, so selection() has a
    // single source. An empty list still counts as set, which is why some callers test for
    // emptiness as well.
    m_taskRows = rows;
    m_taskItems.reset();
}

void TaskRowMenuController::setTaskItems(const QList<BXIntermediaryObjectPtr> &items)
{
    m_taskItems = items;
    m_taskRows.reset();
}

TaskRowMenuControllerDelegate *TaskRowMenuController::delegate() const
{
    // With a lifetime object, the delegate is reported as null once that object is destroyed, so
    // callers must fetch it through here each time and test it. Without one, the raw pointer is
    // returned as it was set.
    if (m_delegateHasLifetime && !m_delegateLifetime)
        return nullptr;
    return m_delegate;
}

void TaskRowMenuController::setDelegate(TaskRowMenuControllerDelegate *delegate, QObject *lifetime)
{
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
    // Remembers whether a lifetime object was given at all. The tracked pointer alone could not
    // tell "none was given" from "it has been destroyed", since both read as null.
    m_delegateHasLifetime = lifetime != nullptr;
}

// Builds a fresh snapshot on each call, in selection order and with null entries left out. Rows
// answer from their own stored values, while items need a store lookup, so calling this repeatedly
// for a large item selection is not free.
QList<TaskRowMenuController::Element> TaskRowMenuController::selection() const
{
    QList<Element> elements;
    if (m_taskRows) {
        for (const TaskRow::Ptr &row : *m_taskRows) {
            if (!row)
                continue;
            // The values are given by position, so their order must match the order of the fields
            // in Element. Several neighbours are bools, and the compiler would accept two of them
            // swapped.
            elements.append({row->almanderID, row->isEditable, row->isCompleted(), row->flagged, row->isChecklistChild,
                             row->isEKReminder, row->hasRecurrence, row->priority});
        }
    } else if (m_taskItems) {
        for (const BXIntermediaryObjectPtr &item : *m_taskItems) {
            if (!item)
                continue;
            Element e;
            e.almanderID = item->almanderID();
            e.isEKReminder = item->isEventKitObject();
            // An item that is no BXCalendarItem keeps the Element defaults for these four fields.
            if (const auto *c = dynamic_cast<const BXCalendarItem *>(item.get())) {
                e.isEditable = c->isEditable();
                e.isChecklistChild = c->calendarItemIsChecklistItem();
                e.hasRecurrence = c->calendarItemIsRecuring();
                e.priority = c->calendarItemTaskPriority();
            }
            // Completion and star come from the store task behind the item.
            visitTasks({e.almanderID}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
                e.isCompleted = task->isCompleted();
                e.flagged = task->flagged();
            });
            elements.append(e);
        }
    }
    return elements;
}

QList<AlmanderID> TaskRowMenuController::selectedIdentifiers() const
{
    // Null identifiers are dropped, so the result can be shorter than the selection. Order is
    // kept, which matters to the conversions and makeTrigger, as they act on the first identifier.
    QList<AlmanderID> ids;
    for (const Element &e : selection())
        if (!e.almanderID.isNull())
            ids.append(e.almanderID);
    return ids;
}

bool TaskRowMenuController::_selectionContainsReadOnlyItems() const
{
    // An empty selection gives false, because any_of finds nothing in an empty list.
    const QList<Element> elements = selection();
    return std::any_of(elements.begin(), elements.end(), [](const Element &e) { return !e.isEditable; });
}

// Gathers everything stateForItem needs in one value, so the rules themselves can be static and
// need neither the controller, the clipboard nor the store.
TaskRowMenuController::SelectionSummary TaskRowMenuController::selectionSummary() const
{
    SelectionSummary s;
    s.fromRows = m_taskRows && !m_taskRows->isEmpty();
    s.elements = selection();
    // Both loops run over the whole list, so each pair is tested in both directions and a parent
    // is found whether it comes before or after its subtask. A single row cannot form a pair, and
    // the quadratic work is spared.
    if (m_taskRows && m_taskRows->size() > 1) {
        for (const TaskRow::Ptr &a : *m_taskRows)
            for (const TaskRow::Ptr &b : *m_taskRows)
                if (a && b && a != b && a->isAncestorOf(*b))
                    s.hasAncestorPair = true;
    }
    s.canPasteTask = BXMenuController::canPasteType(QStringLiteral("KMCalTask"));
    s.standardPriorityMode = KMCalTask::taskMode() != 0;
    return s;
}

// ---- rules ----

bool TaskRowMenuController::_menuItemRequiresSelection(const QString &action)
{
    // These entries are disabled when nothing is selected. Paste is left out because it depends on
    // the clipboard and not on the selection.
    return action == kDuplicate || action == kDelete || action == kCut || action == kCopy;
}

// One checklist item in the selection disables every action not named here, and also the tagged
// entries, whose action name is empty.
bool TaskRowMenuController::_applicableToChecklistItems(const QString &action)
{
    return action == kDuplicate || action == kDelete || action == kCut || action == kCopy || action == kPaste;
}

// The first rule that matches decides, so the order of the tests is part of the behaviour. Tagged
// entries arrive with an empty action, named ones with tag -1; a standard priority is the
// exception and brings both a name and its value. An empty title in the result means the entry's
// text is left alone.
TaskRowMenuController::ItemState TaskRowMenuController::stateForItem(const QString &action, int tag,
                                                                   const SelectionSummary &s)
{
    const QList<Element> &el = s.elements;
    const auto n = el.size();
    const bool checklist = std::any_of(el.begin(), el.end(), [](const Element &e) { return e.isChecklistChild; });
    const bool readOnly = std::any_of(el.begin(), el.end(), [](const Element &e) { return !e.isEditable; });
    const bool reminders = std::any_of(el.begin(), el.end(), [](const Element &e) { return e.isEKReminder; });
    // An element counts as a system reminder by its flag or by the kind of its identifier; either
    // is enough.
    auto isEK = [](const Element &e) { return e.isEKReminder || e.almanderID.isIDForEKObject(); };

    if (n == 0 && _menuItemRequiresSelection(action))
        return {false, {}};
    // Stands before the specific rules so that it overrides them: a task together with one
    // checklist item cannot be ticked or starred here, though it can still be copied.
    if (checklist && !_applicableToChecklistItems(action))
        return {false, {}};
    if (action == kShare || action == kCut)
        return {false, {}};
    if (action == kPaste)
        return {s.canPasteTask, {}};
    // A single read-only element in the selection is enough to disable Delete.
    if (action == kDelete)
        return {!readOnly, {}};
    if (action == kMakeTrigger || action == kConvertToEvent)
        return {n == 1, {}};
    // With a reminder in the selection the value 1, shown as Top, is not offered. The values 0, 5,
    // 10 and 15 stay available.
    if (action == kStandardPrioritySelected)
        return {tag != 1 || !reminders, {}};
    if (tag == kCompletionTag && action.isEmpty()) {
        if (n == 0)
            return {false, {}};
        // The first element sets the expected state and all others must share it, since one title
        // has to fit them all. Two completed tasks give "Mark as Uncomplete"; one completed and
        // one open task disable the entry.
        const bool c = el.first().isCompleted;
        if (std::any_of(el.begin(), el.end(), [&](const Element &e) { return e.isCompleted != c || !e.isEditable; }))
            return {false, {}};
        return {true, c ? L("Mark as Uncomplete") : L("Mark as Complete")};
    }
    // Also guards the rules below, which read el.first() and would fail on an empty list.
    if (n == 0)
        return {true, {}};
    // The row and item rules.
    if (tag == kStarTag && action.isEmpty()) {
        // Works like the completion rule: mixed stars disable the entry, because a single title
        // could not describe both directions. Reminders rule it out as well.
        const bool f = el.first().flagged;
        if (std::any_of(el.begin(), el.end(), [&](const Element &e) { return isEK(e) || e.flagged != f; }))
            return {false, {}};
        return {!readOnly, f ? L("Remove Star") : L("Make Starred")};
    }
    // Each selected task must recur. One plain task among recurring ones disables the entry.
    if (tag == kSkipOccurrenceTag && action.isEmpty())
        return {!readOnly && std::all_of(el.begin(), el.end(),
                                         [&](const Element &e) { return !isEK(e) && e.hasRecurrence; }),
                {}};
    if (action == kConvertToProject)
        return {n <= 1 && !isEK(el.first()) && !readOnly, {}};
    if (action == kDuplicate) {
        // One task can be duplicated whatever its source; the rules below concern several.
        if (n < 2)
            return {true, {}};
        if (!s.fromRows) {
            KM_LOG_WARN(QStringLiteral(
                "Attempting to validate duplicate: menu for multiple taskItems.  This implementation is incompelete."));
            return {false, {}};
        }
        // Duplicating a task copies its subtasks too. With a parent and its own subtask both
        // selected, the subtask would be copied twice, once inside the parent's copy and once by
        // itself.
        return {!s.hasAncestorPair, {}};
    }
    return {true, {}};
}

// Counts how many of the five standard values occur in the selection and whether the asked one is
// among them. Tasks with priorities 1 and 5 give Mixed for 1 and for 5, and Off for 10. If all
// tasks have 5, then 5 gives On. A value outside the five adds nothing to the count.
TaskRowMenuController::Mark TaskRowMenuController::priorityMark(qint64 priority, const QList<Element> &elements)
{
    int present = 0;
    bool thisOne = false;
    for (qint64 p : kStandardPriorities) {
        const bool has = std::any_of(elements.begin(), elements.end(), [&](const Element &e) { return e.priority == p; });
        present += has ? 1 : 0;
        if (p == priority)
            thisOne = has;
    }
    if (!thisOne)
        return Mark::Off;
    return present >= 2 ? Mark::Mixed : Mark::On;
}

// ---- menu ----

std::unique_ptr<QMenu> TaskRowMenuController::buildMenu()
{
    // The caller owns the menu, and the submenus and entries are children of it. Titles and
    // enabled states set here are starting values, which menuNeedsUpdate revises before the menu
    // is shown.
    auto menu = std::make_unique<QMenu>();
    auto add = [&](QMenu *into, const char *title, const QString &action, int tag = -1) {
        QAction *item = into->addAction(L(title));
        // The type of the data tells the two kinds of entry apart later: an int is a tag, a string
        // is an action name. Storing a tag as text would hide the entry from itemWithTag.
        if (action.isEmpty())
            item->setData(tag);
        else
            item->setData(action);
        // The controller is the connection's context object, so Qt drops the connection when the
        // controller is destroyed and a remaining menu cannot call into it.
        connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
        return item;
    };
    auto submenu = [&](const char *title, int tag) {
        QMenu *sub = menu->addMenu(L(title));
        // The tag sits on the submenu's own action in the parent menu, which is where itemWithTag
        // looks for it.
        sub->menuAction()->setData(tag);
        return sub;
    };
    add(menu.get(), "Mark as Complete", QString(), kCompletionTag);
    add(menu.get(), "Make Starred", QString(), kStarTag);
    add(menu.get(), "Skip Occurrence", QString(), kSkipOccurrenceTag);
    menu->addSeparator();
    // Filled by the registered group menus at each showing; disabled without them.
    submenu("Project", kProjectTag)->menuAction()->setEnabled(false);
    submenu("Context", kContextTag)->menuAction()->setEnabled(false);
    QMenu *actions = submenu("Action", kActionTag);
    // The list must be filled before the loop below, which connects the entries that exist at that
    // moment and makes them checkable. The entries' data is read as the action number when one is
    // triggered.
    ContextActionChooser::FillMenuWithActionList(actions);
    for (QAction *item : actions->actions()) {
        connect(item, &QAction::triggered, this, [this, item] { actionSelected(item->data().toInt()); });
        item->setCheckable(true);
    }
    QMenu *start = submenu("Start Date", kStartDateTag);
    add(start, "Start Today", kMakeStartToday);
    add(start, "Start Tomorrow", kMakeStartTomorrow);
    QMenu *due = submenu("Due Date", kDueDateTag);
    add(due, "Due Today", kMakeDueToday);
    add(due, "Due Tomorrow", kMakeDueTomorrow);
    // Both priority menus belong to the menu; the item shows one of them.
    m_standardPriorityMenu = new QMenu(menu.get());
    m_FCPriorityMenu = new QMenu(menu.get());
    QAction *priorityItem = menu->addAction(L("Priority"));
    priorityItem->setData(kPriorityTag);
    priorityItem->setMenu(m_standardPriorityMenu);
    QMenu *priority = m_standardPriorityMenu;
    static const char *const names[] = {"None", "Top", "High", "Medium", "Low"};
    for (int i = 0; i < 5; ++i) {
        QAction *item = priority->addAction(L(names[i]));
        item->setData(int(kStandardPriorities[i]));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { _updateTaskRowsWithNewPriority(item->data().toInt()); });
    }
    // Gives four submenus, A to D, each with the numbers 1 to 9. The letter is passed on as an
    // index from 0, so the entry 3 under C calls FCPrioritySelected(2, 3).
    for (int letter = 0; letter < 4; ++letter) {
        QMenu *numbers = m_FCPriorityMenu->addMenu(QString(QChar(u'A' + letter)));
        numbers->menuAction()->setData(letter);
        for (int number = 1; number <= 9; ++number) {
            QAction *item = numbers->addAction(QString::number(number));
            item->setData(number);
            connect(item, &QAction::triggered, this, [this, letter, number] { FCPrioritySelected(letter, number); });
        }
    }
    menu->addSeparator();
    add(menu.get(), "Convert to Project", kConvertToProject);
    add(menu.get(), "Convert to Event", kConvertToEvent);
    add(menu.get(), "Make Template", kMakeTrigger);
    menu->addSeparator();
    add(menu.get(), "Duplicate", kDuplicate);
    add(menu.get(), "Delete", kDelete);
    menu->addSeparator();
    add(menu.get(), "Cut", kCut)->setVisible(false);
    add(menu.get(), "Copy", kCopy);
    add(menu.get(), "Paste", kPaste);
    add(menu.get(), "Share", kShare)->setVisible(false);
    return menu;
}

// Refreshes the entries each time the menu is about to open, so changes to the selection made
// while it is closed need no update of their own.
void TaskRowMenuController::menuDidLoad()
{
    if (QMenu *m = menu())
        connect(m, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
}

QAction *TaskRowMenuController::itemWithTag(int tag) const
{
    // menu() is not a const method, hence the cast in this const lookup.
    QMenu *m = const_cast<TaskRowMenuController *>(this)->menu();
    if (!m)
        return nullptr;
    // Searches the top level alone, where the tags are unique. Submenu entries also carry ints,
    // such as priority values, which could be mistaken for tags. The type test matters too: an
    // action name read as an int would give 0.
    for (QAction *item : m->actions())
        if (item->data().typeId() == QMetaType::Int && item->data().toInt() == tag)
            return item;
    return nullptr;
}

QAction *TaskRowMenuController::itemWithAction(const QString &action) const
{
    QMenu *m = const_cast<TaskRowMenuController *>(this)->menu();
    if (!m)
        return nullptr;
    // Searches level by level through the submenus with a queue, since actions such as
    // kMakeDueToday sit one level down.
    QList<QMenu *> menus{m};
    while (!menus.isEmpty()) {
        QMenu *current = menus.takeFirst();
        for (QAction *item : current->actions()) {
            if (item->data().typeId() == QMetaType::QString && item->data().toString() == action)
                return item;
            if (item->menu())
                menus.append(item->menu());
        }
    }
    return nullptr;
}

void TaskRowMenuController::menuNeedsUpdate()
{
    QMenu *m = menu();
    if (!m)
        return;
    // The month pickers of the start and due submenus, made once.
    if (!m_dueDatePicker) {
        const auto addPicker = [this](int tag) -> KMDMiniMonthViewPickerController * {
            QAction *item = itemWithTag(tag);
            if (!item || !item->menu())
                return nullptr;
            auto *picker = new KMDMiniMonthViewPickerController();
            picker->setDelegate(this);
            auto *holder = new QWidgetAction(item->menu());
            // The widget action takes ownership of the picker and is itself a child of the
            // submenu, so both are destroyed with the menu.
            holder->setDefaultWidget(picker);
            item->menu()->addAction(holder);
            return picker;
        };
        m_dueDatePicker = addPicker(kDueDateTag);
        m_startDatePicker = addPicker(kStartDateTag);
    }
    const SelectionSummary s = selectionSummary();
    const QList<Element> &el = s.elements;
    std::optional<km::Date> due, start;
    // Dates are read from the store for a single task. With several tasks, or when the task has no
    // date, the pickers fall back to the present day.
    if (el.size() == 1)
        visitTasks({el.first().almanderID}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
            due = task->dueDate();
            start = task->startDate();
        });
    if (m_dueDatePicker)
        m_dueDatePicker->setSelectedDate(due.value_or(km::Date::now()));
    if (m_startDatePicker)
        m_startDatePicker->setSelectedDate(start.value_or(km::Date::now()));
    const bool checklist = std::any_of(el.begin(), el.end(), [](const Element &e) { return e.isChecklistChild; });
    const bool readOnly = std::any_of(el.begin(), el.end(), [](const Element &e) { return !e.isEditable; });
    const bool reminders = std::any_of(el.begin(), el.end(), [](const Element &e) { return e.isEKReminder; });

    for (QAction *item : m->actions()) {
        // Submenu entries are skipped because they have rules of their own further down.
        if (item->isSeparator() || item->menu())
            continue;
        const bool tagged = item->data().typeId() == QMetaType::Int;
        // Exactly one of the two arguments carries meaning: tagged entries pass an empty name with
        // their tag, named entries pass their name with -1.
        const ItemState state = stateForItem(tagged ? QString() : item->data().toString(),
                                             tagged ? item->data().toInt() : -1, s);
        item->setEnabled(state.enabled);
        // The rules give a title just for completion and star. Other entries, and these two while
        // disabled, keep the text they had.
        if (!state.title.isEmpty())
            item->setText(state.title);
    }

    // Project and context submenus: one editable task, no checklist item.
    QAction *project = itemWithTag(kProjectTag);
    QAction *context = itemWithTag(kContextTag);
    // Both start out disabled and are enabled inside the lookup below. They therefore stay
    // disabled when the task is no longer in the store or is not editable.
    for (QAction *item : {project, context})
        if (item)
            item->setEnabled(false);
    IGroupMenus *groups = IGroupMenus::registered();
    if (el.size() == 1 && groups && !checklist) {
        const Element e = el.first();
        visitTasks({e.almanderID}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
            if (!task->isEditable())
                return;
            const AlmanderID calendarID = AlmanderID::AlmanderIDFromObject(task->calendar());
            // The group menus keep these callbacks and may run them after this method has
            // returned, so they hold a guarded pointer and do nothing once the controller is gone.
            QPointer<TaskRowMenuController> self(this);
            if (project) {
                project->setEnabled(true);
                groups->fillMenu(project->menu(), IGroupMenus::Kind::Projects,
                                 task->project() ? AlmanderID::AlmanderIDFromProject(task->project(), task->calendar())
                                                 : AlmanderID(),
                                 calendarID, [self](const AlmanderID &id, const AlmanderID &calendar) {
                                     if (self)
                                         self->projectSelected(id, calendar);
                                 });
            }
            // Reminders get a project menu but no context menu.
            if (context && !task->isEKReminder()) {
                context->setEnabled(true);
                groups->fillMenu(context->menu(), IGroupMenus::Kind::Contexts,
                                 AlmanderID::AlmanderIDFromObject(task->toOne(u"context")), AlmanderID(),
                                 [self](const AlmanderID &id, const AlmanderID &) {
                                     if (self)
                                         self->contextSelected(id);
                                 });
            }
        });
    }
    // Action submenu: one editable task that is no reminder nor checklist item.
    if (QAction *action = itemWithTag(kActionTag)) {
        // The enabled state is taken from the Element, but which actions fit and which one is set
        // must come from the task itself, hence the lookup inside.
        if (el.size() == 1) {
            const Element &e = el.first();
            const bool enabled = !e.isEKReminder && e.isEditable && !checklist;
            action->setEnabled(enabled);
            if (enabled) {
                visitTasks({e.almanderID}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
                    for (QAction *item : action->menu()->actions()) {
                        const int tag = item->data().toInt();
                        // Entries with a tag of 0 or less are never hidden and never shown as
                        // checked. The others appear if the task accepts that action, and the
                        // current one gets the check mark.
                        if (tag > 0)
                            item->setVisible(task->canBeAssignedAction(tag));
                        item->setChecked(tag > 0 && tag == task->action());
                    }
                });
            }
        }
    }
    // Priority submenu: standard priorities with presence marks.
    if (QAction *priority = itemWithTag(kPriorityTag)) {
        priority->setEnabled(!checklist && !readOnly);
        // One reminder in the selection forces the standard priorities, whatever task mode is set;
        // otherwise the mode chooses the menu.
        const bool standard = reminders || s.standardPriorityMode;
        priority->setMenu(standard ? m_standardPriorityMenu : m_FCPriorityMenu);
        for (QAction *item : m_standardPriorityMenu->actions()) {
            const qint64 value = item->data().toInt();
            item->setEnabled(stateForItem(kStandardPrioritySelected, int(value), s).enabled);
            const Mark mark = priorityMark(value, el);
            item->setChecked(mark != Mark::Off);
            // The mixed state has no check mark of its own: a dash icon tells it.
            item->setIcon(mark == Mark::Mixed ? QIcon::fromTheme(QStringLiteral("list-remove")) : QIcon());
            // Records the mixed state in a form code can read, as the checked state is the same
            // for On and Mixed.
            item->setProperty("mixedState", mark == Mark::Mixed);
        }
    }
    for (int tag : {kStartDateTag, kDueDateTag})
        if (QAction *item = itemWithTag(tag))
            item->setEnabled(!readOnly);
}

// The counterpart of the stamping in buildMenu. A named entry gets tag -1, so it cannot match one
// of the tag tests by accident. Entries with a handler of their own, such as priorities and
// actions, are connected directly and do not pass through here.
void TaskRowMenuController::trigger(QAction *item)
{
    const QString action = item->data().typeId() == QMetaType::QString ? item->data().toString() : QString();
    const int tag = action.isEmpty() ? item->data().toInt() : -1;
    if (tag == kCompletionTag)
        toggleCompletion();
    else if (tag == kStarTag)
        toggleFlag();
    else if (tag == kSkipOccurrenceTag)
        skipOccurrence();
    else if (action == kMakeStartToday)
        makeStartToday();
    else if (action == kMakeStartTomorrow)
        makeStartTomorrow();
    else if (action == kMakeDueToday)
        makeDueToday();
    else if (action == kMakeDueTomorrow)
        makeDueTomorrow();
    else if (action == kConvertToProject)
        convertToProject();
    else if (action == kConvertToEvent)
        convertToEvent();
    else if (action == kMakeTrigger)
        makeTrigger();
    else if (action == kDuplicate)
        duplicate(item);
    else if (action == kDelete)
        deleteItems();
    else if (action == kCopy)
        copy();
    else if (action == kCut)
        cut(item);
    else if (action == kPaste)
        paste(item);
}

// ---- completion, star, skip ----

void TaskRowMenuController::toggleCompletion()
{
    QList<AlmanderID> ids;
    // Rows need extra care because a parent and its subtask can both be selected, and a change to
    // one carries over to the other. Each task is toggled from its own state in the store, so one
    // already changed through its relative would be flipped straight back.
    if (m_taskRows && !m_taskRows->isEmpty()) {
        const QList<TaskRow::Ptr> &rows = *m_taskRows;
        // The first row gives the direction for the whole selection. The menu offers the entry
        // when all rows share one state, so any row would give the same answer.
        const bool c = rows.first() && rows.first()->isCompleted();
        for (const TaskRow::Ptr &row : rows) {
            if (!row)
                continue;
            bool skip = false;
            for (const TaskRow::Ptr &other : rows) {
                if (!other || other == row)
                    continue;
                // Reopening a selected child reopens its ancestors; completing a selected parent
                // completes its descendants.
                if (c && row->isAncestorOf(*other))
                    skip = true;
                // Example: open parent P and its open subtask S are both selected. S is left out
                // and P is completed, which completes S as well. Had S stayed in the list, its own
                // toggle would have reopened it.
                if (!c && other->isAncestorOf(*row))
                    skip = true;
            }
            if (!skip)
                ids.append(row->almanderID);
        }
    } else if (m_taskItems && !m_taskItems->isEmpty()) {
        KM_LOG_WARN(
            QStringLiteral("About to toggleCompletion for multiple taskItems.  This implementation is incompelete."));
        ids = selectedIdentifiers();
    }
    // Reads the state from the task and not from the row, as the row is a detached copy.
    changeTasks(ids, [](KMCalTask *task) { task->setIsCompleted(!task->isCompleted()); });
}

void TaskRowMenuController::toggleFlag()
{
    changeTasks(selectedIdentifiers(), [](KMCalTask *task) { task->setFlagged(!task->flagged()); });
}

// Asks for confirmation unless the user has switched the question off, then skips one occurrence
// of each selected recurring task.
void TaskRowMenuController::skipOccurrence()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    if (!defaults->boolForKey(kSuppressConfirmSkipKey)) {
        // The alert runs an event loop, during which this controller may be destroyed. The guarded
        // pointer is tested before any member is used again.
        QPointer<TaskRowMenuController> self(this);
        TaskRowMenuControllerDelegate *d = delegate();
        bool suppressed = false;
        const int answer = runAlert(L("Skip Occurrence"), L("Skip Occurrence Text"), {L("OK"), L("Cancel")},
                                    d ? d->delegateWindow() : nullptr, L("Do not show this message again"), &suppressed);
        if (!self || answer != 0)
            return;
        // Reached after OK, so ticking the box and then cancelling leaves the question in place
        // for next time.
        if (suppressed)
            defaults->setBoolForKey(true, kSuppressConfirmSkipKey);
    }
    _skipOccurrenceForAllTasks();
}

void TaskRowMenuController::_skipOccurrenceForAllTasks()
{
    // The test is repeated per task because this works on whatever the store holds now. Tasks
    // without recurrence are left unchanged.
    changeTasks(selectedIdentifiers(), [](KMCalTask *task) {
        if (task->hasRecurrence())
            task->skipOccurrence();
    });
}

// ---- dates ----

double TaskRowMenuController::tomorrowNoon()
{
    // Takes today's noon in the default time zone and moves it on by one day. At 23:30 on the 3rd
    // this gives 12:00 on the 4th. Starting from noon keeps the result in the middle of the day,
    // far from either midnight.
    const km::TimeZone zone = cachedDefaultTimeZone();
    return timeByAddingDaysInTimeZone(1, zone, noonInTimeZone(zone, km::Date::now().seconds()));
}

// Today is passed as the present moment, tomorrow as noon. The second argument selects the date to
// change: true for due, false for start.
void TaskRowMenuController::makeStartToday() { _updateTaskRowsWithNewTime(km::Date::now().seconds(), false); }
void TaskRowMenuController::makeStartTomorrow() { _updateTaskRowsWithNewTime(tomorrowNoon(), false); }
void TaskRowMenuController::makeDueToday() { _updateTaskRowsWithNewTime(km::Date::now().seconds(), true); }
void TaskRowMenuController::makeDueTomorrow() { _updateTaskRowsWithNewTime(tomorrowNoon(), true); }

void TaskRowMenuController::_updateTaskRowsWithNewTime(double time, bool isDueDate)
{
    km::ostore::ObjectList tasks;
    // Tasks are collected first and handed over as one list, so KMCalTask sees the whole selection
    // in one call and a single save follows. Nothing is saved if no identifier leads to a task.
    visitTasks(selectedIdentifiers(), [&](KMCalTask *task, KMCalCalendarStore *, bool &) { tasks.append(task); });
    if (tasks.isEmpty())
        return;
    if (isDueDate)
        KMCalTask::ChangeDueDatesWithDateWithTasks(km::Date(time), tasks);
    else
        KMCalTask::ChangeStartDatesWithDateWithTasks(km::Date(time), tasks);
    defaultStore()->saveChanges();
}

void TaskRowMenuController::didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *picker)
{
    // Both pickers report to this method, and the pointer tells them apart. Anything other than
    // the due picker, including null, changes the start date.
    const bool isDue = picker && picker == m_dueDatePicker;
    // A missing date is passed on as the distant future, because the time is a plain double and
    // has no empty value.
    _updateTaskRowsWithNewTime(date ? date->seconds() : km::Date::kDistantFuture, isDue);
    // The picked day closes the whole menu.
    if (picker)
        if (QWidget *submenu = picker->parentWidget())
            submenu->close();
    if (QMenu *m = menu())
        m->close();
}

// ---- action and priority ----

void TaskRowMenuController::actionSelected(qint64 action)
{
    changeTasks(selectedIdentifiers(), [action](KMCalTask *task) { task->setAction(action); });
}

void TaskRowMenuController::projectSelected(const AlmanderID &projectID, const AlmanderID &calendarID)
{
    // The list is checked before the project and calendar are fetched, which saves both lookups
    // when nothing is selected.
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    KMCalCalendarStore *store = defaultStore();
    // A null identifier stands for "no project" and is passed on to the tasks as null. Project and
    // calendar are fetched once, outside the loop, and shared by all selected tasks.
    auto *project = projectID.isNull() ? nullptr : dynamic_cast<KMProject *>(Lookups::fetchObjectWithID(store, projectID));
    ManagedObject *calendar = calendarID.isNull() ? nullptr : Lookups::fetchObjectWithID(store, calendarID);
    changeTasks(ids, [&](KMCalTask *task) {
        // The chosen calendar is applied for an inbox project alone; for any other project this
        // code does not set the task's calendar. It comes before the project call, so that call
        // sees the new calendar.
        if (project && project->isInbox() && calendar)
            task->setToOne(u"calendar", calendar);
        task->setProjectAndUpdateSyncAccountForProject(project);
    });
}

void TaskRowMenuController::contextSelected(const AlmanderID &contextID)
{
    // A null identifier clears the context of the selected tasks.
    ManagedObject *context = contextID.isNull() ? nullptr : Lookups::fetchObjectWithID(defaultStore(), contextID);
    changeTasks(selectedIdentifiers(), [&](KMCalTask *task) { task->setToOne(u"context", context); });
}

// Receives the stored value from the entry's data, not its position: choosing High passes 5.
void TaskRowMenuController::_updateTaskRowsWithNewPriority(qint64 priority)
{
    changeTasks(selectedIdentifiers(), [priority](KMCalTask *task) { task->setPriority(priority); });
}

void TaskRowMenuController::FCPrioritySelected(int letterTag, int numberTag)
{
    // Turns the letter index back into a letter: 0 gives "A" and 3 gives "D". The number is used
    // as it is, from 1 to 9.
    const KMCalFCPriority priority(QString::asprintf("%c", 'A' + letterTag), numberTag);
    changeTasks(selectedIdentifiers(), [&](KMCalTask *task) {
        // The qualified call goes to the base class's setValue directly, past any function of that
        // name in KMCalTask.
        task->ManagedObject::setValue(u"FCPriority", QVariant::fromValue(priority));
    });
}

// ---- convert ----

void TaskRowMenuController::convertToProject()
{
    // Works on the first identifier; the menu offers this entry for one task at most. The checks
    // and the question are handled here, the change itself in _convertToProject.
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    bool found = false, editable = false;
    QString title;
    // Title and editable state are copied out so that no task pointer is held while the alert is
    // open.
    visitTasks({ids.first()}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
        found = true;
        editable = task->isEditable();
        title = task->title();
    });
    if (!found)
        return;
    if (!editable) {
        runAlert(L("Read Only"), L("Cannot Change Read Only Items"), {L("OK")});
        return;
    }
    QPointer<TaskRowMenuController> self(this);
    TaskRowMenuControllerDelegate *d = delegate();
    const int answer = runAlert(title, L("ConvertProjectQuestion"), {L("Convert To Project"), L("Cancel")},
                                d ? d->delegateWindow() : nullptr);
    if (!self || answer != 0)
        return;
    _convertToProject();
}

// Carries out the conversion without asking. It reads the selection and the task anew, and tests
// again whether the task is editable, since time may have passed during the question.
void TaskRowMenuController::_convertToProject()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    KMCalCalendarStore *store = defaultStore();
    visitTasks({ids.first()}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
        if (!task->isEditable())
            return;
        auto *project = dynamic_cast<KMProject *>(Lookups::insertNewObjectOfType(store, QStringLiteral("KMProject")));
        if (!project)
            return;
        project->setTitle(task->title());
        project->setValue(u"icon", task->icon());
        if (ManagedObject *calendar = task->calendar()) {
            project->setToOne(u"calendar", calendar);
            // The project takes over the first sync account of the task's calendar. Without a
            // calendar, or with a calendar that has no account, neither is set.
            const km::ostore::ObjectList accounts = calendar->toMany(u"syncAccounts");
            if (!accounts.isEmpty())
                project->setToMany(u"syncAccounts", {accounts.first()});
        }
        for (const km::ostore::ObjectRef<> &object : task->sortedSubtasks()) {
            auto *subtask = dynamic_cast<KMCalTask *>(object.get());
            if (!subtask)
                continue;
            // Subtasks are moved to the project and detached from their parent before the task is
            // deleted, so they no longer belong to it at that point. Reversing the order would
            // delete a task that still has them.
            subtask->setProjectAndUpdateSyncAccountForProject(project);
            subtask->setParentTask(nullptr);
            subtask->setType(0);
        }
        Lookups::deleteObject(store, task);
    });
    // Project, moved subtasks and deletion go into one save, so the store is not saved halfway
    // through the conversion.
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Converting to a project failed: %1").arg(error.toString()));
}

void TaskRowMenuController::convertToEvent()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    // Copied into a local because the lookup after the question needs it. Past the alert this
    // method touches no member of the controller, just this identifier and the default store, so
    // it needs no guarded pointer.
    const AlmanderID id = ids.first();
    bool converted = false, editable = false;
    visitTasks({id}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
        converted = bool(LVCalendarItemConversion::ConvertTaskToEventUsingStore(task, defaultStore()));
        editable = task->isEditable();
    });
    if (!converted)
        return;
    // The event is saved at once, whatever the answer about the task.
    if (const km::Error error = defaultStore()->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Saving the converted event failed: %1").arg(error.toString()));
    // A read-only task can still be turned into an event, but then the original stays and no
    // question is asked.
    if (!editable)
        return;
    const QString kind = L("Task");
    TaskRowMenuControllerDelegate *d = delegate();
    // The localized texts carry the placeholder %@, which is replaced by the kind. Untranslated,
    // the heading would read "Delete Original Task".
    const int answer = runAlert(L("Delete Original %@").replace(QStringLiteral("%@"), kind),
                                L("DeleteAfterConversionQuestion").replace(QStringLiteral("%@"), kind),
                                {L("Delete"), L("Keep")}, d ? d->delegateWindow() : nullptr);
    if (answer != 0)
        return;
    // Looked up again: the question may have outlived the task.
    KMCalCalendarStore *store = defaultStore();
    visitTasks({id}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
        if (task->isEditable())
            Lookups::deleteObject(store, task);
    });
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Deleting the converted task failed: %1").arg(error.toString()));
}

void TaskRowMenuController::makeTrigger()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    // Handles the first selected task; stop ends the walk after it.
    visitTasks({ids.first()}, [&](KMCalTask *task, KMCalCalendarStore *, bool &stop) {
        EventRowMenuController::makeTemplateFromItemInStore(task, defaultStore());
        stop = true;
    });
}

// ---- duplicate ----

void TaskRowMenuController::duplicate(QObject *) { duplicateAndApplyAction({}); }

// Makes a copy of each selected task with its subtasks. The optional block can adjust each copy
// before it is saved.
void TaskRowMenuController::duplicateAndApplyAction(const TaskBlock &block)
{
    visitTasks(selectedIdentifiers(), [&](KMCalTask *task, KMCalCalendarStore *store, bool &) {
        auto *copy = dynamic_cast<KMCalTask *>(Lookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
        if (!copy)
            return;
        copy->copyTaskDataFromTaskIncludingChildren(task, true);
        // Puts the copy beside the original under the same parent. A top-level task has no parent,
        // and this step is skipped.
        if (KMCalTask *parent = task->parentTask())
            copy->setParentTask(parent);
        // The copy starts as open work. Both values are reset after the data is copied, since the
        // copying could otherwise bring the original's progress back.
        copy->setIsCompleted(false);
        copy->setPercentComplete(0);
        // Runs last before the save, so the caller's changes win over the resets above and are
        // stored together with the new task.
        if (block)
            block(copy);
        store->saveChanges();
    });
}

// ---- delete ----

std::optional<QList<AlmanderID>> TaskRowMenuController::deleteItems() { return _doDeleteItemsWithConfirmation(true); }

std::optional<QList<AlmanderID>> TaskRowMenuController::deleteItemsWithoutConfirmation()
{
    return _doDeleteItemsWithConfirmation(false);
}

// The result tells three outcomes apart: an empty list when nothing was selected, no value when
// the deletion was refused or cancelled, and otherwise the identifiers that were really deleted.
std::optional<QList<AlmanderID>> TaskRowMenuController::_doDeleteItemsWithConfirmation(bool confirm)
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return QList<AlmanderID>();
    QPointer<TaskRowMenuController> self(this);
    const bool otherItems = m_otherItemsAreSelected;
    bool readOnly = false, subtasks = false;
    // This pass changes nothing. One read-only task refuses the deletion of the whole selection,
    // so the walk can stop there; a task with subtasks merely changes the wording of the question.
    visitTasks(ids, [&](KMCalTask *task, KMCalCalendarStore *, bool &stop) {
        if (!task->isEditable()) {
            readOnly = true;
            stop = true;
        } else if (task->hasChildren()) {
            subtasks = true;
        }
    });
    if (readOnly) {
        runAlert(L("Read Only"), L("Cannot Delete Read Only Items"), {L("OK")});
        return std::nullopt;
    }
    if (confirm) {
        const QString message = otherItems ? L("Delete Items") : L("Delete Task");
        // Other selected items take precedence in the wording: the text about subtasks appears
        // when the selection holds tasks alone.
        const QString informative = otherItems ? L("Delete Items Text")
                                    : subtasks ? L("Delete Tasks & Subtasks Text")
                                               : L("Delete Tasks Text");
        const int answer = runAlert(message, informative, {L("OK"), L("Cancel")});
        // The controller may be gone after the alert, and the pointer is tested before the
        // delegate is fetched. Without confirmation no alert ran, so no test is needed.
        if (!self || answer != 0)
            return std::nullopt;
    }
    // Looked up again: the question ran a nested event loop.
    QList<AlmanderID> deleted;
    // Each task is looked up, deleted and saved separately, so the list holds exactly the
    // deletions that were stored. A task that has since vanished is passed over, and one failed
    // save does not keep the rest from being tried.
    for (const AlmanderID &id : ids) {
        visitTasks({id}, [&](KMCalTask *task, KMCalCalendarStore *store, bool &) {
            if (!task->isEditable())
                return;
            Lookups::deleteObject(store, task);
            if (const km::Error error = store->saveChanges(); !error.isNull()) {
                KM_LOG_ERROR(QStringLiteral("Deleting %1 failed: %2").arg(id.stringValue(), error.toString()));
                return;
            }
            deleted.append(id);
        });
    }
    // The delegate is told after all deletions, and also when the list turned out empty, so it
    // must accept an empty list.
    if (TaskRowMenuControllerDelegate *d = delegate())
        d->taskRowMenuControllerDidDeleteTaskRows(this, deleted);
    return deleted;
}

// ---- copy and paste ----

void TaskRowMenuController::copy()
{
    if (m_taskRows) {
        // A snapshot of each row's task, without the overdue colour, all written at once.
        BXMenuController::copyItemRows({});
        QList<BXIntermediaryObjectPtr> items;
        for (const TaskRow::Ptr &row : *m_taskRows)
            if (row)
                visitTasks({row->almanderID}, [&](KMCalTask *task, KMCalCalendarStore *, bool &) {
                    if (const std::optional<QVariantMap> dictionary = bxdict::itemDictionaryForCoreDataTask(task))
                        items.append(BXCalendarItem::initWithItemDictionary(*dictionary));
                });
        BXMenuController::copyBXItems(items);
        return;
    }
    // Items are already detached snapshots and are written as they are, without a store lookup.
    if (m_taskItems) {
        BXMenuController::copyItemRows({});
        BXMenuController::copyBXItems(*m_taskItems);
    }
}

void TaskRowMenuController::cut(QObject *) { copy(); }

void TaskRowMenuController::paste(QObject *sender)
{
    // Pasting is left to the delegate, and without one nothing happens. A sender that is not a
    // menu action arrives there as null.
    if (TaskRowMenuControllerDelegate *d = delegate())
        d->paste(qobject_cast<QAction *>(sender));
}
