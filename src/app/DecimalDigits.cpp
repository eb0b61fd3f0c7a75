/*
 * Turns a run of ASCII digits into a qint64, or into nothing when its length or a character does
 * not fit.
 */
#include "app/DecimalDigits.h"

namespace km::app {

std::optional<qint64> decimalDigitsValue(QStringView text, int maxDigits)
{
    // Eighteen nines stay below the qint64 maximum of about 9.22e18, so the loop needs no overflow
    // check.
    if (text.isEmpty() || text.size() > maxDigits || maxDigits > 18)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace km::app
