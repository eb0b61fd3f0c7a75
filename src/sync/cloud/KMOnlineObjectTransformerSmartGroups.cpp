// Cloud records of smart groups, both ways; the predicate travels in its stored form.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMSmartGroup.h"
#include "platform/base/Log.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreObjectResolver.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;
using km::pred::Predicate;
using namespace km::cloudfields;

// Writes a smart group as a cloud record and applies a received one, each through a block.
// Outgoing, the stored predicate text is parsed and handed to predicateToJson; a predicate that
// fails is left out while the rest of the record still goes out. Incoming, the predicate decides:
// without a readable one nothing is applied. Neither block uses the transformer itself, and the
// incoming one holds the sync operation only weakly.
KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingSmartGroup() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *store) {
        QJsonObject out = outgoingFrame("transformOutgoingSmartGroup", item, account);
        if (out.isEmpty())
            return QJsonObject();
        putText(out, "title", item, "title");
        const QString entity = item->value(u"groupEntityName").toString();
        QString jsonEntity;
        if (!entity.isEmpty()) {
            jsonEntity = smartGroupEntityToJson(entity);
            out.insert(u"entityName", jsonEntity);
        }
        const QString stored = item->value(u"predicateInternal").toString();
        if (!stored.isEmpty()) {
            const Predicate predicate = Predicate::parse(stored);
            // The null test comes first, so text that cannot be parsed gets the one warning below
            // without the error predicateToJson logs for a null predicate.
            if (const std::optional<QJsonObject> json =
                    predicate.isNull() ? std::nullopt : predicateToJson(predicate, jsonEntity, account, store))
                out.insert(u"predicate", *json);
            else
                KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer transformOutgoingSmartGroup]  Unable to "
                                           "transform predicate: %1")
                                .arg(stored.left(200)));
        }
        putText(out, "icon", item, "icon");
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::smartGroupAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        auto *group = dynamic_cast<KMSmartGroup *>(object);
        if (!group)
            return false;
        const std::shared_ptr<SyncOperation> op = weak.lock();
        // Read before any field is set, so a record without a usable predicate leaves the group's
        // fields as they were. The operation may have ended already, in which case a null pointer
        // is passed on.
        const Predicate uriForm = jsonToPredicate(record.value(u"predicate"), op.get(), store, Predicate());
        if (uriForm.isNull()) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer smartGroupAttributeUpdateBlock]  Nil predicate, "
                                        "this Smart Group is unsyncable: %1")
                             .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)).left(500)));
            return false;
        }
        setText(object, record, "title", "title");
        object->setValue(u"groupEntityName",
                         jsonToSmartGroupEntityWithDefault(record.value(u"entityName"),
                                                           modelDefault(object, "groupEntityName").toString()));
        // Projects, contexts and tags in the read predicate are still URIs; they are exchanged for
        // managed objects before the group receives it.
        group->setPredicate(
            PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(uriForm, KMCalCalendarStoreObjectResolver(store)));
        setIcon(object, record);
        return true;
    };
}
