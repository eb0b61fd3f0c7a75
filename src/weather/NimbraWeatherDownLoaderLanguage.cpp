// NimbraWeatherDownLoader's language codes: the code each service expects for the user's first
// preferred language.
#include "weather/NimbraWeatherDownLoader.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <initializer_list>
#include <utility>

namespace {

// Weather Underground: upper-case language forms and region codes to the service's codes, in the
// service's order. "MP" stands twice; the later row ("US_MP", the code of its other US
// territories) wins. "AU" stands twice with one code.
const std::pair<const char *, const char *> kWundergroundRows[] = {
    {"KO_KR", "KR"}, {"JA", "JP"}, {"JA_JP", "JP"}, {"ZH-HANS", "CN"}, {"ZH-HANT", "TW"}, {"AF", "AH"},
    {"AL", "AB"}, {"DZ", "AL"}, {"AS", "AS"}, {"AD", "AD"}, {"AO", "AN"}, {"AI", "A1"}, {"AQ", "AA"},
    {"AG", "AT"}, {"AR", "AG"}, {"AM", "AM"}, {"AW", "AW"}, {"AU", "AU"}, {"AU", "AU"}, {"AT", "OS"},
    {"AZ", "A2"}, {"BS", "BS"}, {"BH", "BN"}, {"BD", "BW"}, {"BB", "BR"}, {"BY", "BY"}, {"BE", "BX"},
    {"BZ", "BH"}, {"BJ", "BJ"}, {"BM", "BE"}, {"BT", "B2"}, {"BO", "BO"}, {"BA", "BA"}, {"BW", "BC"},
    {"BV", "BV"}, {"BR", "BZ"}, {"IO", "BT"}, {"BN", "BF"}, {"BG", "BU"}, {"BF", "HV"}, {"BI", "BI"},
    {"KH", "KH"}, {"CM", "CM"}, {"CA", "CA"}, {"CV", "CV"}, {"KY", "GC"}, {"CF", "CE"}, {"TD", "CD"},
    {"CL", "CH"}, {"CN", "CI"}, {"CX", "CX"}, {"CC", "CC"}, {"CO", "CO"}, {"KM", "IC"}, {"CG", "CG"},
    {"CD", "CD"}, {"CK", "KU"}, {"CR", "CS"}, {"CI", "IV"}, {"HR", "RH"}, {"CU", "CU"}, {"CY", "CY"},
    {"CZ", "CZ"}, {"DK", "DN"}, {"DJ", "DJ"}, {"DM", "DO"}, {"DO", "DR"}, {"EC", "EQ"}, {"EG", "EG"},
    {"SV", "ES"}, {"GQ", "GQ"}, {"ER", "E1"}, {"EE", "EE"}, {"ET", "ET"}, {"FK", "FK"}, {"FO", "FA"},
    {"FJ", "FJ"}, {"FI", "FI"}, {"FR", "FR"}, {"GF", "FG"}, {"PF", "PF"}, {"TF", "TF"}, {"GA", "GO"},
    {"GM", "GB"}, {"GE", "GE"}, {"DE", "DL"}, {"GH", "GH"}, {"GI", "GI"}, {"GR", "GR"}, {"GL", "GL"},
    {"GD", "GD"}, {"GP", "GP"}, {"GU", "GU"}, {"GT", "GU"}, {"GN", "GN"}, {"GW", "GW"}, {"GY", "GY"},
    {"HT", "HA"}, {"HM", "HM"}, {"VA", "VA"}, {"HN", "HO"}, {"HK", "HK"}, {"HU", "HU"}, {"IS", "IL"},
    {"IN", "IN"}, {"ID", "ID"}, {"IR", "IR"}, {"IQ", "IQ"}, {"IE", "IE"}, {"IL", "IS"}, {"JM", "JM"},
    {"JP", "JP"}, {"JO", "JD"}, {"KZ", "KZ"}, {"KE", "KN"}, {"KI", "KB"}, {"KP", "KR"}, {"KR", "KO"},
    {"KW", "KW"}, {"KG", "KG"}, {"LA", "LA"}, {"LV", "LV"}, {"LB", "LB"}, {"LS", "LS"}, {"LR", "LI"},
    {"LY", "LY"}, {"LI", "LT"}, {"LT", "L1"}, {"LU", "LU"}, {"MO", "MU"}, {"MK", "MK"}, {"MG", "MG"},
    {"MW", "MW"}, {"MY", "MS"}, {"MV", "MV"}, {"ML", "MI"}, {"MT", "ML"}, {"MH", "MH"}, {"MP", "MP"},
    {"MQ", "MR"}, {"MR", "MT"}, {"MU", "MA"}, {"YT", "YT"}, {"MX", "MX"}, {"FM", "US_FM"}, {"MD", "M1"},
    {"MC", "M3"}, {"MN", "MO"}, {"MS", "M2"}, {"MA", "MC"}, {"MZ", "MZ"}, {"MM", "BM"}, {"NA", "NM"},
    {"NR", "NW"}, {"NP", "NP"}, {"NL", "NL"}, {"AN", "AN"}, {"NZ", "NZ"}, {"NC", "NC"}, {"NI", "NK"},
    {"NE", "NR"}, {"NG", "NI"}, {"NU", "N1"}, {"NF", "XX_NF"}, {"MP", "US_MP"}, {"NO", "NO"}, {"OM", "OM"},
    {"PK", "PK"}, {"PW", "PW"}, {"PS", "PS"}, {"PA", "PM"}, {"PG", "NG"}, {"PY", "PY"}, {"PE", "PR"},
    {"PH", "PH"}, {"PN", "P2"}, {"PL", "PL"}, {"PT", "PO"}, {"PR", "PR"}, {"QA", "QT"}, {"RE", "RE"},
    {"RO", "RO"}, {"RU", "RS"}, {"RW", "RW"}, {"SH", "HE"}, {"KN", "K1"}, {"LC", "LC"}, {"PM", "P1"},
    {"VC", "VC"}, {"WS", "ZM"}, {"SM", "SM"}, {"ST", "TP"}, {"SA", "SD"}, {"SN", "SG"}, {"SC", "SC"},
    {"SL", "SL"}, {"SG", "SR"}, {"SK", "S1"}, {"SI", "LJ"}, {"SB", "SO"}, {"SO", "SI"}, {"ZA", "ZA"},
    {"GS", "GS"}, {"ES", "SP"}, {"LK", "SB"}, {"SD", "SU"}, {"SR", "SM"}, {"SJ", "SJ"}, {"SZ", "SV"},
    {"SE", "SN"}, {"CH", "SW"}, {"SY", "SY"}, {"TW", "TW"}, {"TJ", "TJ"}, {"TZ", "TN"}, {"TH", "TH"},
    {"TL", "EA"}, {"TG", "TG"}, {"TK", "TK"}, {"TO", "TO"}, {"TT", "TD"}, {"TN", "TS"}, {"TR", "TU"},
    {"TM", "TM"}, {"TC", "TI"}, {"TV", "TV"}, {"TB", "TB"}, {"UG", "UG"}, {"UA", "UR"}, {"AE", "ER"},
    {"GB", "UK"}, {"US", "US"}, {"UM", "US_UM"}, {"UY", "UY"}, {"UZ", "UZ"}, {"VU", "NH"}, {"VE", "VN"},
    {"VN", "VS"}, {"VG", "VG"}, {"VI", "VI"}, {"WF", "FW"}, {"EH", "EH"}, {"YE", "YE"}, {"RS", "RB"},
    {"KV", "KV"}, {"ME", "M4"}, {"ZM", "ZB"}, {"ZW", "ZW"},
};

// Bare language codes in lower case. darkSkyCode() compares case-sensitively and without a region,
// so a new entry must have the same form to be found.
const char *const kDarkSkyCodes[] = {"ar", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "he", "hr", "hu", "id", "is", "it", "ja", "ka", "ko", "kw", "lv", "nb", "nl", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sr", "sv", "tet", "tr", "uk", "zh"};

// Built at first use and then shared; the language initialises a local static once even when
// several threads arrive together. The reference stays valid between calls, so callers need no
// copy.
const QHash<QString, QString> &wundergroundTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // The loop must run from first to last row, since insert() replaces an existing value and
        // the table counts on the later row winning.
        for (const auto &[key, code] : kWundergroundRows)
            t.insert(QString::fromLatin1(key), QString::fromLatin1(code)); // later rows replace earlier ones
        return t;
    }();
    return table;
}

// Built once at first use, like the table above, to spare a walk through the array at each lookup.
const QSet<QString> &darkSkyCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (const char *c : kDarkSkyCodes)
            s.insert(QString::fromLatin1(c));
        return s;
    }();
    return codes;
}

// The codes of the service's "Multilingual support" list; a language it does not list reads English.
QString openWeatherMapCode(const QString &identifier)
{
    static const QSet<QString> listed = {
        QStringLiteral("af"), QStringLiteral("al"), QStringLiteral("ar"), QStringLiteral("az"), QStringLiteral("bg"),
        QStringLiteral("ca"), QStringLiteral("cz"), QStringLiteral("da"), QStringLiteral("de"), QStringLiteral("el"),
        QStringLiteral("en"), QStringLiteral("eu"), QStringLiteral("fa"), QStringLiteral("fi"), QStringLiteral("fr"),
        QStringLiteral("gl"), QStringLiteral("he"), QStringLiteral("hi"), QStringLiteral("hr"), QStringLiteral("hu"),
        QStringLiteral("id"), QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("kr"), QStringLiteral("la"),
        QStringLiteral("lt"), QStringLiteral("mk"), QStringLiteral("no"), QStringLiteral("nl"), QStringLiteral("pl"),
        QStringLiteral("pt"), QStringLiteral("pt_br"), QStringLiteral("ro"), QStringLiteral("ru"), QStringLiteral("sv"),
        QStringLiteral("sk"), QStringLiteral("sl"), QStringLiteral("es"), QStringLiteral("sr"), QStringLiteral("th"),
        QStringLiteral("tr"), QStringLiteral("uk"), QStringLiteral("vi"), QStringLiteral("zh_cn"), QStringLiteral("zh_tw"),
        QStringLiteral("zu")};
    // ISO 639-1 codes the list spells its own way.
    static const QHash<QString, QString> renamed = {
        {QStringLiteral("cs"), QStringLiteral("cz")}, {QStringLiteral("ko"), QStringLiteral("kr")},
        {QStringLiteral("lv"), QStringLiteral("la")}, {QStringLiteral("sq"), QStringLiteral("al")},
        {QStringLiteral("nb"), QStringLiteral("no")}, {QStringLiteral("nn"), QStringLiteral("no")},
    };
    const QString lower = identifier.toLower();
    // Chinese is settled before the identifier is cut to its language, because the script decides
    // the code and a bare "zh" is not in the list. The form with the trailing dash accepts a
    // region as well: "zh-Hans-CN" gives "zh_cn".
    if (lower == QLatin1String("zh-hans") || lower.startsWith(QLatin1String("zh-hans-")))
        return QStringLiteral("zh_cn");
    if (lower == QLatin1String("zh-hant") || lower.startsWith(QLatin1String("zh-hant-")))
        return QStringLiteral("zh_tw");
    // The one region with a code of its own outside Chinese; "pt-PT" goes on and becomes "pt".
    if (lower == QLatin1String("pt-br"))
        return QStringLiteral("pt_br");
    QString language = lower.section(QLatin1Char('-'), 0, 0);
    // Renaming comes before the list is consulted, since the ISO code itself may be missing there:
    // "cs-CZ" is cut to "cs", renamed to "cz" and found. A language without an entry keeps its own
    // code.
    language = renamed.value(language, language);
    // "de-AT" gives "de", while "ga-IE" is cut to "ga", is not listed and gives "en".
    return listed.contains(language) ? language : QStringLiteral("en");
}

// Tries the whole identifier first and then the language alone. "zh-Hans" matches the row
// "ZH-HANS" and gives "CN"; "de-AT" has no row of its own, so "DE" is looked up and gives "DL".
QString wundergroundCode(const QString &identifier)
{
    const QString upper = identifier.toUpper();
    const QHash<QString, QString> &table = wundergroundTable();
    // An absent key yields an empty string. No row has an empty code, so empty reliably means not
    // found.
    const QString whole = table.value(upper);
    if (!whole.isEmpty())
        return whole;
    const qsizetype dash = upper.indexOf(QLatin1Char('-'));
    // Without a dash there is nothing left to cut off: "en" has no row and is returned as "EN".
    if (dash < 0)
        return upper;
    const QString language = upper.left(dash);
    const QString code = table.value(language);
    // A language without a row is passed on in upper case, without its region: "en-US" gives "EN".
    return code.isEmpty() ? language : code;
}

// The script and region are cut off at the first dash, so "zh-Hant" and "zh-Hans" both give "zh".
// What is not in the set reads English. Case is not adjusted, so "DE" would not be found.
QString darkSkyCode(const QString &identifier)
{
    const qsizetype dash = identifier.indexOf(QLatin1Char('-'));
    const QString language = dash < 0 ? identifier : identifier.left(dash);
    return darkSkyCodes().contains(language) ? language : QStringLiteral("en");
}

} // namespace

QString NimbraWeatherDownLoader::preferedLanguageFor(qint32 api, const QString &identifier)
{
    switch (api) {
    case NimbraWeatherAPIWunderground:
        return wundergroundCode(identifier);
    case NimbraWeatherAPIOpenweathermap:
        return openWeatherMapCode(identifier);
    case NimbraWeatherAPIDarkSky:
        return darkSkyCode(identifier);
    case NimbraWeatherAPIForecastIO:
    default:
        // forecastio and unknown numbers get the identifier unchanged, region included: "de-AT"
        // stays "de-AT".
        return identifier;
    }
}

// Worked out anew at each call and not stored, so a change of the default locale shows in the next
// URL that buildUrl() makes.
QString NimbraWeatherDownLoader::preferedLanguage() const
{
    return preferedLanguageFor(m_weatherAPI, preferredLanguageIdentifier());
}

QString NimbraWeatherDownLoader::preferredLanguageIdentifier()
{
    // The default locale's languages, the preferred one first. The list may be empty, and first()
    // must not be called on an empty list, hence the test below.
    const QStringList languages = QLocale().uiLanguages();
    return languageIdentifierFromQt(languages.isEmpty() ? QStringLiteral("en") : languages.first());
}

QString NimbraWeatherDownLoader::languageIdentifierFromQt(const QString &qtIdentifier)
{
    QString id = qtIdentifier;
    // Comes first because everything below splits at hyphens: "de_AT" would otherwise remain one
    // part.
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    // "C" and "POSIX" name locales without a language; passed on, they would be taken for language
    // codes.
    if (id.isEmpty() || id == QLatin1String("C") || id == QLatin1String("POSIX"))
        return QStringLiteral("en");
    QStringList parts = id.split(QLatin1Char('-'));
    // A second part of four letters is a script and is removed: "sr-Cyrl-RS" gives "sr-RS". The
    // region in "en-US" has two letters, so it stays.
    if (parts.first().compare(QLatin1String("zh"), Qt::CaseInsensitive) != 0) {
        // Qt names the script too (de-Latn-AT); the tables know language and region only.
        if (parts.size() >= 2 && parts.at(1).size() == 4)
            parts.removeAt(1);
        return parts.join(QLatin1Char('-'));
    }
    // A bare "zh" tells neither script nor region, so it is returned as it came.
    if (parts.size() < 2)
        return id;
    // Chinese: the tables name the script, not the region.
    const QString second = parts.at(1);
    // The script is brought to one spelling and whatever follows is dropped: "zh-HANT-TW" gives
    // "zh-Hant". The lookups for Weather Underground and OpenWeatherMap then match it after their
    // own change of case.
    if (second.size() == 4)
        return QStringLiteral("zh-") + second.left(1).toUpper() + second.mid(1).toLower();
    // Regions that write Chinese in traditional characters. They are consulted only when the
    // identifier names no script, so "zh-Hans-HK" keeps its Hans.
    static const QSet<QString> traditional = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
    // "zh-HK" gives "zh-Hant"; a region not in the set, such as the one in "zh-SG", gives
    // "zh-Hans".
    return traditional.contains(second.toUpper()) ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
}
