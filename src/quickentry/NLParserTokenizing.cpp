// NLParser: the date, duration and expression tokenizers, the preferred-date rule, the word tables
// and the shared date formatters.
#include "quickentry/NLParser.h"

#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/text/DateDetector.h"
#include "foundation/text/Regex.h"
#include "platform/base/Log.h"

#include <QStringList>
#include <array>
#include <cmath>

using km::text::Regex;

namespace {

// Tokens show the typed text.
bool loggingIsOn() { return NLParser::typedTextIsLogged(); }

// The half-open span from..to is stored as a location and a length, so 5..9 becomes location 5,
// length 4. Type 0 marks text that is still unclassified, which is what lets a later pass search
// it again. The token keeps the complete string, not a slice, so the ranges of tokens cut from one
// string stay comparable.
NLTokenPtr plainToken(const QString &string, qsizetype from, qsizetype to)
{
    return NLToken::tokenWithStringRangeType(string, NLRange{std::uint64_t(from), std::uint64_t(to - from)}, 0);
}

// The token's range, clipped to its text.
std::pair<qsizetype, qsizetype> spanOf(const NLToken &token)
{
    // Both ends are clipped separately: in a text of 10 characters, location 8 with length 5 gives
    // 8..10, and location 12 with length 3 gives the empty span 10..10.
    const auto size = std::uint64_t(token.string().size());
    const std::uint64_t from = std::min(token.range().location, size);
    const std::uint64_t to = std::min(token.range().location + token.range().length, size);
    return {qsizetype(from), qsizetype(to)};
}

// One calendar day on with the wall-clock time kept. dateByAddingDays adds 24 hours and corrects
// only a wrong day, so on the night the clocks go forward "9am" would become 10:00.
km::Date nextDaySameTime(km::Date date)
{
    // The calendar may answer nothing; only then is the 24-hour step used.
    if (const auto next = tornel_currentCalendarCache().dateByAddingUnit(km::CalendarUnitDay, 1, date.seconds()))
        return km::Date(*next);
    return km::dateByAddingDays(date, 1);
}

} // namespace

// Builds a new list in the old order. Tokens that already have a type pass through untouched, and
// each type 0 token is cut into the plain text before a match, the tokens for the match and the
// plain text after it. A match with both a date and a duration makes two tokens over the same
// range, the date first.
void NLParser::tokenizeDateTimeUsingTokenTypeDurationTokenType(int dateTimeType, int durationType)
{
    assertMainThread();
    const km::text::DateDetector detector;
    // Read once, so that every match in this pass is compared with the same moment.
    const km::Date now = km::Date::now();
    QList<NLTokenPtr> list;
    for (const NLTokenPtr &token : std::as_const(m_tokenList)) {
        if (token->type() != 0) {
            list << token;
            continue;
        }
        const QString &whole = token->string();
        const auto [from, to] = spanOf(*token);
        const std::vector<km::text::DateMatch> found = detector.matches(whole, from, to - from);
        if (found.empty()) {
            list << token;
            continue;
        }
        qsizetype position = from;
        for (const km::text::DateMatch &m : found) {
            const NLRange range{std::uint64_t(m.location), std::uint64_t(m.length)};
            // The preferred day has to be applied before the test against now below, because that
            // test must see the date that will really be stored. A match without a date stays
            // without one and makes no date token.
            const std::optional<km::Date> date = preferredDateForStringAndDate(whole.mid(m.location, m.length), m.date);
            if (m.location > position)
                list << plainToken(whole, position, m.location);
            if (date) {
                NLTokenPtr dt = NLToken::tokenWithStringRangeTypeValue(whole, range, dateTimeType, QVariant::fromValue(*date));
                // A match counts as a bare time when it is at most 8 characters long and has a
                // time, which just fits "12:30 pm".
                const bool timeOnly = m.length <= 8 && dt->hasTime();
                // At 15:00, "9am" found as 09:00 today is already past, so it becomes 09:00
                // tomorrow. Longer matches keep their date even when it is past.
                if (timeOnly && *date < now)
                    dt->setValue(QVariant::fromValue(nextDaySameTime(*date)));
                if (loggingIsOn())
                    KM_LOG_VERBOSE(QStringLiteral("[NLParser tokenizeDateTimeUsingTokenType:]  Adding token to array: %1 "
                                               "(isTimeOnly: %2)")
                                    .arg(dt->description())
                                    .arg(timeOnly ? 1 : 0));
                list << dt;
            }
            // Zero stands for no duration. This test does not depend on the date, so a match can
            // give a duration token alone.
            if (m.duration != 0) {
                km::DateComponents components;
                // The whole length goes into the seconds field and is not split into hours and
                // minutes: 5400.0 is stored as 5400 seconds. Any fraction of a second is dropped.
                components.second = long(std::trunc(m.duration));
                NLTokenPtr du =
                    NLToken::tokenWithStringRangeTypeValue(whole, range, durationType, QVariant::fromValue(components));
                if (loggingIsOn())
                    KM_LOG_VERBOSE(QStringLiteral("[NLParser tokenizeDateTimeUsingTokenType:]  Adding token to array: %1")
                                    .arg(du->description()));
                list << du;
            }
            position = m.location + m.length;
        }
        // The rest stays type 0, so the passes that follow can still find something in it.
        if (position < to)
            list << plainToken(whole, position, to);
    }
    // Replaced only after the loop, which is still iterating over the old list.
    m_tokenList = list;
}

// Turns the first " for <count> <unit>" in the unclassified text into a duration token. At most
// one is made per call; once it is found, the remaining tokens are copied as they are.
void NLParser::tokenizeDurationUsingTokenType(int durationType)
{
    assertMainThread();
    // Group 2 is the count and group 4 the unit. At least one space must stand before "for", and
    // that space belongs to the match, so the plain text before it ends without it. The space
    // between count and unit is optional: for "30min" the count first takes everything, then gives
    // characters back until "30" and "min" fit.
    static const Regex phrase(
        QStringLiteral("( +for +)([^ ]+)( *)((min(ute)?|hr|hour|day|wk|week|mo(nth)?|yr|year)s?\\.?)"),
        Regex::CaseInsensitive);
    QList<NLTokenPtr> list;
    bool found = false;
    for (const NLTokenPtr &token : std::as_const(m_tokenList)) {
        if (found || token->type() != 0) {
            list << token;
            continue;
        }
        const QString &whole = token->string();
        const auto [from, to] = spanOf(*token);
        const std::optional<Regex::Match> m = phrase.firstMatch(whole, from, to - from);
        if (!m) {
            list << token;
            continue;
        }
        // A count beyond the limit leaves the text unclassified, and the search goes on in the
        // next token because "found" is still false.
        const std::optional<float> count = durationCountFromText(m->captured(whole, 2));
        if (!count) {
            list << token;
            continue;
        }
        const float n = *count;
        // Hours and days with a fraction are converted to minutes, since the components hold whole
        // numbers: "1.5 hours" gives 90 minutes and "0.5 days" gives 720, while "2 hours" stays 2
        // hours.
        const bool fraction = n != std::trunc(n);
        // The pattern ignores case but the prefix tests below do not, hence the lower case.
        // Minutes and months both begin with "m" and need two letters to tell them apart; for the
        // other units the first letter is enough, so "hr" and "hour" take the same branch.
        const QString unit = m->captured(whole, 4).toLower();
        km::DateComponents components;
        if (unit.startsWith(QLatin1String("mi")))
            components.minute = long(n);
        else if (unit.startsWith(QLatin1Char('h')))
            fraction ? void(components.minute = long(n * 60.0f)) : void(components.hour = long(n));
        else if (unit.startsWith(QLatin1Char('d')))
            fraction ? void(components.minute = long(n * 1440.0f)) : void(components.day = long(n));
        else if (unit.startsWith(QLatin1Char('w')))
            components.weekOfMonth = long(n);
        else if (unit.startsWith(QLatin1String("mo")))
            components.month = long(n);
        else if (unit.startsWith(QLatin1Char('y')))
            components.year = long(n);
        if (m->location > from)
            list << plainToken(whole, from, m->location);
        NLTokenPtr du = NLToken::tokenWithStringRangeTypeValue(
            whole, NLRange{std::uint64_t(m->location), std::uint64_t(m->length)}, durationType,
            QVariant::fromValue(components));
        if (loggingIsOn())
            KM_LOG_VERBOSE(QStringLiteral("[NLParser tokenizeDurationUsingTokenType:]  Adding token to array: %1")
                            .arg(du->description()));
        list << du;
        if (m->end() < to)
            list << plainToken(whole, m->end(), to);
        found = true;
    }
    m_tokenList = list;
}

// Gives the type to each piece of unclassified text that fits the pattern, ignoring case. With
// stopAfterFirstMatch the limit holds for the complete list, not for each token: the first match
// ends the inner loop, and "matched" makes the outer loop copy the rest.
void NLParser::tokenizeExprUsingTokenTypeWithPatternStopAfterFirstMatch(int type, const QString &pattern,
                                                                       bool stopAfterFirstMatch)
{
    assertMainThread();
    const Regex expression(pattern, Regex::CaseInsensitive);
    QList<NLTokenPtr> list;
    bool matched = false;
    for (const NLTokenPtr &token : std::as_const(m_tokenList)) {
        if (token->type() != 0 || (stopAfterFirstMatch && matched)) {
            list << token;
            continue;
        }
        const QString &whole = token->string();
        const auto [from, to] = spanOf(*token);
        std::vector<Regex::Match> found = expression.matches(whole, from, to - from);
        // An empty match would make an empty token.
        std::erase_if(found, [](const Regex::Match &m) { return m.length == 0; });
        // Tested after the empty matches are removed, so a token with nothing but empty matches is
        // kept whole.
        if (found.empty()) {
            list << token;
            continue;
        }
        qsizetype position = from;
        for (const Regex::Match &m : found) {
            if (m.location > position)
                list << plainToken(whole, position, m.location);
            NLTokenPtr k = NLToken::tokenWithStringRangeType(
                whole, NLRange{std::uint64_t(m.location), std::uint64_t(m.length)}, type);
            if (loggingIsOn())
                KM_LOG_VERBOSE(QStringLiteral("[NLParser tokenizeExprUsingTokenType:]  Adding token to array: %1")
                                .arg(k->description()));
            list << k;
            position = m.end();
            if (stopAfterFirstMatch)
                break;
        }
        // After an early break this also holds whatever later matches covered; it stays plain text
        // for the next pass.
        if (position < to)
            list << plainToken(whole, position, to);
        matched = true;
    }
    m_tokenList = list;
}

// Moves a time typed without a day onto the preferred day. With 5 May preferred, "9am" becomes
// 09:00 on 5 May, whereas "Friday 9am" keeps the date found because the text itself names a day.
// Without a preferred date, or without a found date, the argument comes back unchanged.
std::optional<km::Date> NLParser::preferredDateForStringAndDate(const QString &matchedText,
                                                                const std::optional<km::Date> &date) const
{
    if (!m_preferredDate || !date)
        return date;
    // Built once per process from the month names of the current locale.
    static const Regex dayNames([] {
        const KMDateFormatter formatter;
        const QStringList months = formatter.shortMonthSymbols() + formatter.monthSymbols();
        // The numeric forms need three parts, as in "5/12/2026". "[a-z]day" catches the full
        // weekday names and "today" through the letter before "day".
        return QStringLiteral("[0-9]{1,4}-[0-9]{1,2}-[0-9]{1,4}|[0-9]{1,4}/[0-9]{1,2}/[0-9]{1,4}|%1|[a-z]day")
            .arg(months.join(QLatin1Char('|')));
    }(), Regex::CaseInsensitive);
    if (dayNames.isValid()) {
        if (dayNames.hasMatch(matchedText))
            return date;
    } else {
        // If the pattern cannot be compiled, the error is logged and the text is treated as naming
        // no day, so the preferred day is used.
        KM_LOG_ERROR(QStringLiteral("NLP: preferredDateForString error: %1").arg(dayNames.errorString()));
    }
    return km::dateUsingTimeFrom(*m_preferredDate, *date);
}

// --- Word tables ---

std::int32_t NLParser::digitFromWord(const QString &word)
{
    // The position gives the value: "three" is at index 2 and returns 3. Since no entry has the
    // value 0, 0 tells the caller that the word is not in the table.
    static const std::array<QLatin1String, 9> digits{
        QLatin1String("one"), QLatin1String("two"),   QLatin1String("three"), QLatin1String("four"), QLatin1String("five"),
        QLatin1String("six"), QLatin1String("seven"), QLatin1String("eight"), QLatin1String("nine")};
    const QString lower = word.toLower();
    for (size_t i = 0; i < digits.size(); ++i)
        if (lower == digits[i])
            return std::int32_t(i + 1);
    return 0;
}

std::optional<float> NLParser::durationCountFromText(const QString &text)
{
    // The limit also protects the caller, which multiplies the count by up to 1440 and casts it to
    // long; casting a float that does not fit the integer type is undefined.
    const float n = floatFromText(text);
    if (!std::isfinite(n) || std::fabs(n) > kMaximumDurationCount)
        return std::nullopt;
    return n;
}

// Gives a positive number, or else the value of a digit word, or else 0. "2x" gives 2 because text
// after the number is ignored, "two" gives 2 through the word table, and "-3" gives 0.
float NLParser::floatFromText(const QString &text)
{
    // The leading number, as a string's float value reads it: white space, a sign, digits, a
    // fraction and an exponent.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // Moves k past a run of digits and tells whether there was one.
    auto digitsAt = [&](qsizetype &k) {
        const qsizetype s = k;
        while (k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'))
            ++k;
        return k > s;
    };
    bool any = digitsAt(i);
    if (i < n && text.at(i) == QLatin1Char('.')) {
        qsizetype k = i + 1;
        // A point counts with digits on at least one side, so ".5" and "5." are taken and "." is
        // not. digitsAt must stand first: with "any" in front, the short circuit would skip it for
        // "1.25" and the fraction would never be read.
        if (digitsAt(k) || any) {
            any = true;
            i = k;
        }
    }
    float value = 0.0f;
    if (any) {
        // The exponent is tried on a copy, and the position moves only if digits follow. "1e2" is
        // read as 100, but in "2each" the number ends before the "e".
        qsizetype k = i;
        if (k < n && (text.at(k) == QLatin1Char('e') || text.at(k) == QLatin1Char('E'))) {
            ++k;
            if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
                ++k;
            if (digitsAt(k))
                i = k;
        }
        // Only the scanned part is converted, because toFloat fails on a string with other text
        // after the number.
        value = text.mid(start, i - start).toFloat();
    }
    // A number too large for a float, such as "1e99", fails this test, goes to the word table and
    // ends as 0.
    if (value > 0.0f && std::isfinite(value))
        return value;
    return float(digitFromWord(text));
}

namespace {

// Returns the name at the index of the first prefix that fits, ignoring case, or a null string if
// none does. Only the prefix is compared, so "Tue" and "Tues" both give "tuesday". Both arrays
// need at least count entries.
QString byPrefix(const QString &s, const char *const *prefixes, const char *const *names, size_t count)
{
    const QString lower = s.toLower();
    for (size_t i = 0; i < count; ++i)
        if (lower.startsWith(QLatin1String(prefixes[i])))
            return QString::fromLatin1(names[i]);
    return QString();
}

// Each prefix belongs to the name at the same index, so the paired tables must keep the same
// order. Two letters separate all weekdays; months need three, as "jun" and "jul" show.
const char *const kWeekdayPrefixes[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
const char *const kWeekdayNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char *const kMonthPrefixes[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
const char *const kMonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

} // namespace

QString NLParser::weekdayForAbbreviation(const QString &s) { return byPrefix(s, kWeekdayPrefixes, kWeekdayNames, 7); }
QString NLParser::weekdayForString(const QString &s) { return weekdayForAbbreviation(s); }
QString NLParser::monthNameForAbbreviation(const QString &s) { return byPrefix(s, kMonthPrefixes, kMonthNames, 12); }
QString NLParser::monthNameForString(const QString &s) { return monthNameForAbbreviation(s); }

QString NLParser::thisDayName()
{
    KMDateFormatter formatter;
    // The C locale gives English day names whatever the user's language, which the "Sat" and "Sun"
    // tests below depend on.
    formatter.setLocale(QLocale::c());
    formatter.setDateFormat(QStringLiteral("EEEE"));
    return formatter.stringFromDate(km::Date::now());
}

namespace {
bool isWeekendName(const QString &day)
{
    return day.startsWith(QLatin1String("Sat")) || day.startsWith(QLatin1String("Sun"));
}
} // namespace

// On a Saturday or Sunday this gives "next Monday ", on other days "today ". The space at the end
// is part of the result.
QString NLParser::nextWeekday()
{
    return isWeekendName(thisDayName()) ? QStringLiteral("next Monday ") : QStringLiteral("today ");
}

QString NLParser::nextWeekendDay()
{
    return isWeekendName(thisDayName()) ? QStringLiteral("today ") : QStringLiteral("next Saturday ");
}

namespace {
KMDateFormatter posixFormatter(const QString &pattern)
{
    // The fixed locale keeps month names and AM/PM the same for every user.
    KMDateFormatter f;
    f.setLocale(QLocale::c());
    f.setDateFormat(pattern);
    return f;
}
} // namespace

const KMDateFormatter &NLParser::sharedDateFormatter()
{
    static const KMDateFormatter formatter = posixFormatter(QStringLiteral("MMM dd, yyyy"));
    return formatter;
}

const KMDateFormatter &NLParser::sharedDateTimeFormatter()
{
    // Built on the first call and then shared. The pattern uses the 12-hour clock, so 14:05 is
    // written as 02:05PM.
    static const KMDateFormatter formatter = posixFormatter(QStringLiteral("MMM dd, yyyy hh:mma"));
    return formatter;
}
