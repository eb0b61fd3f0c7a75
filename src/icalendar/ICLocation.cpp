/*
 * Reads a LOCATION property into a text object and writes it back as a libical property or a text
 * line, leaving the shared text and parameter work to ICTextProperty.
 */
#include "icalendar/ICLocation.h"

std::shared_ptr<ICLocation> ICLocation::locationWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    // A property without text gives a location with empty text; only a null property gives a null
    // pointer.
    auto o = std::make_shared<ICLocation>(ic::str(icalproperty_get_location(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICLocation"));
    return o;
}

ic::PropertyPtr ICLocation::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_LOCATION_PROPERTY);
    writeParameters(p.get());
    return p;
}

std::shared_ptr<ICLocation> ICLocation::locationWithLocation(const QString &location)
{
    return std::make_shared<ICLocation>(location);
}

bool ICLocation::writeText(QByteArray &out) const
{
    return writeTextLine(out, "LOCATION");
}
