// Arbitrary bytes through the class-specific decoders of keyed archives: the first byte picks the
// reader: stored values of each of the model's value transformers (colours, zones, date
// components, priorities, alarm notifications), pasted snapshots (a snapshot or an array of
// them), or an archived fetch request. What a reader accepts is archived again and read back.
#include "CalendarStoreFuzzSupport.h"
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXSnapshotClasses.h"
#include "intermediary/BXTask.h"
#include "model/KMDataModel.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/objectstore/ValueTransformer.h"
#include "store/KMCalCalendarStoreObjectResolver.h"
#include "store/KMFetchRequest.h"

#include <cstddef>
#include <cstdint>

namespace {

void storedValues(const QByteArray &bytes)
{
    for (const QString &name : {KMDataModel::kColorTransformer, KMDataModel::kTimeZoneTransformer, KMDataModel::kDateComponentsTransformer,
                                KMDataModel::kFCPriorityTransformer, KMDataModel::kLocalNotificationTransformer}) {
        const auto t = km::ostore::ValueTransformerRegistry::get(name);
        if (!t)
            continue;
        const QVariant value = t->reverseTransform(bytes, {});
        if (!value.isValid())
            continue;
        const auto again = t->transform(value);
        // A value read must be storable, and read back as a value of its type (an empty value, such
        // as a priority without letter, is stored as nothing).
        if (!again || (!again->isEmpty() && t->reverseTransform(*again, {}).metaType() != value.metaType())) {
            fprintf(stderr, "%s: %s %s\n", qPrintable(name), value.metaType().name(), again ? "reads back otherwise" : "not storable");
            __builtin_trap();
        }
    }
}

void pastedSnapshots(const QByteArray &bytes)
{
    static const QStringList classes = {BXCalendarItem::kArchiveClassName, BXEvent::kArchiveClassName, BXTask::kArchiveClassName,
                                        km::coder::kArray};
    km::Error error;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(bytes, classes, &error);
    if (!root.isValid() && error.isNull())
        __builtin_trap(); // a refusal says why
    const QVariantList elements = root.typeId() == QMetaType::QVariantList ? root.toList() : QVariantList{root};
    for (const QVariant &element : elements) {
        const auto item = std::dynamic_pointer_cast<BXCalendarItem>(element.value<km::CodablePtr>());
        if (!item)
            continue;
        km::Error archiveError;
        const QByteArray again = km::KeyedArchiver::archivedData(*item, &archiveError);
        if (!again.isEmpty() && !km::KeyedUnarchiver::unarchivedObject(again, classes).isValid())
            __builtin_trap(); // a snapshot written must read back
    }
}

void archivedFetchRequest(const QByteArray &bytes, KMCalCalendarStore *store)
{
    static const KMCalCalendarStoreObjectResolver resolver(store);
    const auto model = KMDataModel::currentModel();
    if (!model)
        return;
    km::Error error;
    const std::optional<KMFetchRequest> request = KMFetchRequest::fromArchivedData(bytes, *model, resolver, &error);
    if (!request) {
        if (error.isNull())
            __builtin_trap();
        return;
    }
    km::Error archiveError;
    const QByteArray again = request->archivedData(&archiveError);
    if (!again.isEmpty() && !KMFetchRequest::fromArchivedData(again, *model, resolver))
        __builtin_trap(); // a request written must read back
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Opening the store registers the transformers and the readers of the stored classes.
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_class_decoders");
    static const bool registered = [] {
        bxcoding::registerSnapshotClasses();
        return true;
    }();
    (void)registered;
    if (!store || size < 1 || size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        storedValues(bytes);
        break;
    case 1:
        pastedSnapshots(bytes);
        break;
    default:
        archivedFetchRequest(bytes, store);
        break;
    }
    return 0;
}
