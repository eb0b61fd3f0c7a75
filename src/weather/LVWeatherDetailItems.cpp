/*
 * Builds the day and hour cells of the weather strips and fills them from a report. Each
 * constructor stacks centred labels in a vertical layout; configure then takes the whole report
 * with an index and writes that entry into the labels, or placeholders when there is no such
 * entry. Both cells draw their icon through setWeatherIconLabel, which works from whichever icon
 * source is in use at that moment. A day cell carries a look from one use to the next: configure
 * only turns the first day's highlight on, so prepareForReuse has to run before the cell gets
 * another index.
 */
#include "weather/LVWeatherDetailItems.h"

#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/NimbraWeatherHourlyData.h"
#include "weather/WeatherIcons.h"

#include <QFontMetricsF>
#include <QPixmap>
#include <QRegularExpression>
#include <QVBoxLayout>

using km::weather::WeatherIconSource;

namespace {
const QString kNoValue = QStringLiteral("--");

// The parent owns the label, so nothing here deletes it. The order of the calls is the order from
// top to bottom.
QLabel *addLabel(QVBoxLayout *layout, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

// The fill needs both the flag and the colour: with autoFillBackground on, Qt paints the Window
// colour behind the widget, here a grey of 0.15 when dark and 0.85 when light.
void setSelectionLook(QWidget *widget, bool on, bool dark)
{
    widget->setAutoFillBackground(on);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, on ? QColor::fromRgbF(dark ? 0.15f : 0.85f, dark ? 0.15f : 0.85f, dark ? 0.15f : 0.85f)
                                          : QColor(Qt::transparent));
    widget->setPalette(palette);
}
} // namespace

bool weatherDarkAppearance(const QWidget *widget)
{
    // Without a widget the answer is false, that is, light.
    return widget && widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

QString weatherProbabilityText(const QString &probability)
{
    // The pattern covers the whole text, so "30.5", "30%" and an empty text give no label. It is
    // static and therefore built only once.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(probability).hasMatch())
        return {};
    bool ok = false;
    const qlonglong value = probability.toLongLong(&ok);
    // Digits beyond the range still name a number above 24 unless negative.
    if (!ok)
        return probability.startsWith(QLatin1Char('-')) ? QString() : probability + QLatin1Char('%');
    // The limit is exclusive: "24" gives an empty text and "25" gives "25%". The original text is
    // kept, not the parsed number, so "+30" becomes "+30%".
    return value > 24 ? probability + QLatin1Char('%') : QString();
}

void setWeatherIconLabel(QLabel *label, const QString &glyph, qreal pointSize, const QColor &color)
{
    if (!label)
        return;
    // Clearing comes first because several paths below set nothing: an empty glyph, a null theme
    // image or no icon source. A reused label would otherwise go on showing the previous icon.
    label->clear();
    if (glyph.isEmpty())
        return;
    switch (km::weather::weatherIconSource()) {
    case WeatherIconSource::Font: {
        label->setFont(km::weather::weatherIconFont(pointSize));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->setText(glyph + QLatin1Char(' '));
        break;
    }
    case WeatherIconSource::ThemeIcons: {
        // The pixel size follows the line height of the icon font at the same point size, so theme
        // icons scale with pointSize too. A height of 100 gives 60 pixels; fractions are cut off.
        const int px = int(QFontMetricsF(km::weather::weatherIconFont(pointSize)).height() * 0.6);
        const QImage icon = km::weather::tintedWeatherIcon(glyph, px, color);
        if (!icon.isNull())
            label->setPixmap(QPixmap::fromImage(icon));
        break;
    }
    case WeatherIconSource::None:
        break;
    }
}

LVForecastViewItem::LVForecastViewItem(QWidget *parent) : WeatherCollectionViewItem(parent)
{
    setObjectName(kIdentifier);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 4);
    dayNameLabel = addLabel(layout, this);
    conditionLabel = addLabel(layout, this);
    highLabel = addLabel(layout, this);
    lowLabel = addLabel(layout, this);
}

void LVForecastViewItem::configure(const std::shared_ptr<NimbraWeatherData> &report, int indexPath, bool isF)
{
    // This runs before the data check, so the first cell is highlighted even when the report is
    // missing and its labels show placeholders.
    if (indexPath == 0) {
        m_highlighted = true;
        dayNameLabel->setAutoFillBackground(true);
        QPalette palette = dayNameLabel->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.151f, 0.271f, 0.38f, 1));
        palette.setColor(QPalette::WindowText, Qt::white);
        dayNameLabel->setPalette(palette);
        // This is the palette's colour again: 0.151, 0.271 and 0.38 of 255 round to 39, 69 and 97.
        // The style sheet adds the rounded corners, which a palette cannot express, so a change of
        // colour has to be made in both places.
        dayNameLabel->setStyleSheet(QStringLiteral("border-radius: 6px; background-color: rgb(39, 69, 97); color: white;"));
    }
    // This points into the report's own list, which the caller's shared pointer keeps alive during
    // the call.
    const auto *days = report ? &report->forecastData() : nullptr;
    // The bounds are tested before at(), which must not get an index outside the list. A null
    // entry inside the list counts as missing as well.
    if (!days || days->isEmpty() || indexPath < 0 || indexPath >= days->size() || !days->at(indexPath)) {
        dayNameLabel->setText(kNoValue);
        lowLabel->setText(kNoValue);
        highLabel->setText(kNoValue);
        conditionLabel->clear();
        return;
    }
    const NimbraWeatherForecastDayData &day = *days->at(indexPath);
    dayNameLabel->setText(QLatin1Char(' ') + day.dayOfWeek() + QLatin1Char(' '));
    setWeatherIconLabel(conditionLabel, day.icon(), 80, weatherDarkAppearance(this) ? Qt::white : Qt::black);
    // The day supplies its texts in both units, so a change of unit takes another configure call
    // and no conversion here.
    highLabel->setText(isF ? day.highTempStri_Fahrenheit() : day.highTempStri_Celsius());
    lowLabel->setText(isF ? day.lowTempStri_Fahrenheit() : day.lowTempStri_Celsius());
}

// Takes back what configure sets for index 0. Without it, a cell that once showed the first day
// would keep the coloured title on another day.
void LVForecastViewItem::prepareForReuse()
{
    m_highlighted = false;
    dayNameLabel->setStyleSheet(QString());
    dayNameLabel->setAutoFillBackground(false);
    // palette() is the item's here, not the label's, so the label takes on the colours of its
    // cell.
    dayNameLabel->setPalette(palette());
}

void LVForecastViewItem::setSelected(bool selected)
{
    WeatherCollectionViewItem::setSelected(selected);
    setSelectionLook(this, selected, weatherDarkAppearance(this));
}

LVHourlyViewItem::LVHourlyViewItem(QWidget *parent) : WeatherCollectionViewItem(parent)
{
    setObjectName(kIdentifier);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 4);
    hourLabel = addLabel(layout, this);
    probabilityLabel = addLabel(layout, this);
    conditionLabel = addLabel(layout, this);
    tempLabel = addLabel(layout, this);
}

// Both paths write all four labels and no look depends on the index, so nothing from an earlier
// hour stays behind when the cell is reused.
void LVHourlyViewItem::configure(const std::shared_ptr<NimbraWeatherData> &report, int indexPath, bool isF)
{
    const auto *hours = report ? &report->hourlyData() : nullptr;
    if (!hours || hours->isEmpty() || indexPath < 0 || indexPath >= hours->size() || !hours->at(indexPath)) {
        hourLabel->setText(kNoValue);
        probabilityLabel->setText(kNoValue);
        tempLabel->setText(kNoValue);
        conditionLabel->clear();
        return;
    }
    const NimbraWeatherHourlyData &hour = *hours->at(indexPath);
    hourLabel->setText(hour.localizedTime());
    tempLabel->setText(isF ? hour.currentTempStri_Fahrenheit() : hour.currentTempStri_Celsius());
    setWeatherIconLabel(conditionLabel, hour.icon(), 45, weatherDarkAppearance(this) ? Qt::white : Qt::black);
    // This may leave the label empty for a known hour with a low probability, whereas "--" stands
    // for a missing hour.
    probabilityLabel->setText(weatherProbabilityText(hour.precipitationProbability()));
}
