/*
 * Copies a beacon's numbers, UUID and title between the snapshot, a KMBeacon store object and an
 * archive. Both ways of reading are selective: a missing value leaves the field as it is, so the
 * initial values in the class act as defaults. Writing to the store is not selective and sets the
 * four values each time.
 */
#include "intermediary/BXBeacon.h"

#include "model/KMBeacon.h"

void BXBeacon::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // The cast is just a type check; the values are then read by name through the base interface.
    if (!dynamic_cast<KMBeacon *>(object))
        return;
    const QVariant major = object->value(u"beaconMajor"), minor = object->value(u"beaconMinor");
    if (major.isValid() && !major.isNull())
        m_beaconMajor = major.toLongLong();
    if (minor.isValid() && !minor.isNull())
        m_beaconMinor = minor.toLongLong();
    const QString uuid = object->value(u"proximityUUID").toString();
    // Null and empty differ here: a missing title gives a null string and keeps "New Beacon",
    // while a stored empty title is not null and replaces it.
    if (!uuid.isNull())
        m_proximityUUID = uuid;
    const QString title = object->value(u"title").toString();
    if (!title.isNull())
        m_title = title;
}

void BXBeacon::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    if (!dynamic_cast<KMBeacon *>(object))
        return;
    object->setValue(u"beaconMajor", QVariant::fromValue<qint64>(m_beaconMajor));
    object->setValue(u"beaconMinor", QVariant::fromValue<qint64>(m_beaconMinor));
    object->setValue(u"proximityUUID", m_proximityUUID);
    object->setValue(u"title", m_title);
}

void BXBeacon::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeInt64(m_beaconMajor, QStringLiteral("beaconMajor"));
    coder.encodeInt64(m_beaconMinor, QStringLiteral("beaconMinor"));
    // setProximityUUID accepts a null string, so it is turned into an empty one and the archive
    // receives a real string under this key.
    coder.encodeObject(QVariant(m_proximityUUID.isNull() ? QStringLiteral("") : m_proximityUUID),
                       QStringLiteral("proximityUUID"));
}

bool BXBeacon::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    // Tested first so that an archive without the key keeps the field's value instead of taking
    // whatever the decoder returns for a missing number.
    if (coder.containsValueForKey(QStringLiteral("beaconMajor")))
        m_beaconMajor = coder.decodeInt64(QStringLiteral("beaconMajor"));
    if (coder.containsValueForKey(QStringLiteral("beaconMinor")))
        m_beaconMinor = coder.decodeInt64(QStringLiteral("beaconMinor"));
    if (coder.containsValueForKey(QStringLiteral("proximityUUID")))
        m_proximityUUID = coder.decodeString(QStringLiteral("proximityUUID"));
    return true;
}

const BXPropertyTable &BXBeacon::properties() const
{
    using T = BXBeacon;
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<qint64, T>("beaconMajor", &T::beaconMajor, &T::setBeaconMajor),
        bxProperty<qint64, T>("beaconMinor", &T::beaconMinor, &T::setBeaconMinor),
        bxProperty<QString, T>("proximityUUID", &T::proximityUUID, &T::setProximityUUID),
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
    };
    return table;
}
