// Location texts of calendar items split into title, description and coordinates; postal
// addresses found in free text and turned into address dictionaries and back; and, for a map
// view, pins placed, fitted and selected. The class functions are safe on any thread; an
// instance works on the main thread.
#pragma once

#include "invitations/IMapView.h"
#include "model/ILocationProperties.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class BXCalendarItem;
class BXEvent;

// Keys of an address dictionary: each component under the contacts key and the address-book key.
inline const QString CNPostalAddressStreetKey = QStringLiteral("street");
inline const QString CNPostalAddressCityKey = QStringLiteral("city");
inline const QString CNPostalAddressStateKey = QStringLiteral("state");
inline const QString CNPostalAddressPostalCodeKey = QStringLiteral("postalCode");
inline const QString CNPostalAddressCountryKey = QStringLiteral("country");
inline const QString CNPostalAddressISOCountryCodeKey = QStringLiteral("ISOCountryCode");
inline const QString kABAddressStreetKey = QStringLiteral("Street");
inline const QString kABAddressCityKey = QStringLiteral("City");
inline const QString kABAddressStateKey = QStringLiteral("State");
inline const QString kABAddressZIPKey = QStringLiteral("ZIP");
inline const QString kABAddressCountryKey = QStringLiteral("Country");
inline const QString kABAddressCountryCodeKey = QStringLiteral("CountryCode");

// A postal address as contact cards hold one.
struct CNMutablePostalAddress {
    QString street, city, state, postalCode, country, ISOCountryCode;
    bool operator==(const CNMutablePostalAddress &) const = default;
};

class KMMapUtilities {
public:
    // The match of the one-line form "Title {Description} [lat,lon]": seven groups (0 the whole
    // match; 1 title, 3 description, 5 and 6 latitude and longitude; an absent group is empty).
    struct LocationMatch {
        QStringList groups;
        bool hasGroup(int i) const { return i < groups.size() && !groups[i].isNull(); }
    };
    // The one match of the one-line form in the whole text; none for empty text, for no match or
    // more than one, and for every text once the pattern failed to compile.
    static std::optional<LocationMatch> locationMatch(const QString &text);
    // Title only (the text did not have the structured form), all three keys, or empty for "".
    // Coordinates are a QPointF of (latitude, longitude).
    static QVariantMap locationProperties(const QString &text);
    // The longest leading decimal number after white space, in the C locale; 0 when the text does
    // not begin with one.
    static double lenientDouble(QStringView text);

    // The first postal address found in the text; empty when there is none.
    static QVariantMap addressDictionaryFromAddressString(const QString &text);
    // The given (non-empty) components under both key sets.
    static QVariantMap addressWithStreetWithCityWithStateWithZipWithCountryWithCode(
        const QString &street, const QString &city, const QString &state, const QString &zip, const QString &country,
        const QString &code);
    // From the address-book keys only.
    static CNMutablePostalAddress postalAddressForDictionary(const QVariantMap &dictionary);

    explicit KMMapUtilities(IMapView *mapView = nullptr) : m_mapView(mapView) {}
    IMapView *mapView() const { return m_mapView; }
    void setMapView(IMapView *view) { m_mapView = view; }
    const QString &locationString() const { return m_locationString; }
    void setLocationString(const QString &text) { m_locationString = text; }

    // The region showing the pins, the map view's own user-location pin left out.
    MapRegion fitAnnotations(const QList<std::shared_ptr<MKAnnotation>> &annotations) const;
    // Adds and selects the pin; centres the view on it when its coordinate is usable.
    void addAnnotation(const std::shared_ptr<MKAnnotation> &annotation);
    void removeAnnotations();
    // The first timed event from a minute from now with a location, a travel-time estimate shown
    // (by it and by its calendar) and a busy or unavailable status.
    std::shared_ptr<BXEvent> nextEventToShowWithCalendarItems(const QList<std::shared_ptr<BXCalendarItem>> &items) const;

    // |latitude| < 90, |longitude| < 180, finite and not both 0.
    static bool isUsableCoordinate(MapCoordinate c);

private:
    IMapView *m_mapView = nullptr;
    QString m_locationString;
};
