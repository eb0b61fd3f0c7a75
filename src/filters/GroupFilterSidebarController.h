// The base of a sidebar listing groups under section headers in an outline: keeps the selection and
// the expanded rows across reloads and showings (saved under sidebarLastStateKey), reloads on store,
// database and day changes, and takes drops of items onto groups. Specialisations answer the hooks;
// the base's answers are empty, so on its own it shows an empty outline. Main thread.
#pragma once

#include "filters/KMGroupHeader.h"
#include "filters/KMGroupManager.h"
#include "platform/base/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

class QTreeView;

// The outline's model: the section headers at the top, their groups and the groups' children.
class GroupSidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual bool canDrop(const QList<AlmanderID> &ids, KMGroupNode *target, int childIndex) = 0;
        virtual bool drop(const QList<AlmanderID> &ids, KMGroupNode *target) = 0;
    };

    explicit GroupSidebarModel(QObject *parent = nullptr) : QAbstractItemModel(parent) {}
    void setHooks(Hooks *hooks) { m_hooks = hooks; }
    void setHeaders(const KMGroupNodeList &headers);
    const KMGroupNodeList &headers() const { return m_headers; }
    KMGroupNode *nodeForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(const KMGroupNode *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    const KMGroupNodeList &childrenOf(KMGroupNode *node) const;

    KMGroupNodeList m_headers;
    // Children as first loaded, and each node's parent, for stable indexes.
    mutable QHash<const KMGroupNode *, KMGroupNodeList> m_children;
    mutable QHash<const KMGroupNode *, KMGroupNode *> m_parents;
    Hooks *m_hooks = nullptr;
};

class GroupFilterSidebarController : public QWidget, private GroupSidebarModel::Hooks {
    Q_OBJECT
public:
    // Drag operations: none and the generic one.
    static constexpr int kDragOperationNone = 0;
    static constexpr int kDragOperationGeneric = 4;
    static inline const QString kExpandedKey = QStringLiteral("expanded");
    static inline const QString kSelectionKey = QStringLiteral("selection");

    explicit GroupFilterSidebarController(QWidget *parent = nullptr);
    ~GroupFilterSidebarController() override;

    // ---- hooks ----
    virtual KMGroupList groupManagerViewGroups() { return {}; }
    virtual QString sidebarLastStateKey() { return QString(""); }
    virtual QStringList classesForChanges() { return {}; }
    virtual QStringList acceptableDragClasses() { return {}; }
    virtual bool isDraggingItemAcceptable(const AlmanderID &) { return false; }
    virtual std::optional<KMFetchRequest> fetchRequestForCurrentSelection() { return std::nullopt; }
    virtual qint64 projFilterType() { return 0; }
    virtual qint64 tag() { return -1; }
    virtual void outlineViewSelectionDidChange() {}

    QTreeView *outlineView() const { return m_outline; }
    GroupSidebarModel *model() const { return m_model; }
    QIcon icon() const { return m_icon; }
    QString tooltip() const { return m_tooltip; }
    QString title() const { return m_title; }
    bool isUpdatingTree() const { return m_isUpdatingTree; }
    bool forceReloadOnNextSelection() const { return m_forceReloadOnNextSelection; }

    // Rebuilds the tree on the main queue, keeping the selection and expansion.
    void refreshList();
    void _updateTreeController();
    void saveSelectionAndExpansion();
    void restoreSelectionAndExpansion();
    std::optional<QVariantList> selectedObjectsArray() const { return m_selection; }
    void setSelectedObjectsArray(const std::optional<QVariantList> &keys) { m_selection = keys; }
    std::optional<QVariantList> expandedObjectsArray() const { return m_expansion; }
    void setExpandedObjectsArray(const std::optional<QVariantList> &keys) { m_expansion = keys; }
    // The object URI string of a group of tag -1 or -500, else the tag number; null for others.
    static QVariant representedItemIDForObject(const KMGroupNode *node);
    void selectGroupWithTag(qint64 tag);
    KMGroup *selectedGroup() const;
    qint64 selectedGroupTag() const;
    static QString tabTitleForItem(const KMGroupNode *node);
    static bool isHeader(const KMGroupNode *node);
    bool shouldSelectItem(const KMGroupNode *node) const { return !isHeader(node); }
    bool shouldExpandItem(const KMGroupNode *node) const;

    // Drops of identifiers onto a node (childIndex -1: onto the node itself).
    int validateDrop(const QList<AlmanderID> &ids, KMGroupNode *target, int childIndex);
    bool acceptDrop(const QList<AlmanderID> &ids, KMGroupNode *target);

    // Showing and hiding: restore and rebuild; save to the settings.
    void viewWillAppear();
    void viewWillDisappear();
    void _restoreSavedStateInfoIfNecessary();
    void calendarDataChanged(const km::Notification &notification);
    void calendarDayChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    QIcon m_icon;
    QString m_tooltip;
    QString m_title;

private:
    bool canDrop(const QList<AlmanderID> &ids, KMGroupNode *target, int childIndex) override
    {
        return validateDrop(ids, target, childIndex) != kDragOperationNone;
    }
    bool drop(const QList<AlmanderID> &ids, KMGroupNode *target) override { return acceptDrop(ids, target); }
    QList<QModelIndex> allRows() const;
    void selectRows(const QList<QModelIndex> &rows);

    QTreeView *m_outline = nullptr;
    GroupSidebarModel *m_model = nullptr;
    std::optional<QVariantList> m_selection;
    std::optional<QVariantList> m_expansion;
    QRect m_visibleRect;
    bool m_isUpdatingTree = false;
    bool m_forceReloadOnNextSelection = false;
    bool m_loaded = false;
    QList<km::NotificationCenter::Token> m_observers;
};
