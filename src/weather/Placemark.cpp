/*
 * Stores placemarks in keyed archives and reads them back. Placemark is wrapped in a private
 * archive class for this: codable() wraps a copy, and fromCodable() takes the value out again.
 * Reading from bytes registers the decoders, unarchives with a list of allowed classes and unwraps
 * the result. One table of text fields drives both writing and reading.
 */
#include "weather/Placemark.h"

#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <mutex>

namespace {

const QString kLatitude = QStringLiteral("latitude");
const QString kLongitude = QStringLiteral("longitude");
const QString kAccuracy = QStringLiteral("horizontalAccuracy");
const QString kLocationTimestamp = QStringLiteral("locationTimestamp");
const QString kTimeZone = QStringLiteral("timeZone");

// Ties an archive key to the Placemark member it fills, so the loops can reach each text through a
// member pointer.
struct TextField {
    const char *key;
    QString Placemark::*member;
};

// A new text field needs only a row here to be both written and read. Changing a key makes values
// stored under the old one unreachable.
const TextField kTextFields[] = {
    {"name", &Placemark::name},
    {"locality", &Placemark::locality},
    {"subLocality", &Placemark::subLocality},
    {"administrativeArea", &Placemark::administrativeArea},
    {"subAdministrativeArea", &Placemark::subAdministrativeArea},
    {"thoroughfare", &Placemark::thoroughfare},
    {"subThoroughfare", &Placemark::subThoroughfare},
    {"postalCode", &Placemark::postalCode},
    {"country", &Placemark::country},
    {"isoCountryCode", &Placemark::isoCountryCode},
};

class PlacemarkArchive final : public km::Codable {
public:
    explicit PlacemarkArchive(Placemark value) : value(std::move(value)) {}
    QString archiveClassName() const override { return Placemark::kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        for (const TextField &f : kTextFields)
            coder.encodeString(value.*f.member, QString::fromLatin1(f.key));
        // An absent location writes none of its four keys. Decoding takes the latitude key as the
        // sign that there is one.
        if (value.location) {
            coder.encodeDouble(value.location->latitude, kLatitude);
            coder.encodeDouble(value.location->longitude, kLongitude);
            coder.encodeDouble(value.location->horizontalAccuracy, kAccuracy);
            coder.encodeDate(value.location->timestamp, kLocationTimestamp);
        }
        if (value.timeZone)
            coder.encodeObject(std::make_shared<TimeZoneArchive>(*value.timeZone), kTimeZone);
    }
    Placemark value;
};

} // namespace

// The classes that decoding admits: the wrapper, the time zone and the kinds of value the fields
// use. A field of another kind needs its class added here.
QStringList Placemark::archiveClasses()
{
    return {kArchiveClassName, TimeZoneArchive::kArchiveClassName, km::coder::kString, km::coder::kNumber,
            km::coder::kDate};
}

void Placemark::registerCoding()
{
    static std::once_flag once;
    // Runs once per process, so each read can call registerCoding() without registering again. The
    // time zone archive is registered too, as a placemark may contain one.
    std::call_once(once, [] {
        registerValueArchive<TimeZoneArchive>();
        km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            std::optional<Placemark> p = initWithCoder(coder);
            if (!p)
                return nullptr;
            return std::make_shared<PlacemarkArchive>(std::move(*p));
        });
    });
}

km::CodablePtr Placemark::codable() const
{
    return std::make_shared<PlacemarkArchive>(*this);
}

// A null pointer and an object of another class both fail the cast and give nullopt.
std::optional<Placemark> Placemark::fromCodable(const km::CodablePtr &object)
{
    if (const auto *a = dynamic_cast<const PlacemarkArchive *>(object.get()))
        return a->value;
    return std::nullopt;
}

std::optional<Placemark> Placemark::initWithCoder(km::KeyedUnarchiver &coder)
{
    Placemark p;
    for (const TextField &f : kTextFields)
        p.*f.member = coder.decodeString(QString::fromLatin1(f.key));
    if (coder.containsValueForKey(kLatitude)) {
        PlaceLocation location;
        location.latitude = coder.decodeDouble(kLatitude);
        location.longitude = coder.decodeDouble(kLongitude);
        // Accuracy and timestamp may be missing beside a latitude; they then become -1.0 and a
        // default Date, and the location is kept.
        location.horizontalAccuracy =
            coder.containsValueForKey(kAccuracy) ? coder.decodeDouble(kAccuracy) : -1.0;
        location.timestamp = coder.containsValueForKey(kLocationTimestamp) ? coder.decodeDate(kLocationTimestamp)
                                                                           : km::Date();
        p.location = location;
    }
    if (coder.containsValueForKey(kTimeZone))
        p.timeZone = valueOfArchive<TimeZoneArchive>(coder.decodeObjectOfClasses({TimeZoneArchive::kArchiveClassName}, kTimeZone));
    // Checked after the last read, so an error left in the coder by any field rejects the whole
    // placemark instead of returning it half filled.
    if (!coder.error().isNull())
        return std::nullopt;
    return p;
}

QByteArray Placemark::archivedData(km::Error *error) const
{
    return km::KeyedArchiver::archivedData(*codable(), error);
}

std::optional<Placemark> Placemark::fromArchivedData(const QByteArray &data, km::Error *error)
{
    // Has to come before unarchiving, which needs the decoder registered for the class name. When
    // nothing is decoded, the pointer is null and fromCodable() returns nullopt.
    registerCoding();
    return fromCodable(km::KeyedUnarchiver::unarchivedObject(data, archiveClasses(), error).value<km::CodablePtr>());
}
