// The items of the weather detail popover's strips: a forecast day ("forecastCell") and an hour
// ("hourlyCell"). Main thread.
#pragma once

#include "weather/WeatherCollectionView.h"

#include <QLabel>

#include <memory>

class NimbraWeatherData;

class LVForecastViewItem : public WeatherCollectionViewItem {
public:
    static inline const QString kIdentifier = QStringLiteral("forecastCell");

    explicit LVForecastViewItem(QWidget *parent = nullptr);
    virtual void configure(const std::shared_ptr<NimbraWeatherData> &report, int indexPath, bool isF);
    void prepareForReuse() override;
    void setSelected(bool selected) override;

    QLabel *dayNameLabel = nullptr;
    QLabel *conditionLabel = nullptr;
    QLabel *lowLabel = nullptr;
    QLabel *highLabel = nullptr;

    bool dayNameHighlighted() const { return m_highlighted; }

private:
    bool m_highlighted = false;
};

class LVHourlyViewItem : public WeatherCollectionViewItem {
public:
    static inline const QString kIdentifier = QStringLiteral("hourlyCell");

    explicit LVHourlyViewItem(QWidget *parent = nullptr);
    virtual void configure(const std::shared_ptr<NimbraWeatherData> &report, int indexPath, bool isF);

    QLabel *hourLabel = nullptr;
    QLabel *probabilityLabel = nullptr;
    QLabel *conditionLabel = nullptr;
    QLabel *tempLabel = nullptr;
};

// "%@%%" of a probability that reads in full as a whole number above 24; else empty.
QString weatherProbabilityText(const QString &probability);
// Whether the widget's palette is dark (its window colour's lightness below 0.5).
bool weatherDarkAppearance(const QWidget *widget);
// The weather icon of a glyph at the size into the label (the font's character, else the tinted
// theme icon); empty without glyph or without either.
void setWeatherIconLabel(QLabel *label, const QString &glyph, qreal pointSize, const QColor &color);
