// Extra option values of one event or task (or, by external identifier, of a mirrored
// system-calendar object), kept as one dictionary that is replaced whole on every change.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

class ExtraDictionaryContainer : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    // Invalid when the key is missing or there is no dictionary.
    QVariant optionValueForKey(const QString &key) const;
    // Sets the value, or removes the key when the value is invalid.
    void setOptionValueForKey(const QVariant &value, const QString &key);
};
