/*
 * Shows groups under header rows in a tree and carries the selection, the expanded rows and the
 * scroll position across rebuilds. Showing the widget loads the saved state if none is pending and
 * builds the tree; hiding it records the state and writes the rows' keys to the shared defaults.
 * Store notices queue a save followed by a rebuild on the main queue. A rebuild resets the model,
 * which loses what the view remembers, so the state has to be saved before it and is used up by
 * it. The model lists children on demand and passes drops to its hooks.
 */
#include "filters/GroupFilterSidebarController.h"

#include "app/BXMenuControllerPasteboard.h"
#include "foundation/PlatformNotices.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A list of 1000 keys is accepted; one of 1001 is refused whole, not cut short.
constexpr int kMaximumSavedKeys = 1000;

// A saved array from the shared file: strings and numbers only, and not too many.
std::optional<QVariantList> savedKeys(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() > kMaximumSavedKeys)
        return std::nullopt;
    for (const QVariant &key : list) {
        switch (key.typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            break;
        default:
            // One element of another type discards the entire list, so callers get either all the
            // keys or none.
            return std::nullopt;
        }
    }
    return list;
}

// Keys compare as texts or as numbers, whichever they are.
bool containsKey(const QVariantList &keys, const QVariant &key)
{
    if (key.isNull())
        return false;
    // Kinds are told apart first, otherwise the text "12" would match the tag 12 after conversion.
    const bool text = key.typeId() == QMetaType::QString;
    for (const QVariant &k : keys) {
        if (text != (k.typeId() == QMetaType::QString))
            continue;
        // Numbers compare as 64-bit integers, so a tag stored as 12 and read back as the double
        // 12.0 still matches.
        if (text ? k.toString() == key.toString() : k.toLongLong() == key.toLongLong())
            return true;
    }
    return false;
}

} // namespace

// ---- the model ----

void GroupSidebarModel::setHeaders(const KMGroupNodeList &headers)
{
    // Both caches are keyed by raw node pointers, so they must be emptied together with the old
    // headers, inside the reset, before the view asks for rows again.
    beginResetModel();
    m_headers = headers;
    m_children.clear();
    m_parents.clear();
    endResetModel();
}

// Children are fetched at the first request and then served from the cache until setHeaders clears
// it, so a group that reloads its children does not change the rows shown. The cached list shares
// ownership of the nodes, which keeps the raw pointers held in model indexes valid meanwhile.
// Listing children is also what records their parent.
const KMGroupNodeList &GroupSidebarModel::childrenOf(KMGroupNode *node) const
{
    if (!node)
        return m_headers;
    auto it = m_children.find(node);
    if (it == m_children.end()) {
        KMGroupNodeList children = node->hasChildren() ? node->children() : KMGroupNodeList();
        for (const auto &child : children)
            m_parents.insert(child.get(), node);
        it = m_children.insert(node, children);
    }
    return *it;
}

KMGroupNode *GroupSidebarModel::nodeForIndex(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<KMGroupNode *>(index.internalPointer()) : nullptr;
}

// Works only for a node whose parent has already been listed by childrenOf. Without a recorded
// parent the node is looked for among the headers, and when it isn't one the result is an invalid
// index.
QModelIndex GroupSidebarModel::indexForNode(const KMGroupNode *node) const
{
    if (!node)
        return {};
    KMGroupNode *parentNode = m_parents.value(node, nullptr);
    const KMGroupNodeList &siblings = childrenOf(parentNode);
    for (int row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node)
            return createIndex(row, 0, siblings[row].get());
    return {};
}

QModelIndex GroupSidebarModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const KMGroupNodeList &children = childrenOf(nodeForIndex(parent));
    if (row >= children.size())
        return {};
    return createIndex(row, 0, children[row].get());
}

QModelIndex GroupSidebarModel::parent(const QModelIndex &child) const
{
    KMGroupNode *node = nodeForIndex(child);
    if (!node)
        return {};
    // A header has no recorded parent, so this looks up null and returns the invalid index, which
    // Qt takes as the root.
    return indexForNode(m_parents.value(node, nullptr));
}

int GroupSidebarModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(nodeForIndex(parent)).size());
}

int GroupSidebarModel::columnCount(const QModelIndex &) const { return 1; }

bool GroupSidebarModel::hasChildren(const QModelIndex &parent) const
{
    KMGroupNode *node = nodeForIndex(parent);
    if (!node)
        return !m_headers.isEmpty();
    // The node's own answer comes first, so children are not loaded for nodes that say they have
    // none. A node that claims children but lists none gets no expander.
    return parent.column() == 0 && node->hasChildren() && rowCount(parent) > 0;
}

QVariant GroupSidebarModel::data(const QModelIndex &index, int role) const
{
    KMGroupNode *node = nodeForIndex(index);
    if (!node)
        return {};
    auto *group = dynamic_cast<KMGroup *>(node);
    switch (role) {
    case Qt::DisplayRole:
        return group ? group->localizedTitle() : node->name();
    case Qt::DecorationRole:
        return group && !group->image().isNull() ? QVariant(group->image()) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags GroupSidebarModel::flags(const QModelIndex &index) const
{
    KMGroupNode *node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    // Headers can be neither selected nor dropped on; they only title their section.
    if (GroupFilterSidebarController::isHeader(node))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

QStringList GroupSidebarModel::mimeTypes() const { return AlmanderID::readableTypesForPasteboard(); }

Qt::DropActions GroupSidebarModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

bool GroupSidebarModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                        const QModelIndex &parent) const
{
    if (!m_hooks || !data)
        return false;
    const QList<AlmanderID> ids = BXMenuControllerPasteboard::identifiersFromMimeData(data);
    // Qt passes row -1 for a drop onto the parent item itself and a row number for a drop between
    // its children, so the hook can tell the two apart.
    return !ids.isEmpty() && m_hooks->canDrop(ids, nodeForIndex(parent), row);
}

bool GroupSidebarModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    // The check is repeated because the drop hook receives no row: a position between rows has to
    // be refused here.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    return m_hooks->drop(BXMenuControllerPasteboard::identifiersFromMimeData(data), nodeForIndex(parent));
}

// ---- the sidebar ----

GroupFilterSidebarController::GroupFilterSidebarController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outline = new QTreeView(this);
    m_outline->setHeaderHidden(true);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    m_model = new GroupSidebarModel(this);
    m_model->setHooks(this);
    m_outline->setModel(m_model);
    layout->addWidget(m_outline);
    // Selection changes made while the flag is set come from a rebuild, not from the user, and are
    // not passed on.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_isUpdatingTree)
            outlineViewSelectionDidChange();
    });

    // First load: observers, then the saved state; the tree is built at the first showing, when the
    // specialisation's hooks answer.
    km::NotificationCenter &centre = km::NotificationCenter::defaultCenter();
    // The first two notices are limited to this store; the day change is accepted from any sender.
    // Each token is kept for the destructor.
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    m_observers << centre.observe(KMCalendarStoreChangedNotification, store, this,
                                  [this](const km::Notification &n) { calendarDataChanged(n); });
    m_observers << centre.observe(DatabaseRefreshedNotification, store, this,
                                  [this](const km::Notification &) { refreshList(); });
    m_observers << centre.observe(km::PlatformNotices::kDayChanged, nullptr, this,
                                  [this](const km::Notification &) { calendarDayChanged(); });
}

GroupFilterSidebarController::~GroupFilterSidebarController()
{
    // The callbacks hold this pointer, so they must be gone before the object is.
    for (km::NotificationCenter::Token token : m_observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
}

// The key that identifies a row across rebuilds and in the saved state. A group with tag 7 gives
// the number 7; one with tag -1 or the smart group tag shares that tag with others, so its
// identifier's URI text is used. Headers and groups lacking that identifier give a null key, which
// is neither saved nor matched.
QVariant GroupFilterSidebarController::representedItemIDForObject(const KMGroupNode *node)
{
    const auto *group = dynamic_cast<const KMGroup *>(node);
    if (!group)
        return {};
    if (group->tag() == -1 || group->tag() == KMGroup::kSmartGroupTag)
        return group->groupID().isNull() ? QVariant() : QVariant(group->groupID().uriRepresentation().toString());
    return QVariant(qlonglong(group->tag()));
}

bool GroupFilterSidebarController::isHeader(const KMGroupNode *node) { return dynamic_cast<const KMGroupHeader *>(node); }

QString GroupFilterSidebarController::tabTitleForItem(const KMGroupNode *node)
{
    const auto *group = dynamic_cast<const KMGroup *>(node);
    return group ? group->localizedTitle() : QString("");
}

bool GroupFilterSidebarController::shouldExpandItem(const KMGroupNode *node) const
{
    // No list at all means expand everything, whereas a list, even an empty one, opens just the
    // groups it names.
    if (isHeader(node) || !m_expansion)
        return true;
    return containsKey(*m_expansion, representedItemIDForObject(node));
}

// Rows come from top to bottom, each parent before its children. Anything below a collapsed row is
// left out: two headers with 2 and 3 groups, the second collapsed, give 1 + 2 + 1 = 4 rows.
QList<QModelIndex> GroupFilterSidebarController::allRows() const
{
    QList<QModelIndex> rows;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex index = m_model->index(r, 0, parent);
            rows << index;
            if (m_outline->isExpanded(index))
                walk(index);
        }
    };
    walk({});
    return rows;
}

void GroupFilterSidebarController::selectRows(const QList<QModelIndex> &rows)
{
    QItemSelection selection;
    for (const QModelIndex &index : rows)
        selection.select(index, index);
    // One call with the whole selection replaces the old one in a single change. An empty list
    // clears it.
    m_outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection just made.
    if (!rows.isEmpty())
        m_outline->selectionModel()->setCurrentIndex(rows.first(), QItemSelectionModel::NoUpdate);
}

void GroupFilterSidebarController::refreshList()
{
    m_forceReloadOnNextSelection = true;
    // The work runs later on the main queue, when the widget may already be destroyed, hence the
    // guarded pointer.
    QPointer<GroupFilterSidebarController> self(this);
    km::MainQueue::async([self] {
        if (!self)
            return;
        // Must come before the rebuild, which resets the model and with it the selection and the
        // expanded rows.
        self->saveSelectionAndExpansion();
        self->_updateTreeController();
    });
}

void GroupFilterSidebarController::_updateTreeController()
{
    m_isUpdatingTree = true;
    KMGroupNodeList headers;
    for (const KMGroupSection &section : groupManagerViewGroups()) {
        auto header = std::make_shared<KMGroupHeader>();
        header->setName(section.title.isEmpty() ? KMLocalizedString(QStringLiteral("Groups")).toUpper()
                                                : section.title.toUpper());
        KMGroupNodeList children;
        for (const KMGroupPtr &g : section.items)
            children << g;
        header->setChildren(children);
        headers << header;
    }
    m_model->setHeaders(headers);
    m_isUpdatingTree = false;
    // Headers are opened before anything else because allRows does not look inside collapsed rows.
    for (int r = 0; r < m_model->rowCount(); ++r)
        m_outline->expand(m_model->index(r, 0));
    // Empty lists count as nothing to restore. The answer is kept because it also decides about
    // the default selection below.
    const bool hadSelection = m_selection && !m_selection->isEmpty();
    if ((m_expansion && !m_expansion->isEmpty()) || hadSelection)
        restoreSelectionAndExpansion();
    const bool selected = m_outline->selectionModel()->hasSelection();
    // The default is chosen when no selection was saved, or when none of the saved rows exists any
    // more: first the group with the all-active tag, failing that the first row.
    if (!(selected && hadSelection) && m_model->rowCount() > 0) {
        QModelIndex pick;
        for (const QModelIndex &index : allRows()) {
            auto *group = dynamic_cast<KMGroup *>(m_model->nodeForIndex(index));
            if (group && group->tag() == KMGroup::AllActiveGroupTag()) {
                pick = index;
                break;
            }
        }
        if (!pick.isValid())
            pick = m_model->index(0, 0);
        // This selection is made silently, while one restored from saved keys is made outside the
        // flag and does reach outlineViewSelectionDidChange.
        m_isUpdatingTree = true;
        selectRows({pick});
        m_isUpdatingTree = false;
    }
    // The state is used once. Left in place, it would keep _restoreSavedStateInfoIfNecessary from
    // reading the defaults.
    m_selection.reset();
    m_expansion.reset();
}

void GroupFilterSidebarController::saveSelectionAndExpansion()
{
    // Present but empty lists mean that a state was recorded with no rows in it, unlike the unset
    // lists after a rebuild.
    m_selection = QVariantList();
    m_expansion = QVariantList();
    for (const QModelIndex &index : allRows()) {
        const QVariant key = representedItemIDForObject(m_model->nodeForIndex(index));
        if (key.isNull())
            continue;
        if (m_outline->selectionModel()->isSelected(index))
            m_selection->append(key);
        if (m_outline->isExpanded(index))
            m_expansion->append(key);
    }
    // The viewport's rectangle starts at (0, 0), so shifting it by the scroll bars stores their
    // values as its x and y: a vertical bar at 120 gives y = 120.
    m_visibleRect = m_outline->viewport()->rect().translated(m_outline->horizontalScrollBar()->value(),
                                                              m_outline->verticalScrollBar()->value());
}

void GroupFilterSidebarController::restoreSelectionAndExpansion()
{
    if (m_expansion && !m_expansion->isEmpty()) {
        std::function<void(const QModelIndex &)> expand = [&](const QModelIndex &parent) {
            for (int r = 0; r < m_model->rowCount(parent); ++r) {
                const QModelIndex index = m_model->index(r, 0, parent);
                // A row that is not to be opened ends the walk there, so its descendants stay
                // closed even if their keys were saved.
                if (!shouldExpandItem(m_model->nodeForIndex(index)))
                    continue;
                m_outline->expand(index);
                expand(index);
            }
        };
        expand({});
    }
    if (m_selection && !m_selection->isEmpty()) {
        QList<QModelIndex> rows;
        // This has to follow the expansion above, since allRows would miss selected rows under
        // parents still closed.
        for (const QModelIndex &index : allRows())
            if (containsKey(*m_selection, representedItemIDForObject(m_model->nodeForIndex(index))))
                rows << index;
        if (!rows.isEmpty())
            selectRows(rows);
    }
    // Before the first save the rectangle has no height, and the scroll bars are left alone.
    if (m_visibleRect.height() != 0) {
        m_outline->horizontalScrollBar()->setValue(m_visibleRect.x());
        m_outline->verticalScrollBar()->setValue(m_visibleRect.y());
    }
}

// Takes the first match from the top. Rows under a collapsed parent are not searched, and without
// a match the selection stays as it was.
void GroupFilterSidebarController::selectGroupWithTag(qint64 tag)
{
    for (const QModelIndex &index : allRows()) {
        auto *group = dynamic_cast<KMGroup *>(m_model->nodeForIndex(index));
        if (group && group->tag() == tag) {
            selectRows({index});
            return;
        }
    }
}

KMGroup *GroupFilterSidebarController::selectedGroup() const
{
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return nullptr;
    return dynamic_cast<KMGroup *>(m_model->nodeForIndex(rows.first()));
}

qint64 GroupFilterSidebarController::selectedGroupTag() const
{
    const KMGroup *group = selectedGroup();
    // With no row, several rows or a header selected this is -1, but a group identified by its URI
    // can carry -1 as well; use selectedGroup to tell them apart.
    return group ? group->tag() : -1;
}

// All or nothing: one missing identifier, unlisted type or refused item rejects the whole drag.
// The target must be a group with a drop action, hit directly (childIndex -1) and not between its
// children.
int GroupFilterSidebarController::validateDrop(const QList<AlmanderID> &ids, KMGroupNode *target, int childIndex)
{
    const QStringList acceptable = acceptableDragClasses();
    for (const AlmanderID &id : ids)
        if (!id || !acceptable.contains(id.objectType()))
            return kDragOperationNone;
    auto *group = dynamic_cast<KMGroup *>(target);
    if (childIndex != -1 || !group || !group->dropAction())
        return kDragOperationNone;
    if (!group->allowEKDrop())
        for (const AlmanderID &id : ids)
            if (id.isIDForEKObject())
                return kDragOperationNone;
    for (const AlmanderID &id : ids)
        if (!isDraggingItemAcceptable(id))
            return kDragOperationNone;
    return kDragOperationGeneric;
}

// Identifiers that no longer lead to an object are skipped, and the result is still true. The
// store is saved once, after all objects have been handled.
bool GroupFilterSidebarController::acceptDrop(const QList<AlmanderID> &ids, KMGroupNode *target)
{
    auto *group = dynamic_cast<KMGroup *>(target);
    if (!group || !group->dropAction())
        return false;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QStringList acceptable = acceptableDragClasses();
    for (const AlmanderID &id : ids) {
        km::ostore::ManagedObject *object = KMCalCalendarStoreLookups::fetchObjectWithID(store, id);
        if (!object)
            continue;
        for (const QString &cls : acceptable)
            if (object->isKindOfEntity(cls)) {
                group->dropAction()(object);
                // An object may match several of the listed classes; stopping at the first keeps
                // the action from running twice on it.
                break;
            }
    }
    KMGroupManager::saveAfterDrop(store);
    return true;
}

void GroupFilterSidebarController::_restoreSavedStateInfoIfNecessary()
{
    // State already in memory, such as that recorded at the last hiding, takes precedence over the
    // defaults.
    if (m_expansion || m_selection)
        return;
    const QVariantMap saved = KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(sidebarLastStateKey());
    // viewWillDisappear writes exactly two entries. Any other count, including the empty map when
    // nothing was saved, is ignored.
    if (saved.size() != 2)
        return;
    const std::optional<QVariantList> expanded = savedKeys(saved.value(kExpandedKey));
    const std::optional<QVariantList> selection = savedKeys(saved.value(kSelectionKey));
    // Both lists have to be usable; a valid one is not applied alone.
    if (!expanded || !selection)
        return;
    m_expansion = expanded;
    m_selection = selection;
}

void GroupFilterSidebarController::viewWillAppear()
{
    // The saved lists have to be in place first, because the rebuild reads them and then clears
    // them.
    _restoreSavedStateInfoIfNecessary();
    _updateTreeController();
}

void GroupFilterSidebarController::viewWillDisappear()
{
    // The lists stay set after the write, so the next showing restores them from memory. With an
    // empty key nothing is written and memory is all there is.
    saveSelectionAndExpansion();
    const QString key = sidebarLastStateKey();
    if (!key.isEmpty())
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(
            QVariantMap{{kExpandedKey, m_expansion.value_or(QVariantList())},
                        {kSelectionKey, m_selection.value_or(QVariantList())}},
            key);
}

// Acts only if a class of interest changed and a project group is among the visible rows. The
// first such group reloads its children, and the return then leaves a single rebuild queued.
void GroupFilterSidebarController::calendarDataChanged(const km::Notification &notification)
{
    if (KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(&notification, classesForChanges())
            .isEmpty())
        return;
    for (const QModelIndex &index : allRows()) {
        auto *group = dynamic_cast<KMGroup *>(m_model->nodeForIndex(index));
        if (!group || group->groupClass() != QStringLiteral("KMProject"))
            continue;
        group->reloadChildren();
        QPointer<GroupFilterSidebarController> self(this);
        // The model still serves its cached children; the reloaded ones appear once this rebuild
        // has reset it.
        km::MainQueue::async([self] {
            if (!self)
                return;
            self->saveSelectionAndExpansion();
            self->_updateTreeController();
        });
        return;
    }
}

void GroupFilterSidebarController::calendarDayChanged()
{
    m_forceReloadOnNextSelection = true;
    refreshList();
}

// Qt also sends show and hide events when a window is restored or minimised, so this pair can run
// many times in the widget's life.
void GroupFilterSidebarController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewWillAppear();
}

void GroupFilterSidebarController::hideEvent(QHideEvent *event)
{
    viewWillDisappear();
    QWidget::hideEvent(event);
}
