#include "icalendar/ICUID.h"

#include <QRandomGenerator>

#include <cstring>

QString ICUID::newUUIDString()
{
    // A random (version 4) UUID. Identifiers must be unique, not secret: the process's securely
    // seeded generator serves, where the system source per identifier cost as much as reading
    // the rest of an alarm.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    unsigned char bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    // Upper-case 8-4-4-4-12 hex digits, written into the string at once (alarms each get one).
    static const char hex[] = "0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(hex[bytes[i] >> 4]);
        *out++ = QLatin1Char(hex[bytes[i] & 0x0F]);
    }
    return text;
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
