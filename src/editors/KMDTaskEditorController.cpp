/*
 * Fills the task editor from a task and holds the edited values, which property bindings share
 * with the panes. Both set-up paths meet in setupEditorWithTask: a new task is first built in a
 * temporary store, then read like a stored one and marked as new afterwards. loadTask copies the
 * task's values into the editor, and the later steps (project list, account type, sections,
 * options) work from those values, so it has to run first. The calendar ID decides whether the
 * Reminders rules apply, and these narrow the options and set the account type. The project pop-up
 * mirrors a menu, and the callback given to the menu's filler leads to didSelectProject.
 */
#include "editors/KMDTaskEditorController.h"

#include "app/IGroupMenus.h"
#include "editors/ContextActionChooser.h"
#include "editors/KMDEditorFieldPicker.h"
#include "editors/StatusController.h"
#include "editors/TagChooserController.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using km::ostore::ManagedObject;

namespace {

// The strings are identifiers compared letter by letter elsewhere in the class, so a changed
// spelling here must also be made in _sectionsRequiredForCurrentInfo and
// _optionIsAvailableForReminders. The list is built on the first call and shared after that.
const QStringList &optionTypes()
{
    static const QStringList types{QStringLiteral("Icon"),
                                   QStringLiteral("Project & Context"),
                                   QStringLiteral("Action, Priority & Percent Complete"),
                                   QStringLiteral("Tags"),
                                   QStringLiteral("Subtasks / Checklist Items"),
                                   QStringLiteral("Comments"),
                                   QStringLiteral("URL")};
    return types;
}

// An absent date becomes an invalid QDateTime, the form in which the editor holds "no date" and
// which isDateRangeValid tests for.
QDateTime qDate(const std::optional<km::Date> &date) { return date ? date->toQDateTime() : QDateTime(); }

} // namespace

KMDTaskEditorController::KMDTaskEditorController(QWidget *parent) : KMDCalendarItemEditorController(parent) {}

KMDTaskEditorController::~KMDTaskEditorController() = default;

// ---- set-up ----

KMCalTask *KMDTaskEditorController::_createTemporaryTask(KMCalCalendarStore *store, double referenceTime,
                                                          const InitialSettings &block)
{
    // Builds the task in three steps: the store's defaults, then the reference time, then the
    // caller's block. The block runs last, so its settings win over the defaults and are not
    // touched by the date correction above it.
    km::ostore::ObjectRef<KMCalTask> task = KMCalTask::taskWithDefaultsUsingStore(store);
    if (!task)
        return nullptr;
    // kNoDate is a marker compared for exact equality; with it the default dates stay as they are.
    if (referenceTime != kNoDate) {
        task->setDueTime(referenceTime);
        // A due time earlier than the default start would leave a reversed range, so the start is
        // pulled back to the end: start 10:00 with end 09:00 becomes 09:00 for both. Both dates
        // must exist before they are dereferenced.
        if (task->startDate() && task->endDate() && *task->startDate() > *task->endDate())
            task->setStartDate(task->endDate());
    }
    if (block)
        block(task.get());
    return task.get();
}

void KMDTaskEditorController::setupEditorWithNewTaskWithReferenceTime(km::Date referenceTime)
{
    // The empty braces make an empty std::function, which _createTemporaryTask tests before
    // calling.
    setupEditorWithNewTaskWithReferenceTimeApplyInitialSettingsWithBlock(referenceTime, {});
}

void KMDTaskEditorController::setupEditorWithNewTaskWithReferenceTimeApplyInitialSettingsWithBlock(km::Date referenceTime,
                                                                                                  InitialSettings block)
{
    const std::shared_ptr<KMCalTemporaryCalendarStore> temp = KMCalTemporaryCalendarStore::TemporaryStore();
    // The store must stay usable while setupEditorWithTask reads the task, so automatic
    // invalidation is turned off here and the store is invalidated by hand once the values are
    // copied.
    temp->setAutomaticallyInvalidateStore(false);
    if (KMCalTask *task = _createTemporaryTask(temp.get(), referenceTime.seconds(), block))
        setupEditorWithTask(task);
    temp->invalidateStoreReference();
    // The block is moved into the member after _createTemporaryTask has used it; moving it earlier
    // would hand that call a moved-from function.
    m_applyDefaultsBlock = std::move(block);
    m_originalReferenceTime = referenceTime.seconds();
    // These two lines must follow the load, because loadTask stores the ID of the temporary task.
    // Clearing it keeps the editor from pointing at an object of a store that has been
    // invalidated.
    setIsNewItem(true);
    setObjectID(std::nullopt);
}

void KMDTaskEditorController::setupEditorWithTask(KMCalTask *task)
{
    // A null task leaves the editor as it was, with no signal and no cancel.
    if (!task)
        return;
    // A read-only task is not loaded at all. The cancel waits for the next pass of the event loop,
    // so the caller's set-up call returns first, and the delegate is looked up when the timer
    // fires, so one set right after this call still gets the message.
    if (!task->isEditable()) {
        setDiscardChanges(true);
        QPointer<KMDTaskEditorController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->delegate())
                self->delegate()->cancelEditor(self.data());
        });
        return;
    }
    // The set-up flag is down while the setters run and goes up again as the last step. Between
    // the two the order matters: the project list and the account type read the calendar ID and
    // project that loadTask stores, and the required sections depend on the loaded values.
    setSetupIsDone(false);
    loadTask(task);
    _updateProjectList();
    updateAccountType();
    _addSectionsRequiredForCurrentInfo();
    _addSectionsFromUserPreferences();
    refreshOptions();
    // The actions on offer depend on the task, so they are worked out again for each one loaded.
    // Without a factory, or with a pane of another type, the step is skipped.
    if (auto *chooser = subEditorController() ? dynamic_cast<ContextActionChooser *>(subEditorController()->contextActionChooser()) : nullptr)
        chooser->setValidActionIntegers(validActionIntegersForTask(task));
    // Clears the flag that an earlier read-only task may have left set.
    setDiscardChanges(false);
    setSetupIsDone(true);
}

void KMDTaskEditorController::loadTask(KMCalTask *task)
{
    // 2.
    setObjectID(AlmanderID::AlmanderIDFromObject(task));
    setItemTitle(task->title());
    setTitleColor(task->color().toQColor());
    setStartDate(qDate(task->startDate()));
    setEndDate(qDate(task->dueDate()));
    // This must run before the percentage is set further down. For a completed task with a stored
    // date it also sets 100, so the later setPercentComplete(100) returns early and the stored
    // date survives. For a completed task without a date, the later call stamps the current time;
    // in the reverse order, the empty date would knock 100 back to 0.
    setCompletedDate(qDate(KMCalTask::dateFrom(task->value(u"completedDate"))));
    // The relation can hold several locations, but the editor takes the first; an empty list
    // clears the location.
    const km::ostore::ObjectList locations = task->toMany(u"locations");
    setLocation(locations.isEmpty() ? nullptr : dynamic_cast<const KMLocation *>(locations.first().get()));
    setIcon(task->icon().isEmpty() ? QString() : task->icon());
    setItemColor(task->itemColor() ? task->itemColor()->toQColor() : QColor());
    setStartDateIncludesTime(task->startDateIncludesTime());
    setDueDateIncludesTime(task->dueDateIncludesTime());
    setSensitivity(int(task->sensitivity()));
    setHasRecurrence(task->hasRecurrence());
    setTaskRecurrenceType(int(task->recurrenceType()));
    // 3.
    double reference = kNoDate;
    // Type 0 counts from the due time and type 2 from the start time; another type, such as 1,
    // keeps kNoDate. The member is read here, so setTaskRecurrenceType has to come before this.
    if (m_taskRecurrenceType == 0)
        reference = task->dueTime();
    else if (m_taskRecurrenceType == 2)
        reference = task->startTime();
    setRecurrenceReferenceTime(reference);
    // 4.
    ManagedObject *project = task->toOne(u"project");
    // The project is assigned directly and has no change signal, so the pop-up shows it once
    // _updateProjectList runs. A task without a project resets the pointer left by an earlier
    // task.
    m_project = project ? BXProject::initWithProject(project, task->calendar()) : nullptr;
    ManagedObject *context = task->toOne(u"context");
    setContext(context ? BXContext::initWithContext(context) : nullptr);
    // 5.
    setCalendarID(task->calendar() ? task->calendar()->objectID() : km::ostore::ObjectID());
    if (QToolButton *flag = flaggedButton()) {
        // Qt ignores setChecked on a button that is not checkable, so this line comes first.
        flag->setCheckable(true);
        flag->setChecked(task->flagged());
    }
    setTaskAction(int(task->action()));
    setTaskPriority(int(task->priority()));
    setFCPriority(KMCalFCPriority::fromValue(task->value(u"FCPriority")));
    setURL(task->value(u"url").toString());
    // 6.
    setPercentComplete(task->isCompleted() ? 100 : int(task->percentComplete()));
    // 7.
    KMCalTask *parent = task->parentTask();
    // A task without a parent gets a null ID, which clears the one from an earlier task and makes
    // isSubtask false.
    setParentTaskID(parent ? AlmanderID::AlmanderIDFromObject(parent) : AlmanderID());
    setParentTaskRepeats(parent && parent->hasRecurrence());
    // 8.
    setTaskType(int(task->type()));
    // Subtasks are reduced to their titles, in the order the relation gives them, and equal titles
    // stay as separate entries.
    QStringList titles;
    for (const auto &child : task->toMany(u"subTasks"))
        titles << child->value(u"title").toString();
    setChildTasks(titles);
    // 9-10.
    editorValues().readNotesWithNotesInfo(dynamic_cast<const NotesContainer *>(task->notesInfo()));
    // The notes were written straight into the editor values, past any setter, so the signals are
    // sent by hand; without them bound panes would keep showing the old notes.
    emit notesChanged();
    emit notesAreRichTextChanged();
    QVariantList tags;
    for (const auto &tag : task->tags())
        if (const auto *t = dynamic_cast<const KMTag *>(tag.get()))
            tags << TagChooserController::DictionaryForTag(t);
    setTags(tags);
    // 11.
    if (task->hasRecurrence())
        if (const KMCalRecurrenceRule *rule = task->recurrenceRule()) {
            // The rule fills several fields in one call without going through their setters, so
            // each dependent property is announced by hand afterwards, when all the fields already
            // hold their new values.
            editorValues().setupRecurrenceFieldsUsingRecurrenceRule(*rule);
            emit recurrenceTypeChanged();
            emit recurrenceIntervalChanged();
            emit recurrenceEndChanged();
            emit recurrenceDaysOfTheWeekChanged();
            emit recurrenceDaysOfTheMonthChanged();
            emit recurrenceMonthsOfTheYearChanged();
            emit nthWeekDaysOfTheMonthChanged();
        }
    // 12.
    QVariantList alarms;
    // Each alarm becomes a map with a single key. A relative trigger takes precedence over an
    // absolute date, so a relative value of -900 gives relativeTrigger: -900. An alarm with
    // neither is left out, and a relative alarm without a value counts as 0.
    for (const auto &alarm : task->orderedAlarms()) {
        const auto *a = dynamic_cast<const KMCalAlarm *>(alarm.get());
        if (!a)
            continue;
        if (a->usesRelativeTrigger())
            alarms << QVariantMap{{QStringLiteral("relativeTrigger"), a->relativeTrigger().value_or(0.0)}};
        else if (a->absoluteTriggerDate())
            alarms << QVariantMap{{QStringLiteral("absoluteTriggerDate"), a->absoluteTriggerDate()->toQDateTime()}};
    }
    setAlarms(alarms);
}

QList<int> KMDTaskEditorController::validActionIntegersForTask(const KMCalTask *task)
{
    // A null task gives an empty list.
    QList<int> actions;
    for (int action = 0; action <= 10; ++action)
        if (task && task->canBeAssignedAction(action))
            actions << action;
    return actions;
}

// ---- hooks ----

void KMDTaskEditorController::_initialAwakeSetup()
{
    KMDCalendarItemEditorController::_initialAwakeSetup();
    showFlaggedButton(true);
    if (QToolButton *flag = flaggedButton())
        flag->setCheckable(true);
    // The row number in the pop-up is not the position in the menu, because fillProjectPopUp skips
    // separators and submenus; the item data holds the menu position. With Inbox, a separator and
    // Work, row 1 carries 2 and triggers the third action. The activated signal comes from the
    // user's choice, not from setCurrentIndex, so filling the pop-up triggers nothing.
    if (QComboBox *popUp = calendarPopUp())
        connect(popUp, &QComboBox::activated, this, [this](int index) {
            const QList<QAction *> actions = calendarMenu() ? calendarMenu()->actions() : QList<QAction *>();
            const int item = calendarPopUp()->itemData(index).toInt();
            // The menu may have been refilled since the row was added, so the stored position is
            // checked against its current length.
            if (item >= 0 && item < actions.size())
                actions[item]->trigger();
        });
}

SubEditorViewController *KMDTaskEditorController::timeChooserController()
{
    return subEditorController() ? subEditorController()->taskTimeChooser() : nullptr;
}

QList<SubEditorSectionInfo> KMDTaskEditorController::allSubEditors() const
{
    QList<SubEditorSectionInfo> out;
    // A type for which no section info is found is skipped, so the result can be shorter than
    // optionTypes.
    for (const QString &type : optionTypes())
        if (auto info = SubEditorSectionInfo::SubEditorInfoForType(type))
            out << *info;
    return out;
}

std::optional<KMFetchRequest> KMDTaskEditorController::triggerFetchRequest() const
{
    return KMCalCalendarStoreFetchRequests::taskTriggerFetchRequestOnlyShowingTriggersForNewMenu(false);
}

QStringList KMDTaskEditorController::_sectionsRequiredForCurrentInfo() const
{
    QStringList sections = KMDCalendarItemEditorController::_sectionsRequiredForCurrentInfo();
    // A section opens when it has something to show. A project alone does not open this one, since
    // the project has its own pop-up; a context or a non-zero action does.
    if (m_context || m_taskAction != 0)
        sections << QStringLiteral("Project & Context");
    // Both ends are left out: 40 percent opens the section, while 0 and 100 do not unless a
    // priority is set.
    if ((m_percentComplete > 0 && m_percentComplete < 100) || m_taskPriority != 0)
        sections << QStringLiteral("Action, Priority & Percent Complete");
    if (!m_childTasks.isEmpty())
        sections << QStringLiteral("Subtasks / Checklist Items");
    // Asking for the sections also has a side effect: it hides the busy selector in the status
    // pane, which tasks do not use here.
    if (SubEditorFactory *factory = subEditorController())
        if (auto *status = dynamic_cast<StatusController *>(factory->statusChooser()))
            status->setShowBusyStatusSelector(false);
    return sections;
}

bool KMDTaskEditorController::_optionIsAvailableForReminders(const QString &sectionType)
{
    return sectionType == QLatin1String("Icon") || sectionType == QLatin1String("Comments") ||
           sectionType == QLatin1String("Action, Priority & Percent Complete");
}

bool KMDTaskEditorController::_isSelectedSyncAccountTheRemindersAccount() const
{
    // The test compares calendar IDs, not accounts. With no default store, no built-in Reminders
    // calendar or a null calendar ID the answer is false, so the Reminders rules stay off.
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    KMCalCalendar *reminders = store ? KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store) : nullptr;
    return reminders && !m_calendarID.isNull() && reminders->objectID() == m_calendarID;
}

bool KMDTaskEditorController::_selectedSyncAccountRequiresAProject() const
{
    // Reminders is settled first, without looking at sync accounts. For another calendar, one
    // account that does not support a missing project is enough for true; a calendar that cannot
    // be found gives false.
    if (_isSelectedSyncAccountTheRemindersAccount())
        return true;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || m_calendarID.isNull())
        return false;
    const km::ostore::ObjectRef<> calendar = store->managedObjectContext()->existingObject(m_calendarID);
    if (!calendar)
        return false;
    for (const auto &account : calendar->toMany(u"syncAccounts"))
        if (const auto *a = dynamic_cast<const KMSyncAccount *>(account.get()); a && !a->supportsNilProject())
            return true;
    return false;
}

bool KMDTaskEditorController::enableSubEditorOptionAtIndex(int index)
{
    // For Reminders the fixed list alone decides and the base class is not asked; for other
    // calendars the base class decides alone.
    if (!_isSelectedSyncAccountTheRemindersAccount())
        return KMDCalendarItemEditorController::enableSubEditorOptionAtIndex(index);
    return _optionIsAvailableForReminders(identifierForSubEditorOptionAtIndex(index));
}

QString KMDTaskEditorController::toolTipForSubEditorOptionAtIndex(int index)
{
    const QString base = KMDCalendarItemEditorController::toolTipForSubEditorOptionAtIndex(index);
    if (!_isSelectedSyncAccountTheRemindersAccount() || _optionIsAvailableForReminders(identifierForSubEditorOptionAtIndex(index)))
        return base;
    // The reason is appended to the base text rather than replacing it, so a base tip of "Tags"
    // becomes "Tags. Not available for Reminders" before translation.
    return QStringLiteral("%1. %2").arg(base, KMLocalizedString(QStringLiteral("Not available for Reminders")));
}

bool KMDTaskEditorController::isDateRangeValid() const
{
    if (!startDate().isValid() || !endDate().isValid())
        return true;
    return editorValues().isDateRangeValid();
}

void KMDTaskEditorController::didSelectProject(const std::shared_ptr<BXProject> &project, const km::ostore::ObjectID &calendarID)
{
    // The calendar ID has to be stored before the two calls that follow, since the Reminders test
    // behind the option states and the account type reads it. The project may be null, and the
    // calendar ID then still tells which list was chosen.
    m_project = project;
    setCalendarID(calendarID);
    refreshOptions();
    updateAccountType();
}

void KMDTaskEditorController::_updateProjectList()
{
    IGroupMenus *groups = IGroupMenus::registered();
    QMenu *menu = calendarMenu();
    if (!groups || !menu)
        return;
    const AlmanderID calendar = m_calendarID.isNull() ? AlmanderID() : AlmanderID::AlmanderIDWrapperForManagedObjectID(m_calendarID, QString());
    // The callback is handed to the menu filler and may be called after the editor is gone, so it
    // holds a QPointer, which turns null on deletion, instead of a bare this.
    QPointer<KMDTaskEditorController> self(this);
    groups->fillMenu(menu, IGroupMenus::Kind::Projects, m_project ? m_project->almanderID() : AlmanderID(), calendar,
                     [self](const AlmanderID &groupID, const AlmanderID &calendarID) {
                         if (self)
                             self->didSelectProject(BXIntermediaryObject::ObjectWithAlmanderID<BXProject>(groupID),
                                                    calendarID.managedObjectID());
                     });
    // The pop-up is a copy of the menu, so it is rebuilt after the menu has been filled.
    fillProjectPopUp();
}

void KMDTaskEditorController::fillProjectPopUp()
{
    QComboBox *popUp = calendarPopUp();
    QMenu *menu = calendarMenu();
    if (!popUp || !menu)
        return;
    // clear, addItem and setCurrentIndex would each report index changes as if a choice had been
    // made, so the signals stay blocked until the method returns.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction *action = actions[i];
        if (action->isSeparator() || action->menu())
            continue;
        // The menu position travels as item data; the handler in _initialAwakeSetup needs it to
        // find the action again.
        popUp->addItem(action->icon(), action->text(), i);
        // The row just added is the last one, hence count() - 1. With no checked action the combo
        // box keeps the first row, and with several the last checked one wins.
        if (action->isChecked())
            popUp->setCurrentIndex(popUp->count() - 1);
    }
}

// Account type 1 stands for the Reminders list and 0 for the rest. It is derived from the calendar
// ID and must be refreshed after that ID changes.
void KMDTaskEditorController::updateAccountType() { setTaskAccountType(_isSelectedSyncAccountTheRemindersAccount() ? 1 : 0); }

void KMDTaskEditorController::refreshOptions()
{
    if (KMDEditorFieldPicker *picker = fieldPicker())
        picker->refreshInfoOnExistingOptions();
}

void KMDTaskEditorController::_updateAllBindingsAddBinding(bool add)
{
    // The base binds the time pane's shared keys; a task has no all-day binding of its own.
    KMDCalendarItemEditorController::_updateAllBindingsAddBinding(add);
    if (QObject *time = timeChooserController()) {
        // In these calls the editor's property comes first and the pane's second; the names can
        // differ, as dueDateIncludesTime and endDateIncludesTime do.
        bindPair(time, "completedDate", "completedDate", add);
        bindPair(time, "startDateIncludesTime", "startDateIncludesTime", add);
        bindPair(time, "dueDateIncludesTime", "endDateIncludesTime", add);
        bindPair(time, "taskRecurrenceType", "taskRecurrenceType", add);
        bindPair(time, "accountType", "accountType", add);
        // One way: the pane follows the editor.
        disconnect(m_parentRepeatsLink);
        if (add) {
            // The connection reports later changes, so the current value is pushed once by hand
            // first.
            time->setProperty("showRepeatsWithParentOption", m_parentTaskRepeats);
            QPointer<QObject> pane(time);
            m_parentRepeatsLink = connect(this, &KMDTaskEditorController::parentTaskRepeatsChanged, time, [this, pane] {
                if (pane)
                    pane->setProperty("showRepeatsWithParentOption", m_parentTaskRepeats);
            });
        }
    }
    SubEditorFactory *factory = subEditorController();
    if (!factory)
        return;
    QObject *status = factory->statusChooser();
    bindPair(status, "busyStatus", "busyStatus", add);
    bindPair(status, "sensitivity", "sensitivity", add);
    QObject *context = factory->contextActionChooser();
    bindPair(context, "calendarID", "projectCalendarID", add);
    bindPair(context, "context", "context", add);
    bindPair(context, "taskAction", "taskAction", add);
    QObject *priority = factory->priorityPercentChooser();
    bindPair(priority, "taskPriority", "taskPriority", add);
    bindPair(priority, "FCPriority", "FCPriority", add);
    bindPair(priority, "percentComplete", "percentComplete", add);
    bindPair(priority, "accountType", "accountType", add);
    QObject *subtasks = factory->subtasksChooser();
    bindPair(subtasks, "taskType", "taskType", add);
    bindPair(subtasks, "childTasks", "childTasks", add);
}

// ---- values ----

void KMDTaskEditorController::setStartDateIncludesTime(bool on)
{
    // This setter and the ones below return on an equal value. Without that check, two objects
    // that copy each other's changes would keep signalling back and forth.
    if (on == m_startDateIncludesTime)
        return;
    m_startDateIncludesTime = on;
    emit startDateIncludesTimeChanged();
}

void KMDTaskEditorController::setDueDateIncludesTime(bool on)
{
    if (on == m_dueDateIncludesTime)
        return;
    m_dueDateIncludesTime = on;
    emit dueDateIncludesTimeChanged();
}

void KMDTaskEditorController::setParentTaskRepeats(bool on)
{
    if (on == m_parentTaskRepeats)
        return;
    m_parentTaskRepeats = on;
    emit parentTaskRepeatsChanged();
}

void KMDTaskEditorController::setContext(const std::shared_ptr<BXContext> &context)
{
    // Contexts are compared by ID, because two wrapper objects can stand for the same context. The
    // pointer is replaced even then, but the signal is sent for a real change alone.
    const bool same = (!context && !m_context) ||
                      (context && m_context && context->almanderID() == m_context->almanderID());
    m_context = context;
    if (!same)
        emit contextChanged();
}

QVariant KMDTaskEditorController::contextValue() const { return QVariant::fromValue(m_context); }

// A variant that does not hold a context pointer converts to a null one and so clears the context.
void KMDTaskEditorController::setContextValue(const QVariant &value) { setContext(value.value<std::shared_ptr<BXContext>>()); }

void KMDTaskEditorController::setTaskAction(int action)
{
    if (action == m_taskAction)
        return;
    m_taskAction = action;
    emit taskActionChanged();
}

void KMDTaskEditorController::setTaskPriority(int priority)
{
    if (priority == m_taskPriority)
        return;
    m_taskPriority = priority;
    emit taskPriorityChanged();
}

void KMDTaskEditorController::setFCPriority(const std::optional<KMCalFCPriority> &priority)
{
    if (priority == m_FCPriority)
        return;
    m_FCPriority = priority;
    emit FCPriorityChanged();
}

QVariant KMDTaskEditorController::FCPriorityValue() const
{
    // An unset priority is passed on as an invalid QVariant, which keeps it distinct from a real
    // priority value.
    return m_FCPriority ? QVariant::fromValue(*m_FCPriority) : QVariant();
}

void KMDTaskEditorController::setTaskType(int type)
{
    if (type == m_taskType)
        return;
    m_taskType = type;
    emit taskTypeChanged();
}

void KMDTaskEditorController::setPercentComplete(int percent)
{
    if (percent == m_percentComplete)
        return;
    // Going from 40 to 100 stamps the current time, and going from 100 to 60 clears the date. The
    // date field is written directly, not through setCompletedDate, and both fields are final
    // before a signal goes out, so a listener cannot see 100 without a date.
    m_percentComplete = percent;
    bool dateChanged = false;
    if (percent == 100) {
        m_completedDate = km::Date::now().toQDateTime();
        dateChanged = true;
    } else if (m_completedDate.isValid()) {
        m_completedDate = QDateTime();
        dateChanged = true;
    }
    emit percentCompleteChanged();
    if (dateChanged)
        emit completedDateChanged();
}

void KMDTaskEditorController::setCompletedDate(const QDateTime &date)
{
    if (date == m_completedDate && date.isValid() == m_completedDate.isValid())
        return;
    m_completedDate = date;
    bool percentChanged = false;
    // The mirror of setPercentComplete: a date set at 40 percent raises it to 100, and removing
    // the date at 100 drops it to 0. Replacing one valid date by another leaves 100 alone, and a
    // missing date does not disturb a partial value such as 40.
    if (date.isValid() && m_percentComplete != 100) {
        m_percentComplete = 100;
        percentChanged = true;
    } else if (!date.isValid() && m_percentComplete == 100) {
        m_percentComplete = 0;
        percentChanged = true;
    }
    emit completedDateChanged();
    if (percentChanged)
        emit percentCompleteChanged();
}

void KMDTaskEditorController::setTaskRecurrenceType(int type)
{
    if (type == m_taskRecurrenceType)
        return;
    m_taskRecurrenceType = type;
    emit taskRecurrenceTypeChanged();
}

void KMDTaskEditorController::setCalendarID(const km::ostore::ObjectID &identifier)
{
    if (identifier == m_calendarID)
        return;
    // The account type is not updated here; setupEditorWithTask and didSelectProject do that after
    // calling this setter.
    m_calendarID = identifier;
    emit calendarIDChanged();
}

void KMDTaskEditorController::setParentTaskID(const AlmanderID &identifier)
{
    if (identifier == m_parentTaskID)
        return;
    m_parentTaskID = identifier;
    // This signal also announces isSubtask, which is computed from the ID.
    emit parentTaskIDChanged();
}

void KMDTaskEditorController::setChildTasks(const QStringList &titles)
{
    // The comparison includes the order, so changing A, B to B, A counts as a change and is
    // signalled.
    if (titles == m_childTasks)
        return;
    m_childTasks = titles;
    emit childTasksChanged();
}

void KMDTaskEditorController::setTaskAccountType(qint64 type)
{
    if (type == accountType())
        return;
    // The value itself is kept by the base class; this setter adds the change signal that the
    // accountType property and the panes bound to it need.
    setAccountType(type);
    emit accountTypeChanged();
}
