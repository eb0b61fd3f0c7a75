#include "icalendar/ICProperty.h"

QByteArray ICProperty::iCalStringAsChar() const
{
    ic::PropertyPtr p = newIcalproperty();
    if (!p)
        return {};
    return ic::propertyText(p.get());
}
