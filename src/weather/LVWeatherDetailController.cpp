/*
 * Shows one weather report: current conditions at the top, an hourly and a forecast strip below,
 * and a line of text for the chosen day. The setters store their value at once and put the widget
 * work on the main queue, so the screen catches up later, in queue order. Both strips take their
 * counts and cells from the stored report and unit when asked, so a change of either reaches them
 * through reloadData. A click on a unit button takes the same path as a unit set from outside, and
 * then also informs the delegate.
 */
#include "weather/LVWeatherDetailController.h"

#include "foundation/ImageHelpers.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/WeatherCollectionView.h"
#include "weather/WeatherIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSvgRenderer>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The label starts without a picture. The icon name is kept as a property so that viewDidLayout
// can draw it again in whatever tint the appearance then needs.
QLabel *detailImage(QWidget *parent, const QString &iconName)
{
    auto *label = new QLabel(parent);
    label->setProperty("iconName", iconName);
    label->setFixedSize(16, 16);
    return label;
}

// Gives a null image when the icon has no path, which the caller must check for.
QImage symbolicImage(const QString &iconName, int px)
{
    const QString path = km::weather::symbolicIconPath(iconName);
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A QImage starts with undefined pixels, so it must be cleared before the icon is drawn over
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, px, px));
    return image;
}
} // namespace

LVWeatherDetailController::LVWeatherDetailController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WeatherDetail"));
    auto *root = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    currentTempLabel = new QLabel(this);
    QFont big = currentTempLabel->font();
    big.setPointSize(28);
    currentTempLabel->setFont(big);
    auto *place = new QVBoxLayout;
    localityLabel = new QLabel(this);
    conditionsLabel = new QLabel(this);
    place->addWidget(localityLabel);
    place->addWidget(conditionsLabel);
    top->addWidget(currentTempLabel);
    top->addLayout(place, 1);
    tempUnitsSegmentControl = new QButtonGroup(this);
    tempUnitsSegmentControl->setExclusive(true);
    // The segment number doubles as the button id: 0 is Celsius, 1 is Fahrenheit. convertTempUnit
    // and setFahrenheit both depend on that numbering.
    for (int segment = 0; segment < 2; ++segment) {
        auto *button = new QToolButton(this);
        button->setText(segment == 0 ? QStringLiteral("°C") : QStringLiteral("°F"));
        button->setCheckable(true);
        tempUnitsSegmentControl->addButton(button, segment);
        top->addWidget(button);
    }
    tempUnitsSegmentControl->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so the check mark set by setFahrenheit
    // does not loop back into convertTempUnit.
    connect(tempUnitsSegmentControl, &QButtonGroup::idClicked, this, [this](int id) { convertTempUnit(id); });
    activityView = new QProgressBar(this);
    activityView->setRange(0, 1);
    activityView->setTextVisible(false);
    activityView->setMaximumWidth(40);
    top->addWidget(activityView);
    root->addLayout(top);

    auto *details = new QGridLayout;
    // Pointers to the member pointers let one loop create the widgets and fill in the members; the
    // table's order is the order on screen.
    const struct {
        QLabel **label;
        QLabel **image;
        const char *icon;
    } rows[] = {
        {&windLabel, &windImageView, "weather-windy-symbolic"},
        {&umbrellaLabel, &umbrellaImageView, "weather-showers-symbolic"},
        {&pressureLabel, &pressureImageView, "weather-overcast-symbolic"},
        {&dropLabel, &dropImageView, "weather-showers-scattered-symbolic"},
        {&sunglassLabel, &sunglassesImageView, "weather-clear-symbolic"},
        {&sunriseLabel, &sunriseImageView, "daytime-sunrise-symbolic"},
        {&sundownLabel, &sunsetImageView, "daytime-sunset-symbolic"},
    };
    int i = 0;
    for (const auto &row : rows) {
        *row.image = detailImage(this, QString::fromLatin1(row.icon));
        *row.label = new QLabel(this);
        // Four icon and label pairs fit in a row, each pair taking two columns. The sunrise pair
        // has i = 5, so its icon lands in row 1, column 2 and its label in column 3.
        details->addWidget(*row.image, i / 4, (i % 4) * 2);
        details->addWidget(*row.label, i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    root->addLayout(details);

    collectionView_hourly = new WeatherCollectionView(this);
    collectionView_hourly->setObjectName(QStringLiteral("hourly"));
    collectionView_forecast = new WeatherCollectionView(this);
    collectionView_forecast->setObjectName(QStringLiteral("forecast"));
    tappedDayConditions = new QLabel(this);
    tappedDayConditions->setWordWrap(true);
    root->addWidget(collectionView_hourly);
    root->addWidget(collectionView_forecast);
    root->addWidget(tappedDayConditions);

    // The data source: "hourlyCell" and "forecastCell" items configured with the report.
    for (WeatherCollectionView *strip : {collectionView_hourly, collectionView_forecast}) {
        WeatherCollectionView::DataSource source;
        source.numberOfItems = [this](WeatherCollectionView &view) { return numberOfItems(view); };
        source.item = [this](WeatherCollectionView &view, WeatherCollectionViewItem *reused,
                             int index) -> WeatherCollectionViewItem * {
            if (&view == collectionView_forecast) {
                // The cast gives null both when no item is offered for reuse and when the offered
                // one is of another kind; either way a new cell is made.
                auto *item = dynamic_cast<LVForecastViewItem *>(reused);
                if (!item)
                    item = new LVForecastViewItem;
                item->configure(m_data, index, m_fahrenheit);
                return item;
            }
            if (&view == collectionView_hourly) {
                auto *item = dynamic_cast<LVHourlyViewItem *>(reused);
                if (!item)
                    item = new LVHourlyViewItem;
                item->configure(m_data, index, m_fahrenheit);
                return item;
            }
            return nullptr;
        };
        source.didSelect = [this](WeatherCollectionView &view, const QList<int> &paths) { didSelectItems(view, paths); };
        strip->setDataSource(std::move(source));
    }
    setMinimumWidth(420);
}

LVWeatherDetailController::~LVWeatherDetailController()
{
    *m_alive = false;
}

QString LVWeatherDetailController::tapHint()
{
    return KMLocalizedString(QStringLiteral("\u2026tap on forecast date to show details\u2026"));
}

void LVWeatherDetailController::onMain(std::function<void(LVWeatherDetailController &)> work)
{
    // The controller may be gone when the queue gets there.
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer lets the controller go while work is still queued; lock then fails and the
    // work is dropped. This holds only if the controller is destroyed on the main thread, since
    // otherwise it could vanish between the check and the call.
    km::MainQueue::async([this, alive, work = std::move(work)] {
        if (alive.lock())
            work(*this);
    });
}

void LVWeatherDetailController::setData(const std::shared_ptr<NimbraWeatherData> &report)
{
    // Compares pointers, not contents: a report altered in place and passed again refreshes
    // nothing.
    if (report == m_data)
        return;
    m_data = report;
    onMain([report](LVWeatherDetailController &c) {
        if (report)
            c.setWindowTitle(report->placeName());
        c.collectionView_forecast->reloadData();
        c.collectionView_hourly->reloadData();
        c.updateUI();
    });
    // Queued as a second block so that it runs after the strips have reloaded and updateUI has
    // written the hint, which didSelectItems then replaces with the day's text.
    const bool hours = report && !report->hourlyData().isEmpty();
    if (hours || m_selectDayIndex != 0) {
        onMain([report](LVWeatherDetailController &c) {
            if (report && !report->hourlyData().isEmpty())
                c.collectionView_hourly->scrollToItem(0, WeatherCollectionView::Right);
            // Read again when the block runs, so an index changed since setData was called is the
            // one used.
            const unsigned index = c.m_selectDayIndex;
            // Index 0 selects nothing and leaves the hint in place. With five forecast days, index
            // 4 selects the last and index 5 is ignored.
            if (index != 0 && report && index < unsigned(report->forecastData().size())) {
                c.collectionView_forecast->selectItem(int(index), WeatherCollectionView::Left);
                c.didSelectItems(*c.collectionView_forecast, {int(index)});
            }
        });
    }
}

void LVWeatherDetailController::setFahrenheit(bool fahrenheit)
{
    if (fahrenheit == m_fahrenheit)
        return;
    m_fahrenheit = fahrenheit;
    onMain([fahrenheit](LVWeatherDetailController &c) {
        // The button group is exclusive, so checking one unit unchecks the other.
        c.tempUnitsSegmentControl->button(fahrenheit ? 1 : 0)->setChecked(true);
        c.collectionView_forecast->reloadData();
        c.collectionView_hourly->reloadData();
        c.updateUI();
    });
}

void LVWeatherDetailController::setLoading(bool loading)
{
    m_loading = loading;
    onMain([loading](LVWeatherDetailController &c) {
        // A busy bar (range 0..0) spins; 0..1 stands still.
        c.activityView->setRange(0, loading ? 0 : 1);
    });
}

// A click on the unit already shown makes setFahrenheit return early, yet the delegate is still
// called, so it can hear the same unit twice running.
void LVWeatherDetailController::convertTempUnit(int selectedSegment)
{
    const bool fahrenheit = selectedSegment != 0;
    setFahrenheit(fahrenheit);
    if (m_delegate)
        m_delegate->changeTempUnitsToFahrenheit(fahrenheit);
}

void LVWeatherDetailController::updateUI()
{
    // Without current data the labels and the busy bar stay as they were.
    if (!m_data || !m_data->currentData())
        return;
    const NimbraWeatherCurrentData &current = *m_data->currentData();
    tappedDayConditions->setText(tapHint());
    currentTempLabel->setText(m_fahrenheit ? current.currentTempStri_Fahrenheit() : current.currentTempStri_Celsius());
    localityLabel->setText(m_data->placeName());
    QString wind = current.windSpeed();
    // The space is added only along with a direction, so a wind without one has no trailing blank.
    if (!current.windDirection().isEmpty())
        wind += QLatin1Char(' ') + current.windDirection();
    windLabel->setText(wind);
    umbrellaLabel->setText(current.precipitation());
    QString pressure = current.pressure();
    // Only a trend of exactly "+" adds the up arrow: 1013 becomes 1013↑, while other trends leave
    // the text bare.
    if (current.pressureTrend() == QLatin1String("+"))
        pressure += QChar(0x2191);
    pressureLabel->setText(pressure);
    dropLabel->setText(current.humidity());
    sunglassLabel->setText(current.UV());
    sunriseLabel->setText(current.sunRise());
    sundownLabel->setText(current.sunSet());
    conditionsLabel->setText(current.condition());
    setLoading(false);
}

QColor LVWeatherDetailController::iconTint() const
{
    return weatherDarkAppearance(this) ? Qt::white : Qt::black;
}

// Runs on every resize, so the icons are redrawn from their stored names with the current tint; an
// icon that cannot be found keeps the label's previous content.
void LVWeatherDetailController::viewDidLayout()
{
    reloadStrips();
    const QColor tint = iconTint();
    for (QLabel *image : {umbrellaImageView, windImageView, pressureImageView, dropImageView, sunglassesImageView,
                          sunriseImageView, sunsetImageView}) {
        const QImage icon = symbolicImage(image->property("iconName").toString(), 16);
        if (!icon.isNull())
            image->setPixmap(QPixmap::fromImage(imageTintedWithColor(icon, tint)));
    }
}

void LVWeatherDetailController::reloadStrips()
{
    collectionView_hourly->reloadData();
    collectionView_forecast->reloadData();
}

void LVWeatherDetailController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    viewDidLayout();
}

// The strips are told apart by address. The counts bound the indexes used for cells, so they must
// come from the same lists the cells read.
int LVWeatherDetailController::numberOfItems(const WeatherCollectionView &view) const
{
    if (!m_data)
        return 0;
    if (&view == collectionView_forecast)
        return int(m_data->forecastData().size());
    if (&view == collectionView_hourly)
        return int(m_data->hourlyData().size());
    return 0;
}

void LVWeatherDetailController::didSelectItems(WeatherCollectionView &view, const QList<int> &indexPaths)
{
    // Both strips report selections here, but only the forecast strip has a day text to show.
    if (&view != collectionView_forecast || indexPaths.isEmpty() || !m_data)
        return;
    const int index = indexPaths.first();
    // The list may hold null entries, so being in range is not enough before the dereference
    // below.
    if (index < 0 || index >= m_data->forecastData().size() || !m_data->forecastData().at(index))
        return;
    const NimbraWeatherForecastDayData &day = *m_data->forecastData().at(index);
    tappedDayConditions->setText(m_data->usesMetric() ? day.textMetric() : day.text());
}
