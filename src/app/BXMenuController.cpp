/*
 * Builds a context menu on first use and puts copied calendar items on the clipboard. A copy by
 * rows looks the objects up in the default store and turns them into snapshots, while a copy of
 * items takes what it is given, as snapshots or as identifiers. Both hand the entry to
 * replaceClipboard, where a null entry leaves the clipboard empty. canPasteType reads the
 * clipboard back and compares the snapshots' store classes with a wanted entity.
 */
#include "app/BXMenuController.h"

#include "app/BXMenuControllerPasteboard.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXItemDictionary.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QClipboard>
#include <QGuiApplication>
#include <typeinfo>

using km::ostore::ManagedObject;

namespace {

// The snapshot of a store event or task, in the dictionary form; null for any other object.
BXCalendarItemPtr snapshotOfRowItem(ManagedObject *object, const std::optional<km::Color> &overdueColor)
{
    // Stays unset for a null object as well, since both casts then fail, and the caller leaves the
    // item out.
    std::optional<QVariantMap> dictionary;
    if (dynamic_cast<KMCalEvent *>(object))
        dictionary = bxdict::itemDictionaryForCoreDataEvent(object);
    else if (dynamic_cast<KMCalTask *>(object))
        dictionary = bxdict::itemDictionaryForCoreDataTask(object, overdueColor);
    return dictionary ? BXCalendarItem::initWithItemDictionary(*dictionary) : nullptr;
}

// The store class of a snapshot: its dictionary's kind, else that of its identifier.
QString storeClassOfItem(const BXCalendarItem &item)
{
    if (item.hasEventDictionary())
        return item.calendarItemClass();
    return item.almanderID().objectType();
}

bool isSameOrSubentity(const QString &entityName, const QString &ofEntity)
{
    if (entityName.isEmpty())
        return false;
    // Equal names match before the model is asked, so a name matches itself even when no model is
    // available.
    if (entityName == ofEntity)
        return true;
    const auto model = KMCalCalendarStore::managedObjectModel();
    const auto *entity = model ? model->entity(entityName) : nullptr;
    return entity && entity->isKindOf(ofEntity);
}

void replaceClipboard(QMimeData *data)
{
    // The clipboard takes ownership of data, so callers must not delete it or use it afterwards.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (data)
        clipboard->setMimeData(data);
}

} // namespace

BXMenuController::BXMenuController(const QString &nibName) : m_nibName(nibName) {}

BXMenuController::BXMenuController(km::KeyedUnarchiver &) : BXMenuController() {}

void BXMenuController::encodeWithCoder(km::KeyedArchiver &) const {}

BXMenuController::~BXMenuController() = default;

QMenu *BXMenuController::menu()
{
    if (!m_menuLoaded) {
        // Set before building, so a call to menu() from inside buildMenu or menuDidLoad returns
        // the current pointer instead of building again. A build that gives null is not retried.
        m_menuLoaded = true;
        if (std::unique_ptr<QMenu> built = buildMenu()) {
            if (built->objectName().isEmpty())
                built->setObjectName(m_nibName);
            m_menu = std::move(built);
        }
        menuDidLoad();
    }
    return m_menu.get();
}

// Deletes the menu held before, so pointers handed out by earlier menu() calls become invalid.
void BXMenuController::setMenu(QMenu *menu) { m_menu.reset(menu); }

void BXMenuController::duplicate(QObject *) {}
void BXMenuController::cut(QObject *) {}
void BXMenuController::paste(QObject *) {}

void BXMenuController::copyItemRows(const QList<AlmanderID> &rowIdentifiers)
{
    if (rowIdentifiers.isEmpty()) {
        replaceClipboard(nullptr);
        return;
    }
    const std::optional<km::Color> overdueColor = KMDefaultKeys::colorForKey(QStringLiteral("KMColorTaskOverdue"));
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<BXCalendarItemPtr> items;
    for (const AlmanderID &identifier : rowIdentifiers) {
        if (identifier.isNull())
            continue;
        // The block appends to the local items by reference, so it has to run before this call
        // returns.
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, identifier, [&](ManagedObject *object, KMCalCalendarStore *) {
                if (BXCalendarItemPtr item = snapshotOfRowItem(object, overdueColor))
                    items.append(item);
            });
    }
    replaceClipboard(BXMenuControllerPasteboard::mimeDataForItems(items));
}

void BXMenuController::copyBXItems(const QList<BXIntermediaryObjectPtr> &items)
{
    // Unlike copyItemRows, an empty list leaves the clipboard as it was.
    if (items.isEmpty())
        return;
    const BXIntermediaryObject *first = items.first().get();
    // typeid compares the exact type, so a first item of a derived class takes the identifier path
    // below, as does a null first item.
    if (first && typeid(*first) == typeid(BXCalendarItem)) {
        // Only calendar items can be written as snapshots; anything else in the array is left out.
        QList<BXCalendarItemPtr> snapshots;
        for (const BXIntermediaryObjectPtr &item : items)
            if (auto snapshot = std::dynamic_pointer_cast<BXCalendarItem>(item))
                snapshots.append(snapshot);
        replaceClipboard(BXMenuControllerPasteboard::mimeDataForItems(snapshots));
        return;
    }
    QList<AlmanderID> identifiers;
    for (const BXIntermediaryObjectPtr &item : items)
        if (item)
            identifiers.append(item->almanderID());
    replaceClipboard(BXMenuControllerPasteboard::mimeDataForIdentifiers(identifiers));
}

bool BXMenuController::canPasteType(const QString &itemClass)
{
    const QStringList types = BXMenuControllerPasteboard::currentTypes();
    if (!types.contains(BXCalendarItemTransfer::kCalendarItemType) && !types.contains(AlmanderID::kPasteboardType))
        return false;
    if (itemClass.isEmpty())
        return true;
    // Snapshots alone are read here; with bare identifiers the list is empty and any_of answers
    // false.
    const QList<BXCalendarItemPtr> items = BXMenuControllerPasteboard::currentItems();
    return std::any_of(items.begin(), items.end(), [&](const BXCalendarItemPtr &item) {
        return isSameOrSubentity(storeClassOfItem(*item), itemClass);
    });
}
