#include "icalendar/ICClassification.h"

std::shared_ptr<ICClassification> ICClassification::classWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICClassification>(static_cast<int>(icalproperty_get_class(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICClassification::newIcalproperty() const
{
    // CLASS: the X and none values have no text of their own; an empty line would not read back.
    if (m_classValue <= ICAL_CLASS_X || m_classValue >= ICAL_CLASS_NONE)
        return nullptr;
    return withXParameter(ic::PropertyPtr(icalproperty_new_class(static_cast<icalproperty_class>(m_classValue))));
}

bool ICClassification::writeText(QByteArray &out) const
{
    if (m_classValue <= ICAL_CLASS_X || m_classValue >= ICAL_CLASS_NONE)
        return true; // no line, as newIcalproperty() gives none
    const char *text = icalproperty_enum_to_string(m_classValue);
    return text && writeValueLine(out, "CLASS", text);
}
