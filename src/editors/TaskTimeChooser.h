// The task editor's time pane: the event time chooser with the due date as its end, a time of day
// on each date or none, the completed date, what a repeating task repeats from, no time-zone rows,
// alarms only with a due date (relative to it), and no start date for the system Reminders list.
#pragma once

#include "editors/TimeChooserController.h"
#include "settings/PreferencesBindingTransformers.h"

// Task recurrence types 0, 1, 2 <-> the repeat-type pop-up's indexes (3, with the parent, is
// chosen in the repeat menu).
class TimeChooserTaskRecurrenceTypeTransformer : public PreferencesBindingTransformers {
public:
    std::optional<Mapping> preferenceToSelectedIndexMapping() const override;
};

class TaskTimeChooser : public TimeChooserController {
    Q_OBJECT
    Q_PROPERTY(bool startDateIncludesTime READ startDateIncludesTime WRITE setStartDateIncludesTime NOTIFY startDateIncludesTimeChanged)
    Q_PROPERTY(bool endDateIncludesTime READ endDateIncludesTime WRITE setEndDateIncludesTime NOTIFY endDateIncludesTimeChanged)
    Q_PROPERTY(QDateTime completedDate READ completedDate WRITE setCompletedDate NOTIFY completedDateChanged)
    Q_PROPERTY(int taskRecurrenceType READ taskRecurrenceType WRITE setTaskRecurrenceType NOTIFY taskRecurrenceTypeChanged)
    Q_PROPERTY(bool showRepeatsWithParentOption READ showRepeatsWithParentOption WRITE setShowRepeatsWithParentOption NOTIFY showRepeatsWithParentOptionChanged)
public:
    explicit TaskTimeChooser(QObject *parent = nullptr);

    // A start after the due date moves the due date to the start's day at its own time, then to
    // the start itself while still earlier.
    void setStartDate(const QDateTime &date) override;
    // For the Reminders list (account type 1) a start is cleared.
    void setEndDate(const QDateTime &date) override;
    // Tasks have no all-day state of their own: the two flags stay as they are.
    void setIsAllDay(bool) override {}
    // Off: the start falls at 00:00:00 of its day. On: whole minutes.
    void setStartDateIncludesTime(bool on);
    // Off: the due date falls at 23:59:59 of its day. On: whole minutes.
    void setEndDateIncludesTime(bool on);
    QDateTime completedDate() const { return m_completedDate; }
    void setCompletedDate(const QDateTime &date);
    int taskRecurrenceType() const { return m_taskRecurrenceType; }
    void setTaskRecurrenceType(int type);
    bool showRepeatsWithParentOption() const { return m_showRepeatsWithParentOption; }
    void setShowRepeatsWithParentOption(bool show);

    // ---- alarm hooks ----
    bool usesSingleAllDayProperty() const override { return false; }
    bool allowAnyAlarms() const override { return endDate().isValid(); }
    QDateTime alarmReferenceDate() const override { return endDate(); }
    bool useAllDayStyleRelativeAlarm() const override { return !endDateIncludesTime(); }
    // Seconds before the due date: 0 for a timed due date; for a date-only one the time of day of
    // "KMTaskAlarmDatedSetAtTime" (outside 0…86399 s: 08:00) on the due date's day.
    double defaultAlarmRelativeOffset() const override;

signals:
    void startDateIncludesTimeChanged();
    void endDateIncludesTimeChanged();
    void completedDateChanged();
    void taskRecurrenceTypeChanged();
    void showRepeatsWithParentOptionChanged();

private:
    void accountTypeDidChange();

    QDateTime m_completedDate;
    int m_taskRecurrenceType = 0;
    bool m_showRepeatsWithParentOption = false;
};
