// A sync-info record: one item's sync state for one account. The abstract entity and its 13
// record entities (one per item class) share this class.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

#include <QString>

class KMAbstractSyncInfo : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    // The record entity for an item, by the item's entity or an ancestor of it; empty for none.
    static QString syncInfoClassForObject(const km::ostore::ManagedObject *item);
    // "<device type>_<upper-case UUID>".
    static QString generateUuidString();
    // The hardware model name without blanks, computed once per process.
    static QString deviceType();
    // The device type a DMI product-name file gives (deviceType() reads the system's).
    static QString deviceTypeFromDmi(const QString &dmiProductNamePath);

    // Sets the account; a cloud account gives a record without uid the item's own uid (or a new
    // sync uid for items that carry none). One change of "account" for observers.
    void setAccount(km::ostore::ManagedObject *account);
    // Records (value given) or removes (no value) one entry; an empty key changes nothing, though
    // a record without dictionary still gains an empty one.
    void addModifiedValue(const QVariant &value, const QString &key);
    void setXProperty(const QVariant &value, const QString &key);

    void setValue(QStringView key, const QVariant &value) override;
};
