// The GEO property: latitude and longitude in degrees, kept as 32-bit floats.
#pragma once

#include "icalendar/ICValueProperty.h"

class ICGeographicPosition : public ICValueProperty {
public:
    ICGeographicPosition() = default;
    ICGeographicPosition(float lat, float lon) : m_lat(lat), m_lon(lon) {}

    static std::shared_ptr<ICGeographicPosition> withGeoType(const icalgeotype &g);
    // A new position read from a GEO property (the receiver is not changed).
    std::shared_ptr<ICGeographicPosition> geographicPositionWithProperty(icalproperty *p) const;
    static std::shared_ptr<ICGeographicPosition> positionWithProperty(icalproperty *p);

    float latDegrees() const { return m_lat; }
    void setLatDegrees(float v) { m_lat = v; }
    float lonDegrees() const { return m_lon; }
    void setLonDegrees(float v) { m_lon = v; }
    icalgeotype geotype() const;

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    float m_lat = 0;
    float m_lon = 0;
};

using ICGeographicPositionPtr = std::shared_ptr<ICGeographicPosition>;
