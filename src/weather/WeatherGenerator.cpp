/*
 * Builds the styled texts for one day of a report and hands them to a completion, keeping nothing
 * itself. The day is found by its distance in days from now; today's texts come from the current
 * data, other days' from the forecast entry, and high and low from the forecast entry in both
 * cases. Font sizes derive from the two point size methods, which depend on fontBaseSize and
 * compact.
 */
#include "weather/WeatherGenerator.h"

#include "foundation/NSFontKMFonts.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/WeatherIcons.h"

// A fontBaseSize other than 0 wins over compact: 18 gives 18 here and 17 for the detail size.
double WeatherGenerator::mainPointSize() const
{
    if (fontBaseSize != 0)
        return double(fontBaseSize);
    return compact ? 14 : 20;
}

double WeatherGenerator::detailPointSize() const
{
    if (fontBaseSize != 0)
        return double(fontBaseSize - 1);
    return compact ? 14 : 16;
}

// The completion must hold a function, as it is called without a check. It runs synchronously, on
// the failing path too.
void WeatherGenerator::setReportForReferenceTime(const std::shared_ptr<NimbraWeatherData> &report, double referenceTime,
                                                 const Completion &completion) const
{
    const double now = km::Date::now().seconds();
    // A missing report gets index -1, so the day count is not computed for it.
    const std::int64_t index =
        report ? daysBetweenInTimeZone(cachedDefaultTimeZone(), referenceTime, now) : std::int64_t(-1);
    // The order matters: the report is tested before its forecast is read, and the range before
    // the entry is fetched.
    if (!report || index < 0 || index >= std::int64_t(report->forecastData().size()) ||
        !report->forecastData().at(qsizetype(index))) {
        completion(std::nullopt, std::nullopt, std::nullopt, false);
        return;
    }
    const NimbraWeatherForecastDayData &day = *report->forecastData().at(qsizetype(index));
    const double main = mainPointSize(), detail = detailPointSize();
    const QString unit = report->temperatureText();
    const QColor black(Qt::black);
    const QFont iconFont = km::weather::weatherIconFont(main + 3);

    WeatherRichText icon;
    std::optional<WeatherRichText> conditions;
    bool alert = false;
    if (isSameDay(referenceTime, now)) {
        const auto &current = report->currentData();
        icon.append({current ? current->icon() : QString(), iconFont, black, {}});
        const QString alertText = current ? current->alert() : QString();
        // An alert takes a line of its own when not compact, so the text shrinks to make up for
        // it, from 20 to 14 points by default. Compact keeps the size and puts the alert on the
        // same line after a space.
        const double s = !alertText.isEmpty() && !compact ? main - 6 : main;
        const double value = current ? report->temperatureFromNimbraTemperature(current->currentTemperature()) : 0;
        const QString temperature = weatherDegreesText(value) + QLatin1Char(' ') + unit;
        const QString condition = QLatin1Char(' ') + (current ? current->condition() : QString());
        WeatherRichText text;
        text.append({temperature, boldCondensedKMFontOfSizeDynamic(s, false), black, {}});
        text.append({condition, condensedKMFontOfSizeDynamic(s, false), black, {}});
        if (!alertText.isEmpty()) {
            text.append({(compact ? QStringLiteral(" ") : QStringLiteral("\n")) + alertText,
                         boldCondensedKMFontOfSizeDynamic(s, false), QColor(Qt::red), {}});
            alert = true;
        }
        conditions = text;
    } else {
        icon.append({day.icon(), iconFont, black, {}});
        // A null condition leaves the conditions absent, while an empty one still gives a text.
        if (!day.condition().isNull()) {
            WeatherRichText text;
            text.append({day.condition(), boldCondensedKMFontOfSizeDynamic(main, false), black, {}});
            conditions = text;
        }
    }
    WeatherRichText highLow;
    highLow.append({weatherDegreesText(report->temperatureFromNimbraTemperature(day.highTemperature())) +
                        QLatin1Char('/'),
                    boldCondensedKMFontOfSizeDynamic(detail, false), black, {}});
    // The low value and unit are smaller and not bold: by default 16 - 3 = 13 points, and in
    // compact form 14 - 1 = 13.
    highLow.append({weatherDegreesText(report->temperatureFromNimbraTemperature(day.lowTemperature())) +
                        QLatin1Char(' ') + unit,
                    condensedKMFontOfSizeDynamic(compact ? detail - 1 : detail - 3, false), black, {}});
    completion(conditions, highLow, icon, alert);
}
