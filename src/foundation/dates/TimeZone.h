// A time zone of the zone calendar: offsets, daylight-saving state and abbreviations at any absolute
// time (seconds since 2001-01-01 UTC), taken from the system tz database through QTimeZone.
//
// A TimeZone is a small handle to interned, immutable zone data that lives for the whole process, so
// copies are free, two handles of one zone name compare equal, and a handle read on another thread
// can never dangle.
//
// Wall-clock readings that a daylight-saving change skips or repeats are resolved by one rule
// (see offsetForLocalTime):
//
//   A wall-clock reading that falls into a change is read with the offset that was in force just
//   before the change.
//
//   - Gap (clocks go forward, the reading does not exist): the result lies as far after the change
//     as the reading lies after the change's wall-clock start. Europe/Paris 2024-03-31 02:30 gives
//     03:30 CEST; Pacific/Apia 2011-12-30 10:00 (a skipped day) gives 2011-12-31 10:00.
//   - Overlap (clocks go back, the reading occurs twice): the earlier of the two instants, the one
//     still on the old offset. Europe/Paris 2024-10-27 02:30 gives 02:30 CEST (00:30 UTC).
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <vector>

namespace km {

namespace detail {
struct ZoneData;
}

class TimeZone {
public:
    // UTC.
    TimeZone();

    // The zone of that tz database name (or a fixed-offset id QTimeZone knows, "UTC+01:00");
    // nothing for an unknown or empty name, or one that is not a zone-database name.
    static std::optional<TimeZone> named(const QString &name);
    // Whether the name (outside text) is one of the tz database's: 1 to 64 ASCII letters, digits,
    // "/", "_", "-" and "+", not beginning with "/", without "..", and known to the database. Only
    // such names may reach the zone loader, which reads them as paths below the database folder.
    static bool isZoneDatabaseName(const QString &name);
    static TimeZone utc();
    // The system time zone as the platform reports it now; UTC when it cannot be determined.
    static TimeZone system();
    // The zone of a QTimeZone; UTC for an invalid one.
    static TimeZone fromQTimeZone(const QTimeZone &zone);
    // A zone of a fixed offset (seconds east of GMT).
    static TimeZone forSecondsFromGMT(int seconds);

    // One change of a zone of listed changes: from `at` (whole seconds since 2001) on, `offset`,
    // of which `standard` is standard time, named `abbreviation`.
    struct Change {
        qint64 at = 0;
        int offset = 0;
        int standard = 0;
        QString abbreviation;
    };
    // A zone of its own listed changes (a file's VTIMEZONE of several periods): `initial` before
    // the first change (its `at` unused), then `changes` (sorted); from `ruleFrom` on, the changes
    // of the POSIX rule `rule` ("EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00") where one is given, else
    // the last offset stays. Named "KMZone/" and a digest of its definition: one definition, one
    // zone. Nothing for a rule or abbreviation that is not of that plain form.
    static std::optional<TimeZone> withChanges(const Change &initial, const std::vector<Change> &changes,
                                               qint64 ruleFrom = 0, const QByteArray &rule = {});
    // The text that withDefinition reads back, for zones that are not the database's: the listed
    // changes and rule, or the POSIX rule of a rule zone. Empty for database and fixed zones.
    QByteArray definition() const;
    // The zone of a stored definition (outside text: bounded and checked); nothing for a bad one.
    static std::optional<TimeZone> withDefinition(const QByteArray &definition);
    // Whether text is a POSIX rule of the plain form a VTIMEZONE's yearly rules give: two names
    // of 3-6 letters, their offsets (the daylight one may be left out) and two "Mm.w.d/h:mm:ss" changes.
    static bool isPlainPosixRule(const QByteArray &text);

    QString name() const;
    QByteArray id() const;
    QTimeZone qTimeZone() const;

    // Seconds east of GMT at t, daylight-saving time included.
    int secondsFromGMT(double t) const;
    // The offset of standard time at t.
    int standardSecondsFromGMT(double t) const;
    bool isDaylightSavingTime(double t) const;
    // The daylight-saving part of the offset at t (0 in standard time, 1800 on Lord Howe Island).
    double daylightSavingTimeOffset(double t) const;
    // The abbreviation in force at t ("CEST", "EST", "+1030").
    QString abbreviation(double t) const;
    // The localized zone name ("Central European Summer Time"), from the tz database's zone data.
    QString localizedName(double t, QTimeZone::NameType type, const QLocale &locale) const;
    // The generic name in the locale as of now ("Central European Time", "Eastern Time"), from
    // ICU's zone names (Qt answers the standard name for it); null where ICU has none
    // (Europe/London, Asia/Kathmandu).
    QString genericLocalizedName(const QLocale &locale) const;
    // The first change of offset or daylight-saving state after t, if the zone has one.
    std::optional<double> nextDaylightSavingTimeTransition(double t) const;

    // The offset that turns a wall-clock reading into an absolute time (time = local - offset),
    // by the rule at the top of this file. `local` is the reading counted as seconds since
    // 2001-01-01 00:00 on the wall clock.
    int offsetForLocalTime(double local) const;
    double timeFromLocalTime(double local) const { return local - offsetForLocalTime(local); }
    // Wall-clock reading of t (t + offset at t).
    double localTime(double t) const { return t + secondsFromGMT(t); }

    friend bool operator==(const TimeZone &a, const TimeZone &b) { return a.d == b.d; }
    friend bool operator!=(const TimeZone &a, const TimeZone &b) { return a.d != b.d; }

    // For the process-wide default zone, which is published as a plain pointer.
    const detail::ZoneData *data() const { return d; }
    explicit TimeZone(const detail::ZoneData *data) : d(data) {}

private:
    const detail::ZoneData *d;
};

} // namespace km
