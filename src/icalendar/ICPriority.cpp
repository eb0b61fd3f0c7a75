/*
 * Reads a PRIORITY property into an integer plus its first X parameter, and writes them back as a
 * libical property or a content line.
 */
#include "icalendar/ICPriority.h"

std::shared_ptr<ICPriority> ICPriority::priorityWithProperty(icalproperty *p)
{
    // A null property gives a null object, not priority 0.
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICPriority>(static_cast<int>(icalproperty_get_priority(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICPriority::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_priority(m_priorityValue)));
}

bool ICPriority::writeText(QByteArray &out) const
{
    return writeValueLine(out, "PRIORITY", QByteArray::number(m_priorityValue));
}
