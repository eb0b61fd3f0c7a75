/*
 * Builds recurrence ends and carries them through comparison, text and keyed archives. Two fields
 * hold both kinds of end: with an occurrence count of -1 the time is the end itself, with another
 * count it is just a cache. The distant future stands for no time in either kind. Archiving wraps
 * the value in a file-local object, and registerCoding() ties the archived class name to the code
 * that reads it back.
 */
#include "recurrence/KMCalRecurrenceEnd.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "recurrence/RecurrenceText.h"

#include <mutex>

namespace {
constexpr double kDistantFuture = km::Date::kDistantFuture;

double endOfDefaultDay(double t) { return endOfDayInTimeZone(cachedDefaultTimeZone(), t); }

// Lets the plain value travel as a Codable; it holds its own copy of the end.
class EndArchive : public km::Codable {
public:
    explicit EndArchive(KMCalRecurrenceEnd end) : value(end) {}
    QString archiveClassName() const override { return KMCalRecurrenceEnd::kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override { value.encodeWithCoder(coder); }
    KMCalRecurrenceEnd value;
};
} // namespace

const QString KMCalRecurrenceEnd::kArchiveClassName = QStringLiteral("KMCalRecurrenceEnd");

KMCalRecurrenceEnd::KMCalRecurrenceEnd() : m_endTime(kDistantFuture), m_occurrenceCount(-1) {}

KMCalRecurrenceEnd KMCalRecurrenceEnd::recurrenceEndWithEndTime(double t) { return initWithEndTime(t); }
KMCalRecurrenceEnd KMCalRecurrenceEnd::recurrenceEndWithEndDate(std::optional<km::Date> d) { return initWithEndDate(d); }
KMCalRecurrenceEnd KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(quint64 n)
{
    // The cap comes before the cast, since a larger number would turn negative: 2^64 - 1 would
    // become -1 and read as a date end.
    return initWithOccurrenceCount(qint64(std::min<quint64>(n, quint64(std::numeric_limits<qint64>::max()))));
}

KMCalRecurrenceEnd KMCalRecurrenceEnd::initWithEndTime(double t) { return {endOfDefaultDay(t), -1}; }

KMCalRecurrenceEnd KMCalRecurrenceEnd::initWithEndDate(std::optional<km::Date> d)
{
    if (!d)
        return {kDistantFuture, -1};
    return {endOfDefaultDay(d->seconds()), -1};
}

KMCalRecurrenceEnd KMCalRecurrenceEnd::initWithOccurrenceCount(qint64 n) { return {kDistantFuture, n}; }

KMCalRecurrenceEnd KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(qint64 n, double t)
{
    // The distant future skips the rounding because endDate() and hasCachedEndDate() test for that
    // exact value.
    return {t == kDistantFuture ? kDistantFuture : endOfDefaultDay(t), n};
}

KMCalRecurrenceEnd KMCalRecurrenceEnd::withEndTime(double t) const { return {t, m_occurrenceCount}; }

std::optional<km::Date> KMCalRecurrenceEnd::endDate() const
{
    if (m_endTime == kDistantFuture)
        return std::nullopt;
    return km::Date(m_endTime);
}

bool KMCalRecurrenceEnd::isEqualToRecurrenceEnd(const KMCalRecurrenceEnd &other) const
{
    // Cached times take no part: two ends of 10 occurrences are equal even if just one of them has
    // a cached time.
    if (m_occurrenceCount != other.m_occurrenceCount || usesEndDate() != other.usesEndDate())
        return false;
    return !usesEndDate() || timesAreEqual(m_endTime, other.m_endTime);
}

KMCalRecurrenceEnd KMCalRecurrenceEnd::copy() const
{
    return usesEndDate() ? initWithEndTime(m_endTime) : initWithOccurrenceCount(m_occurrenceCount);
}

QString KMCalRecurrenceEnd::description() const
{
    using namespace km::recurrence;
    if (usesEndDate()) {
        const auto d = endDate();
        return localizedFormat(QStringLiteral("End On: %@"), {d ? QVariant(dateDescription(d->seconds())) : QVariant()});
    }
    return localizedFormat(QStringLiteral("End After %d Occurrences"), {QVariant(m_occurrenceCount)});
}

void KMCalRecurrenceEnd::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeInt64(m_occurrenceCount, QStringLiteral("occurrenceCount"));
    if (usesEndDate())
        coder.encodeDouble(m_endTime, QStringLiteral("endTime"));
    else
        coder.encodeDouble(cachedEndTime(), QStringLiteral("cachedEndTime"));
}

KMCalRecurrenceEnd KMCalRecurrenceEnd::initWithCoder(km::KeyedUnarchiver &coder)
{
    const qint64 count = coder.decodeInt64(QStringLiteral("occurrenceCount"));
    // The count picks the key, mirroring encodeWithCoder(), so it has to be decoded first. The
    // time is taken as stored, without rounding it to the end of the day again.
    const double t = coder.decodeDouble(count == -1 ? QStringLiteral("endTime") : QStringLiteral("cachedEndTime"));
    return {t, count};
}

void KMCalRecurrenceEnd::registerCoding()
{
    static std::once_flag once;
    // Repeated or concurrent calls register the reader once.
    std::call_once(once, [] {
        km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            return std::make_shared<EndArchive>(initWithCoder(coder));
        });
    });
}

km::CodablePtr KMCalRecurrenceEnd::codable() const { return std::make_shared<EndArchive>(*this); }

std::optional<KMCalRecurrenceEnd> KMCalRecurrenceEnd::fromCodable(const km::CodablePtr &object)
{
    // A null object or one of another type fails the cast and gives no value.
    if (const auto *a = dynamic_cast<const EndArchive *>(object.get()))
        return a->value;
    return std::nullopt;
}
