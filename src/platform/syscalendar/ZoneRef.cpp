/*
 * Converts between wall-clock times, held as libical values, and absolute seconds, for floating,
 * UTC, named system and calendar-defined zones. A TZID goes through resolveTzid, which picks the
 * kind; toAbsolute and toWall then choose the arithmetic for that kind. UTC needs only calendar
 * arithmetic, named zones use a cached transition table, and calendar-defined zones go through
 * libical under a lock. Floating times and date-only values take the zone their caller passes in.
 * Records and tables sit in process-wide caches behind mutexes, and a ZoneRef points to its record
 * through a shared pointer.
 */
#include "platform/syscalendar/ZoneRef.h"

#include "platform/base/Date.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace km::syscal {

// libical's zone objects change their caches while converting: one lock per zone.
struct ZoneRef::Custom {
    std::mutex mutex;
    icaltimezone *zone = nullptr;
    // Frees the zone together with the component set on it, once the last record sharing this
    // object is gone.
    ~Custom()
    {
        if (zone)
            icaltimezone_free(zone, 1);
    }
};

namespace {
// Declared ahead because named() needs it before OffsetTable is complete; a shared_ptr to an
// incomplete type can still be passed along.
std::shared_ptr<const ZoneRef::OffsetTable> tableFor(const QTimeZone &zone);
} // namespace

ZoneRef ZoneRef::utc()
{
    static const std::shared_ptr<const Data> data = std::make_shared<const Data>(Data{Kind::Utc, "UTC", QTimeZone::utc(), {}, {}});
    ZoneRef z;
    z.m_data = data;
    return z;
}

ZoneRef ZoneRef::named(const QTimeZone &zone)
{
    // One record per zone, for the life of the program (a tree's values name a few zones).
    static std::mutex mutex;
    static std::map<QByteArray, std::shared_ptr<const Data>> byId;
    const QByteArray id = zone.id();
    ZoneRef z;
    {
        std::lock_guard lock(mutex);
        auto it = byId.find(id);
        // The id alone is not enough for a hit: the stored zone must also compare equal to the one
        // asked for.
        if (it != byId.end() && it->second->zone == zone) {
            z.m_data = it->second;
            return z;
        }
    }
    // Built with the lock released, since reading a zone's transitions is slow. Two threads may
    // both get here; try_emplace keeps the first record and the second thread adopts it.
    auto data = std::make_shared<const Data>(Data{Kind::Named, id, zone, {}, tableFor(zone)});
    std::lock_guard lock(mutex);
    z.m_data = byId.try_emplace(id, data).first->second;
    // The id is already taken by an unequal zone, so this result keeps its own record, which stays
    // out of the cache.
    if (!(z.m_data->zone == zone))
        z.m_data = data;
    return z;
}

ZoneRef ZoneRef::custom(const QByteArray &tzid, const icalcomponent *vtimezone)
{
    auto custom = std::make_shared<Custom>();
    custom->zone = icaltimezone_new();
    // The zone takes ownership of its component and frees it later, so it gets a clone; the
    // caller's calendar keeps its own.
    icaltimezone_set_component(custom->zone, icalcomponent_new_clone(const_cast<icalcomponent *>(vtimezone)));
    ZoneRef z;
    z.m_data = std::make_shared<const Data>(Data{Kind::Custom, tzid, QTimeZone(), std::move(custom), {}});
    return z;
}

QByteArray ZoneRef::customDefinition() const
{
    if (kind() != Kind::Custom || !m_data || !m_data->custom)
        return {};
    Custom &custom = *m_data->custom;
    // Serialising walks the same libical zone that conversions may be changing, so it takes their
    // lock too.
    std::lock_guard lock(custom.mutex);
    icalcomponent *component = icaltimezone_get_component(custom.zone);
    if (!component)
        return {};
    char *text = icalcomponent_as_ical_string_r(component);
    QByteArray out(text ? text : "");
    icalmemory_free_buffer(text);
    return out;
}

// Reads back what customDefinition() wrote. The tzid passed in names the zone, whatever TZID the
// text carries; text without a VTIMEZONE gives nullopt.
std::optional<ZoneRef> ZoneRef::customFromDefinition(const QByteArray &tzid, const QByteArray &definition)
{
    icalcomponent *parsed = icalparser_parse_string(definition.constData());
    if (!parsed)
        return std::nullopt;
    // Accepts a bare VTIMEZONE or one wrapped in another component, such as a VCALENDAR.
    icalcomponent *vtimezone = icalcomponent_isa(parsed) == ICAL_VTIMEZONE_COMPONENT
                                   ? parsed
                                   : icalcomponent_get_first_component(parsed, ICAL_VTIMEZONE_COMPONENT);
    std::optional<ZoneRef> out;
    if (vtimezone)
        out = custom(tzid, vtimezone);
    // Frees the whole parsed tree, vtimezone included; the new ZoneRef is unaffected because
    // custom() cloned it.
    icalcomponent_free(parsed);
    return out;
}

// Floating and custom zones give an invalid QTimeZone, so callers must check isValid().
QTimeZone ZoneRef::timeZone() const
{
    return (kind() == Kind::Named || kind() == Kind::Utc) ? m_data->zone : QTimeZone();
}

namespace {

constexpr qint64 kJulianDayOfUnixEpoch = 2440588;

// The offsets of a zone between 1900 and 2100 as a table of transitions, read once from
// QTimeZone: asking QTimeZone for every value is far slower than the parse of the value itself.
} // namespace

// The two vectors run in parallel: offsets[i] holds from transitions[i] until the next one.
// Transitions must ascend for the binary search. With transitions {100, 200}, second 99 gets
// initial, 100 gets offsets[0] and 200 gets offsets[1].
struct ZoneRef::OffsetTable {
    qint64 from = 0, to = 0;          // Unix seconds covered
    int initial = 0;                  // offset before the first transition
    std::vector<qint64> transitions;  // Unix seconds
    std::vector<int> offsets;         // offset from each transition on

    int offsetAtUtc(qint64 utc) const
    {
        const auto it = std::upper_bound(transitions.begin(), transitions.end(), utc);
        return it == transitions.begin() ? initial : offsets[size_t(it - transitions.begin() - 1)];
    }
};

namespace {

using OffsetTable = ZoneRef::OffsetTable;

std::shared_ptr<const OffsetTable> tableFor(const QTimeZone &zone)
{
    static std::mutex mutex;
    static QHash<QByteArray, std::shared_ptr<const OffsetTable>> tables;
    const QByteArray id = zone.id();
    {
        std::lock_guard lock(mutex);
        if (auto t = tables.value(id))
            return t;
    }
    auto t = std::make_shared<OffsetTable>();
    const QDateTime from(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC), to(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    t->from = from.toSecsSinceEpoch();
    t->to = to.toSecsSinceEpoch();
    // For a zone with no transitions in the range, this one value answers for all of it.
    t->initial = zone.offsetFromUtc(from);
    for (const QTimeZone::OffsetData &d : zone.transitions(from, to)) {
        t->transitions.push_back(d.atUtc.toSecsSinceEpoch());
        t->offsets.push_back(d.offsetFromUtc);
    }
    std::lock_guard lock(mutex);
    tables.insert(id, t);
    return t;
}

qint64 wallSeconds(const icaltimetype &t)
{
    // Days from the fields themselves: a null or impossible date (the reader refuses those) gives
    // a number, never an overflow.
    const qint64 y = qint64(t.year) - (t.month <= 2 ? 1 : 0);
    // Division that rounds down, also for negative years: y = -1 gives era -1 and yoe 399, where
    // plain division would give era 0 and a negative yoe.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 m = std::clamp(t.month, 1, 12);
    // Counts days from 1 March, so the leap day falls at the end of the year. A day past the
    // month's end runs on: 31 April gives 61, the same as 1 May.
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + std::clamp(t.day, 1, 31) - 1;
    // The last constant makes 1970-01-01 day 0: y = 1969, era 4, yoe 369 and doy 306 add up to
    // exactly 719468.
    const qint64 days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return days * 86400 + (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
}

// Unix seconds of a wall time in a zone; a time in a gap moves forward by the gap, a time in an
// overlap takes the earlier instant.
qint64 utcOfWall(const icaltimetype &t, const QTimeZone &zone, const OffsetTable *known)
{
    const qint64 wall = wallSeconds(t);
    if (!known && (!zone.isValid() || zone == QTimeZone::utc()))
        return wall;
    // Keeps a looked-up table alive while the raw pointer below is in use.
    std::shared_ptr<const OffsetTable> looked;
    if (!known)
        looked = tableFor(zone);
    const OffsetTable *table = known ? known : looked.get();
    // The probes below reach a day either way, so times this close to the table's ends, or beyond
    // them, are left to QDateTime.
    if (wall <= table->from + 86400 || wall >= table->to - 86400) {
        const QDateTime dt(QDate(t.year, t.month, t.day), t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second), zone);
        return dt.toSecsSinceEpoch();
    }
    // Zone offsets are smaller than a day, so these two instants lie on either side of the real
    // one and give the offsets around a nearby change.
    const int before = table->offsetAtUtc(wall - 86400);
    const int after = table->offsetAtUtc(wall + 86400);
    // The earlier reading first: it holds in an overlap.
    for (int off : {std::max(before, after), std::min(before, after)}) {
        const qint64 utc = wall - off;
        // An offset counts only if the zone really uses it at the resulting instant. In Berlin on
        // 2024-03-31, 02:30 fails with both +2h and +1h, and the gap rule below yields 01:30 UTC,
        // shown as 03:30.
        if (table->offsetAtUtc(utc) == off)
            return utc;
    }
    return wall - before; // in a gap
}

icaltimetype wallOfUtc(qint64 utc, const QTimeZone &zone, const OffsetTable *known)
{
    int off = 0;
    if (known || (zone.isValid() && !(zone == QTimeZone::utc()))) {
        std::shared_ptr<const OffsetTable> looked;
        if (!known)
            looked = tableFor(zone);
        const OffsetTable *table = known ? known : looked.get();
        off = (utc <= table->from || utc >= table->to) ? zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC))
                                                      : table->offsetAtUtc(utc);
    }
    const qint64 wall = utc + off;
    qint64 days = wall / 86400, secs = wall % 86400;
    // C++ division truncates toward zero. Second -1 comes out as day 0, second -1, and is
    // corrected to day -1, second 86399: 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const QDate d = QDate::fromJulianDay(days + kJulianDayOfUnixEpoch);
    icaltimetype t = icaltime_null_time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.hour = int(secs / 3600);
    t.minute = int(secs / 60 % 60);
    t.second = int(secs % 60);
    return t;
}

} // namespace

double ZoneRef::toAbsolute(const icaltimetype &wall, const QTimeZone &floatingZone) const
{
    // Date-only values skip this branch: whatever the kind, they mean midnight in floatingZone.
    if (kind() == Kind::Custom && !wall.is_date) {
        Custom &custom = *m_data->custom;
        std::lock_guard lock(custom.mutex);
        icaltimetype t = wall;
        t.zone = nullptr;
        int dst = 0;
        const int off = icaltimezone_get_utc_offset(custom.zone, &t, &dst);
        // icaltime_as_timet reads the fields as UTC.
        return double(icaltime_as_timet(t)) - off - km::Date::kUnixOffset;
    }
    const QTimeZone &z = (kind() == Kind::Floating || wall.is_date) ? floatingZone : m_data->zone;
    if (kind() == Kind::Utc && !wall.is_date)
        return double(wallSeconds(wall)) - km::Date::kUnixOffset;
    // The record's table belongs to its own zone. When floatingZone is used instead, null makes
    // utcOfWall look up the right one.
    const OffsetTable *table = (kind() == Kind::Named && !wall.is_date) ? m_data->table.get() : nullptr;
    return double(utcOfWall(wall, z, table)) - km::Date::kUnixOffset;
}

icaltimetype ZoneRef::toWall(double absolute, const QTimeZone &floatingZone, bool isDate) const
{
    // Floor rather than a cast, so half a second before the Unix epoch becomes -1 and not 0.
    const qint64 unix = qint64(std::floor(absolute + km::Date::kUnixOffset));
    icaltimetype t = icaltime_null_time();
    if (kind() == Kind::Custom && !isDate) {
        Custom &custom = *m_data->custom;
        std::lock_guard lock(custom.mutex);
        icaltimetype u = icaltime_from_timet_with_zone(time_t(unix), 0, icaltimezone_get_utc_timezone());
        t = icaltime_convert_to_zone(u, custom.zone);
    } else {
        const QTimeZone &z = (kind() == Kind::Floating || isDate) ? floatingZone : m_data->zone;
        const OffsetTable *table = (kind() == Kind::Named && !isDate) ? m_data->table.get() : nullptr;
        t = kind() == Kind::Utc && !isDate ? wallOfUtc(unix, QTimeZone::utc(), nullptr) : wallOfUtc(unix, z, table);
    }
    // The conversion leaves a pointer to the custom zone in the value, which would dangle once the
    // last ZoneRef sharing that zone is gone.
    t.zone = nullptr;
    t.is_date = isDate ? 1 : 0;
    if (isDate)
        t.hour = t.minute = t.second = 0;
    return t;
}

namespace {

// A zone of the system database named by a TZID: the name itself, a tail after a libical-style
// "/vendor/.../" prefix, or a Windows name. Cached: looking a name up costs more than reading
// the file that names it.
QTimeZone systemZoneNamed(const QByteArray &tzid)
{
    static std::mutex mutex;
    static QHash<QByteArray, QTimeZone> cache;
    {
        std::lock_guard lock(mutex);
        const auto it = cache.constFind(tzid);
        if (it != cache.cend())
            return *it;
    }
    QTimeZone found;
    if (QTimeZone::isTimeZoneIdAvailable(tzid)) {
        found = QTimeZone(tzid);
    } else {
        // Tries the longest tail first, so a zone name that itself contains slashes stays whole.
        // "/vendor/Europe/Berlin" first tries "vendor/Europe/Berlin", then finds "Europe/Berlin".
        for (qsizetype i = tzid.indexOf('/'); i >= 0 && !found.isValid(); i = tzid.indexOf('/', i + 1)) {
            const QByteArray tail = tzid.mid(i + 1);
            if (!tail.isEmpty() && QTimeZone::isTimeZoneIdAvailable(tail))
                found = QTimeZone(tail);
        }
        const QByteArray windows = found.isValid() ? QByteArray() : QTimeZone::windowsIdToDefaultIanaId(tzid);
        if (!windows.isEmpty() && QTimeZone::isTimeZoneIdAvailable(windows))
            found = QTimeZone(windows);
    }
    std::lock_guard lock(mutex);
    // Failures are cached as well, as an invalid zone, so an unknown name is searched for only
    // once it is missing from the cache.
    cache.insert(tzid, found);
    return found;
}

} // namespace

ZoneRef resolveTzid(const QByteArray &tzid, icalcomponent *calendar, const QString &where)
{
    if (tzid.isEmpty())
        return ZoneRef();
    if (tzid == "UTC" || tzid == "Etc/UTC" || tzid == "GMT" || tzid == "Z")
        return ZoneRef::utc();
    // The system's zone wins over a VTIMEZONE of the same name in the calendar, which is consulted
    // only for names the system lacks.
    const QTimeZone known = systemZoneNamed(tzid);
    if (known.isValid())
        return ZoneRef::named(known);
    if (calendar) {
        // This moves the calendar's built-in component iterator, so a caller in the middle of the
        // same kind of walk would lose its place.
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty *p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
            // A VTIMEZONE without any child component has no offset rules to convert with, so it
            // is passed over.
            if (p && tzid == icalproperty_get_tzid(p)
                && icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT) != nullptr)
                return ZoneRef::custom(tzid, c);
        }
    }
    warn(QStringLiteral("Unknown time zone \"%1\" in %2; using the default zone")
             .arg(QString::fromUtf8(tzid), where));
    return ZoneRef::named(defaultTimeZone());
}

// Packs the fields into one decimal number that sorts by time: 2024-03-05 14:07:09 becomes
// 20240305140709. The zone plays no part, so keys order correctly only between wall times of the
// same zone.
qint64 wallKey(const icaltimetype &t)
{
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

} // namespace km::syscal
