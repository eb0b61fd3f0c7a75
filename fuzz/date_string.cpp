// Arbitrary texts through the date readers: the RFC 1123 / RFC 850 / asctime reader and formatters
// with fixed patterns and styles. A date read from an RFC text prints and reads back to the same
// second (years that the printed form holds).
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/TimeZone.h"

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Builds six formatters, all in one zone: four fixed patterns in en_US, then a short and a full
// style in de_DE.
std::vector<std::unique_ptr<KMDateFormatter>> makeFormatters()
{
    std::vector<std::unique_ptr<KMDateFormatter>> out;
    const auto zone = km::TimeZone::named(QStringLiteral("Europe/Paris"));
    for (const char *pattern : {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "EEE d MMM yyyy HH:mm", "d/M/yy h:mm a", "MMMM y"}) {
        auto f = std::make_unique<KMDateFormatter>();
        f->setLocale(QLocale(QStringLiteral("en_US")));
        f->setTimeZone(zone);
        f->setDateFormat(QString::fromLatin1(pattern));
        out.push_back(std::move(f));
    }
    for (const auto style : {KMDateFormatterStyle::Short, KMDateFormatterStyle::Full}) {
        auto f = std::make_unique<KMDateFormatter>();
        f->setLocale(QLocale(QStringLiteral("de_DE")));
        f->setTimeZone(zone);
        f->setDateStyle(style);
        f->setTimeStyle(style);
        // Short parses strictly and Full leniently, so both modes meet each text.
        f->setLenient(style == KMDateFormatterStyle::Full);
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto formatters = makeFormatters();
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto d = km::dateFromRFC1123(text)) {
        // The RFC form has no fractions, so they go before printing. Floor also rounds down before
        // 2001: -0.5 becomes -1, not 0.
        const double s = std::floor(d->seconds());
        const QString printed = km::rfc1123String(km::Date(s));
        const auto again = km::dateFromRFC1123(printed);
        // Approximate year, counting seconds from the start of 2001 in mean Gregorian years of
        // 31556952 seconds: 800000000 gives about 2026.35. It only decides whether the round trip
        // is checked, leaving out years that four digits may not hold.
        const double year = 2001 + s / (365.2425 * 86400);
        if (year > 1 && year < 9999 && (!again || again->seconds() != s))
            abort();
    }
    // No round trip is demanded here, since a pattern can drop part of the date: "MMMM y" prints
    // no day and "d/M/yy" no century.
    for (const auto &f : formatters)
        if (const auto d = f->dateFromString(text))
            (void)f->stringFromDate(*d);
    return 0;
}
