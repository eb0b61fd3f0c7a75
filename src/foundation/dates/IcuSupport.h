// Conversions between Qt and ICU used by the date code.
#pragma once

#include <QLocale>
#include <QString>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace km::icu_support {

// The ICU locale of a QLocale ("de_DE"); the C locale maps to en_US_POSIX.
icu::Locale icuLocale(const QLocale &locale);

inline icu::UnicodeString toUnicode(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

inline QString fromUnicode(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// The locale's pattern for a skeleton ("j", "d MMM"), as dateFormatFromTemplate gives it.
QString patternForTemplate(const QString &skeleton, const QLocale &locale);

} // namespace km::icu_support
