#include "icalendar/ICTimeTransparency.h"

std::shared_ptr<ICTimeTransparency> ICTimeTransparency::transparencyWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICTimeTransparency>(static_cast<int>(icalproperty_get_transp(p)));
    for (icalparameter *x : ic::parameters(p)) {
        if (icalparameter_isa(x) == ICAL_X_PARAMETER)
            o->setXParameter(ICXParameter::parameterWithIcalparameter(x));
        else
            ic::log(QStringLiteral("ICTimeTransparency: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
    }
    return o;
}

ic::PropertyPtr ICTimeTransparency::newIcalproperty() const
{
    // NONE and X have no text: libical would write an empty "TRANSP:" line that it refuses on
    // reading, so no property is written (a missing TRANSP means OPAQUE).
    if (m_transparencyValue <= ICAL_TRANSP_X || m_transparencyValue >= ICAL_TRANSP_NONE)
        return nullptr;
    return withXParameter(ic::PropertyPtr(icalproperty_new_transp(static_cast<icalproperty_transp>(m_transparencyValue))));
}

bool ICTimeTransparency::writeText(QByteArray &out) const
{
    if (m_transparencyValue <= ICAL_TRANSP_X || m_transparencyValue >= ICAL_TRANSP_NONE)
        return true; // no line, as newIcalproperty() gives none
    const char *text = icalproperty_enum_to_string(m_transparencyValue);
    return text && writeValueLine(out, "TRANSP", text);
}
