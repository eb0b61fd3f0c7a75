/*
 * Checks how a two-day weather report turns into styled text and pixels, both in WeatherCell and
 * in WeatherGenerator, which hands its texts to a callback. The report comes from cloudyReport(),
 * goes in together with a time relative to kNow that selects the day, and the resulting runs are
 * compared after dump() has flattened them into one string. The icon source is set through a free
 * function and not per cell, so cell tests choose it before setReport() and the fixture's TearDown
 * sets it again.
 */
#include "WeatherTestSupport.h"

#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDWeatherFocusItem.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/WeatherCell.h"
#include "weather/WeatherGenerator.h"
#include "weather/WeatherIcons.h"
#include "weather/WeatherServices.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace weather_cell_test {

using km::weather::WeatherIconSource;

namespace {

// 2026-03-20 12:00 in Stockholm.
const double kNow = 795697200;

NimbraTemperature celsius(double c)
{
    return {c * 9 / 5 + 32, c, 1};
}

std::shared_ptr<NimbraWeatherForecastDayData> day(double high, double low, const QString &icon, const QString &condition)
{
    auto d = std::make_shared<NimbraWeatherForecastDayData>();
    d->setHighTemperature(celsius(high));
    d->setLowTemperature(celsius(low));
    d->setIcon(icon);
    d->setCondition(condition);
    return d;
}

std::shared_ptr<NimbraWeatherData> cloudyReport(const QString &alert = {})
{
    auto report = std::make_shared<NimbraWeatherData>();
    auto current = std::make_shared<NimbraWeatherCurrentData>();
    current->setCurrentTemperature(celsius(21.4));
    current->setIcon(QStringLiteral("!"));
    current->setCondition(QStringLiteral("Cloudy"));
    current->setAlert(alert);
    report->setCurrentData(current);
    // The first entry serves the day of kNow, the second the day after. They differ in icon,
    // condition and temperatures, so an expected string shows which entry was used; the current
    // reading of 21.4 lies outside both.
    report->setForecastData({day(25.6, 12.2, QStringLiteral("!"), QStringLiteral("Cloudy")),
                             day(18.5, 7.5, QStringLiteral("$"), QStringLiteral("Rain"))});
    Placemark place;
    place.locality = QStringLiteral("Uppsala");
    report->setPlaceMark(place);
    return report;
}

// "text@size[b|l]" of each run: b bold, l light; icon runs as "{glyph}".
QString dump(const WeatherRichText &text)
{
    QStringList parts;
    for (const WeatherTextRun &run : text.runs) {
        // An icon run yields only its glyph and size. Weight and colour are dropped here, so the
        // tint of an icon has to be checked on pixels.
        if (!run.iconGlyph.isEmpty()) {
            parts << QStringLiteral("{%1}@%2").arg(run.iconGlyph).arg(run.font.pointSizeF());
            continue;
        }
        QString weight;
        // Weights between the two limits get no suffix. That includes QFont::Light, which is
        // heavier than ExtraLight: "l" stands for ExtraLight and thinner.
        if (run.font.weight() >= QFont::Bold)
            weight = QStringLiteral("b");
        else if (run.font.weight() <= QFont::ExtraLight)
            weight = QStringLiteral("l");
        QString t = run.text;
        // Escaped so that a line break inside a run stays visible in the one-line result, as in
        // "\\nGale@14b(red)".
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        parts << QStringLiteral("%1@%2%3").arg(t).arg(run.font.pointSizeF()).arg(weight);
        if (run.color.isValid() && run.color == QColor(Qt::red))
            parts.last() += QStringLiteral("(red)");
    }
    return parts.join(QLatin1Char('|'));
}

class WeatherCellTest : public km::test::WeatherTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first: it sets up the container and pins zone and locale before
        // the defaults are filled and the clock is set.
        WeatherTest::SetUp();
        KMDefaultKeys::initializeDefaults();
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(2, QStringLiteral("KMWeatherDisplayOverride"));
        // kNow counts seconds from 2001-01-01 UTC: 9209 days and 11 hours, which is noon in the
        // pinned Stockholm zone. Adding or subtracting a few days therefore stays well clear of
        // midnight.
        clock = std::make_unique<km::test::TestClock>(kNow);
    }
    void TearDown() override
    {
        // The choice of icon source outlives the cell it was made for, so it is set again here
        // whether or not the test changed it.
        km::weather::setWeatherIconSourceForTesting(-1);
        clock.reset();
        WeatherTest::TearDown();
    }
    std::unique_ptr<km::test::TestClock> clock;
};

TEST_F(WeatherCellTest, TodayAndTomorrowFillTheThreeFields)
{
    km::weather::setWeatherIconSourceForTesting(int(WeatherIconSource::ThemeIcons));
    WeatherCell cell;
    // Today's current temperature takes the main field and the day's range goes to the high/low
    // field: 21.4 shows as 21, 25.6 as 26 and 12.2 as 12. The low is set at three quarters of the
    // high's size, 15 against 20.
    cell.setReport(cloudyReport(), kNow);
    EXPECT_EQ(cell.conditionsTextField(), QStringLiteral("Cloudy"));
    EXPECT_EQ(dump(cell.currentTempField()), QStringLiteral("{!}@40|21°C@38l"));
    EXPECT_EQ(dump(cell.highLowTextField()), QStringLiteral("26°/@20|12°@15| C@20"));
    EXPECT_EQ(cell.currentTempToolTip(), QStringLiteral("Uppsala"));

    WeatherCell tomorrow;
    // Another day has no current reading, so its range moves into the main field and the high/low
    // field stays empty. The three-quarter ratio holds there too, 28.5 against 38.
    tomorrow.setReport(cloudyReport(), kNow + 86400);
    EXPECT_EQ(tomorrow.conditionsTextField(), QStringLiteral("Rain"));
    // 18.5 and 7.5 round half to even.
    EXPECT_EQ(dump(tomorrow.currentTempField()), QStringLiteral("{$}@40|18°/@38l|8°@28.5| C@38l"));
    EXPECT_TRUE(tomorrow.highLowTextField().isEmpty());
}

TEST_F(WeatherCellTest, TheFontDrawsItsOwnGlyphs)
{
    km::weather::setWeatherIconSourceForTesting(int(WeatherIconSource::Font));
    WeatherCell cell;
    cell.setReport(cloudyReport(), kNow);
    // ASSERT stops the test here on a wrong count, since first() on an empty list is undefined.
    // With the font as source the glyph is ordinary text in that family, followed by a space, and
    // not an icon run.
    ASSERT_EQ(cell.currentTempField().runs.size(), 2);
    EXPECT_EQ(cell.currentTempField().runs.first().text, QStringLiteral("! "));
    EXPECT_EQ(cell.currentTempField().runs.first().font.family(), QStringLiteral("Climacons-Font"));
}

TEST_F(WeatherCellTest, WithoutFontOrIconsTheRowSaysSo)
{
    km::weather::setWeatherIconSourceForTesting(int(WeatherIconSource::None));
    WeatherCell cell;
    // The lambda fills the cell while the "weather" log is being collected, so the same call
    // supplies both the logged lines and the fields checked below.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"),
                                                      [&] { cell.setReport(cloudyReport(), kNow); });
    EXPECT_EQ(cell.currentTempField().plainText(), QStringLiteral("Climacons isn't installed"));
    EXPECT_TRUE(cell.highLowTextField().isEmpty());
    EXPECT_EQ(cell.conditionsTextField(), QStringLiteral("Cloudy"));
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Climacons-Font is not installed")));
}

TEST_F(WeatherCellTest, DaysOutsideTheForecastKeepTheRow)
{
    km::weather::setWeatherIconSourceForTesting(int(WeatherIconSource::ThemeIcons));
    WeatherCell cell;
    // Starts from tomorrow's entry, not today's, so that falling back to the first day would show
    // up as a change.
    cell.setReport(cloudyReport(), kNow + 86400);
    const QString before = dump(cell.currentTempField());
    // With two forecast days, offsets 0 and 1 are covered. Offsets 2 and -1 miss on either side,
    // and the cell must then keep its earlier texts instead of clearing them.
    for (const double t : {kNow + 2 * 86400.0, kNow - 86400.0}) {
        cell.setReport(cloudyReport(), t);
        EXPECT_EQ(dump(cell.currentTempField()), before);
        EXPECT_EQ(cell.conditionsTextField(), QStringLiteral("Rain"));
    }
    // A report cached days ago still shows its first day for today.
    auto old = cloudyReport();
    WeatherCell today;
    today.setReport(old, kNow);
    EXPECT_EQ(dump(today.highLowTextField()), QStringLiteral("26°/@20|12°@15| C@20"));
}

TEST_F(WeatherCellTest, DigitsFollowTheLocaleAndHalvesGoToEven)
{
    // Replaces the pin made by the fixture. pin() also resets the shared formatters, so each call
    // takes effect on the next formatted number.
    pin(QStringLiteral("Europe/Stockholm"), QStringLiteral("ar_EG"));
    EXPECT_EQ(weatherDegreesText(22.5), QString::fromUtf8("٢٢°"));
    pin(QStringLiteral("Europe/Stockholm"), QStringLiteral("en_US"));
    EXPECT_EQ(weatherDegreesText(22.5), QStringLiteral("22°"));
    // Rounding to zero keeps the minus sign, so -0.4 is expected as "-0°".
    EXPECT_EQ(weatherDegreesText(-0.4), QStringLiteral("-0°"));
    EXPECT_EQ(weatherDegreesText(2.5), QStringLiteral("2°"));
}

TEST_F(WeatherCellTest, TheIconIsPaintedInTheTextColour)
{
    if (km::weather::symbolicIconPath(QStringLiteral("weather-overcast-symbolic")).isEmpty())
        GTEST_SKIP() << "no symbolic icons";
    km::weather::setWeatherIconSourceForTesting(int(WeatherIconSource::ThemeIcons));
    const QImage icon = km::weather::tintedWeatherIcon(QStringLiteral("!"), 48, QColor(200, 10, 10));
    ASSERT_FALSE(icon.isNull());
    int tinted = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Only fully opaque pixels must match the colour exactly; the partly transparent ones
            // along the edges are passed over. The count afterwards keeps a blank image from
            // passing, as it would have nothing to compare.
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb(), QColor(200, 10, 10).rgb());
                ++tinted;
            }
        }
    EXPECT_GT(tinted, 100);

    // In the row: the icon's pixels appear left of the temperature.
    WeatherCell cell;
    cell.setReport(cloudyReport(), kNow);
    QImage row(400, 56, QImage::Format_ARGB32);
    row.fill(Qt::white);
    QPalette palette;
    palette.setColor(QPalette::Text, QColor(200, 10, 10));
    {
        // The inner scope destroys the painter, which ends painting on the image before its pixels
        // are read.
        QPainter painter(&row);
        cell.paint(painter, row.rect(), palette, false);
    }
    int red = 0;
    // Searches only columns 10 to 49 over the full height of the row, the area where the icon is
    // expected. The white fill holds no pixel of the text colour, so each match was painted.
    for (int y = 0; y < 56; ++y)
        for (int x = 10; x < 50; ++x)
            if (row.pixelColor(x, y) == QColor(200, 10, 10))
                ++red;
    EXPECT_GT(red, 30);
}

TEST_F(WeatherCellTest, StartUpRegistersTheWeatherRows)
{
    WeatherServices::registerShared();
    // The pointer form of dynamic_cast gives null for a prototype of another type, so the check
    // covers the registered class as well as the id. EXPECT lets the clean-up below run even when
    // a check fails.
    for (const QString &id : {QStringLiteral("weatherCell"), QStringLiteral("weatherCellNarrow")})
        EXPECT_NE(dynamic_cast<WeatherCellRenderer *>(&KMDFocusRowRenderers::prototype(id)), nullptr) << id.toStdString();
    WeatherServices::unregisterShared();
    KMDFocusRowRenderers::reset();
}

// One generator setup with its expected results. A base of 0 leaves the sizes to the compact flag,
// 20 and 16 or 14 and 14, while a base of 18 gives 18 and 17. The three strings are in dump()
// form, and flag is the alert value the callback should receive.
struct GeneratorCase {
    bool compact;
    qint64 base;
    const char *alert;
    double main, detail;
    const char *conditions, *highLow, *icon;
    bool flag;
};

TEST_F(WeatherCellTest, GeneratorSizesAndAlerts)
{
    // In these cases the icon is 3 points above the main size: 23 for 20, 17 for 14, 21 for 18. An
    // alert in the wide form sets the conditions at 14 instead of 20 and puts the red text on a
    // second line; the compact form keeps it on the same line.
    const GeneratorCase cases[] = {
        {false, 0, "Gale", 20, 16, "21° C@14b| Cloudy@14|\\nGale@14b(red)", "26°/@16b|12° C@13", "!@23", true},
        {true, 0, "Gale", 14, 14, "21° C@14b| Cloudy@14| Gale@14b(red)", "26°/@14b|12° C@13", "!@17", true},
        {false, 18, "", 18, 17, "21° C@18b| Cloudy@18", "26°/@17b|12° C@14", "!@21", false},
    };
    for (const GeneratorCase &c : cases) {
        WeatherGenerator generator;
        generator.compact = c.compact;
        generator.fontBaseSize = c.base;
        EXPECT_EQ(generator.mainPointSize(), c.main);
        EXPECT_EQ(generator.detailPointSize(), c.detail);
        int calls = 0;
        generator.setReportForReferenceTime(cloudyReport(QString::fromUtf8(c.alert)), kNow,
                                            [&](auto conditions, auto highLow, auto icon, bool alert) {
                                                ++calls;
                                                // Guards the dereferences below. A failed ASSERT
                                                // returns from the lambda only, so the test still
                                                // goes on to check the number of calls.
                                                ASSERT_TRUE(conditions && highLow && icon);
                                                EXPECT_EQ(dump(*conditions), QString::fromUtf8(c.conditions));
                                                EXPECT_EQ(dump(*highLow), QString::fromUtf8(c.highLow));
                                                EXPECT_EQ(dump(*icon), QString::fromUtf8(c.icon));
                                                EXPECT_EQ(alert, c.flag);
                                            });
        // Shows that the callback ran exactly once and before setReportForReferenceTime()
        // returned; a later call would also find its captured references gone.
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(WeatherCellTest, GeneratorOtherDaysAndOutOfRange)
{
    WeatherGenerator generator;
    int calls = 0;
    generator.setReportForReferenceTime(cloudyReport(), kNow + 86400, [&](auto conditions, auto highLow, auto icon, bool alert) {
        ++calls;
        ASSERT_TRUE(conditions && highLow && icon);
        // On another day the condition stands alone, in bold at the main size of 20, with no
        // current temperature before it.
        EXPECT_EQ(dump(*conditions), QStringLiteral("Rain@20b"));
        EXPECT_EQ(dump(*icon), QStringLiteral("$@23"));
        EXPECT_FALSE(alert);
    });
    // Five days ahead lies beyond the two forecast entries. The callback still runs, with null
    // texts and no alert, so a caller must test them before use.
    generator.setReportForReferenceTime(cloudyReport(), kNow + 5 * 86400, [&](auto conditions, auto highLow, auto icon, bool alert) {
        ++calls;
        EXPECT_FALSE(conditions || highLow || icon || alert);
    });
    EXPECT_EQ(calls, 2);
}

} // namespace

} // namespace weather_cell_test
