// The formatter's members read once from a store task or note, so the formatter never holds a
// store object: a task answers its own dates and flags; a note its pin date as the due date (with a
// time), its completion for remote notes, no start date, and overdue when pinned, open and past.
#pragma once

#include "taskviews/LVTaskFormatterProtocol.h"

class KMCalTask;
class KMCalNote;

class LVTaskFormatterValues : public LVTaskFormatterProtocol {
public:
    static LVTaskFormatterValues fromTask(const KMCalTask &task);
    static LVTaskFormatterValues fromNote(const KMCalNote &note);

    std::optional<km::Date> completedDate() const override { return m_completed; }
    std::optional<km::Date> dueDate() const override { return m_due; }
    std::optional<km::Date> startDate() const override { return m_start; }
    bool overdue() const override { return m_overdue; }
    bool dueDateIncludesTime() const override { return m_dueHasTime; }
    bool startDateIncludesTime() const override { return m_startHasTime; }
    bool isEventKitObject() const override { return m_eventKit; }

private:
    std::optional<km::Date> m_completed, m_due, m_start;
    bool m_overdue = false, m_dueHasTime = false, m_startHasTime = false, m_eventKit = false;
};
