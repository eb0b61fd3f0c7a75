// A plain snapshot of one planned firing of an alarm, made from an alarm record or from a system
// calendar event and one of its alarms. The notification's texts, sound and identifier are built
// from it, never from the database; snapshots of system-calendar alarms are also kept on disk.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/usernotify/UserNotification.h"
#include "store/AlmanderID.h"

#include <QByteArray>
#include <QString>
#include <optional>

class KMAlarmNotification;
namespace km::syscal {
class EKReminder;
class EKEvent;
class EKAlarm;
} // namespace km::syscal

class AlarmNotificationProperties : public km::Codable {
public:
    static inline const QString kArchiveClassName = QStringLiteral("AlarmNotificationProperties");

    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
        bool isNone() const { return latitude == 0 && longitude == 0; }
        friend bool operator==(const Coordinate &, const Coordinate &) = default;
    };

    // Entity name of the item ("KMCalEvent" for system-calendar events); empty for none.
    QString calendarItemClass;
    AlmanderID almanderID;
    bool isRelativeOffsetToAllDayItem = false;
    bool isRelativeAlarm = false;
    bool isDueDate = false;
    std::optional<km::Date> dateToFire;
    std::optional<km::Date> dateToShow;
    QString title;
    QString location;
    QString locationAddress;
    Coordinate locationCoordinate;
    std::optional<km::unotify::UserNotification> localNotification;

    // The snapshot of a record; every field unset when its alarm has no owning item.
    static AlarmNotificationProperties fromAlarmNotification(const KMAlarmNotification *record);
    // The alarm's absolute date, else the event's start (its end for an end-related alarm) plus
    // the alarm's offset.
    static km::Date fireDateFromEKEvent(const km::syscal::EKEvent &event, const km::syscal::EKAlarm &alarm);
    static AlarmNotificationProperties fromEKEvent(const km::syscal::EKEvent &event, const km::syscal::EKAlarm &alarm);
    // A to-do of a reminder list: the alarm's absolute date, else its due date plus the offset
    // (nullopt for a relative alarm of a to-do without a due date).
    static std::optional<km::Date> fireDateFromEKReminder(const km::syscal::EKReminder &reminder,
                                                          const km::syscal::EKAlarm &alarm);
    static AlarmNotificationProperties fromEKReminder(const km::syscal::EKReminder &reminder, const km::syscal::EKAlarm &alarm);

    // The item class is a task class (tasks and their sub-entities).
    bool isTask() const;
    // One line for logs.
    QString description() const;

    // ---- keyed coding ----
    static bool supportsSecureCoding() { return true; }
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static AlarmNotificationProperties initWithCoder(km::KeyedUnarchiver &coder);
    // The classes a snapshot archive may hold: the snapshot, identifier and notification classes
    // and plain values.
    static QStringList allowedClasses();
    // Lets the keyed unarchiver read snapshots (idempotent).
    static void registerArchiveClass();
    QByteArray archivedData() const;
    // Nothing for data that is not a snapshot archive within the limits (never throws).
    // A list of snapshots as one archive, and back (nothing for anything else).
    static QByteArray archivedData(const QList<AlarmNotificationProperties> &list, km::Error *error = nullptr);
    static std::optional<QList<AlarmNotificationProperties>> listFromArchivedData(const QByteArray &data, km::Error *error = nullptr,
                                                                                 km::KeyedCoderLimits limits = {});
    static std::optional<AlarmNotificationProperties> fromArchivedData(const QByteArray &data, km::Error *error = nullptr,
                                                                       km::KeyedCoderLimits limits = {});
};
