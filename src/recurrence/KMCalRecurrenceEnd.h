// The end of a series: at a date (23:59:59 of its day in the default zone) or after a number of
// occurrences, with an optional cached time of the last occurrence.
//
// An immutable value: store rules and snapshots may hold the same end on several threads, so
// nothing changes it once made; withEndTime() gives a new end instead.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"

#include <QString>
#include <optional>

namespace km {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace km

class KMCalRecurrenceEnd {
public:
    // No date: endTime is the distant future, occurrenceCount -1.
    KMCalRecurrenceEnd();

    static KMCalRecurrenceEnd recurrenceEndWithEndTime(double t);
    static KMCalRecurrenceEnd recurrenceEndWithEndDate(std::optional<km::Date> d);
    static KMCalRecurrenceEnd recurrenceEndWithOccurrenceCount(quint64 n);

    // A date end at 23:59:59 of t's day in the default zone.
    static KMCalRecurrenceEnd initWithEndTime(double t);
    // The same for a date; a missing date gives a date end without a date.
    static KMCalRecurrenceEnd initWithEndDate(std::optional<km::Date> d);
    static KMCalRecurrenceEnd initWithOccurrenceCount(qint64 n);
    // A count end whose cached last occurrence is 23:59:59 of t's day (none for the distant future).
    static KMCalRecurrenceEnd initWithOccurrenceCountCachedEndTime(qint64 n, double t);

    double endTime() const { return m_endTime; }
    qint64 occurrenceCount() const { return m_occurrenceCount; }
    // This end with endTime t as given (not normalised).
    KMCalRecurrenceEnd withEndTime(double t) const;

    bool usesEndDate() const { return m_occurrenceCount == -1; }
    std::optional<km::Date> endDate() const;
    std::optional<km::Date> cachedEndDate() const { return endDate(); }
    double cachedEndTime() const { return m_endTime; }
    bool hasCachedEndDate() const { return !usesEndDate() && m_endTime != km::Date::kDistantFuture; }

    bool isEqualToRecurrenceEnd(const KMCalRecurrenceEnd &other) const;
    // A date end keeps its time; a count end drops its cached time.
    KMCalRecurrenceEnd copy() const;
    // "End On: <date>" or "End After <n> Occurrences".
    QString description() const;

    // Keys "occurrenceCount", then "endTime" (date end) or "cachedEndTime" (count end).
    void encodeWithCoder(km::KeyedArchiver &coder) const;
    static KMCalRecurrenceEnd initWithCoder(km::KeyedUnarchiver &coder);

    // The archive class name, and a registration of its reader with the keyed unarchiver.
    static const QString kArchiveClassName;
    static void registerCoding();
    // The end as an archivable object, and back.
    km::CodablePtr codable() const;
    static std::optional<KMCalRecurrenceEnd> fromCodable(const km::CodablePtr &object);

private:
    KMCalRecurrenceEnd(double endTime, qint64 count) : m_endTime(endTime), m_occurrenceCount(count) {}
    double m_endTime;
    qint64 m_occurrenceCount;
};
