// A colour as a keyed-archive object of class "NSColor" (item and calendar colours, template archives).
#pragma once

#include "platform/base/Codable.h"
#include "settings/Color.h"

#include <optional>

namespace km {
class KeyedUnarchiver;
}

class ColorArchive : public km::Codable {
public:
    using Value = km::Color;
    static inline const QString kArchiveClassName = QStringLiteral("NSColor");

    explicit ColorArchive(const km::Color &color) : m_color(color) {}
    const km::Color &value() const { return m_color; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::optional<km::Color> decode(km::KeyedUnarchiver &coder);

private:
    km::Color m_color;
};
