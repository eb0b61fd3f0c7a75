// The task entity: the calendar item operations with the task's departures (its ignore set, the
// project's colour and read-only flag, durations from the start date, alarms it owns alone).
// The task's own dates, completion and hooks build on this class.
#pragma once

#include "model/KMCalCalendarItem.h"

#include <QVariantMap>

class KMCalTask : public KMCalCalendarItem {
public:
    QSet<QString> setOfFieldsToIgnoreSync() const override;
    bool isEditable() const override;
    void _setupTransientDateFields() override;
    void didDiscardChanges() override;
    // The task's alarms belong to it alone: every alarm that is not deleted goes.
    void cancelAndRemoveAlarms() override;

    // The presentation mode of priorities and task rows ("KMTaskMode2" of the shared settings).
    static qint64 taskMode();
    // The default task list is the system reminders.
    static bool newTasksAreReminders();
    // The image name of an action 0..10 ("" for none and for any other value).
    static QString iconNameForAction(qint64 action);

    // Dates: a date-only due date is 23:59:59 of its day, a date-only start 00:00:00; both are
    // stored as their wall-clock reading in GMT so that the day survives a change of zone.
    void setEndDate(std::optional<km::Date> date) override;
    void setStartDate(std::optional<km::Date> date) override;
    std::optional<km::Date> dueDate() const { return endDate(); }
    void setDueDate(std::optional<km::Date> date) { setEndDate(date); }
    bool dueDateIncludesTime() const { return !isAllDay(); }
    void setDueDateIncludesTime(bool includesTime);
    bool startDateIncludesTime() const;
    void setStartDateIncludesTime(bool includesTime);
    void updateTransientDateFields() override;
    double dueTime() const { return endTime(); }
    void setDueTime(double t) { setEndTime(t); }
    double completedTime() const;
    void setCompletedTime(double t);

    // The integer-backed enumerations; absent reads as 0.
    qint64 priority() const;
    void setPriority(qint64 priority);
    bool flagged() const;
    void setFlagged(bool flagged);
    qint64 action() const;
    void setAction(qint64 action);
    qint64 type() const;
    void setType(qint64 type);
    qint64 recurrenceType() const;
    void setRecurrenceType(qint64 type);
    qint64 externalType() const;
    void setExternalType(qint64 type);

    bool isCompleted() const;
    bool isEKReminder() const { return externalType() == 1; }
    // NO clears only the reminder type; other external types stay.
    void setIsEKReminder(bool reminder);
    bool isCreatedFromEmail() const;
    // Completed or undated: no; timed: due before now; date-only: due before today began.
    bool isOverdue() const;
    // Replaces the letter of the letter-number priority, keeping its number.
    void setFCAlphaPriority(const QString &alpha);

    // Placement in the calendar views (KMCalTaskPlacement.cpp). The base display conditions are
    // flags of the task's dates, kept until the stored dates or their all-day and has-time flags
    // change (the passing of a day does not drop them).
    quint32 baseDisplayConditions() const;
    // The all-day bar for the setting flags; nullopt when the task shows none.
    std::optional<QVariantMap> allDayItemProfileStartEndTimesWithSettings(quint32 settings) const;
    // The block in the time grid of the day of displayTime; minDuration in minutes.
    std::optional<QVariantMap> itemProfileStartEndTimesWithSettings(quint32 settings, qint64 minDuration,
                                                                   double displayTime) const;

protected:
    void willSave() override;
    // An alarm taken out of the task does not survive it.
    void relationshipDidChange(const km::ostore::RelationshipChange &change) override;
    void awakeFromFetch() override;
    std::optional<km::Color> colorBeforeCalendar() const override;
    std::optional<km::Date> durationBaseDate() const override;
    const QSet<QString> &cachedIgnoreSet() const override;

private:
    mutable quint32 m_baseDisplayConditions = 0;
    mutable QVariantList m_displayConditionInputs;
};
