// Date components as a keyed-archive object of class "NSDateComponents" (a task's date-only
// start and due components). Only the set fields are written; the zone is a nested "NSTimeZone".
#pragma once

#include "foundation/Calendar.h"
#include "platform/base/Codable.h"

#include <optional>

namespace km {
class KeyedUnarchiver;
}

class DateComponentsArchive : public km::Codable {
public:
    using Value = km::DateComponents;
    static inline const QString kArchiveClassName = QStringLiteral("NSDateComponents");

    explicit DateComponentsArchive(const km::DateComponents &components) : m_components(components) {}
    const km::DateComponents &value() const { return m_components; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::optional<km::DateComponents> decode(km::KeyedUnarchiver &coder);

private:
    km::DateComponents m_components;
};
