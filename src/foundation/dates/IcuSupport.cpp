/*
 * Maps Qt locales to ICU ones and asks ICU for a locale's own field order; if ICU fails, the
 * caller gets the skeleton back as its pattern.
 */
#include "foundation/dates/IcuSupport.h"

#include <memory>
#include <unicode/dtptngen.h>

namespace km::icu_support {

icu::Locale icuLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString patternForTemplate(const QString &skeleton, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // createInstance passes ownership to the caller, so the generator is freed on each return.
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !gen)
        return skeleton;
    const icu::UnicodeString p = gen->getBestPattern(toUnicode(skeleton), status);
    if (U_FAILURE(status))
        return skeleton;
    return fromUnicode(p);
}

} // namespace km::icu_support
