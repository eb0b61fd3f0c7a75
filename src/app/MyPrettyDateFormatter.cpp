/*
 * Formats a variant through the base formatter when it holds exactly one of two date types;
 * nothing is converted from other types.
 */
#include "app/MyPrettyDateFormatter.h"

std::optional<QString> MyPrettyDateFormatter::stringForObjectValue(const QVariant &value)
{
    km::Date date;
    if (value.metaType() == QMetaType::fromType<km::Date>())
        date = value.value<km::Date>();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        date = km::Date::fromQDateTime(value.toDateTime());
    else
        return std::nullopt;
    // Set on each call, so an earlier change by a caller does not last.
    setDoesRelativeDateFormatting(true);
    return stringFromDate(date);
}
