/*
 * Looks up a weather reply's zone abbreviation in a fixed table and returns the matching tz
 * database zone. The pairs are plain Latin-1 text, turned into a QString hash on the first call
 * and only read after that. A lookup goes from the abbreviation to the zone's name, and from the
 * name to km::TimeZone::named.
 */
#include "weather/NimbraTimeZoneAbbreviations.h"

#include <QHash>

namespace {

// Standard and summer abbreviations share a zone: "CET" and "CEST" both give Europe/Paris, so the
// zone's own rules, not the abbreviation, set the offset for a date. An abbreviation used in
// several countries has one meaning here, such as "CST" for America/Chicago. Keep the
// abbreviations distinct, since a later duplicate would replace the earlier one in the hash.
const std::pair<const char *, const char *> kAbbreviations[] = {
    {"ACDT", "Australia/Adelaide"},   {"ACST", "Australia/Adelaide"},  {"ADT", "America/Halifax"},
    {"AEDT", "Australia/Sydney"},     {"AEST", "Australia/Sydney"},    {"AKDT", "America/Juneau"},
    {"AKST", "America/Juneau"},       {"ART", "America/Argentina/Buenos_Aires"},
    {"AST", "America/Halifax"},       {"AWST", "Australia/Perth"},     {"BDT", "Asia/Dhaka"},
    {"BRST", "America/Sao_Paulo"},    {"BRT", "America/Sao_Paulo"},    {"BST", "Europe/London"},
    {"CAT", "Africa/Harare"},         {"CDT", "America/Chicago"},      {"CEST", "Europe/Paris"},
    {"CET", "Europe/Paris"},          {"CLST", "America/Santiago"},    {"CLT", "America/Santiago"},
    {"COT", "America/Bogota"},        {"CST", "America/Chicago"},      {"EAT", "Africa/Addis_Ababa"},
    {"EDT", "America/New_York"},      {"EEST", "Europe/Athens"},       {"EET", "Europe/Athens"},
    {"EST", "America/New_York"},      {"GMT", "GMT"},                  {"GST", "Asia/Dubai"},
    {"HKT", "Asia/Hong_Kong"},        {"HST", "Pacific/Honolulu"},     {"ICT", "Asia/Bangkok"},
    {"IRST", "Asia/Tehran"},          {"IST", "Asia/Kolkata"},         {"JST", "Asia/Tokyo"},
    {"KST", "Asia/Seoul"},            {"MDT", "America/Denver"},       {"MSD", "Europe/Moscow"},
    {"MSK", "Europe/Moscow"},         {"MST", "America/Denver"},       {"NZDT", "Pacific/Auckland"},
    {"NZST", "Pacific/Auckland"},     {"PDT", "America/Los_Angeles"},  {"PET", "America/Lima"},
    {"PHT", "Asia/Manila"},           {"PKT", "Asia/Karachi"},         {"PST", "America/Los_Angeles"},
    {"SGT", "Asia/Singapore"},        {"TRT", "Europe/Istanbul"},      {"UTC", "UTC"},
    {"WAT", "Africa/Lagos"},          {"WEST", "Europe/Lisbon"},       {"WET", "Europe/Lisbon"},
    {"WIT", "Asia/Jakarta"},
};

} // namespace

std::optional<km::TimeZone> nimbra_timeZoneForAbbreviation(const QString &abbreviation)
{
    // Initialisation of a local static runs once even when threads race to it.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto &[abbr, zone] : kAbbreviations)
            t.insert(QString::fromLatin1(abbr), QString::fromLatin1(zone));
        return t;
    }();
    // The match is exact and case-sensitive: "CEST" is found, "cest" is not.
    const auto it = table.constFind(abbreviation);
    if (it == table.constEnd())
        return std::nullopt;
    return km::TimeZone::named(*it);
}
