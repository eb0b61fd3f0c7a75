// The cloud service's records as a fetch applies them: the first byte picks the collection (its
// entity and update block, as the fetch's table has them), the rest is the record (a JSON object)
// applied to a new local object of the entity. The event block's repetition dictionary and the
// service's replies' value readers are reached through the records' fields. Store changes are
// rolled back after each input.
#include "CalendarStoreFuzzSupport.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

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
    if (!store || size < 1 || size > 256 * 1024)
        return 0;
    const Collection &c = kCollections[data[0] % std::size(kCollections)];
    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))).object();
    if (km::ostore::ManagedObject *object =
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QString::fromLatin1(c.entity)))
        (void)(transformer.*c.block)()(object, nullptr, record, store);
    store->managedObjectContext()->rollback();
    return 0;
}
