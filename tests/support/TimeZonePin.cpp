/*
 * Replaces the settings reader of the date code with one that answers from a small locked map, and
 * clears date caches after a change of zone or locale. The constructor fills the map before it
 * installs the reader; the destructor takes the reader out, restores the locale and resets again.
 * The map is process-wide, so pins don't nest: a second one clears the settings of the first.
 */
#include "support/TimeZonePin.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/TimeZoneManager.h"
#include "support/TestContainer.h"

#include <QVariantMap>
#include <mutex>

namespace km::test {

namespace {

std::mutex g_mutex;
QVariantMap &pinnedSettings()
{
    static QVariantMap m;
    return m;
}

void installReader()
{
    km::datetime::setSettingReader([](const QString &key) {
        std::lock_guard lock(g_mutex);
        return pinnedSettings().value(key);
    });
}

void applyChange()
{
    resetTornelCachedCalendar();
    resetDateTimeCaches();
    KMDateFormatterCacheController::sharedController()->resetStorage();
}

// Registered while globals are initialised, so that container tests drop the date caches even
// without a pin.
const bool g_registered = [] {
    registerCacheReset("dates", resetDateCaches);
    return true;
}();

} // namespace

void resetDateCaches()
{
    km::datetime::resetProcessState();
    KMDateFormatterCacheController::sharedController()->resetStorage();
    TimeZoneManager::resetForTesting();
}

TimeZonePin::TimeZonePin(const QString &zoneName, const QString &locale) : m_savedLocale(QLocale())
{
    (void)g_registered;
    {
        std::lock_guard lock(g_mutex);
        pinnedSettings().clear();
        pinnedSettings().insert(QStringLiteral("KMTimeZoneSupport"), zoneName);
    }
    installReader();
    QLocale::setDefault(QLocale(locale));
    km::datetime::resetProcessState();
    applyChange();
}

TimeZonePin::~TimeZonePin()
{
    {
        std::lock_guard lock(g_mutex);
        pinnedSettings().clear();
    }
    km::datetime::setSettingReader(nullptr);
    QLocale::setDefault(m_savedLocale);
    resetDateCaches();
}

void TimeZonePin::setZone(const QString &zoneName)
{
    // setSetting() has released the mutex when applyChange() runs; the reader locks it too, so a
    // cache that reads the zone again would otherwise deadlock.
    setSetting(QStringLiteral("KMTimeZoneSupport"), zoneName);
    applyChange();
}

void TimeZonePin::setLocale(const QString &locale)
{
    QLocale::setDefault(QLocale(locale));
    resetTimeFormatCache();
    resetTornelCachedCalendar();
    KMDateFormatterCacheController::sharedController()->localeChanged();
}

// Stores the value without resetting a cache, so a value already cached stays until something else
// resets it.
void TimeZonePin::setSetting(const QString &key, const QVariant &value)
{
    std::lock_guard lock(g_mutex);
    pinnedSettings().insert(key, value);
}

} // namespace km::test
