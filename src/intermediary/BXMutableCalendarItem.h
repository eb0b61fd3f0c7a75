// The editable dictionary-form item: its setters write into the item dictionary and keep the
// derived entries ("isAllDayOrMultiDay", "locationCountInternal") in step.
#pragma once

#include "intermediary/BXCalendarItem.h"

class BXMutableCalendarItem : public BXCalendarItem {
    BX_SNAPSHOT_CLASS(BXMutableCalendarItem)
public:
    // Empty for nil, so the item stays in the dictionary form.
    void setCalendarItemTitle(const QString &title);
    // System blue for nil.
    void setCalendarItemColor(const std::optional<km::Color> &color);
    void setCalendarItemLocation(const QString &location);
    // The current time for nil.
    void setCalendarItemStartTime(std::optional<km::Date> date);
    void setCalendarItemEndTime(std::optional<km::Date> date);
    // YES also moves start and end to the bounds of their days.
    void setCalendarItemIsAllDay(bool allDay);
    // Whole days from the given day, as many as the item covered.
    void setAllDayForDate(km::Date date);
    void setCalendarItemStartTimeKeepDuration(std::optional<km::Date> date, bool keepDuration);
    void setCalendarItemEndTimeKeepDuration(std::optional<km::Date> date, bool keepDuration);

private:
    void updateAllDayOrMultiDay();
    double interval() const;
};
