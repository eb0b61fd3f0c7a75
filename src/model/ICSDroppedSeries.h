// The series of one import that became single events (their rule could not be held): an override
// of a later occurrence has no event to attach to and is left out; one of the first occurrence
// applies to the single event.
#pragma once

#include "icalendar/ICEvent.h"

#include <QHash>
#include <QString>

class KMCalEvent;

class ICSDroppedSeries {
public:
    void add(const ICEvent &series, KMCalEvent *single)
    {
        if (series.uniqueIdentifier && series.dateTimeStart && single)
            m_series.insert(series.uniqueIdentifier->uidString(), {series.dateTimeStart->date().seconds(), single});
    }

    // Whether the VEVENT overrides an occurrence of a dropped series.
    bool overrides(const ICEvent &e) const { return e.recurrenceID && e.uniqueIdentifier && m_series.contains(e.uniqueIdentifier->uidString()); }

    // The single event an override of the first occurrence applies to; null for a later one.
    KMCalEvent *firstOccurrence(const ICEvent &override) const
    {
        if (!overrides(override))
            return nullptr;
        const Series s = m_series.value(override.uniqueIdentifier->uidString());
        const ICDatePtr &when = override.recurrenceID->date();
        return when && when->date().seconds() == s.start ? s.single : nullptr;
    }

private:
    struct Series {
        double start = 0;
        KMCalEvent *single = nullptr;
    };
    QHash<QString, Series> m_series;
};
