// Edits of one item file: the file is parsed anew, only the properties this layer maps are
// replaced (CATEGORIES, X- properties, attendees and the rest stay as they are), and the text is
// written back with a VTIMEZONE (libical's built-in data, TZID = the IANA name) per zone added;
// properties the edit did not change keep the file's own bytes.
// Not thread-safe per object; libical's built-in zones are guarded inside.
#pragma once

#include "platform/base/Error.h"
#include "platform/syscalendar/DateComponents.h"
#include "platform/syscalendar/EKAlarm.h"
#include "platform/syscalendar/EKRecurrenceRule.h"
#include "platform/syscalendar/ParsedItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <libical/ical.h>
#include <optional>

namespace km::syscal {

struct EventFields {
    QString title, notes, location, url;
    double start = 0, end = 0; // seconds since 2001; all-day: any time of the first and last day
    bool allDay = false;
    QTimeZone zone;            // invalid: floating
    int status = 0;
    int availability = 0;
    QList<EKRecurrenceRule> rules;
    QList<EKAlarm> alarms;
};

struct ReminderFields {
    QString title, notes, location, url;
    std::optional<DateComponents> start, due;
    bool completed = false;
    std::optional<double> completionDate;
    int priority = 0;
    QList<EKRecurrenceRule> rules;
    QList<EKAlarm> alarms;
};

class ItemWriter {
public:
    // original: the file's text; empty for a new file.
    explicit ItemWriter(const QByteArray &original);
    ~ItemWriter();
    ItemWriter(const ItemWriter &) = delete;
    ItemWriter &operator=(const ItemWriter &) = delete;

    bool isValid() const { return m_root != nullptr; }
    // The master (no RECURRENCE-ID) of the kind; created with `uid` when missing.
    icalcomponent *master(icalcomponent_kind kind, const QString &uid);
    // The override of an occurrence (its wall time on the master's clock); created from a copy
    // of the master (without its rules and exceptions) when missing and `create`.
    icalcomponent *override(const icaltimetype &occurrenceWall, bool create);
    void removeOverride(const icaltimetype &occurrenceWall);
    // Drops the overrides from the occurrence on; returns their copies.
    QList<icalcomponent *> takeOverridesFrom(const icaltimetype &occurrenceWall);
    void addExdate(const icaltimetype &occurrenceWall);
    // Ends the master's rules before the occurrence: UNTIL the day before for DATE starts, else
    // one second before in UTC. COUNT gives way to UNTIL.
    void endRulesBefore(const icaltimetype &occurrenceWall, double occurrenceStart);
    // Every master exception date from the occurrence on.
    QList<icaltimetype> exdatesFrom(const icaltimetype &occurrenceWall) const;
    void addComponent(icalcomponent *c);
    // An exception date on `c` in the given zone (the split's new part keeps the later ones).
    void addExdateTo(icalcomponent *c, const icaltimetype &wall, const ZoneRef &zone);
    void setUid(const QString &uid);

    // read: the component's fields as they were read; only the fields that differ are written.
    void applyEvent(icalcomponent *c, const EventFields &f, bool withRules, const EventFields *read = nullptr);
    void applyReminder(icalcomponent *c, const ReminderFields &f, const ReminderFields *read = nullptr);

    // The file's text: the original's bytes for every property and sub-component the edits left
    // as they were, libical's text for the rest. Empty, and refused() true, when the original
    // cannot be matched with libical's reading of it (it is then not rewritten).
    QByteArray text();
    bool refused() const { return m_refused; }

    // The zone and kind of the master's start (for occurrence wall times).
    const WallTime &masterStart() const { return m_masterStart; }

private:
    icalproperty *timeProperty(icalproperty_kind kind, double seconds, const QTimeZone &zone, bool isDate);
    icalproperty *wallProperty(icalproperty_kind kind, const icaltimetype &wall, const ZoneRef &zone);
    void setTimes(icalcomponent *c, const EventFields &f);
    void setRules(icalcomponent *c, const QList<EKRecurrenceRule> &rules, bool allDay);
    void setAlarms(icalcomponent *c, const QList<EKAlarm> &alarms, bool relatedToEnd, const QString &title);
    void stamp(icalcomponent *c);
    bool sameOccurrence(icalcomponent *c, const icaltimetype &wall) const;
    // An override's RECURRENCE-ID on the master's wall clock (null for the master).
    icaltimetype recurrenceWall(icalcomponent *c) const;

    QByteArray serialize();

    icalcomponent *m_root = nullptr;
    QByteArray m_original, m_baseline;
    bool m_refused = false;
    WallTime m_masterStart;
    QList<QByteArray> m_zonesUsed;
};

// Replaces folder/fileName by `bytes`: a hidden temporary file in the same folder, fsync, rename,
// folder fsync. `expected`: the version the caller read (null: the file must not exist); a file
// that changed since gives a conflict error and stays as it is. Sets *written to the new version.
km::Error replaceFileAtomically(const QString &folder, const QString &fileName, const QByteArray &bytes,
                                const FileStamp &expected, FileStamp *written);
// Replaces a metadata file of a collection folder ("displayname", "color") the same way.
km::Error replaceMetadataFile(const QString &folder, const QString &name, const QByteArray &bytes);
// Unlinks folder/fileName when it is still the version `expected`.
km::Error removeFileChecked(const QString &folder, const QString &fileName, const FileStamp &expected);

} // namespace km::syscal
