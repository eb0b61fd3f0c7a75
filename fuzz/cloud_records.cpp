// The cloud service's records as a fetch applies them: the first byte picks the collection (its
// entity and update block, as the fetch's table has them; with the high bit set, the record goes
// through the transformer's incoming entry of a cloud account's operation, which finds or makes
// the local object by the record's "uid", keeps later local changes and then runs the block), the
// rest is the record (a JSON object); without the high bit it is applied to a new local object of
// the entity. The event block's repetition dictionary and the service's replies' value readers are
// reached through the records' fields. Store changes are rolled back after each input. The slot
// after the collections is the preferences reply: its "preferences" object goes where the sync's
// preferences step sends it, into the shared cache.
#include "CalendarStoreFuzzSupport.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCloud.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Block = KMOnlineObjectTransformer::AttributeUpdateBlock (KMOnlineObjectTransformer::*)() const;
struct Collection {
    const char *entity;
    Block block;
};
const Collection kCollections[] = {
    {"KMCalCalendar", &KMOnlineObjectTransformer::calendarAttributeUpdateBlock},
    {"KMContext", &KMOnlineObjectTransformer::contextAttributeUpdateBlock},
    {"KMTag", &KMOnlineObjectTransformer::tagAttributeUpdateBlock},
    {"KMProject", &KMOnlineObjectTransformer::projectAttributeUpdateBlock},
    {"KMSmartGroup", &KMOnlineObjectTransformer::smartGroupAttributeUpdateBlock},
    {"KMCalTask", &KMOnlineObjectTransformer::taskAttributeUpdateBlock},
    {"KMCalEvent", &KMOnlineObjectTransformer::eventAttributeUpdateBlock},
    {"KMCalNote", &KMOnlineObjectTransformer::noteAttributeUpdateBlock},
    {"KMCalNote", &KMOnlineObjectTransformer::voiceNoteAttributeUpdateBlock},
    {"KMTemplate", &KMOnlineObjectTransformer::kmTemplateAttributeUpdateBlock},
    {"KMCalTaskTemplate", &KMOnlineObjectTransformer::taskTemplateAttributeUpdateBlock},
    {"KMCalEventTemplate", &KMOnlineObjectTransformer::eventTemplateAttributeUpdateBlock},
    {"KMCalEventException", &KMOnlineObjectTransformer::exceptionAttributeUpdateBlock},
    {"KMCalAlarm", &KMOnlineObjectTransformer::alarmAttributeUpdateBlock},
    {"KMCalAttendee", &KMOnlineObjectTransformer::attendeeAttributeUpdateBlock},
    {"KMCalDelegatedPerson", &KMOnlineObjectTransformer::delegateAttributeUpdateBlock},
    {"KMLocation", &KMOnlineObjectTransformer::locationAttributeUpdateBlock},
    {"KMCalAttachmentInfo", &KMOnlineObjectTransformer::attachmentAttributeUpdateBlock},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_cloud_records");
    // No operation: the blocks run as for a record whose account is gone.
    static const KMOnlineObjectTransformer transformer{std::weak_ptr<SyncOperation>()};
    // A cloud account saved in the store and a Full-two-way operation of it, never run.
    static const std::shared_ptr<SyncOperationKMOnline> operation = [] {
        KMSyncAccount *account = store ? KMSyncAccountCloud::addAccountUsingStore(store) : nullptr;
        if (store && (!account || store->saveChanges()))
            abort();
        return account ? SyncOperation::initWithAccountDelegateOperationType<SyncOperationKMOnline>(
                             account, {}, SyncOperation::kFullTwoWay)
                       : nullptr;
    }();
    static const KMOnlineObjectTransformer accountTransformer{std::weak_ptr<SyncOperation>(operation)};
    if (!store || size < 1 || size > 256 * 1024)
        return 0;
    const size_t slot = (data[0] & 0x7f) % (std::size(kCollections) + 1);
    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))).object();
    if (slot == std::size(kCollections)) {
        // As the preferences reply is read: its "preferences" object, as plain values.
        KMOnlineObjectTransformer::transformIncomingPreferences(record.value(u"preferences").toObject().toVariantMap());
        QCoreApplication::sendPostedEvents(); // the settings' reload notice, posted to the main queue
        return 0;
    }
    const Collection &c = kCollections[slot];
    if (data[0] & 0x80) {
        (void)accountTransformer.transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            record, QString::fromLatin1(c.entity), (accountTransformer.*c.block)(), {}, store);
    } else if (km::ostore::ManagedObject *object =
                   KMCalCalendarStoreLookups::insertNewObjectOfType(store, QString::fromLatin1(c.entity))) {
        (void)(transformer.*c.block)()(object, nullptr, record, store);
    }
    store->managedObjectContext()->rollback();
    return 0;
}
