// What events and reminders share. Items are handed between threads one at a time; only the
// associated-value slot (the safe identifier) may be used from several threads at once.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKAlarm.h"
#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKParticipant.h"
#include "platform/syscalendar/EKRecurrenceRule.h"
#include "platform/syscalendar/ParsedItem.h"

#include <QHash>
#include <QList>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

namespace km::syscal {

class EKEvent;
class EKEventStore;
class EKReminder;
struct StoreCore;

// What an item asks of the store object it came from: to read its own file again (the store's
// StoreCore answers; false when the item is gone from the folder).
class ItemStore {
public:
    virtual ~ItemStore() = default;
    virtual bool refreshEvent(EKEvent &event) const = 0;
    virtual bool refreshReminder(EKReminder &reminder) const = 0;
};

// Where an item was read from: the file version it came from (for the conflict check and for
// keeping what the item does not map).
struct ItemOrigin {
    std::shared_ptr<const ParsedFile> file;
    QString sourceRoot;
    QString folderName;
    QString fileName;
    FileStamp stamp;
};

class EKCalendarItem {
public:
    virtual ~EKCalendarItem() = default;

    EKCalendarPtr calendar() const { return m_calendar; }
    void setCalendar(EKCalendarPtr c) { m_calendar = std::move(c); }
    const QString &title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    const QString &notes() const { return m_notes; }
    void setNotes(const QString &n) { m_notes = n; }
    bool hasNotes() const { return !m_notes.isEmpty(); }
    const QUrl &URL() const { return m_url; }
    void setURL(const QUrl &u) { m_url = u; }
    const QString &location() const { return m_location; }
    void setLocation(const QString &l) { m_location = l; }
    // Invalid = floating (nil).
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &z) { m_timeZone = z; }
    const std::optional<km::Date> &lastModifiedDate() const { return m_lastModified; }
    // The file name without ".ics"; empty until saved.
    const QString &calendarItemIdentifier() const { return m_itemIdentifier; }
    // The UID.
    const QString &calendarItemExternalIdentifier() const { return m_externalIdentifier; }

    bool hasAlarms() const { return !m_alarms.isEmpty(); }
    const QList<EKAlarm> &alarms() const { return m_alarms; }
    void setAlarms(const QList<EKAlarm> &a) { m_alarms = a; }
    void addAlarm(const EKAlarm &a) { m_alarms.append(a); }
    void removeAlarm(const EKAlarm &a) { m_alarms.removeOne(a); }

    bool hasAttendees() const { return !m_attendees.isEmpty(); }
    const QList<EKParticipant> &attendees() const { return m_attendees; }

    bool hasRecurrenceRules() const { return !m_rules.isEmpty(); }
    const QList<EKRecurrenceRule> &recurrenceRules() const { return m_rules; }
    void setRecurrenceRules(const QList<EKRecurrenceRule> &r) { m_rules = r; }
    void addRecurrenceRule(const EKRecurrenceRule &r) { m_rules.append(r); }
    void removeRecurrenceRule(const EKRecurrenceRule &r) { m_rules.removeOne(r); }

    // Re-reads the item from its file; false when it is gone (the item is then unchanged).
    bool refresh();

    // Values kept with this object (the safe identifier under "kEKCacheIdentifierKey"); locked.
    QVariant associatedValue(const QString &key) const;
    void setAssociatedValue(const QString &key, const QVariant &value);

    // Whether the item has been saved (or read from a file).
    bool isNew() const { return !m_origin.file; }
    const ItemOrigin &origin() const { return m_origin; }

protected:
    EKCalendarItem() = default;
    EKCalendarItem(const EKCalendarItem &other);
    virtual bool refreshFromStore() = 0;
    // Every field but the associated values.
    void assignItemFields(const EKCalendarItem &other);

    friend class EKEventStore;
    friend struct StoreCore;
    std::weak_ptr<const ItemStore> m_store;
    EKCalendarPtr m_calendar;
    QString m_title, m_notes, m_location;
    QUrl m_url;
    QTimeZone m_timeZone;
    std::optional<km::Date> m_lastModified;
    QString m_itemIdentifier, m_externalIdentifier;
    QList<EKAlarm> m_alarms;
    QList<EKParticipant> m_attendees;
    QList<EKRecurrenceRule> m_rules;
    ItemOrigin m_origin;

private:
    mutable std::mutex m_slotMutex;
    QHash<QString, QVariant> m_slots;
};

} // namespace km::syscal
