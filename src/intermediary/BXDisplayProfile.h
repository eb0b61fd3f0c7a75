// Where a calendar item asks to be drawn: in the all-day area over whole days, or as a piece of one
// display day's timeline. Pure functions of the item's facts, the current time and the default
// zone; the task rules are tables of allowed condition masks (a rule matches when the flag set has
// no bit outside its mask).
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace bxprofile {

inline const QString kCalendarIdentifierKey = QStringLiteral("kCalendarIdentifierKey");

// Settings word chosen by the caller: one bit of each pair.
enum Settings : quint32 {
    kStyleNotZero = 0x400,       // "KMTasksShowInCalendarStyle" is not 0
    kStyleZero = 0x800,          // it is 0
    kOverdueOnToday = 0x1000,    // "KMTasksCalendarShowOverdueOnToday" on
    kOverdueNotOnToday = 0x2000, // off
};

// Task conditions: one bit of each group.
enum Conditions : quint32 {
    kStartTimed = 0x1, kStartDateOnly = 0x2, kNoStart = 0x4,
    kEndTimed = 0x8, kEndDateOnly = 0x10, kNoEnd = 0x20,
    kSameDay = 0x40, kOtherDays = 0x80,
    kEndBeforeToday = 0x100, kEndNotBeforeToday = 0x200,
    // Added by the task timeline profile.
    kStartOnDisplayDay = 0x4000, kStartNotOnDisplayDay = 0x8000,
    kDisplayDayBeforeEndDay = 0x10000, kDisplayDayIsEndDay = 0x20000, kDisplayDayAfterEndDay = 0x40000,
};

inline constexpr quint32 kConditionUniverse = 0x7FFFF;
// An overdue task shown on today in the all-day area.
inline constexpr quint32 kOverdueShownTodayMask = 0x7DDDF;

constexpr bool matchesMask(quint32 flags, quint32 mask) { return (flags & mask) == flags; }

// What the task rules read of an item. Missing dates count as 0 seconds.
struct TaskFacts {
    std::optional<double> start;
    std::optional<double> end;
    bool startIncludesTime = false;
    bool endIncludesTime = false;
    std::optional<double> completed;
    km::TimeZone zone; // the item's zone
};

quint32 taskBaseDisplayConditions(const TaskFacts &task, double now);

// All-day: an all-day event as it is, any other event over whole days of the default zone. With
// zone, the times are first shifted from the default zone into it.
QVariantMap eventAllDayProfile(double start, double end, bool allDay,
                               const std::optional<km::TimeZone> &zone = std::nullopt);
// Nothing when the task is not drawn in the all-day area.
std::optional<QVariantMap> taskAllDayProfile(const TaskFacts &task, quint32 settings, double now);

// The piece of the display day's timeline; minDuration in minutes. The identifier, when set, is
// added under kCalendarIdentifierKey.
std::optional<QVariantMap> eventTimedProfile(double start, double end, const km::TimeZone &zone, qint32 minDuration,
                                             double displayTime, const QVariant &calendarIdentifier = {});
std::optional<QVariantMap> taskTimedProfile(const TaskFacts &task, quint32 settings, qint32 minDuration,
                                            double displayTime, double now, const QVariant &calendarIdentifier = {});

} // namespace bxprofile
