// Members of KMSyncAccount: what a deleted-item record carries besides the uid (the container's
// storage uid and the service's object information).
#include "model/KMSyncAccount.h"

#include "model/KMCalEventException.h"
#include "platform/base/Date.h"
#include "store/KMCalCalendarStore.h"

#include <QJsonDocument>
#include <QJsonObject>

using km::ostore::ManagedObject;

namespace
{

// A remote key larger than this is no key of the service's.
constexpr qsizetype kMaxRemoteKeyBytes = 64 * 1024;

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The record's "previous..." modified value, when it has one.
QString previousUID(const ManagedObject *record, const QString &key)
{
    // A missing map or key comes back as an empty string, which storageUIDFor takes as the signal
    // to use the item's current container instead.
    return record->value(u"modifiedValues").toMap().value(key).toString();
}

// The cloud service's blob key in an attachment record's remoteKey, as {"blobKey": ...}.
QString blobKeyInfo(const ManagedObject *record)
{
    // The attribute is looked up on the entity first, because not every kind of record has a
    // remoteKey to read.
    if (!record->entity()->attribute(u"remoteKey"))
        return {};
    const QByteArray text = record->value(u"remoteKey").toString().toUtf8();
    // The limit is checked on the UTF-8 bytes before parsing, so an oversized text costs no JSON
    // work. A key of exactly 65536 bytes still passes.
    if (text.isEmpty() || text.size() > kMaxRemoteKeyBytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    const auto key = object.constFind(QStringLiteral("blobKey"));
    if (key == object.constEnd() || key->isNull() || key->isUndefined())
        return {};
    // A new object is built around the one value, so whatever else the remote key holds stays out
    // of the result.
    return compactJson(QJsonObject{{QStringLiteral("blobKey"), *key}});
}

} // namespace

// Tries the sources from most to least specific and stops at the first uid that isn't empty: the
// container the item was in before, its present container, the item itself, then the record.
QString KMSyncAccount::storageUIDFor(ManagedObject *record) const
{
    // This comes before the null check, so an account that needs no storage uid gets the
    // placeholder even for a null record.
    if (!storageUIDRequired())
        return QStringLiteral("-/-");
    if (!record || !record->entity()->relationship(u"sourceObject"))
        return {};
    const ManagedObject *item = record->toOne(u"sourceObject");
    QString uid;
    if (isKindOfEntity(u"KMSyncAccountGoogleTask")) {
        if (item && item->entity()->name() == u"KMCalTask") {
            // The remembered project wins over the current link. With previousProjectUID "A" and a
            // present project known to this account as "B", the result is "A".
            uid = previousUID(record, QStringLiteral("previousProjectUID"));
            if (uid.isEmpty())
                uid = KMCalCalendarStore::UIDForItemSyncAccount(item->toOne(u"project"), this);
        }
    } else if (item && item->entity()->relationship(u"calendar")) {
        uid = previousUID(record, QStringLiteral("previousCalendarUID"));
        if (uid.isEmpty())
            uid = KMCalCalendarStore::UIDForItemSyncAccount(item->toOne(u"calendar"), this);
    }
    // Reached when the item has no container, or one without a uid in this account.
    if (uid.isEmpty())
        uid = KMCalCalendarStore::UIDForItemSyncAccount(item, this);
    // The item may already have left the record (a deletion): the record is this account's.
    if (uid.isEmpty())
        uid = record->value(u"uid").toString();
    return uid;
}

QString KMSyncAccount::objectInfoFor(ManagedObject *record) const
{
    if (!record || !record->entity()->relationship(u"sourceObject"))
        return {};
    const ManagedObject *item = record->toOne(u"sourceObject");
    if (!item)
        return {};
    if (isKindOfEntity(u"KMSyncAccountGoogleCalendar") && item->isKindOfEntity(u"KMCalEventException")) {
        QJsonObject info;
        const auto *exception = dynamic_cast<const KMCalEventException *>(item);
        // A failed cast or an absent date leaves the key out. The root uid below is treated the
        // same way, so with neither the result is "{}" and not an empty string.
        if (const std::optional<km::Date> date = exception ? exception->originalOccurrenceDate() : std::nullopt)
            info.insert(QStringLiteral("originalOccurrenceDate"), date->seconds());
        const QString rootUID = KMCalCalendarStore::UIDForItemSyncAccount(item->toOne(u"rootItem"), this);
        if (!rootUID.isEmpty())
            info.insert(QStringLiteral("rootEventUID"), rootUID);
        return compactJson(info);
    }
    if (!isKindOfEntity(u"KMSyncAccountCloud"))
        return {};
    // This marker is a bare word, not JSON, unlike the other answers of this method.
    if (item->isKindOfEntity(u"KMCalNote") && item->value(u"isVoiceNote").toBool())
        return QStringLiteral("isVoiceNote");
    if (item->isKindOfEntity(u"KMCalAttachmentInfo")) {
        // Attachments of types other than 1 and 2 fall through to the empty string at the end.
        const qint64 type = item->value(u"attachmentType").toLongLong();
        if (type == 1 || type == 2)
            return blobKeyInfo(record);
    }
    return {};
}
