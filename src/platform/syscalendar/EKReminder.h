// A reminder (a to-do).
#pragma once

#include "platform/syscalendar/DateComponents.h"
#include "platform/syscalendar/EKCalendarItem.h"

namespace km::syscal {

class EKReminder;
using EKReminderPtr = std::shared_ptr<EKReminder>;

class EKReminder : public EKCalendarItem {
public:
    static EKReminderPtr reminderWithEventStore(EKEventStore *store);
    EKReminder() = default;
    // A copy is independent afterwards: it takes over the dates, flag and priority, and changing
    // one object leaves the other as it was.
    EKReminder(const EKReminder &other) = default;

    const std::optional<DateComponents> &startDateComponents() const { return m_startComponents; }
    void setStartDateComponents(std::optional<DateComponents> c) { m_startComponents = std::move(c); }
    const std::optional<DateComponents> &dueDateComponents() const { return m_dueComponents; }
    void setDueDateComponents(std::optional<DateComponents> c) { m_dueComponents = std::move(c); }
    bool isCompleted() const { return m_completed; }
    bool completed() const { return m_completed; }
    // Completing sets the completion date to now when none is set; clearing removes it.
    void setCompleted(bool c);
    const std::optional<km::Date> &completionDate() const { return m_completionDate; }
    // Sets the completed flag too: a date marks the reminder completed, nullopt marks it open.
    void setCompletionDate(std::optional<km::Date> d);
    int priority() const { return m_priority; }
    // Clamped to 0..9, so 12 is kept as 9 and -1 as 0.
    void setPriority(int p) { m_priority = std::clamp(p, 0, 9); }

protected:
    // False without asking the store when the store is gone or the reminder has no calendar.
    bool refreshFromStore() override;

private:
    friend class EKEventStore;
    friend struct StoreCore;
    std::optional<DateComponents> m_startComponents, m_dueComponents;
    // True exactly when m_completionDate is set; both setters keep this, and friends that write
    // the fields directly must do so too.
    bool m_completed = false;
    std::optional<km::Date> m_completionDate;
    int m_priority = 0;
};

} // namespace km::syscal
