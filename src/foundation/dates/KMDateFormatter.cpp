/*
 * Formats and parses dates with ICU, using an Engine that is built on demand from the current
 * settings. Each setter stores its value and drops the engine; the next dateFormat, stringFromDate
 * or dateFromString builds it again under m_mutex. ICU is given a fixed offset computed by
 * km::TimeZone, and outside relative formatting the zone names pass through it as placeholder
 * characters that are swapped for real names afterwards. The symbol lists do not use the engine
 * and read ICU's names for the locale directly.
 */
#include "foundation/dates/KMDateFormatter.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/IcuSupport.h"
#include "foundation/dates/ZoneCalendar.h"

#include <cmath>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

using km::icu_support::fromUnicode;
using km::icu_support::toUnicode;

namespace {

// Zone fields of a pattern are printed by us from QTimeZone data: ICU formats a placeholder
// character in their place, which is then replaced.
constexpr char16_t kShortName = 0xE000;   // z, zz, zzz, v, V
constexpr char16_t kLongName = 0xE001;    // zzzz, vvvv
constexpr char16_t kIdentifier = 0xE002;  // VV

icu::DateFormat::EStyle icuStyle(KMDateFormatterStyle s)
{
    switch (s) {
    case KMDateFormatterStyle::Short: return icu::DateFormat::kShort;
    case KMDateFormatterStyle::Medium: return icu::DateFormat::kMedium;
    case KMDateFormatterStyle::Long: return icu::DateFormat::kLong;
    case KMDateFormatterStyle::Full: return icu::DateFormat::kFull;
    case KMDateFormatterStyle::None: break;
    }
    // kNone makes ICU leave that half out, so date style None with time style Short gives a time
    // alone.
    return icu::DateFormat::kNone;
}

// Replaces the zone-name fields of an LDML pattern by quoted placeholders; reports whether the
// pattern has any zone field (names or offsets).
QString substituteZoneFields(const QString &pattern, bool *hasZoneField, bool *hasNameField)
{
    // Walks the pattern run by run, since in LDML the number of repeated letters selects the form.
    // "HH:mm zzzz" comes out as HH:mm followed by U+E001 in quotes, with both flags set.
    QString out;
    *hasZoneField = false;
    *hasNameField = false;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        // A doubled apostrophe flips the state twice and so leaves it as it was, which suits its
        // LDML meaning of a literal apostrophe.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        // Only ASCII letters outside quotes are pattern fields; everything else is copied as it
        // stands.
        if (quoted || !c.isLetter() || c.unicode() > 0x7f) {
            out += c;
            ++i;
            continue;
        }
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern.at(i + n) == c)
            ++n;
        const char letter = char(c.unicode());
        if (letter == 'z' || letter == 'v' || letter == 'V') {
            char16_t ph = kShortName;
            if ((letter == 'z' || letter == 'v') && n >= 4)
                ph = kLongName;
            else if (letter == 'V' && n >= 2)
                ph = kIdentifier;
            out += QLatin1Char('\'') + QChar(ph) + QLatin1Char('\'');
            *hasZoneField = *hasNameField = true;
        } else {
            // Numeric offset fields stay in the pattern because ICU can print them from the fixed
            // offset it is given. They still count as zone fields, which decides how
            // dateFromString reads its result.
            if (letter == 'Z' || letter == 'O' || letter == 'X' || letter == 'x')
                *hasZoneField = true;
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}

// From seconds since 2001 to ICU's milliseconds since 1970.
UDate toUDate(double t) { return (t + km::Date::kUnixOffset) * 1000.0; }

} // namespace

// Everything derived from the settings. format works on the pattern with placeholders, or on ICU's
// relative style, while parser works on the unchanged pattern. empty means there is nothing to
// print with, and it must be checked before format is used.
struct KMDateFormatter::Engine {
    bool empty = true;
    QString pattern;
    bool hasZoneField = false;
    bool hasNameField = false;
    std::unique_ptr<icu::DateFormat> format;
    std::unique_ptr<icu::DateFormat> parser;
    // No real offset has this value, so the first stringFromDate on a new engine always installs a
    // zone.
    int lastOffset = std::numeric_limits<int>::min();
    int parserOffset = std::numeric_limits<int>::min();
};

KMDateFormatter::KMDateFormatter() : m_locale(QLocale()) {}

// The mutex cannot be copied and the engine is left out, so the copy builds its own on first use.
KMDateFormatter::KMDateFormatter(const KMDateFormatter &other)
    : m_locale(other.m_locale), m_zone(other.m_zone), m_dateStyle(other.m_dateStyle), m_timeStyle(other.m_timeStyle),
      m_customPattern(other.m_customPattern), m_relative(other.m_relative), m_lenient(other.m_lenient)
{
}

KMDateFormatter &KMDateFormatter::operator=(const KMDateFormatter &other)
{
    if (this == &other)
        return *this;
    std::lock_guard lock(m_mutex);
    m_locale = other.m_locale;
    m_zone = other.m_zone;
    m_dateStyle = other.m_dateStyle;
    m_timeStyle = other.m_timeStyle;
    m_customPattern = other.m_customPattern;
    m_relative = other.m_relative;
    m_lenient = other.m_lenient;
    // The old engine was built from the settings just replaced.
    m_engine.reset();
    return *this;
}

KMDateFormatter::~KMDateFormatter() = default;

// Takes m_mutex itself, so it must not be called with the lock held: std::mutex is not recursive.
void KMDateFormatter::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_engine.reset();
}

void KMDateFormatter::setLocale(const QLocale &locale)
{
    m_locale = locale;
    invalidate();
}

void KMDateFormatter::setTimeZone(const std::optional<km::TimeZone> &zone)
{
    m_zone = zone;
    invalidate();
}

// A style drops any custom pattern, here and in setTimeStyle. To combine them, set the styles
// first, read dateFormat, then call setDateFormat.
void KMDateFormatter::setDateStyle(KMDateFormatterStyle style)
{
    m_dateStyle = style;
    m_customPattern.reset();
    invalidate();
}

void KMDateFormatter::setTimeStyle(KMDateFormatterStyle style)
{
    m_timeStyle = style;
    m_customPattern.reset();
    invalidate();
}

void KMDateFormatter::setDateFormat(const QString &pattern)
{
    // The styles stay stored, but engine() ignores them while a pattern is set. An empty pattern
    // counts as set and makes stringFromDate return an empty text.
    m_customPattern = pattern;
    invalidate();
}

void KMDateFormatter::setDoesRelativeDateFormatting(bool relative)
{
    m_relative = relative;
    invalidate();
}

void KMDateFormatter::setLenient(bool lenient)
{
    m_lenient = lenient;
    invalidate();
}

// Settles the pattern first, then builds the formatter and the parser from it. The reference is
// good only until the next invalidate, so callers finish with it before they release the lock.
KMDateFormatter::Engine &KMDateFormatter::engine() const
{
    if (m_engine)
        return *m_engine;
    auto e = std::make_unique<Engine>();
    const icu::Locale locale = km::icu_support::icuLocale(m_locale);
    UErrorCode status = U_ZERO_ERROR;
    if (m_customPattern) {
        e->pattern = *m_customPattern;
    } else if (m_dateStyle != KMDateFormatterStyle::None || m_timeStyle != KMDateFormatterStyle::None) {
        // Created just to read the locale's pattern for these styles. toPattern exists only on
        // SimpleDateFormat, hence the cast; if it fails, the pattern stays empty and nothing is
        // printed.
        std::unique_ptr<icu::DateFormat> plain(
            icu::DateFormat::createDateTimeInstance(icuStyle(m_dateStyle), icuStyle(m_timeStyle), locale));
        if (auto *sdf = dynamic_cast<icu::SimpleDateFormat *>(plain.get())) {
            icu::UnicodeString p;
            e->pattern = fromUnicode(sdf->toPattern(p));
        }
    }
    if (!e->pattern.isEmpty()) {
        e->empty = false;
        const QString shown = substituteZoneFields(e->pattern, &e->hasZoneField, &e->hasNameField);
        // Day names can replace only a styled date, so a custom pattern or a missing date style
        // turns relative formatting off.
        const bool relative = m_relative && !m_customPattern && m_dateStyle != KMDateFormatterStyle::None;
        if (relative) {
            // ICU's relative format prints the day names; a zone field in it (full time style) is
            // printed from the fixed offset we give it.
            const auto dateStyle = icu::DateFormat::EStyle(icuStyle(m_dateStyle) | icu::DateFormat::kRelative);
            e->format.reset(icu::DateFormat::createDateTimeInstance(dateStyle, icuStyle(m_timeStyle), locale));
            if (e->format) // day names as they stand alone in a cell: "Today", "Heute"
                e->format->setContext(UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
            // A refused capitalization setting is no reason to give up the format, so the error is
            // dropped.
            status = U_ZERO_ERROR;
            // The relative format was not made from the placeholder pattern, so there is nothing
            // for stringFromDate to replace.
            e->hasNameField = false;
        } else {
            e->format = std::make_unique<icu::SimpleDateFormat>(toUnicode(shown), locale, status);
            if (U_FAILURE(status))
                e->format.reset();
        }
        status = U_ZERO_ERROR;
        // Uses the original pattern, so ICU reads zone text in the input itself. A relative
        // formatter also parses by its plain date pattern, not by words such as "Today".
        auto parser = std::make_unique<icu::SimpleDateFormat>(toUnicode(e->pattern), locale, status);
        if (U_SUCCESS(status)) {
            parser->setLenient(m_lenient);
            e->parser = std::move(parser);
        }
        // Without this, stringFromDate would go on to use a null format.
        if (!e->format)
            e->empty = true;
    }
    m_engine = std::move(e);
    return *m_engine;
}

QString KMDateFormatter::dateFormat() const
{
    std::lock_guard lock(m_mutex);
    return engine().pattern;
}

QString KMDateFormatter::stringFromDate(km::Date date) const
{
    const double t = date.seconds();
    const km::TimeZone zone = m_zone ? *m_zone : cachedDefaultTimeZone();
    // The offset in force at this very date, so daylight saving follows our zone data although ICU
    // sees only a fixed offset.
    const int offset = zone.secondsFromGMT(t);
    QString text;
    {
        std::lock_guard lock(m_mutex);
        Engine &e = engine();
        if (e.empty)
            return QString();
        // The zone is replaced only when the offset differs from the last call, for example
        // between a winter and a summer date. adoptTimeZone takes ownership of the new object, and
        // the offset goes from seconds to milliseconds.
        if (offset != e.lastOffset) {
            e.format->adoptTimeZone(new icu::SimpleTimeZone(offset * 1000, toUnicode(zone.name())));
            e.lastOffset = offset;
        }
        icu::UnicodeString out;
        e.format->format(toUDate(t), out);
        text = fromUnicode(out);
        if (!e.hasNameField)
            return text;
    }
    // The lock is released by now, as only the local text is touched. With "HH:mm z", ICU returns
    // "14:05" and U+E000, and the zone's abbreviation takes the place of that character.
    if (text.contains(QChar(kShortName)))
        text.replace(QChar(kShortName), zone.abbreviation(t));
    if (text.contains(QChar(kLongName)))
        text.replace(QChar(kLongName), zone.localizedName(t, QTimeZone::LongName, m_locale));
    if (text.contains(QChar(kIdentifier)))
        text.replace(QChar(kIdentifier), zone.name());
    return text;
}

std::optional<km::Date> KMDateFormatter::dateFromString(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    const km::TimeZone zone = m_zone ? *m_zone : cachedDefaultTimeZone();
    long year, month, day, hour, minute;
    double second;
    {
        std::lock_guard lock(m_mutex);
        Engine &e = engine();
        if (e.empty || !e.parser)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar cal(new icu::SimpleTimeZone(0, UNICODE_STRING_SIMPLE("UTC")),
                                   km::icu_support::icuLocale(m_locale), status);
        if (U_FAILURE(status))
            return std::nullopt;
        // Clearing removes the current time, so fields missing from the text take the epoch's
        // values: "09:30" read with "HH:mm" falls on 1 January 1970.
        cal.clear();
        // parse fills this calendar and not the parser's own, so leniency has to be set here too.
        cal.setLenient(m_lenient);
        const icu::UnicodeString input = toUnicode(text);
        icu::ParsePosition pos(0);
        e.parser->parse(input, cal, pos);
        if (pos.getErrorIndex() >= 0 || pos.getIndex() == 0)
            return std::nullopt;
        // Only blanks may follow the parsed part: "12:30 pm" read with "HH:mm" is refused because
        // "pm" is left over.
        if (!text.mid(pos.getIndex()).trimmed().isEmpty())
            return std::nullopt;
        // The text named its own zone, so ICU's instant is final and the formatter's zone is not
        // applied.
        if (e.hasZoneField) {
            const UDate ms = cal.getTime(status);
            if (U_FAILURE(status))
                return std::nullopt;
            return km::Date(ms / 1000.0 - km::Date::kUnixOffset);
        }
        year = cal.get(UCAL_EXTENDED_YEAR, status);
        // ICU counts months from 0, so January arrives as 0 and becomes 1.
        month = cal.get(UCAL_MONTH, status) + 1;
        day = cal.get(UCAL_DATE, status);
        hour = cal.get(UCAL_HOUR_OF_DAY, status);
        minute = cal.get(UCAL_MINUTE, status);
        second = cal.get(UCAL_SECOND, status) + cal.get(UCAL_MILLISECOND, status) / 1000.0;
        if (U_FAILURE(status))
            return std::nullopt;
    }
    // A text without a zone is a wall-clock reading in the formatter's zone.
    return km::Date(km::zonecal::timeFromComponents(zone, year, month, day, hour, minute, second));
}

namespace {
// The names get(symbols, &count) gives for the locale, from index `from` on.
template <class Get> QStringList symbolList(const QLocale &locale, int32_t from, Get &&get)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols s(km::icu_support::icuLocale(locale), status);
    int32_t count = 0;
    // The array belongs to s, so the names are copied out before s goes away.
    const icu::UnicodeString *items = get(s, count);
    QStringList r;
    for (int32_t i = from; i < count; ++i)
        r << fromUnicode(items[i]);
    return r;
}

QString amPmSymbol(const QLocale &locale, int32_t index, const QString &fallback)
{
    const QStringList both = symbolList(locale, 0, [](icu::DateFormatSymbols &s, int32_t &n) { return s.getAmPmStrings(n); });
    return index < both.size() ? both.at(index) : fallback;
}
} // namespace

QStringList KMDateFormatter::weekdaySymbols() const
{
    // ICU leaves index 0 of its weekday names empty because Sunday is 1. Starting at 1 gives seven
    // names with Sunday first.
    return symbolList(m_locale, 1, [](icu::DateFormatSymbols &s, int32_t &n) { return s.getWeekdays(n); });
}

QStringList KMDateFormatter::shortWeekdaySymbols() const
{
    return symbolList(m_locale, 1, [](icu::DateFormatSymbols &s, int32_t &n) { return s.getShortWeekdays(n); });
}

QStringList KMDateFormatter::veryShortWeekdaySymbols() const
{
    return symbolList(m_locale, 1, [](icu::DateFormatSymbols &s, int32_t &n) {
        // Narrow names may repeat, as T does for Tuesday and Thursday in English, so they cannot
        // identify a day.
        return s.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::NARROW);
    });
}

QStringList KMDateFormatter::monthSymbols() const
{
    return symbolList(m_locale, 0, [](icu::DateFormatSymbols &s, int32_t &n) { return s.getMonths(n); });
}

QStringList KMDateFormatter::shortMonthSymbols() const
{
    return symbolList(m_locale, 0, [](icu::DateFormatSymbols &s, int32_t &n) { return s.getShortMonths(n); });
}

QString KMDateFormatter::amSymbol() const { return amPmSymbol(m_locale, 0, QStringLiteral("AM")); }

QString KMDateFormatter::pmSymbol() const { return amPmSymbol(m_locale, 1, QStringLiteral("PM")); }
