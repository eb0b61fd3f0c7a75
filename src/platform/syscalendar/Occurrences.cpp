#include "platform/syscalendar/Occurrences.h"

#include "platform/syscalendar/SysCalEnvironment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace km::syscal {
namespace {

constexpr double kRestartAfterSeconds = 366.0 * 86400;

icaltimetype plain(icaltimetype t)
{
    t.zone = nullptr;
    return t;
}

// The end of an occurrence starting at `start` (absolute) with the master's length: DATE values
// by days on the wall clock, date-times by exact seconds.
struct Length {
    bool allDay = false;
    int days = 1;
    double seconds = 0;
};

Length lengthOf(const ParsedComponent &c, const QTimeZone &zone)
{
    Length len;
    len.allDay = c.start.isDate();
    if (len.allDay) {
        if (!c.end.isNull() && c.end.isDate()) {
            const QDate a(c.start.t.year, c.start.t.month, c.start.t.day);
            const QDate b(c.end.t.year, c.end.t.month, c.end.t.day);
            len.days = std::max<qint64>(1, a.daysTo(b));
        } else if (c.duration) {
            len.days = std::max(1, icaldurationtype_as_int(*c.duration) / 86400);
        }
        return len;
    }
    if (!c.end.isNull()) {
        len.seconds = std::max(0.0, c.end.zone.toAbsolute(c.end.t, zone) - c.start.zone.toAbsolute(c.start.t, zone));
    } else if (c.duration) {
        len.seconds = std::max(0, icaldurationtype_as_int(*c.duration));
    }
    return len;
}

Occurrence make(const ParsedComponent &c, const icaltimetype &wall, const Length &len, const QTimeZone &zone)
{
    Occurrence o;
    o.component = &c;
    o.allDay = len.allDay;
    o.start = c.start.zone.toAbsolute(wall, zone);
    if (len.allDay) {
        const QDate d = QDate(wall.year, wall.month, wall.day).addDays(len.days);
        icaltimetype e = wall;
        e.year = d.year();
        e.month = d.month();
        e.day = d.day();
        o.end = c.start.zone.toAbsolute(e, zone);
    } else {
        o.end = o.start + len.seconds;
    }
    o.occurrenceDate = o.start;
    o.wall = wall;
    return o;
}

bool overlaps(const Occurrence &o, double ws, double we)
{
    if (o.start >= we)
        return false;
    return o.end > ws || (o.end <= o.start && o.start >= ws);
}

} // namespace

std::vector<icaltimetype> ruleInstances(const icalrecurrencetype &rule, const icaltimetype &start,
                                        const icaltimetype &until, int limit)
{
    std::vector<icaltimetype> out;
    icalrecurrencetype r = rule;
    if (!icaltime_is_null_time(until))
        r.until = plain(until);
    r.until.zone = nullptr;
    icalrecur_iterator *it = icalrecur_iterator_new(r, plain(start));
    if (!it)
        return out;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && int(out.size()) < limit;
         t = icalrecur_iterator_next(it))
        out.push_back(plain(t));
    icalrecur_iterator_free(it);
    return out;
}

Occurrence occurrenceOf(const ParsedComponent &c, const QTimeZone &zone)
{
    const WallTime &start = c.start.isNull() ? c.recurrenceId : c.start;
    ParsedComponent copy;
    const ParsedComponent *src = &c;
    if (c.start.isNull()) {
        copy = c;
        copy.start = start;
        src = &copy;
    }
    Occurrence o = make(*src, start.t, lengthOf(*src, zone), zone);
    o.component = &c;
    if (c.isOverride()) {
        o.detached = true;
        o.occurrenceDate = c.recurrenceId.zone.toAbsolute(c.recurrenceId.t, zone);
        o.wall = c.recurrenceId.t;
    }
    return o;
}

std::pair<double, double> extentOf(const ParsedFile &file)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Floating and DATE values are read here in UTC; any zone is within 14 hours of it.
    constexpr double kSlack = 2 * 86400.0;
    const std::pair<double, double> unknown{-kInfinity, kInfinity};
    const QTimeZone utc = QTimeZone::utc();
    double lo = kInfinity, hi = -kInfinity;
    const auto take = [&](double start, double end) {
        lo = std::min(lo, start);
        hi = std::max(hi, std::max(start, end));
    };
    for (const ParsedComponent &c : file.overrides) {
        if (c.start.isNull() && c.recurrenceId.isNull())
            return unknown;
        const Occurrence o = occurrenceOf(c, utc);
        take(o.start, o.end);
    }
    if (const ParsedComponent *m = file.master ? &*file.master : nullptr) {
        if (m->start.isNull())
            return unknown;
        const Occurrence first = occurrenceOf(*m, utc);
        take(first.start, first.end);
        const double length = std::max(0.0, first.end - first.start);
        for (const WallTime &rd : m->rdates) {
            const double at = rd.zone.toAbsolute(rd.t, utc);
            take(at, at + length);
        }
        for (const icalrecurrencetype &rule : m->rules) {
            if (rule.count > 0) {
                if (rule.count > kMaxOccurrencesPerItem)
                    return unknown;
                const std::vector<icaltimetype> all = ruleInstances(rule, m->start.t, icaltime_null_time(), rule.count);
                if (!all.empty()) {
                    const double last = m->start.zone.toAbsolute(all.back(), utc);
                    take(last, last + length);
                }
            } else if (!icaltime_is_null_time(rule.until)) {
                const double until = icaltime_is_utc(rule.until) ? ZoneRef::utc().toAbsolute(plain(rule.until), utc)
                                                                 : m->start.zone.toAbsolute(plain(rule.until), utc);
                take(until, until + length);
            } else {
                return unknown;
            }
        }
    }
    if (lo > hi || std::isnan(lo) || std::isnan(hi))
        return unknown;
    return {lo - kSlack, hi + kSlack};
}

std::vector<Occurrence> occurrencesInWindow(const ParsedFile &file, double ws, double we, const QTimeZone &zone,
                                            const QString &where)
{
    std::vector<Occurrence> out;
    // Overrides by the master-zone wall time of their RECURRENCE-ID.
    std::set<qint64> overridden;
    const ParsedComponent *m = file.master ? &*file.master : nullptr;
    auto inMasterWall = [&](const WallTime &w) -> qint64 {
        if (!m || w.zone == m->start.zone || w.isDate() || m->start.isDate())
            return w.isDate() && !m->start.isDate() ? wallKey(w.t) / 1000000 : wallKey(w.t);
        return wallKey(m->start.zone.toWall(w.zone.toAbsolute(w.t, zone), zone, false));
    };

    if (m && m->rules.empty() && m->rdates.empty() && file.overrides.empty()) {
        // A single event: nothing to expand.
        Occurrence o = occurrenceOf(*m, zone);
        if (overlaps(o, ws, we))
            out.push_back(o);
        return out;
    }
    if (m) {
        std::set<qint64> excluded, excludedDays;
        for (const WallTime &x : m->exdates) {
            if (x.isDate() && !m->start.isDate())
                excludedDays.insert(wallKey(x.t) / 1000000);
            else
                excluded.insert(inMasterWall(x));
        }
        for (const ParsedComponent &o : file.overrides)
            overridden.insert(inMasterWall(o.recurrenceId));

        const Length len = lengthOf(*m, zone);
        std::map<qint64, icaltimetype> instances;
        int generated = 0;
        bool cut = false;
        instances.emplace(wallKey(m->start.t), m->start.t);
        for (const icalrecurrencetype &rule : m->rules) {
            icalrecurrencetype r = rule;
            if (!icaltime_is_null_time(r.until)) {
                // UNTIL in UTC against a zoned or floating start: compare on the start's wall clock.
                if (icaltime_is_utc(r.until) && !m->start.isDate()) {
                    const double u = ZoneRef::utc().toAbsolute(plain(r.until), zone);
                    r.until = m->start.zone.toWall(u, zone, false);
                }
                r.until.is_date = m->start.t.is_date;
                if (r.until.is_date)
                    r.until.hour = r.until.minute = r.until.second = 0;
                r.until.zone = nullptr;
            }
            icalrecur_iterator *it = icalrecur_iterator_new(r, m->start.t);
            if (!it) {
                warn(QStringLiteral("Repetition rule of %1 cannot be expanded").arg(where));
                continue;
            }
            // A long-running series without COUNT starts near the window, so the bound counts
            // what the query needs, not the years before it (restarting costs libical more than
            // a year of instances does).
            const double lead = ws - (len.allDay ? 86400.0 * (len.days + 1) : len.seconds + 86400.0);
            if (r.count == 0 && lead > m->start.zone.toAbsolute(m->start.t, zone) + kRestartAfterSeconds) {
                icaltimetype from = m->start.zone.toWall(lead, zone, m->start.isDate());
                if (!m->start.isDate()) {
                    from.hour = m->start.t.hour;
                    from.minute = m->start.t.minute;
                    from.second = m->start.t.second;
                }
                icalrecur_iterator_set_start(it, from);
            }
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
                t.zone = nullptr;
                if (++generated > kMaxOccurrencesPerItem) {
                    cut = true;
                    break;
                }
                if (m->start.zone.toAbsolute(t, zone) >= we)
                    break;
                instances.emplace(wallKey(t), t);
            }
            icalrecur_iterator_free(it);
            if (cut)
                break;
        }
        for (const WallTime &rd : m->rdates) {
            // Dates listed one by one count against the same bound as a rule's.
            if (cut || ++generated > kMaxOccurrencesPerItem) {
                cut = true;
                break;
            }
            icaltimetype t = rd.t;
            if (!(rd.zone == m->start.zone) && !rd.isDate() && !m->start.isDate())
                t = m->start.zone.toWall(rd.zone.toAbsolute(rd.t, zone), zone, false);
            t.zone = nullptr;
            instances.emplace(wallKey(t), t);
        }
        if (cut)
            warn(QStringLiteral("Expansion of %1 stopped after %2 occurrences").arg(where).arg(kMaxOccurrencesPerItem));
        for (const auto &[key, wall] : instances) {
            if (excluded.count(key) || excludedDays.count(key / 1000000) || overridden.count(key))
                continue;
            Occurrence o = make(*m, wall, len, zone);
            if (overlaps(o, ws, we))
                out.push_back(o);
        }
    }
    for (const ParsedComponent &c : file.overrides) {
        Occurrence o = occurrenceOf(c, zone);
        if (overlaps(o, ws, we))
            out.push_back(o);
    }
    std::sort(out.begin(), out.end(), [](const Occurrence &a, const Occurrence &b) { return a.start < b.start; });
    return out;
}

} // namespace km::syscal
