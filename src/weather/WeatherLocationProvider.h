// What the weather controller asks of the system's location service: its authorization, location
// updates with a wanted accuracy and distance filter, and a delegate told of fixes, failures and
// authorization changes on the main thread.
#pragma once

#include "platform/base/Error.h"
#include "weather/Placemark.h"

#include <QList>

class WeatherLocationProvider {
public:
    enum AuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3 };
    // Failure codes of kErrorDomain.
    static inline const QString kErrorDomain = QStringLiteral("kCLErrorDomain");
    enum ErrorCode : int { LocationUnknown = 0, Denied_ = 1 };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void locationManagerDidChangeAuthorizationStatus(WeatherLocationProvider &provider, int status) = 0;
        virtual void locationManagerDidUpdateLocations(WeatherLocationProvider &provider,
                                                       const QList<PlaceLocation> &locations) = 0;
        virtual void locationManagerDidFailWithError(WeatherLocationProvider &provider, const km::Error &error) = 0;
    };

    virtual ~WeatherLocationProvider() = default;
    virtual int authorizationStatus() const = 0;
    virtual void setDelegate(Delegate *delegate) = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    virtual void setDistanceFilter(double metres) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};
