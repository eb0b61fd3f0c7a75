// The calendar filter controller (the view; focus/KMDCalendarFilterController.h is the interface the
// Today list reads): the user's calendars grouped by account (event form) or all tags (task form)
// with a coloured check box per row, written into a view filter (all checked: no filtering). A click
// with Ctrl sets every box to the clicked one's state; with Alt only the clicked row stays checked.
// Events dropped onto a calendar row move there through the event editor's mover; a move that fails
// leaves the event where it was and is reported. A subscribed calendar is refreshed from
// the context menu with a progress overlay over the list; an account's branch asks the account
// syncer (registered by the sync controller) for a full sync. Main thread.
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
class KMSyncAccount;
class QMenu;
class QMimeData;
class QTreeView;
class TimeZoneIndicator;
namespace km::ostore { class ManagedObject; }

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

    // Drops go to the controller's hooks (none set: every drop refused).
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    std::function<bool(const QMimeData *, const QModelIndex &, int)> canDrop;
    std::function<bool(const QMimeData *, const QModelIndex &)> drop;

private:
    QList<FilterBranchPtr> m_branches;
};

// The "DataCell" rows: the leaf's coloured check box (CalendarFilterCheckbox) before its text and,
// at the right, the calendar's zone (TimeZoneIndicator, none for a calendar without one); a click on
// the box sets the leaf's state through the model.
class CheckboxCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 16;
    static constexpr int kIndicatorMargin = 4;
    explicit CheckboxCellDelegate(QObject *parent = nullptr);
    ~CheckboxCellDelegate() override;
    // The box of a row's rectangle.
    static QRect checkboxRect(const QRect &row);
    // Where the row's zone indicator is drawn (empty for a leaf without a zone).
    QRect tzIndicatorRect(const QRect &row, const CalendarLeaf &leaf) const;
    TimeZoneIndicator *tzIndicator() const { return m_tzIndicator.get(); }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // Set to each row's zone as the row is drawn.
    std::unique_ptr<TimeZoneIndicator> m_tzIndicator;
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
    // The fresh list is built on the store's background queue and shown on the main queue.
    void calendarDataChanged(const km::Notification &notification);
    void _refreshDataFromDiskIfNecessary();
    // Drops of events onto calendars. The dragged items: the identifiers (strict parser) when the
    // data holds them, else the snapshots' identifiers (coder allow-list); what is refused is left out.
    static QList<AlmanderID> draggedIdentifiers(const QMimeData *data);
    static constexpr int kDragOperationNone = 0;
    static constexpr int kDragOperationMove = 16;
    // Move onto a calendar row (child index -1) that is not read-only when every item is an event;
    // else none. Tag rows, branch rows, tasks and mixed drops are refused.
    int validateDrop(const QList<AlmanderID> &ids, const QModelIndex &target, int childIndex) const;
    // Moves each event to the row's calendar (SetCalendarIDForEventID), then saves the default store.
    // Moves that fail keep their events and are reported in one alert. False for a refused drop.
    bool acceptDrop(const QList<AlmanderID> &ids, const QModelIndex &target);

    // Refreshing. A branch row gives a sync account of its first calendar; a leaf row its calendar.
    KMSyncAccount *syncAccountForRow(const QModelIndex &row) const;
    km::ostore::ManagedObject *calendarForRow(const QModelIndex &row) const;
    // A subscribed ICS calendar, or a subscribed Google calendar once a Google refresher is set.
    static bool isCalendarRefreshable(const km::ostore::ManagedObject *calendar);
    // A branch: its account synced both ways (option 3); a refreshable calendar: refreshed under the
    // overlay, hidden 1 s after the refresh ends; anything else: nothing.
    void refreshCalendar(const QModelIndex &row);
    using AccountSyncer = std::function<void(KMSyncAccount *account, unsigned options)>;
    static void setAccountSyncer(AccountSyncer syncer);
    static bool hasAccountSyncer();
    // Refreshes a subscribed Google calendar; done may be called on any thread.
    using CalendarRefresher = std::function<void(km::ostore::ManagedObject *calendar, std::function<void()> done)>;
    static void setGoogleCalendarRefresher(CalendarRefresher refresher);
    static bool hasGoogleCalendarRefresher();
    static constexpr double kOverlayHideDelaySeconds = 1.0;

    // The menus put on the outline by the event form (calendars) and the task and note forms (tags).
    QMenu *calendarContextMenu() const { return m_calendarContextMenu; }
    QMenu *tagContextMenu() const { return m_tagContextMenu; }
    // The menu the outline shows for a right click on row (null when it offers nothing there).
    QMenu *contextMenuForRow(const QModelIndex &row);
    // The default calendar setting changed: the bold row follows it.
    void defaultCalendarChanged();

private:
    void showIdentifiers(const KMViewFilter::IDList &ids);
    void showFreshBranches(const QList<FilterBranchPtr> &fresh);
    void refreshCalendarUnderOverlay(km::ostore::ManagedObject *calendar, bool google);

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
    quint64 m_defaultCalendarObserver = 0;
    QMenu *m_calendarContextMenu = nullptr;
    QMenu *m_tagContextMenu = nullptr;
    QMenu *m_shownContextMenu = nullptr;
    QModelIndex m_clickedRow;
};
