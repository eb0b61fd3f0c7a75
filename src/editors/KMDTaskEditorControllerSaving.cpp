// The task editor's write side: whether the values differ from the task, the save (subtasks
// matched by title), and the task templates.
#include "editors/KMDTaskEditorController.h"

#include "editors/TagChooserController.h"
#include "eventkit/EventKitController.h"
#include "foundation/NSAlertBlocks.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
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

std::optional<km::Date> dateOf(const QDateTime &value)
{
    return value.isValid() ? std::optional(km::Date::fromQDateTime(value)) : std::nullopt;
}

bool sameDate(const std::optional<km::Date> &stored, const QDateTime &editor)
{
    const std::optional<km::Date> mine = dateOf(editor);
    return (!stored && !mine) || (stored && mine && stored->seconds() == mine->seconds());
}

bool sameText(const QString &a, const QString &b) { return (a.isEmpty() && b.isEmpty()) || a == b; }

bool sameColor(const std::optional<km::Color> &stored, const QColor &editor)
{
    return (!stored && !editor.isValid()) || (stored && editor.isValid() && stored->toQColor() == editor);
}

// A missing identifier denotes a missing object.
bool denotes(const AlmanderID &identifier, const ManagedObject *object)
{
    if (identifier.isNull() || !object)
        return identifier.isNull() && !object;
    return identifier.isIDForObject(object);
}

QList<ManagedObject *> rawList(const ObjectList &objects)
{
    QList<ManagedObject *> out;
    for (const auto &o : objects)
        out << o.get();
    return out;
}

bool sameEnd(const std::optional<KMCalRecurrenceEnd> &mine, const KMCalRecurrenceRule *rule)
{
    const std::optional<KMCalRecurrenceEnd> theirs = rule ? rule->recurrenceEnd() : std::nullopt;
    return (!mine && !theirs) || (mine && theirs && mine->isEqualToRecurrenceEnd(*theirs));
}

bool flaggedIn(const KMDTaskEditorController *editor)
{
    const QToolButton *flag = editor->flaggedButton();
    return flag && flag->isChecked();
}

ManagedObject *fetch(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    return identifier.isNull() ? nullptr : KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier);
}

} // namespace

// ---- change detection ----

bool KMDTaskEditorController::_editorChildTasksAreSameAsSubtasks(const ObjectList &subtasks) const
{
    if (subtasks.size() != m_childTasks.size())
        return false;
    for (const auto &subtask : subtasks)
        if (!m_childTasks.contains(subtask->value(u"title").toString()))
            return false;
    return true;
}

bool KMDTaskEditorController::_editorValuesAreDifferentThanTask(KMCalTask *task)
{
    if (!task)
        return true;
    const bool reminders = _isSelectedSyncAccountTheRemindersAccount();
    if (!task->calendar() || task->calendar()->objectID() != m_calendarID)
        return true;
    if (!sameText(task->title(), itemTitle()) || task->flagged() != flaggedIn(this) || !sameText(task->icon(), icon()) ||
        !sameColor(task->itemColor(), itemColor()))
        return true;
    if (!reminders && task->startDateIncludesTime() != m_startDateIncludesTime)
        return true;
    if (task->dueDateIncludesTime() != m_dueDateIncludesTime)
        return true;
    if (!reminders && !sameDate(task->startDate(), startDate()))
        return true;
    if (!sameDate(task->dueDate(), endDate()) || !sameDate(KMCalTask::dateFrom(task->value(u"completedDate")), m_completedDate))
        return true;
    if (!denotes(m_project ? m_project->almanderID() : AlmanderID(), task->toOne(u"project")))
        return true;
    if (!denotes(m_context ? m_context->almanderID() : AlmanderID(), task->toOne(u"context")))
        return true;
    if (task->action() != m_taskAction || task->priority() != m_taskPriority ||
        KMCalFCPriority::fromValue(task->value(u"FCPriority")) != m_FCPriority || task->percentComplete() != m_percentComplete ||
        task->recurrenceType() != m_taskRecurrenceType || task->sensitivity() != sensitivity())
        return true;
    if (!denotes(m_parentTaskID, task->parentTask()))
        return true;
    if (!sameText(task->value(u"url").toString(), URL()))
        return true;
    if (task->hasHTMLNotes() != notesAreRichText() || !sameText(task->notes(), editorValues().rawNotesString()))
        return true;
    if (!editorValues().tagsAreSameAsCalendarItemTags(rawList(task->tags())) ||
        !_editorLocationIsSameAsItemLocation(task->toMany(u"locations")) ||
        !editorValues().alarmsAreSameAsCalendarItemAlarms(rawList(task->orderedAlarms())))
        return true;
    const KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
    if (!editorValues().recurrenceHasSamePatternAsRule(rule) || !sameEnd(editorValues().recurrenceEnd, rule))
        return true;
    return !_editorChildTasksAreSameAsSubtasks(task->toMany(u"subTasks"));
}

bool KMDTaskEditorController::_changesHaveBeenMade()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return false;
    if (isNewItem()) {
        const std::shared_ptr<KMCalTemporaryCalendarStore> temp = KMCalTemporaryCalendarStore::TemporaryStore();
        temp->setAutomaticallyInvalidateStore(false);
        KMCalTask *fresh = _createTemporaryTask(temp.get(), m_originalReferenceTime, m_applyDefaultsBlock);
        const bool changed = !fresh || _editorValuesAreDifferentThanTask(fresh);
        temp->invalidateStoreReference();
        return changed;
    }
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
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!task || !store)
        return;
    const ObjectList current = task->toMany(u"subTasks");
    ObjectList kept;
    qint64 position = 1;
    for (const QString &title : m_childTasks) {
        if (title.trimmed().isEmpty())
            continue;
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
        if (!child)
            continue;
        child->setSequence(position++);
        kept << ObjectRef<>(child);
    }
    task->setSubTasks(kept);
}

bool KMDTaskEditorController::saveEditorChanges()
{
    // 1.
    if (discardChanges() || userCanceledEditor())
        return KMDCalendarItemEditorController::saveEditorChanges();
    // 2.
    if (isSaving())
        return m_saveCompleted;
    // 3.
    if (!isDateRangeValid()) {
        km::beep();
        return false;
    }
    // 4.
    setIsSaving(true);
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // 5.
    KMCalTask *task = nullptr;
    bool changed = false;
    if (isNewItem()) {
        task = store ? KMCalTask::taskWithDefaultsUsingStore(store).get() : nullptr;
        changed = true;
    } else if (store && objectID()) {
        task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, *objectID()));
    }
    if (!task) {
        KM_LOG_ERROR(QStringLiteral("%1 found no task to save").arg(QLatin1String(Q_FUNC_INFO)));
        return KMDCalendarItemEditorController::saveEditorChanges();
    }
    const bool reminders = _isSelectedSyncAccountTheRemindersAccount();
    // 6. Calendar.
    if (!task->calendar() || task->calendar()->objectID() != m_calendarID) {
        ObjectRef<> calendar = m_calendarID.isNull() ? ObjectRef<>() : store->managedObjectContext()->existingObject(m_calendarID);
        if (calendar && calendar->value(u"readOnly").toBool())
            calendar = ObjectRef<>(KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
        task->setCalendar(calendar.get());
        changed = true;
    }
    task->setIsEKReminder(reminders);
    // 7.
    if (!sameText(task->title(), itemTitle())) {
        task->setTitle(itemTitle());
        changed = true;
    }
    if (task->flagged() != flaggedIn(this)) {
        task->setFlagged(flaggedIn(this));
        changed = true;
    }
    if (!sameText(task->icon(), icon())) {
        task->setValue(u"icon", icon().isEmpty() ? QVariant() : QVariant(icon()));
        changed = true;
    }
    if (!sameColor(task->itemColor(), itemColor())) {
        const QColor c = itemColor();
        task->setValue(u"itemColor", c.isValid() ? QVariant::fromValue(km::Color::deviceRGB(c.redF(), c.greenF(), c.blueF(), c.alphaF())) : QVariant());
        changed = true;
    }
    if (task->startDateIncludesTime() != m_startDateIncludesTime) {
        task->setStartDateIncludesTime(m_startDateIncludesTime);
        changed = true;
    }
    if (task->dueDateIncludesTime() != m_dueDateIncludesTime) {
        task->setDueDateIncludesTime(m_dueDateIncludesTime);
        changed = true;
    }
    const auto patternsMatch = [&] {
        const KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
        return rule && hasRecurrence() && editorValues().recurrenceHasSamePatternAsRule(rule);
    };
    // 8-9. A date move of a series anchored on it moves the pattern along.
    if (!sameDate(task->startDate(), startDate())) {
        const std::optional<km::Date> previous = task->startDate();
        task->setStartDate(dateOf(startDate()));
        if (task->recurrenceType() == 2 && patternsMatch() && previous && startDate().isValid() && !isNewItem())
            editorValues().updateRecurrenceToMatchNewDate(startDate(), previous->toQDateTime());
        changed = true;
    }
    if (!sameDate(task->dueDate(), endDate())) {
        const std::optional<km::Date> previous = task->dueDate();
        task->setDueDate(dateOf(endDate()));
        if (task->recurrenceType() == 0 && patternsMatch() && previous && endDate().isValid() && !isNewItem())
            editorValues().updateRecurrenceToMatchNewDate(endDate(), previous->toQDateTime());
        changed = true;
    }
    // 10-12.
    if (!denotes(m_parentTaskID, task->parentTask())) {
        task->setParentTask(dynamic_cast<KMCalTask *>(fetch(store, m_parentTaskID)));
        changed = true;
    }
    if (!denotes(m_project ? m_project->almanderID() : AlmanderID(), task->toOne(u"project"))) {
        task->setProjectAndUpdateSyncAccountForProject(
            dynamic_cast<KMProject *>(fetch(store, m_project ? m_project->almanderID() : AlmanderID())));
        changed = true;
    }
    if (!denotes(m_context ? m_context->almanderID() : AlmanderID(), task->toOne(u"context"))) {
        task->setToOne(u"context", fetch(store, m_context ? m_context->almanderID() : AlmanderID()));
        changed = true;
    }
    // 13.
    if (task->action() != m_taskAction) {
        task->setAction(m_taskAction);
        changed = true;
    }
    if (task->priority() != m_taskPriority) {
        task->setPriority(m_taskPriority);
        changed = true;
    }
    if (KMCalFCPriority::fromValue(task->value(u"FCPriority")) != m_FCPriority) {
        task->setValue(u"FCPriority", m_FCPriority ? QVariant::fromValue(*m_FCPriority) : QVariant());
        changed = true;
    }
    if (task->percentComplete() != m_percentComplete) {
        task->setPercentComplete(m_percentComplete);
        changed = true;
    }
    if (task->recurrenceType() != m_taskRecurrenceType) {
        task->setRecurrenceType(m_taskRecurrenceType);
        changed = true;
    }
    // 14-16.
    if (task->hasHTMLNotes() != notesAreRichText() || !sameText(task->notes(), editorValues().rawNotesString())) {
        task->setNotes(editorValues().rawNotesString());
        changed = true;
    }
    if (!editorValues().alarmsAreSameAsCalendarItemAlarms(rawList(task->orderedAlarms()))) {
        task->setToMany(u"alarms", editorValues().generateAlarmsUsingStore(store));
        changed = true;
    }
    if (!editorValues().tagsAreSameAsCalendarItemTags(rawList(task->tags()))) {
        ObjectList tags;
        for (KMTag *tag : editorValues().tagSetFetchUsingStore(store))
            tags << ObjectRef<>(tag);
        task->setToMany(u"tags", tags);
        changed = true;
    }
    if (!_editorLocationIsSameAsItemLocation(task->toMany(u"locations"))) {
        _applyEditorLocationToCalendarItemUsingStore(task, store);
        changed = true;
    }
    if (!sameText(task->value(u"url").toString(), URL())) {
        task->setValue(u"url", URL().isEmpty() ? QVariant() : QVariant(URL()));
        changed = true;
    }
    if (task->sensitivity() != sensitivity()) {
        task->setSensitivity(sensitivity());
        changed = true;
    }
    // 17.
    if (!editorValues().recurrenceHasSamePatternAsRule(task->hasRecurrence() ? task->recurrenceRule() : nullptr)) {
        task->setRecurrenceRuleFixRule(editorValues().generateRecurrenceRuleUsingStore(store).get(), true);
        changed = true;
    }
    if (KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
        rule && !sameEnd(editorValues().recurrenceEnd, rule)) {
        rule->setRecurrenceEnd(editorValues().recurrenceEnd);
        changed = true;
    }
    // 18.
    if (!sameDate(KMCalTask::dateFrom(task->value(u"completedDate")), m_completedDate)) {
        task->setValue(u"completedDate", KMCalTask::dateValue(dateOf(m_completedDate)));
        changed = true;
    }
    if (task->type() != m_taskType) {
        task->setType(m_taskType);
        changed = true;
    }
    // 19.
    if (!_editorChildTasksAreSameAsSubtasks(task->toMany(u"subTasks"))) {
        _assignEditorChildTasksToParentTask(task);
        changed = true;
    }
    if (changed) {
        if (const km::Error error = store->saveChanges(); !error.isNull()) {
            // Kept open with the values, so that a retry writes them again.
            KM_LOG_ERROR(QStringLiteral("Saving the task failed: %1").arg(error.toString()));
            const bool reminder = task->isEKReminder();
            store->rollbackChanges();
            // A reminder's refused write is told by the bridge already.
            if (!reminder) {
            km::AlertRequest request;
            request.window = window();
            request.style = km::AlertStyle::Warning;
            request.message = KMLocalizedString(QStringLiteral("The task could not be saved."));
            request.informativeText = error.localizedDescription();
            request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
            km::runModalAlert(request);
            }
            setIsSaving(false);
            return false;
        }
    }
    // 20.
    m_saveCompleted = true;
    return KMDCalendarItemEditorController::saveEditorChanges();
}

// ---- templates ----

void KMDTaskEditorController::rebuildTemplatesMenu()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<KMTemplate *> templates;
    if (store) {
        km::ostore::FetchRequest request(QStringLiteral("KMTemplate"));
        request.predicate = km::pred::Predicate::parse(KMTemplate::kTypeFormat, KMTemplate::taskTypeArguments());
        for (const auto &object : store->objectsForFetchRequest(request))
            if (auto *t = dynamic_cast<KMTemplate *>(object.get()))
                templates << t;
    }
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
                if (project->isEventKitObject()) {
                    const EventKitController *eventKit = EventKitController::registeredController();
                    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
                    if (eventKit && eventKit->enabledReminders() && reminders) {
                        m_project = project;
                        setCalendarID(reminders->objectID());
                    }
                } else {
                    m_project = project;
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
        if (p->childTasks && !p->childTasks->isEmpty())
            setChildTasks(*p->childTasks);
        if (p->tags) {
            QVariantList tags = this->tags();
            for (const QString &title : *p->tags) {
                if (title.trimmed().isEmpty())
                    continue;
                QVariantMap dictionary;
                if (const KMTag *tag = KMTag::tagNamed(title, false, store))
                    dictionary = TagChooserController::DictionaryForTag(tag);
                else
                    dictionary = {{QStringLiteral("title"), title}};
                const QString id = dictionary.value(QStringLiteral("almanderID")).toString();
                const bool present = std::any_of(tags.begin(), tags.end(), [&](const QVariant &v) {
                    const QVariantMap m = v.toMap();
                    if (!id.isEmpty())
                        return m.value(QStringLiteral("almanderID")).toString() == id;
                    return !m.contains(QStringLiteral("almanderID")) &&
                           m.value(QStringLiteral("title")).toString().compare(title, Qt::CaseInsensitive) == 0;
                });
                if (!present)
                    tags << dictionary;
            }
            setTags(tags);
        }
    }
    _addSectionsRequiredForCurrentInfo();
    refreshOptions();
}
