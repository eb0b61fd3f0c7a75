// The calendar filter controller (the view; focus/KMDCalendarFilterController.h is the interface the
// Today list reads): the user's calendars grouped by account (event form) or all tags (task form)
// with a coloured check box per row, written into a view filter (all checked: no filtering). A click
// with Ctrl sets every box to the clicked one's state; with Alt only the clicked row stays checked.
// Calendars take no drops yet (no event mover is registered). Main thread.
#pragma once

#include "filters/CalendarLeaf.h"
#include "filters/KMViewFilter.h"
#include "platform/base/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>

class KMCalCalendarStore;
class QTreeView;

class KMDFilterDelegate {
public:
    virtual ~KMDFilterDelegate() = default;
    virtual void eventFilterChanged() {}
    virtual void taskFilterChanged() {}
};

// Branch rows at the top, their leaves below; leaves carry their check state.
class CalendarFilterModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CalendarFilterModel(QObject *parent = nullptr) : QAbstractItemModel(parent) {}
    void setBranches(const QList<FilterBranchPtr> &branches);
    const QList<FilterBranchPtr> &branches() const { return m_branches; }
    CalendarLeaf *leafForIndex(const QModelIndex &index) const;
    QModelIndex indexForLeaf(const CalendarLeaf *leaf) const;
    void leavesChanged();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A box set by the user: the leaf takes the state, then toggled runs.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    std::function<void(CalendarLeaf *)> toggled;

private:
    QList<FilterBranchPtr> m_branches;
};

// The "DataCell" rows: the leaf's coloured check box (CalendarFilterCheckbox) before its text; a
// click on the box sets the leaf's state through the model.
class CheckboxCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 16;
    using QStyledItemDelegate::QStyledItemDelegate;
    // The box of a row's rectangle.
    static QRect checkboxRect(const QRect &row);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

class KMDCalendarFilterViewController : public QWidget {
    Q_OBJECT
public:
    explicit KMDCalendarFilterViewController(QWidget *parent = nullptr);
    ~KMDCalendarFilterViewController() override;

    bool showEventFilter() const { return m_showEventFilter; }
    bool showTaskFilter() const { return m_showTaskFilter; }
    bool showNoteFilter() const { return m_showNoteFilter; }
    void setShowEventFilter(bool on);
    void setShowTaskFilter(bool on);
    void setShowNoteFilter(bool on);

    KMViewFilter *viewFilter() const { return m_viewFilter.get(); }
    // The held filter is replaced; null clears it instead. The boxes then show its identifiers.
    void setViewFilter(const std::shared_ptr<KMViewFilter> &filter);
    KMViewFilter::IDList eventCalendarFilter() const { return m_viewFilter->eventCalendarIDs(); }
    void setEventCalendarFilter(const KMViewFilter::IDList &ids) { m_viewFilter->setEventCalendarIDs(ids); }
    KMViewFilter::IDList taskCalendarFilter() const { return m_viewFilter->taskTagIDs(); }
    void setTaskCalendarFilter(const KMViewFilter::IDList &ids) { m_viewFilter->setTaskTagIDs(ids); }
    KMDFilterDelegate *filterDelegate() const { return m_filterDelegate; }
    void setFilterDelegate(KMDFilterDelegate *delegate) { m_filterDelegate = delegate; }

    QTreeView *outlineView() const { return m_outline; }
    CalendarFilterModel *model() const { return m_model; }
    QString title() const { return m_title; }
    QString tooltip() const { return m_tooltip; }
    // "sidebar_filtered" while the shown form's filter is active, else "sidebar_filter".
    QString filterIcon() const;
    qint64 tag() const { return 0; }

    // The lists of the default store.
    static QList<FilterBranchPtr> calendarBranchesWithStore(KMCalCalendarStore *store);
    static QList<FilterBranchPtr> tagBranchesWithStore(KMCalCalendarStore *store);
    void reloadAllData();
    void fetchCalendarsAndPopulateTreeController();
    void fetchTagsAndPopulateTreeController();

    void setAllCalendarsChecked(bool checked);
    void uncheckAllCalendarsExceptCalendarWithID(const AlmanderID &id);
    void clearFilter() { setAllCalendarsChecked(true); }
    void enumerateCalendarLeavesAndPerformBlock(const std::function<void(CalendarLeaf &)> &block) const;
    void _updateViewFilterWithCurrentViewState();
    // A box clicked: the leaf already holds the box's new state.
    void calendarCheckboxClicked(CalendarLeaf *leaf, Qt::KeyboardModifiers modifiers);
    void updateViewWithEventFilter(const KMViewFilter::IDList &ids);
    void updateViewWithTaskFilter(const KMViewFilter::IDList &ids);
    // Rebuilds the shown list when a store change touched calendars or tags; unchanged lists stay.
    void calendarDataChanged(const km::Notification &notification);
    void _refreshDataFromDiskIfNecessary();
    // Drops of events onto calendars are refused until an event mover is registered.
    int validateDrop(const QList<AlmanderID> &, const QModelIndex &, int) const { return 0; }

private:
    void showIdentifiers(const KMViewFilter::IDList &ids);

    QTreeView *m_outline = nullptr;
    CalendarFilterModel *m_model = nullptr;
    std::shared_ptr<KMViewFilter> m_viewFilter;
    KMDFilterDelegate *m_filterDelegate = nullptr;
    bool m_showEventFilter = false;
    bool m_showTaskFilter = false;
    bool m_showNoteFilter = false;
    QString m_title;
    QString m_tooltip;
    QList<km::NotificationCenter::Token> m_observers;
};
