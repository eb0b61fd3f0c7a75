/*
 * Moves a sequence number between a libical SEQUENCE property and the object, with the base class
 * helpers handling the X- parameter on reading and on building the property.
 */
#include "icalendar/ICSequenceNumber.h"

std::shared_ptr<ICSequenceNumber> ICSequenceNumber::sequenceNumberWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICSequenceNumber>(static_cast<int>(icalproperty_get_sequence(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICSequenceNumber::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_sequence(m_number)));
}

bool ICSequenceNumber::writeText(QByteArray &out) const
{
    return writeValueLine(out, "SEQUENCE", QByteArray::number(m_number));
}
