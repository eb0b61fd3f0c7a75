/*
 * Translates calendar items and identifiers to clipboard entries and back. Writing drops null
 * items first, then fills one entry with a keyed archive and, for snapshots, plain and rich text
 * of the same items. Reading unarchives against a short list of permitted classes and gives back a
 * flat list, whether the archive held one snapshot or an array. The methods for the current entry
 * apply the same readers to what the clipboard holds now. A newly made entry belongs to the caller
 * until it is passed on.
 */
#include "app/BXMenuControllerPasteboard.h"

#include "foundation/RTFWriter.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXSnapshotClasses.h"
#include "intermediary/BXTask.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

using T = BXCalendarItemTransfer;

// Snapshot classes a pasted archive may hold at its top (one snapshot or an array of them).
const QStringList &pastedItemClasses()
{
    // The array class has to be here for entries of several items; a single snapshot is archived
    // without one.
    static const QStringList classes = {BXCalendarItem::kArchiveClassName, BXEvent::kArchiveClassName,
                                        BXTask::kArchiveClassName, km::coder::kArray};
    return classes;
}

const QMimeData *currentMimeData()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard owns the returned data and may invalidate it when its contents change, so read
    // it at once and do not keep the pointer.
    return clipboard ? clipboard->mimeData() : nullptr;
}

QByteArray archiveOfItems(const QList<BXCalendarItemPtr> &items, km::Error *error)
{
    // Callers must pass at least one item and no nulls. One item gives the bare snapshot, two give
    // an array of two, and itemsFromMimeData accepts both forms.
    if (items.size() == 1)
        return km::KeyedArchiver::archivedData(*items.first(), error);
    QVariantList array;
    for (const BXCalendarItemPtr &item : items)
        array.append(QVariant::fromValue(km::CodablePtr(item)));
    return km::KeyedArchiver::archivedData(QVariant(array), error);
}

QByteArray rtfOfItems(const QList<BXCalendarItemPtr> &items)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // insertFragment leaves the cursor behind the inserted text, so the items follow in list
    // order.
    for (const BXCalendarItemPtr &item : items)
        cursor.insertFragment(QTextDocumentFragment(T::attributedStringForRTF(*item).get()));
    return RTFWriter::dataFromDocument(document);
}

BXCalendarItemPtr asCalendarItem(const QVariant &value)
{
    return std::dynamic_pointer_cast<BXCalendarItem>(value.value<km::CodablePtr>());
}

} // namespace

QMimeData *BXMenuControllerPasteboard::mimeDataForItems(const QList<BXCalendarItemPtr> &given)
{
    // Nulls go first because the archive, text and RTF steps below dereference each item.
    QList<BXCalendarItemPtr> items;
    for (const BXCalendarItemPtr &item : given)
        if (item)
            items.append(item);
    if (items.isEmpty())
        return nullptr;
    km::Error error;
    const QByteArray archive = archiveOfItems(items, &error);
    // Checked before the entry is allocated, so a failed archive does not leave an entry with
    // texts alone.
    if (archive.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("Could not archive the copied items: %1").arg(error.toString()));
        return nullptr;
    }
    QString text;
    for (const BXCalendarItemPtr &item : items)
        text += T::pasteboardPropertyListForType(*item, T::kStringType).toString();
    auto *data = new QMimeData;
    data->setData(T::kCalendarItemType, archive);
    data->setData(T::kStringType, text.toUtf8());
    data->setData(T::kRTFType, rtfOfItems(items));
    return data;
}

QMimeData *BXMenuControllerPasteboard::mimeDataForIdentifiers(const QList<AlmanderID> &identifiers)
{
    QVariantList strings;
    for (const AlmanderID &identifier : identifiers)
        if (identifier)
            strings.append(identifier.pasteboardPropertyListForType(AlmanderID::kPasteboardType));
    if (strings.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // Written as an array even for one identifier, because identifiersFromMimeData refuses a root
    // that is not a list.
    data->setData(AlmanderID::kPasteboardType, km::KeyedArchiver::archivedData(QVariant(strings)));
    return data;
}

QStringList BXMenuControllerPasteboard::currentTypes()
{
    const QMimeData *data = currentMimeData();
    return data ? data->formats() : QStringList();
}

QList<BXCalendarItemPtr> BXMenuControllerPasteboard::currentItems() { return itemsFromMimeData(currentMimeData()); }

QList<AlmanderID> BXMenuControllerPasteboard::currentIdentifiers()
{
    return identifiersFromMimeData(currentMimeData());
}

QList<BXCalendarItemPtr> BXMenuControllerPasteboard::itemsFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(T::kCalendarItemType))
        return {};
    // Comes before unarchiving, so the snapshot classes are registered by the time the archive
    // names them.
    bxcoding::registerSnapshotClasses();
    km::Error error;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(data->data(T::kCalendarItemType), pastedItemClasses(), &error);
    QList<BXCalendarItemPtr> items;
    // Tries the one-item form first, then the array. An empty array gives an empty result without
    // the warning, which is kept for any other root.
    if (const BXCalendarItemPtr item = asCalendarItem(root)) {
        items.append(item);
    } else if (root.typeId() == QMetaType::QVariantList) {
        // Elements that are no snapshot (nil, nested arrays) are left out.
        for (const QVariant &element : root.toList())
            if (const BXCalendarItemPtr item = asCalendarItem(element))
                items.append(item);
    } else {
        KM_LOG_WARN(QStringLiteral("Refused pasted calendar items: %1").arg(error.toString()));
    }
    return items;
}

QList<AlmanderID> BXMenuControllerPasteboard::identifiersFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(AlmanderID::kPasteboardType))
        return {};
    km::Error error;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(data->data(AlmanderID::kPasteboardType),
                                                                {km::coder::kArray, km::coder::kString}, &error);
    if (root.typeId() != QMetaType::QVariantList) {
        KM_LOG_WARN(QStringLiteral("Refused pasted item identifiers: %1").arg(error.toString()));
        return {};
    }
    QList<AlmanderID> identifiers;
    for (const QVariant &element : root.toList()) {
        // One identifier that does not parse is logged and skipped; the others are kept.
        if (AlmanderID identifier = AlmanderID::initWithPasteboardPropertyList(element, AlmanderID::kPasteboardType))
            identifiers.append(identifier);
        else
            KM_LOG_WARN(QStringLiteral("Skipped a pasted item identifier that does not parse"));
    }
    return identifiers;
}
