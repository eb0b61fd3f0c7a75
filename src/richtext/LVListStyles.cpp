/*
 * Translates list styles to marker formats and back by searching one shared table, so the two
 * directions cannot disagree, and supplies the ordered choice for the menu.
 */
#include "richtext/LVListStyles.h"

#include <array>
#include <utility>

namespace {

// No string occurs twice, so a raw value leads back to the one style it came from. The array size
// is fixed: a further style needs a row here and a larger count.
const std::array<std::pair<LVListStyles, const char *>, 14> kRawValues = {{
    {LVListStyles::none, "none"},
    {LVListStyles::box, "{box}"},
    {LVListStyles::check, "{check}"},
    {LVListStyles::circle, "{circle}"},
    {LVListStyles::diamond, "{diamond}"},
    {LVListStyles::disc, "{disc}"},
    {LVListStyles::hyphen, "{hyphen}"},
    {LVListStyles::square, "{square}"},
    {LVListStyles::octal, "{octal}"},
    {LVListStyles::loweralphaPeriod, "{lower-alpha}."},
    {LVListStyles::loweralphaParenthesis, "{lower-alpha})"},
    {LVListStyles::upperalphaPeriod, "{upper-alpha}."},
    {LVListStyles::decimalPeriod, "{decimal}."},
    {LVListStyles::decimalParenthesis, "{decimal})"},
}};

} // namespace

QString rawValue(LVListStyles style)
{
    for (const auto &[s, raw] : kRawValues) {
        if (s == style)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<LVListStyles> listStyleFromRawValue(const QString &raw)
{
    for (const auto &[s, value] : kRawValues) {
        // The match is exact: "{decimal}." gives decimalPeriod, while "{decimal}" without its
        // punctuation gives no style.
        if (raw == QLatin1String(value))
            return s;
    }
    return std::nullopt;
}

const QList<LVListStyles> &listMenuStyles()
{
    // Built on the first call and then kept, so the returned reference stays valid between calls.
    static const QList<LVListStyles> styles = {
        LVListStyles::box, LVListStyles::check, LVListStyles::circle, LVListStyles::diamond,
        LVListStyles::disc, LVListStyles::hyphen, LVListStyles::square, LVListStyles::loweralphaPeriod,
        LVListStyles::loweralphaParenthesis, LVListStyles::upperalphaPeriod, LVListStyles::decimalPeriod,
        LVListStyles::decimalParenthesis,
    };
    return styles;
}
