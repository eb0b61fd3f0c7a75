// NimbraWeatherData: the conversions of raw reply values, the glyph and compass tables, and the
// formatters and calendar the readers share.
#include "weather/NimbraWeatherData.h"

#include "foundation/dates/DateState.h"
#include "weather/NSStringNimbraSubstring.h"
#include "weather/NimbraWeatherDataShared_p.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QLocale>
#include <cmath>
#include <mutex>

namespace {

// Holds the formatters and the calendar that all reports share. The four formatters that face the
// reader or the place follow the zone of the report being read, through
// applyZoneToSharedFormatters, while openweathermap stays in UTC. Whoever formats with them must
// therefore have the right zone applied first.
struct SharedFormatters {
    KMDateFormatter ampm;
    KMDateFormatter hourly;
    KMDateFormatter weekday;
    KMDateFormatter openweathermap;
    KMDateFormatter twentyFourHours;
    km::Calendar calendar;

    SharedFormatters()
    {
        ampm.setDateStyle(KMDateFormatterStyle::None);
        ampm.setTimeStyle(KMDateFormatterStyle::Short);
        // The C locale keeps the reading of reply stamps independent of the user's language and
        // number settings; the same holds for openweathermap below.
        hourly.setLocale(QLocale::c());
        hourly.setDateFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        weekday.setDateFormat(QStringLiteral("EEE"));
        openweathermap.setLocale(QLocale::c());
        openweathermap.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The service's stamps are read as UTC. This formatter is left out of
        // applyZoneToSharedFormatters, since a local zone here would shift each parsed moment by
        // that zone's offset.
        openweathermap.setTimeZone(km::TimeZone::utc());
        // British English writes short times on the 24-hour clock, whatever the user's own locale
        // prefers.
        twentyFourHours.setLocale(QLocale(QStringLiteral("en_GB")));
        twentyFourHours.setDateStyle(KMDateFormatterStyle::None);
        twentyFourHours.setTimeStyle(KMDateFormatterStyle::Short);
        calendar = km::Calendar(cachedDefaultTimeZone());
    }
};

// Guards the creation and reset of the set and the calendar inside it. Changes to the formatters
// themselves are serialised by configureMutex instead.
std::mutex g_formattersMutex;
std::unique_ptr<SharedFormatters> g_formatters;

// Builds the set on first use. The lock ends on return, so the reference is good only until
// resetSharedFormattersForTesting destroys the set.
SharedFormatters &sharedFormatters()
{
    std::lock_guard lock(g_formattersMutex);
    if (!g_formatters)
        g_formatters = std::make_unique<SharedFormatters>();
    return *g_formatters;
}

// A one-character string, used both as a record's icon and as the key into iconReadableDictionary.
QString glyph(char code)
{
    return QString(QChar(code));
}

} // namespace

// Recursive because configureFromJSON holds it while it calls applyZoneToSharedFormatters, which
// locks it again on the same thread.
std::recursive_mutex &nimbra::detail::configureMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// --- Shared formatters and calendar ---

const KMDateFormatter &NimbraWeatherData::ampmDateFormatter() { return sharedFormatters().ampm; }
const KMDateFormatter &NimbraWeatherData::hourlyDateFormatter() { return sharedFormatters().hourly; }
const KMDateFormatter &NimbraWeatherData::weekdayDateFormatter() { return sharedFormatters().weekday; }
const KMDateFormatter &NimbraWeatherData::openweathermapDateFormatter() { return sharedFormatters().openweathermap; }
const KMDateFormatter &NimbraWeatherData::twentyFourHoursDateFormatter() { return sharedFormatters().twentyFourHours; }

km::Calendar NimbraWeatherData::openweathermapCalendar()
{
    // Fetched before the lock below, because sharedFormatters() takes the same non-recursive mutex
    // itself.
    SharedFormatters &f = sharedFormatters();
    std::lock_guard lock(g_formattersMutex);
    return f.calendar;
}

void NimbraWeatherData::resetSharedFormattersForTesting()
{
    // Waits until no report is being read, then takes the inner mutex. The order, configure mutex
    // first and formatters mutex second, matches applyZoneToSharedFormatters; reversing it in one
    // place could deadlock the two.
    std::lock_guard configuring(nimbra::detail::configureMutex());
    std::lock_guard lock(g_formattersMutex);
    g_formatters.reset();
}

// Sets the zone for all later formatting until the next call. With no zone, the calendar falls
// back to the cached default zone, so nothing of the previous report's place remains in it.
void NimbraWeatherData::applyZoneToSharedFormatters(const std::optional<km::TimeZone> &zone)
{
    std::lock_guard configuring(nimbra::detail::configureMutex());
    SharedFormatters &f = sharedFormatters();
    f.hourly.setTimeZone(zone);
    f.weekday.setTimeZone(zone);
    f.ampm.setTimeZone(zone);
    f.twentyFourHours.setTimeZone(zone);
    // Locked only here, because the call to sharedFormatters() above has to take and release this
    // mutex first.
    std::lock_guard lock(g_formattersMutex);
    f.calendar = f.calendar.withTimeZone(zone ? *zone : cachedDefaultTimeZone());
}

// --- Conversions ---

QString NimbraWeatherData::createConditionStringFromObject(const NimbraJSON &v) const
{
    if (v.isString() && !v.string().isEmpty())
        return v.string();
    return QStringLiteral("--");
}

// Turns a fraction into percent without a sign, so 0.25 gives the text for 25. Anything but a
// number gives a null string, not dashes.
QString NimbraWeatherData::createPopStringFromObject(const NimbraJSON &v) const
{
    if (!v.isNumber())
        return QString();
    return nimbra_standardText(v.number() * 100.0);
}

// The services differ in scale. Weather Underground sends finished text, where a bare "%" counts
// as missing; OpenWeatherMap sends percent, so 81 becomes "81%"; Dark Sky sends a fraction, so
// 0.81 becomes "81%" too. An unknown service gives a null string.
QString NimbraWeatherData::createHumidityStringFromObject(const NimbraJSON &v) const
{
    switch (m_weatherAPI) {
    case NimbraWeatherAPIWunderground:
        if (v.isString() && !v.string().isEmpty() && v.string() != QLatin1String("%"))
            return v.string();
        return QStringLiteral("--%");
    case NimbraWeatherAPIOpenweathermap:
        return v.isNumber() ? nimbra_format("%0.f%%", v.number()) : QStringLiteral("--%");
    case NimbraWeatherAPIDarkSky:
        return v.isNumber() ? nimbra_format("%0.f%%", v.number() * 100.0) : QStringLiteral("--%");
    default:
        return QString();
    }
}

QString NimbraWeatherData::createUVStringFromObject(const NimbraJSON &v) const
{
    if (v.isString())
        return v.string().isEmpty() ? QStringLiteral("--") : v.string();
    if (v.isNumber())
        return nimbra_standardText(v.number());
    return QStringLiteral("--");
}

// A text passes through even when empty, and a number is rounded to a whole one, so 1013.25 gives
// "1013". A missing value gives an empty text, not the dashes used by the other conversions.
QString NimbraWeatherData::createPressureStringFromObject(const NimbraJSON &v) const
{
    if (v.isString())
        return v.string();
    if (v.isNumber())
        return nimbra_format("%.0f", v.number());
    return QStringLiteral("");
}

QString NimbraWeatherData::createWindBearingStringFromObject(const NimbraJSON &v) const
{
    if (!v.isNumber())
        return QStringLiteral("--");
    return windDirectionDegreeToString(nimbra_int32(v.number()));
}

// OpenWeatherMap's speed is in metres per second, hence the factor 3.6: 5 becomes "18 km/h". The
// other two are already in km/h. Only the OpenWeatherMap branch accepts a number sent as text.
QString NimbraWeatherData::createWindSpeedStringFromObject(const NimbraJSON &v) const
{
    switch (m_weatherAPI) {
    case NimbraWeatherAPIWunderground:
    case NimbraWeatherAPIDarkSky:
        return v.isNumber() ? nimbra_format("%.0f km/h", v.number()) : QStringLiteral("-- km/h");
    case NimbraWeatherAPIOpenweathermap:
        if (v.isNumber() || v.isString())
            return nimbra_format("%.0f km/h", v.doubleValue() * 3.6);
        return QStringLiteral("-- km/h");
    default:
        return QString();
    }
}

// Both parts must be non-empty texts. They are joined as they come, without padding, so "6" and
// "42" give "6:42".
QString NimbraWeatherData::createSunStringFromObject(const NimbraJSON &v) const
{
    if (!v.isDictionary())
        return QStringLiteral("--:--");
    const NimbraJSON hour = v[QStringLiteral("hour")];
    const NimbraJSON minute = v[QStringLiteral("minute")];
    if (hour.isString() && !hour.string().isEmpty() && minute.isString() && !minute.string().isEmpty())
        return hour.string() + QLatin1Char(':') + minute.string();
    return QStringLiteral("--:--");
}

// The time is shown in the zone last applied to the shared formatters, so that zone must be set
// before this is called.
QString NimbraWeatherData::createSunStringFromObject_openweathermap(const NimbraJSON &v) const
{
    if (!v.isNumber())
        return QStringLiteral("--:--");
    return twentyFourHoursDateFormatter().stringFromDate(sunSecToDate(v));
}

// A reply without a rain dictionary counts as no rain. The three-hour amount is tried first and
// wins if both are present; 2.5 gives "2.50 mm".
QString NimbraWeatherData::createAmountOfRainFromObject_openweathermap(const NimbraJSON &v) const
{
    if (!v.isDictionary())
        return QStringLiteral("0 mm");
    // The forecast gives three hours' rain; the current reply now gives the last hour's.
    for (const char *key : {"3h", "1h"}) {
        const NimbraJSON amount = v[key];
        if (amount.isNumber())
            return nimbra_format("%.2f mm", amount.number());
    }
    return QStringLiteral("0 mm");
}

// Takes Kelvin and fills both scales, Fahrenheit first: 300 gives about 80.33 and 26.85.
NimbraTemperature NimbraWeatherData::createTemperatureFromObject_openweathermap(const NimbraJSON &v) const
{
    if (!v.isNumber())
        return {};
    return {tempToFahrenheit(v), tempToCelcius(v), 1};
}

NimbraTemperature NimbraWeatherData::createNimbraTemperatureFromObjectForKey_FForKey_C(const NimbraJSON &dictionary,
                                                                                      const QString &keyF,
                                                                                      const QString &keyC) const
{
    if (!dictionary.isDictionary())
        return {};
    const NimbraJSON f = dictionary[keyF];
    const NimbraJSON c = dictionary[keyC];
    // Both values must be of the same kind. One number beside one text, or one value missing,
    // yields an empty temperature rather than half a reading.
    if ((f.isNumber() && c.isNumber()) || (f.isString() && c.isString()))
        return {f.doubleValue(), c.doubleValue(), 1};
    return {};
}

NimbraTemperature NimbraWeatherData::createNimbraTemperatureFromObjectForKey_F(const NimbraJSON &dictionary,
                                                                              const QString &keyF) const
{
    if (!dictionary.isDictionary())
        return {};
    const NimbraJSON f = dictionary[keyF];
    if (!f.isNumber() && !f.isString())
        return {};
    const double fahrenheit = f.doubleValue();
    // Celsius is derived from the only scale given: 68 gives (68 - 32) * 5 / 9 = 20. The double
    // operand comes first, so no step divides integers.
    return {fahrenheit, (fahrenheit - 32) * 5 / 9, 1};
}

km::Date NimbraWeatherData::sunSecToDate(const NimbraJSON &seconds)
{
    // Wraps as a 32-bit integer would (the conversion is modular in C++20).
    const qint32 s = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(seconds.longLongValue())));
    return km::Date::fromUnixTime(double(s));
}

double NimbraWeatherData::tempToCelcius(const NimbraJSON &kelvin)
{
    const float k = kelvin.floatValue();
    return k - 273.15;
}

double NimbraWeatherData::tempToFahrenheit(const NimbraJSON &kelvin)
{
    const float k = kelvin.floatValue();
    // Evaluated left to right in floating point. Grouping it as k * (9 / 5) would divide integers
    // and multiply by 1.
    const float scaled = k * 9 / 5;
    return scaled - 459.67;
}

// --- Tables ---

QString NimbraWeatherData::iconForCondition(const QString &word)
{
    struct Rule {
        const char *parts[4]; // up to four words, the rest null
        char glyph;
    };
    // The order is the priority, as the first rule with a matching word wins: a text with both
    // "rain" and "snow" gets the rain glyph. Words must be lower case, because the input is
    // lowered before the search.
    static const Rule rules[] = {
        {{"clear", "sunny"}, 'I'}, {{"cloudy", "clouds"}, '!'}, {{"rain"}, '$'},
        {{"storms"}, '*'},         {{"fog", "hazy", "haze", "mist"}, '?'},
        {{"sleet"}, '0'},          {{"flurries"}, '6'},        {{"snow"}, '9'},
    };
    const QString lower = word.toLower();
    for (const Rule &rule : rules)
        for (const char *part : rule.parts)
            if (part && nimbra_contains(lower, QString::fromLatin1(part)))
                return glyph(rule.glyph);
    // A null, empty or unknown word gets the same glyph as clear weather.
    return glyph('I');
}

// shortenSummaryWithIcon uses the first name alone or after "Light", and the last after "Mostly",
// "Lightly" or "Partly". A list must never be empty; with a single name, first and last are the
// same. Each glyph in the rules above has an entry.
const QHash<QString, QStringList> &NimbraWeatherData::iconReadableDictionary()
{
    static const QHash<QString, QStringList> names = {
        {glyph('I'), {QStringLiteral("Clear"), QStringLiteral("Sunny")}},
        {glyph('!'), {QStringLiteral("Clouds"), QStringLiteral("Cloudy")}},
        {glyph('$'), {QStringLiteral("Rain Showers"), QStringLiteral("Rainy")}},
        {glyph('*'), {QStringLiteral("Storms"), QStringLiteral("Downpour")}},
        {glyph('?'), {QStringLiteral("Haze"), QStringLiteral("Hazy")}},
        {glyph('0'), {QStringLiteral("Sleet")}},
        {glyph('6'), {QStringLiteral("Flurries")}},
        {glyph('9'), {QStringLiteral("Snow Showers")}},
    };
    return names;
}

// Clockwise from north in equal steps. windDirectionDegreeToString relies on this order and
// derives its sector width from the count.
const QStringList &NimbraWeatherData::windDirectionsArray()
{
    static const QStringList words = {QStringLiteral("North"), QStringLiteral("NEast"), QStringLiteral("East"),
                                      QStringLiteral("SEast"), QStringLiteral("South"), QStringLiteral("SWest"),
                                      QStringLiteral("West"),  QStringLiteral("NWest")};
    return words;
}

// Replaces a long summary with a short name: "Mostly cloudy throughout the day" with the glyph '!'
// becomes "Mostly Cloudy". The summary stays unchanged for an unknown glyph, without a downloader,
// or when the preferred language is not English, since the names are English.
QString NimbraWeatherData::shortenSummaryWithIcon(const QString &summary, const QString &glyphText)
{
    if (summary.isNull())
        return QStringLiteral("--");
    const auto names = iconReadableDictionary().constFind(glyphText);
    if (glyphText.isNull() || names == iconReadableDictionary().constEnd())
        return summary;
    const std::shared_ptr<NimbraWeatherDownLoader> downloader = NimbraWeatherDownLoader::sharedDownloader();
    if (!downloader || downloader->preferedLanguage() != QLatin1String("en"))
        return summary;
    const QString lower = summary.toLower();
    const QString first = names->first();
    const QString last = names->last();
    if (nimbra_contains(lower, QStringLiteral("mostly")))
        return QStringLiteral("Mostly ") + last;
    // Must be tested before "light", which every text with "lightly" also contains.
    if (nimbra_contains(lower, QStringLiteral("lightly")))
        return QStringLiteral("Lightly ") + last;
    if (nimbra_contains(lower, QStringLiteral("partly")))
        return QStringLiteral("Partly ") + last;
    if (nimbra_contains(lower, QStringLiteral("light")))
        return QStringLiteral("Light ") + first;
    return first;
}

QString NimbraWeatherData::windDirectionDegreeToString(qint32 degrees)
{
    const QStringList &words = windDirectionsArray();
    // Eight words give 45 degrees each. Adding half a sector below centres each word on its
    // bearing, so 350 gives 372.5 / 45, rounded down to 8, which wraps to 0, North.
    const float sector = 360.0f / float(words.size());
    // Rounded down and taken modulo 8 into 0 to 7, so a negative bearing names its compass point
    // too (it would index before the list otherwise).
    const float index = std::floor((float(degrees) + sector / 2) / sector);
    const int count = int(words.size());
    // The remainder keeps the sign of its operand, so the count is added and the modulo taken
    // again. For -90 the index is -2, which becomes 6, West.
    const int i = ((int(std::fmod(index, float(count))) % count) + count) % count;
    return words.at(i);
}
