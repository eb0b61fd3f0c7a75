// Tasks from iCalendar VTODOs, with the task's own fields read back from the "X-KM-TASK-nn"
// properties the program writes itself.
#include "model/KMCalTask.h"

#include "foundation/dates/TimeZone.h"
#include "icalendar/ICCalendar.h"
#include "model/ICSImportError.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalItemICalImport.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTaskICalPriority.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <algorithm>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Name matching ignores case and the first match wins. A missing parameter and one with an empty
// value look alike to the caller.
QString parameter(const ICXProperty &x, QStringView name)
{
    for (const ICXParameterPtr &p : x.xParameters())
        if (p && p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p->value();
    return {};
}

// "X-KM-TASK-60-LOCATION": title, description (backslash-n for line breaks), radius (-1: no
// geofence) and coordinates as a geographic value or "latitude;longitude" text.
ObjectRef<> locationFromProperty(const ICXProperty &x, km::ostore::Context *ctx)
{
    // The title is what makes a location: without one nothing is created, and any radius or
    // coordinates on the property are dropped.
    const QString title = parameter(x, u"X-TITLE");
    if (title.isEmpty())
        return {};
    ObjectRef<> location = KMCalItemICalImport::newLocationTitled(title, ctx);
    if (!location)
        return {};
    location->setValue(u"locationDescription", parameter(x, u"X-DESC").replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    bool ok = false;
    const double radius = parameter(x, u"X-RADIUS").toDouble(&ok);
    location->setValue(u"locationNotificationRadius", ok ? radius : -1.0);
    std::optional<std::pair<float, float>> coordinates;
    // A typed geographic value wins over the text. The text must split into exactly two numbers:
    // "52.5;13.4" is accepted, while "52.5;13.4;0" or "52.5;x" leaves the location without
    // coordinates.
    if (x.valueType() == ICXProperty::Geo && x.geoValue()) {
        coordinates = std::pair{x.geoValue()->latDegrees(), x.geoValue()->lonDegrees()};
    } else if (const QStringList parts = x.value().split(u';'); parts.size() == 2) {
        bool latOk = false, lonOk = false;
        const float lat = parts[0].trimmed().toFloat(&latOk), lon = parts[1].trimmed().toFloat(&lonOk);
        if (latOk && lonOk)
            coordinates = std::pair{lat, lon};
    }
    // Latitude and longitude are written as a pair or not at all, so a half-read position never
    // reaches the store.
    if (coordinates) {
        location->setValue(u"latitude", double(coordinates->first));
        location->setValue(u"longitude", double(coordinates->second));
    }
    return location;
}

// Reuses an existing tag with this title and leaves its colour alone; only a tag created here gets
// the fixed colour. Null means the insertion gave no KMTag, and the caller skips it.
KMTag *tagTitled(const QString &title, KMCalCalendarStore *store)
{
    if (KMTag *tag = KMTag::tagWithTitle(title, store))
        return tag;
    auto *tag = dynamic_cast<KMTag *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMTag")));
    if (tag) {
        tag->setTitle(title);
        tag->setColor(km::Color::calibratedRGB(0.151, 0.274, 0.465, 1.0));
    }
    return tag;
}

// A new project of the title; one account of the task's calendar that syncs projects syncs it.
void fileIntoNewProject(KMCalTask *task, const QString &title, KMCalCalendarStore *store)
{
    ManagedObject *project = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMProject"));
    if (!project)
        return;
    project->setValue(u"title", title);
    // The project is linked directly, without the sync-account update used for an existing
    // project; the loop below gives the new project its account instead.
    task->setToOne(u"project", project);
    // Reads the calendar from the task, so it has to be set before the extension properties are
    // applied. Without a calendar the loop runs over an empty list and the project gets no sync
    // account.
    const ManagedObject *calendar = task->calendar();
    for (const ObjectRef<> &a : calendar ? calendar->toMany(u"syncAccounts") : ObjectList()) {
        const auto *account = dynamic_cast<const KMSyncAccount *>(a.get());
        if (account && account->supportedClassType().contains(QStringLiteral("KMProject"))) {
            ObjectList accounts = project->toMany(u"syncAccounts");
            accounts.append(a);
            project->setToMany(u"syncAccounts", accounts);
            break;
        }
    }
}

// Gathers what several properties add to the two to-many relationships, so that
// populateTaskFromICToDo can write each of them once at the end.
struct Collected {
    ObjectList locations;
    ObjectList tags;
};

// Applies one property to the task. Names are compared exactly, including case, and an unknown
// name is ignored. The time zone and recurrence type branches need the task's rule to be in place
// already, so this must run after setRecurrenceRuleFixRule.
void applyExtension(KMCalTask *task, const ICXProperty &x, KMCalTask::ICalImportTasksByUID *extraInfo,
                    KMCalCalendarStore *store, Collected &collected)
{
    const QString &name = x.name();
    const QString &text = x.value();
    if (name == QLatin1String("X-KM-TASK-05-ACTION")) {
        // Text that is not a number is stored as 0, here and in the other integer fields. The
        // qualified call goes straight to the base class's setValue, past any version KMCalTask
        // has of its own.
        task->ManagedObject::setValue(u"actionInteger", text.toLongLong());
    } else if (name == QLatin1String("X-KM-TASK-10-FLAGGED")) {
        task->ManagedObject::setValue(u"flaggedInteger", text.toLongLong());
    } else if (name == QLatin1String("X-KM-TASK-15-SENSITIVITY")) {
        task->setSensitivity(text.toLongLong());
    } else if (name == QLatin1String("X-KM-TASK-20-FCPRIORITY")) {
        task->ManagedObject::setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(text)));
    } else if (name == QLatin1String("X-KM-TASK-25-CONTEXT")) {
        if (!text.isEmpty())
            task->setToOne(u"context", KMContext::contextWithTitle(text, true, store));
    } else if (name == QLatin1String("X-KM-TASK-30-PROJECT")) {
        if (text.isEmpty())
            return;
        // An existing project is preferred, and a new one is created only when the title finds
        // none.
        if (KMProject *project = KMProject::projectWithTitleUsingStore(text, store))
            task->setProjectAndUpdateSyncAccountForProject(project);
        else
            fileIntoNewProject(task, text, store);
    } else if (name == QLatin1String("X-KM-TASK-35-RRULE_CREATION_TZ")) {
        // The rule may have been refused or absent, and the zone name may be unknown; in either
        // case the property has no effect.
        if (KMCalRecurrenceRule *rule = task->recurrenceRule())
            if (const auto zone = km::TimeZone::named(text))
                rule->setCreationTimeZone(*zone);
    } else if (name == QLatin1String("X-KM-TASK-40-START_DATE")) {
        // A date-only value clears the time flag and goes through localDateOf, the same conversion
        // the due date gets; a value with a time is taken as it stands.
        if (const ICDatePtr &d = x.dateValue()) {
            task->setStartDateIncludesTime(!d->isDateOnly());
            task->setStartDate(d->isDateOnly() ? KMCalItemICalImport::localDateOf(*d) : d->date());
        }
    } else if (name == QLatin1String("X-KM-TASK-45-TAGS")) {
        // One title per property, or the export's titles joined by "," (tag titles hold no comma).
        for (const QString &title : text.split(u',', Qt::SkipEmptyParts))
            if (KMTag *tag = tagTitled(title, store); tag && !collected.tags.contains(ObjectRef<>(tag)))
                collected.tags.append(ObjectRef<>(tag));
    } else if (name == QLatin1String("X-KM-TASK-50-ICON")) {
        task->ManagedObject::setValue(u"icon", text);
    } else if (name == QLatin1String("X-KM-TASK-55-PARENT_TASK")) {
        // The parent is found by UID among the tasks already in the map, so it must have been
        // registered before its child is populated. A task naming its own UID is not made its own
        // parent.
        if (extraInfo && !text.isEmpty())
            if (const ObjectRef<KMCalTask> parent = extraInfo->value(text); parent && parent.get() != task)
                task->setParentTask(parent.get());
    } else if (name == QLatin1String("X-KM-TASK-60-LOCATION")) {
        if (ObjectRef<> location = locationFromProperty(x, task->context()))
            collected.locations.append(location);
    } else if (name == QLatin1String("X-KM-TASK-65-RECURRENCE-TYPE")) {
        // The type is kept only for a task that has a rule; otherwise the 0 set by
        // populateTaskFromICToDo stands.
        if (task->recurrenceRule())
            task->ManagedObject::setValue(u"recurrenceTypeInteger", text.toLongLong());
    } else if (name == QLatin1String("X-KM-TASK-70-TYPE")) {
        task->ManagedObject::setValue(u"typeInteger", text.toLongLong());
    } else if (name == QLatin1String("X-KM-TASK-75-SEQUENCE")) {
        task->ManagedObject::setValue(u"sequence", text.toLongLong());
    }
}

// The VTODO's first RRULE as a new rule (null without one); a rule the model cannot hold is
// left out with a read issue naming the task and the rule.
km::Error ruleFor(const ICToDo *toDo, const ICCalendar *icCalendar, KMCalCalendarStore *store,
                  ObjectRef<KMCalRecurrenceRule> &rule)
{
    // No RRULE is not an issue: the error is null and the rule stays null.
    if (toDo->recurrenceRules.isEmpty())
        return {};
    const ICDatePtr &due = toDo->dateDue();
    const std::optional<Date> seriesStart =
        due ? std::optional(due->isDateOnly() ? KMCalItemICalImport::localDateOf(*due) : due->date()) : std::nullopt;
    km::Error refusal;
    // With a due date the whole repetition is compared; a to-do holds no removed occurrences.
    if (due)
        rule = KMCalRecurrenceRule::recurrenceFromiCalComponent(*toDo, *due, store, false, &refusal).rule;
    else
        rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(
            toDo->recurrenceRules.first(), store, icCalendar->timeZoneComponents, seriesStart, &refusal);
    // A rule that was built counts as success whatever refusal holds; refusal is consulted only
    // when there is no rule.
    if (rule)
        return {};
    const QString title = toDo->summary ? toDo->summary->value() : QString();
    KM_LOG_WARN(QStringLiteral("[KMCalTask populateTask:fromICToDo:] \"%1\" rule not imported: %2").arg(title, refusal.toString()));
    // The returned error is a notice, not a failure of the task. When the reader gave no reason, a
    // fixed text takes its place.
    return ICSImportError::ruleDropped(title, toDo->recurrenceRules.first()->iCalString().trimmed(),
                                       refusal.isNull() ? QStringLiteral("the rule cannot be read")
                                                        : refusal.localizedDescription(),
                                       ICSImportError::DroppedFrom::ToDo);
}

} // namespace

// The result and the error are independent. A task can come back together with an error, as when
// its rule was dropped, and a null result without a store or insertion leaves *error untouched.
// Callers need to look at both.
KMCalTask *KMCalTask::taskFromICToDo(const std::shared_ptr<ICToDo> &toDo, const ICCalendar *icCalendar,
                                     ICalImportTasksByUID *extraInfo, km::Error *error, KMCalCalendarStore *store)
{
    // Checked before the insertion, so a call without an error argument leaves no half-made task
    // in the store.
    if (!error) {
        KM_LOG_ERROR(QStringLiteral("[KMCalTask taskFromICToDo:]  Null error argument."));
        return nullptr;
    }
    if (!store)
        store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return nullptr;
    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
    if (!task)
        return nullptr;
    // Must come before the population, because a project created for the task takes its sync
    // account from this calendar.
    task->setToOne(u"calendar", KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store));
    if (const km::Error e = populateTaskFromICToDo(task, toDo.get(), icCalendar, extraInfo))
        *error = e;
    return task;
}

// Fills the task from the standard VTODO fields first and then lets the program's own properties
// add to or override them. It returns the dropped-rule notice, or a null error if there is nothing
// to report.
km::Error KMCalTask::populateTaskFromICToDo(KMCalTask *task, const ICToDo *toDo, const ICCalendar *icCalendar,
                                            ICalImportTasksByUID *extraInfo)
{
    if (!task || !toDo || !icCalendar) {
        KM_LOG_ERROR(QStringLiteral("[KMCalTask populateTask:fromICToDo:]  Error: nil iCalendar or VTODO object."));
        return ICSImportError::make(ICSImportError::NothingFound, QStringLiteral("Warning"),
                                    QStringLiteral("No ICS To-Do (Task) Found"));
    }
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(task->context());
    if (!store)
        store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::Context *ctx = task->context();
    // A rule the model cannot hold: the task comes in without it, due at its first occurrence.
    ObjectRef<KMCalRecurrenceRule> rule;
    // The notice is held until the end, so a refused rule does not stop the other fields from
    // being imported.
    const km::Error dropped = ruleFor(toDo, icCalendar, store, rule);

    task->setTitle(toDo->summary ? toDo->summary->value() : QString());
    const QString uid = toDo->uniqueIdentifier ? toDo->uniqueIdentifier->uidString() : QString();
    // Registered before the extension properties are read, so that to-dos populated later with the
    // same map can name this task as their parent. A to-do without a UID cannot be found that way.
    if (extraInfo && !uid.isEmpty())
        extraInfo->insert(uid, ObjectRef<KMCalTask>(task));

    task->setPriority(taskPriorityForICalPriority(toDo->priority ? toDo->priority->priorityValue() : 0));

    // Without a due date, both the all-day flag and the due date keep the values the task already
    // had.
    if (const ICDatePtr &due = toDo->dateDue()) {
        task->setIsAllDay(due->isDateOnly());
        task->setDueDate(due->isDateOnly() ? KMCalItemICalImport::localDateOf(*due) : due->date());
    }

    // Completion is taken from COMPLETED alone: 100 % without a completion date reads as open.
    const std::optional<Date> completed =
        toDo->dateCompleted ? std::optional(toDo->dateCompleted->date()) : std::nullopt;
    task->ManagedObject::setValue(u"completedDate", dateValue(completed));
    const int percent = toDo->percentComplete ? toDo->percentComplete->value() : 0;
    // With a completion date the result is 100 whatever the file says. Without one, 40 stays 40,
    // 100 becomes 0 and -5 becomes 0, so an open task never shows as fully done.
    task->ManagedObject::setValue(u"percentComplete", qlonglong(completed ? 100 : percent >= 100 ? 0 : std::max(percent, 0)));

    task->setNotes(toDo->descriptioniCal ? toDo->descriptioniCal->icalDescription() : QString());
    task->setToMany(u"alarms", KMCalItemICalImport::alarmsFromICAlarms(toDo->alarms, ctx));
    // Set before the extension loop, which looks at the task's rule for the creation time zone and
    // the recurrence type.
    task->setRecurrenceRuleFixRule(rule.get(), true);
    task->ManagedObject::setValue(u"recurrenceTypeInteger", qlonglong(0));

    Collected collected;
    // The plain LOCATION goes in first and those from extension properties are appended after it.
    if (toDo->location && !toDo->location->location().isEmpty())
        if (ObjectRef<> location = KMCalItemICalImport::newLocationTitled(toDo->location->location(), ctx))
            collected.locations.append(location);

    ICXPropertyList extensions = toDo->xProperties;
    // The two-digit number in each name fixes the order of application, whatever the order in the
    // file: context (25) before project (30), for example. The sort is stable, so repeated
    // properties of one name, such as several tags, keep their file order.
    std::stable_sort(extensions.begin(), extensions.end(),
                     [](const ICXPropertyPtr &a, const ICXPropertyPtr &b) { return a->name() < b->name(); });
    for (const ICXPropertyPtr &x : extensions)
        if (x)
            applyExtension(task, *x, extraInfo, store, collected);

    // Both relationships are replaced as a whole, even by an empty list. The tag list holds no
    // object twice, since applyExtension checks before appending.
    task->setToMany(u"locations", collected.locations);
    task->setToMany(u"tags", collected.tags);
    return dropped;
}
