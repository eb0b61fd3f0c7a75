// The Today views' calendar filter (focus/ITodayViewFilter.h): the calendar filter view controller in
// its event form, its view filter archived for the views' saved state. Registered at start-up as the
// Today view parts' filter maker.
#pragma once

#include "filters/KMDCalendarFilterViewController.h"
#include "focus/ITodayViewFilter.h"

class TodayViewFilter : public KMDCalendarFilterViewController, public ITodayViewFilter, private KMDFilterDelegate {
    Q_OBJECT
public:
    explicit TodayViewFilter(QWidget *parent = nullptr);
    // Sets TodayViewParts::shared().makeViewFilter.
    static void registerServices();

    using KMDCalendarFilterViewController::setFilterDelegate;
    void setFilterDelegate(Delegate delegate) override { m_delegate = std::move(delegate); }
    void setUsesModalInterface(bool on) override { m_usesModalInterface = on; }
    bool usesModalInterface() const { return m_usesModalInterface; }
    void setShowsEventFilter(bool on) override { setShowEventFilter(on); }
    bool hasViewFilter() const override { return viewFilter() != nullptr; }
    QByteArray viewFilterArchive() const override;
    bool setViewFilterFromArchive(const QByteArray &archive) override;
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *store) override;
    QWidget *filterView() override { return this; }

private:
    void eventFilterChanged() override;
    void taskFilterChanged() override;

    Delegate m_delegate;
    bool m_usesModalInterface = false;
};
