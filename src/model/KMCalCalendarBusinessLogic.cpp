/*
 * Keeps a calendar's own extra values in one cached dictionary per external identifier and lays
 * them over what the system calendar reports. The public readers fetch that dictionary anew on
 * each call; the underscore variants work on a dictionary the caller already holds. Writes go
 * through storeExtraValue, which changes one key inside the cache's update call, so the calendar's
 * other keys survive.
 */
#include "model/KMCalCalendarBusinessLogic.h"

#include "store/KMCache.h"

QVariantMap KMCalCalendarBusinessLogic::valuesForKeys(const QVariantMap &dictionary, const QStringList &keys)
{
    QVariantMap values;
    for (const QString &key : keys)
        if (dictionary.contains(key))
            values.insert(key, dictionary.value(key));
    return values;
}

void KMCalCalendarBusinessLogic::storeExtraValue(const QString &identifier, const QVariant &value,
                                                 const QString &key)
{
    if (identifier.isEmpty())
        return;
    // An invalid or null variant or an empty string removes the key. False and 0 are stored like
    // other values, so a flag turned off stays distinct from one that was never set.
    const bool removes = !value.isValid() || value.isNull() ||
                         (value.metaType() == QMetaType::fromType<QString>() && value.toString().isEmpty());
    KMCache::eventKitExtraDataCache()->updateObjectForKey(identifier, [&](const QVariant &current) {
        QVariantMap dictionary = current.toMap();
        if (removes)
            dictionary.remove(key);
        else
            dictionary.insert(key, value);
        return QVariant(dictionary);
    });
}

QVariantMap KMCalCalendarBusinessLogic::dictionary() const
{
    const QString identifier = externalIdentifier();
    return identifier.isNull() ? QVariantMap()
                               : KMCache::eventKitExtraDataCache()->objectForKey(identifier).toMap();
}

std::optional<km::Color>
KMCalCalendarBusinessLogic::colorFromEKCalendar(const EKCalendarValues &calendar) const
{
    return _colorFromEKCalendarUsingPropertyDictionary(calendar, dictionary());
}

std::optional<km::Color>
KMCalCalendarBusinessLogic::_colorFromEKCalendarUsingPropertyDictionary(const EKCalendarValues &calendar,
                                                                        const QVariantMap &dictionary) const
{
    // The key's presence alone decides: a stored array hides the system colour even when no colour
    // can be made from it.
    if (dictionary.contains(QStringLiteral("colorArray")))
        return km::Color::colorWithArray(dictionary.value(QStringLiteral("colorArray")));
    return calendar.color ? calendar.color : std::optional<km::Color>(km::Color::calibratedRGB(0, 0, 0));
}

QString KMCalCalendarBusinessLogic::iconFromEKCalendar(const EKCalendarValues &calendar) const
{
    return _iconFromEKCalendarUsingPropertyDictionary(calendar, dictionary());
}

QString
KMCalCalendarBusinessLogic::_iconFromEKCalendarUsingPropertyDictionary(const EKCalendarValues &calendar,
                                                                       const QVariantMap &dictionary) const
{
    const QVariant icon = dictionary.value(QStringLiteral("iconString"));
    // A stored value of another type, or an empty text, counts as no icon, so a birthday calendar
    // still gets its cake.
    if (icon.metaType() == QMetaType::fromType<QString>() && !icon.toString().isEmpty())
        return icon.toString();
    return calendar.type == kBirthdayCalendarType ? QStringLiteral("\U0001F382") : QString();
}

QVariant KMCalCalendarBusinessLogic::extraDictionaryValueForKey(const QString &key) const
{
    return dictionary().value(key);
}

std::optional<QVariantMap>
KMCalCalendarBusinessLogic::extraDictionaryValuesForKeys(const QStringList &keys) const
{
    // Nullopt means the calendar has no identifier; an identifier with none of the keys stored
    // gives an empty map instead.
    if (externalIdentifier().isNull())
        return std::nullopt;
    return valuesForKeys(dictionary(), keys);
}

void KMCalCalendarBusinessLogic::setExtraDictionaryValueForKey(const QVariant &value, const QString &key)
{
    storeExtraValue(externalIdentifier(), value, key);
}
