/*
 * Holds one process-wide state object and the functions that fill, read and reset it: the setting
 * reader, the default zone, the locale's time format facts and a cached calendar. Values are
 * resolved on first use and then served from the state. The default zone can be read without the
 * mutex through an atomic pointer; everything else is read under it. Settings are read and locale
 * facts computed before the mutex is taken, because readSetting() locks that same non-recursive
 * mutex.
 */
#include "foundation/dates/DateState.h"
#include "foundation/dates/IcuSupport.h"

#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/timezone.h>

using km::TimeZone;
using km::detail::ZoneData;

namespace {

// processDefault and cachedDefault are separate on purpose: applying a preference changes the
// first, while readers of the published zone keep the second until it is reset. Both are raw
// pointers that nothing here owns, so the zone data must outlive every use of them.
struct DateState {
    std::mutex mutex; // guards everything but the atomics
    km::datetime::SettingReader reader;
    const ZoneData *processDefault = nullptr; // null: not yet set, the system zone
    std::atomic<const ZoneData *> cachedDefault{nullptr};
    std::shared_ptr<const km::datetime::TimeFormatState> timeFormat;
    std::optional<km::Calendar> cachedCalendar;
};

// A function-local static is built on first call, thread-safely, so the state also works when
// reached from another static's initialization.
DateState &state()
{
    static DateState s;
    return s;
}

// Must not be called with the state mutex held, since readSetting() takes it. A missing value or
// one of another type, such as a number, gives an empty string, which applyLocked() takes as the
// system zone.
QString settingString(const QString &key)
{
    const QVariant v = km::datetime::readSetting(key);
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return v.toString();
    return {};
}

// Under the state mutex.
void applyLocked(DateState &s, const QString &name)
{
    if (name.isEmpty()) {
        s.processDefault = TimeZone::system().data();
        return;
    }
    if (const auto zone = TimeZone::named(name))
        s.processDefault = zone->data();
    else
        KM_LOG_WARN(QStringLiteral("[applyTimeZonePreference] unknown time zone \"%1\" ignored").arg(name));
}

// Fills in the system zone when no preference has been applied, or when the only name applied was
// unknown, so the result comes from a zone in either case.
const ZoneData *processDefaultLocked(DateState &s)
{
    if (!s.processDefault)
        s.processDefault = TimeZone::system().data();
    return s.processDefault;
}

std::shared_ptr<const km::datetime::TimeFormatState> computeTimeFormatState()
{
    auto st = std::make_shared<km::datetime::TimeFormatState>();
    const QLocale locale;
    const icu::Locale icuLocale = km::icu_support::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString *ampm = symbols.getAmPmStrings(count);
        // The symbols are read only when both are there; otherwise the fallbacks below apply.
        // timeStringWithFormatter() searches for these texts, so they must not stay empty.
        if (count >= 2) {
            st->amSymbol = km::icu_support::fromUnicode(ampm[0]);
            st->pmSymbol = km::icu_support::fromUnicode(ampm[1]);
        }
    }
    if (st->amSymbol.isEmpty())
        st->amSymbol = QStringLiteral("AM");
    if (st->pmSymbol.isEmpty())
        st->pmSymbol = QStringLiteral("PM");
    // Cuts at a grapheme boundary rather than after one QChar, so a surrogate pair or a letter
    // with combining marks stays whole.
    auto firstCharacter = [](const QString &s) {
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
        const qsizetype end = f.toNextBoundary();
        return s.left(end > 0 ? end : s.size()).toLower();
    };
    st->shortAMSymbol = firstCharacter(st->amSymbol);
    st->shortPMSymbol = firstCharacter(st->pmSymbol);
    // Symbols that share their first character, such as 午前 and 午後, would become indistinguishable,
    // so both fall back to their full lowercase text. "AM" and "PM" stay "a" and "p".
    if (st->shortAMSymbol == st->shortPMSymbol) {
        st->shortAMSymbol = st->amSymbol.toLower();
        st->shortPMSymbol = st->pmSymbol.toLower();
    }
    st->format = km::icu_support::patternForTemplate(QStringLiteral("j"), locale);
    // An "a" counts as the day-period field only outside quotes: "h a" means 12-hour, while "H
    // 'a'" has only literal text and means 24-hour. A doubled quote toggles twice and leaves the
    // state as it was.
    bool quoted = false, marker = false;
    for (QChar c : st->format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('a'))
            marker = true;
    }
    st->is24Hour = !marker;
    // createInstance() adopts the cloned zone. It also gets the status used for the symbols, so an
    // earlier failure leaves both week fields at their default of 1.
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icuLocale, status));
    if (U_SUCCESS(status) && cal) {
        st->firstWeekday = int(cal->getFirstDayOfWeek(status));
        st->minimumDaysInFirstWeek = int(cal->getMinimalDaysInFirstWeek());
    }
    KM_LOG_VERBOSE(QStringLiteral("in24Mode: %1, format: %2, am: %3/pm: %4")
                       .arg(int(st->is24Hour))
                       .arg(st->format, st->amSymbol, st->pmSymbol));
    return st;
}

} // namespace

namespace km::datetime {

void setSettingReader(SettingReader reader)
{
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    s.reader = std::move(reader);
}

QVariant readSetting(const QString &key)
{
    // The reader is copied under the lock and called after it is released, so a reader that itself
    // uses the date state does not deadlock.
    SettingReader reader;
    {
        DateState &s = state();
        std::lock_guard lock(s.mutex);
        reader = s.reader;
    }
    if (reader)
        return reader(key);
    return KMDefaultKeys::sharedGroupDefaults()->objectForKey(key);
}

// The setting reader survives, so the next lookup still goes through it.
void resetProcessState()
{
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    s.processDefault = nullptr;
    s.cachedDefault.store(nullptr, std::memory_order_release);
    s.timeFormat.reset();
    s.cachedCalendar.reset();
}

TimeFormatState timeFormatState()
{
    DateState &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.timeFormat)
            return *s.timeFormat;
    }
    auto computed = computeTimeFormatState();
    // Another thread may have stored its result while this one computed; the first one stored wins
    // and all callers get the same facts.
    std::lock_guard lock(s.mutex);
    if (!s.timeFormat)
        s.timeFormat = computed;
    return *s.timeFormat;
}

km::Calendar cachedCalendar(const std::function<km::Calendar()> &make)
{
    DateState &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.cachedCalendar)
            return *s.cachedCalendar;
    }
    // `make` runs unlocked because it may ask for the default zone, which can need the mutex. Two
    // threads may both run it, but only one result is kept.
    const km::Calendar made = make();
    std::lock_guard lock(s.mutex);
    if (!s.cachedCalendar)
        s.cachedCalendar = made;
    return *s.cachedCalendar;
}

void resetCachedCalendar()
{
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    s.cachedCalendar.reset();
}

} // namespace km::datetime

// --- Shared calendar state ---

void applyTimeZonePreference() { applyTimeZonePreference(settingString(QStringLiteral("KMTimeZoneSupport"))); }

// Changes only the process default. A zone already published in cachedDefault stays in use until a
// reset.
void applyTimeZonePreference(const QString &zoneName)
{
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    applyLocked(s, zoneName);
}

TimeZone processDefaultTimeZone()
{
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    return TimeZone(processDefaultLocked(s));
}

TimeZone cachedDefaultTimeZone()
{
    DateState &s = state();
    if (const ZoneData *d = s.cachedDefault.load(std::memory_order_acquire))
        return TimeZone(d);
    // Read before locking, as settingString() takes the mutex too. The second load below then
    // catches a zone published in the meantime.
    const QString name = settingString(QStringLiteral("KMTimeZoneSupport"));
    std::lock_guard lock(s.mutex);
    if (const ZoneData *d = s.cachedDefault.load(std::memory_order_acquire))
        return TimeZone(d);
    applyLocked(s, name);
    const ZoneData *d = processDefaultLocked(s);
    s.cachedDefault.store(d, std::memory_order_release);
    return TimeZone(d);
}

void resetDateTimeCaches()
{
    resetTimeFormatCache();
    const QString name = settingString(QStringLiteral("KMTimeZoneSupport"));
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    applyLocked(s, name);
    // The new zone replaces the old one in one store: readers see one or the other, never none.
    s.cachedDefault.store(processDefaultLocked(s), std::memory_order_release);
}

void resetTimeFormatCache()
{
    // Computed first and swapped in afterwards, so readers get the old facts until the new ones
    // are complete.
    auto computed = computeTimeFormatState();
    DateState &s = state();
    std::lock_guard lock(s.mutex);
    s.timeFormat = std::move(computed);
}
