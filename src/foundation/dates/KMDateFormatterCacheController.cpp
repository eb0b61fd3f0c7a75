/*
 * Hands out date formatters by type number from a list kept in order of use, and also words alarm
 * offsets and caches readable class names. A request tries lookup first and on a miss goes through
 * build and store. Private formatters are copies of the shared ones, kept in the same list under
 * the caller's key. A change of locale or time zone empties the list, while formatters already
 * handed out live on through their shared_ptr.
 */
#include "foundation/dates/KMDateFormatterCacheController.h"

#include "foundation/dates/IcuSupport.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QHash>
#include <cmath>
#include <cxxabi.h>
#include <typeindex>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unordered_map>

namespace {

// The locale is read at the time of the call and its field order ends up fixed in the formatter,
// which is why localeChanged has to empty the cache.
QString templatePattern(const char *skeleton) { return km::icu_support::patternForTemplate(QString::fromLatin1(skeleton), QLocale()); }

bool isPunctuation(QChar c) { return c.isPunct(); }

} // namespace

KMDateFormatterCacheController *KMDateFormatterCacheController::sharedController()
{
    static KMDateFormatterCacheController controller;
    return &controller;
}

// Turns each punctuation mark of the locale's pattern into one space and keeps the spaces beside
// it: "EEE, d MMM" becomes "EEE", two spaces, "d MMM".
QString KMDateFormatterCacheController::EEE_MMM_d() const
{
    const QString p = templatePattern("EEE d MMM");
    QStringList pieces;
    QString cur;
    for (QChar c : p) {
        if (isPunctuation(c)) {
            pieces << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    pieces << cur;
    return pieces.join(QLatin1Char(' '));
}

QString KMDateFormatterCacheController::EEE_MM_d() const { return templatePattern("EEE d/MM"); }
QString KMDateFormatterCacheController::dayMonthString() const { return templatePattern("Md"); }

QString KMDateFormatterCacheController::timeString() const
{
    // A temporary formatter, used only to learn the locale's short time pattern.
    KMDateFormatter f;
    f.setTimeStyle(KMDateFormatterStyle::Short);
    return f.dateFormat();
}

// The types either take styles or fix a pattern. The relative flag shows only in those with a date
// style, since KMDateFormatter ignores it once a custom pattern is set.
std::shared_ptr<KMDateFormatter> KMDateFormatterCacheController::build(unsigned type, bool relative) const
{
    using S = KMDateFormatterStyle;
    auto f = std::make_shared<KMDateFormatter>();
    auto styles = [&](S date, S time) {
        f->setDateStyle(date);
        f->setTimeStyle(time);
    };
    switch (type) {
    case 1: styles(S::Full, S::None); break;
    case 2: styles(S::Long, S::None); break;
    case 3: styles(S::Short, S::None); break;
    case 4: styles(S::Medium, S::None); break;
    case 5: styles(S::Medium, S::Short); break;
    case 6: styles(S::Short, S::Short); break;
    case 7: styles(S::None, S::Short); break;
    case 8: {
        styles(S::None, S::Short);
        // Takes the locale's short time pattern and removes its spaces: "h:mm a" becomes "h:mma",
        // so the text reads 9:05PM.
        QString p = f->dateFormat();
        p.removeIf([](QChar c) { return c.isSpace(); });
        f->setDateFormat(p);
        break;
    }
    case 9: styles(S::None, S::Medium); break;
    case 10: f->setDateFormat(QStringLiteral("EEE")); break;
    case 11: f->setDateFormat(QStringLiteral("EEEE")); break;
    case 12: f->setDateFormat(QStringLiteral("MMM")); break;
    case 13: f->setDateFormat(templatePattern("d MMM")); break;
    case 15: f->setDateFormat(QStringLiteral("d")); break;
    case 16: f->setDateFormat(QStringLiteral("EEE, MMM")); break;
    case 17: f->setDateFormat(EEE_MMM_d()); break;
    case 18: f->setDateFormat(EEE_MM_d()); break;
    case 19: f->setDateFormat(dayMonthString()); break;
    case 20: f->setDateFormat(QStringLiteral("%1 %2").arg(dayMonthString(), timeString())); break;
    case 21: {
        styles(S::Short, S::None);
        // The style's pattern has to be read before setDateFormat replaces it; "M/d/yy" becomes
        // "EEE M/d/yy".
        f->setDateFormat(QStringLiteral("EEE %1").arg(f->dateFormat()));
        break;
    }
    case 22: f->setDateFormat(QStringLiteral("EEE d")); break;
    case 23: f->setDateFormat(QStringLiteral("MMMM yyyy")); break;
    case 25: f->setDateFormat(QStringLiteral("yyyy")); break;
    // A number without a case, such as 14, still yields a formatter. It has neither style nor
    // pattern, so its texts are empty.
    default:
        qWarning("NSFormatter Bad Type: %ld", long(cacheKey(type, relative)));
        break;
    }
    f->setDoesRelativeDateFormatting(relative);
    return f;
}

std::shared_ptr<KMDateFormatter> KMDateFormatterCacheController::lookup(const Key &key)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // A hit moves to the front without copying, which leaves the entry unused for longest
            // at the back for store to drop.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().formatter;
        }
    }
    return nullptr;
}

void KMDateFormatterCacheController::store(const Key &key, std::shared_ptr<KMDateFormatter> formatter)
{
    std::lock_guard lock(m_mutex);
    // Keeps each key in the list once, even when two threads built the same formatter.
    m_entries.remove_if([&](const Entry &e) { return e.key == key; });
    m_entries.push_front({key, std::move(formatter)});
    while (int(m_entries.size()) > kCountLimit)
        m_entries.pop_back();
}

std::shared_ptr<const KMDateFormatter> KMDateFormatterCacheController::formatterForType(unsigned type)
{
    return formatterForTypeUsingRelativeDates(type, false);
}

std::shared_ptr<const KMDateFormatter> KMDateFormatterCacheController::formatterForTypeUsingRelativeDates(unsigned type,
                                                                                                       bool relative)
{
    const Key key = cacheKey(type, relative);
    // The lock is held inside lookup and store but not during build, so slow ICU work does not
    // block other callers.
    if (auto f = lookup(key))
        return f;
    // Two threads missing together both build; the last one stored wins, which is harmless.
    auto f = build(type, relative);
    store(key, f);
    return f;
}

// The caller may reconfigure the result, so it gets a copy and the shared formatter stays as it
// is. The type and the flag matter only while the key is not stored; after that the same object
// comes back. Once the entry is dropped, the next call starts from a fresh copy without the
// caller's changes.
std::shared_ptr<KMDateFormatter>
KMDateFormatterCacheController::privateFormatterForTypeUsingRelativeDatesStoreWithKey(unsigned type, bool relative,
                                                                                     const QString &key)
{
    if (auto f = lookup(Key(key)))
        return f;
    auto copy = std::make_shared<KMDateFormatter>(*formatterForTypeUsingRelativeDates(type, relative));
    store(Key(key), copy);
    return copy;
}

void KMDateFormatterCacheController::resetStorage()
{
    std::lock_guard lock(m_mutex);
    // Formatters still held by callers keep the locale they were built with; only later requests
    // get the new one.
    m_entries.clear();
}

void KMDateFormatterCacheController::localeChanged()
{
    KM_LOG_INFO(QStringLiteral("Date Formatter Cache reset due to localeChanged"));
    resetStorage();
}

void KMDateFormatterCacheController::timeZoneChanged()
{
    KM_LOG_INFO(QStringLiteral("Date Formatter Cache reset due to timeZoneChanged"));
    resetStorage();
}

int KMDateFormatterCacheController::storedCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

QString alarmOffsetDescription(double seconds)
{
    if (seconds == 0)
        return QCoreApplication::translate("AlmanderCommon", "On Date");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = km::icu_support::icuLocale(QLocale());
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status))
        return QString();
    const bool negative = seconds < 0;
    double rest = std::fabs(seconds);
    long values[3] = {0, 0, 0};
    // From 30 days up only whole days are shown, so 31.5 days reads as 31 days. Below that, 93780
    // seconds split into 1 day, 2 hours and 3 minutes, and leftover seconds are dropped.
    const bool daysOnly = !(seconds / 86400.0 < 30);
    values[0] = long(rest / 86400.0);
    if (!daysOnly) {
        rest -= double(values[0]) * 86400.0;
        values[1] = long(rest / 3600.0);
        rest -= double(values[1]) * 3600.0;
        values[2] = long(rest / 60.0);
    }
    std::vector<icu::Measure> measures;
    for (int i = 0; i < 3; ++i) {
        if (values[i] == 0)
            continue;
        // Only the first part shown carries the minus sign: -5400 seconds give -1 hour and 30
        // minutes.
        const long v = (negative && measures.empty()) ? -values[i] : values[i];
        // The create functions return a new unit and Measure takes ownership of it, so nothing is
        // deleted here.
        icu::MeasureUnit *unit = i == 0 ? icu::MeasureUnit::createDay(status)
                                 : i == 1 ? icu::MeasureUnit::createHour(status)
                                          : icu::MeasureUnit::createMinute(status);
        measures.emplace_back(icu::Formattable(int64_t(v)), unit, status);
    }
    // Less than a minute leaves no parts, so 30 seconds are shown as 0 minutes instead of an empty
    // text.
    if (measures.empty())
        measures.emplace_back(icu::Formattable(int64_t(0)),
                              daysOnly ? icu::MeasureUnit::createDay(status) : icu::MeasureUnit::createMinute(status),
                              status);
    icu::UnicodeString out;
    icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, pos, status);
    if (U_FAILURE(status))
        return QString();
    return QStringLiteral("%1").arg(km::icu_support::fromUnicode(out));
}

QString cachedClassName(const std::type_info &type)
{
    static std::mutex mutex;
    static std::unordered_map<std::type_index, QString> names;
    std::lock_guard lock(mutex);
    auto it = names.find(std::type_index(type));
    if (it == names.end()) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        // If demangling fails, the raw type name is used.
        const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
        // __cxa_demangle allocates with malloc, so the buffer needs free and not delete; a null
        // pointer is fine here.
        std::free(demangled);
        it = names.emplace(std::type_index(type), name).first;
    }
    // Builds a new string from the characters, so the caller does not share the data held in the
    // map.
    return QString(it->second.constData(), it->second.size());
}
