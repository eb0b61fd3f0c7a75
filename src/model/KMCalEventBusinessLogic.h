// The business-logic object of an event (store object or snapshot): the program's own values of a
// system-calendar event, kept in the "EventKitExtraData" cache under the event's external
// identifier, and two conversions of system-calendar event values.
#pragma once

#include "model/EventBusinessLogicProtocol.h"
#include "platform/base/Date.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class KMCalEventBusinessLogic
{
public:
    // The values of a system-calendar event these operations read.
    struct EKEventValues {
        QString eventIdentifier;
        bool allDay = false;
        km::Date endDate;
    };

    explicit KMCalEventBusinessLogic(EventBusinessLogicProtocol *event = nullptr) : m_event(event) {}
    virtual ~KMCalEventBusinessLogic() = default;

    // 1 tentative (2), 2 cancelled (3), else 0.
    static qint64 KMCalEventStatusForEKStatus(qint64 status);
    // One second earlier for an all-day event.
    static km::Date EndDateFromEKEvent(const EKEventValues &event);

    // Non-owning: the event owns its business logic and clears this before it goes.
    EventBusinessLogicProtocol *representedEvent() const { return m_event; }
    void setRepresentedEvent(EventBusinessLogicProtocol *event) { m_event = event; }

    QVariant extraDictionaryValueForKeyFromEkEvent(const QString &key, const EKEventValues &event) const;
    // Null without an external identifier.
    std::optional<QVariantMap> extraDictionaryValuesForKeysFromEkEvent(const QStringList &keys,
                                                                       const EKEventValues &event) const;
    // A non-empty value is set, an invalid value or an empty string removes the key; the system
    // calendar bridge is told.
    void setExtraDictionaryValueForKey(const QVariant &value, const QString &key);

    // The stored dictionary, moved from under the system event identifier to the external
    // identifier where an older build filed it.
    std::optional<QVariantMap> _propertyDictionaryForEkEvent(const EKEventValues &event) const;

private:
    QString externalIdentifier() const { return m_event ? m_event->externalIdentifier() : QString(); }

    EventBusinessLogicProtocol *m_event;
};
