// Expansion of one event file over a window: RRULE, RDATE and EXDATE of the master on its wall
// clock (in its own zone), overrides by RECURRENCE-ID. Bounded: the window's end, and at most
// kMaxOccurrencesPerItem instances generated per item and query (a warning says when it cuts).
#pragma once

#include "platform/syscalendar/ParsedItem.h"

#include <QTimeZone>
#include <utility>
#include <vector>

namespace km::syscal {

inline constexpr int kMaxOccurrencesPerItem = 10000;
// Instances past this year are left to libical, which has limits of its own there.
inline constexpr int kPlainStepLastYear = 2500;

// The days between instances of a rule that only steps on the wall clock: FREQ=DAILY or WEEKLY
// with INTERVAL and COUNT or UNTIL at most (a weekly BYDAY of the start's own weekday included);
// 0 for any other rule, which libical expands.
int plainStepDays(const icalrecurrencetype &rule, const icaltimetype &start);

struct Occurrence {
    const ParsedComponent *component = nullptr; // the master or the override
    double start = 0;          // seconds since 2001
    double end = 0;            // exclusive; all-day: the next midnight
    double occurrenceDate = 0; // the original start (RECURRENCE-ID for an override)
    bool detached = false;
    bool allDay = false;
    icaltimetype wall = icaltime_null_time(); // the original start on the master's wall clock
};

// Occurrences overlapping [windowStart, windowEnd) (an instant event: starting in it), sorted by
// start; `where` names the file in warnings.
std::vector<Occurrence> occurrencesInWindow(const ParsedFile &file, double windowStart, double windowEnd,
                                            const QTimeZone &defaultZone, const QString &where);

// The bounds the reader keeps in the file (ParsedFile::extentFrom, extentTo): the master's first
// start, its rules' last instances (a rule without an end: no bound), dates and overrides, a day
// and more either side for floating values in any zone.
std::pair<double, double> extentOf(const ParsedFile &file);
// The start and end of one component as it stands (no expansion).
Occurrence occurrenceOf(const ParsedComponent &c, const QTimeZone &defaultZone);

// The wall times a rule gives from `start` (its zone ignored), at most `limit`, up to `until`
// (inclusive, wall time; null for none). For tests and the write side.
std::vector<icaltimetype> ruleInstances(const icalrecurrencetype &rule, const icaltimetype &start,
                                        const icaltimetype &until, int limit);

} // namespace km::syscal
