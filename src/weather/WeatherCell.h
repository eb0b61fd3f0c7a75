// The weather row of the focus list: the day it shows and its three fields (conditions, high and
// low, icon with the current temperature), filled from the shared weather controller's report.
// WeatherCellRenderer draws the rows of "weatherCell" and "weatherCellNarrow", one cell per day
// shown, so a row without new data keeps what it showed. Main thread.
#pragma once

#include "focus/IFocusRowRenderer.h"
#include "weather/WeatherRichText.h"

#include <QHash>

#include <any>
#include <memory>

class NimbraWeatherData;

class WeatherCell {
public:
    // A km::Date fills the fields from the shared controller's latest report, when it has one.
    void setObjectValue(const std::any &value);
    const std::any &objectValue() const { return m_objectValue; }
    void setReport(const std::shared_ptr<NimbraWeatherData> &report, double referenceTime);

    const QString &conditionsTextField() const { return m_conditions; }
    const WeatherRichText &highLowTextField() const { return m_highLow; }
    const WeatherRichText &currentTempField() const { return m_currentTemp; }
    const QString &currentTempToolTip() const { return m_toolTip; }

    static int rowHeight(bool narrow);
    void paint(QPainter &painter, const QRect &rect, const QPalette &palette, bool narrow) const;

private:
    std::any m_objectValue;
    QString m_conditions;
    WeatherRichText m_highLow;
    WeatherRichText m_currentTemp;
    QString m_toolTip;
};

class WeatherCellRenderer : public IFocusRowRenderer {
public:
    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    void forgetRows() override { m_cells.clear(); }

    // The cell of the item's day, its value set again (tests read its fields).
    WeatherCell &cellFor(const KMDFocusItem &item);

    // Registers "weatherCell" and "weatherCellNarrow" (null: unregisters).
    static void registerRenderers(bool on);

private:
    QHash<double, WeatherCell> m_cells;
};
