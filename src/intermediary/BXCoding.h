// Archive helpers the snapshot classes share: colours, time zones and recurrence ends as nested
// objects, and the readers every snapshot archive needs registered.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "recurrence/KMCalRecurrenceEnd.h"
#include "settings/Color.h"
#include "store/AlmanderID.h"

#include <optional>

namespace bxcoding {

// Registers the value readers (colour, zone, recurrence end, identifier) once.
void registerValueReaders();

// An identifier as a nested "AlmanderID" object; a missing or refused one decodes to null.
void encodeAlmanderID(km::KeyedArchiver &coder, const AlmanderID &id, const QString &key);
AlmanderID decodeAlmanderID(km::KeyedUnarchiver &coder, const QString &key);
// The same object inside containers (item dictionaries); null for a null identifier or another object.
km::CodablePtr codableAlmanderID(const AlmanderID &id);
AlmanderID almanderIDFromCodable(const km::CodablePtr &object);

void encodeColor(km::KeyedArchiver &coder, const std::optional<km::Color> &color, const QString &key);
std::optional<km::Color> decodeColor(km::KeyedUnarchiver &coder, const QString &key);
void encodeTimeZone(km::KeyedArchiver &coder, const std::optional<km::TimeZone> &zone, const QString &key);
std::optional<km::TimeZone> decodeTimeZone(km::KeyedUnarchiver &coder, const QString &key);
void encodeRecurrenceEnd(km::KeyedArchiver &coder, const std::optional<KMCalRecurrenceEnd> &end, const QString &key);
std::optional<KMCalRecurrenceEnd> decodeRecurrenceEnd(km::KeyedUnarchiver &coder, const QString &key);
// A number list under an array key; non-numbers are refused by the allow-list.
void encodeNumbers(km::KeyedArchiver &coder, const QList<int> &numbers, const QString &key, bool written);
std::optional<QList<int>> decodeNumbers(km::KeyedUnarchiver &coder, const QString &key);

// An optional date under its key (nothing when unset), and back.
inline void encodeOptionalDate(km::KeyedArchiver &coder, const std::optional<km::Date> &date, const QString &key)
{
    if (date)
        coder.encodeDate(*date, key);
}
inline std::optional<km::Date> decodeOptionalDate(km::KeyedUnarchiver &coder, const QString &key)
{
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    return coder.decodeDate(key);
}

// A collection of snapshots as an array of objects (written when not empty); elements of another
// class are refused by the allow-list.
template <class T>
void encodeObjects(km::KeyedArchiver &coder, const QList<std::shared_ptr<T>> &objects, const QString &key)
{
    QVariantList list;
    for (const auto &o : objects)
        if (o)
            list.append(QVariant::fromValue<km::CodablePtr>(o));
    if (!list.isEmpty())
        coder.encodeObject(QVariant(list), key);
}
template <class T>
QList<std::shared_ptr<T>> decodeObjects(km::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    QList<std::shared_ptr<T>> objects;
    for (const QVariant &v : coder.decodeObjectOfClasses({km::coder::kArray, className}, key).toList())
        if (auto o = std::dynamic_pointer_cast<T>(v.value<km::CodablePtr>()))
            objects.append(o);
    return objects;
}

} // namespace bxcoding
