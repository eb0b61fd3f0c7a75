// The focus outline of one day: a weather row when there is weather, then one group row per wanted
// section with the day's event, task, note and attendee rows under it. Each load builds a new
// focus root for the day and cancels the one it replaces; requests are coalesced (0.2 s), a refresh
// of the shown day keeps the selected rows, expanded task rows and scroll position by identifier,
// and a reload waits while a summary, an editor or an in-place title edit is open. Main thread.
#pragma once

#include "app/BXOutlineView.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "focus/IFocusRowActions.h"
#include "focus/IFocusRowRenderer.h"
#include "focus/KMDCalendarFocusDayItemsControllerDelegate.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDFocusItem.h"
#include "platform/base/CancellationToken.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <chrono>

#include <memory>
#include <optional>

class KMDCalendarFilterController;
class KMDCalendarFocusDayItemsControllerOutlineView;
class KMDFocusDayItemGroupRow;
class KMDFocusRootItem;
class QLabel;
class QMimeData;
class QProgressBar;

class KMDCalendarFocusDayItemsController : public KMDBaseCalendarViewController,
                                           public BXOutlineViewDelegate,
                                           public IFocusRowActions::Host,
                                           public KMDFocusDayItemsRowHost {
    Q_OBJECT
public:
    static inline const QString kDefaultSectionsKey = QStringLiteral("KMTodayViewSections");
    static inline const QString kSidebarSectionsKey = QStringLiteral("KMTodaySidebarViewSections");
    // Coalescing delay of reloads; the first load of a list that shows nothing yet waits none, and
    // a request never puts back a reload already due sooner.
    static constexpr double kReloadDelay = 0.2;
    // Posted (sender: the controller) each time the list shows a day's loaded items.
    static inline const QString kDidShowDayNotification = QStringLiteral("KMDFocusDayItemsDidShowDay");
    static constexpr int kAttendeeRowHeight = 42;
    static constexpr int kWideWeatherRowHeight = 56;

    explicit KMDCalendarFocusDayItemsController(QWidget *parent = nullptr);
    ~KMDCalendarFocusDayItemsController() override;

    // ---- configuration (before or after the view loads) ----
    bool narrowView() const { return m_narrowView; }
    // Indentation 6 (narrow) or 8; the separator under rows only when not narrow.
    void setNarrowView(bool narrow);
    QString sectionPreferencesKey() const { return m_sectionPreferencesKey; }
    void setSectionPreferencesKey(const QString &key);
    bool filterShowsAsPopover() const { return m_filterShowsAsPopover; }
    void setFilterShowsAsPopover(bool on) { m_filterShowsAsPopover = on; }
    const std::optional<QStringList> &overrideGroupSettings() const { return m_overrideGroupSettings; }
    void setOverrideGroupSettings(std::optional<QStringList> keys) { m_overrideGroupSettings = std::move(keys); }
    // The view filter: narrows the requests of the base and is handed to every new root.
    using KMDBaseCalendarViewController::setFilterController;
    void setFilterController(std::shared_ptr<KMDCalendarFilterController> controller);
    const std::shared_ptr<KMDCalendarFilterController> &focusFilterController() const { return m_focusFilter; }
    // The outline's background (the embedding views set a clear one).
    void setOutlineBackgroundColor(const QColor &color);

    // ---- day and reloads ----
    // Another day: reload it with the indicator, then didJumpToDate. The shown day: nothing.
    void jumpToDate(km::Date date) override;
    // Closes the sheet of the pushed editor; other editors close as the base closes them.
    using KMDBaseCalendarViewController::cancelEditor;
    void cancelEditor(KMDCalendarItemEditorController *editor) override;
    // The shown day, else the day being loaded, else now (what the base's editors take).
    km::Date firstDateInView() const override;
    // The root item's day: none before the first load and while another day loads.
    std::optional<km::Date> shownDate() const;
    void calendarDataChanged() override;
    void reloadAllData() override;
    void reloadAllDataWhenConvenient() override;
    QStringList classesOfInterestForCalendarChanges() const override;
    void _reloadDataWithDateShowIndicator(std::optional<km::Date> date, bool showIndicator);
    void _reloadDataWithDateShowIndicatorDelay(std::optional<km::Date> date, bool showIndicator, double delay);
    // Keys "date" (km::Date) and "showIndicator" (bool).
    void _actualReloadWithDateAndIndicatorInfo(const QVariantMap &info);
    static QString _titleStringForDate(km::Date date);
    void _refreshWeather();
    bool isInlineEditing() const;
    bool isReloadDelayed() const { return m_isReloadDelayed; }
    // A reload asked for and not yet run (its coalescing delay still counting down).
    bool hasPendingReload() const;

    // ---- state ----
    const std::shared_ptr<KMDFocusRootItem> &rootItem() const { return m_rootItem; }
    const std::shared_ptr<KMDFocusRootItem> &reloadingFocusRootItem() const { return m_reloadingRoot; }
    std::optional<km::Date> loadingDate() const { return m_loadingDate; }
    const std::optional<QList<AlmanderID>> &selectedAlmanderIDs() const { return m_selectedIDs; }
    const std::optional<QList<AlmanderID>> &expandedAlmanderIDs() const { return m_expandedIDs; }
    // The focus item of an outline item; the root for null.
    KMDFocusItem::Ptr focusItemWithOutlineItem(const KMDFocusItem::Ptr &item) const;

    // ---- settings read ----
    qint64 eventColorStyle() const { return m_eventColorStyle; }
    qint64 taskColorStyle() const { return m_taskColorStyle; }
    qint64 noteColorStyle() const { return m_noteColorStyle; }
    qint64 pastApppointmentStyle() const { return m_pastApppointmentStyle; }
    bool fadeFutureTasks() const { return m_fadeFutureTasks; }
    qint64 taskMode() const { return m_taskMode; }
    void beginObservingPreferenceChanges();
    void stopOberservingPreferenceChanges();

    // ---- cells ----
    static QString identifierForEventRowCell() { return QStringLiteral("EventRowCell"); }
    static QString identifierForTaskRowCell() { return QStringLiteral("TaskRowCell"); }
    QString eventRowCellIdentifier() const override { return identifierForEventRowCell(); }
    QString taskRowCellIdentifier() const override { return identifierForTaskRowCell(); }
    static QString identifierForNoteRowCell() { return QStringLiteral("NoteRowCell"); }
    QString identifierForWeatherCell() const;

    // ---- views ----
    KMDCalendarFocusDayItemsControllerOutlineView *outlineView() const override { return m_outlineView; }
    KMDCalendarFocusDayItemsControllerModel *model() const override { return m_model; }
    QProgressBar *activityIndicator() const { return m_activityIndicator; }
    QLabel *noItemsIndicator() const { return m_noItemsIndicator; }

    // ---- outline delegate ----
    int outlineViewHeightOfRowByItem(const QModelIndex &index) const override;
    // A group row made for a group item: its title, icon and, in the narrow layout, "Filter >".
    void outlineViewDidAddGroupRow(KMDFocusDayItemGroupRow &row, const KMDFocusItem::Ptr &item) override;
    // The background of a row view: the row object's colour when its kind's colour style is 2.
    std::optional<QColor> rowViewBackgroundForItem(const QModelIndex &index) const;
    void drawRowView(QPainter &painter, const QRect &row, const QModelIndex &index, bool selected) const;
    // The renderer identifier of an event, task, note or weather row (weather: only with its day).
    QString cellIdentifierForIndex(const QModelIndex &index) const override;
    FocusRowStyle rowStyleForKind(KMDCalendarFocusDayItemsControllerModel::Kind kind) const override;
    bool outlineViewIsGroupItem(BXOutlineView *view, const QModelIndex &item) const override;
    std::shared_ptr<QMenu> outlineViewContextualMenuForItems(BXOutlineView *view, const QModelIndexList &items) override;
    // The right-click menu for rows; none until the row actions register one.
    using ContextMenuProvider = std::function<std::shared_ptr<QMenu>(KMDCalendarFocusDayItemsController *, const KMDFocusItem::Items &)>;
    void setContextMenuProvider(ContextMenuProvider provider) { m_contextMenuProvider = std::move(provider); }
    // The group row's "Filter >" action; the filter popover belongs to the row actions.
    virtual void presentFilter(const KMDFocusItem::Ptr &groupItem);

    // ---- row actions ----
    // Opens the clicked row: an editor (pushed inside a navigation controller), else its summary.
    void doubleClickOutlineView(const QModelIndex &clicked);
    void showPopoverForAlmanderIDForViewInRectPreferredEdge(const AlmanderID &identifier, QWidget *view,
                                                             const QRect &rect, int edge);
    void openWeatherDetailForReferenceTime(km::Date referenceTime);
    // The weather detail popover while it is open (tests).
    Popover *weatherDetailPopover() const { return m_weatherPopover.get(); }
    void quickLookForRow(const QModelIndex &row);
    void _showQuickLookSummaryForRow(const QModelIndex &row);
    // The space bar handed on by the outline: the selected row's summary.
    void spaceKeyPressed();
    // Nothing on Linux calls these; kept for a pressure-sensing pointer.
    void outlineViewBeginForceTouchAtRow(const QModelIndex &row) { quickLookForRow(row); }
    std::shared_ptr<QMenu> contextualMenuForItems(const KMDFocusItem::Items &items, QPoint menuPoint);
    struct SortedRows {
        QList<AlmanderID> events, tasks, notes;
    };
    // The identifiers of the selected rows' events, tasks and notes, in row order.
    SortedRows selectedRows() const;
    QList<AlmanderID> selectedItems() const;
    QSet<QString> typesOfSelectedRows() const;
    void deleteSelection();
    void cutSelection();
    void copySelection();
    void pasteItems() override;
    void duplicateSelection();
    void taskRowMenuControllerDidDeleteTaskRows();
    // Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+D and Delete on the outline.
    void installEditShortcuts();
    // ---- the row menus' host ----
    QObject *hostObject() override;
    // The outline's window.
    QWidget *delegateWindow() override;
    void createNewEvent(QPoint menuPoint, km::Date selectedTime) override;
    void createNewTask(QPoint menuPoint, km::Date selectedTime) override;
    // The day-colour dialog at the menu point, starting from the day's colour.
    void colorDay(QPoint menuPoint, km::Date selectedTime) override;
    void removeColorDay(km::Date selectedTime) override;
    // Reloads the shown day.
    void rowsDeleted(IFocusRowActions::RowKind kind, const QList<AlmanderID> &rows) override;
    // Drops from elsewhere land on the shown day; copy when Ctrl is held.
    bool acceptDrop(const QMimeData *data, bool copy);
    bool rowBeingEdited() const { return m_rowBeingEdited; }

    // ---- lifecycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popoverDidClose(Popover *popover) override;

private:
    void readSettings();
    QModelIndexList selectedIndexesInRowOrder() const;
    void rootItemDidComplete(const std::shared_ptr<KMDFocusRootItem> &root);
    void restoreAfterLoad();
    void cancelPendingReloads();
    void applyExpansionAndSelection();
    void showNoItemsIfEmpty();
    // Runs fn on the main thread with the controller, dropped when it is gone.
    void onMain(std::function<void(KMDCalendarFocusDayItemsController *)> fn);
    void preferenceChanged();

    KMDCalendarFocusDayItemsControllerOutlineView *m_outlineView = nullptr;
    KMDCalendarFocusDayItemsControllerModel *m_model = nullptr;
    KMDCalendarFocusDayItemsControllerDelegate *m_delegate = nullptr;
    QProgressBar *m_activityIndicator = nullptr;
    QLabel *m_noItemsIndicator = nullptr;

    bool m_narrowView = false;
    bool m_filterShowsAsPopover = false;
    QPointer<Popover> m_filterPopover;
    std::unique_ptr<QWidget> m_weatherDetail;
    std::unique_ptr<Popover> m_weatherPopover;
    bool m_viewLoaded = false;
    bool m_registeredForPrefChanges = false;
    bool m_isReloadDelayed = false;
    // A request dropped while a load was in flight: one more reload after it completes.
    bool m_reloadAfterLoad = false;
    QString m_sectionPreferencesKey;
    std::optional<QStringList> m_overrideGroupSettings;
    std::shared_ptr<KMDCalendarFilterController> m_focusFilter;

    std::shared_ptr<KMDFocusRootItem> m_rootItem;
    std::shared_ptr<KMDFocusRootItem> m_reloadingRoot;
    std::optional<km::Date> m_loadingDate;
    std::optional<QList<AlmanderID>> m_selectedIDs;
    std::optional<QList<AlmanderID>> m_expandedIDs;
    std::optional<int> m_scrollBeforeReload;

    qint64 m_eventColorStyle = 0;
    qint64 m_taskColorStyle = 0;
    qint64 m_noteColorStyle = 0;
    qint64 m_pastApppointmentStyle = 0;
    bool m_fadeFutureTasks = false;
    qint64 m_taskMode = 0;

    QList<km::CancellationToken> m_pendingReloads;
    std::chrono::steady_clock::time_point m_pendingReloadDue; // of the last of m_pendingReloads
    QList<KMSharedUserDefaultsController::ObserverToken> m_prefObservers;
    std::optional<KMSharedUserDefaultsController::ObserverToken> m_sectionKeyObserver;
    QList<km::NotificationCenter::Token> m_weatherTokens;
    ContextMenuProvider m_contextMenuProvider;
    bool m_rowBeingEdited = false;
    // The editor pushed inside a navigation controller, and the sheet that shows it.
    std::unique_ptr<IItemEditor> m_pushedEditor;
    QPointer<QDialog> m_pushedEditorSheet;
};
