/*
 * Builds the ATTACH property from the value a subclass supplies through newIcalattach(), then adds
 * the encoding and X parameters; no value gives no property.
 */
#include "icalendar/ICAttachment.h"

ic::PropertyPtr ICAttachment::newIcalproperty() const
{
    ic::AttachPtr a = newIcalattach();
    if (!a)
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_attach(a.get()));
    // RFC 5545 3.8.1.1: inline binary content carries ENCODING=BASE64 with VALUE=BINARY.
    if (p && isInline())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_encoding(ICAL_ENCODING_BASE64)));
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}
