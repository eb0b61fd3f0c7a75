// Field helpers the record files share: reading a key into an attribute with the model's default,
// writing an attribute under a key when it is set, and a record's text for the log.
#pragma once

#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalCalendarItem.h"
#include "store/KMCalCalendarStore.h"

#include <QJsonDocument>

namespace km::cloudfields {

using km::ostore::ManagedObject;

// A record as one line of JSON, for the log.
inline QString compactJSON(const QJsonObject &record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

inline QVariant modelDefault(const ManagedObject *object, const char *attribute)
{
    return KMOnlineObjectTransformer::defaultValueForAttributeWithInfo(QString::fromLatin1(attribute),
                                                                        object->entity());
}

inline QString textOrModelDefault(const QJsonObject &record, const char *key, const ManagedObject *object,
                                  const char *attribute)
{
    return KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(QLatin1String(key)),
                                                              modelDefault(object, attribute).toString())
        .value_or(QString());
}

inline void setText(ManagedObject *object, const QJsonObject &record, const char *key, const char *attribute)
{
    object->setValue(QString::fromLatin1(attribute), textOrModelDefault(record, key, object, attribute));
}

// An empty icon is stored as none.
inline void setIcon(ManagedObject *object, const QJsonObject &record)
{
    const QString icon = textOrModelDefault(record, "icon", object, "icon");
    object->setValue(u"icon", icon.isEmpty() ? QVariant() : QVariant(icon));
}

inline void setNumber(ManagedObject *object, const QJsonObject &record, const char *key, const char *attribute)
{
    object->setValue(QString::fromLatin1(attribute),
                     KMOnlineObjectTransformer::jsonToIntegerWithDefault(record.value(QLatin1String(key)),
                                                                         modelDefault(object, attribute)));
}

// Colour of the key, or none for a missing or unusable one.
inline std::optional<km::Color> colorOrNone(const QJsonValue &value)
{
    const km::Color read = KMOnlineObjectTransformer::jsonToColorWithDefault(value, km::Color::blackColor());
    if (read == KMOnlineObjectTransformer::jsonToColorWithDefault(value, km::Color::whiteColor()))
        return read;
    return std::nullopt;
}

inline void setColorOrNone(ManagedObject *object, const QJsonObject &record, const char *key, const char *attribute)
{
    const std::optional<km::Color> color = colorOrNone(record.value(QLatin1String(key)));
    object->setValue(QString::fromLatin1(attribute), color ? QVariant::fromValue(*color) : QVariant());
}

inline bool isSet(const QVariant &value) { return value.isValid() && !value.isNull(); }

inline std::optional<km::Date> dateOf(const QVariant &value)
{
    return KMCalCalendarItem::dateFrom(value);
}

// "createdDate" only when the object has none: the record's, else now. An object made for this
// record has the insert's date, which is not its creation: the record's date replaces it.
inline void setCreatedDateWhenMissing(ManagedObject *object, const QJsonObject &record)
{
    if (isSet(object->value(u"createdDate"))) {
        if (!object->isInserted())
            return;
        if (const std::optional<km::Date> created = KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
                record.value(u"createdDate"), std::nullopt, std::nullopt))
            object->setValue(u"createdDate", QVariant::fromValue(*created));
        return;
    }
    object->setValue(u"createdDate",
                     QVariant::fromValue(KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
                                             record.value(u"createdDate"), std::nullopt, km::Date::now())
                                             .value_or(km::Date::now())));
}

// ---- writing ----

inline void putText(QJsonObject &out, const char *key, const ManagedObject *object, const char *attribute)
{
    const QString text = object->value(QString::fromLatin1(attribute)).toString();
    if (!text.isEmpty())
        out.insert(QLatin1String(key), text);
}

inline void putNumber(QJsonObject &out, const char *key, const ManagedObject *object, const char *attribute)
{
    const QVariant v = object->value(QString::fromLatin1(attribute));
    if (isSet(v))
        out.insert(QLatin1String(key), v.typeId() == QMetaType::Double ? QJsonValue(v.toDouble())
                                                                       : QJsonValue(v.toLongLong()));
}

inline void putDecimalText(QJsonObject &out, const char *key, const ManagedObject *object, const char *attribute)
{
    const QVariant v = object->value(QString::fromLatin1(attribute));
    if (isSet(v))
        out.insert(QLatin1String(key), QString::number(v.toLongLong()));
}

inline void putDate(QJsonObject &out, const char *key, const std::optional<km::Date> &date)
{
    if (date)
        out.insert(QLatin1String(key), KMOnlineObjectTransformer::dateToJson(date));
}

inline void putColor(QJsonObject &out, const char *key, const ManagedObject *object, const char *attribute)
{
    const QVariant v = object->value(QString::fromLatin1(attribute));
    if (isSet(v) && v.canConvert<km::Color>())
        out.insert(QLatin1String(key), v.value<km::Color>().stringFromColor());
}

inline void putReference(QJsonObject &out, const char *key, const ManagedObject *target, const ManagedObject *account)
{
    if (!target)
        return;
    const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(target, account);
    if (!uid.isEmpty())
        out.insert(QLatin1String(key), uid);
}

} // namespace km::cloudfields
