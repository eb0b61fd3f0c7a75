// A smart group's predicate record from the service through the cloud reader: arbitrary JSON
// becomes a tree of known key paths or nothing. A tree that reads is stored as its format() text,
// which must parse back to the same tree, and writes back to a record without failing. The
// account, its operation and a tag and a project with UIDs are made once; changes are rolled back
// after each input.
#include "CalendarStoreFuzzSupport.h"
#include "model/KMSyncAccount.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using T = KMOnlineObjectTransformer;
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_cloud_predicate_json");
    static std::shared_ptr<SyncOperationKMOnline> op;
    static KMSyncAccount *account = nullptr;
    if (!store || size > 1 << 16)
        return 0;
    if (!op) {
        account = dynamic_cast<KMSyncAccount *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, SyncOperationKMOnline::kAccountEntity));
        if (!account || store->saveChanges())
            return 0;
        op = SyncOperation::initWithAccountDelegateOperationType<SyncOperationKMOnline>(account, {}, SyncOperation::kFullTwoWay);
        for (const char *entity : {"KMTag", "KMProject"}) {
            km::ostore::ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QString::fromLatin1(entity));
            op->setUIDForObjectStore(entity == QByteArrayView("KMTag") ? QStringLiteral("TAG-1") : QStringLiteral("PRJ-1"), o, store);
        }
        store->saveChanges();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
    const km::pred::Predicate read = T::jsonToPredicate(value, op.get(), store, km::pred::Predicate());
    if (!read.isNull()) {
        const km::pred::Predicate stored = km::pred::Predicate::parse(read.format());
        if (stored != read)
            abort();
        (void)T::predicateToJson(stored, QStringLiteral("Task"), account, store);
    }
    store->managedObjectContext()->rollback();
    return 0;
}
