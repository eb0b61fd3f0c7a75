// A calendar: one collection folder of a source, for events or for reminders. A folder holding
// both gives two calendars with their own identifiers. Title and colour may be read and set from
// several threads.
#pragma once

#include "platform/syscalendar/EKSource.h"

#include <QColor>
#include <QString>
#include <memory>
#include <mutex>

namespace km::syscal {

class EKEventStore;
struct StoreCore;

enum EKEntityType : int { EKEntityTypeEvent = 0, EKEntityTypeReminder = 1 };
enum EKEntityMask : int { EKEntityMaskEvent = 1, EKEntityMaskReminder = 2 };

enum EKCalendarType : int {
    EKCalendarTypeLocal = 0,
    EKCalendarTypeCalDAV = 1,
    EKCalendarTypeExchange = 2,
    EKCalendarTypeSubscription = 3,
    EKCalendarTypeBirthday = 4,
};

enum EKCalendarEventAvailabilityMask : int {
    EKCalendarEventAvailabilityNone = 0,
    EKCalendarEventAvailabilityBusy = 1,
    EKCalendarEventAvailabilityFree = 2,
    EKCalendarEventAvailabilityTentative = 4,
    EKCalendarEventAvailabilityUnavailable = 8,
};

class EKCalendar;
using EKCalendarPtr = std::shared_ptr<EKCalendar>;

class EKCalendar {
public:
    // A new calendar, not yet saved (saveCalendar makes its folder).
    static EKCalendarPtr calendarForEntityTypeEventStore(int entityType, EKEventStore *store);

    EKCalendar(int entityType, QString identifier, EKSourcePtr source, QString folderName, QString title,
               QColor color, bool writable);

    QString calendarIdentifier() const;
    QString title() const;
    void setTitle(const QString &title);
    QColor color() const;
    void setColor(const QColor &color);
    EKSourcePtr source() const;
    void setSource(EKSourcePtr source);
    int type() const;
    int allowedEntityTypes() const { return m_entityType == EKEntityTypeEvent ? EKEntityMaskEvent : EKEntityMaskReminder; }
    int entityType() const { return m_entityType; }
    bool allowsContentModifications() const;
    bool isImmutable() const { return !allowsContentModifications(); }
    int supportedEventAvailabilities() const;

    // The collection folder's name inside its source (empty until a new calendar is saved).
    QString folderName() const;
    bool isNew() const { return folderName().isEmpty(); }
    // Whether title or colour were set since the calendar was read.
    bool hasChanges() const;

    // Calendars compare equal by identifier.
    friend bool operator==(const EKCalendar &a, const EKCalendar &b) { return a.calendarIdentifier() == b.calendarIdentifier(); }

private:
    // field = value under the mutex, remembering that the calendar changed.
    template <class T> void assignTracked(T &field, const T &value)
    {
        std::lock_guard lock(m_mutex);
        m_changed = m_changed || value != field;
        field = value;
    }

    friend class EKEventStore;
    friend struct StoreCore;
    void refreshFrom(const EKCalendar &read);
    void markSaved(const QString &identifier, const QString &folderName);

    int m_entityType;
    mutable std::mutex m_mutex;
    QString m_identifier;
    EKSourcePtr m_source;
    QString m_folder;
    QString m_title;
    QColor m_color;
    bool m_writable;
    bool m_changed = false;
};

} // namespace km::syscal
