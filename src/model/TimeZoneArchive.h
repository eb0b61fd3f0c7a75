// A time zone as a keyed-archive object of class "NSTimeZone": its tz database name, and for a
// zone of a file's own VTIMEZONE its definition as well.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Codable.h"

#include <optional>

namespace km {
class KeyedUnarchiver;
}

class TimeZoneArchive : public km::Codable {
public:
    using Value = km::TimeZone;
    static inline const QString kArchiveClassName = QStringLiteral("NSTimeZone");

    explicit TimeZoneArchive(const km::TimeZone &zone) : m_zone(zone) {}
    const km::TimeZone &value() const { return m_zone; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // A name the zone database does not know gives nothing.
    static std::optional<km::TimeZone> decode(km::KeyedUnarchiver &coder);

private:
    km::TimeZone m_zone;
};
