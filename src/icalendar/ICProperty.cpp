/*
 * Gives a property's text by two routes, through a new libical property or through the class's own
 * writer.
 */
#include "icalendar/ICProperty.h"

#include "icalendar/ICComponentText.h"

QByteArray ICProperty::iCalStringAsChar() const
{
    ic::PropertyPtr p = newIcalproperty();
    if (!p)
        return {};
    return ic::propertyText(p.get());
}

void ICProperty::appendText(QByteArray &out) const
{
    if (writeText(out))
        return;
    // Falling back here relies on a failed writeText() leaving out unchanged; otherwise the line
    // would be partly doubled.
    ic::PropertyPtr p = newIcalproperty();
    ic::appendPropertyText(out, p.get());
}
