#include "icalendar/ICUnknownProperty.h"

std::shared_ptr<ICUnknownProperty> ICUnknownProperty::unknownPropertyWithProperty(icalproperty *p)
{
    // libical's error markers stand for a property it removed; they are read issues, not data.
    if (!p || icalproperty_isa(p) == ICAL_XLICERROR_PROPERTY)
        return nullptr;
    QByteArray line = ic::propertyText(p);
    line.replace("\r\n ", "");
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return std::make_shared<ICUnknownProperty>(line);
}

ic::PropertyPtr ICUnknownProperty::newIcalproperty() const
{
    if (m_line.isEmpty())
        return nullptr;
    ic::ensureInitialised();
    return ic::PropertyPtr(icalproperty_new_from_string(m_line.constData()));
}
