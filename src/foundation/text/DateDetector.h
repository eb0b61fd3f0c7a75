// Finds dates, times and time ranges in typed English text, the way quick entry needs them.
//
// matches(text, from, length) gives the matches inside [from, from + length), in text order and not
// overlapping, each with its UTF-16 location and length in the text, the date it names (none when it
// names no valid date) and, for a range, its length in seconds (0 otherwise). Words are compared
// case-insensitively (ASCII letters only), so the text is never lower-cased and every range stays
// valid for the text as typed. The scan is linear in the length of the range.
//
// What is read (h: 1-2 digits; mm, ss: 2 digits; <mer>: am, pm, a.m., p.m.):
//   times     h <mer>, h:mm[:ss] [<mer>], h o'clock [<mer>], noon, midday, midnight
//   days      today, tomorrow, yesterday; <weekday>; this|next|last <weekday>
//             <month> d[st|nd|rd|th][[,] yyyy]; d[th] [of] <month>[[,] yyyy]
//             m/d, m/d/yy, m/d/yyyy (d/m... when the locale writes the day first), yyyy-mm-dd,
//             yyyy/mm/dd, m-d-yyyy
//   together  <day> [,] [at|@] <time>; <time> [,] [on] <day>; <weekday>, <month> d (the date wins)
//   ranges    <a> to|-|through|thru <b>; from <a> to <b>; between <a> and <b>; a time range
//             followed by [on] <day> or preceded by <day> [from|between|at]; <month> d-d
//             (a bare hour stands for a time inside a range: "2-4pm", "between 2 and 4pm")
// A leading "at" or "on" is taken into the match, and "from" or "between" into a range's match; no
// other word ("by", "before", "due", "until", "starting") is.
//
// Resolution, against now() in the detector's zone:
//   - a day without a time is that day at 12:00:00; a time without a day is today at that time,
//     never moved forward (the quick-entry tokenizer moves short times itself);
//   - a bare <weekday> and "this <weekday>" are the next one on or after today, "next <weekday>" the
//     first one after today, "last <weekday>" the last one before today;
//   - a month and day without a year is the next one on or after today; two-digit years are 20yy;
//   - hours without am/pm (bare ones in ranges, "h o'clock") from 1 to 6 are pm, 7 to 11 am, 12 noon;
//     in a range the side without am/pm takes the other side's, turned round when that would put
//     the start after the end; a range whose end comes out before its start ends the next day;
//   - "midnight" is 00:00 of the day (today when none is given).
// Not read: bare numbers ("Room 101"), durations ("for 2 hours"), month words without a day ("I may
// call", "march on"), "sun", "we", "tonight", "next week".
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"

#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace km::text {

struct DateMatch {
    qsizetype location = 0;
    qsizetype length = 0;
    std::optional<km::Date> date;
    double duration = 0; // seconds
};

class DateDetector {
public:
    enum class DayOrder { MonthFirst, DayFirst };

    // The default time zone, km::Date::now() and the current locale's day order.
    DateDetector();
    DateDetector(const km::TimeZone &zone, km::Date now, DayOrder order);

    // Day first when the locale's short date pattern puts the day before the month; month first
    // otherwise.
    static DayOrder dayOrderOfLocale(const QLocale &locale = QLocale());

    std::vector<DateMatch> matches(const QString &text, qsizetype from = 0, qsizetype length = -1) const;

private:
    km::TimeZone m_zone;
    km::Date m_now;
    DayOrder m_order;
};

} // namespace km::text
