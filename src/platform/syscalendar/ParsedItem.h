// One item file as plain values: what the reader takes from the text and the store hands out.
// Nothing here points into libical, so a parsed file may be read from any thread.
#pragma once

#include "platform/syscalendar/ZoneRef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <libical/ical.h>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace km::syscal {

// A wall time held in 8 bytes, for the many dates of a tree's readings: libical's fields but for
// its zone pointer, which a wall time never sets (its zone is the WallTime's). It converts to and
// from libical's structure.
struct PackedTime {
    PackedTime() : PackedTime(icaltime_null_time()) {}
    PackedTime(const icaltimetype &t) // NOLINT: implicit, as the readings assign libical's values
        : year(qint16(t.year)), month(qint8(t.month)), day(qint8(t.day)), hour(qint8(t.hour)), minute(qint8(t.minute)),
          second(qint8(t.second)), is_date(t.is_date != 0), is_daylight(t.is_daylight != 0)
    {
    }
    operator icaltimetype() const // NOLINT: read where libical's is wanted
    {
        icaltimetype t = icaltime_null_time();
        t.year = year;
        t.month = month;
        t.day = day;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        t.is_date = is_date;
        t.is_daylight = is_daylight;
        return t;
    }

    // Years of four digits and fields of two, as the text and the index give them.
    qint16 year;
    qint8 month, day, hour, minute, second;
    quint8 is_date : 1, is_daylight : 1;
};
static_assert(sizeof(PackedTime) == 8);

// A date value: wall time and its zone; `t` null when absent.
struct WallTime {
    PackedTime t;
    ZoneRef zone;
    bool isNull() const { return icaltime_is_null_time(icaltimetype(t)); }
    bool isDate() const { return t.is_date != 0; }
};

// A repetition rule as libical reads it, held compactly: libical's structure has a fixed array for
// every BY part (about 2.9 KB a rule), this its plain fields and only the BY values up to each
// array's last value that is not an end mark. It converts back to the same structure.
class CompactRule {
public:
    CompactRule() : CompactRule(clearedRule()) {}
    CompactRule(const icalrecurrencetype &r) // NOLINT: implicit, as the rules are pushed as read
        : m_freq(r.freq), m_until(r.until), m_count(r.count), m_interval(r.interval), m_weekStart(r.week_start),
          m_rscale(r.rscale), m_skip(r.skip)
    {
        const short *values = arrays(r);
        for (size_t a = 0; a < kArrays; ++a) {
            size_t n = kArraySizes[a];
            while (n > 0 && values[n - 1] == ICAL_RECURRENCE_ARRAY_MAX)
                --n;
            m_lengths[a] = quint16(n);
            m_values.insert(m_values.end(), values, values + n);
            values += kArraySizes[a];
        }
    }
    operator icalrecurrencetype() const { return expanded(); } // NOLINT: read where libical's is wanted

    icalrecurrencetype expanded() const
    {
        icalrecurrencetype r = clearedRule();
        r.freq = m_freq;
        r.until = m_until;
        r.count = m_count;
        r.interval = m_interval;
        r.week_start = m_weekStart;
        r.rscale = m_rscale;
        r.skip = m_skip;
        short *values = arrays(r);
        const short *from = m_values.data();
        for (size_t a = 0; a < kArrays; ++a) {
            std::copy(from, from + m_lengths[a], values);
            from += m_lengths[a];
            values += kArraySizes[a];
        }
        return r;
    }
    int count() const { return m_count; }

private:
    static constexpr size_t kArrays = 9;
    // The BY arrays in the order of the structure, which has them back to back.
    static constexpr std::array<size_t, kArrays> kArraySizes = {
        ICAL_BY_SECOND_SIZE,   ICAL_BY_MINUTE_SIZE,  ICAL_BY_HOUR_SIZE,  ICAL_BY_DAY_SIZE,  ICAL_BY_MONTHDAY_SIZE,
        ICAL_BY_YEARDAY_SIZE, ICAL_BY_WEEKNO_SIZE, ICAL_BY_MONTH_SIZE, ICAL_BY_SETPOS_SIZE};
    static_assert(offsetof(icalrecurrencetype, by_set_pos) + sizeof(icalrecurrencetype::by_set_pos)
                  - offsetof(icalrecurrencetype, by_second)
                  == (ICAL_BY_SECOND_SIZE + ICAL_BY_MINUTE_SIZE + ICAL_BY_HOUR_SIZE + ICAL_BY_DAY_SIZE
                      + ICAL_BY_MONTHDAY_SIZE + ICAL_BY_YEARDAY_SIZE + ICAL_BY_WEEKNO_SIZE + ICAL_BY_MONTH_SIZE
                      + ICAL_BY_SETPOS_SIZE)
                         * sizeof(short));
    static icalrecurrencetype clearedRule()
    {
        icalrecurrencetype r;
        icalrecurrencetype_clear(&r);
        return r;
    }
    static short *arrays(icalrecurrencetype &r)
    {
        return reinterpret_cast<short *>(reinterpret_cast<char *>(&r) + offsetof(icalrecurrencetype, by_second));
    }
    static const short *arrays(const icalrecurrencetype &r)
    {
        return reinterpret_cast<const short *>(reinterpret_cast<const char *>(&r) + offsetof(icalrecurrencetype, by_second));
    }

    icalrecurrencetype_frequency m_freq;
    icaltimetype m_until;
    int m_count;
    short m_interval;
    icalrecurrencetype_weekday m_weekStart;
    char *m_rscale; // as libical's: not owned (the reader clears it)
    icalrecurrencetype_skip m_skip;
    std::array<quint16, kArrays> m_lengths{};
    std::vector<short> m_values;
};

// An optional value kept apart, for a member most readings lack: a pointer's size when absent
// rather than the value's. Copies copy the value.
template <class T>
class Rare {
public:
    Rare() = default;
    Rare(std::nullopt_t) {} // NOLINT: implicit, as an optional's
    Rare(T value) : m_value(std::make_unique<T>(std::move(value))) {} // NOLINT: implicit, as an optional's
    Rare(const Rare &other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Rare(Rare &&) noexcept = default;
    Rare &operator=(const Rare &other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Rare &operator=(Rare &&) noexcept = default;
    Rare &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }
    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return has_value(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    void reset() { m_value.reset(); }
    template <class... Args>
    T &emplace(Args &&...args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    friend bool operator==(const Rare &a, const Rare &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }

private:
    std::unique_ptr<T> m_value;
};

struct AlarmLocation {
    QString title;
    double latitude = 0, longitude = 0, radius = 0;
    bool hasGeo = false;
};

struct ParsedAlarm {
    std::optional<double> relativeOffset; // seconds from the related date
    std::optional<double> absoluteDate;   // seconds since 2001
    QString description;
    Rare<AlarmLocation> location; // most alarms have none
    bool relatedToEnd = false;
    int proximity = 0; // 0 none, 1 enter, 2 leave
};

struct ParsedParticipant {
    QString name;
    QString address; // the URI as written ("mailto:...")
    QString cutype;
    QString partstat;
    QString role;
};

// What most components lack: a web address, a transparency and busy status, a task's due date and
// completion, an override's recurrence date, a duration, extra and excluded dates, the people.
struct ComponentRarities {
    QString url, transp, busyStatus;
    WallTime due, recurrenceId;
    std::optional<icaldurationtype> duration;
    std::vector<WallTime> rdates, exdates;
    std::optional<double> completed;
    Rare<ParsedParticipant> organizer;
    std::vector<ParsedParticipant> attendees;
    bool isEmpty() const
    {
        return url.isEmpty() && transp.isEmpty() && busyStatus.isEmpty() && due.isNull() && recurrenceId.isNull() && !duration && rdates.empty() && exdates.empty() && !completed
            && !organizer && attendees.empty();
    }
};

struct ParsedComponent {
    QString summary, description, location, status;
    WallTime start, end;
    std::vector<CompactRule> rules;
    std::optional<double> lastModified;
    int priority = 0;
    std::vector<ParsedAlarm> alarms;

    const QString &url() const { return rare().url; }
    const QString &transp() const { return rare().transp; }
    const QString &busyStatus() const { return rare().busyStatus; }
    const WallTime &due() const { return rare().due; }
    const WallTime &recurrenceId() const { return rare().recurrenceId; }
    const std::optional<icaldurationtype> &duration() const { return rare().duration; }
    const std::vector<WallTime> &rdates() const { return rare().rdates; }
    const std::vector<WallTime> &exdates() const { return rare().exdates; }
    const std::optional<double> &completed() const { return rare().completed; }
    const Rare<ParsedParticipant> &organizer() const { return rare().organizer; }
    const std::vector<ParsedParticipant> &attendees() const { return rare().attendees; }
    bool isOverride() const { return !recurrenceId().isNull(); }

    // For setting them: made when first asked for; settle() lets them go again when none is set.
    ComponentRarities &rarities() { return m_rarities ? *m_rarities : m_rarities.emplace(); }
    void settle()
    {
        if (m_rarities && m_rarities->isEmpty())
            m_rarities.reset();
    }

private:
    const ComponentRarities &rare() const
    {
        static const ComponentRarities &none = *new ComponentRarities; // never destroyed: read until the end
        return m_rarities ? *m_rarities : none;
    }
    Rare<ComponentRarities> m_rarities; // a pointer's size when the component has none of them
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
