#include "model/TimeZoneArchive.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace {
const QString kName = QStringLiteral("NS.name");
}

void TimeZoneArchive::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(m_zone.name(), kName);
}

void TimeZoneArchive::registerCoding()
{
    km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
        const auto zone = km::TimeZone::named(coder.decodeString(kName));
        if (!zone)
            return nullptr;
        return std::make_shared<TimeZoneArchive>(*zone);
    });
}

std::optional<km::TimeZone> TimeZoneArchive::zoneFromValue(const QVariant &value)
{
    const auto archive = std::dynamic_pointer_cast<TimeZoneArchive>(value.value<km::CodablePtr>());
    if (!archive)
        return std::nullopt;
    return archive->zone();
}
