#include "icalendar/ICStatus.h"

std::shared_ptr<ICStatus> ICStatus::statusWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICStatus>(static_cast<int>(icalproperty_get_status(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICStatus::newIcalproperty() const
{
    // STATUS: the X and none values have no text of their own; an empty line would not read back.
    if (m_statusValue <= ICAL_STATUS_X || m_statusValue >= ICAL_STATUS_NONE)
        return nullptr;
    return withXParameter(ic::PropertyPtr(icalproperty_new_status(static_cast<icalproperty_status>(m_statusValue))));
}

bool ICStatus::writeText(QByteArray &out) const
{
    if (m_statusValue <= ICAL_STATUS_X || m_statusValue >= ICAL_STATUS_NONE)
        return true; // no line, as newIcalproperty() gives none
    const char *text = icalproperty_enum_to_string(m_statusValue);
    return text && writeValueLine(out, "STATUS", text);
}
