/*
 * Carries a repetition count between a libical REPEAT property and the object, leaving the X-
 * parameter to the base class helpers on reading and on building the property.
 */
#include "icalendar/ICRepeatCount.h"

std::shared_ptr<ICRepeatCount> ICRepeatCount::repeatCountWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICRepeatCount>(static_cast<int>(icalproperty_get_repeat(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICRepeatCount::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_repeat(m_repeatCount)));
}

bool ICRepeatCount::writeText(QByteArray &out) const
{
    return writeValueLine(out, "REPEAT", QByteArray::number(m_repeatCount));
}
