// The shared cache of date formatters by numeric format type (1-25) and relative flag. Cached
// formatters are immutable: every caller of a type gets the same const object until a locale or
// time-zone change empties the cache.
#pragma once

#include "foundation/dates/KMDateFormatter.h"

#include <QString>
#include <list>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <variant>

class KMDateFormatterCacheController {
public:
    static KMDateFormatterCacheController *sharedController();

    // Cache key: type x 100, plus 50 for relative dates.
    static unsigned cacheKey(unsigned type, bool relative) { return type * 100 + (relative ? 50 : 0); }
    static constexpr int kCountLimit = 15;

    std::shared_ptr<const KMDateFormatter> formatterForType(unsigned type);
    std::shared_ptr<const KMDateFormatter> formatterForTypeUsingRelativeDates(unsigned type, bool relative);
    // A copy of the type's formatter that the caller may configure, kept under the caller's key.
    std::shared_ptr<KMDateFormatter> privateFormatterForTypeUsingRelativeDatesStoreWithKey(unsigned type, bool relative,
                                                                                          const QString &key);
    void resetStorage();
    void localeChanged();
    void timeZoneChanged();
    int storedCount() const;

    // Pattern helpers (current locale).
    QString EEE_MMM_d() const;
    QString EEE_MM_d() const;
    QString dayMonthString() const;
    QString timeString() const;

private:
    using Key = std::variant<unsigned, QString>;
    struct Entry {
        Key key;
        std::shared_ptr<KMDateFormatter> formatter;
    };
    std::shared_ptr<KMDateFormatter> lookup(const Key &key);
    void store(const Key &key, std::shared_ptr<KMDateFormatter> formatter);
    std::shared_ptr<KMDateFormatter> build(unsigned type, bool relative) const;

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
};

// The text of an alarm offset ("On Date" for 0; days, hours and minutes under 30 days, else days).
QString alarmOffsetDescription(double seconds);
// The (demangled) name of a class, from a process-wide map.
QString cachedClassName(const std::type_info &type);
