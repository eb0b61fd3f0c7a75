// Expands a recurrence rule into the start times of its occurrences inside a window. Stateless; any
// thread (a store rule is read on its context's thread).
//
// Days and months are counted in one zone: the default zone for all-day items, the rule's creation
// zone for timed ones (the default zone when the rule has none); every occurrence keeps the
// series' wall-clock time of day in that zone across daylight-saving changes.
//
// Arguments of the four operations: the rule; the start S of the series' first occurrence; the
// duration (timed: seconds; all-day: whole days from the first to the last day, 0 for one day); the
// all-day flag; the window [from, to], both ends inclusive; the stop count N: the loop ends once
// more than N times are collected (so N = 0 gives at most one time, N = 1 at most two), and a
// negative N sets no bound.
//
// An occurrence c belongs to the window when it starts no later than `to` and ends no earlier than
// max(S, from); an all-day occurrence ends, for this test, at the start of its last day.
// Weeks run from Sunday to Saturday whatever the rule's first day of the week says.
#pragma once

#include "platform/base/Date.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <QList>

class KMRecurringEventExpander {
public:
    KMRecurringEventExpander() = delete;
    using Rule = RecurrenceRuleReadOnlyPropertiesProcotol;
    using End = std::optional<KMCalRecurrenceEnd>;

    static QList<km::Date> PerformDailyExpansionWithRecurrenceRule(const Rule &rule, double start, double duration,
                                                                   bool isAllDayItem, double from, double to,
                                                                   qint64 stopAfterExpansionCount);
    // Listed weekdays, or every 7 x interval days when the rule lists none or only the start's weekday.
    static QList<km::Date> PerformWeeklyExpansionWithRecurrenceRule(const Rule &rule, double start, double duration,
                                                                    bool isAllDayItem, double from, double to,
                                                                    qint64 stopAfterExpansionCount);
    // The start's day, listed days of the month, or nth weekdays of every interval-th month.
    static QList<km::Date> PerformMonthlyExpansionWithRecurrenceRule(const Rule &rule, double start, double duration,
                                                                     bool isAllDayItem, double from, double to,
                                                                     qint64 stopAfterExpansionCount);
    // The start's day in the start's month or in listed months, or nth weekdays in listed months.
    static QList<km::Date> PerformYearlyExpansionWithRecurrenceRule(const Rule &rule, double start, double duration,
                                                                    bool isAllDayItem, double from, double to,
                                                                    qint64 stopAfterExpansionCount);

    // Whether the series has ended before t (never for a count end without a cached last occurrence).
    static bool _recurrenceEndEndsBeforeTime(const End &end, double t);
    // Whether the loop may begin near the window instead of at the series' first occurrence.
    static bool _recurrenceEndCanUseJumpStartOptimization(const End &end);
    // Whether the k-th occurrence (counted from 1) at time t still belongs to the series.
    static bool _recurrenceStillActiveOnDateOccurrences(const Rule &rule, double t, qint64 k);
    static bool _recurrenceStillActiveOnDateOccurrences(const End &end, double t, qint64 k);
};
