// A time zone as a keyed-archive object of class "NSTimeZone": its tz database name.
#pragma once

#include "foundation/TimeZone.h"
#include "platform/base/Codable.h"

#include <optional>

class TimeZoneArchive : public km::Codable {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NSTimeZone");

    explicit TimeZoneArchive(const km::TimeZone &zone) : m_zone(zone) {}
    const km::TimeZone &zone() const { return m_zone; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // A zone name the zone database does not know reads as nil.
    static void registerCoding();
    static std::optional<km::TimeZone> zoneFromValue(const QVariant &value);

private:
    km::TimeZone m_zone;
};
