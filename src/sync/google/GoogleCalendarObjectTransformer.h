// Converts between Google Calendar resources and the store: recurrence lines both ways and
// calendar list entries.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class KMCalCalendar;
class KMCalCalendarItem;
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

    // ---- incoming events (GoogleCalendarObjectTransformerEvents.cpp) ----
    // Values of the private "locations" and "alarms" lists. Null, and values of another type, give
    // the default; a string gives its leading number (0 when it has none).
    static bool isJsonNull(const QJsonValue &value) { return value.isNull(); }
    // A non-empty string as it is, a number as its decimal text.
    static std::optional<QString> jsonToString(const QJsonValue &value, std::optional<QString> fallback);
    static std::optional<float> jsonToFloat(const QJsonValue &value, std::optional<float> fallback);
    static std::optional<qint32> jsonToInteger(const QJsonValue &value, std::optional<qint32> fallback);
    static std::optional<double> jsonToDouble(const QJsonValue &value, std::optional<double> fallback);

    // What an event's description gave besides the notes.
    struct DescriptionResult {
        bool gaveIcon = false;
        bool gaveTags = false;
    };
    // An event's description: its "icon:" and "tags:" lines and the metadata block become the
    // item's icon and tags, the rest its notes. An empty description changes nothing.
    DescriptionResult applyIncomingDescription(KMCalCalendarItem *item, const QString &description,
                                               KMCalCalendarStore *store) const;

private:
    GoogleCalendarTransformerHost *m_host;
    QRegularExpression m_tagsRegex{QStringLiteral("(^|\\n)( *)((tags *: *)(.*)(\\n|$))"),
                                   QRegularExpression::CaseInsensitiveOption};
    QRegularExpression m_iconRegex{QStringLiteral("(^|\\n*)( *)((icon *: *)(\\S)(\\n?))"),
                                   QRegularExpression::CaseInsensitiveOption};
};

} // namespace km::google
