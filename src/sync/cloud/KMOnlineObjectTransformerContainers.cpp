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
