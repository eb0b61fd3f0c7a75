#include "model/TimeZoneArchive.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace {
const QString kName = QStringLiteral("NS.name");
// A zone the database does not have (read from a file's VTIMEZONE) keeps its definition, so a
// fresh process rebuilds it.
const QString kDefinition = QStringLiteral("KM.definition");
} // namespace

void TimeZoneArchive::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(m_zone.name(), kName);
    const QByteArray definition = m_zone.definition();
    if (!definition.isEmpty())
        coder.encodeData(definition, kDefinition);
}

std::optional<km::TimeZone> TimeZoneArchive::decode(km::KeyedUnarchiver &coder)
{
    const QString name = coder.decodeString(kName);
    if (coder.containsValueForKey(kDefinition)) {
        const std::optional<km::TimeZone> zone = km::TimeZone::withDefinition(coder.decodeData(kDefinition));
        // The definition must give the zone of that name: a mismatch is a damaged value.
        return zone && zone->name() == name ? zone : std::nullopt;
    }
    if (const std::optional<km::TimeZone> zone = km::TimeZone::named(name))
        return zone;
    // Zones of a file's yearly rules were stored by their POSIX rule alone before.
    const QByteArray rule = name.toLatin1();
    return km::TimeZone::isPlainPosixRule(rule) ? km::TimeZone::withDefinition("rule " + rule + '\n') : std::nullopt;
}
