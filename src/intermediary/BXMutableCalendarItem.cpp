/*
 * Writes the edits of an item into its dictionary and recomputes the entries that depend on them.
 * The date setters and the all-day setter end in updateAllDayOrMultiDay, which reads start, end
 * and the all-day flag back through the getters, so a value has to be stored before the
 * recomputation runs. The methods that keep a length measure it first, since the first date they
 * store already changes it.
 */
#include "intermediary/BXMutableCalendarItem.h"

#include "intermediary/BXItemDictionary.h"
#include "foundation/dates/NSDateExtensions.h"

using km::Date;
using namespace bxdict;

void BXMutableCalendarItem::setCalendarItemTitle(const QString &title)
{
    // A null title is stored as an empty string, so the entry exists after the call.
    mutableDictionary().insert(kTitle, title.isNull() ? QStringLiteral("") : title);
}

void BXMutableCalendarItem::setCalendarItemColor(const std::optional<km::Color> &color)
{
    mutableDictionary().insert(kItemColor, QVariant::fromValue(color.value_or(km::Color::deviceRGB(0.0, 0.478, 1.0))));
}

void BXMutableCalendarItem::setCalendarItemLocation(const QString &location)
{
    QVariantMap &d = mutableDictionary();
    // The count entry holds a bool taken from the null test: null text gives false, while an empty
    // but non-null text gives true.
    d.insert(kLocationCountInternal, !location.isNull());
    d.insert(kLocation, location.isNull() ? QStringLiteral("") : location);
}

void BXMutableCalendarItem::setCalendarItemStartTime(std::optional<Date> date)
{
    mutableDictionary().insert(kStartDateInternal, QVariant::fromValue(date.value_or(Date::now())));
    // Has to follow the insert, because the flag is worked out from the stored dates.
    updateAllDayOrMultiDay();
}

void BXMutableCalendarItem::setCalendarItemEndTime(std::optional<Date> date)
{
    mutableDictionary().insert(kEndDateInternal, QVariant::fromValue(date.value_or(Date::now())));
    updateAllDayOrMultiDay();
}

void BXMutableCalendarItem::updateAllDayOrMultiDay()
{
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    // A missing start or end counts as true. 09:00 to 10:00 on one day gives false, 23:00 to 01:00
    // gives true because the days differ.
    mutableDictionary().insert(kIsAllDayOrMultiDay, calendarItemIsAllDay() || !(s && e && km::isSameDayAs(*s, e)));
}

void BXMutableCalendarItem::setCalendarItemIsAllDay(bool allDay)
{
    mutableDictionary().insert(kIsAllDay, allDay);
    updateAllDayOrMultiDay();
    // Switching all-day off leaves the times as they are; only the flags change.
    if (!allDay)
        return;
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    setCalendarItemStartTime(km::beginningOfDay(s.value_or(Date::now())));
    setCalendarItemEndTime(km::endOfDay(e.value_or(Date::now())));
}

void BXMutableCalendarItem::setAllDayForDate(Date date)
{
    // Taken before the start moves, as the new start would alter it. A length of 26 hours from
    // midnight lands at 02:00 on the next day, so the end becomes the end of that second day.
    const qint64 length = calendarItemDuration();
    const Date start = km::beginningOfDay(date);
    setCalendarItemStartTime(start);
    setCalendarItemEndTime(km::endOfDay(start.addingTimeInterval(double(length))));
    setCalendarItemIsAllDay(true);
}

double BXMutableCalendarItem::interval() const
{
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    // With either date missing the length is 0, so a caller that keeps the duration puts both ends
    // at the same moment.
    return s && e ? e->seconds() - s->seconds() : 0;
}

void BXMutableCalendarItem::setCalendarItemStartTimeKeepDuration(std::optional<Date> date, bool keepDuration)
{
    // Measured before the start is replaced. For 10:00 to 11:30 it is 5400 seconds, so a new start
    // of 14:00 gives an end of 15:30. The start setter stores a date even for nil, which the
    // dereference below relies on.
    const double length = interval();
    setCalendarItemStartTime(date);
    if (keepDuration)
        setCalendarItemEndTime(calendarItemStartTime()->addingTimeInterval(length));
}

void BXMutableCalendarItem::setCalendarItemEndTimeKeepDuration(std::optional<Date> date, bool keepDuration)
{
    const double length = interval();
    setCalendarItemEndTime(date);
    // The mirror case: the end is fixed and the start is counted back from it, so 10:00 to 11:30
    // with a new end of 16:00 starts at 14:30.
    if (keepDuration)
        setCalendarItemStartTime(calendarItemEndTime()->addingTimeInterval(-length));
}
