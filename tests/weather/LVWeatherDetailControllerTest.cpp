/*
 * Feeds hand-built reports to the weather detail controller and reads the result back from its
 * labels, forecast and hourly items, selection and reload counts. A test builds a controller, sets
 * what must be known beforehand, calls setData and then drains the main queue, so that updates
 * queued there are done before anything is read. The fixture stores the metric unit first, which
 * decides the text of a tapped day independently of the temperature switch. View items, the
 * probability text and the line layout are also tried without a controller.
 */
#include "WeatherTestSupport.h"

#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "weather/LVWeatherDetailController.h"
#include "weather/NimbraLineLayout.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/NimbraWeatherHourlyData.h"
#include "weather/WeatherCollectionView.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

// Fills both scales from Celsius, so 21 gives 69.8 Fahrenheit.
NimbraTemperature temperature(double c)
{
    return {c * 9 / 5 + 32, c, 1};
}

// Values grow with the index, so a wrong row shows up: day 2 has a high of 22 and a low of 12,
// hour 1 is 11:00 at 16 degrees. The metric and imperial texts differ to tell which one was shown,
// and the probabilities 25 and 24 straddle the limit for display.
std::shared_ptr<NimbraWeatherData> report(int days = 3, int hours = 2)
{
    auto r = std::make_shared<NimbraWeatherData>();
    auto current = std::make_shared<NimbraWeatherCurrentData>();
    current->setCurrentTemperature(temperature(21));
    current->setCondition(QStringLiteral("Cloudy"));
    current->setWindSpeed(QStringLiteral("18 km/h"));
    current->setWindDirection(QStringLiteral("NW"));
    current->setPressureRaw(QStringLiteral("1013"));
    current->setPressureTrend(QStringLiteral("+"));
    current->setHumidity(QStringLiteral("65%"));
    r->setCurrentData(current);
    NimbraWeatherData::ForecastDays forecast;
    for (int i = 0; i < days; ++i) {
        auto d = std::make_shared<NimbraWeatherForecastDayData>();
        d->setDayOfWeek(QStringLiteral("D%1").arg(i));
        d->setHighTemperature(temperature(20 + i));
        d->setLowTemperature(temperature(10 + i));
        d->setTextMetric(QStringLiteral("metric %1").arg(i));
        d->setText(QStringLiteral("imperial %1").arg(i));
        d->setIcon(QStringLiteral("!"));
        forecast << d;
    }
    r->setForecastData(forecast);
    NimbraWeatherData::Hours list;
    for (int i = 0; i < hours; ++i) {
        auto h = std::make_shared<NimbraWeatherHourlyData>();
        h->setLocalizedTime(QStringLiteral("%1:00").arg(10 + i));
        h->setCurrentTemperature(temperature(15 + i));
        h->setPrecipitationProbability(i == 0 ? QStringLiteral("25") : QStringLiteral("24"));
        list << h;
    }
    r->setHourlyData(list);
    return r;
}

// Keeps the calls in order, so that a switch announced twice or in the wrong direction is noticed.
struct RecordingDelegate : NimbraDemoChangeTempUnitsDelegate {
    QList<bool> calls;
    void changeTempUnitsToFahrenheit(bool f) override { calls << f; }
};

class WeatherDetailTest : public km::test::WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        KMDefaultKeys::initializeDefaults();
        // Metric stored.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(2, QStringLiteral("KMWeatherDisplayOverride"));
    }
    // A hop may queue another one, so this loops until a pass runs none. Labels and items are read
    // after it, once the work queued by setData or a unit change is done.
    static void drain()
    {
        while (km::MainQueue::runPendingHops() > 0) {
        }
    }
    static QString forecastHigh(LVWeatherDetailController &c, int i)
    {
        return static_cast<LVForecastViewItem *>(c.collectionView_forecast->itemAt(i))->highLabel->text();
    }
    static QString hourTemp(LVWeatherDetailController &c, int i)
    {
        return static_cast<LVHourlyViewItem *>(c.collectionView_hourly->itemAt(i))->tempLabel->text();
    }
};

TEST_F(WeatherDetailTest, SelectDayIndexShowsThatDaysSummaryOnlyInRange)
{
    // Three days make 0 to 2 the valid indexes. Index 3 is out of range and 0 counts as no choice,
    // so both leave the hint and an empty selection; 2 shows the third day's metric text.
    struct Case {
        unsigned index;
        QString summary;
        QList<int> selected;
    } cases[] = {{0, LVWeatherDetailController::tapHint(), {}},
                 {2, QStringLiteral("metric 2"), {2}},
                 {3, LVWeatherDetailController::tapHint(), {}}};
    for (const Case &c : cases) {
        LVWeatherDetailController controller;
        // Set before the report arrives: the index is kept and applied when there are days to
        // select.
        controller.setSelectDayIndex(c.index);
        controller.setData(report());
        drain();
        EXPECT_EQ(controller.tappedDayConditions->text(), c.summary) << c.index;
        EXPECT_EQ(controller.collectionView_forecast->selectionIndexPaths(), c.selected) << c.index;
        EXPECT_FALSE(controller.loading());
    }
}

TEST_F(WeatherDetailTest, CurrentConditionsAndTheSameReportAgain)
{
    LVWeatherDetailController controller;
    auto r = report();
    controller.setData(r);
    drain();
    EXPECT_EQ(controller.currentTempLabel->text(), r->currentData()->currentTempStri_Celsius());
    EXPECT_EQ(controller.windLabel->text(), QStringLiteral("18 km/h NW"));
    EXPECT_TRUE(controller.pressureLabel->text().endsWith(QChar(0x2191)));
    EXPECT_EQ(controller.dropLabel->text(), QStringLiteral("65%"));
    EXPECT_EQ(controller.conditionsLabel->text(), QStringLiteral("Cloudy"));
    EXPECT_EQ(controller.collectionView_forecast->numberOfItems(), 3);
    EXPECT_EQ(controller.collectionView_hourly->numberOfItems(), 2);
    const int reloads = controller.collectionView_forecast->reloadCount();
    controller.setData(r);
    drain();
    EXPECT_EQ(controller.collectionView_forecast->reloadCount(), reloads);

    // Without current data nothing changes.
    auto bare = report();
    bare->setCurrentData(nullptr);
    controller.setData(bare);
    drain();
    EXPECT_EQ(controller.conditionsLabel->text(), QStringLiteral("Cloudy"));
}

TEST_F(WeatherDetailTest, UnitSwitchRewritesEveryTemperatureButNotTheStoredUnit)
{
    LVWeatherDetailController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    auto r = report();
    controller.setData(r);
    drain();
    controller.collectionView_forecast->clickItem(1);
    EXPECT_EQ(controller.tappedDayConditions->text(), QStringLiteral("metric 1"));
    EXPECT_EQ(forecastHigh(controller, 1), r->forecastData().at(1)->highTempStri_Celsius());

    // Button 0 is Celsius and button 1 Fahrenheit. The switch changes the temperatures shown and
    // tells the delegate, while the stored unit stays 2 and goes on choosing between metric and
    // imperial text.
    controller.tempUnitsSegmentControl->button(1)->click();
    drain();
    EXPECT_TRUE(controller.isFahrenheit());
    EXPECT_EQ(delegate.calls, QList<bool>{true});
    EXPECT_EQ(forecastHigh(controller, 1), r->forecastData().at(1)->highTempStri_Fahrenheit());
    EXPECT_EQ(hourTemp(controller, 0), r->hourlyData().at(0)->currentTempStri_Fahrenheit());
    EXPECT_EQ(controller.currentTempLabel->text(), r->currentData()->currentTempStri_Fahrenheit());
    // updateUI put the hint back; a click still follows the stored (metric) unit.
    EXPECT_EQ(controller.tappedDayConditions->text(), LVWeatherDetailController::tapHint());
    controller.collectionView_forecast->clickItem(2);
    EXPECT_EQ(controller.tappedDayConditions->text(), QStringLiteral("metric 2"));
    // The hourly strip's clicks count for nothing.
    controller.collectionView_hourly->clickItem(0);
    EXPECT_EQ(controller.tappedDayConditions->text(), QStringLiteral("metric 2"));
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMWeatherDisplayOverride")), 2);

    controller.convertTempUnit(0);
    drain();
    EXPECT_EQ(delegate.calls, (QList<bool>{true, false}));
    EXPECT_TRUE(controller.tempUnitsSegmentControl->button(0)->isChecked());
}

TEST_F(WeatherDetailTest, ItemsWithoutReportAndProbabilities)
{
    LVForecastViewItem forecast;
    // With no report the labels fall back to dashes, yet index 0 still highlights the day name.
    // prepareForReuse has to clear that, or a reused item could carry it to another day.
    forecast.configure(nullptr, 0, false);
    EXPECT_EQ(forecast.dayNameLabel->text(), QStringLiteral("--"));
    EXPECT_EQ(forecast.highLabel->text(), QStringLiteral("--"));
    EXPECT_EQ(forecast.lowLabel->text(), QStringLiteral("--"));
    EXPECT_TRUE(forecast.dayNameHighlighted());
    forecast.prepareForReuse();
    EXPECT_FALSE(forecast.dayNameHighlighted());
    forecast.configure(report(), 1, false);
    EXPECT_EQ(forecast.dayNameLabel->text(), QStringLiteral(" D1 "));
    EXPECT_FALSE(forecast.dayNameHighlighted());

    LVWeatherDetailController empty;
    EXPECT_EQ(empty.numberOfItems(*empty.collectionView_forecast), 0);
    EXPECT_EQ(empty.numberOfItems(*empty.collectionView_hourly), 0);

    // Whole numbers from 25 up are shown as written with a percent sign, so +40 keeps its plus. A
    // fraction, an empty text and a negative number give nothing, while twenty digits, more than a
    // 64-bit integer holds, are still shown.
    const struct {
        const char *text, *shown;
    } cases[] = {{"25", "25%"}, {"24", ""}, {"30.5", ""}, {"", ""}, {"+40", "+40%"}, {"-30", ""}, {"99999999999999999999", "99999999999999999999%"}};
    for (const auto &c : cases)
        EXPECT_EQ(weatherProbabilityText(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;
}

TEST_F(WeatherDetailTest, LineLayoutNumbers)
{
    // Items are 70 wide. Four of them in 600 take 4 * 70 + 3 * 50 = 430, which leaves (600 - 430)
    // / 2 = 85 at the left. In 400 the gaps shrink to 100 / 3 and the inset to 10. Seven do not
    // fit in 300, so the row of 498 runs over and the inset is 8. A count of 0 is treated as 4.
    const struct {
        unsigned items;
        double width, spacing, content, inset;
    } cases[] = {{4, 600, 50, 430, 85}, {4, 400, 400.0 / 12, 380, 10}, {7, 300, 4.0 / 3, 498, 8}, {0, 600, 50, 430, 85}};
    for (const auto &c : cases) {
        NimbraLineLayout layout(c.items);
        layout.setBoundsWidthSource([&] { return c.width; });
        EXPECT_TRUE(layout.shouldInvalidateLayoutForBoundsChange());
        EXPECT_NEAR(layout.minimumLineSpacing(), c.spacing, 1e-9);
        const double content = layout.itemNum() * 70 + (layout.itemNum() - 1) * layout.minimumLineSpacing();
        EXPECT_NEAR(content, c.content, 1e-9);
        EXPECT_NEAR(layout.sectionInset().left(), c.inset, 1e-9) << c.items << " " << c.width;
        EXPECT_EQ(layout.sectionInset().top() + layout.sectionInset().right() + layout.sectionInset().bottom(), 0);
    }
}

TEST_F(WeatherDetailTest, DarkPaletteTintsTheIconsWhite)
{
    LVWeatherDetailController controller;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    // The tint follows the palette's window colour. Going on to a light one shows that it is
    // worked out anew and not kept from the first change.
    controller.setPalette(dark);
    EXPECT_EQ(controller.iconTint(), QColor(Qt::white));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    controller.setPalette(light);
    EXPECT_EQ(controller.iconTint(), QColor(Qt::black));
}

} // namespace
