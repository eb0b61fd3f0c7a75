/*
 * Reads and changes single options inside the map stored under "extraDictionary".
 */
#include "model/ExtraDictionaryContainer.h"

QVariant ExtraDictionaryContainer::optionValueForKey(const QString &key) const
{
    return value(u"extraDictionary").toMap().value(key);
}

void ExtraDictionaryContainer::setOptionValueForKey(const QVariant &value, const QString &key)
{
    // This is a copy, so the change takes effect only through setValue below.
    QVariantMap map = this->value(u"extraDictionary").toMap();
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    setValue(u"extraDictionary", map);
}
