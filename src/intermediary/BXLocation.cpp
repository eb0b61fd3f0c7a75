/*
 * Carries a place with its title, description, coordinates, radius and proximity between calendar
 * text, alarms, store objects and archives. The two factories start from a default object and fill
 * in what the source offers; the store and coder methods form pairs that must agree on keys and
 * types. Coordinates are kept as given, and locationCoordinates decides on reading whether the
 * pair has to be swapped.
 */
#include "intermediary/BXLocation.h"

#include "model/ILocationProperties.h"
#include "model/KMLocation.h"

#include <cmath>

std::shared_ptr<BXLocation> BXLocation::initWithEKLocationString(const QString &text)
{
    auto location = init<BXLocation>();
    if (!text.isEmpty()) {
        const QVariantMap d = ILocationProperties::propertiesOf(text);
        // With one property or none, the whole string becomes the title; from two on, the parsed
        // fields are used. In initWithEKAlarm a single property is enough.
        if (d.size() < 2) {
            location->m_title = text;
        } else {
            location->m_title = d.value(KMLocationPropertyTitle).toString();
            if (d.contains(KMLocationPropertyLocationDescription))
                location->m_locationDescription = d.value(KMLocationPropertyLocationDescription).toString();
            if (d.contains(KMLocationPropertyCoordinates)) {
                // The point carries the latitude in x and the longitude in y.
                const QPointF p = d.value(KMLocationPropertyCoordinates).toPointF();
                location->setLocationCoordinates({p.x(), p.y()});
            }
        }
    }
    // Set for empty text too. initWithEKAlarm does not set this mark.
    location->setIsEventKitObject(true);
    return location;
}

std::shared_ptr<BXLocation> BXLocation::initWithEKAlarm(const km::syscal::EKAlarm &alarm)
{
    auto location = init<BXLocation>();
    const auto &place = alarm.structuredLocation();
    // Without a place or a title the caller gets a default location, not null, and the alarm's
    // radius and proximity are not copied.
    if (!place || place->title().isEmpty())
        return location;
    const QVariantMap d = ILocationProperties::propertiesOf(place->title());
    if (d.isEmpty()) {
        location->m_title = place->title();
    } else {
        location->m_title = d.value(KMLocationPropertyTitle).toString();
        if (d.contains(KMLocationPropertyLocationDescription))
            location->m_locationDescription = d.value(KMLocationPropertyLocationDescription).toString();
    }
    // Coordinates are taken from the alarm's geo location; those in the parsed title are not used.
    if (const auto &geo = place->geoLocation())
        location->setLocationCoordinates({geo->latitude, geo->longitude});
    // A radius of 0 becomes 100, while 250 stays 250.
    location->m_locationNotificationRadius = place->radius() == 0 ? 100.0f : float(place->radius());
    location->m_proximity = alarm.proximity();
    return location;
}

// The limits themselves pass, so 90 and 180 are valid; NaN and infinity are not.
bool BXLocation::isValidCoordinate(Coordinates c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90.0 &&
           std::fabs(c.longitude) <= 180.0;
}

// Swaps a pair that is invalid as stored: latitude 151.2 with longitude -33.9 comes back as -33.9,
// 151.2. The swapped pair is not checked again, so 200, 100 comes back as 100, 200. The fields
// keep their order.
BXLocation::Coordinates BXLocation::locationCoordinates() const
{
    const Coordinates c{m_latitude, m_longitude};
    return isValidCoordinate(c) ? c : Coordinates{m_longitude, m_latitude};
}

void BXLocation::setLocationCoordinates(Coordinates c)
{
    m_latitude = c.latitude;
    m_longitude = c.longitude;
}

// An object of another class leaves the fields as they were. An attribute without a value reads as
// an empty string or 0.
void BXLocation::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    if (!dynamic_cast<KMLocation *>(object))
        return;
    m_locationDescription = object->value(u"locationDescription").toString();
    m_title = object->value(u"title").toString();
    m_latitude = object->value(u"latitude").toDouble();
    m_longitude = object->value(u"longitude").toDouble();
    m_locationNotificationRadius = object->value(u"locationNotificationRadius").toFloat();
    m_proximity = object->value(u"proximity").toLongLong();
}

void BXLocation::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    if (!dynamic_cast<KMLocation *>(object))
        return;
    object->setValue(u"locationDescription", m_locationDescription);
    object->setValue(u"title", m_title);
    object->setValue(u"latitude", m_latitude);
    object->setValue(u"longitude", m_longitude);
    // Widening a float to double loses nothing, and reading narrows it back.
    object->setValue(u"locationNotificationRadius", double(m_locationNotificationRadius));
    object->setValue(u"proximity", QVariant::fromValue<qint64>(m_proximity));
}

// Writes the raw fields, not the possibly swapped pair. initWithCoder must use the same keys with
// the matching decode calls.
void BXLocation::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_locationDescription, QStringLiteral("locationDescription"));
    coder.encodeString(m_title, QStringLiteral("title"));
    coder.encodeDouble(m_latitude, QStringLiteral("latitude"));
    coder.encodeDouble(m_longitude, QStringLiteral("longitude"));
    coder.encodeFloat(m_locationNotificationRadius, QStringLiteral("locationNotificationRadius"));
    coder.encodeInt64(m_proximity, QStringLiteral("proximity"));
}

bool BXLocation::initWithCoder(km::KeyedUnarchiver &coder)
{
    // The base class decodes first; if it fails, the fields here stay untouched.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_locationDescription = coder.decodeString(QStringLiteral("locationDescription"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_latitude = coder.decodeDouble(QStringLiteral("latitude"));
    m_longitude = coder.decodeDouble(QStringLiteral("longitude"));
    m_locationNotificationRadius = coder.decodeFloat(QStringLiteral("locationNotificationRadius"));
    m_proximity = coder.decodeInt64(QStringLiteral("proximity"));
    return true;
}

const BXPropertyTable &BXLocation::properties() const
{
    using T = BXLocation;
    // Built once and shared by all locations, so it holds accessors and not values. The base
    // entries come first.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("locationDescription", &T::locationDescription, &T::setLocationDescription),
        bxProperty<double, T>("latitude", &T::latitude, &T::setLatitude),
        bxProperty<double, T>("longitude", &T::longitude, &T::setLongitude),
        bxProperty<float, T>("locationNotificationRadius", &T::locationNotificationRadius, &T::setLocationNotificationRadius),
        bxProperty<qint64, T>("proximity", &T::proximity, &T::setProximity),
    };
    return table;
}
