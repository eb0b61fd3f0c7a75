#include "platform/syscalendar/Occurrences.h"

#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <set>

namespace km::syscal {
namespace {

constexpr double kRestartAfterSeconds = 366.0 * 86400;

// The BY* arrays of a rule, from by_second to the end of by_set_pos, back to back in the struct.
constexpr size_t kByArraysBegin = offsetof(icalrecurrencetype, by_second);
constexpr size_t kByArraySizes[] = {ICAL_BY_SECOND_SIZE, ICAL_BY_MINUTE_SIZE, ICAL_BY_HOUR_SIZE,
                                      ICAL_BY_DAY_SIZE,    ICAL_BY_MONTHDAY_SIZE, ICAL_BY_YEARDAY_SIZE,
                                      ICAL_BY_WEEKNO_SIZE, ICAL_BY_MONTH_SIZE,    ICAL_BY_SETPOS_SIZE};
static_assert(offsetof(icalrecurrencetype, by_set_pos) + sizeof(icalrecurrencetype::by_set_pos) - kByArraysBegin
              == (ICAL_BY_SECOND_SIZE + ICAL_BY_MINUTE_SIZE + ICAL_BY_HOUR_SIZE + ICAL_BY_DAY_SIZE + ICAL_BY_MONTHDAY_SIZE
                  + ICAL_BY_YEARDAY_SIZE + ICAL_BY_WEEKNO_SIZE + ICAL_BY_MONTH_SIZE + ICAL_BY_SETPOS_SIZE)
                  * sizeof(short));
// Seconds since 2001 at the start of kPlainStepLastYear: a window ending later is not turned into
// an UNTIL.
constexpr double kLastBoundedSecond = (kPlainStepLastYear - 2001) * 365.0 * 86400;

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
        } else if (c.duration()) {
            len.days = std::max(1, icaldurationtype_as_int(*c.duration()) / 86400);
        }
        return len;
    }
    if (!c.end.isNull()) {
        len.seconds = std::max(0.0, c.end.zone.toAbsolute(c.end.t, zone) - c.start.zone.toAbsolute(c.start.t, zone));
    } else if (c.duration()) {
        len.seconds = std::max(0, icaldurationtype_as_int(*c.duration()));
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

// How far past `start` a rule's instances are looked for when the reading needs its last one:
// about 20,000 of its steps (libical's search costs a step each, matching or not, so a rule whose
// parts never meet would otherwise be searched to libical's last year), not past
// kPlainStepLastYear.
icaltimetype searchHorizon(const icalrecurrencetype &r, const icaltimetype &start)
{
    constexpr qint64 kSteps = 20000;
    qint64 unit = 86400;
    switch (r.freq) {
    case ICAL_SECONDLY_RECURRENCE: unit = 1; break;
    case ICAL_MINUTELY_RECURRENCE: unit = 60; break;
    case ICAL_HOURLY_RECURRENCE: unit = 3600; break;
    case ICAL_WEEKLY_RECURRENCE: unit = 7 * 86400; break;
    case ICAL_MONTHLY_RECURRENCE: unit = 31 * 86400; break;
    case ICAL_YEARLY_RECURRENCE: unit = 366 * 86400; break;
    default: break;
    }
    const qint64 seconds = kSteps * std::max<qint64>(1, r.interval) * unit;
    const QDateTime from(QDate(start.year, start.month, start.day), QTime(0, 0), QTimeZone::utc());
    QDateTime to = from.addSecs(seconds + (start.is_date ? 0 : start.hour * 3600 + start.minute * 60 + start.second));
    if (!to.isValid() || to.date().year() > kPlainStepLastYear)
        to = QDateTime(QDate(kPlainStepLastYear, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    icaltimetype t = plain(start);
    t.year = to.date().year();
    t.month = to.date().month();
    t.day = to.date().day();
    if (!t.is_date) {
        t.hour = to.time().hour();
        t.minute = to.time().minute();
        t.second = to.time().second();
    }
    return t;
}

} // namespace

int plainStepDays(const icalrecurrencetype &r, const icaltimetype &start)
{
    if ((r.freq != ICAL_DAILY_RECURRENCE && r.freq != ICAL_WEEKLY_RECURRENCE) || r.interval < 1 || r.rscale
        || r.count < 0)
        return 0;
    const short *arrays = reinterpret_cast<const short *>(reinterpret_cast<const char *>(&r) + kByArraysBegin);
    size_t offset = 0;
    for (const size_t size : kByArraySizes) {
        const short *a = arrays + offset;
        offset += size;
        if (a[0] == ICAL_RECURRENCE_ARRAY_MAX)
            continue;
        const bool ownWeekday = a == r.by_day && r.freq == ICAL_WEEKLY_RECURRENCE && a[1] == ICAL_RECURRENCE_ARRAY_MAX
            && icalrecurrencetype_day_position(a[0]) == 0
            && int(icalrecurrencetype_day_day_of_week(a[0])) == icaltime_day_of_week(start);
        if (!ownWeekday)
            return 0;
    }
    return r.interval * (r.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
}

std::vector<icaltimetype> ruleInstances(const icalrecurrencetype &rule, const icaltimetype &start,
                                        const icaltimetype &until, int limit)
{
    std::vector<icaltimetype> out;
    icalrecurrencetype r = rule;
    if (!icaltime_is_null_time(until)) {
        r.until = plain(until);
        // libical takes no rule with both; the count then bounds the loop.
        if (r.count > 0) {
            limit = std::min(limit, r.count);
            r.count = 0;
        }
    }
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
    const WallTime &start = c.start.isNull() ? c.recurrenceId() : c.start;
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
        o.occurrenceDate = c.recurrenceId().zone.toAbsolute(c.recurrenceId().t, zone);
        o.wall = c.recurrenceId().t;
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
        if (c.start.isNull() && c.recurrenceId().isNull())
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
        for (const WallTime &rd : m->rdates()) {
            const double at = rd.zone.toAbsolute(rd.t, utc);
            take(at, at + length);
        }
        for (const icalrecurrencetype rule : m->rules) {
            if (rule.count > 0) {
                if (rule.count > kMaxOccurrencesPerItem)
                    return unknown;
                const std::vector<icaltimetype> all = ruleInstances(rule, m->start.t, searchHorizon(rule, m->start.t), rule.count);
                // Not all found within the horizon: no bound (queries expand the file).
                if (int(all.size()) < rule.count)
                    return unknown;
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

    if (m && m->rules.empty() && m->rdates().empty() && file.overrides.empty()) {
        // A single event: nothing to expand.
        Occurrence o = occurrenceOf(*m, zone);
        if (overlaps(o, ws, we))
            out.push_back(o);
        return out;
    }
    if (m) {
        std::set<qint64> excluded, excludedDays;
        for (const WallTime &x : m->exdates()) {
            if (x.isDate() && !m->start.isDate())
                excludedDays.insert(wallKey(x.t) / 1000000);
            else
                excluded.insert(inMasterWall(x));
        }
        for (const ParsedComponent &o : file.overrides)
            overridden.insert(inMasterWall(o.recurrenceId()));

        const Length len = lengthOf(*m, zone);
        std::map<qint64, icaltimetype> instances;
        int generated = 0;
        bool cut = false;
        instances.emplace(wallKey(m->start.t), m->start.t);
        // The instances of a plain-step rule from just before the window on; false (nothing
        // added) when libical must expand it: the bound would cut it or it runs past its years.
        const double lead = ws - (len.allDay ? 86400.0 * (len.days + 1) : len.seconds + 86400.0);
        auto stepInstances = [&](const icalrecurrencetype &r, int step) {
            const QDate first(m->start.t.year, m->start.t.month, m->start.t.day);
            const icaltimetype leadWall = m->start.zone.toWall(lead, zone, m->start.isDate());
            const qint64 days = first.daysTo(QDate(leadWall.year, leadWall.month, leadWall.day));
            // One step early: the lead's wall date and the instances' differ by a zone change at most.
            const qint64 k0 = std::max<qint64>(0, days / step - 1);
            std::vector<icaltimetype> found;
            qint64 k = k0;
            bool beyond = false;
            const bool until = !icaltime_is_null_time(r.until);
            for (; r.count == 0 || k < r.count; ++k) {
                const QDate d = first.addDays(k * step);
                if (!d.isValid() || d.year() > kPlainStepLastYear)
                    return false;
                icaltimetype t = plain(m->start.t);
                t.year = d.year();
                t.month = d.month();
                t.day = d.day();
                // UNTIL (on the start's wall clock) ends the rule as libical ends it.
                if (until && icaltime_compare(t, r.until) > 0)
                    break;
                if (m->start.zone.toAbsolute(t, zone) >= we) {
                    beyond = true;
                    break;
                }
                found.push_back(t);
            }
            // What libical's iteration would have generated: every instance before the window's
            // end and the first one after it, from the start or, for a long series without COUNT,
            // from where it restarts near the window.
            qint64 counted = 0;
            if (r.count == 0 && lead > m->start.zone.toAbsolute(m->start.t, zone) + kRestartAfterSeconds)
                counted = (days + step - 1) / step;
            const qint64 wouldGenerate = k - counted + (beyond ? 1 : 0);
            if (generated + wouldGenerate > kMaxOccurrencesPerItem)
                return false;
            generated += int(wouldGenerate);
            for (const icaltimetype &t : found)
                instances.emplace(wallKey(t), t);
            return true;
        };
        for (const icalrecurrencetype rule : m->rules) {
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
            if (const int step = plainStepDays(r, m->start.t); step > 0 && stepInstances(r, step))
                continue;
            // The window's end bounds libical's search as well: on its own it looks for the next
            // instance up to its last year, a step at a time, which for a rule whose parts never
            // meet (a daily 30 February) is every step. A COUNT is then counted here.
            if (m->start.zone.toAbsolute(m->start.t, zone) >= we)
                continue; // every instance starts at or after the first, past the window
            const int count = r.count;
            if (we < kLastBoundedSecond) {
                const icaltimetype bound = m->start.zone.toWall(we + 86400.0, zone, m->start.isDate());
                if (icaltime_is_null_time(r.until) || icaltime_compare(r.until, bound) > 0) {
                    r.until = bound;
                    r.count = 0;
                }
            }
            icalrecur_iterator *it = icalrecur_iterator_new(r, m->start.t);
            if (!it) {
                warn(QStringLiteral("Repetition rule of %1 cannot be expanded").arg(where));
                continue;
            }
            // A long-running series without COUNT starts near the window, so the bound counts
            // what the query needs, not the years before it (restarting costs libical more than
            // a year of instances does).
            if (count == 0 && lead > m->start.zone.toAbsolute(m->start.t, zone) + kRestartAfterSeconds) {
                icaltimetype from = m->start.zone.toWall(lead, zone, m->start.isDate());
                if (!m->start.isDate()) {
                    from.hour = m->start.t.hour;
                    from.minute = m->start.t.minute;
                    from.second = m->start.t.second;
                }
                icalrecur_iterator_set_start(it, from);
            }
            int given = 0;
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && (count == 0 || given < count);
                 t = icalrecur_iterator_next(it), ++given) {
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
        for (const WallTime &rd : m->rdates()) {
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
