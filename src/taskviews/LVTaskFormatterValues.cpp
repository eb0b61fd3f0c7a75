/*
 * Copies the dates and flags of a task or note into a snapshot; later changes to the object show
 * only in a newly built one.
 */
#include "taskviews/LVTaskFormatterValues.h"

#include "model/KMCalNote.h"
#include "model/KMCalTask.h"

LVTaskFormatterValues LVTaskFormatterValues::fromTask(const KMCalTask &task)
{
    LVTaskFormatterValues v;
    v.m_completed = KMCalCalendarItem::dateFrom(task.value(u"completedDate"));
    v.m_due = task.dueDate();
    v.m_start = task.startDate();
    v.m_overdue = task.isOverdue();
    v.m_dueHasTime = task.dueDateIncludesTime();
    v.m_startHasTime = task.startDateIncludesTime();
    v.m_eventKit = task.isEKReminder();
    return v;
}

LVTaskFormatterValues LVTaskFormatterValues::fromNote(const KMCalNote &note)
{
    LVTaskFormatterValues v;
    v.m_completed = KMCalCalendarItem::dateFrom(note.value(u"dateMarkedCompleteForEvernote"));
    v.m_due = note.dateToPinOnCalendar();
    // Judged at the moment of copying: a note pinned to a later hour does not become overdue in
    // this snapshot. The pin date is tested first because it is dereferenced.
    v.m_overdue = v.m_due && !v.m_completed && *v.m_due < km::Date::now();
    v.m_dueHasTime = true;
    return v;
}
