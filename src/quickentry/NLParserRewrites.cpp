// NLParser: the text rewrites before tokenizing and the two restoring steps after the grammar.
// Fixed patterns are compiled once; swapExprForString keeps one compiled pattern per expression.
#include "quickentry/NLParser.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/text/Regex.h"

#include <QHash>
#include <cmath>
#include <memory>

using km::text::Regex;

namespace {

constexpr unsigned kCI = Regex::CaseInsensitive;

QString replaceSpan(const QString &text, qsizetype from, qsizetype to, const QString &with)
{
    return text.left(from) + with + text.mid(to);
}

// Start and length of a group. The start is negative when the group took no part in the match,
// which took() tests.
std::pair<qsizetype, qsizetype> group(const Regex::Match &m, int g)
{
    return m.groups.at(size_t(g));
}

bool took(const Regex::Match &m, int g) { return g <= m.groupCount() && group(m, g).first >= 0; }

// The components of "N unit" (minute, hour, day, week, month, year; fractions of hours and days as
// minutes); whether the result names a time of day.
km::DateComponents componentsFor(float n, const QString &unit, bool *withTime)
{
    // Only hours and days keep a fraction: 1.5 hours become 90 minutes and 1.5 days 2160 minutes,
    // which then name a time of day. The other units are cut to whole numbers, so 2.5 weeks count
    // as 2.
    const bool fraction = n != std::trunc(n);
    km::DateComponents c;
    *withTime = false;
    if (unit.startsWith(QLatin1String("mi"))) {
        c.minute = long(n);
        *withTime = true;
    } else if (unit.startsWith(QLatin1Char('h'))) {
        fraction ? void(c.minute = long(n * 60.0f)) : void(c.hour = long(n));
        *withTime = true;
    } else if (unit.startsWith(QLatin1Char('d'))) {
        if (fraction) {
            c.minute = long(n * 1440.0f);
            *withTime = true;
        } else {
            c.day = long(n);
        }
    } else if (unit.startsWith(QLatin1Char('w'))) {
        c.weekOfMonth = long(n);
    } else if (unit.startsWith(QLatin1String("mo"))) {
        c.month = long(n);
    } else if (unit.startsWith(QLatin1Char('y'))) {
        c.year = long(n);
    }
    return c;
}

} // namespace

// Puts markers in place of text in parentheses, or in square brackets when there are no
// parentheses, so the later rewrites do not touch it. An unclosed one runs to the end of the text.
// Working from the back keeps earlier positions valid and numbers the markers backwards: "a (x) b
// (y)" becomes "a __1__ b __0__".
void NLParser::swapIgnoreTextForMarker()
{
    static const Regex parens(QStringLiteral("\\([^)]*(\\)|$)"), kCI);
    static const Regex brackets(QStringLiteral("\\[[^]]*(\\]|$)"), kCI);
    m_ignoreTextDict = QVariantMap();
    std::vector<Regex::Match> found = parens.matches(m_text);
    if (found.empty())
        found = brackets.matches(m_text);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const QString marker = QStringLiteral("__%1__").arg(m_ignoreTextDict.size());
        m_ignoreTextDict.insert(marker, m_text.mid(it->location, it->length));
        m_text = replaceSpan(m_text, it->location, it->end(), marker);
    }
}

// Replaces one occurrence per call, the last whole word, because the leading group is greedy.
// "know" passes the quick test for "now" but fails at the word boundaries and stays.
void NLParser::swapExprForString(const QString &expression, const QString &replacement)
{
    struct Compiled {
        Regex quick;
        Regex full;
    };
    static QHash<QString, std::shared_ptr<Compiled>> compiled;
    std::shared_ptr<Compiled> &re = compiled[expression];
    if (!re)
        re.reset(new Compiled{Regex(expression, kCI),
                     Regex(QStringLiteral("(.*)(\\b%1\\b)(.*)").arg(expression), kCI | Regex::UnicodeWordBoundaries)});
    // The leading greedy group makes a failing search quadratic: look for the bare expression first.
    if (!re->quick.hasMatch(m_text))
        return;
    if (const auto m = re->full.firstMatch(m_text)) {
        const auto [at, len] = group(*m, 2);
        m_text = replaceSpan(m_text, at, at + len, replacement);
    }
}

void NLParser::swapCommonDates()
{
    // One reading of the clock serves the relative dates below, so they agree even when midnight
    // passes during the call.
    const km::Date now = km::Date::now();
    const km::Date tomorrow(timeByAddingDays(1, now.seconds()));
    swapExprForString(QStringLiteral("now"), sharedDateTimeFormatter().stringFromDate(now));
    swapExprForString(QStringLiteral("midnight"), QStringLiteral("12AM"));
    swapExprForString(QStringLiteral("noon"), QStringLiteral("12PM"));
    swapExprForString(QStringLiteral("today"), sharedDateFormatter().stringFromDate(now));
    swapExprForString(QStringLiteral("tomorrow"), sharedDateFormatter().stringFromDate(tomorrow));

    // Group 3 is the day as typed, with a trailing dot if there is one. A space must come before
    // it, so a day that opens the text is not expanded. The last group takes what follows, so a
    // second day on the same line stays as typed.
    static const Regex weekday(
        QStringLiteral("(.*? +)(last +|this +|next +)?(mo(n(day)?)?\\.?|tu(e(s(day)?)?)?\\.?|we(d(nesday)?)?\\.?|"
                       "th(u(r(s(day)?)?)?)?\\.?|fr(i(day)?)?\\.?|sa(t(urday)?)?\\.?)([ ,]|$)(.*)"),
        kCI);
    // What any match holds, without the leading lazy group that makes a failing search quadratic.
    static const Regex weekdayWord(
        QStringLiteral(" +(last +|this +|next +)?(mo(n(day)?)?\\.?|tu(e(s(day)?)?)?\\.?|we(d(nesday)?)?\\.?|"
                       "th(u(r(s(day)?)?)?)?\\.?|fr(i(day)?)?\\.?|sa(t(urday)?)?\\.?)([ ,]|$)"),
        kCI);
    const std::vector<Regex::Match> days =
        weekdayWord.hasMatch(m_text) ? weekday.matches(m_text) : std::vector<Regex::Match>();
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        const auto [dayAt, dayLen] = group(*it, 3);
        const QString typed = m_text.mid(dayAt, dayLen);
        const QString full = weekdayForAbbreviation(typed);
        if (took(*it, 2)) {
            const auto [nextAt, nextLen] = group(*it, 2);
            m_text = replaceSpan(m_text, nextAt, dayAt + dayLen, m_text.mid(nextAt, nextLen) + full);
        } else {
            const QString lower = typed.toLower();
            // Without "last", "this" or "next" in front, "we" and "wed" stay as typed: the "we" of
            // "can we meet" is no Wednesday.
            if (lower != QLatin1String("sun") && lower != QLatin1String("we") && lower != QLatin1String("wed"))
                m_text = replaceSpan(m_text, dayAt, dayAt + dayLen, full);
        }
    }

    static const Regex offset(
        QStringLiteral("( +in +)([^ ]+)( *)((min(ute)?|hr|hour|day|wk|week|mo(nth)?|yr|year)s?\\.?)"), kCI);
    // This has to run before swapInLocation(), which turns " in " into " at ". A count that cannot
    // be read, or is not positive, leaves the phrase as typed.
    if (const auto m = offset.firstMatch(m_text)) {
        const float n = durationCountFromText(m->captured(m_text, 2)).value_or(0.0f);
        if (n > 0.0f) {
            bool withTime = false;
            const km::DateComponents c = componentsFor(n, m->captured(m_text, 4).toLower(), &withTime);
            const km::Calendar calendar(cachedDefaultTimeZone());
            if (const auto t = calendar.dateByAddingComponents(c, now.seconds())) {
                // Minutes, hours and fractional days are written with a time, whole days and
                // longer units as a date alone, so "in 3 days" brings no clock time into the text.
                const KMDateFormatter &f = withTime ? sharedDateTimeFormatter() : sharedDateFormatter();
                m_text = replaceSpan(m_text, m->location, m->end(),
                                     QLatin1Char(' ') + f.stringFromDate(km::Date(*t)));
            }
        }
    }
}

void NLParser::fix24HourTimes()
{
    // At least three digits are needed: "Meet at 1430hrs" becomes "Meet at 14:30 ", while "24
    // hours" is left alone.
    static const Regex hours(QStringLiteral("( +at +)?([0-9]{1,2})(:)?([0-9]{2} ?)(hr|hour)(s)?"), kCI);
    m_text = hours.replaceAll(m_text, QStringLiteral(" at $2:$4 "));
}

// Adds m_amPmAffinity to one bare hour, either after "at" at the end of the text or at the start
// of a range: with "pm", "Meet 3-5" becomes "Meet 3 pm-5". When the first case applies, the range
// is not tried.
void NLParser::swapNumbersForTimes()
{
    static const Regex atEnd(
        QStringLiteral("(at)( +)(one|two|three|four|five|six|seven|eight|nine|1|2|3|4|5|6|7|8|9|10|11|12)(\\W*)$"), kCI);
    static const Regex beforeRange(
        QStringLiteral("(^|( +))([^ ]+)( +)(one|two|three|four|five|six|seven|eight|nine|1|2|3|4|5|6|7|8|9|10|11|12)"
                       "((( *)-( *))|( +)(to|thru|through)( +))([0-9])"),
        kCI);
    const auto withAffinity = [this](const QString &number) {
        return QStringLiteral("%1 %2").arg(int(floatFromText(number))).arg(m_amPmAffinity);
    };
    if (const auto m = atEnd.firstMatch(m_text)) {
        const auto [at, len] = group(*m, 3);
        m_text = replaceSpan(m_text, at, at + len, withAffinity(m_text.mid(at, len)));
        return;
    }
    if (const auto m = beforeRange.firstMatch(m_text)) {
        // After a month name the numbers are days, as in "May 3-5", and get no am or pm.
        if (monthNameForString(m->captured(m_text, 3)).isEmpty()) {
            const auto [at, len] = group(*m, 5);
            m_text = replaceSpan(m_text, at, at + len, withAffinity(m_text.mid(at, len)));
        }
    }
}

// The space before the sign is required, so an e-mail address stays whole.
void NLParser::swapAtSign() { m_text.replace(QStringLiteral(" @"), QStringLiteral(" at ")); }

void NLParser::swapInLocation() { m_text.replace(QStringLiteral(" in "), QStringLiteral(" at ")); }

// Pads the number after the slash: "Pay 3/5" becomes "Pay 3/05". The greedy start picks the last
// such date, and "3/15" does not match because a second digit follows.
void NLParser::swapSingleDigitDates()
{
    static const Regex single(QStringLiteral("(.* [1-9]/)([1-9])(\\D|$)(.*)"));
    static const Regex quick(QStringLiteral(" [1-9]/[1-9](\\D|$)"));
    if (!quick.hasMatch(m_text))
        return;
    if (const auto m = single.firstMatch(m_text))
        m_text.insert(group(*m, 2).first, QLatin1Char('0'));
}

void NLParser::obfuscateMeals()
{
    static const Regex meals(QStringLiteral("\\b(breakfast|lunch|dinner)\\b"), kCI);
    m_text = meals.replaceAll(m_text, QStringLiteral("_$1"));
}

// Restores every marked meal in the value but returns only the first, in lower case;
// finishDescriptionAndLocation() chooses the meal flag by its first letter. An empty result means
// no marked meal was found.
QString NLParser::unobfuscateMealsForKey(const QString &key)
{
    static const Regex marked(QStringLiteral("(_)(breakfast|lunch|dinner)"), kCI);
    if (!m_parsedObjects)
        return QString();
    const QString value = m_parsedObjects->value(key).toString();
    if (value.isEmpty())
        return QString();
    const auto m = marked.firstMatch(value);
    if (!m)
        return QString();
    m_parsedObjects->insert(key, marked.replaceAll(value, QStringLiteral("$2")));
    return m->captured(value, 2).toLower();
}

void NLParser::replaceIgnoreTextAndRemoveMarkersForKeys(const QStringList &keys)
{
    static const Regex markers(QStringLiteral("__[0-9]+__"), kCI);
    if (!m_parsedObjects)
        return;
    for (const QString &key : keys) {
        QString value = m_parsedObjects->value(key).toString();
        if (value.isEmpty())
            continue;
        const std::vector<Regex::Match> found = markers.matches(value);
        // The matches were found before the first replacement, so going from the back keeps their
        // positions valid. A marker without an entry in m_ignoreTextDict stays as it is.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            const QString original = m_ignoreTextDict.value(value.mid(it->location, it->length)).toString();
            if (!original.isEmpty())
                value = replaceSpan(value, it->location, it->end(), original);
        }
        m_parsedObjects->insert(key, value);
    }
}
