// Cloud records of calendars, contexts, beacons and tags.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalCalendar.h"
#include "platform/objectstore/Model.h"

using km::ostore::ManagedObject;

namespace {

QString textOrModelDefault(const QJsonObject &record, const char *key, const ManagedObject *object,
                           const char *attribute)
{
    const QVariant fallback =
        KMOnlineObjectTransformer::defaultValueForAttributeWithInfo(QString::fromLatin1(attribute), object->entity());
    return KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(QLatin1String(key)), fallback.toString())
        .value_or(QString());
}

void setIcon(ManagedObject *object, const QJsonObject &record)
{
    const QString icon = textOrModelDefault(record, "icon", object, "icon");
    object->setValue(u"icon", icon.isEmpty() ? QVariant() : QVariant(icon));
}

void setNumber(ManagedObject *object, const QJsonObject &record, const char *key, const char *attribute)
{
    const QVariant fallback =
        KMOnlineObjectTransformer::defaultValueForAttributeWithInfo(QString::fromLatin1(attribute), object->entity());
    object->setValue(QString::fromLatin1(attribute),
                     KMOnlineObjectTransformer::jsonToIntegerWithDefault(record.value(QLatin1String(key)), fallback));
}

void setText(ManagedObject *object, const QJsonObject &record, const char *key, const char *attribute)
{
    object->setValue(QString::fromLatin1(attribute), textOrModelDefault(record, key, object, attribute));
}

} // namespace

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::calendarAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        // The built-in calendars keep their own title, zone and notes.
        if (!dynamic_cast<KMInternalCalendar *>(object)) {
            object->setValue(u"title", textOrModelDefault(record, "title", object, "title"));
            const std::optional<km::TimeZone> zone = jsonToTimeZoneWithDefault(record.value(u"tz"), std::nullopt);
            object->setValue(u"timeZone", zone ? QVariant::fromValue(*zone) : QVariant());
            object->setValue(u"notes", textOrModelDefault(record, "notes", object, "notes"));
        }
        object->setValue(u"color",
                         QVariant::fromValue(jsonToColorWithDefault(record.value(u"color"), km::Color::blackColor())));
        setIcon(object, record);
        const QVariant created = object->value(u"createdDate");
        if (!created.isValid() || created.isNull())
            object->setValue(u"createdDate", QVariant::fromValue(jsonToDateUsingTimeZoneWithDefault(
                                                                    record.value(u"createdDate"), std::nullopt,
                                                                    km::Date::now())
                                                                    .value_or(km::Date::now())));
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::contextAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        setNumber(object, record, "seq", "sequence");
        setNumber(object, record, "hidden", "hidden");
        setIcon(object, record);
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::beaconAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        setText(object, record, "proximityUid", "proximityUUID");
        setNumber(object, record, "beaconMajor", "beaconMajor");
        setNumber(object, record, "beaconMinor", "beaconMinor");
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::tagAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        const QJsonValue color = record.value(u"color");
        // Without a usable colour the tag has none: a usable one reads alike whatever the default.
        const km::Color read = jsonToColorWithDefault(color, km::Color::blackColor());
        const bool usable = read == jsonToColorWithDefault(color, km::Color::whiteColor());
        object->setValue(u"color", usable ? QVariant::fromValue(read) : QVariant());
        setIcon(object, record);
        return true;
    };
}
