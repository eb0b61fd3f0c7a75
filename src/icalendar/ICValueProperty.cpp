#include "icalendar/ICValueProperty.h"

void ICValueProperty::readFirstXParameter(icalproperty *p)
{
    if (icalparameter *x = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER))
        m_xParameter = ICXParameter::parameterWithIcalparameter(x);
}

ic::PropertyPtr ICValueProperty::withXParameter(ic::PropertyPtr p) const
{
    if (p)
        ic::addXParameter(p.get(), m_xParameter);
    return p;
}
