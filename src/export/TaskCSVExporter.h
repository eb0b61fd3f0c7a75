// Tasks as CSV: a fixed header of 22 localized columns and one row per task snapshot, optionally
// followed by every subtask of the given tasks (depth first, in each subtask set's order; a task
// that is given and also a subtask appears twice). Dates are ISO 8601 in UTC with "Z". All rows are
// built at creation, on the calling thread.
#pragma once

#include "export/CSVExporter.h"

#include "platform/base/Date.h"
#include <memory>

class BXTask;

// Turns a date into text (the row builder gets one).
class DateToString {
public:
    virtual ~DateToString() = default;
    virtual QString stringFromDate(const km::Date &date) const = 0;
};

// The internet date and time in UTC with whole seconds and "Z": 2024-03-05T14:30:00Z.
class ISO8601DateFormatter : public DateToString {
public:
    QString stringFromDate(const km::Date &date) const override;
};

class TaskCSVExporter : public CSVExporter {
public:
    TaskCSVExporter(const QList<std::shared_ptr<BXTask>> &tasks, bool includeSubtasks);

    const QList<std::shared_ptr<BXTask>> &itemsToExport() const { return m_itemsToExport; }

    static QList<std::shared_ptr<BXTask>> subtasks(const BXTask &task);
    static QStringList columnHeaders();
    static QStringList taskRow(const BXTask &task, qint64 taskMode, const DateToString &formatter);
    static QString taskIdentifierText(const BXTask &task);

private:
    struct Ordered {};
    TaskCSVExporter(QList<std::shared_ptr<BXTask>> items, Ordered);
    static QList<std::shared_ptr<BXTask>> rowOrder(const QList<std::shared_ptr<BXTask>> &tasks, bool includeSubtasks);
    static QList<QStringList> rows(const QList<std::shared_ptr<BXTask>> &items);

    QList<std::shared_ptr<BXTask>> m_itemsToExport;
};
