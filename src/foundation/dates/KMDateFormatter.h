// A date formatter: LDML patterns, date and time styles and relative day names through ICU, with the
// offsets and zone names of our own time zones (QTimeZone data), never ICU's zone data.
//
// Formatting and parsing are safe from several threads at once. Configuration is for formatters the
// caller owns; formatters handed out by the shared cache are const and never reconfigured.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

enum class KMDateFormatterStyle { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

class KMDateFormatter {
public:
    // Current locale, local zone (the live default zone), no styles, no pattern.
    KMDateFormatter();
    KMDateFormatter(const KMDateFormatter &other);
    KMDateFormatter &operator=(const KMDateFormatter &other);
    ~KMDateFormatter();

    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale &locale);
    // Nothing: the local zone, which follows the default time zone at every call.
    std::optional<km::TimeZone> timeZone() const { return m_zone; }
    void setTimeZone(const std::optional<km::TimeZone> &zone);
    KMDateFormatterStyle dateStyle() const { return m_dateStyle; }
    void setDateStyle(KMDateFormatterStyle style);
    KMDateFormatterStyle timeStyle() const { return m_timeStyle; }
    void setTimeStyle(KMDateFormatterStyle style);
    // The pattern set, or the one the styles produce ("" when neither).
    QString dateFormat() const;
    void setDateFormat(const QString &pattern);
    bool hasCustomDateFormat() const { return m_customPattern.has_value(); }
    bool doesRelativeDateFormatting() const { return m_relative; }
    void setDoesRelativeDateFormatting(bool relative);
    // Strict parsing (no lenient field guessing) by default.
    bool isLenient() const { return m_lenient; }
    void setLenient(bool lenient);

    QString stringFromDate(km::Date date) const;
    std::optional<km::Date> dateFromString(const QString &text) const;

    QStringList weekdaySymbols() const;      // Sunday first
    QStringList shortWeekdaySymbols() const; // Sunday first
    QStringList veryShortWeekdaySymbols() const;
    QStringList monthSymbols() const;
    QStringList shortMonthSymbols() const;
    QString amSymbol() const;
    QString pmSymbol() const;

private:
    struct Engine;
    Engine &engine() const; // under m_mutex
    void invalidate();

    QLocale m_locale;
    std::optional<km::TimeZone> m_zone;
    KMDateFormatterStyle m_dateStyle = KMDateFormatterStyle::None;
    KMDateFormatterStyle m_timeStyle = KMDateFormatterStyle::None;
    std::optional<QString> m_customPattern;
    bool m_relative = false;
    bool m_lenient = false;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Engine> m_engine;
};
