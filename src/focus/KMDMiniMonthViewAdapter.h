// The Today view's mini month from the calendar views: KMDMiniMonthView behind IMiniMonthView,
// registered as TodayViewParts::makeMiniMonth at start-up. Main thread.
#pragma once

#include "calendarviews/KMDMiniMonthView.h"
#include "focus/IMiniMonthView.h"

#include <QPointer>

class KMDMiniMonthViewAdapter final : public IMiniMonthView {
public:
    explicit KMDMiniMonthViewAdapter(QWidget *parent = nullptr);
    ~KMDMiniMonthViewAdapter() override;

    // Sets the maker in TodayViewParts (main thread, at start-up).
    static void registerShared();

    QWidget *widget() override;
    KMDMiniMonthView *view() const { return m_view; }
    km::Date displayedDate() const override;
    void setDisplayedDate(km::Date date) override;
    double firstTimeInMonth() const override;
    void setFirstTimeInMonth(double time) override;
    double firstTimeInView() const override;
    void setShowISOWeekNumbers(bool show) override;
    void setHeatMapDictionaryWithMaxCount(const std::optional<HeatMap> &counts, int maxCount) override;
    void setAction(std::function<void()> action) override;
    void clearLayerBackground() override;
    bool setEditorDelegate(KMDBaseCalendarViewController *delegate) override;

private:
    // Deleted with the adapter, unless its parent widget went first.
    QPointer<KMDMiniMonthView> m_view;
};
