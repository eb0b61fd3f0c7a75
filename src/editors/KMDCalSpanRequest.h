// The question which occurrences of a repeating event a change or a deletion applies to, asked in
// a modal alert, and the three confirmations the event editor asks before series-wide changes.
// Spans: 0 this occurrence, 1 this and the later ones, 2 all, -1 cancelled.
//
//   KMDCalSpanRequest request;
//   request.setIsDeleteRequest(true);
//   request.setSpanOptions(KMDCalSpanRequest::SpanOptionsForKMEventOcurrences());
//   const qint64 span = request.getSpan();
#pragma once

#include "foundation/NSAlertBlocks.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class KMDCalSpanRequest {
public:
    using SpanSet = QSet<qint64>;

    // System calendars: 0, 1.
    static SpanSet SpanOptionsForEKEvents() { return {0, 1}; }
    // The root of one of the program's own series: 0, 2.
    static SpanSet SpanOptionsForRootKMEvents() { return {0, 2}; }
    // An occurrence or exception of one of the program's own series: 0, 1, 2.
    static SpanSet SpanOptionsForKMEventOcurrences() { return {0, 1, 2}; }

    const SpanSet &spanOptions() const { return m_spanOptions; }
    void setSpanOptions(SpanSet options) { m_spanOptions = std::move(options); }
    bool isDeleteRequest() const { return m_isDeleteRequest; }
    void setIsDeleteRequest(bool on) { m_isDeleteRequest = on; }
    bool multipleEventsSelected() const { return m_multipleEventsSelected; }
    void setMultipleEventsSelected(bool on) { m_multipleEventsSelected = on; }

    // Runs the alert and answers the chosen span, or -1.
    qint64 getSpan() const;

    // The alert getSpan runs and, for each of its buttons before Cancel, the span it answers.
    km::AlertRequest alertRequest() const;
    QList<qint64> buttonSpans() const;
    // The span of a pressed button index (Cancel and anything unknown: -1).
    qint64 spanForButtonIndex(int index) const;

    static bool confirmChangeCalendar();
    static bool confirmChangeCalendarInEditor();
    static bool confirmChangeRecurrenceRule();

private:
    static bool confirm(const QString &messageKey, const QString &informativeKey);

    SpanSet m_spanOptions;
    bool m_isDeleteRequest = false;
    bool m_multipleEventsSelected = false;
};
