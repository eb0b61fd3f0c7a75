// A place with a title, a radius (metres, 0 = the default) and optional coordinates.
#pragma once

#include <QString>
#include <optional>

namespace km::syscal {

struct EKGeoLocation {
    double latitude = 0;
    double longitude = 0;
    // Compares the doubles exactly, so a coordinate that differs only by rounding makes two places
    // unequal.
    friend bool operator==(const EKGeoLocation &, const EKGeoLocation &) = default;
};

class EKStructuredLocation {
public:
    static EKStructuredLocation locationWithTitle(const QString &title)
    {
        EKStructuredLocation l;
        l.m_title = title;
        return l;
    }
    const QString &title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    double radius() const { return m_radius; }
    void setRadius(double r) { m_radius = r; }
    const std::optional<EKGeoLocation> &geoLocation() const { return m_geo; }
    void setGeoLocation(std::optional<EKGeoLocation> g) { m_geo = g; }
    // Title, radius and coordinates must all match; a place without coordinates differs from one
    // that has them.
    friend bool operator==(const EKStructuredLocation &, const EKStructuredLocation &) = default;

private:
    QString m_title;
    double m_radius = 0;
    // Empty means no coordinates are known, which differs from 0,0, a real point on the globe.
    std::optional<EKGeoLocation> m_geo;
};

} // namespace km::syscal
