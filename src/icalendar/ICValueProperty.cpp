#include "icalendar/ICValueProperty.h"

#include "icalendar/ICContentLine.h"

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

bool ICValueProperty::writeValueLine(QByteArray &out, const char *name, QByteArrayView value, bool escapedText) const
{
    ic::ContentLine line(out, name);
    if (!ic::writeXParameter(line, m_xParameter)) {
        line.cancel();
        return false;
    }
    if (escapedText)
        line.textValue(value);
    else
        line.value(value);
    line.finish();
    return true;
}
