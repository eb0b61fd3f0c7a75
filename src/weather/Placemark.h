// A place as the geocoder names it, the program's own value in place of the platform's placemark:
// its address parts, its location and, when known, its time zone. Null texts are absent parts.
//
// Keyed form (class "Placemark"): the set texts under their field names, the location as
// "latitude", "longitude", "horizontalAccuracy" and "locationTimestamp" (only when there is one),
// the zone as an "NSTimeZone" object under "timeZone".
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace km {
class KeyedUnarchiver;
}

// A located point: the coordinate in degrees, its accuracy in metres (negative: unknown) and
// when it was measured.
struct PlaceLocation {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1;
    km::Date timestamp;

    friend bool operator==(const PlaceLocation &, const PlaceLocation &) = default;
};

struct Placemark {
    QString name;
    QString locality;
    QString subLocality;
    QString administrativeArea;
    QString subAdministrativeArea;
    QString thoroughfare;
    QString subThoroughfare;
    QString postalCode;
    QString country;
    QString isoCountryCode;
    std::optional<PlaceLocation> location;
    std::optional<km::TimeZone> timeZone;

    friend bool operator==(const Placemark &, const Placemark &) = default;

    static inline const QString kArchiveClassName = QStringLiteral("Placemark");
    // The classes a stored placemark may hold (itself, its zone, texts, numbers, dates).
    static QStringList archiveClasses();
    // Registers the keyed form with the unarchiver (once; any thread).
    static void registerCoding();

    km::CodablePtr codable() const;
    static std::optional<Placemark> fromCodable(const km::CodablePtr &object);
    static std::optional<Placemark> initWithCoder(km::KeyedUnarchiver &coder);

    // The keyed archive of the placemark alone, and back (nothing and *error for a refused archive).
    QByteArray archivedData(km::Error *error = nullptr) const;
    static std::optional<Placemark> fromArchivedData(const QByteArray &data, km::Error *error = nullptr);
};
