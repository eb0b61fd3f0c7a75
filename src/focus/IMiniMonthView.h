// The mini month of the Today view: a month grid that picks a day and shades busy days. The
// calendar views register their grid through TodayViewParts; until then MiniMonthGridView serves.
#pragma once

#include "platform/base/Date.h"

#include <QHash>
#include <functional>
#include <optional>

class KMDBaseCalendarViewController;
class QWidget;

class IMiniMonthView {
public:
    // Day number (in the default zone) to the number of busy events that day.
    using HeatMap = QHash<qint64, int>;

    virtual ~IMiniMonthView() = default;

    // The grid's widget; the view keeps owning it.
    virtual QWidget *widget() = 0;

    virtual km::Date displayedDate() const = 0;
    virtual void setDisplayedDate(km::Date date) = 0;
    // Seconds of the month's first instant.
    virtual double firstTimeInMonth() const = 0;
    virtual void setFirstTimeInMonth(double time) = 0;
    // Seconds of the first day cell (may lie in the month before).
    virtual double firstTimeInView() const = 0;
    virtual void setShowISOWeekNumbers(bool show) = 0;
    // nullopt clears the shading; each day is shaded by its count against maxCount.
    virtual void setHeatMapDictionaryWithMaxCount(const std::optional<HeatMap> &counts, int maxCount) = 0;
    // Sent when the user picks a day.
    virtual void setAction(std::function<void()> action) = 0;
    // Clears the layer background so the month area's colour shows through.
    virtual void clearLayerBackground() = 0;
    // The controller that opens new-item editors from the grid's day menu; true when the grid
    // has that menu (then it takes its right clicks itself).
    virtual bool setEditorDelegate(KMDBaseCalendarViewController *) { return false; }
};
