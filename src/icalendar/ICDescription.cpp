/*
 * Builds a description from a libical DESCRIPTION property and writes it back as a property or
 * directly as a text line, leaving text and parameter handling to inherited methods.
 */
#include "icalendar/ICDescription.h"

std::shared_ptr<ICDescription> ICDescription::descriptionWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICDescription>(ic::str(icalproperty_get_description(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICDescription"));
    return o;
}

ic::PropertyPtr ICDescription::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_DESCRIPTION_PROPERTY);
    writeParameters(p.get());
    return p;
}

bool ICDescription::writeText(QByteArray &out) const
{
    return writeTextLine(out, "DESCRIPTION");
}
