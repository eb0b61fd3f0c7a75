// Members of KMTemplate that make templates from items and apply a template to a task.
#include "model/KMTemplate.h"

#include "foundation/dates/NSCalendarCalendarCache.h"
#include "model/ItemContainers.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMContext.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "model/TemplateRuleText.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"


using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Which of the four captures runs: the few rules in which they differ.
struct CaptureKind {
    // Set when the item is itself an older template; its fields are then stored even where a new
    // capture would leave them unset.
    bool legacy = false;
    bool task = false;
};

// Prefers the older template's own title and falls back to the item's. With the suffix "old", a
// template title "Weekly" gives "Weekly old"; a null one takes no suffix, stays empty and lets the
// item's title step in.
QString legacyTitle(const ManagedObject *legacy, const QString &itemTitle, const QString &suffix)
{
    const auto withSuffix = [&suffix](const QString &text) {
        return suffix.isEmpty() ? text : text + u' ' + suffix;
    };
    const QVariant templateTitle = legacy->value(u"templateTitle");
    QString title = templateTitle.isNull() ? QString() : withSuffix(templateTitle.toString());
    if (title.isEmpty() && !itemTitle.isEmpty())
        title = withSuffix(itemTitle);
    return title;
}

// The project identifier of a task: the Inbox and projects bound to a calendar carry it along.
AlmanderID projectIdentifier(KMProject *project, KMCalCalendarStore *store)
{
    // The Inbox takes its calendar from the first cloud account's default task calendar. Without
    // such an account, or when it names no calendar, the built-in task calendar is used.
    if (project->isInbox()) {
        ManagedObject *calendar = nullptr;
        const ObjectList cloud = ItemContainers::fetch(store, QStringLiteral("KMSyncAccountCloud"), true);
        if (!cloud.isEmpty())
            calendar = cloud.first()->toOne(u"defaultTaskCalendar");
        if (!calendar)
            calendar = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store);
        return AlmanderID::AlmanderIDFromProject(project, calendar);
    }
    if (ManagedObject *calendar = project->syncCalendar())
        return AlmanderID::AlmanderIDFromProject(project, calendar);
    return AlmanderID::AlmanderIDFromObject(project);
}

void captureCommonFields(TemplateProperties &p, const KMCalCalendarItem *item, CaptureKind kind)
{
    // A null title leaves the field unset, so applying the template keeps the task's title; an
    // empty but non-null title is stored.
    if (!item->title().isNull())
        p.title = item->title();
    p.color = item->itemColor();
    const QVariant icon = item->value(u"icon");
    // An older template carries over an icon that is present but empty; a new capture needs actual
    // text.
    if (kind.legacy ? !icon.isNull() : !icon.toString().isEmpty())
        p.icon = icon.toString();
    const QString notes = item->notes();
    // For an older template the existence of notesInfo decides, so empty notes are carried over
    // too.
    if (kind.legacy ? item->notesInfo() != nullptr : !notes.isEmpty())
        p.notes = notes;
    p.sensitivity = item->value(u"sensitivity").toLongLong();
    const ObjectList tags = item->tags();
    // Tags are stored by title, not by object, and looked up again when the template is applied.
    // An older template gets a list even when it has no tags.
    if (!tags.isEmpty() || kind.legacy) {
        QStringList titles;
        for (const ObjectRef<> &tag : tags)
            titles << tag->value(u"title").toString();
        p.tags = titles;
    }
    const ObjectList locations = item->toMany(u"locations");
    // Only the first location is kept. The coordinate stays unset if the object is not a
    // KMLocation.
    if (!locations.isEmpty()) {
        const auto *location = dynamic_cast<const KMLocation *>(locations.first().get());
        const QString title = locations.first()->value(u"title").toString();
        TemplateProperties::Location record{title, locations.first()->value(u"locationDescription").toString(),
                                            std::nullopt};
        if (location) {
            const KMLocation::Coordinates c = location->locationCoordinates();
            record.coordinate = TemplateProperties::Coordinate{c.latitude, c.longitude};
        }
        p.location = record;
    }
}

void captureTaskFields(TemplateProperties &p, const KMCalTask *task, CaptureKind kind, KMCalCalendarStore *store)
{
    // Zero means "None" for both action and priority. A new capture leaves them unset, so applying
    // the template does not reset the task's values, while an older template stores the zero.
    if (kind.legacy || task->action() != 0)
        p.action = task->action();
    if (kind.legacy || task->priority() != 0)
        p.priority = task->priority();
    p.flagged = task->flagged();
    p.taskType = task->type();
    if (ManagedObject *context = task->toOne(u"context"))
        p.context = AlmanderID::AlmanderIDFromObject(context);
    if (KMProject *project = task->project())
        p.project = projectIdentifier(project, store);
    // Only the titles of the direct subtasks are kept; deeper levels are not visited. The list is
    // always stored, and an empty one makes no children later.
    QStringList children;
    for (const ObjectRef<> &child : task->toMany(u"subTasks"))
        children << child->value(u"title").toString();
    p.childTasks = children;
    // The rule's text is made relative to the due date, with the last argument true when that date
    // has no time of day.
    if (const KMCalRecurrenceRule *rule = task->recurrenceRule())
        p.recurrence = TemplateRuleText::textForRule(rule, task->dueDate(), !task->dueDateIncludesTime());
}

void captureEventFields(TemplateProperties &p, const KMCalEvent *event, CaptureKind kind)
{
    if (ManagedObject *calendar = event->calendar())
        p.calendar = AlmanderID::AlmanderIDFromObject(calendar);
    p.busyStatus = event->busyStatus();
    // Here the duration is stored in days: 172800 seconds give 2.0. The other branch stores it
    // undivided, so allDay tells which unit applies. An older all-day template takes the other
    // branch and leaves allDay unset.
    if (event->isAllDay() && !kind.legacy) {
        p.allDay = true;
        p.duration = event->duration() / 86400.0;
    } else if (const std::optional<km::Date> start = event->startDate()) {
        // Only the hour and minute in the current calendar are kept, without the day: a start at
        // 09:30:15 is stored as 9 and 30.
        const km::DateComponents c =
            tornel_currentCalendarCache().components(km::CalendarUnitHour | km::CalendarUnitMinute, start->seconds());
        km::DateComponents time;
        time.hour = c.hour;
        time.minute = c.minute;
        p.startTime = time;
        // An event whose end is kDistantFuture, or which has no occurrence date, leaves the
        // duration unset.
        if (event->endTime() != km::Date::kDistantFuture && event->occurrenceDate())
            p.duration = event->duration();
    }
    if (const KMCalRecurrenceRule *rule = event->recurrenceRule())
        p.recurrence = TemplateRuleText::textForRule(rule, event->occurrenceDate(), event->isAllDay());
}

} // namespace

// Reads one item into a new template in the given store and leaves saving to the caller. Gives
// null for an item that is neither task nor event, for a subtask, without a store, or when the
// insertion fails.
ObjectRef<KMTemplate> KMTemplate::captureItem(const KMCalCalendarItem *item, const ManagedObject *legacy,
                                             const QString &suffix, KMCalCalendarStore *store)
{
    const auto *task = dynamic_cast<const KMCalTask *>(item);
    const auto *event = dynamic_cast<const KMCalEvent *>(item);
    // These tests come before the insertion, so a refused item leaves no half-filled template in
    // the store.
    if ((!task && !event) || !store || (task && task->parentTask()))
        return nullptr;
    const CaptureKind kind{legacy != nullptr, task != nullptr};
    ObjectRef<KMTemplate> made(dynamic_cast<KMTemplate *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMTemplate"))));
    if (!made)
        return nullptr;
    const QString itemTitle = item->title();
    // A title that is still empty here is filled in by willSave, from the captured title or else
    // the default one.
    made->setTitle(legacy ? legacyTitle(legacy, itemTitle, suffix) : (itemTitle.isNull() ? QStringLiteral("") : itemTitle));
    made->setValue(u"keywords", QVariantList{});
    made->setType(task ? TemplateType::task : TemplateType::event);
    made->setValue(u"showInMenu", legacy ? legacy->value(u"showInMenu").toBool() : false);
    made->setValue(u"stack", legacy ? KMLocalizedString(QStringLiteral("Legacy Templates")) : QStringLiteral(""));
    TemplateProperties values;
    captureCommonFields(values, item, kind);
    if (task)
        captureTaskFields(values, task, kind, store);
    else
        captureEventFields(values, event, kind);
    // The values are stored once, after all fields are captured. The template holds a copy, so a
    // change to the local values after this line would not reach it.
    made->setTriggerProperties(values);
    return made;
}

ObjectRef<KMTemplate> KMTemplate::createTemplate(const KMCalCalendarItem *item)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    ObjectRef<KMTemplate> made = captureItem(item, nullptr, QString(), store);
    // This saves the store's changes as a whole, not just the new template.
    if (made)
        store->saveChanges();
    return made;
}

void KMTemplate::convertWithTaskTemplateTitleSuffix(KMCalCalendarStore *store, const KMCalTask *legacy,
                                                    const QString &suffix)
{
    // The same object is both the item to read and the older template, which is what switches on
    // the legacy rules. The returned reference is not needed, since the template is already
    // inserted in the store.
    captureItem(legacy, legacy, suffix, store);
}

void KMTemplate::convertWithEventTemplateTitleSuffix(KMCalCalendarStore *store, const KMCalEvent *legacy,
                                                     const QString &suffix)
{
    captureItem(legacy, legacy, suffix, store);
}

// Writes only the fields that are set, so an unset one leaves the task's present value alone.
// Subtasks come last because they copy their data from the task, which must be filled by then.
void KMTemplate::applyToTask(KMCalTask *task) const
{
    const std::shared_ptr<TemplateProperties> p = triggerProperties();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!p || !task || !store)
        return;
    if (p->title)
        task->setTitle(*p->title);
    if (p->location) {
        // Each call inserts a new location object and links it from the location's own side;
        // nothing is shared with the template or with earlier tasks.
        ObjectRef<KMLocation> location(dynamic_cast<KMLocation *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMLocation"))));
        if (location) {
            location->setValue(u"title", p->location->title);
            location->setValue(u"locationDescription", p->location->address ? *p->location->address : QString());
            if (p->location->coordinate)
                location->setLocationCoordinates({p->location->coordinate->latitude, p->location->coordinate->longitude});
            location->setToOne(u"task", task);
        }
    }
    if (p->icon)
        task->setValue(u"icon", *p->icon);
    if (p->color)
        task->setValue(u"itemColor", QVariant::fromValue(*p->color));
    if (p->sensitivity)
        task->setSensitivity(*p->sensitivity);
    if (p->notes)
        task->setNotes(*p->notes);
    if (p->taskType)
        task->setType(*p->taskType);
    if (p->flagged)
        task->setFlagged(*p->flagged);
    if (p->action)
        task->setAction(*p->action);
    if (p->priority)
        task->setPriority(*p->priority);
    // If the stored identifier no longer leads to an object of the expected class, the task keeps
    // the context it has. The project below follows the same rule.
    if (p->context)
        if (auto *context = dynamic_cast<KMContext *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, p->context)))
            task->setToOne(u"context", context);
    if (p->project)
        if (auto *project = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, p->project)))
            task->setProjectAndUpdateSyncAccountForProject(project);
    if (p->tags) {
        // The template's tags are added to those the task already has, without repeating one: a
        // task with A and a template with A and B end up with A and B.
        ObjectList tags = task->tags();
        for (const QString &title : *p->tags) {
            ObjectRef<> tag(KMTag::tagNamed(title, true, store));
            if (tag && !tags.contains(tag))
                tags.append(tag);
        }
        task->setToMany(u"tags", tags);
    }
    if (p->childTasks) {
        for (const QString &title : *p->childTasks) {
            ObjectRef<KMCalTask> child(dynamic_cast<KMCalTask *>(
                KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask"))));
            if (!child)
                continue;
            // The copy comes before the parent and title are set, so that whatever it brings
            // cannot replace the child's own title or parent.
            child->copyTaskDataFromTask(task);
            child->setParentTask(task);
            child->setTitle(title);
        }
    }
}
