/*
 * Reads a calendar while leaving its events to be parsed one at a time, as takeNextEvent asks for
 * them. split cuts the text into the byte ranges of the VEVENTs and the rest, and the rest is
 * parsed at once, so its time zones are ready for every event. Events without a RECURRENCE-ID
 * (series) are handed out before those with one (overrides). Text that split cannot cut is parsed
 * whole, and its events are handed out in the same order from a list. The slices are offsets into
 * m_text, which must stay unchanged until the last one is read.
 */
#include "icalendar/ICCalendarReader.h"

#include "icalendar/ICLibical.h"

#include <QByteArrayView>
#include <algorithm>

namespace {

// One content line of the text: where it stands (its folds and line end included) and the start
// of its unfolded text, enough to tell BEGIN, END and a property's name.
struct ContentLine {
    qsizetype from = 0, to = 0;
    QByteArray head;
};

constexpr qsizetype kHeadBytes = 80;

// Calls f once for each unfolded line and stops when f returns false. A line is complete only when
// the next one turns out not to be a fold, so f runs one line behind and the last line is
// delivered after the loop.
template <class F> void forEachContentLine(const QByteArray &text, F &&f)
{
    ContentLine current;
    bool have = false;
    const qsizetype n = text.size();
    for (qsizetype pos = 0; pos < n;) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? n : end + 1;
        QByteArrayView physical = QByteArrayView(text).sliced(pos, end - pos);
        while (!physical.isEmpty() && (physical.back() == '\n' || physical.back() == '\r'))
            physical.chop(1);
        // A leading space or tab marks a continuation, and that one character is dropped:
        // "RECURRENCE" followed by " -ID:" gives "RECURRENCE-ID:". The head grows only while
        // shorter than 80 bytes and by at most 80 at a time, so it never exceeds 159, however long
        // the property is.
        if (have && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            if (current.head.size() < kHeadBytes)
                current.head.append(physical.sliced(1).first(std::min(physical.size() - 1, kHeadBytes)));
            current.to = end;
        } else {
            if (have && !f(current))
                return;
            current.from = pos;
            current.to = end;
            current.head = physical.first(std::min(physical.size(), kHeadBytes)).toByteArray();
            have = true;
        }
        pos = end;
    }
    if (have)
        f(current);
}

// "KEYWORD:VALUE", either in any case.
bool isLine(const QByteArray &head, QByteArrayView keyword, QByteArrayView value)
{
    const QByteArrayView t = QByteArrayView(head).trimmed();
    // The length is compared first, which keeps the positions used afterwards in range.
    return t.size() == keyword.size() + 1 + value.size() && t.first(keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0
           && t.at(keyword.size()) == ':' && t.sliced(keyword.size() + 1).compare(value, Qt::CaseInsensitive) == 0;
}

// A line of the property or keyword word.
bool startsWithWord(const QByteArray &head, QByteArrayView word)
{
    // The character after the word must be ':' or ';', so "ENDING:" is not taken for END, while
    // "RECURRENCE-ID;TZID=" does match.
    return head.size() > word.size() && QByteArrayView(head).first(word.size()).compare(word, Qt::CaseInsensitive) == 0
           && (head.at(word.size()) == ':' || head.at(word.size()) == ';');
}

bool isBlank(const QByteArray &head) { return head.trimmed().isEmpty(); }

} // namespace

std::unique_ptr<ICCalendarReader> ICCalendarReader::readerWithUTF8(QByteArray text, km::Error *error)
{
    // Text after a NUL byte is not read, as libical's reader does not read it.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    std::unique_ptr<ICCalendarReader> reader(new ICCalendarReader);
    QByteArray rest;
    reader->m_text = std::move(text);
    // An oversized text skips split and goes to calendarWithUTF8 below, which refuses it and fills
    // in error.
    if (reader->m_text.size() <= ICCalendar::kMaxTextBytes && reader->split(&rest)) {
        reader->m_calendar = ICCalendar::calendarWithUTF8(rest, error);
        if (!reader->m_calendar)
            return nullptr;
        return reader;
    }
    reader->m_slices.clear();
    reader->m_calendar = ICCalendar::calendarWithUTF8(reader->m_text, error);
    reader->m_text.clear();
    if (!reader->m_calendar)
        return nullptr;
    // Puts the events in the order the slices would give: series first, then overrides, each group
    // in text order.
    QList<ICEventPtr> overrides;
    for (ICEventPtr &e : reader->m_calendar->events)
        if (e)
            (e->recurrenceID ? overrides : reader->m_parsedEvents).append(std::move(e));
    reader->m_calendar->events.clear();
    reader->m_parsedEvents.append(overrides);
    return reader;
}

// Tracks nesting by counting BEGIN and END. A calendar with an event that holds an alarm runs 1,
// 2, 3, 2, 1, 0. On false the members are untouched, and the caller parses the whole text instead
// of using rest.
bool ICCalendarReader::split(QByteArray *rest)
{
    QList<Slice> series, overrides;
    int depth = 0;
    bool started = false, ended = false, shaped = true;
    Slice event{-1, -1};
    bool overriding = false;
    qsizetype restFrom = 0;
    forEachContentLine(m_text, [&](const ContentLine &line) {
        if (ended) {
            // Only blank lines may follow the calendar. Anything else, such as a second calendar,
            // makes split fail.
            shaped = isBlank(line.head);
            return shaped;
        }
        if (!started) {
            if (isBlank(line.head))
                return true;
            if (!isLine(line.head, "BEGIN", "VCALENDAR")) {
                shaped = false;
                return false;
            }
            started = true;
            depth = 1;
            return true;
        }
        if (startsWithWord(line.head, "BEGIN")) {
            ++depth;
            if (depth == 2 && isLine(line.head, "BEGIN", "VEVENT")) {
                event = {line.from, -1};
                overriding = false;
                rest->append(QByteArrayView(m_text).sliced(restFrom, line.from - restFrom));
            }
        } else if (startsWithWord(line.head, "END")) {
            --depth;
            // from is -1 outside an event, so the end of another component at this depth, a VTODO
            // for instance, leaves its text in rest.
            if (depth == 1 && event.from >= 0) {
                event.to = line.to;
                (overriding ? overrides : series).append(event);
                event = {-1, -1};
                restFrom = line.to;
            } else if (depth == 0) {
                ended = true;
            }
        } else if (depth == 2 && event.from >= 0 && startsWithWord(line.head, "RECURRENCE-ID")) {
            overriding = true;
        }
        return true;
    });
    if (!shaped || !started || !ended)
        return false;
    rest->append(QByteArrayView(m_text).sliced(restFrom));
    m_slices = std::move(series);
    // Slices before this index are series, those from it on are overrides; both groups stay in
    // text order.
    m_firstOverride = m_slices.size();
    m_slices.append(overrides);
    return true;
}

// Example: with series at offsets 100 and 900 and a supposed override at 500 that parses without a
// recurrenceID, the series become 100, 500, 900 and m_firstOverride goes from 2 to 3. Slices that
// do not parse stay with the overrides and are skipped later. This must run before m_next moves,
// because it shifts the indexes.
void ICCalendarReader::placeSeriesAmongOverrides()
{
    // A RECURRENCE-ID libical does not read leaves a series: read once here, so that it takes its
    // place among the series.
    QList<Slice> series = m_slices.first(m_firstOverride), overrides;
    for (qsizetype i = m_firstOverride; i < m_slices.size(); ++i) {
        const ICEventPtr e = parseSlice(m_slices.at(i));
        if (e && !e->recurrenceID)
            series.insert(std::lower_bound(series.begin(), series.end(), m_slices.at(i).from,
                                           [](const Slice &s, qsizetype from) { return s.from < from; }),
                          m_slices.at(i));
        else
            overrides.append(m_slices.at(i));
    }
    m_slices = std::move(series);
    m_firstOverride = m_slices.size();
    m_slices.append(overrides);
}

// libical gets the event inside a small calendar of its own. That has no VTIMEZONE, so TZIDs are
// resolved with the zones of m_calendar, which must have been read already.
ICEventPtr ICCalendarReader::parseSlice(const Slice &s) const
{
    QByteArray text = QByteArrayLiteral("BEGIN:VCALENDAR\r\n");
    // At most 17 bytes follow the slice, a line end of 2 and the END line of 15, so 20 spare bytes
    // avoid a second allocation.
    text.reserve(text.size() + (s.to - s.from) + 20);
    text.append(QByteArrayView(m_text).sliced(s.from, s.to - s.from));
    if (!text.endsWith('\n'))
        text.append("\r\n");
    text.append("END:VCALENDAR\r\n");
    ic::ReadIssueScope issues;
    const ic::ComponentPtr c = ic::componentWithText(text);
    if (!c)
        return nullptr;
    for (icalcomponent *e : ic::components(c.get(), ICAL_VEVENT_COMPONENT))
        return ICEvent::eventWithComponent(e, m_calendar->timeZoneComponents);
    return nullptr;
}

// Returns null when no events are left, and again on further calls. Swapping null into the list
// hands the event over, so the reader does not keep it alive.
ICEventPtr ICCalendarReader::takeNextEvent()
{
    if (m_nextParsed < m_parsedEvents.size())
        return std::exchange(m_parsedEvents[m_nextParsed++], nullptr);
    if (!m_placed) {
        m_placed = true;
        placeSeriesAmongOverrides();
    }
    for (;;) {
        if (m_next < m_firstOverride) {
            const Slice s = m_slices.at(m_next++);
            ICEventPtr e = parseSlice(s);
            // Parsing can reveal a recurrenceID that split did not see. Such an event waits with
            // its offset until the series are done.
            if (e && e->recurrenceID)
                m_heldOverrides.append({s.from, std::move(e)});
            else if (e)
                return e;
            continue;
        }
        // The overrides, those found among the series slices in their places.
        const bool slicesLeft = m_next < m_slices.size();
        const bool heldLeft = m_nextHeld < m_heldOverrides.size();
        // Merges two lists that are both in text order. With a held override at 300 and slices at
        // 250 and 700, they come out as 250, 300, 700.
        if (heldLeft && (!slicesLeft || m_heldOverrides.at(m_nextHeld).first < m_slices.at(m_next).from))
            return std::exchange(m_heldOverrides[m_nextHeld++].second, nullptr);
        if (!slicesLeft) {
            m_text.clear();
            return nullptr;
        }
        // A slice that yields no event is skipped, so null is returned only at the end.
        if (ICEventPtr e = parseSlice(m_slices.at(m_next++)))
            return e;
    }
}
