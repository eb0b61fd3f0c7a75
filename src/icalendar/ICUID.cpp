#include "icalendar/ICUID.h"

#include <QRandomGenerator>
#include <QUuid>

QString ICUID::newUUIDString()
{
    // A random (version 4) UUID. Identifiers must be unique, not secret: the process's securely
    // seeded generator serves, where the system source per identifier cost as much as reading
    // the rest of an alarm.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

std::shared_ptr<ICUID> ICUID::uid()
{
    return std::make_shared<ICUID>(newUUIDString());
}

std::shared_ptr<ICUID> ICUID::uidWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICUID>(ic::str(icalproperty_get_uid(p), QStringLiteral("")));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICUID::newIcalproperty() const
{
    if (m_uid.isNull())
        return nullptr;
    return withXParameter(ic::PropertyPtr(icalproperty_new_uid(m_uid.toUtf8().constData())));
}

bool ICUID::writeText(QByteArray &out) const
{
    return !m_uid.isNull() && writeValueLine(out, "UID", m_uid.toUtf8(), true);
}
