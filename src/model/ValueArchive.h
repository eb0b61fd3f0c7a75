// Header-only: what the value archives (colour, zone, date components) share. Each archive class
// names its Value, holds one (value()), and reads one back (static decode, nothing when the
// stored keys make no value).
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QVariant>
#include <memory>
#include <optional>

// Registers the archive's reader with the keyed unarchiver; a value decode refuses reads as nil.
template<class Archive> void registerValueArchive()
{
    km::KeyedUnarchiver::registerClass(
        Archive::kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            const std::optional<typename Archive::Value> v = Archive::decode(coder);
            if (!v)
                return nullptr;
            return std::make_shared<Archive>(*v);
        });
}

// The value of a decoded archive object; nothing for any other value.
template<class Archive> std::optional<typename Archive::Value> valueOfArchive(const QVariant &root)
{
    const auto archive = std::dynamic_pointer_cast<Archive>(root.value<km::CodablePtr>());
    if (!archive)
        return std::nullopt;
    return archive->value();
}
