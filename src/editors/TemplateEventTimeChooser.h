// The time pane of an event template: start, all-day and a duration (an interval picker in place
// of the end pickers); no alarms and no repeat end.
#pragma once

#include "editors/TimeChooserController.h"

class IntervalPicker;

class TemplateEventTimeChooser : public TimeChooserController {
    Q_OBJECT
public:
    explicit TemplateEventTimeChooser(QObject *parent = nullptr);

    IntervalPicker *intervalPicker() const { return m_intervalPicker; }

    void setStartDate(const QDateTime &date) override;
    void setEndDate(const QDateTime &date) override;
    void setIsAllDay(bool allDay) override;
    void viewBecameActive() override;
    // The picker's interval gives the end (through the inherited setter: no set-up again).
    void intervalChanged();
    // Shows the duration: the largest unit that divides it (0 is 0 weeks), the amount truncated.
    void _setupIntervalPicker();

    bool isShowingEndRepeatOption() const override { return false; }
    void showEndRecurrencePickerAnimated(bool) override {}
    void hideEndRecurrencePickerAnimated(bool) override {}
    void validatePresenceOfExistingAlarms() override {}
    void addAlarmRow() override {}
    void removeAlarmRow(AlarmRowView *) override {}
    void alarmValueChanged(AlarmRowView *) override {}
    void toggleAlarmRowTypes(AlarmRowView *) override {}
    bool allowAnyAlarms() const override { return false; }

private:
    void showOrHideEndRecurrencePickerAsNecessaryAnimated(bool) override {}
    void updateRecurrenceEndPickerInterfaceToReflectCurrentValues() override {}
    void showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType() override {}
    AlarmRowView *newAlarmRowOfType(AlarmRowView::Kind) override { return nullptr; }
    void addAlarmRowWithAlarmInfo(const QVariantMap &, bool, bool) override {}
    void removeAlarmRowView(AlarmRowView *, bool) override {}
    void swapAlarmRow(AlarmRowView *, AlarmRowView *) override {}
    void showNoAlarmsViewAnimated(bool) override {}
    void hideNoAlarmsView() override {}
    void updateRelativeAlarmRowsToProperType() override {}

    IntervalPicker *m_intervalPicker = nullptr;
};
