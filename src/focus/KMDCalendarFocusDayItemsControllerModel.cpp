/*
 * Answers a view's questions about a tree of focus items, fetching a node's children the first
 * time they are needed. Row counts and child indexes go through childrenOf, which files the answer
 * in m_nodes and each child's parent and row in m_positions; parent and indexForItem read only the
 * latter. Children that come after the call has returned pass through childrenArrived, which
 * inserts rows. Setting a root empties both tables and raises the generation, so replies meant for
 * the earlier tree are dropped. Text, colour, identifier and drag data come from the row object
 * each item carries.
 */
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"

#include "app/BXMenuControllerPasteboard.h"
#include "calendarviews/AlmanderIDPromiseProvider.h"

#include "focus/KMDAttendeeFocusItem.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDNoteFocusItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "focus/KMDWeatherFocusItem.h"

#include <QPointer>

namespace {
// childrenOf returns a reference, so the answer for a null item has to be an object that outlives
// the call.
const KMDFocusItem::Items kNoChildren;

// An alpha of 0 counts as no colour at all, so the caller gets nothing rather than an invisible
// colour.
std::optional<QColor> shownColor(const km::Color &color)
{
    if (color.alpha() <= 0)
        return std::nullopt;
    return color.toQColor();
}
} // namespace

KMDCalendarFocusDayItemsControllerModel::KMDCalendarFocusDayItemsControllerModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

KMDCalendarFocusDayItemsControllerModel::~KMDCalendarFocusDayItemsControllerModel() = default;

// Both tables are keyed by raw item pointers, so they are emptied before the old root is let go; a
// new item at a reused address would otherwise find a stale entry. The generation also covers
// setting the same root again: its item is still alive, yet a reply asked for before the reset is
// ignored.
void KMDCalendarFocusDayItemsControllerModel::setRootItem(const KMDFocusItem::Ptr &root)
{
    beginResetModel();
    ++m_generation;
    m_nodes.clear();
    m_positions.clear();
    m_root = root;
    endResetModel();
}

// An invalid index stands for the root, which may be null. A valid index must belong to this
// model, since its pointer is cast unchecked; callers test that first.
KMDFocusItem *KMDCalendarFocusDayItemsControllerModel::itemOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_root.get();
    return static_cast<KMDFocusItem *>(index.internalPointer());
}

// Unlike itemOf, an invalid index gives null here and not the root.
KMDFocusItem::Ptr KMDCalendarFocusDayItemsControllerModel::focusItem(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    KMDFocusItem *item = itemOf(index);
    return item ? item->shared_from_this() : nullptr;
}

// The reference points into m_nodes, so use it before anything else is looked up there: a new
// entry can move the others.
const KMDFocusItem::Items &KMDCalendarFocusDayItemsControllerModel::childrenOf(KMDFocusItem *item) const
{
    if (!item)
        return kNoChildren;
    Node &node = m_nodes[item];
    if (node.asked)
        return node.children;
    // Set before the fetch, so a question about the same node that comes in during the fetch gets
    // the children known so far instead of starting a second one.
    node.asked = true;
    bool delivered = false;
    KMDFocusItem::Items now;
    // A node that delivers later inserts its rows then, unless the tree was replaced meanwhile.
    std::weak_ptr<KMDFocusItem> weakItem = item->shared_from_this();
    QPointer<const KMDCalendarFocusDayItemsControllerModel> self(this);
    const quint64 generation = m_generation;
    // Shared with the completion, which may outlive this call. Once it turns false, the completion
    // no longer touches delivered and now, which it holds by reference and which die with this
    // frame.
    auto synchronous = std::make_shared<bool>(true);
    item->fetchSubItemsWithCompletion(
        [&delivered, &now, weakItem, self, generation, synchronous](
            const std::optional<KMDFocusItem::Items> &, const KMDFocusItem::Items &children, bool atOnce) {
            // Only an answer given during the call may fill the locals. One that comes later,
            // whatever its atOnce says, takes the path below and announces its rows.
            if (atOnce && *synchronous) {
                delivered = true;
                now = children;
                return;
            }
            auto model = const_cast<KMDCalendarFocusDayItemsControllerModel *>(self.data());
            const KMDFocusItem::Ptr node = weakItem.lock();
            if (!model || !node || model->m_generation != generation)
                return;
            model->childrenArrived(node.get(), children);
        });
    // The completion's references to the locals end here.
    *synchronous = false;
    // Looked up afresh, because the fetch may have led to new entries in m_nodes and the earlier
    // reference may no longer hold.
    Node &filled = m_nodes[item];
    if (delivered) {
        filled.children = now;
        for (int row = 0; row < now.size(); ++row)
            m_positions.insert(now.at(row).get(), {item, row});
    }
    return filled.children;
}

// Takes the first non-empty delivery only: a node that already has children keeps them, and an
// empty list changes nothing.
void KMDCalendarFocusDayItemsControllerModel::childrenArrived(KMDFocusItem *item, const KMDFocusItem::Items &children)
{
    Node &node = m_nodes[item];
    if (!node.children.isEmpty() || children.isEmpty())
        return;
    // The root's index is invalid by nature, while for another item an invalid index means its
    // place is unknown. The two cases must be told apart, or such rows would be inserted at the
    // top level.
    const QModelIndex parentIndex = item == m_root.get() ? QModelIndex() : indexForItem(item);
    if (item != m_root.get() && !parentIndex.isValid())
        return;
    // Qt counts the last row inclusively: three children are rows 0 to 2. The lists may change
    // only between this call and endInsertRows, and the node is looked up again because views can
    // query the model from the signal.
    beginInsertRows(parentIndex, 0, int(children.size()) - 1);
    m_nodes[item].children = children;
    for (int row = 0; row < children.size(); ++row)
        m_positions.insert(children.at(row).get(), {item, row});
    endInsertRows();
    // Called after endInsertRows, so the handler can already reach the new rows.
    if (m_lateChildren)
        m_lateChildren(parentIndex);
}

// The root and items not yet delivered have no entry in m_positions and get an invalid index.
QModelIndex KMDCalendarFocusDayItemsControllerModel::indexForItem(const KMDFocusItem *item) const
{
    const auto found = m_positions.constFind(item);
    if (found == m_positions.constEnd())
        return {};
    return createIndex(found->second, 0, const_cast<KMDFocusItem *>(item));
}

// Can start a fetch, as the row is checked against childrenOf. A parent from another model is
// refused because its internal pointer would be misread.
QModelIndex KMDCalendarFocusDayItemsControllerModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.model() != this))
        return {};
    const KMDFocusItem::Items &children = childrenOf(itemOf(parent));
    if (row >= children.size())
        return {};
    return createIndex(row, 0, children.at(row).get());
}

// For an event at row 2 of a group at row 1, m_positions holds {group, 2} and {root, 1}: the
// event's parent becomes the index of row 1, and the group's parent is invalid because it sits
// directly under the root.
QModelIndex KMDCalendarFocusDayItemsControllerModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const auto found = m_positions.constFind(itemOf(child));
    if (found == m_positions.constEnd() || found->first == m_root.get())
        return {};
    return indexForItem(found->first);
}

int KMDCalendarFocusDayItemsControllerModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(itemOf(parent)).size());
}

int KMDCalendarFocusDayItemsControllerModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Asking whether a row can be expanded already fetches its children; a node that answers late says
// false until its rows are inserted.
bool KMDCalendarFocusDayItemsControllerModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// The order of the tests matters: a weather item at the top level stays Weather, while any other
// top-level item is a Group whatever its class. An event item is thus Event only when nested.
KMDCalendarFocusDayItemsControllerModel::Kind KMDCalendarFocusDayItemsControllerModel::kindOfItem(const KMDFocusItem &item,
                                                                                                bool topLevel)
{
    if (dynamic_cast<const KMDWeatherFocusItem *>(&item))
        return Kind::Weather;
    if (topLevel)
        return Kind::Group;
    if (dynamic_cast<const KMDEventFocusItem *>(&item))
        return Kind::Event;
    if (dynamic_cast<const KMDTaskFocusItem *>(&item))
        return Kind::Task;
    if (dynamic_cast<const KMDNoteFocusItem *>(&item))
        return Kind::Note;
    if (dynamic_cast<const KMDAttendeeFocusItem *>(&item))
        return Kind::Attendee;
    return Kind::Other;
}

KMDCalendarFocusDayItemsControllerModel::Kind KMDCalendarFocusDayItemsControllerModel::kindOfIndex(const QModelIndex &index) const
{
    const KMDFocusItem *item = index.isValid() && index.model() == this ? itemOf(index) : nullptr;
    return item ? kindOfItem(*item, !index.parent().isValid()) : Kind::Other;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing. Task rows are
// held through a shared pointer, so a null one is passed over and ends as monostate.
KMDCalendarFocusDayItemsControllerModel::RowObject KMDCalendarFocusDayItemsControllerModel::rowObjectOf(const KMDFocusItem &item)
{
    const std::any &object = item.representedObject();
    if (const auto *event = std::any_cast<EventRow>(&object))
        return event;
    if (const auto *task = std::any_cast<TaskRow::Ptr>(&object); task && *task)
        return task->get();
    if (const auto *note = std::any_cast<NoteRow>(&object))
        return note;
    if (const auto *attendee = std::any_cast<AttendeeRow>(&object))
        return attendee;
    return std::monostate{};
}

std::optional<AlmanderID> KMDCalendarFocusDayItemsControllerModel::almanderIDOfItem(const KMDFocusItem &item)
{
    return std::visit(Overloaded{[](std::monostate) -> std::optional<AlmanderID> { return std::nullopt; },
                                 [](const auto *row) -> std::optional<AlmanderID> { return row->almanderID; }},
                      rowObjectOf(item));
}

// Events, notes and attendees give nothing here, although almanderIDOfItem answers for them.
std::optional<AlmanderID> KMDCalendarFocusDayItemsControllerModel::taskRowIDOfItem(const KMDFocusItem &item)
{
    const RowObject object = rowObjectOf(item);
    if (const auto *task = std::get_if<const TaskRow *>(&object))
        return (*task)->almanderID;
    return std::nullopt;
}

// The exact overloads win over the generic one, which is left with tasks and notes. Attendees need
// their own because they are to have no colour.
std::optional<QColor> KMDCalendarFocusDayItemsControllerModel::titleColorOfItem(const KMDFocusItem &item)
{
    return std::visit(Overloaded{[](std::monostate) -> std::optional<QColor> { return std::nullopt; },
                                 [](const AttendeeRow *) -> std::optional<QColor> { return std::nullopt; },
                                 [](const EventRow *row) { return shownColor(row->eventColor); },
                                 [](const auto *row) { return shownColor(row->titleColor()); }},
                      rowObjectOf(item));
}

QString KMDCalendarFocusDayItemsControllerModel::displayTextOfItem(const KMDFocusItem &item)
{
    return std::visit(Overloaded{[&item](std::monostate) { return item.title(); },
                                 [](const AttendeeRow *row) { return row->name; },
                                 [](const auto *row) { return row->title; }},
                      rowObjectOf(item));
}

QVariant KMDCalendarFocusDayItemsControllerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const KMDFocusItem *item = itemOf(index);
    if (!item)
        return {};
    const Kind kind = kindOfIndex(index);
    switch (role) {
    case Qt::DisplayRole:
        return displayTextOfItem(*item);
    case KindRole:
        return int(kind);
    case AlmanderIDRole:
        if (const std::optional<AlmanderID> id = almanderIDOfItem(*item))
            return QVariant::fromValue(*id);
        return {};
    case TitleColorRole:
        if (const std::optional<QColor> color = titleColorOfItem(*item))
            return *color;
        return {};
    default:
        return {};
    }
}

bool KMDCalendarFocusDayItemsControllerModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

Qt::ItemFlags KMDCalendarFocusDayItemsControllerModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Kind kind = kindOfIndex(index);
    if (kind == Kind::Group || kind == Kind::Weather)
        return Qt::ItemIsEnabled;
    if (kind == Kind::Attendee)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList KMDCalendarFocusDayItemsControllerModel::mimeTypes() const
{
    return AlmanderID::readableTypesForPasteboard();
}

// Rows of other kinds are skipped before counting, so an event selected together with an attendee
// still counts as one row and gets the file promise.
QMimeData *KMDCalendarFocusDayItemsControllerModel::mimeData(const QModelIndexList &indexes) const
{
    QList<AlmanderID> identifiers;
    KMDFocusItem::Ptr single;
    for (const QModelIndex &index : indexes) {
        const Kind kind = kindOfIndex(index);
        if (kind != Kind::Event && kind != Kind::Task && kind != Kind::Note)
            continue;
        if (const KMDFocusItem::Ptr item = focusItem(index))
            if (const std::optional<AlmanderID> id = almanderIDOfItem(*item)) {
                identifiers << *id;
                single = item;
            }
    }
    // One dragged event or task also promises its .ics file, a note its text file.
    if (identifiers.size() == 1 && single) {
        const std::any &object = single->representedObject();
        if (const auto *event = std::any_cast<EventRow>(&object))
            return event->filePromiseProvider();
        if (const auto *task = std::any_cast<TaskRow::Ptr>(&object); task && *task)
            return (*task)->filePromiseProvider();
        // A note may return no provider; it then falls through to the plain identifiers.
        if (const auto *note = std::any_cast<NoteRow>(&object))
            if (AlmanderIDPromiseProvider *provider = note->filePromiseProvider())
                return provider;
    }
    return BXMenuControllerPasteboard::mimeDataForIdentifiers(identifiers);
}
