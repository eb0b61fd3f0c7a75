// Members of KMCalTask: tasks from a quick-entry sentence.
#include "model/KMCalTask.h"

#include "model/INLParsers.h"
#include "model/KMProject.h"
#include "model/KMQuickEntryFields.h"
#include "store/KMCalCalendarStore.h"

using km::Date;
using km::ostore::ObjectRef;
namespace qe = km::model::quickentry;

namespace {

// Without registered parsers, or without one for the current language, the map is empty and the
// task is left with its defaults and a title drawn from the raw text.
QVariantMap parsedTaskFields(const QString &text)
{
    km::model::INLParsers *parsers = km::model::INLParsers::registered();
    std::unique_ptr<km::model::NLParser> parser = parsers ? parsers->currentLanguageTaskParser() : nullptr;
    return parser ? parser->parseText(text) : QVariantMap();
}

} // namespace

ObjectRef<KMCalTask> KMCalTask::taskFromNLPString(const QString &text)
{
    const QVariantMap fields = parsedTaskFields(text);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    ObjectRef<KMCalTask> task = taskWithDefaults();
    if (!task)
        return task;
    const bool reminder = task->isEKReminder();
    task->setTitle(qe::titleFrom(fields, text));
    const std::optional<int> meal = qe::mealHour(fields);

    // A system reminder has no start date of its own.
    bool tookStart = false;
    // For a reminder the start is ignored and tookStart stays false, which leaves a meal hour free
    // for the due date.
    if (const auto start = dateFrom(fields.value(QStringLiteral("startDate"))); start && !reminder) {
        // The default's time flag is replaced only when the parser reported one.
        if (const QVariant hasTime = fields.value(QStringLiteral("startDateHasTime")); hasTime.isValid())
            task->setStartDateIncludesTime(hasTime.toBool());
        Date s = *start;
        // A meal hour fills in a missing time only; it never overrides a time the start already
        // has.
        if (meal && !task->startDateIncludesTime()) {
            s = qe::atHour(s, *meal);
            task->setStartDateIncludesTime(true);
        }
        task->setStartTime(s.seconds());
        tookStart = true;
    }

    std::optional<Date> due = dateFrom(fields.value(QStringLiteral("dueDate")));
    // A meal without a due date means today.
    if (!due && meal)
        due = Date::now();
    if (due) {
        if (const QVariant hasTime = fields.value(QStringLiteral("dueDateHasTime")); hasTime.isValid())
            task->setDueDateIncludesTime(hasTime.toBool());
        // The meal hour goes to one date at most: once a start was taken, the due date does not
        // get it.
        if (meal && !tookStart && !task->dueDateIncludesTime()) {
            due = qe::atHour(*due, *meal);
            task->setDueDateIncludesTime(true);
        }
        task->setDueTime(due->seconds());
    }

    // The default repetition is removed even when the sentence names none, so a quick-entry task
    // repeats only if the text says so.
    qe::deleteDefaultRule(task.get(), store);
    if (const auto rule = qe::repeatRule(fields, store)) {
        task->setRecurrenceType(0);
        task->setRecurrenceRuleFixRule(rule.get(), true);
    }
    qe::setLocation(task.get(), fields, store);
    // When the lookup yields no project, the task keeps whatever its defaults gave it; the context
    // below works the same way.
    if (auto *project = dynamic_cast<KMProject *>(
            qe::firstWithTitle(store, QStringLiteral("KMProject"), fields.value(QStringLiteral("project")).toString())))
        task->setProjectAndUpdateSyncAccountForProject(project);
    if (auto *context = qe::firstWithTitle(store, QStringLiteral("KMContext"), fields.value(QStringLiteral("context")).toString()))
        task->setToOne(u"context", context);
    qe::setTags(task.get(), fields, store);
    // Comes last, when the dates, repetition and project are already in place.
    addDefaultAlarmsToTaskStore(task.get(), store);
    return task;
}
