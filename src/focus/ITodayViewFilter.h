// The calendar and tag filter of a Today view. The filters area registers a maker through
// TodayViewParts; without one the views are not filtered and keep no filter state.
#pragma once

#include "focus/KMDCalendarFilterController.h"

#include <QByteArray>
#include <QWidget>
#include <functional>

class ITodayViewFilter : public KMDCalendarFilterController {
public:
    // Called after the user changed the event or the task part of the filter.
    struct Delegate {
        std::function<void()> eventFilterChanged;
        std::function<void()> taskFilterChanged;
    };

    virtual void setFilterDelegate(Delegate delegate) = 0;
    virtual void setUsesModalInterface(bool on) = 0;
    virtual void setShowsEventFilter(bool on) = 0;

    virtual bool hasViewFilter() const = 0;
    // The keyed archive of the current view filter; empty without one.
    virtual QByteArray viewFilterArchive() const = 0;
    // Decodes an archive read from the shared settings (which other programs write too), allowing
    // only the view filter class and a bounded size, and makes it the current filter. On false the
    // current filter stays.
    virtual bool setViewFilterFromArchive(const QByteArray &archive) = 0;
    // The widget the "Filter" sheet or popover shows (not owned by the shower); none to show.
    virtual QWidget *filterView() { return nullptr; }
};
