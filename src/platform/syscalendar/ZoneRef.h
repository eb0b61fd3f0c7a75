// The zone of one date value of a file: floating (and DATE), UTC, a named zone of the system
// database, or the file's own VTIMEZONE when its TZID names no known zone.
#pragma once

#include <QByteArray>
#include <QTimeZone>
#include <libical/ical.h>
#include <memory>
#include <optional>

namespace km::syscal {

class ZoneRef {
public:
    enum class Kind { Floating, Utc, Named, Custom };

    ZoneRef() = default;
    static ZoneRef utc();
    static ZoneRef named(const QTimeZone &zone);
    // Takes a copy of the VTIMEZONE component.
    static ZoneRef custom(const QByteArray &tzid, const icalcomponent *vtimezone);
    // A file's own zone as its VTIMEZONE text, and back (nullopt when the text holds none).
    QByteArray customDefinition() const;
    static std::optional<ZoneRef> customFromDefinition(const QByteArray &tzid, const QByteArray &definition);

    Kind kind() const { return m_data ? m_data->kind : Kind::Floating; }
    bool isFloating() const { return !m_data; }
    // The zone the program sees: the named zone, UTC, or an invalid zone (nil) for floating and
    // file zones.
    QTimeZone timeZone() const;
    QByteArray tzid() const { return m_data ? m_data->tzid : QByteArray(); }

    // Seconds since 2001 of a wall time (its zone pointer is ignored); floating and DATE values
    // are read in `floatingZone`.
    double toAbsolute(const icaltimetype &wall, const QTimeZone &floatingZone) const;
    // The wall time of an absolute time in this zone (floating: in `floatingZone`).
    icaltimetype toWall(double absolute, const QTimeZone &floatingZone, bool isDate) const;

    friend bool operator==(const ZoneRef &a, const ZoneRef &b)
    {
        return a.kind() == b.kind() && a.tzid() == b.tzid();
    }

    // The offsets of a named zone, read once per zone.
    struct OffsetTable;

private:
    struct Custom;
    // What a zone other than floating holds; one for UTC and one for each named zone, shared by
    // every value in that zone.
    struct Data {
        Kind kind;
        QByteArray tzid;
        QTimeZone zone;
        std::shared_ptr<Custom> custom;
        std::shared_ptr<const OffsetTable> table;
    };
    std::shared_ptr<const Data> m_data; // null when floating (a value holds only this pointer)
};

// Resolves a TZID: a known zone name (also after a libical-style "/vendor/.../" prefix, or a
// Windows name), else the VTIMEZONE of that TZID in `calendar`, else the default zone with a
// warning naming `where`.
ZoneRef resolveTzid(const QByteArray &tzid, icalcomponent *calendar, const QString &where);

// A wall time as one sortable number (yyyymmddhhmmss).
qint64 wallKey(const icaltimetype &t);

} // namespace km::syscal
