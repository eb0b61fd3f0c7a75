/*
 * Chooses the record entity for an item, makes sync uids and keeps a record's account, uid and two
 * dictionaries. Setting the account is the central step: both the typed setter and the generic
 * setValue end in setAccount, which may also fill the uid from the source object or from
 * generateUuidString. The source object therefore has to be set before the account.
 */
#include "model/KMAbstractSyncInfo.h"

#include "platform/base/ProcessFacts.h"

#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

using km::ostore::ManagedObject;

namespace {

// Tested in this order: a sub-entity of an item class takes the same record entity.
const std::pair<const char *, const char *> kRecordEntities[] = {
    {"KMCalEvent", "KMCalEventSyncInfo"},
    {"KMCalTask", "KMCalTaskSyncInfo"},
    {"KMCalNote", "KMCalNoteSyncInfo"},
    {"KMCalCalendar", "KMCalendarSyncInfo"},
    {"KMContext", "KMContextSyncInfo"},
    {"KMBeacon", "KMBeaconSyncInfo"},
    {"KMTag", "KMTagSyncInfo"},
    {"KMSmartGroup", "KMSmartGroupSyncInfo"},
    {"KMCalAlarm", "KMAlarmSyncInfo"},
    {"KMCalAttendee", "KMAttendeeSyncInfo"},
    {"KMLocation", "KMLocationSyncInfo"},
    {"KMCalAttachmentInfo", "KMCalAttachmentSyncInfo"},
    {"KMTemplate", "KMTemplateSyncInfo"},
};

// Items whose records take their own uid with the cloud account (they adopt the uid protocols).
const char *const kUidCarryingEntities[] = {
    "KMCalEvent", "KMCalTask", "KMCalNote", "KMCalCalendar", "KMContext", "KMCalAttendee", "KMTemplate",
    "KMTag", "KMSmartGroup", "KMLocationBookmark",
};

} // namespace

QString KMAbstractSyncInfo::syncInfoClassForObject(const ManagedObject *item)
{
    if (!item || !item->entity())
        return QString();
    // The first match wins, and isKindOfEntity also accepts descendants, so an entity that
    // descends from another one in the table would have to stand before it.
    for (const auto &[itemEntity, recordEntity] : kRecordEntities)
        if (item->isKindOfEntity(QString::fromLatin1(itemEntity)))
            return QLatin1String(recordEntity);
    return QString();
}

QString KMAbstractSyncInfo::deviceTypeFromDmi(const QString &dmiProductNamePath)
{
    // Whitespace inside the name goes too: "Model 12 A" becomes "Model12A".
    QString model = km::ProcessFacts::hardwareModel(dmiProductNamePath);
    model.remove(QRegularExpression(QStringLiteral("\\s")));
    return model;
}

QString KMAbstractSyncInfo::deviceType()
{
    // The static is filled on the first call, so the file is read once and later uids share the
    // same prefix.
    static const QString type = deviceTypeFromDmi(QStringLiteral("/sys/class/dmi/id/product_name"));
    return type;
}

QString KMAbstractSyncInfo::generateUuidString()
{
    // The UUID's text is ASCII hex: upper-cased as bytes, written straight into one string.
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QString type = deviceType();
    // The buffer starts uninitialized, so the writes below must fill it exactly: a type of 8
    // characters gives 8 + 1 + 36 = 45.
    QString text(type.size() + 1 + uuid.size(), Qt::Uninitialized);
    QChar *out = std::copy(type.cbegin(), type.cend(), text.data());
    *out++ = u'_';
    // Only a to f are shifted to upper case; digits and hyphens pass through unchanged.
    for (const char c : uuid)
        *out++ = QLatin1Char(c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c);
    return text;
}

void KMAbstractSyncInfo::setAccount(ManagedObject *account)
{
    // Goes to the relationship directly, because setValue with "account" would call this method
    // again without end.
    setToOne(u"account", account);
    // A uid already present is kept, so setting the account again does not change the record's
    // sync identity.
    if (!account || !account->isKindOfEntity(u"KMSyncAccountCloud") || !value(u"uid").toString().isEmpty())
        return;
    // Without a source object the record gets a generated uid, and setting the source later does
    // not replace it.
    const ManagedObject *source = toOne(u"sourceObject");
    bool carriesUid = false;
    for (const char *entity : kUidCarryingEntities)
        carriesUid = carriesUid || (source && source->isKindOfEntity(QString::fromLatin1(entity)));
    ManagedObject::setValue(u"uid", carriesUid ? source->value(u"uid") : QVariant(generateUuidString()));
}

namespace {

// A copy of the dictionary with the key set or removed; the dictionary is stored whole.
QVariantMap withEntry(QVariantMap map, const QVariant &value, const QString &key)
{
    // Only an invalid variant removes the entry; a valid one holding an empty string is stored.
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

} // namespace

void KMAbstractSyncInfo::addModifiedValue(const QVariant &value, const QString &key)
{
    QVariant current = ManagedObject::value(u"modifiedValues");
    if (!current.isValid()) {
        current = QVariantMap();
        ManagedObject::setValue(u"modifiedValues", current);
    }
    if (key.isEmpty())
        return;
    // toMap() returns a copy, so the edited map has to be written back to reach the record.
    ManagedObject::setValue(u"modifiedValues", withEntry(current.toMap(), value, key));
}

void KMAbstractSyncInfo::setXProperty(const QVariant &value, const QString &key)
{
    if (key.isEmpty())
        return;
    // Removing a key from a record that has no dictionary stores an empty one.
    ManagedObject::setValue(u"xProperties",
                            withEntry(ManagedObject::value(u"xProperties").toMap(), value, key));
}

void KMAbstractSyncInfo::setValue(QStringView key, const QVariant &value)
{
    // Routes generic writes through setAccount so that they fill the uid as well.
    if (key == u"account")
        setAccount(value.value<km::ostore::ObjectRef<>>().get());
    else
        ManagedObject::setValue(key, value);
}
