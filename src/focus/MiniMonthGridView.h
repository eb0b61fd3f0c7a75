// The mini month used until the calendar views register theirs: a QCalendarWidget with ISO week
// numbers on request and busy days shaded by their count. Days are those of the default zone.
#pragma once

#include "focus/IMiniMonthView.h"

#include <QCalendarWidget>
#include <QDate>

class MiniMonthGridView : public QCalendarWidget, public IMiniMonthView {
    Q_OBJECT
public:
    explicit MiniMonthGridView(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    km::Date displayedDate() const override { return m_displayedDate; }
    void setDisplayedDate(km::Date date) override;
    double firstTimeInMonth() const override;
    void setFirstTimeInMonth(double time) override;
    double firstTimeInView() const override;
    void setShowISOWeekNumbers(bool show) override;
    void setHeatMapDictionaryWithMaxCount(const std::optional<HeatMap> &counts, int maxCount) override;
    void setAction(std::function<void()> action) override { m_action = std::move(action); }
    void clearLayerBackground() override;

    // The shown count of a day; 0 when not shaded.
    int heatMapCountForDate(const QDate &date) const;
    bool showsISOWeekNumbers() const { return verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers; }

    // Day conversions in the default zone.
    static QDate dateForTime(double time);
    static double startOfDate(const QDate &date);

private:
    void picked(const QDate &date);
    void applyHeatMap();

    km::Date m_displayedDate;
    std::optional<HeatMap> m_heatMap;
    int m_maxCount = 0;
    QList<QDate> m_shadedDates;
    std::function<void()> m_action;
};
