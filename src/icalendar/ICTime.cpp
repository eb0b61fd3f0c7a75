#include "icalendar/ICTime.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/ZoneCalendar.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <mutex>

namespace ic {

namespace {
// Unix day number of 2001-01-01, day 0 of the zone calendar.
constexpr int64_t kReferenceUnixDay = 11323;
constexpr int64_t kReferenceUnixSeconds = int64_t(km::Date::kUnixOffset);

int64_t toUnix(double t) { return int64_t(std::floor(t)) + kReferenceUnixSeconds; }
double fromUnix(int64_t t) { return double(t - kReferenceUnixSeconds); }
} // namespace

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    return km::zonecal::dayNumberFromCivil(long(y), long(m), long(d)) + kReferenceUnixDay;
}

Civil civilFromUnix(int64_t t)
{
    const km::zonecal::WallClock w = km::zonecal::components(km::TimeZone::utc(), fromUnix(t));
    return Civil{w.year, w.month, w.day, w.hour, w.minute, w.second};
}

int64_t unixFromCivilUTC(const Civil &c)
{
    return toUnix(km::zonecal::timeFromComponents(km::TimeZone::utc(), c.year, c.month, c.day, c.hour, c.minute, c.second));
}

km::TimeZone calendarZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return km::TimeZone::utc();
    // Readers convert many values of one zone in a row: keep the last one converted on this thread.
    thread_local QTimeZone lastZone;
    thread_local km::TimeZone lastCalendarZone;
    if (zone == lastZone)
        return lastCalendarZone;
    lastCalendarZone = km::TimeZone::fromQTimeZone(zone);
    lastZone = zone;
    return lastCalendarZone;
}

int offsetAt(const QTimeZone &zone, int64_t t)
{
    if (!zone.isValid())
        return 0;
    return calendarZone(zone).secondsFromGMT(fromUnix(t));
}

int64_t unixFromWall(const Civil &wall, const QTimeZone &zone)
{
    return toUnix(km::zonecal::timeFromComponents(calendarZone(zone), wall.year, wall.month, wall.day, wall.hour,
                                                  wall.minute, wall.second));
}

bool isGMTZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return false;
    static const QSet<QByteArray> names = {"GMT", "UTC", "Etc/UTC", "Etc/GMT", "Etc/GMT0", "Etc/GMT+0", "Etc/GMT-0",
        "GMT0", "GMT+0", "GMT-0", "Etc/Universal", "Universal", "Etc/Zulu", "Zulu", "Etc/UCT", "UCT",
        "Etc/Greenwich", "Greenwich", "UTC+00:00", "UTC-00:00"};
    return names.contains(zone.id());
}

QString zoneName(const QTimeZone &zone)
{
    if (!zone.isValid())
        return {};
    // Writers ask for the name of one zone per value: keep the last one asked on this thread.
    thread_local QTimeZone lastZone;
    thread_local QString lastName;
    if (zone == lastZone)
        return lastName;
    lastName = isGMTZone(zone) ? QStringLiteral("GMT") : QString::fromUtf8(zone.id());
    lastZone = zone;
    return lastName;
}

static QTimeZone lookUpZone(const QString &name);

// Loading a zone reads its database file or parses its rule: keep the zones made (at most bound;
// each call site has a cache of its own).
template <class Key, class Make> QTimeZone cachedZone(const Key &key, qsizetype bound, Make &&make)
{
    static std::mutex m;
    static QHash<Key, QTimeZone> cache;
    {
        std::lock_guard lock(m);
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    QTimeZone z = make(key);
    std::lock_guard lock(m);
    if (cache.size() < bound)
        cache.insert(key, z);
    return z;
}

QTimeZone zoneWithPosixRule(const QByteArray &rule)
{
    return cachedZone(rule, 256, [](const QByteArray &r) { return QTimeZone(r); });
}

QTimeZone zoneNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    return cachedZone(name, 1024, lookUpZone);
}

static QTimeZone lookUpZone(const QString &name)
{
    const QByteArray id = name.toUtf8();
    if (id == "GMT" || id == "UTC")
        return QTimeZone::utc();
    // Names come from outside text: only zone-database names reach the zone loader.
    if (!km::TimeZone::isZoneDatabaseName(name))
        return {};
    const std::optional<km::TimeZone> z = km::TimeZone::named(name);
    return z ? z->qTimeZone() : QTimeZone();
}

QTimeZone gmtZone()
{
    return QTimeZone::utc();
}

QTimeZone defaultTimeZone()
{
    return cachedDefaultTimeZone().qTimeZone();
}

QUrl url(const QString &text)
{
    if (text.isEmpty())
        return {};
    QUrl u(text, QUrl::StrictMode);
    return u.isValid() ? u : QUrl();
}

} // namespace ic
