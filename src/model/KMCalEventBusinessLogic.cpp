/*
 * Looks up an event's stored dictionary by its external identifier and, when nothing is filed
 * there, by the system event identifier. A hit on the second lookup is moved to the external
 * identifier at once, so the const readers can also change the cache. The setter writes under the
 * external identifier alone and then tells the bridge, if one is registered.
 */
#include "model/KMCalEventBusinessLogic.h"

#include "model/KMCalCalendarBusinessLogic.h"
#include "store/IEventKitBridge.h"
#include "store/KMCache.h"

qint64 KMCalEventBusinessLogic::KMCalEventStatusForEKStatus(qint64 status)
{
    return status == 2 ? 1 : status == 3 ? 2 : 0;
}

km::Date KMCalEventBusinessLogic::EndDateFromEKEvent(const EKEventValues &event)
{
    // An all-day end of 00:00 on the 5th becomes 23:59:59 on the 4th, so the end lies on the last
    // day covered.
    return event.allDay ? event.endDate.addingTimeInterval(-1) : event.endDate;
}

std::optional<QVariantMap>
KMCalEventBusinessLogic::_propertyDictionaryForEkEvent(const EKEventValues &event) const
{
    const QString identifier = externalIdentifier();
    if (identifier.isNull())
        return std::nullopt;
    KMCache *cache = KMCache::eventKitExtraDataCache();
    const QVariant stored = cache->objectForKey(identifier);
    if (stored.isValid())
        return stored.toMap();
    // With equal identifiers the second lookup would only repeat the miss above.
    if (event.eventIdentifier.isEmpty() || event.eventIdentifier == identifier)
        return std::nullopt;
    const QVariant old = cache->objectForKey(event.eventIdentifier);
    if (!old.isValid())
        return std::nullopt;
    // Stored under the new key before the old one is removed, so the values are filed under at
    // least one key throughout.
    cache->setObjectForKey(old, identifier);
    cache->removeObjectForKey(event.eventIdentifier);
    return old.toMap();
}

QVariant KMCalEventBusinessLogic::extraDictionaryValueForKeyFromEkEvent(const QString &key,
                                                                        const EKEventValues &event) const
{
    return _propertyDictionaryForEkEvent(event).value_or(QVariantMap()).value(key);
}

std::optional<QVariantMap>
KMCalEventBusinessLogic::extraDictionaryValuesForKeysFromEkEvent(const QStringList &keys,
                                                                 const EKEventValues &event) const
{
    // Null here means there is no identifier; an event with an identifier but no stored values
    // goes on with an empty map.
    if (externalIdentifier().isNull())
        return std::nullopt;
    return KMCalCalendarBusinessLogic::valuesForKeys(
        _propertyDictionaryForEkEvent(event).value_or(QVariantMap()), keys);
}

void KMCalEventBusinessLogic::setExtraDictionaryValueForKey(const QVariant &value, const QString &key)
{
    const QString identifier = externalIdentifier();
    if (identifier.isEmpty())
        return;
    KMCalCalendarBusinessLogic::storeExtraValue(identifier, value, key);
    if (auto *bridge = km::store::IEventKitBridge::registered())
        bridge->handleEKDictionaryDidGetUpdated();
}
