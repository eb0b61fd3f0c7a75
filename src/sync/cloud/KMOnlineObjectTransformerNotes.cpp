// Cloud records of notes and voice notes: one record for both collections, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "model/NotesContainer.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using namespace km::cloudfields;

namespace {

std::optional<km::Date> gmtDate(const QJsonObject &record, const char *key)
{
    return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(record.value(QLatin1String(key)), std::nullopt,
                                                                         std::nullopt);
}

KMOnlineObjectTransformer::AttributeUpdateBlock noteBlock(std::weak_ptr<SyncOperation> weak, bool voice)
{
    return [weak, voice](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *store) {
        auto *note = dynamic_cast<KMCalNote *>(object);
        const std::shared_ptr<SyncOperation> op = weak.lock();
        KMSyncAccount *account = op ? op->syncAccountWithStore(store) : nullptr;
        ManagedObject *calendar = account ? account->toOne(u"defaultNotesCalendar") : nullptr;
        // Checked before anything changes: a refused record leaves an existing note as it was.
        if (!note || !calendar) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer noteAttributeUpdateBlock]  Unable to find Default "
                                        "Notes Calendar.  Unable to create Note from object dict: %1")
                             .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
            return false;
        }
        note->setToOne(u"calendar", calendar);
        setText(object, record, "title", "title");
        QString body = KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(u"note"), QString())
                           .value_or(QString());
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        note->setNotes(body);
        if (!voice)
            if (auto *container = dynamic_cast<NotesContainer *>(note->notesInfo()))
                container->setIsHTML(true);
        object->setToOne(u"project", KMOnlineObjectTransformer::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
                                         record.value(u"folder"), QStringLiteral("KMProject"), op.get(), store, nullptr));
        object->setToMany(u"tags", KMOnlineObjectTransformer::jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
                                       record.value(u"tags"), QStringLiteral("KMTag"), op.get(), store, {}));
        setIcon(object, record);
        object->setValue(u"dateToPinOnCalendar", KMCalCalendarItem::dateValue(gmtDate(record, "pinToDate")));
        if (const std::optional<km::Date> edited = gmtDate(record, "lastUserModDate"))
            object->setValue(u"lastModifiedDate", QVariant::fromValue(*edited));
        object->setValue(u"createdDate", KMCalCalendarItem::dateValue(gmtDate(record, "createdDate")));
        if (voice)
            object->setValue(u"isVoiceNote", true);
        return true;
    };
}

} // namespace

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::noteAttributeUpdateBlock() const
{
    return noteBlock(m_syncOperation, false);
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::voiceNoteAttributeUpdateBlock() const
{
    return noteBlock(m_syncOperation, true);
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingNote() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingNote", item, account);
        auto *note = dynamic_cast<KMCalNote *>(item);
        if (out.isEmpty() || !note)
            return QJsonObject();
        putDate(out, "createdDate", dateOf(item->value(u"createdDate")));
        const ManagedObject *calendar = item->toOne(u"calendar");
        const QString calendarUID = calendar ? KMCalCalendarStore::UIDForItemSyncAccount(calendar, account) : QString();
        if (calendarUID.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingNote]  Failed transforming object "
                                       "(missing Calendar%1): %2")
                            .arg(calendar ? QStringLiteral(" UID") : QString(), item->objectID().uriString()));
            return QJsonObject();
        }
        out.insert(u"cal", calendarUID);
        putText(out, "title", item, "title");
        if (const QString body = note->notes(); !body.isEmpty())
            out.insert(u"note", body);
        putReference(out, "folder", item->toOne(u"project"), account);
        const ObjectList tags = item->toMany(u"tags");
        if (!tags.isEmpty())
            out.insert(u"tags", QJsonArray::fromStringList(uidArrayForOrderedSetSyncAccountUsingStore(tags, account)));
        putText(out, "icon", item, "icon");
        putDate(out, "pinToDate", dateOf(item->value(u"dateToPinOnCalendar")));
        putDate(out, "lastUserModDate", dateOf(item->value(u"lastModifiedDate")));
        return out;
    };
}
