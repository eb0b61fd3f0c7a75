/*
 * Turns a weather report into the texts of one focus row and paints them. The renderer finds the
 * cell for the item's date, sets its value again and paints it, so a paint first takes in the
 * controller's latest report. Setting the value leads to setReport, which picks the forecast day
 * by its distance in days from now and rebuilds the texts; paint only reads them. Measuring a row
 * needs neither a cell nor a report.
 */
#include "weather/WeatherCell.h"

#include "focus/KMDFocusItem.h"
#include "focus/KMDFocusRowRenderers.h"
#include "foundation/NSFontKMFonts.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "weather/LVWeatherController.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/WeatherIcons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

using km::weather::WeatherIconSource;

// The value is stored even when it is not a date; the fields then stay as they were. They also
// stay when there is no controller or it has no report yet.
void WeatherCell::setObjectValue(const std::any &value)
{
    m_objectValue = value;
    // The pointer leads into the member, not the argument, so it holds until m_objectValue is set
    // again.
    const auto *date = std::any_cast<km::Date>(&m_objectValue);
    if (!date)
        return;
    LVWeatherController *controller = LVWeatherController::sharedIfMade();
    const std::shared_ptr<NimbraWeatherData> report = controller ? controller->latestReport() : nullptr;
    if (report)
        setReport(report, date->seconds());
}

// Today puts icon and temperature in m_currentTemp and high and low in m_highLow; another day puts
// icon, high and low together in m_currentTemp. The early returns leave all fields untouched.
void WeatherCell::setReport(const std::shared_ptr<NimbraWeatherData> &report, double referenceTime)
{
    if (!report)
        return;
    const auto &days = report->forecastData();
    // The day count serves directly as index into the forecast, 0 being today. A negative count,
    // one past the last entry or a null entry gives nothing to show.
    const std::int64_t index =
        daysBetweenInTimeZone(cachedDefaultTimeZone(), referenceTime, km::Date::now().seconds());
    if (index < 0 || index >= std::int64_t(days.size()) || !days.at(qsizetype(index)))
        return;
    const NimbraWeatherForecastDayData &day = *days.at(qsizetype(index));
    const bool today = index == 0;
    const QString unit = report->temperatureText();

    // High/low: "25°/12° C", the low value smaller.
    const QString high = weatherDegreesText(report->temperatureFromNimbraTemperature(day.highTemperature()));
    const QString low = weatherDegreesText(report->temperatureFromNimbraTemperature(day.lowTemperature()));
    const qreal size = today ? 20 : 38;
    WeatherRichText highLow;
    highLow.append({QStringLiteral("%1/%2 %3").arg(high, low, unit),
                    today ? condensedKMFontOfSizeDynamic(size, false) : ultraLightKMFontOfSizeDynamic(size, false),
                    QColor(),
                    {}});
    // The low value starts after the high text and the slash: in 25°/12° C at position 4, with
    // length 3. It gets three quarters of the size, 15 points today and 28.5 on other days, while
    // the unit keeps the full size.
    highLow.setFont(high.size() + 1, low.size(), condensedKMFontOfSizeDynamic(size * 0.75, false));

    QString icon, currentTemperature;
    if (today) {
        if (const auto &current = report->currentData()) {
            icon = current->icon();
            currentTemperature = weatherDegreesText(report->temperatureFromNimbraTemperature(current->currentTemperature())) + unit;
            // A null condition keeps the earlier text.
            if (!current->condition().isNull())
                m_conditions = current->condition();
        }
    } else {
        icon = day.icon();
        if (!day.condition().isNull())
            m_conditions = day.condition();
    }

    const WeatherIconSource source = km::weather::weatherIconSource();
    if (source != WeatherIconSource::None) {
        WeatherRichText iconText;
        WeatherTextRun run{icon + QLatin1Char(' '), km::weather::weatherIconFont(40), QColor(), {}};
        // With iconGlyph set the run is drawn as a tinted image; without it, its text is drawn in
        // the icon font.
        if (source == WeatherIconSource::ThemeIcons && !icon.isEmpty())
            run.iconGlyph = icon;
        // For an empty icon the font source still adds a run of one space; theme icons add none.
        if (!icon.isEmpty() || source == WeatherIconSource::Font)
            iconText.append(run);
        if (today) {
            if (!currentTemperature.isEmpty())
                iconText.append({currentTemperature, ultraLightKMFontOfSizeDynamic(38, false), QColor(), {}});
            m_currentTemp = iconText;
            m_highLow = highLow;
        } else {
            iconText.append(highLow);
            m_currentTemp = iconText;
            // Clears what the cell may hold from when its day was today; paint then centres the
            // conditions.
            m_highLow = {};
        }
    } else {
        KM_LOG_INFO(QStringLiteral("Climacons-Font is not installed"));
        // m_conditions is left alone, so paint can still show it beside this message.
        m_currentTemp = {};
        m_currentTemp.append({QStringLiteral("Climacons isn't installed"), condensedKMFontOfSizeDynamic(13, false), QColor(), {}});
        m_highLow = {};
    }
    m_toolTip = report->placeName();
}

int WeatherCell::rowHeight(bool narrow)
{
    return narrow ? 48 : 56;
}

void WeatherCell::paint(QPainter &painter, const QRect &rect, const QPalette &palette, bool narrow) const
{
    painter.save();
    painter.setClipRect(rect);
    const QColor text = palette.color(QPalette::Text);
    const qreal margin = narrow ? 6 : 10;
    // The icon with the temperature (or the day's high and low) on the left, scaled into the row.
    const qreal h = m_currentTemp.height();
    // Shrinks but never enlarges: a text 65 high in a row of 56 gets (56 - 4) / 65 = 0.8. An empty
    // text may have height 0, which must not become a divisor.
    const qreal scale = h > 0 ? std::min<qreal>(1.0, (rect.height() - 4) / h) : 1.0;
    qreal x = rect.left() + margin;
    if (!m_currentTemp.isEmpty()) {
        painter.save();
        painter.translate(x, rect.top() + rect.height() / 2.0);
        painter.scale(scale, scale);
        qreal ascent = 0;
        for (const WeatherTextRun &run : m_currentTemp.runs)
            ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
        // The origin is now the row's vertical centre. The top of the text belongs at -h / 2, and
        // the baseline lies the largest ascent below it.
        m_currentTemp.draw(painter, QPointF(0, ascent - h / 2), text);
        painter.restore();
        // The width is measured unscaled, so the scale is applied here as well.
        x += m_currentTemp.width() * scale + margin;
    }
    // High and low above the conditions.
    const qreal right = rect.right() - margin;
    qreal y = rect.top() + 4;
    if (!m_highLow.isEmpty()) {
        qreal ascent = 0;
        for (const WeatherTextRun &run : m_highLow.runs)
            ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
        m_highLow.draw(painter, QPointF(x, y + ascent), text);
        y += m_highLow.height();
    }
    if (!m_conditions.isEmpty() && right > x) {
        const QFont font = condensedKMFontOfSizeDynamic(12, false);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        // Without a high and low the text is centred on the row; otherwise it goes below them, as
        // y has already moved past their height.
        const qreal baseline = m_highLow.isEmpty() ? rect.top() + rect.height() / 2.0 + metrics.ascent() / 2 : y + metrics.ascent();
        painter.drawText(QPointF(x, baseline), metrics.elidedText(m_conditions, Qt::ElideRight, right - x));
    }
    painter.restore();
}

// Items without a date share the cell at key 0. The reference points into the hash, so use it
// before another cell is added or the rows are forgotten.
WeatherCell &WeatherCellRenderer::cellFor(const KMDFocusItem &item)
{
    const auto *date = std::any_cast<km::Date>(&item.representedObject());
    WeatherCell &cell = m_cells[date ? date->seconds() : 0.0];
    cell.setObjectValue(item.representedObject());
    return cell;
}

int WeatherCellRenderer::measure(const KMDFocusItem &, int, bool narrow)
{
    return WeatherCell::rowHeight(narrow);
}

void WeatherCellRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
                                const FocusRowStyle &style)
{
    cellFor(item).paint(*painter, rect, palette, style.narrow);
}

void WeatherCellRenderer::registerRenderers(bool on)
{
    for (const QString &identifier : {QStringLiteral("weatherCell"), QStringLiteral("weatherCellNarrow")}) {
        KMDFocusRowRenderers::registerRenderer(identifier, on ? KMDFocusRowRenderers::Factory([] {
            return std::make_unique<WeatherCellRenderer>();
        })
                                                              : KMDFocusRowRenderers::Factory());
    }
}
