// Header only (a plain value), so no source of the same name.
// A range of UTF-16 code units in a QString.
#pragma once

#include <QtGlobal>

namespace km {

struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    constexpr qsizetype end() const { return location + length; }
    friend constexpr bool operator==(const Range &, const Range &) = default;
};

} // namespace km
