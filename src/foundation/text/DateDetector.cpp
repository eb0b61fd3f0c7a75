/*
 * Turns text into tokens, tries to read a date, time or range at each possible starting token, and
 * reports what it finds as positions in the original text. DateDetector::matches lexes the
 * requested window and hands the tokens to a DateScanner, whose scan loop calls match, which in
 * turn uses side, parseMoment, parseDate and parseTime. The parsers are const and pass token
 * indices along: each takes the index to read at and returns a value with the index just after it,
 * or nullopt. Two parsed sides are joined by range, and single moments go through resolve. All
 * relative days rest on m_today, fixed when the scanner is built.
 */
#include "foundation/text/DateDetector.h"

#include "foundation/dates/Calendar.h"
#include "foundation/dates/DateState.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace km::text {

namespace {

// --- Lexing: words (letters), numbers (ASCII digits), runs of white space, single marks ---

enum class Kind { Word, Number, Space, Punct, Other };

// One lexical unit. pos and len count UTF-16 units of the whole text, not of the window, so a
// match can be mapped straight back to the typed string.
struct Tok {
    Kind kind = Kind::Other;
    qsizetype pos = 0;
    qsizetype len = 0;
    std::string word; // ASCII lower case; empty when the word holds other letters
    int value = -1;   // numbers of at most 4 digits
    int digits = 0;
    char16_t ch = 0;  // marks
};

bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Letters beyond ASCII count as word units so that a word holding one stays a single token.
// Otherwise its ASCII part could be taken for a month or weekday.
bool isWordUnit(char16_t c)
{
    return isAsciiLetter(c) || (c >= 0x80 && !QChar::isSurrogate(c) && QChar::isLetter(c));
}

// Splits [from, end) without gaps: every unit lands in exactly one token, and each branch sets a
// length of at least 1, which is what keeps the loop moving. The caller must have checked the
// bounds.
std::vector<Tok> lex(const QString &text, qsizetype from, qsizetype end)
{
    std::vector<Tok> toks;
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype i = from;
    while (i < end) {
        const char16_t c = s[i];
        Tok t;
        t.pos = i;
        if (isWordUnit(c)) {
            bool ascii = true;
            qsizetype j = i;
            while (j < end && isWordUnit(s[j])) {
                ascii = ascii && isAsciiLetter(s[j]);
                ++j;
            }
            t.kind = Kind::Word;
            if (ascii) {
                t.word.reserve(size_t(j - i));
                // OR with 0x20 lowers A-Z and leaves a-z alone; it is correct only because every
                // unit here is known to be an ASCII letter.
                for (qsizetype k = i; k < j; ++k)
                    t.word.push_back(char(s[k] | 0x20));
            }
            t.len = j - i;
        } else if (isDigit(c)) {
            qsizetype j = i;
            int v = 0;
            while (j < end && isDigit(s[j])) {
                // Only the first four digits are accumulated, so a long run of digits cannot
                // overflow v. Such a run gets the value -1 below but keeps its digit count.
                if (j - i < 4)
                    v = v * 10 + (s[j] - '0');
                ++j;
            }
            t.kind = Kind::Number;
            t.len = j - i;
            t.digits = int(std::min<qsizetype>(t.len, 99));
            t.value = t.len <= 4 ? v : -1;
        } else if (QChar::isSpace(c)) {
            // A whole run of white space becomes one token, which is why sp() needs to step over
            // one token at most.
            qsizetype j = i;
            while (j < end && QChar::isSpace(s[j]))
                ++j;
            t.kind = Kind::Space;
            t.len = j - i;
        } else if (QChar::isHighSurrogate(c) && i + 1 < end && QChar::isLowSurrogate(s[i + 1])) {
            t.kind = Kind::Other;
            t.len = 2;
        } else {
            t.kind = Kind::Punct;
            t.ch = c;
            t.len = 1;
        }
        i += t.len;
        toks.push_back(std::move(t));
    }
    return toks;
}

// --- Civil days ---

struct Ymd {
    int y = 0, m = 0, d = 0;
};

// Day number with 1970-01-01 as 0. Years are counted from March, so the leap day falls at the end
// of a year and month lengths follow one formula. For 1970-01-01: y becomes 1969, era 4, yoe 369,
// doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, using the same 400-year eras of 146097 days and March-based years.
// The last line moves January and February back into the following civil year.
Ymd civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = int(yoe) + int(era * 400);
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return Ymd{y + (m <= 2), m, d};
}

// m must be 1 to 12, since it indexes the table; validDay tests the month before calling this.
int daysInCivilMonth(int y, int m)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[size_t(m - 1)];
}

bool validDay(int y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && d <= daysInCivilMonth(y, m); }

Ymd addCivilDays(Ymd a, int n) { return civilFromDays(daysFromCivil(a.y, a.m, a.d) + n); }

// 1 = Sunday ... 7 = Saturday.
int weekdayOf(Ymd a)
{
    // Day 0 was a Thursday: (0 + 7 + 4) % 7 + 1 = 5. Adding 7 keeps the remainder from being
    // negative for days before 1970.
    const std::int64_t z = daysFromCivil(a.y, a.m, a.d);
    return int(((z % 7) + 7 + 4) % 7) + 1;
}

// --- Words ---

constexpr std::array<std::string_view, 7> kWeekdays{"sunday", "monday", "tuesday", "wednesday",
                                                     "thursday", "friday", "saturday"};
struct Abbrev {
    std::string_view word;
    int value;
};
// "sun" (the star) is no weekday here.
constexpr std::array<Abbrev, 9> kWeekdayAbbrevs{{{"mon", 2}, {"tue", 3}, {"tues", 3}, {"wed", 4}, {"thu", 5},
                                                 {"thur", 5}, {"thurs", 5}, {"fri", 6}, {"sat", 7}}};
constexpr std::array<std::string_view, 12> kMonths{"january", "february", "march",     "april",   "may",      "june",
                                                    "july",    "august",   "september", "october", "november", "december"};
// "may" needs no entry because the full name in kMonths already matches it.
constexpr std::array<Abbrev, 12> kMonthAbbrevs{{{"jan", 1}, {"feb", 2}, {"mar", 3}, {"apr", 4}, {"jun", 6},
                                                {"jul", 7}, {"aug", 8}, {"sep", 9}, {"sept", 9}, {"oct", 10},
                                                {"nov", 11}, {"dec", 12}}};

enum class Mer { None, Am, Pm };
// How the hour was written, which decides its meaning when no am/pm is known: a Colon hour is read
// on the 24-hour clock, while Bare and OClock hours go through bareHour.
enum class TimeForm { Bare, OClock, Colon, Meridiem };

struct TimeVal {
    int h = 0, m = 0, s = 0;
    Mer mer = Mer::None;
    TimeForm form = TimeForm::Bare;
};

struct DateP {
    Ymd ymd;
    bool dayForm = false; // month and day: a bare number after it can end a day range
    size_t end = 0;
};

// One side of a range or a single match: a date, a time, both, or a lone number. When bare is set,
// date and time are empty and only range() can give the number a meaning.
struct Moment {
    std::optional<Ymd> date;
    bool dayForm = false;
    std::optional<TimeVal> time;
    // A lone number: an hour or a day, decided by the range it stands in.
    bool bare = false;
    int bareValue = 0;
    bool bareOrdinal = false;
    size_t end = 0;
};

// A match in token indices, end being exclusive; matches() converts it to text positions.
struct Found {
    size_t begin = 0, end = 0;
    std::optional<km::Date> date;
    double duration = 0;
};

// Hours without am/pm: 1 to 6 pm, 7 to 11 am, 12 noon; others as written.
int bareHour(int h) { return h >= 1 && h <= 6 ? h + 12 : h; }

// An explicit am/pm wins over the form. The remainder by 12 handles twelve: 12 am gives 0, 12 pm
// gives 12, and 3 pm gives 15. Without one, "2:30" stays 02:30 but "2 o'clock" becomes 14:00.
int hour24(const TimeVal &t)
{
    switch (t.mer) {
    case Mer::Am:
        return t.h % 12;
    case Mer::Pm:
        return t.h % 12 + 12;
    case Mer::None:
        break;
    }
    return t.form == TimeForm::Colon ? t.h : bareHour(t.h);
}

// Hours 0 and 13 to 23 are already unambiguous on the 24-hour clock, so they must not pick up
// am/pm from the other side of a range.
bool takesMeridiem(const TimeVal &t) { return t.mer == Mer::None && t.h >= 1 && t.h <= 12; }

Mer other(Mer m) { return m == Mer::Am ? Mer::Pm : Mer::Am; }

class DateScanner {
public:
    // Keeps a reference to toks, so the vector must outlive the scanner. Today is worked out in
    // the given zone, since the same instant can fall on different days in different zones.
    DateScanner(const std::vector<Tok> &toks, const km::TimeZone &zone, km::Date now, DateDetector::DayOrder order)
        : t(toks), n(toks.size()), m_calendar(zone), m_order(order)
    {
        const km::DateComponents c =
            m_calendar.components(km::CalendarUnitYear | km::CalendarUnitMonth | km::CalendarUnitDay, now.seconds());
        m_today = Ymd{int(c.year), int(c.month), int(c.day)};
    }

    std::vector<Found> scan()
    {
        std::vector<Found> out;
        size_t i = 0;
        while (i < n) {
            if ((t[i].kind == Kind::Word || t[i].kind == Kind::Number) && startOk(i)) {
                // On success the scan resumes at the end of the match, so results come out in
                // order and never overlap. If endOk refuses the match, nothing shorter is tried
                // from the same token; the scan just moves one token on.
                if (auto f = match(i); f && endOk(f->end)) {
                    out.push_back(*f);
                    i = f->end;
                    continue;
                }
            }
            ++i;
        }
        return out;
    }

    qsizetype pos(size_t i) const { return t[i].pos; }
    qsizetype endPos(size_t e) const { return t[e - 1].pos + t[e - 1].len; }

private:
    // --- token tests ---
    bool word(size_t i, std::string_view w) const { return i < n && t[i].kind == Kind::Word && t[i].word == w; }
    bool punct(size_t i, char16_t c) const { return i < n && t[i].kind == Kind::Punct && t[i].ch == c; }
    bool number(size_t i, int minDigits, int maxDigits) const
    {
        return i < n && t[i].kind == Kind::Number && t[i].digits >= minDigits && t[i].digits <= maxDigits;
    }
    size_t sp(size_t i) const { return i < n && t[i].kind == Kind::Space ? i + 1 : i; }
    bool dash(size_t i) const { return punct(i, u'-') || punct(i, u'\u2013') || punct(i, u'\u2014'); }

    // Refuses to start in the middle of something larger: glued to a word or number, or after a
    // number and one of / : . -. In "3.5pm" the 5 is refused, and in "1/2/3/4" no later part can
    // begin a date of its own.
    bool startOk(size_t p) const
    {
        if (p == 0)
            return true;
        const Tok &b = t[p - 1];
        if (b.kind == Kind::Word || b.kind == Kind::Number)
            return false;
        if (b.kind == Kind::Punct && (b.ch == '/' || b.ch == ':' || b.ch == '.' || b.ch == '-') && p >= 2 &&
            t[p - 2].kind == Kind::Number)
            return false;
        return true;
    }

    // The counterpart of startOk for the end. For "10:30:75" parseTime stops after 10:30, and the
    // following colon and number make the whole match fail here.
    bool endOk(size_t e) const
    {
        if (e >= n)
            return true;
        if (t[e].kind == Kind::Word || t[e].kind == Kind::Number)
            return false;
        if ((punct(e, '/') || punct(e, ':')) && e + 1 < n && t[e + 1].kind == Kind::Number)
            return false;
        return true;
    }

    // --- words ---
    std::optional<std::pair<int, size_t>> weekdayWord(size_t i) const
    {
        if (i >= n || t[i].kind != Kind::Word || t[i].word.empty())
            return std::nullopt;
        for (size_t k = 0; k < kWeekdays.size(); ++k)
            if (t[i].word == kWeekdays[k])
                return std::pair{int(k) + 1, i + 1};
        for (const Abbrev &a : kWeekdayAbbrevs)
            if (t[i].word == a.word)
                return std::pair{a.value, punct(i + 1, '.') ? i + 2 : i + 1};
        return std::nullopt;
    }

    std::optional<std::pair<int, size_t>> monthWord(size_t i) const
    {
        if (i >= n || t[i].kind != Kind::Word || t[i].word.empty())
            return std::nullopt;
        for (size_t k = 0; k < kMonths.size(); ++k)
            if (t[i].word == kMonths[k])
                return std::pair{int(k) + 1, i + 1};
        for (const Abbrev &a : kMonthAbbrevs)
            if (t[i].word == a.word)
                return std::pair{a.value, punct(i + 1, '.') ? i + 2 : i + 1};
        return std::nullopt;
    }

    // The dotted form arrives as separate tokens, a or p, dot, m and an optional last dot. The
    // word must stand exactly at i, so callers skip the space first.
    std::optional<std::pair<Mer, size_t>> meridiem(size_t i) const
    {
        if (word(i, "am"))
            return std::pair{Mer::Am, i + 1};
        if (word(i, "pm"))
            return std::pair{Mer::Pm, i + 1};
        if ((word(i, "a") || word(i, "p")) && punct(i + 1, '.') && word(i + 2, "m"))
            return std::pair{word(i, "a") ? Mer::Am : Mer::Pm, punct(i + 3, '.') ? i + 4 : i + 3};
        return std::nullopt;
    }

    std::optional<size_t> oclock(size_t i) const
    {
        if (word(i, "oclock"))
            return i + 1;
        if (word(i, "o") && (punct(i + 1, '\'') || punct(i + 1, u'\u2019')) && word(i + 2, "clock"))
            return i + 3;
        return std::nullopt;
    }

    bool ordinal(size_t i) const { return word(i, "st") || word(i, "nd") || word(i, "rd") || word(i, "th"); }

    // --- times ---
    std::optional<std::pair<TimeVal, size_t>> parseTime(size_t i) const
    {
        // Noon and midnight are stored as 12 pm and 12 am. With am/pm set they cannot take the
        // other side's in a range, and hour24 turns them into 12 and 0.
        if (word(i, "noon") || word(i, "midday"))
            return std::pair{TimeVal{12, 0, 0, Mer::Pm, TimeForm::Meridiem}, i + 1};
        if (word(i, "midnight"))
            return std::pair{TimeVal{12, 0, 0, Mer::Am, TimeForm::Meridiem}, i + 1};
        if (!number(i, 1, 2) || t[i].value > 23)
            return std::nullopt;
        TimeVal tv;
        tv.h = t[i].value;
        size_t j = i + 1;
        if (punct(j, ':') && number(j + 1, 2, 2) && t[j + 1].value <= 59) {
            tv.m = t[j + 1].value;
            tv.form = TimeForm::Colon;
            j += 2;
            if (punct(j, ':') && number(j + 1, 2, 2) && t[j + 1].value <= 59) {
                tv.s = t[j + 1].value;
                j += 2;
            }
        }
        if (auto mer = meridiem(sp(j))) {
            // "13 pm" and "0 am" are refused outright instead of being read as a time without the
            // am/pm.
            if (tv.h < 1 || tv.h > 12)
                return std::nullopt;
            tv.mer = mer->first;
            tv.form = TimeForm::Meridiem;
            return std::pair{tv, mer->second};
        }
        if (tv.form == TimeForm::Bare) {
            if (auto oc = oclock(sp(j))) {
                tv.form = TimeForm::OClock;
                if (auto mer = meridiem(sp(*oc)); mer && tv.h >= 1 && tv.h <= 12) {
                    tv.mer = mer->first;
                    return std::pair{tv, mer->second};
                }
                return std::pair{tv, *oc};
            }
            return std::nullopt;
        }
        return std::pair{tv, j};
    }

    // A lone number of one or two digits (an hour or a day inside a range).
    std::optional<Moment> parseBare(size_t i) const
    {
        // The colon test keeps the 2 of a malformed time such as "2:75" from being taken as a bare
        // hour.
        if (!number(i, 1, 2) || punct(i + 1, ':'))
            return std::nullopt;
        Moment m;
        m.bare = true;
        m.bareValue = t[i].value;
        m.end = i + 1;
        if (ordinal(i + 1)) {
            m.bareOrdinal = true;
            m.end = i + 2;
        }
        return m;
    }

    // --- days ---
    std::optional<size_t> dayNumber(size_t i, int *day) const
    {
        if (!number(i, 1, 2) || t[i].value < 1 || t[i].value > 31)
            return std::nullopt;
        *day = t[i].value;
        // The ordinal is tested before the time markers: "5th" is certainly a day, whatever
        // follows it.
        if (ordinal(i + 1))
            return i + 2;
        // "dec 5pm", "dec 5:30": the number is a time.
        if (punct(i + 1, ':') || meridiem(sp(i + 1)) || oclock(sp(i + 1)))
            return std::nullopt;
        return i + 1;
    }

    // A comma or a space must separate the year from the day or month, and only 1900 to 2999 is
    // accepted. In "dec 5 1530" the last number is therefore left outside the date.
    std::optional<std::pair<int, size_t>> year(size_t j) const
    {
        size_t k = punct(j, ',') ? j + 1 : j;
        k = sp(k);
        if (k == j || !number(k, 4, 4) || t[k].value < 1900 || t[k].value > 2999)
            return std::nullopt;
        return std::pair{t[k].value, k + 1};
    }

    // The caller must have made sure that the day exists in a leap year, or the loop ends on an
    // invalid date.
    Ymd nextOnOrAfterToday(int m, int d) const
    {
        int y = m_today.y;
        if (m < m_today.m || (m == m_today.m && d < m_today.d))
            ++y;
        // Leap years can be eight years apart around a century, as 2096 and 2104 are. From 2097,
        // 29 February takes seven steps to reach 2104, so eight tries are enough.
        for (int k = 0; k < 8 && !validDay(y, m, d); ++k)
            ++y; // 29 February
        return Ymd{y, m, d};
    }

    std::optional<DateP> monthDay(int month, int day, std::optional<std::pair<int, size_t>> y, size_t end,
                                  bool dayForm) const
    {
        Ymd ymd;
        if (y) {
            ymd = Ymd{y->first, month, day};
            end = y->second;
        } else {
            // 2000 stands in as a leap year, so 29 February passes here and nextOnOrAfterToday
            // then finds a year that has it. With a written year, the day is checked against that
            // year below.
            if (!validDay(2000, month, day))
                return std::nullopt;
            ymd = nextOnOrAfterToday(month, day);
        }
        if (!validDay(ymd.y, ymd.m, ymd.d))
            return std::nullopt;
        return DateP{ymd, dayForm, end};
    }

    std::optional<DateP> calendarDate(size_t i) const
    {
        // <month> d[th][[,] yyyy]
        if (auto mw = monthWord(i)) {
            const size_t k = sp(mw->second);
            int day = 0;
            // The month must be set off from the day by a space or by the dot of an abbreviation:
            // "dec 5" and "dec.5" are read, "dec5" is not.
            if (k == mw->second && !punct(i + 1, '.'))
                return std::nullopt;
            // dayForm is set for this order alone, because in "dec 6-8" the number after the dash
            // continues the days.
            if (auto e = dayNumber(k, &day))
                return monthDay(mw->first, day, year(*e), *e, true);
            return std::nullopt;
        }
        // d[th] [of] <month>[[,] yyyy]
        int day = 0;
        if (auto e = dayNumber(i, &day)) {
            size_t k = sp(*e);
            if (k != *e) {
                if (word(k, "of"))
                    k = sp(k + 1);
                if (auto mw = monthWord(k))
                    return monthDay(mw->first, day, year(mw->second), mw->second, false);
            }
        }
        return numericDate(i);
    }

    // Reads three parts with the same separator, or two parts with a slash. A four-digit first
    // part means year, month, day whatever m_order says; otherwise "3/4/24" is 4 March 2024 with
    // the month first and 3 April 2024 with the day first. An impossible date is refused, not
    // retried in the other order.
    std::optional<DateP> numericDate(size_t i) const
    {
        if (!number(i, 1, 4))
            return std::nullopt;
        const char16_t sep = punct(i + 1, '/') ? u'/' : (punct(i + 1, '-') ? u'-' : 0);
        if (!sep || !number(i + 2, 1, 2))
            return std::nullopt;
        const int a = t[i].value, b = t[i + 2].value;
        const int da = t[i].digits;
        if (punct(i + 3, sep) && number(i + 4, 1, 4)) {
            const int c = t[i + 4].value, dc = t[i + 4].digits;
            size_t end = i + 5;
            if (punct(end, sep) && number(end + 1, 1, 99))
                return std::nullopt; // "1/2/3/4"
            Ymd ymd;
            if (da == 4) {
                if (dc > 2)
                    return std::nullopt;
                ymd = Ymd{a, b, c};
            } else {
                if (da > 2 || (dc != 2 && dc != 4))
                    return std::nullopt;
                const int y = dc == 2 ? 2000 + c : c;
                ymd = m_order == DateDetector::DayOrder::MonthFirst ? Ymd{y, a, b} : Ymd{y, b, a};
            }
            if (!validDay(ymd.y, ymd.m, ymd.d))
                return std::nullopt;
            return DateP{ymd, false, end};
        }
        // Two numbers with a dash are left alone, since "2-4" may be a range of hours.
        if (sep != '/' || da > 2)
            return std::nullopt;
        const int m = m_order == DateDetector::DayOrder::MonthFirst ? a : b;
        const int d = m_order == DateDetector::DayOrder::MonthFirst ? b : a;
        if (!validDay(2000, m, d))
            return std::nullopt;
        return DateP{nextOnOrAfterToday(m, d), false, i + 3};
    }

    // Works in whole days modulo 7. If today is Wednesday (4), Friday (6) is 2 days ahead, and
    // last Friday is (4 - 6 + 7) % 7 = 5 days back. When the weekday is today's, the distance 0
    // becomes 7 for "next" and "last".
    Ymd weekdayFromToday(int wd, int mode) const
    {
        // mode 0: on or after today; 1: after today ("next"); -1: before today ("last").
        const int w0 = weekdayOf(m_today);
        if (mode < 0) {
            int back = (w0 - wd + 7) % 7;
            return addCivilDays(m_today, -(back == 0 ? 7 : back));
        }
        int ahead = (wd - w0 + 7) % 7;
        if (mode > 0 && ahead == 0)
            ahead = 7;
        return addCivilDays(m_today, ahead);
    }

    std::optional<DateP> parseDate(size_t i) const
    {
        if (word(i, "today"))
            return DateP{m_today, false, i + 1};
        if (word(i, "tomorrow"))
            return DateP{addCivilDays(m_today, 1), false, i + 1};
        if (word(i, "yesterday"))
            return DateP{addCivilDays(m_today, -1), false, i + 1};
        if (word(i, "this") || word(i, "next") || word(i, "last")) {
            const size_t k = sp(i + 1);
            if (k == i + 1)
                return std::nullopt;
            if (auto wd = weekdayWord(k)) {
                const int mode = word(i, "next") ? 1 : (word(i, "last") ? -1 : 0);
                return DateP{weekdayFromToday(wd->first, mode), false, wd->second};
            }
            return std::nullopt;
        }
        if (auto wd = weekdayWord(i)) {
            // "friday, dec 24": the date names the day.
            const size_t j = wd->second;
            const size_t k = sp(punct(j, ',') ? j + 1 : j);
            // The weekday is not compared with the date that follows. If no date can be read
            // there, the weekday stands alone and the match ends before the comma or space.
            if (k != j)
                if (auto cd = calendarDate(k))
                    return cd;
            return DateP{weekdayFromToday(wd->first, 0), false, j};
        }
        return calendarDate(i);
    }

    std::optional<Moment> parseMoment(size_t i) const
    {
        // The day is tried first because numbers can open either form, as in "5 dec" and "5pm";
        // dayNumber turns down those followed by a time marker.
        if (auto d = parseDate(i)) {
            Moment m;
            m.date = d->ymd;
            m.dayForm = d->dayForm;
            m.end = d->end;
            size_t k = sp(d->end);
            if (punct(k, ','))
                k = sp(k + 1);
            if (word(k, "at") || punct(k, '@'))
                k = sp(k + 1);
            // A time must be separated from the day by a space, comma or @. If none can be read,
            // m.end stays at the end of the day, so a trailing "at" or comma is not taken into the
            // match.
            if (k != d->end)
                if (auto tm = parseTime(k)) {
                    m.time = tm->first;
                    m.end = tm->second;
                }
            return m;
        }
        if (auto tm = parseTime(i)) {
            Moment m;
            m.time = tm->first;
            m.end = tm->second;
            size_t k = sp(tm->second);
            if (punct(k, ','))
                k = sp(k + 1);
            if (word(k, "on"))
                k = sp(k + 1);
            if (k != tm->second)
                if (auto d = parseDate(k)) {
                    m.date = d->ymd;
                    m.end = d->end;
                }
            return m;
        }
        return std::nullopt;
    }

    // The separator of a range at i (after optional space); the index after it and its space.
    std::optional<size_t> rangeSeparator(size_t i, bool between) const
    {
        const size_t k = sp(i);
        if (between) {
            if (word(k, "and"))
                return sp(k + 1) == k + 1 ? std::nullopt : std::optional<size_t>(sp(k + 1));
            return std::nullopt;
        }
        if (dash(k))
            return sp(k + 1);
        if (word(k, "to") || word(k, "through") || word(k, "thru")) {
            if (sp(k + 1) == k + 1 || k == i)
                return std::nullopt;
            return sp(k + 1);
        }
        return std::nullopt;
    }

    // Gives nullopt when the calendar cannot turn the components into a date. For a single moment
    // this leaves a match without a date, while range() drops the range.
    std::optional<km::Date> instant(Ymd d, int h, int mi, int s) const
    {
        km::DateComponents c;
        c.year = d.y;
        c.month = d.m;
        c.day = d.d;
        c.hour = h;
        c.minute = mi;
        c.second = s;
        if (auto v = m_calendar.dateFromComponents(c))
            return km::Date(*v);
        return std::nullopt;
    }

    std::optional<km::Date> resolve(const Moment &m) const
    {
        const Ymd day = m.date.value_or(m_today);
        if (!m.time)
            return instant(day, 12, 0, 0);
        return instant(day, hour24(*m.time), m.time->m, m.time->s);
    }

    // Joins two sides into a range: {start, duration}.
    std::optional<std::pair<km::Date, double>> range(const Moment &a, const Moment &b) const
    {
        const bool aTimed = a.time || (a.bare && !a.bareOrdinal);
        const bool bTimed = b.time || (b.bare && !b.bareOrdinal);
        // Two lone numbers say nothing about being hours or days, so "2-4" is no range.
        if (a.bare && b.bare)
            return std::nullopt;
        // Days: "dec 6-8", "friday to sunday".
        if (!a.time && !a.bare && a.date && ((b.bare && a.dayForm) || (!b.time && !b.bare && b.date))) {
            Ymd end;
            if (b.bare) {
                end = Ymd{a.date->y, a.date->m, b.bareValue};
                if (!validDay(end.y, end.m, end.d))
                    return std::nullopt;
            } else {
                end = *b.date;
            }
            auto s = instant(*a.date, 12, 0, 0), e = instant(end, 12, 0, 0);
            if (!s || !e || *e <= *s)
                return std::nullopt;
            return std::pair{*s, e->timeIntervalSince(*s)};
        }
        // From here on both sides must be times, and an ordinal such as "4th" can only be a day.
        if (!aTimed || !bTimed || b.bareOrdinal || a.bareOrdinal)
            return std::nullopt;
        TimeVal t1 = a.time ? *a.time : TimeVal{a.bareValue, 0, 0, Mer::None, TimeForm::Bare};
        TimeVal t2 = b.time ? *b.time : TimeVal{b.bareValue, 0, 0, Mer::None, TimeForm::Bare};
        if (t1.h > 23 || t2.h > 23)
            return std::nullopt;
        bool carried1 = false, carried2 = false;
        // At most one side borrows am/pm. "2-4pm" makes the 2 pm as well, giving 14:00 to 16:00.
        // The flags remember which side was assumed and may still be changed, unlike one that was
        // written.
        if (takesMeridiem(t1) && t2.mer != Mer::None) {
            t1.mer = t2.mer;
            carried1 = true;
        } else if (takesMeridiem(t2) && t1.mer != Mer::None) {
            t2.mer = t1.mer;
            carried2 = true;
        }
        // A day on either side serves both: in "2 to 4pm friday" the start takes Friday from the
        // end. With none given, both are today.
        const Ymd d1 = a.date ? *a.date : (b.date ? *b.date : m_today);
        Ymd d2 = b.date ? *b.date : d1;
        auto s = instant(d1, hour24(t1), t1.m, t1.s);
        auto e = instant(d2, hour24(t2), t2.m, t2.s);
        if (!s || !e)
            return std::nullopt;
        // Turns a borrowed am/pm round if it put the start after the end. "11-1pm" first gives
        // 23:00 to 13:00, then 11:00 to 13:00; "10am-2" first gives an end at 02:00, then 14:00.
        if (carried1 && *s > *e) {
            t1.mer = other(t1.mer);
            s = instant(d1, hour24(t1), t1.m, t1.s);
        } else if (carried2 && *e < *s) {
            t2.mer = other(t2.mer);
            e = instant(d2, hour24(t2), t2.m, t2.s);
        }
        // This must follow the am/pm correction, or "11-1pm" would run into the next day. "10pm to
        // 2am" ends tomorrow, four hours later, and equal times span a day. An end with its own
        // written day is not moved.
        if (s && e && *e <= *s && !b.date) {
            d2 = addCivilDays(d1, 1);
            e = instant(d2, hour24(t2), t2.m, t2.s);
        }
        if (!s || !e || *e <= *s)
            return std::nullopt;
        return std::pair{*s, e->timeIntervalSince(*s)};
    }

    // The full forms go first; parseBare would otherwise take only the 5 of "5pm".
    std::optional<Moment> side(size_t i) const
    {
        if (auto m = parseMoment(i))
            return m;
        return parseBare(i);
    }

    // Tries, in order, a range, a day followed by a time range, and the first side alone. A failed
    // attempt falls through to the next, so "5pm to" and an unreadable word still gives 5pm.
    std::optional<Found> match(size_t p) const
    {
        size_t q = p;
        enum class Lead { None, At, On, From, Between } lead = Lead::None;
        if (sp(p + 1) != p + 1) {
            if (word(p, "at"))
                lead = Lead::At;
            else if (word(p, "on"))
                lead = Lead::On;
            else if (word(p, "from"))
                lead = Lead::From;
            else if (word(p, "between"))
                lead = Lead::Between;
            // p is the leading word and p + 1 its single space token, so the first side begins at
            // p + 2.
            if (lead != Lead::None)
                q = p + 2;
        }
        const bool between = lead == Lead::Between;
        auto first = side(q);
        if (!first)
            return std::nullopt;
        // A range: <a> <sep> <b>.
        if (auto r = rangeSeparator(first->end, between))
            if (auto second = side(*r))
                if (auto joined = range(*first, *second))
                    return Found{p, second->end, joined->first, joined->second};
        // A lone number that found no partner is no date, which keeps ordinary numbers in the text
        // out of the results.
        if (first->bare)
            return std::nullopt;
        // <day> [from|between|at] <time range>: "friday from 2 to 4pm", "friday 2-4pm".
        if (first->date && !first->time) {
            size_t k = sp(first->end);
            bool innerBetween = false;
            if (k != first->end) {
                if ((word(k, "from") || word(k, "at")) && sp(k + 1) != k + 1)
                    k = sp(k + 1);
                else if (word(k, "between") && sp(k + 1) != k + 1) {
                    k = sp(k + 1);
                    innerBetween = true;
                }
                auto a = side(k);
                // Neither side may name a day of its own, since the day before them applies to
                // both. It is set on the start, and range() passes it on to the end.
                if (a && !a->date && (a->time || a->bare))
                    if (auto r = rangeSeparator(a->end, innerBetween))
                        if (auto b = side(*r); b && !b->date) {
                            a->date = first->date;
                            if (auto joined = range(*a, *b))
                                return Found{p, b->end, joined->first, joined->second};
                        }
            }
        }
        // Without a range, "from" and "between" stay outside the match, so begin can lie after p.
        const size_t begin = (lead == Lead::At || lead == Lead::On) ? p : q;
        return Found{begin, first->end, resolve(*first), 0};
    }

    const std::vector<Tok> &t;
    const size_t n;
    km::Calendar m_calendar;
    DateDetector::DayOrder m_order;
    Ymd m_today;
};

} // namespace

// The current time is read once, here. A detector kept past midnight goes on resolving "today" to
// the day it was built, so make a new one when the day must be current.
DateDetector::DateDetector() : DateDetector(cachedDefaultTimeZone(), km::Date::now(), dayOrderOfLocale()) {}

DateDetector::DateDetector(const km::TimeZone &zone, km::Date now, DayOrder order)
    : m_zone(zone), m_now(now), m_order(order)
{
}

// In Qt's date patterns the capital M is the month, so the search must stay case-sensitive. If
// either letter is absent, the month comes first.
DateDetector::DayOrder DateDetector::dayOrderOfLocale(const QLocale &locale)
{
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = pattern.indexOf(QLatin1Char('d'));
    const qsizetype m = pattern.indexOf(QLatin1Char('M'));
    return d >= 0 && m >= 0 && d < m ? DayOrder::DayFirst : DayOrder::MonthFirst;
}

std::vector<DateMatch> DateDetector::matches(const QString &text, qsizetype from, qsizetype length) const
{
    std::vector<DateMatch> result;
    if (length < 0)
        length = text.size() - from;
    // A window that is empty or reaches outside the text gives no matches. This also guards lex,
    // which reads the characters unchecked.
    if (from < 0 || length <= 0 || from + length > text.size())
        return result;
    // Only the window is lexed, so its edges count as the edges of the text: startOk and endOk do
    // not see a letter just outside. The tokens must stay alive while the scanner is used.
    const std::vector<Tok> toks = lex(text, from, from + length);
    DateScanner scanner(toks, m_zone, m_now, m_order);
    for (const Found &f : scanner.scan()) {
        DateMatch m;
        m.location = scanner.pos(f.begin);
        m.length = scanner.endPos(f.end) - m.location;
        m.date = f.date;
        m.duration = f.duration;
        result.push_back(m);
    }
    return result;
}

} // namespace km::text
