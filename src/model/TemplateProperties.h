// The field values a template puts into a new event or task. Every field is optional: an absent
// field leaves that field of the item alone. Archived by the keyed coder into the template's
// "keyValueStore"; the archive is shared with the main application and the cloud service, so
// decoding checks every key's kind and leaves a field of the wrong kind absent.
#pragma once

#include "foundation/dates/Calendar.h"
#include "model/KMCalFCPriority.h"
#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "settings/Color.h"
#include "store/AlmanderID.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace km {
class KeyedUnarchiver;
}

class TemplateProperties : public km::Codable {
public:
    static inline const QString kArchiveClassName = QStringLiteral("TemplateProperties");
    // Class name that archives of the main application's current generation carry.
    static inline const QString kArchiveClassAlias = QStringLiteral("Almander_5.TemplateProperties");

    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
        friend bool operator==(const Coordinate &, const Coordinate &) = default;
    };
    struct Location {
        QString title;
        std::optional<QString> address;
        std::optional<Coordinate> coordinate;
        friend bool operator==(const Location &, const Location &) = default;
    };

    // Fields, in declaration order; absent by default.
    std::optional<QString> title;
    std::optional<Location> location;
    std::optional<QString> icon;
    std::optional<km::Color> color;
    std::optional<QStringList> tags;
    std::optional<qint64> sensitivity;
    std::optional<QString> recurrence; // the text of one RRULE property
    std::optional<QString> notes;
    std::optional<km::DateComponents> startTime; // hour and minute
    std::optional<bool> allDay;
    std::optional<double> duration; // days when all-day, else seconds
    std::optional<qint64> busyStatus; // -1: no busy status set
    AlmanderID calendar;
    std::optional<qint64> taskType;
    std::optional<bool> flagged;
    std::optional<qint64> action;
    AlmanderID project;
    AlmanderID context;
    std::optional<qint64> priority;
    std::optional<KMCalFCPriority> coveyPriority;
    std::optional<QStringList> childTasks;

    // Registers the reader under the class name and its alias.
    static void registerCoding();
    static void registerArchiveAlias();

    // Accessors for callers without optional values.
    QString locationTitle() const;
    QString locationAddress() const;
    Coordinate locationCoordinates() const; // (0, 0) without a location or coordinate
    bool hasSensitivity() const { return sensitivity.has_value(); }
    bool hasTaskAction() const { return action.has_value(); }
    bool hasPriority() const { return priority.has_value(); }
    bool hasTaskType() const { return taskType.has_value(); }
    bool hasBusyStatus() const { return busyStatus.has_value() && *busyStatus != -1; }
    bool flaggedStatusIsSet() const { return flagged.has_value(); }
    bool allDayIsSet() const { return allDay.has_value(); }
    qint64 objcSensitivity() const { return sensitivity.value_or(-1); }
    qint64 objcBusyStatus() const { return busyStatus.value_or(-1); }
    qint64 objcTaskAction() const { return action.value_or(0); }
    qint64 objcPriority() const { return priority.value_or(0); }
    qint64 objcTaskType() const { return taskType.value_or(0); }
    bool objcFlagged() const { return flagged.value_or(false); }
    bool objcIsAllDay() const { return allDay.value_or(false); }
    double objcDuration() const { return duration.value_or(0); }

    // End of an item starting at start. An all-day duration that is not finite or whose day count
    // does not fit counts as no duration (end = start), as does a day the calendar cannot reach.
    km::Date calculatedEndTimeFor(km::Date start) const;

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // Reads the keys one by one; never fails the archive for a key of the wrong kind.
    static std::shared_ptr<TemplateProperties> initWithCoder(km::KeyedUnarchiver &coder);

    std::shared_ptr<TemplateProperties> copy() const { return std::make_shared<TemplateProperties>(*this); }

    // Classes a template archive may hold.
    static QStringList archiveClasses();
};
