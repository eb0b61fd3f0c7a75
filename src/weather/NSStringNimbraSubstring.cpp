/*
 * Converts between text, doubles and integers so that odd input gives a defined result and no
 * error: text without a number and NaN give 0, and integers out of range are clamped. The
 * functions share no state.
 */
#include "weather/NSStringNimbraSubstring.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

bool nimbra_contains(const QString &text, const QString &part)
{
    // QString::contains finds an empty part in any text, hence the separate test.
    return !part.isEmpty() && text.contains(part, Qt::CaseSensitive);
}

double nimbra_leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    std::string number;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        if (text.at(i) == QLatin1Char('-'))
            number.push_back('-');
        // A plus sign is skipped but not copied, because std::from_chars does not accept one.
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };
    bool digits = false;
    while (isDigit(i)) {
        number.push_back(char(text.at(i++).unicode()));
        digits = true;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        number.push_back('.');
        ++i;
        while (isDigit(i)) {
            number.push_back(char(text.at(i++).unicode()));
            digits = true;
        }
    }
    // Texts such as "-", "." and "abc" end here.
    if (!digits)
        return 0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // The exponent is read ahead and added only if a digit follows the marker, so "12e" and
        // "12em" still give 12.
        qsizetype k = i + 1;
        std::string exponent = "e";
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
            exponent.push_back(char(text.at(k++).unicode()));
        if (isDigit(k)) {
            while (isDigit(k))
                exponent.push_back(char(text.at(k++).unicode()));
            number += exponent;
        }
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves value untouched when out of range, so the result comes from the text:
    // "1e400" gives infinity, "-1e400" minus infinity and "1e-400" 0. The marker was copied as a
    // small e, so "E-" is found too.
    if (result.ec == std::errc::result_out_of_range)
        return number.find("e-") != std::string::npos ? 0.0 : (number.front() == '-' ? -HUGE_VAL : HUGE_VAL);
    return result.ec == std::errc() ? value : 0.0;
}

QString nimbra_format(const char *format, double value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0)
        return QString();
    // snprintf returns the length the full text would have had, so a longer one is cut to the 511
    // characters that fit.
    return QString::fromUtf8(buffer, std::min<int>(n, int(sizeof buffer) - 1));
}

QString nimbra_standardText(double value)
{
    return nimbra_format("%.16g", value);
}

qint64 nimbra_int64(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // As a double this constant is 2^63, one more than the largest qint64, so equality must clamp
    // too.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

qint32 nimbra_int32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}
