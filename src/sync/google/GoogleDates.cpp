/*
 * Converts between date texts and km::Date, which counts seconds from 2001-01-01 UTC. Readers pick
 * out the fields, check their ranges and only then do the day arithmetic, because the helpers
 * beneath do no checking of their own. Writers go the other way: the instant becomes whole
 * milliseconds or seconds, is shifted by a zone offset where one applies, and is split by
 * fieldsOf. Calendar math is done on integer day counts, so it depends on neither the locale nor
 * the local zone.
 */
#include "sync/google/GoogleDates.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace km::google {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month lengths before it regular.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Subtracting 399 first makes the division round down for
    // negative years: -1 gives era -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of a year that starts on 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2001-01-01: 5 * 146097 + 306
    // - 719468 = 11323.
    return era * 146097 + qint64(doe) - 719468;
}

// Inverse of daysFromCivil: 11323 becomes 730791, era 5, day 306 of the era, and comes out as
// 2001-01-01.
CivilDate civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days so that 365 divides evenly into years. The era's last day, 146096,
    // gives 145999 / 365 = 399; without the final term it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return {int(y + (m <= 2)), int(m), int(d)};
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The month is tested before daysInMonth, which uses it as an index into its table.
bool validCivil(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

constexpr qint64 kDays2001 = 11323; // daysFromCivil(2001, 1, 1)

// Expects fields already checked by the caller; the result is the time as if the fields were UTC.
double secondsSince2001(int y, int mo, int d, int h, int mi, int s) { return double(daysFromCivil(y, unsigned(mo), unsigned(d)) - kDays2001) * 86400.0 + h * 3600 + mi * 60 + s; }

int monthFromName(const QByteArray &name)
{
    static const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == names[i])
            return i + 1;
    // Zero marks an unknown name; the comparison is case-sensitive.
    return 0;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Wall-clock fields of a whole number of milliseconds since 2001.
struct Fields {
    CivilDate date;
    int hour, minute, second, millisecond;
};

Fields fieldsOf(qint64 ms)
{
    const qint64 msPerDay = 86400000;
    // Rounds down for times before 2001 as well, so the rest is never negative: -1 ms is day -1
    // with 86399999 ms left, that is 2000-12-31 23:59:59.999.
    qint64 days = ms >= 0 ? ms / msPerDay : -((-ms + msPerDay - 1) / msPerDay);
    qint64 rest = ms - days * msPerDay;
    Fields f;
    f.date = civilFromDays(days + kDays2001);
    f.hour = int(rest / 3600000);
    rest %= 3600000;
    f.minute = int(rest / 60000);
    rest %= 60000;
    f.second = int(rest / 1000);
    f.millisecond = int(rest % 1000);
    return f;
}

// Rounding comes before the split into fields, so 59.9996 seconds carries into the next minute
// instead of printing 1000 milliseconds.
qint64 roundedMilliseconds(double seconds) { return qint64(std::llround(seconds * 1000.0)); }

QString formatFields(const Fields &f)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(f.date.year, 4, 10, QLatin1Char('0'))
        .arg(twoDigits(f.date.month), twoDigits(f.date.day), twoDigits(f.hour), twoDigits(f.minute), twoDigits(f.second))
        .arg(f.millisecond, 3, 10, QLatin1Char('0'));
}

int offsetSeconds(km::Date date, const QTimeZone &zone)
{
    // Rounding down keeps a fractional time before 1970 in its own second, where a plain cast
    // would move it to the next.
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.unixTime())), Qt::UTC));
}

} // namespace

std::optional<km::Date> dateFromRFC3339(const QString &text)
{
    // YYYY-MM-DDThh:mm:ss[.f{1,12}](Z|+hh:mm|-hh:mm), T and Z in either case, ASCII digits; a
    // final line feed is let through (as '$' of a pattern would).
    QStringView v(text);
    if (v.endsWith(u'\n'))
        v.chop(1);
    // Reads exactly count ASCII digits; text that is too short fails here before any character is
    // touched, and out is written only on success.
    const auto digits = [&v](qsizetype at, int count, int *out) {
        if (at + count > v.size())
            return false;
        int n = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = v[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            n = n * 10 + (c - u'0');
        }
        *out = n;
        return true;
    };
    const auto at = [&v](qsizetype i, char16_t c) { return i < v.size() && v[i].unicode() == c; };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(0, 4, &y) || !at(4, u'-') || !digits(5, 2, &mo) || !at(7, u'-') || !digits(8, 2, &d) ||
        !(at(10, u'T') || at(10, u't')) || !digits(11, 2, &h) || !at(13, u':') || !digits(14, 2, &mi) ||
        !at(16, u':') || !digits(17, 2, &s))
        return std::nullopt;
    qsizetype i = 19;
    QStringView fraction;
    if (at(i, u'.')) {
        qsizetype end = i + 1;
        // Stops after 12 digits. A thirteenth is then found where the zone should start, so the
        // whole text is refused rather than cut.
        while (end < v.size() && end - i - 1 < 12 && v[end].unicode() >= u'0' && v[end].unicode() <= u'9')
            ++end;
        if (end == i + 1)
            return std::nullopt;
        fraction = v.sliced(i, end - i);
        i = end;
    }
    int offset = 0;
    if (at(i, u'Z') || at(i, u'z')) {
        // Nothing may follow the zone; the numeric form below makes the same demand with i + 6.
        if (i + 1 != v.size())
            return std::nullopt;
    } else if (at(i, u'+') || at(i, u'-')) {
        int oh = 0, om = 0;
        if (!digits(i + 1, 2, &oh) || !at(i + 3, u':') || !digits(i + 4, 2, &om) || i + 6 != v.size())
            return std::nullopt;
        if (oh > 23 || om > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" is -(18000 + 1800) = -19800
        // seconds.
        offset = (oh * 3600 + om * 60) * (at(i, u'-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Second 60 is let in for leap seconds and counted as 59 below, since the day arithmetic has
    // no place for it.
    if (!validCivil(y, mo, d) || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    double t = secondsSince2001(y, mo, d, h, mi, std::min(s, 59));
    if (!fraction.isEmpty()) {
        // ".125" reads as 0.125: at most 12 digits over their power of ten, both exact doubles,
        // so the quotient is the fraction's nearest double (as a decimal conversion gives it).
        qint64 numerator = 0;
        double scale = 1;
        for (const QChar c : fraction.sliced(1)) {
            numerator = numerator * 10 + (c.unicode() - u'0');
            scale *= 10;
        }
        t += double(numerator) / scale;
    }
    // The fields are wall time, so the offset comes off to reach UTC: 10:30 at +01:00 is 09:30.
    return km::Date(t - offset);
}

std::optional<CivilDate> dateOnlyFromRFC3339(const QString &text)
{
    static const QRegularExpression rule(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = rule.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    CivilDate c{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    // The pattern checks only the shape; "2026-02-30" matches it and is refused here.
    if (!validCivil(c.year, c.month, c.day))
        return std::nullopt;
    return c;
}

QString rfc3339UTC(km::Date date) { return formatFields(fieldsOf(roundedMilliseconds(date.seconds()))) + u'Z'; }

QString rfc3339InZone(km::Date date, const QTimeZone &zone)
{
    const int offset = offsetSeconds(date, zone);
    // Shifting the instant by the offset lets the UTC split produce the zone's wall time.
    const qint64 ms = roundedMilliseconds(date.seconds()) + qint64(offset) * 1000;
    // The sign is written apart from the size, since -1800 / 3600 is 0 and would lose it; -1800
    // must print as "-00:30".
    const int a = std::abs(offset);
    return formatFields(fieldsOf(ms)) + (offset < 0 ? u'-' : u'+') + twoDigits(a / 3600) + u':' + twoDigits((a % 3600) / 60);
}

QString rfc3339DateOnly(const CivilDate &d)
{
    return QStringLiteral("%1-%2-%3").arg(d.year, 4, 10, QLatin1Char('0')).arg(twoDigits(d.month), twoDigits(d.day));
}

QString rfc3339DateOnly(km::Date date, const QTimeZone &zone)
{
    // Rounds down, unlike the time formats: 23:59:59.9996 must stay on its day and not become the
    // next one.
    const qint64 ms = qint64(std::floor(date.seconds() * 1000.0)) + qint64(offsetSeconds(date, zone)) * 1000;
    return rfc3339DateOnly(fieldsOf(ms).date);
}

// The weekday must be a known name but is not compared with the date.
std::optional<km::Date> httpDate(const QByteArray &raw)
{
    const QString text = QString::fromLatin1(raw.trimmed());
    static const QRegularExpression imf(
        QStringLiteral("^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) ([A-Z][a-z]{2}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression rfc850(QStringLiteral(
        "^(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\\d{2})-([A-Z][a-z]{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression asctime(
        QStringLiteral("^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) ([A-Z][a-z]{2}) ([ \\d]\\d) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (const auto m = imf.match(text); m.hasMatch()) {
        d = m.captured(1).toInt();
        mo = monthFromName(m.captured(2).toLatin1());
        y = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
    } else if (const auto m = rfc850.match(text); m.hasMatch()) {
        d = m.captured(1).toInt();
        mo = monthFromName(m.captured(2).toLatin1());
        const int yy = m.captured(3).toInt();
        const int thisYear = civilFromDays(qint64(std::floor(km::Date::now().unixTime() / 86400.0))).year;
        // With the current year 2026, "94" is first 2094, which is past 2076 and so becomes 1994,
        // while "30" stays 2030.
        y = (thisYear / 100) * 100 + yy;
        if (y > thisYear + 50)
            y -= 100;
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
    } else if (const auto m = asctime.match(text); m.hasMatch()) {
        mo = monthFromName(m.captured(1).toLatin1());
        // This form pads a one-digit day with a blank.
        d = m.captured(2).trimmed().toInt();
        h = m.captured(3).toInt();
        mi = m.captured(4).toInt();
        s = m.captured(5).toInt();
        y = m.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    // The patterns accept any capitalised three-letter month, so an unknown one such as "Foo"
    // arrives here as 0.
    if (mo == 0 || !validCivil(y, mo, d) || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    return km::Date(secondsSince2001(y, mo, d, h, mi, std::min(s, 59)));
}

QByteArray httpDateString(km::Date date)
{
    static const char *days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"}; // 1970-01-01 was a Thursday
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The header has no fraction; rounding down means the text never names a later time than date.
    const qint64 secs = qint64(std::floor(date.seconds()));
    const Fields f = fieldsOf(secs * 1000);
    const qint64 unixDays = daysFromCivil(f.date.year, unsigned(f.date.month), unsigned(f.date.day));
    // The second modulo handles days before 1970: -1 gives 6, "Wed", for 1969-12-31.
    const int weekday = int(((unixDays % 7) + 7) % 7);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
        .arg(QLatin1String(days[weekday]), twoDigits(f.date.day), QLatin1String(months[f.date.month - 1]))
        .arg(f.date.year, 4, 10, QLatin1Char('0'))
        .arg(twoDigits(f.hour), twoDigits(f.minute), twoDigits(f.second))
        .toLatin1();
}

} // namespace km::google
