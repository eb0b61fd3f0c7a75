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

std::optional<km::TimeZone> TimeZoneArchive::decode(km::KeyedUnarchiver &coder)
{
    return km::TimeZone::named(coder.decodeString(kName));
}
