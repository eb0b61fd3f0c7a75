/*
 * Carries a GEO property's latitude and longitude between libical's struct and the model, and adds
 * the first X- parameter when reading.
 */
#include "icalendar/ICGeographicPosition.h"

std::shared_ptr<ICGeographicPosition> ICGeographicPosition::withGeoType(const icalgeotype &g)
{
    // Narrowing to float keeps about seven significant digits, so the sixth decimal can change on
    // a round trip: 100.000001 is stored as 100 and written as 100.000000.
    return std::make_shared<ICGeographicPosition>(static_cast<float>(g.lat), static_cast<float>(g.lon));
}

std::shared_ptr<ICGeographicPosition> ICGeographicPosition::geographicPositionWithProperty(icalproperty *p) const
{
    return positionWithProperty(p);
}

std::shared_ptr<ICGeographicPosition> ICGeographicPosition::positionWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = withGeoType(icalproperty_get_geo(p));
    o->readFirstXParameter(p);
    return o;
}

icalgeotype ICGeographicPosition::geotype() const
{
    icalgeotype g;
    g.lat = m_lat;
    g.lon = m_lon;
    return g;
}

ic::PropertyPtr ICGeographicPosition::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_geo(geotype())));
}

bool ICGeographicPosition::writeText(QByteArray &out) const
{
    // libical writes each number with "%f" in the C locale.
    const icalgeotype g = geotype();
    // Latitude comes first, then a semicolon, as GEO requires.
    return writeValueLine(out, "GEO", QByteArray::number(g.lat, 'f', 6) + ';' + QByteArray::number(g.lon, 'f', 6));
}
