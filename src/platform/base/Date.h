// The one absolute-time value of the program: seconds since 1 January 2001 00:00:00 UTC, as a double.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <compare>
#include <cstdint>

namespace km {

class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01 (UTC).
    static constexpr double kUnixOffset = 978307200.0;
    // The platform's "distant future" and "distant past" (a missing date where noted).
    static constexpr double kDistantFuture = 63113904000.0;
    static constexpr double kDistantPast = -63114076800.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : m_t(secondsSinceReference) {}

    static Date now();
    // Replaces the clock behind now() (tests); nullptr restores the system clock.
    using NowSource = double (*)();
    static void setNowSource(NowSource source);
    static constexpr Date distantFuture() { return Date(kDistantFuture); }
    static constexpr Date distantPast() { return Date(kDistantPast); }
    static constexpr Date fromUnixTime(double unixSeconds) { return Date(unixSeconds - kUnixOffset); }
    // Millisecond precision (QDateTime's own); invalid QDateTime gives distant future.
    static Date fromQDateTime(const QDateTime &dt);

    constexpr double timeIntervalSinceReferenceDate() const { return m_t; }
    constexpr double seconds() const { return m_t; }
    constexpr double unixTime() const { return m_t + kUnixOffset; }
    constexpr bool isDistantFuture() const { return m_t >= kDistantFuture; }
    constexpr bool isDistantPast() const { return m_t <= kDistantPast; }
    constexpr Date addingTimeInterval(double s) const { return Date(m_t + s); }
    constexpr double timeIntervalSince(Date other) const { return m_t - other.m_t; }
    // UTC QDateTime, rounded to the millisecond (for display and edges only).
    QDateTime toQDateTime() const;
    // ISO 8601 text in UTC with fractional seconds when present, e.g. "2001-01-01T00:00:00Z".
    QString toIsoString() const;

    friend constexpr bool operator==(Date a, Date b) { return a.m_t == b.m_t; }
    friend constexpr auto operator<=>(Date a, Date b) { return a.m_t <=> b.m_t; }

private:
    double m_t = 0.0;
};

} // namespace km

Q_DECLARE_METATYPE(km::Date)
