// The business-logic object of a system calendar's mirror or snapshot: its colour, icon and the
// program's own values, kept in the "EventKitExtraData" cache under its external identifier.
#pragma once

#include "model/CalendarBusinessLogicProtocol.h"
#include "settings/Color.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class KMCalCalendarBusinessLogic
{
public:
    static constexpr int kBirthdayCalendarType = 4;
    // The values of a system calendar these operations read.
    struct EKCalendarValues {
        std::optional<km::Color> color;
        int type = 0;
    };

    explicit KMCalCalendarBusinessLogic(CalendarBusinessLogicProtocol *calendar = nullptr)
        : m_calendar(calendar)
    {
    }

    // Non-owning: the calendar owns its business logic and clears this before it goes.
    CalendarBusinessLogicProtocol *representedCalendar() const { return m_calendar; }
    void setRepresentedCalendar(CalendarBusinessLogicProtocol *calendar) { m_calendar = calendar; }

    // The program's colour, else the system calendar's, else black; none for a broken colour array.
    std::optional<km::Color> colorFromEKCalendar(const EKCalendarValues &calendar) const;
    // The program's icon, else the cake for a birthday calendar, else none.
    QString iconFromEKCalendar(const EKCalendarValues &calendar) const;
    QVariant extraDictionaryValueForKey(const QString &key) const;
    std::optional<QVariantMap> extraDictionaryValuesForKeys(const QStringList &keys) const;
    void setExtraDictionaryValueForKey(const QVariant &value, const QString &key);

    std::optional<km::Color> _colorFromEKCalendarUsingPropertyDictionary(const EKCalendarValues &calendar,
                                                                         const QVariantMap &dictionary) const;
    QString _iconFromEKCalendarUsingPropertyDictionary(const EKCalendarValues &calendar,
                                                       const QVariantMap &dictionary) const;

    // Shared with the event's business logic: the values of the keys that have one, in key order;
    // the read-modify-write of one item's dictionary under the cache's lock.
    static QVariantMap valuesForKeys(const QVariantMap &dictionary, const QStringList &keys);
    static void storeExtraValue(const QString &identifier, const QVariant &value, const QString &key);

private:
    QVariantMap dictionary() const;
    QString externalIdentifier() const { return m_calendar ? m_calendar->externalIdentifier() : QString(); }

    CalendarBusinessLogicProtocol *m_calendar;
};
