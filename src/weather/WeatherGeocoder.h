// What the weather downloader asks of a geocoder: a location to placemarks, a text to
// placemarks, and the cancellation of what is running. Completions run on the main thread,
// exactly once per request (a cancelled request ends with an error).
#pragma once

#include "platform/base/Error.h"
#include "weather/Placemark.h"

#include <QList>
#include <functional>

class WeatherGeocoder {
public:
    using Completion = std::function<void(const QList<Placemark> &placemarks, const km::Error &error)>;
    virtual ~WeatherGeocoder() = default;
    virtual void reverseGeocodeLocation(const PlaceLocation &location, Completion completion) = 0;
    virtual void geocodeAddressString(const QString &text, Completion completion) = 0;
    virtual void cancelGeocode() = 0;
};
