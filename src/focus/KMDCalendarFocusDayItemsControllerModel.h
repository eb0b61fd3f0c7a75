// The focus tree as a Qt item model. Children are asked of each node once (fetchSubItems) and
// answered from what the node delivered before the call returned; a node that delivers later gets
// its rows inserted then. Group rows and the weather row are not selectable. Main thread.
#pragma once

#include "calendarviews/EventRow.h"
#include "editors/AttendeeRow.h"
#include "focus/KMDFocusItem.h"
#include "notes/NoteRow.h"
#include "store/AlmanderID.h"
#include "taskviews/TaskRow.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>

#include <functional>
#include <optional>
#include <variant>

class KMDCalendarFocusDayItemsControllerModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { Other = 0, Group, Weather, Event, Task, Note, Attendee };
    enum Role {
        KindRole = Qt::UserRole + 1,
        AlmanderIDRole, // the row object's identifier (task rows: the task's); invalid for none
        TitleColorRole, // the row object's title colour, where it has one
    };

    explicit KMDCalendarFocusDayItemsControllerModel(QObject *parent = nullptr);
    ~KMDCalendarFocusDayItemsControllerModel() override;

    // Null: no rows.
    void setRootItem(const KMDFocusItem::Ptr &root);
    const KMDFocusItem::Ptr &rootItem() const { return m_root; }

    KMDFocusItem::Ptr focusItem(const QModelIndex &index) const;
    QModelIndex indexForItem(const KMDFocusItem *item) const;
    Kind kindOfIndex(const QModelIndex &index) const;
    static Kind kindOfItem(const KMDFocusItem &item, bool topLevel);
    // The item's row object (owned by the item), or none.
    using RowObject = std::variant<std::monostate, const EventRow *, const TaskRow *, const NoteRow *, const AttendeeRow *>;
    static RowObject rowObjectOf(const KMDFocusItem &item);
    template <class... F> struct Overloaded : F... {
        using F::operator()...;
    };
    // Clang before 17 deduces no aggregate's arguments without a guide.
    template <class... F> Overloaded(F...) -> Overloaded<F...>;
    static std::optional<AlmanderID> almanderIDOfItem(const KMDFocusItem &item);
    // The task row's identifier of a task item.
    static std::optional<AlmanderID> taskRowIDOfItem(const KMDFocusItem &item);
    static std::optional<QColor> titleColorOfItem(const KMDFocusItem &item);
    // The row object's title (attendees: the name), else the item's title.
    static QString displayTextOfItem(const KMDFocusItem &item);

    // Told after rows arrived late under an item (invalid index: the top level).
    void setLateChildrenHandler(std::function<void(const QModelIndex &)> handler) { m_lateChildren = std::move(handler); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Values are ignored.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Event, task and note rows drag out as their identifiers.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    struct Node {
        bool asked = false;
        KMDFocusItem::Items children;
    };
    KMDFocusItem *itemOf(const QModelIndex &index) const;
    // The children delivered so far, asking the node the first time.
    const KMDFocusItem::Items &childrenOf(KMDFocusItem *item) const;
    void childrenArrived(KMDFocusItem *item, const KMDFocusItem::Items &children);

    KMDFocusItem::Ptr m_root;
    mutable QHash<const KMDFocusItem *, Node> m_nodes;
    // Where each node delivered so far sits: its parent node and row.
    mutable QHash<const KMDFocusItem *, std::pair<KMDFocusItem *, int>> m_positions;
    quint64 m_generation = 0;
    std::function<void(const QModelIndex &)> m_lateChildren;
};
