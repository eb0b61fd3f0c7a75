/*
 * Converts between the system clock, QDateTime and seconds from the 2001 reference, going through
 * Unix time each way.
 */
#include "platform/base/Date.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace km {

namespace {
std::atomic<Date::NowSource> g_nowSource{nullptr};
}

void Date::setNowSource(NowSource source)
{
    g_nowSource.store(source, std::memory_order_release);
}

Date Date::now()
{
    if (const NowSource source = g_nowSource.load(std::memory_order_acquire))
        return Date(source());
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixTime(static_cast<double>(ns) / 1e9);
}

Date Date::fromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return distantFuture();
    return fromUnixTime(static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    // The cast alone would cut off the fraction, so it rounds first: 0.25 becomes 978307200250 ms.
    const double ms = std::round(unixTime() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

QString Date::toIsoString() const
{
    const QDateTime dt = toQDateTime();
    // Tested after rounding: 0.25 prints "2001-01-01T00:00:00.250Z", while 0.0004 rounds to 0 ms
    // and prints no fraction.
    if (dt.time().msec() != 0)
        return dt.toString(Qt::ISODateWithMs);
    return dt.toString(Qt::ISODate);
}

} // namespace km
