/*
 * Turns task snapshots into CSV rows under a fixed set of localized headers. Construction does the
 * work: the tasks are flattened into export order, each becomes one row, and the base exporter
 * receives the finished rows and headers. Cells and headers are matched by position only, so
 * taskRow() and columnHeaders() must change together. The task mode is read once per export and
 * decides how priorities are worded and what a task without a project shows.
 */
#include "export/TaskCSVExporter.h"

#include "intermediary/BXContext.h"
#include "intermediary/BXLocation.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXTask.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "taskviews/KMCalTaskDisplayNames.h"

#include <QDateTime>
#include <cmath>

namespace {

QString orEmpty(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString dateText(const std::optional<km::Date> &date, const DateToString &formatter)
{
    return date ? formatter.stringFromDate(*date) : QString(QLatin1String(""));
}

} // namespace

QString ISO8601DateFormatter::stringFromDate(const km::Date &date) const
{
    // Whole seconds; toUTC(), since a date in a UTC zone would print "+00:00".
    constexpr double kEpochTo2001 = 978307200;
    // The offset moves a count from 2001 to one from 1970: 0 becomes 2001-01-01T00:00:00Z. floor()
    // rounds towards the past, so half a second before 1970 gives -1, where a bare cast would give
    // 0.
    const qint64 seconds = qint64(std::floor(date.seconds() + kEpochTo2001));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toUTC().toString(Qt::ISODate);
}

// Delegates so that the order is computed once and both the rows and itemsToExport() come from the
// same list.
TaskCSVExporter::TaskCSVExporter(const QList<std::shared_ptr<BXTask>> &tasks, bool includeSubtasks)
    : TaskCSVExporter(rowOrder(tasks, includeSubtasks), Ordered{})
{
}

// The base class is initialized before the member, so rows() reads `items` before it is moved
// away. The Ordered tag marks a list that is already flattened.
TaskCSVExporter::TaskCSVExporter(QList<std::shared_ptr<BXTask>> items, Ordered)
    : CSVExporter(rows(items), columnHeaders()), m_itemsToExport(std::move(items))
{
}

// Given tasks come first, their subtasks after all of them: A with subtask A1, and B, give A, B,
// A1. Null entries are skipped in both passes.
QList<std::shared_ptr<BXTask>> TaskCSVExporter::rowOrder(const QList<std::shared_ptr<BXTask>> &tasks, bool includeSubtasks)
{
    QList<std::shared_ptr<BXTask>> items;
    for (const auto &t : tasks)
        if (t)
            items << t;
    if (includeSubtasks)
        for (const auto &t : tasks)
            if (t)
                items << subtasks(*t);
    return items;
}

QList<QStringList> TaskCSVExporter::rows(const QList<std::shared_ptr<BXTask>> &items)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QVariant stored = defaults ? defaults->objectForKey(QStringLiteral("KMTaskMode2")) : QVariant();
    // Without defaults or a stored value the mode is 1.
    const qint64 taskMode = stored.isValid() ? stored.toLongLong() : 1;
    QList<QStringList> out;
    out.reserve(items.size());
    for (const auto &task : items) {
        const ISO8601DateFormatter formatter; // a new one per row
        out << taskRow(*task, taskMode, formatter);
    }
    return out;
}

// Each subtask is followed by its own subtasks before the next sibling: S1 with child S1a, then
// S2, gives S1, S1a, S2. The task itself is not included. The recursion relies on the subtask tree
// having no cycle.
QList<std::shared_ptr<BXTask>> TaskCSVExporter::subtasks(const BXTask &task)
{
    QList<std::shared_ptr<BXTask>> all;
    for (const auto &sub : task.subTasks()) {
        if (!sub)
            continue;
        all << sub;
        all << subtasks(*sub);
    }
    return all;
}

QStringList TaskCSVExporter::columnHeaders()
{
    // Each entry is a localization key, and its place here fixes the column that taskRow() must
    // fill.
    static const char *const keys[] = {
        "Identifier", "Parent Task Identifier", "Type", "Title", "Icon", "Location", "Location Address",
        "Location 2", "Location 2 Address", "Start Date", "Due Date", "Completed Date", "Priority",
        "KMCalTask:percentComplete", "Action", "Starred", "Project", "Context", "Recurrence Type",
        "Recurrence Rule Description", "URL", "Comments",
    };
    QStringList headers;
    for (const char *key : keys)
        headers << KMLocalizedString(QString::fromLatin1(key));
    return headers;
}

// Used for a task's own cell and for its parent cell, so a subtask's parent text equals the
// Identifier of the parent's row. Both branches fall back to stringValue() when the preferred form
// is empty.
QString TaskCSVExporter::taskIdentifierText(const BXTask &task)
{
    const AlmanderID id = task.almanderID();
    if (task.isEventKitObject()) {
        const QString safe = id.safeIdentifier();
        return safe.isEmpty() ? id.stringValue() : safe;
    }
    const QUrl uri = id.managedObjectURI();
    return uri.isEmpty() ? id.stringValue() : uri.toString();
}

QStringList TaskCSVExporter::taskRow(const BXTask &task, qint64 taskMode, const DateToString &formatter)
{
    QStringList row;
    const std::shared_ptr<BXTask> parent = task.parentTask();
    row << taskIdentifierText(task) << (parent ? taskIdentifierText(*parent) : QString(QLatin1String("")));
    // Types other than 0 and 1 get no name.
    row << (task.type() == 1 ? KMLocalizedString(QStringLiteral("Checklist"))
                             : task.type() == 0 ? KMLocalizedString(QStringLiteral("Task")) : QString(QLatin1String("")));
    row << orEmpty(task.title()) << orEmpty(task.icon());
    const auto locations = task.locations();
    // Two pairs are written whatever the number of locations, which keeps later columns in place.
    // A task with one location gets two filler cells; a third location is left out.
    for (int i = 0; i < 2; ++i) {
        const auto location = i < locations.size() ? locations[i] : nullptr;
        row << (location ? orEmpty(location->title()) : QString(QLatin1String("")))
            << (location ? orEmpty(location->locationDescription()) : QString(QLatin1String("")));
    }
    row << dateText(task.startDate(), formatter) << dateText(task.dueDate(), formatter)
        << dateText(task.completedDate(), formatter);
    QString priority;
    if (taskMode == 0) {
        if (const std::optional<KMCalFCPriority> p = task.FCPriority())
            priority = p->priorityString();
    } else {
        // Only these exact numbers have a name: 5 gives High, while 7 leaves the priority unset.
        switch (task.priority()) {
        case 1:
            priority = KMLocalizedString(QStringLiteral("Top"));
            break;
        case 5:
            priority = KMLocalizedString(QStringLiteral("High"));
            break;
        case 10:
            priority = KMLocalizedString(QStringLiteral("Medium"));
            break;
        case 15:
            priority = KMLocalizedString(QStringLiteral("Low"));
            break;
        default:
            break;
        }
    }
    // The percentage gets a fixed decimal: 50 is written as "50.0".
    row << orEmpty(priority) << QString::number(task.percentComplete()) + QStringLiteral(".0")
        << stringForAction(task.action()) << (task.flagged() ? QStringLiteral("1") : QStringLiteral("0"));
    const auto project = task.project();
    // Inbox needs mode 1 exactly, whereas the named priorities above apply to every mode but 0.
    row << (project ? orEmpty(project->title())
                    : taskMode == 1 ? KMLocalizedString(QStringLiteral("Inbox")) : QString(QLatin1String("")));
    const auto context = task.context();
    row << (context ? orEmpty(context->title()) : QString(QLatin1String("")));
    const auto rule = task.recurrenceRule();
    row << (rule ? stringForRecurrenceType(rule->recurrenceType()) : QString(QLatin1String("")))
        << (rule ? orEmpty(rule->humanReadableDescription()) : QString(QLatin1String("")));
    row << orEmpty(task.url()) << orEmpty(task.notes());
    return row;
}
