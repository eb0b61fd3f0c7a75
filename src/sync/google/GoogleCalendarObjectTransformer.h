// Converts between Google Calendar resources and the store: events both ways, recurrence lines
// both ways and calendar list entries.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class KMCalCalendar;
class KMCalCalendarItem;
class KMCalEvent;
class KMCalEventException;
class KMCalCalendarStore;
class KMCalRecurrenceRule;
namespace km {
class TimeZone;
}
namespace km::ostore {
class Context;
}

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

    // ---- events (GoogleCalendarObjectTransformerIncoming.cpp, …Outgoing.cpp); need the host ----
    // Longest private "locations" / "alarms" value or description metadata block that is read.
    static constexpr qsizetype kMaxPrivateValueLength = 64 * 1024;
    // The event or exception the Google event updated or made; null when it was skipped (same
    // "etag", newer local changes), deleted or parked until its series arrives. The caller saves.
    KMCalEvent *transformIncomingEvent(const QJsonObject &event, const QJsonObject &calendarEntry,
                                       KMCalCalendar *localCalendar, KMCalCalendarStore *store) const;

    // The Google event resource of a local event or exception, never empty for an event: JSON
    // null clears a field on the server, an empty list clears a list, an absent key is not sent.
    // syncInfo: the item's record for the account (its "uid" is empty for an event never sent).
    QJsonObject transformOutgoingEvent(const KMCalEvent *event, const km::ostore::ManagedObject *syncInfo,
                                       KMCalCalendarStore *store) const;

    // ---- incoming event values (GoogleCalendarObjectTransformerEvents.cpp) ----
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
    // The record's lastModified plus the server clock offset is not before the event's "updated".
    bool localChangesAreNewer(const km::ostore::ManagedObject *record, const QJsonObject &event) const;
    void applyIncomingFields(KMCalEvent *item, const QJsonObject &event, const QJsonObject &calendarEntry,
                             KMCalCalendarStore *store) const;
    // The steps of transformIncomingEvent: the local item of the resource and its sync record; no
    // item when the resource is skipped, deleted or parked; finished when the item is the answer as
    // it stands (a cancelled exception).
    struct IncomingEventKeys;
    struct IncomingTarget {
        KMCalEvent *item = nullptr;
        km::ostore::ManagedObject *record = nullptr;
        bool finished = false;
    };
    IncomingTarget incomingExceptionTarget(const QJsonObject &event, const QJsonObject &calendarEntry,
                                           const QString &recurringEventId, const IncomingEventKeys &keys,
                                           KMCalCalendarStore *store) const;
    IncomingTarget incomingEventTarget(const QJsonObject &event, const IncomingEventKeys &keys,
                                       KMCalCalendar *localCalendar, KMCalCalendarStore *store) const;
    // The exception of the parent at the resource's "originalStartTime"; null without one.
    KMCalEventException *newExceptionAtOriginalStart(const QJsonObject &event, KMCalEvent *parent,
                                                    const QString &summary, KMCalCalendarStore *store) const;
    // The steps of transformOutgoingEvent.
    void insertOutgoingDates(QJsonObject &out, const KMCalEvent *event, const KMCalEventException *exception,
                             const std::optional<km::Date> &start, const std::optional<km::TimeZone> &zone) const;
    void insertOutgoingPeople(QJsonObject &out, const KMCalEvent *event, const QString &uid) const;
    void insertOutgoingStatus(QJsonObject &out, const KMCalEvent *event, bool cancelled) const;
    QJsonObject outgoingReminders(const KMCalEvent *event, QJsonArray &privateAlarms) const;
    QJsonObject outgoingPrivateProperties(const KMCalEvent *event, const km::ostore::ObjectList &locations,
                                          const QJsonArray &privateAlarms) const;
    // The steps of applyIncomingFields.
    void applyIncomingDates(KMCalEvent *item, const QJsonObject &event, const QString &title, bool isException) const;
    void applyIncomingRecurrence(KMCalEvent *item, const QJsonObject &event, KMCalCalendarStore *store) const;
    void applyIncomingPeople(KMCalEvent *item, const QJsonObject &event, km::ostore::Context *ctx) const;
    void applyIncomingStatus(KMCalEvent *item, const QJsonObject &event) const;
    km::ostore::ObjectList incomingReminders(const QJsonObject &event, const QJsonObject &calendarEntry,
                                             km::ostore::Context *ctx) const;
    void applyIncomingLocationsAndExtras(KMCalEvent *item, const QJsonObject &event, const DescriptionResult &described,
                                         km::ostore::ObjectList &alarms, KMCalCalendarStore *store) const;

    GoogleCalendarTransformerHost *m_host;
    QRegularExpression m_tagsRegex{QStringLiteral("(^|\\n)( *)((tags *: *)(.*)(\\n|$))"),
                                   QRegularExpression::CaseInsensitiveOption};
    QRegularExpression m_iconRegex{QStringLiteral("(^|\\n*)( *)((icon *: *)(\\S)(\\n?))"),
                                   QRegularExpression::CaseInsensitiveOption};
};

} // namespace km::google
