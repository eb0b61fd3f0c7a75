// The task entity: the calendar item operations with the task's departures (its ignore set, the
// project's colour and read-only flag, durations from the start date, alarms it owns alone).
// The task's own dates, completion and hooks build on this class.
#pragma once

#include "model/KMCalCalendarItem.h"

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

protected:
    void awakeFromFetch() override;
    std::optional<km::Color> colorBeforeCalendar() const override;
    std::optional<km::Date> durationBaseDate() const override;
    const QSet<QString> &cachedIgnoreSet() const override;
};
