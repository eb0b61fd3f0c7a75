#include "icalendar/ICUID.h"

#include <QUuid>

QString ICUID::newUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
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
