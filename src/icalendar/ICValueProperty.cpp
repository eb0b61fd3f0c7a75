/*
 * Carries one X- parameter of a single-value property through reading, libical output and direct
 * text output.
 */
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
    const bool written = ic::writeXParameter(line, m_xParameter);
    // When the parameter can't be written directly, the value is skipped too, and the false result
    // tells the caller to use withXParameter's property instead.
    if (written && escapedText)
        line.textValue(value);
    else if (written)
        line.value(value);
    return line.finishIf(written);
}
