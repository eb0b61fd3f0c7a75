// A colour as a keyed-archive object of class "NSColor" (item and calendar colours, template archives).
#pragma once

#include "platform/base/Codable.h"
#include "settings/Color.h"

#include <optional>

class ColorArchive : public km::Codable {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NSColor");

    explicit ColorArchive(const km::Color &color) : m_color(color) {}
    const km::Color &color() const { return m_color; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // Registers the reader with the keyed unarchiver (once per process is enough).
    static void registerCoding();
    // The colour of an archive object; nothing for any other value.
    static std::optional<km::Color> colorFromValue(const QVariant &value);

private:
    km::Color m_color;
};
