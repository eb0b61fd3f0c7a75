#include "icalendar/ICTime.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <cctype>
#include <cmath>
#include <mutex>

namespace ic {

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Civil civilFromUnix(int64_t t)
{
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t secs = t - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    c.year = static_cast<int>(y + (m <= 2));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>((secs % 3600) / 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

int64_t unixFromCivilUTC(const Civil &c)
{
    // Month carry, so that out-of-range months and days still give an instant.
    int64_t y = c.year;
    int64_t m = c.month - 1;
    y += m >= 0 ? m / 12 : -((-m + 11) / 12);
    m = ((m % 12) + 12) % 12;
    int64_t days = daysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (c.day - 1);
    return days * 86400 + int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second;
}

int offsetAt(const QTimeZone &zone, int64_t t)
{
    if (!zone.isValid())
        return 0;
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, Qt::UTC));
}

int64_t unixFromWall(const Civil &wall, const QTimeZone &zone)
{
    const int64_t w = unixFromCivilUTC(wall);
    if (!zone.isValid())
        return w;
    // The offsets in force a day either side cover any transition near this wall time.
    const int before = offsetAt(zone, w - 86400);
    const int after = offsetAt(zone, w + 86400);
    int64_t best = 0;
    bool found = false;
    for (int off : {before, after}) {
        const int64_t cand = w - off;
        if (offsetAt(zone, cand) == off && (!found || cand < best)) {
            best = cand;
            found = true;
        }
    }
    if (found)
        return best;
    // In a gap: read with the offset before the gap, which lands as far after it as the wall
    // time lies after the gap's start.
    return w - before;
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
    if (isGMTZone(zone))
        return QStringLiteral("GMT");
    return QString::fromUtf8(zone.id());
}

static QTimeZone lookUpZone(const QString &name);

QTimeZone zoneNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Loading a zone reads its database file: keep the zones of the names seen (bounded).
    static std::mutex m;
    static QHash<QString, QTimeZone> cache;
    {
        std::lock_guard lock(m);
        auto it = cache.constFind(name);
        if (it != cache.constEnd())
            return *it;
    }
    QTimeZone z = lookUpZone(name);
    std::lock_guard lock(m);
    if (cache.size() < 1024)
        cache.insert(name, z);
    return z;
}

static QTimeZone lookUpZone(const QString &name)
{
    const QByteArray id = name.toUtf8();
    if (id == "GMT" || id == "UTC")
        return QTimeZone::utc();
    // Names come from outside text: only zone-database names reach the zone loader.
    if (id.startsWith('/') || id.contains("..") || id.size() > 64)
        return {};
    for (char ch : id)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '_' || ch == '-' || ch == '+'))
            return {};
    // Qt reads an unknown name as a POSIX rule (offset 0): accept only names the database has.
    if (!QTimeZone::isTimeZoneIdAvailable(id) && !QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + name))
        return {};
    QTimeZone z(id);
    return z.isValid() ? z : QTimeZone();
}

QTimeZone gmtZone()
{
    return QTimeZone::utc();
}

namespace {
std::mutex &providerMutex()
{
    static std::mutex m;
    return m;
}
std::function<QTimeZone()> &providerSlot()
{
    static std::function<QTimeZone()> p;
    return p;
}
} // namespace

QTimeZone defaultTimeZone()
{
    std::function<QTimeZone()> p;
    {
        std::lock_guard lock(providerMutex());
        p = providerSlot();
    }
    if (p) {
        QTimeZone z = p();
        if (z.isValid())
            return z;
    }
    return QTimeZone::systemTimeZone();
}

void setDefaultTimeZoneProvider(std::function<QTimeZone()> provider)
{
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

QUrl url(const QString &text)
{
    if (text.isEmpty())
        return {};
    QUrl u(text, QUrl::StrictMode);
    return u.isValid() ? u : QUrl();
}

} // namespace ic
