// Calendar fields of a reminder's start or due date; each field optional. A zone only for zoned
// and UTC values; DATE values carry year, month and day only.
#pragma once

#include <QTimeZone>
#include <optional>

namespace km::syscal {

struct DateComponents {
    std::optional<int> year, month, day, hour, minute, second;
    QTimeZone timeZone; // invalid = none (floating)
    bool hasTime() const { return hour.has_value(); }
    friend bool operator==(const DateComponents &a, const DateComponents &b)
    {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute
            && a.second == b.second && a.timeZone == b.timeZone;
    }
};

} // namespace km::syscal
