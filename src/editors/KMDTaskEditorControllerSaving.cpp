// The task editor's write side: whether the values differ from the task, the save (subtasks
// matched by title), and the task templates.
#include "editors/KMDTaskEditorController.h"

#include "editors/EditorStoredValues.h"
#include "eventkit/EventKitController.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QAction>
#include <QCollator>
#include <QMenu>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWidget>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// A missing identifier denotes a missing object.
bool denotes(const AlmanderID &identifier, const ManagedObject *object)
{
    // Both sides missing counts as a match, one side missing as a mismatch: a null identifier
    // against an existing project gives false, so removing a project in the editor is seen as a
    // change.
    if (identifier.isNull() || !object)
        return identifier.isNull() && !object;
    return identifier.isIDForObject(object);
}

bool flaggedIn(const KMDTaskEditorController *editor)
{
    // The button itself holds the editor's flag state. An editor without the button reads as
    // unflagged.
    const QToolButton *flag = editor->flaggedButton();
    return flag && flag->isChecked();
}

ManagedObject *fetch(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    // A null identifier gives a null object, so a relation setter fed from here clears the
    // relation when the editor has nothing chosen.
    return identifier.isNull() ? nullptr : KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier);
}

} // namespace

// ---- change detection ----

bool KMDTaskEditorController::_editorChildTasksAreSameAsSubtasks(const ObjectList &subtasks) const
{
    // The counts are compared first, then each stored title is looked up in the editor's list.
    // Position plays no part: stored "Buy, Pack" against edited "Pack, Buy" counts as the same.
    if (subtasks.size() != m_childTasks.size())
        return false;
    for (const auto &subtask : subtasks)
        if (!m_childTasks.contains(subtask->value(u"title").toString()))
            return false;
    return true;
}

bool KMDTaskEditorController::_editorValuesAreDifferentThanTask(KMCalTask *task)
{
    // Compares without writing anything and stops at the first difference. _changesHaveBeenMade
    // uses it for a stored task and for a freshly defaulted one, so a value left out here would
    // not be noticed as an edit by that method.
    if (!task)
        return true;
    const bool reminders = _isSelectedSyncAccountTheRemindersAccount();
    if (!task->calendar() || task->calendar()->objectID() != m_calendarID || sharedValuesDifferFrom(task) ||
        task->flagged() != flaggedIn(this))
        return true;
    // A reminder has no start.
    if (!reminders && (task->startDateIncludesTime() != m_startDateIncludesTime || !sameStoredDate(task->startDate(), startDate())))
        return true;
    // The completion date is read by key and goes through KMCalTask::dateFrom, so that
    // sameStoredDate receives a date and not the raw stored value. writeTaskCompletion makes the
    // same comparison.
    if (task->dueDateIncludesTime() != m_dueDateIncludesTime || !sameStoredDate(task->dueDate(), endDate()) ||
        !sameStoredDate(KMCalTask::dateFrom(task->value(u"completedDate")), m_completedDate))
        return true;
    // No project or context in the editor becomes a null identifier, which denotes() matches only
    // with a task that has none either.
    if (!denotes(m_project ? m_project->almanderID() : AlmanderID(), task->toOne(u"project")) ||
        !denotes(m_context ? m_context->almanderID() : AlmanderID(), task->toOne(u"context")) ||
        !denotes(m_parentTaskID, task->parentTask()))
        return true;
    if (task->action() != m_taskAction || task->priority() != m_taskPriority ||
        KMCalFCPriority::fromValue(task->value(u"FCPriority")) != m_FCPriority || task->percentComplete() != m_percentComplete ||
        task->recurrenceType() != m_taskRecurrenceType)
        return true;
    // A task that does not repeat is represented by a null rule in both comparisons. Pattern and
    // end are tested apart, as writeTaskRecurrence also writes them apart.
    const KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
    if (!editorValues().recurrenceHasSamePatternAsRule(rule) || !sameRecurrenceEnd(editorValues().recurrenceEnd, rule))
        return true;
    return !_editorChildTasksAreSameAsSubtasks(task->toMany(u"subTasks"));
}

bool KMDTaskEditorController::_changesHaveBeenMade()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return false;
    // A new item has no stored task to compare with, so the baseline is a task built in a
    // temporary store from the same reference time and defaults block that this editor keeps.
    // Defaults the user left alone therefore do not count as changes.
    if (isNewItem()) {
        const std::shared_ptr<KMCalTemporaryCalendarStore> temp = KMCalTemporaryCalendarStore::TemporaryStore();
        temp->setAutomaticallyInvalidateStore(false);
        KMCalTask *fresh = _createTemporaryTask(temp.get(), m_originalReferenceTime, m_applyDefaultsBlock);
        // A baseline that could not be created counts as changed. The comparison has to finish
        // before the store reference is invalidated, because fresh belongs to the temporary store;
        // only the bool is carried past that point.
        const bool changed = !fresh || _editorValuesAreDifferentThanTask(fresh);
        temp->invalidateStoreReference();
        return changed;
    }
    // Stays false when there is no object ID or when the object found is not a KMCalTask, so in
    // those cases nothing is reported as edited.
    bool changed = false;
    if (objectID())
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store, *objectID(), [&](ManagedObject *object, KMCalCalendarStore *) {
            if (auto *task = dynamic_cast<KMCalTask *>(object))
                changed = _editorValuesAreDifferentThanTask(task);
        });
    return changed;
}

// ---- saving ----

void KMDTaskEditorController::_assignEditorChildTasksToParentTask(KMCalTask *task)
{
    // Rebuilds the whole subtask list in the editor's order: a title takes over a stored subtask
    // with exactly that title, or else gets a new child. The match is by title alone, so a renamed
    // entry is treated as a new subtask.
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!task || !store)
        return;
    // Taken before the loop attaches new children, so the search covers just the subtasks that
    // existed at the start.
    const ObjectList current = task->toMany(u"subTasks");
    ObjectList kept;
    qint64 position = 1;
    for (const QString &title : m_childTasks) {
        // Blank entries produce no subtask and use up no position: "Buy", "  ", "Pack" are stored
        // with sequences 1 and 2.
        if (title.trimmed().isEmpty())
            continue;
        // Excluding what is already in kept lets a stored subtask be used once. With the title
        // "Call" entered twice and one stored "Call", the first entry takes the stored subtask and
        // the second inserts a new one.
        auto found = std::find_if(current.begin(), current.end(), [&](const ObjectRef<> &t) {
            return t->value(u"title").toString() == title && !kept.contains(t);
        });
        KMCalTask *child = nullptr;
        if (found != current.end()) {
            child = dynamic_cast<KMCalTask *>(found->get());
        } else {
            child = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
            if (child) {
                child->setTitle(title);
                task->becomeTheParentOfThisNewTask(child);
            }
        }
        // Reached with null when the insert failed or the object is of another kind. The entry is
        // skipped before position advances, so the sequence numbers stay without gaps.
        if (!child)
            continue;
        child->setSequence(position++);
        kept << ObjectRef<>(child);
    }
    // Replaces the relation as a whole. A stored subtask that no title claimed is not in kept and
    // so leaves the parent's list.
    task->setSubTasks(kept);
}

bool KMDTaskEditorController::saveEditorChanges()
{
    // An answer from this call ends the save before beginSaving, with no task fetched or touched.
    // The date range check is handed over as a callback.
    if (const std::optional<bool> answer = answerWithoutWriting([this] { return isDateRangeValid(); }))
        return *answer;
    beginSaving();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    KMCalTask *task = nullptr;
    bool changed = false;
    if (isNewItem()) {
        task = store ? KMCalTask::taskWithDefaultsUsingStore(store).get() : nullptr;
        // A new task must reach the store even if every value equals its default and no write step
        // below reports a difference.
        changed = true;
    } else if (store && objectID()) {
        task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, *objectID()));
    }
    // Past this block store is not null either, since both branches above need it to obtain a
    // task. The write steps rely on that and use store without testing it.
    if (!task) {
        KM_LOG_ERROR(QStringLiteral("%1 found no task to save").arg(QLatin1String(Q_FUNC_INFO)));
        return KMDCalendarItemEditorController::saveEditorChanges();
    }
    const bool reminders = _isSelectedSyncAccountTheRemindersAccount();
    // The results are joined with |=, which evaluates its right side every time. A
    // short-circuiting || would skip the remaining steps after the first one that wrote something.
    changed |= writeTaskCalendar(task, store);
    // Set on every save but not counted in changed, so this value alone does not cause the store
    // to be saved.
    task->setIsEKReminder(reminders);
    changed |= writeTaskHeader(task);
    // Has to run before writeTaskPlanning and writeTaskRecurrence: it reads the stored recurrence
    // type and rule to decide whether the pattern moves with the date, and it may alter the
    // editor's pattern, which writeTaskRecurrence then writes.
    changed |= writeTaskDates(task);
    changed |= writeTaskRelations(task, store);
    changed |= writeTaskPlanning(task);
    changed |= writeTaskDetails(task, store);
    changed |= writeTaskRecurrence(task, store);
    changed |= writeTaskCompletion(task);
    if (!_editorChildTasksAreSameAsSubtasks(task->toMany(u"subTasks"))) {
        _assignEditorChildTasksToParentTask(task);
        changed = true;
    }
    // With no difference found the store is not saved and the call still completes as a success.
    // After a refusal completeSave is not reached.
    if (changed && !storeTaskChanges(task, store))
        return false;
    return completeSave();
}

// A read-only calendar gives way to the default task calendar.
bool KMDTaskEditorController::writeTaskCalendar(KMCalTask *task, KMCalCalendarStore *store)
{
    // A task already in the chosen calendar is left there, without a look at whether that calendar
    // is read-only.
    if (task->calendar() && task->calendar()->objectID() == m_calendarID)
        return false;
    // With no calendar chosen the lookup is skipped and calendar stays null. The fallback below
    // applies to a calendar that was found and is read-only, not to a missing one.
    ObjectRef<> calendar = m_calendarID.isNull() ? ObjectRef<>() : store->managedObjectContext()->existingObject(m_calendarID);
    if (calendar && calendar->value(u"readOnly").toBool())
        calendar = ObjectRef<>(KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
    task->setCalendar(calendar.get());
    return true;
}

// Title, flag, icon, colour and whether the dates include a time.
bool KMDTaskEditorController::writeTaskHeader(KMCalTask *task)
{
    bool wrote = writeTitle(task);
    wrote |= writeWhenDifferent(task->flagged(), flaggedIn(this), [&] { task->setFlagged(flaggedIn(this)); });
    wrote |= writeIcon(task);
    wrote |= writeItemColor(task);
    wrote |= writeWhenDifferent(task->startDateIncludesTime(), m_startDateIncludesTime,
                                [&] { task->setStartDateIncludesTime(m_startDateIncludesTime); });
    wrote |= writeWhenDifferent(task->dueDateIncludesTime(), m_dueDateIncludesTime,
                                [&] { task->setDueDateIncludesTime(m_dueDateIncludesTime); });
    return wrote;
}

// A date move of a series anchored on that date (repeating from the start, type 2, or from the
// due date, type 0) moves the pattern along.
bool KMDTaskEditorController::writeTaskDates(KMCalTask *task)
{
    // True while the editor's pattern still equals the stored rule, meaning the repeat itself was
    // not edited. If it was edited, the pattern the user chose stands and is not moved.
    const auto patternsMatch = [&] {
        const KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
        return rule && hasRecurrence() && editorValues().recurrenceHasSamePatternAsRule(rule);
    };
    bool wrote = false;
    if (!sameStoredDate(task->startDate(), startDate())) {
        // Kept before setStartDate overwrites it, because the pattern is moved from the old date
        // to the new one.
        const std::optional<km::Date> previous = task->startDate();
        task->setStartDate(storedDateOf(startDate()));
        // This alters the editor's recurrence and not the task's rule. The editor then no longer
        // matches the stored pattern, which is what makes writeTaskRecurrence replace the rule. A
        // new item, a missing old date or an invalid new one leaves the pattern alone.
        if (task->recurrenceType() == 2 && patternsMatch() && previous && startDate().isValid() && !isNewItem())
            editorValues().updateRecurrenceToMatchNewDate(startDate(), previous->toQDateTime());
        wrote = true;
    }
    if (!sameStoredDate(task->dueDate(), endDate())) {
        const std::optional<km::Date> previous = task->dueDate();
        task->setDueDate(storedDateOf(endDate()));
        // The stored type cannot be 0 and 2 at once, so at most one of the two blocks moves the
        // pattern, even when both dates change in the same save.
        if (task->recurrenceType() == 0 && patternsMatch() && previous && endDate().isValid() && !isNewItem())
            editorValues().updateRecurrenceToMatchNewDate(endDate(), previous->toQDateTime());
        wrote = true;
    }
    return wrote;
}

// The parent task, the project (with the sync account it belongs to) and the context.
bool KMDTaskEditorController::writeTaskRelations(KMCalTask *task, KMCalCalendarStore *store)
{
    const AlmanderID project = m_project ? m_project->almanderID() : AlmanderID();
    const AlmanderID context = m_context ? m_context->almanderID() : AlmanderID();
    // The lookups sit inside the callbacks, so an object is fetched as part of the write and not
    // for the comparison. A null identifier makes fetch return null, which clears the relation.
    bool wrote = writeUnlessSame(denotes(m_parentTaskID, task->parentTask()),
                                 [&] { task->setParentTask(dynamic_cast<KMCalTask *>(fetch(store, m_parentTaskID))); });
    wrote |= writeUnlessSame(denotes(project, task->toOne(u"project")), [&] {
        task->setProjectAndUpdateSyncAccountForProject(dynamic_cast<KMProject *>(fetch(store, project)));
    });
    wrote |= writeUnlessSame(denotes(context, task->toOne(u"context")), [&] { task->setToOne(u"context", fetch(store, context)); });
    return wrote;
}

// Action, priorities, percent complete and what the repeat counts from.
bool KMDTaskEditorController::writeTaskPlanning(KMCalTask *task)
{
    bool wrote = writeWhenDifferent(task->action(), m_taskAction, [&] { task->setAction(m_taskAction); });
    wrote |= writeWhenDifferent(task->priority(), m_taskPriority, [&] { task->setPriority(m_taskPriority); });
    // An unset priority is stored as an invalid QVariant, which keeps "none" distinct from any set
    // value.
    wrote |= writeWhenDifferent(KMCalFCPriority::fromValue(task->value(u"FCPriority")), m_FCPriority, [&] {
        task->setValue(u"FCPriority", m_FCPriority ? QVariant::fromValue(*m_FCPriority) : QVariant());
    });
    wrote |= writeWhenDifferent(task->percentComplete(), m_percentComplete, [&] { task->setPercentComplete(m_percentComplete); });
    // Written after writeTaskDates has used the old value. If the user changes the type from 0 to
    // 2 and moves the due date in one save, the date step still sees 0 and moves the pattern with
    // the due date.
    wrote |= writeWhenDifferent(task->recurrenceType(), m_taskRecurrenceType,
                                [&] { task->setRecurrenceType(m_taskRecurrenceType); });
    return wrote;
}

bool KMDTaskEditorController::writeTaskDetails(KMCalTask *task, KMCalCalendarStore *store)
{
    // Each step reports whether it wrote, and all of them run whatever the earlier ones returned.
    bool wrote = writeNotes(task);
    wrote |= writeAlarms(task, store);
    wrote |= writeTags(task, store);
    wrote |= writeLocation(task, store);
    wrote |= writeURL(task);
    wrote |= writeSensitivity(task);
    return wrote;
}

// A new pattern replaces the rule; a new end alone is written into the rule.
bool KMDTaskEditorController::writeTaskRecurrence(KMCalTask *task, KMCalCalendarStore *store)
{
    bool wrote = writeUnlessSame(editorValues().recurrenceHasSamePatternAsRule(task->hasRecurrence() ? task->recurrenceRule() : nullptr),
                                 [&] { task->setRecurrenceRuleFixRule(editorValues().generateRecurrenceRuleUsingStore(store).get(), true); });
    // The rule is read again because the statement above may have replaced or removed it.
    // Comparing with the earlier rule would test the end against an object the task no longer
    // uses.
    if (KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
        rule && !sameRecurrenceEnd(editorValues().recurrenceEnd, rule)) {
        rule->setRecurrenceEnd(editorValues().recurrenceEnd);
        wrote = true;
    }
    return wrote;
}

bool KMDTaskEditorController::writeTaskCompletion(KMCalTask *task)
{
    // dateFrom and dateValue are the two directions of the conversion for the stored key: the
    // first for comparing, the second for writing.
    bool wrote = writeUnlessSame(sameStoredDate(KMCalTask::dateFrom(task->value(u"completedDate")), m_completedDate),
                                 [&] { task->setValue(u"completedDate", KMCalTask::dateValue(storedDateOf(m_completedDate))); });
    wrote |= writeWhenDifferent(task->type(), m_taskType, [&] { task->setType(m_taskType); });
    return wrote;
}

// False when the store refused: kept open with the values, so that a retry writes them again.
bool KMDTaskEditorController::storeTaskChanges(KMCalTask *task, KMCalCalendarStore *store)
{
    const km::Error error = store->saveChanges();
    if (error.isNull())
        return true;
    KM_LOG_ERROR(QStringLiteral("Saving the task failed: %1").arg(error.toString()));
    // Read ahead of the rollback, which discards the unsaved writes, among them the
    // setIsEKReminder made by this save.
    const bool reminder = task->isEKReminder();
    store->rollbackChanges();
    // A reminder's refused write is told by the bridge already.
    if (!reminder)
        alertSaveFailed(KMLocalizedString(QStringLiteral("The task could not be saved.")), error);
    // completeSave does not run on this path, so the saving state is ended here; otherwise the
    // editor would still count as saving when the user tries again.
    setIsSaving(false);
    return false;
}

// ---- templates ----

void KMDTaskEditorController::rebuildTemplatesMenu()
{
    // Without a store the list stays empty, and the menu is filled all the same.
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<KMTemplate *> templates;
    if (store) {
        km::ostore::FetchRequest request(QStringLiteral("KMTemplate"));
        request.predicate = km::pred::Predicate::parse(KMTemplate::kTypeFormat, KMTemplate::taskTypeArguments());
        for (const auto &object : store->objectsForFetchRequest(request))
            if (auto *t = dynamic_cast<KMTemplate *>(object.get()))
                templates << t;
    }
    // Titles are compared by the locale's rules without regard to case. Titles that compare equal,
    // such as "Call" and "call", keep the order in which they were fetched.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(templates.begin(), templates.end(),
                     [&](const KMTemplate *a, const KMTemplate *b) { return collator.compare(a->displayTitle(), b->displayTitle()) < 0; });
    fillTemplatesMenu(templates, KMLocalizedString(QStringLiteral("No Triggers")));
}

void KMDTaskEditorController::applyTemplate(KMTemplate *templ)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const std::shared_ptr<TemplateProperties> p = templ ? templ->triggerProperties() : nullptr;
    // A property the template does not carry leaves the editor's value as it is. Without a
    // template, its properties or a store nothing is applied, but the sections and options at the
    // end are still refreshed.
    if (p && store) {
        applyCommonTemplateProperties(templ, *p, TemplateTitle::AsTyped);
        if (p->hasTaskAction())
            setTaskAction(int(p->objcTaskAction()));
        if (p->flaggedStatusIsSet())
            if (QToolButton *flag = flaggedButton())
                flag->setChecked(p->objcFlagged());
        if (p->hasPriority())
            setTaskPriority(int(p->objcPriority()));
        if (p->coveyPriority)
            setFCPriority(p->coveyPriority);
        // Synced identifiers go through the store's lookup only.
        if (!p->project.isNull()) {
            if (auto project = std::dynamic_pointer_cast<BXProject>(KMCalCalendarStoreLookups::bxObjectWithID(store, p->project))) {
                // A project kept in EventKit goes together with the built-in reminder calendar. If
                // EventKit is not registered, reminders are disabled or that calendar is missing,
                // neither project nor calendar changes, so the two cannot end up mismatched.
                if (project->isEventKitObject()) {
                    const EventKitController *eventKit = EventKitController::registeredController();
                    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
                    if (eventKit && eventKit->enabledReminders() && reminders) {
                        m_project = project;
                        setCalendarID(reminders->objectID());
                    }
                } else {
                    m_project = project;
                    // The project's identifier names its calendar. If it names none, the built-in
                    // task calendar is used, and if that is missing too, the null ID is what gets
                    // set.
                    km::ostore::ObjectID calendar = p->project.projectCalendarID();
                    if (calendar.isNull())
                        if (KMCalCalendar *tasks = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store))
                            calendar = tasks->objectID();
                    setCalendarID(calendar);
                }
            }
        }
        if (!p->context.isNull())
            if (auto context = std::dynamic_pointer_cast<BXContext>(KMCalCalendarStoreLookups::bxObjectWithID(store, p->context)))
                setContext(context);
        if (p->hasTaskType())
            setTaskType(int(p->objcTaskType()));
        // An empty list in the template does not wipe subtask titles already entered.
        if (p->childTasks && !p->childTasks->isEmpty())
            setChildTasks(*p->childTasks);
        addTemplateTags(*p, store);
    }
    // Comes after the values are set, since the sections needed depend on what the editor now
    // holds.
    _addSectionsRequiredForCurrentInfo();
    refreshOptions();
}
