// Converts between Google Calendar resources and the store: recurrence lines both ways and
// calendar list entries.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class KMCalCalendar;
class KMCalCalendarStore;
class KMCalRecurrenceRule;

namespace km::google {

class GoogleCalendarTransformerHost;

class GoogleCalendarObjectTransformer {
public:
    // The host may be null (the tasks transformer uses only the recurrence conversions).
    explicit GoogleCalendarObjectTransformer(GoogleCalendarTransformerHost *host = nullptr) : m_host(host) {}

    GoogleCalendarTransformerHost *syncOperation() const { return m_host; }
    void setSyncOperation(GoogleCalendarTransformerHost *host) { m_host = host; }

    // ---- recurrence lines (GoogleCalendarObjectTransformerRecurrence.cpp) ----
    // One "RRULE:..." line as the iCalendar writer words it; nothing without a rule.
    std::optional<QString> transformOutgoingRecurrence(const KMCalRecurrenceRule *rule, km::Date start,
                                                       bool isDateOnly) const;
    struct IncomingRecurrence {
        // The first RRULE the store accepts, inserted into the store; null when none.
        km::ostore::ObjectRef<KMCalRecurrenceRule> rule;
        // Excluded dates in line order; date-only ones at local midnight.
        QList<km::Date> excludedDates;
    };
    IncomingRecurrence transformIncomingRecurrence(const QStringList &lines, KMCalCalendarStore *store) const;

    // ---- calendars (GoogleCalendarObjectTransformerCalendarList.cpp); need the host ----
    // The entry's local calendar, made (with the entry's colour) when new; null when the entry's
    // "etag" is the stored one.
    KMCalCalendar *transformIncomingCalendarListEntry(const QJsonObject &entry, KMCalCalendarStore *store) const;
    // The calendar resource: "id" (when the record has one), "summary" and "description".
    QJsonObject transformOutgoingCalendar(const KMCalCalendar *calendar, const km::ostore::ManagedObject *syncInfo,
                                          KMCalCalendarStore *store) const;
    // The list entry: "id" (also when empty) and "backgroundColor".
    QJsonObject transformOutgoingCalendarListEntry(const KMCalCalendar *calendar,
                                                   const km::ostore::ManagedObject *syncInfo,
                                                   KMCalCalendarStore *store) const;

private:
    GoogleCalendarTransformerHost *m_host;
};

} // namespace km::google
