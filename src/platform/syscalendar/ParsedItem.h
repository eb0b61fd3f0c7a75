// One item file as plain values: what the reader takes from the text and the store hands out.
// Nothing here points into libical, so a parsed file may be read from any thread.
#pragma once

#include "platform/syscalendar/ZoneRef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <libical/ical.h>
#include <limits>
#include <optional>
#include <vector>

namespace km::syscal {

// A date value: wall time (zone pointer unset) and its zone; `t` null when absent.
struct WallTime {
    icaltimetype t = icaltime_null_time();
    ZoneRef zone;
    bool isNull() const { return icaltime_is_null_time(t); }
    bool isDate() const { return t.is_date != 0; }
};

struct ParsedAlarm {
    std::optional<double> relativeOffset; // seconds from the related date
    bool relatedToEnd = false;
    std::optional<double> absoluteDate;   // seconds since 2001
    QString description;
    bool hasLocation = false;
    QString locationTitle;
    double latitude = 0, longitude = 0, radius = 0;
    bool hasGeo = false;
    int proximity = 0; // 0 none, 1 enter, 2 leave
};

struct ParsedParticipant {
    QString name;
    QString address; // the URI as written ("mailto:...")
    QString cutype;
    QString partstat;
    QString role;
};

struct ParsedComponent {
    QString summary, description, location, url, status, transp, busyStatus;
    WallTime start, end, due, recurrenceId;
    std::optional<icaldurationtype> duration;
    std::vector<icalrecurrencetype> rules;
    std::vector<WallTime> rdates, exdates;
    std::optional<double> lastModified, completed;
    int priority = 0;
    std::vector<ParsedAlarm> alarms;
    std::optional<ParsedParticipant> organizer;
    std::vector<ParsedParticipant> attendees;
    bool isOverride() const { return !recurrenceId.isNull(); }
};

struct ParsedFile {
    enum class Kind { Event, Todo };
    Kind kind = Kind::Event;
    QString uid;
    std::optional<ParsedComponent> master;
    std::vector<ParsedComponent> overrides;
    // Set when the file holds several UIDs, RRULEs of SECONDLY to HOURLY, RDATE periods or more
    // than one master: read, but never rewritten.
    bool rewritable = true;
    // No occurrence of the file starts before extentFrom or ends after extentTo, in any default
    // zone (set by the reader; infinite: not known, the file is always expanded).
    double extentFrom = -std::numeric_limits<double>::infinity();
    double extentTo = std::numeric_limits<double>::infinity();
};

} // namespace km::syscal

namespace km::syscal {

// What tells a file version from the next: inode, size and modification time.
struct FileStamp {
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool isNull() const { return size < 0; }
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

} // namespace km::syscal
