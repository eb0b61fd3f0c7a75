// A calendar's text read one event at a time, so that its events never stand in memory together:
// the calendar's own properties, zones, to-dos and journals are read first (an ICCalendar without
// events), then each VEVENT on its own as it is asked for. The events come as calendarWithUTF8
// reads them, series first, then the events that override an occurrence (RECURRENCE-ID), each
// in the text's order.
#pragma once

#include "icalendar/ICCalendar.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <utility>

class ICCalendarReader {
public:
    // Null, with error, where calendarWithUTF8 gives null.
    static std::unique_ptr<ICCalendarReader> readerWithUTF8(QByteArray text, km::Error *error = nullptr);

    // The calendar without its events.
    const ICCalendarPtr &calendar() const { return m_calendar; }
    // The next event; null after the last.
    ICEventPtr takeNextEvent();

private:
    struct Slice {
        qsizetype from = 0, to = 0;
    };
    ICCalendarReader() = default;
    // Splits the text at its top-level VEVENTs into m_slices and the calendar's other text; false
    // for text of another shape (several calendars, text outside the calendar, a component left
    // open), which is then read whole.
    bool split(QByteArray *rest);
    ICEventPtr parseSlice(const Slice &s) const;
    // Moves the override slices that read as series (their RECURRENCE-ID did not read) among the
    // series slices, in the text's order.
    void placeSeriesAmongOverrides();

    QByteArray m_text;
    ICCalendarPtr m_calendar;
    // The VEVENTs: series first, then those whose text holds a RECURRENCE-ID, each in the text's
    // order.
    QList<Slice> m_slices;
    qsizetype m_firstOverride = 0;
    // The next slice to read; whether placeSeriesAmongOverrides ran.
    qsizetype m_next = 0;
    bool m_placed = false;
    // Overrides read from series slices (a RECURRENCE-ID only the reader saw), with their slices'
    // starts: handed out among the override slices in the text's order.
    QList<std::pair<qsizetype, ICEventPtr>> m_heldOverrides;
    qsizetype m_nextHeld = 0;
    // Text read whole: its events, series first, in the order they go out.
    QList<ICEventPtr> m_parsedEvents;
    qsizetype m_nextParsed = 0;
};
