// The events, tasks and notes of a date range spread over its days: for each kind a dictionary from
// day number to the items shown that day, in input order. A multi-day event is listed on every day
// it touches; a task by the task settings ("KMTasksShowInCalendarStyle" 0: over its days, 1: its
// due day, other: nowhere; overdue ones on today or their due day; completed ones on their
// completion day when shown); a note on its pin day.
//
// Every day number, boundary and key is taken in one zone, the cached default zone read at the
// start of each call (the zone-change handling resets it before "DateTimeTimeZoneChanged" goes
// out), so the keys are what dayNumberInTimeZone of the default zone gives. Settings are read at
// each call; any thread that may read the snapshots.
#pragma once

#include "foundation/dates/DateTimeFunctions.h"

#include <QHash>
#include <QList>
#include <cstdint>
#include <memory>

class BXEvent;
class BXTask;
class BXNote;

template <class T> using CalendarItemDayDictionary = QHash<qint64, QList<std::shared_ptr<T>>>;

class CalendarItemDayParser {
public:
    // A range longer than this many days is cut there (the day table and a task's spread).
    static constexpr qint64 kMaxDaysInRange = 36525;

    static CalendarItemDayDictionary<BXEvent>
    DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXEvent>> &events, double rangeStart,
                                                       double rangeEnd);
    static CalendarItemDayDictionary<BXTask>
    DictionaryOfTasksSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXTask>> &tasks, double rangeStart,
                                                      double rangeEnd);
    static CalendarItemDayDictionary<BXNote>
    DictionaryOfNotesSeparatedByDayForTimesBetweenAnd(const QList<std::shared_ptr<BXNote>> &notes, double rangeStart,
                                                      double rangeEnd);

    // Appends the item to the list of the time's day number in the default zone.
    template <class T>
    static void addItemToDictionaryForTime(const std::shared_ptr<T> &item, CalendarItemDayDictionary<T> &dictionary,
                                           double time)
    {
        addItemToDictionaryForKey(item, dictionary, dayNumberInTimeZone(cachedDefaultTimeZone(), time));
    }
    template <class T>
    static void addItemToDictionaryForKey(const std::shared_ptr<T> &item, CalendarItemDayDictionary<T> &dictionary,
                                          qint64 key)
    {
        dictionary[key].append(item);
    }
};
