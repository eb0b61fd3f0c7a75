// Header-only: the map view the map utilities place pins on, and the annotations it shows. No map
// widget exists in this build, so nothing implements the view yet.
#pragma once

#include <QList>
#include <QString>
#include <memory>

struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
};

struct MapRegion {
    MapCoordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

class MKAnnotation {
public:
    virtual ~MKAnnotation() = default;
    virtual MapCoordinate coordinate() const = 0;
    virtual QString title() const { return {}; }
    virtual QString subtitle() const { return {}; }
};

class IMapView {
public:
    virtual ~IMapView() = default;
    virtual void addAnnotation(const std::shared_ptr<MKAnnotation> &annotation) = 0;
    virtual QList<std::shared_ptr<MKAnnotation>> annotations() const = 0;
    virtual void removeAnnotations(const QList<std::shared_ptr<MKAnnotation>> &annotations) = 0;
    // The pin of the user's own position; null when the view shows none.
    virtual std::shared_ptr<MKAnnotation> userLocation() const = 0;
    // The region the view would show for the one asked (its aspect applied).
    virtual MapRegion regionThatFits(const MapRegion &region) const = 0;
    virtual void setRegion(const MapRegion &region, bool animated) = 0;
    virtual void selectAnnotation(const std::shared_ptr<MKAnnotation> &annotation, bool animated) = 0;
};
