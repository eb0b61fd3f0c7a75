// The series of one import that became single events (their rule could not be held): an override
// of a later occurrence has no event to attach to and is left out; one of the first occurrence
// applies to the single event. The single events are held (an import saved in batches lets go of
// the others) and looked up by their current ID in the context at hand.
#pragma once

#include "icalendar/ICEvent.h"
#include "model/KMCalEvent.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/ObjectRef.h"

#include <QHash>
#include <QString>

class ICSDroppedSeries {
public:
    void add(const ICEvent &series, const KMCalEvent *single)
    {
        if (series.uniqueIdentifier && series.dateTimeStart && single)
            m_series.insert(series.uniqueIdentifier->uidString(),
                            {series.dateTimeStart->date().seconds(),
                             km::ostore::ObjectRef<KMCalEvent>(const_cast<KMCalEvent *>(single))});
    }

    // Whether the VEVENT overrides an occurrence of a dropped series.
    bool overrides(const ICEvent &e) const
    {
        return e.recurrenceID && e.uniqueIdentifier && m_series.contains(e.uniqueIdentifier->uidString());
    }

    // The single event in ctx an override of the first occurrence applies to; null for a later one.
    km::ostore::ObjectRef<KMCalEvent> firstOccurrence(const ICEvent &override, km::ostore::Context *ctx) const
    {
        if (!overrides(override) || !ctx)
            return {};
        const Series s = m_series.value(override.uniqueIdentifier->uidString());
        const ICDatePtr &when = override.recurrenceID->date();
        if (!when || when->date().seconds() != s.start || !s.single)
            return {};
        // A save since gave it its permanent ID.
        return ctx->existingObject(s.single->objectID()).as<KMCalEvent>();
    }

private:
    struct Series {
        double start = 0;
        km::ostore::ObjectRef<KMCalEvent> single;
    };
    QHash<QString, Series> m_series;
};
