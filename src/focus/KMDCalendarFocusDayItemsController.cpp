/*
 * Shows one day's items in an outline and keeps them current through delayed, merged reloads.
 * Jumps, data changes, settings and weather all ask for a reload; when it comes due, selection,
 * expansion and scroll position are saved, a new root item starts fetching, and its completion
 * swaps it into the model. m_rootItem is the tree on screen, m_reloadingRoot the one being fetched
 * and m_loadingDate its day, and a completion counts only while the last two match it. The
 * remaining code styles and measures rows, presents the filter and follows the view's appearance.
 */
#include "focus/KMDCalendarFocusDayItemsController.h"

#include "app/MainViewListRowView.h"
#include "focus/FocusItemCellRenderers.h"
#include "focus/FocusPreferencesViewController.h"
#include "focus/IFocusWeather.h"
#include "focus/IFocusWeatherReports.h"
#include "focus/KMDCalendarFilterController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDFocusDayItemGroupRow.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDWeatherFocusItem.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "platform/base/HeapTrim.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "focus/ITodayViewFilter.h"
#include "app/Popover.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "store/ServiceSlot.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QPushButton>
#include <QDialog>
#include <QCursor>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

using Model = KMDCalendarFocusDayItemsControllerModel;
using Kind = Model::Kind;

namespace {
// These two keys carry a request through the map that _actualReloadWithDateAndIndicatorInfo
// unpacks.
const QString kDate = QStringLiteral("date");
const QString kShowIndicator = QStringLiteral("showIndicator");
const QString kShowEventsKey = QStringLiteral("KMTodayShowEvents");

// Observed with the controller's own context; the section key is observed apart.
const QStringList kObservedPreferenceKeys = {
    QStringLiteral("KMTasksCalendarShowCompletedTasks"), QStringLiteral("KMCalendarColorDisplay"),
    QStringLiteral("KMCalendarColorTaskDisplay"),        QStringLiteral("KMCalendarColorNoteDisplay"),
    QStringLiteral("KMPastDueStyle"),                    QStringLiteral("KMShowDeclinedEvents"),
    QStringLiteral("KMFontSize"),                        QStringLiteral("KMTasksFadedIfStartDateIsFuture"),
    QStringLiteral("KMTaskMode2"),
};

bool sameDay(km::Date a, km::Date b)
{
    return ::isSameDay(a.seconds(), b.seconds());
}

// Adapts the focus tree's filter to the base's request narrowing.
KMDBaseCalendarViewController::ViewFilter viewFilterOf(const std::shared_ptr<KMDCalendarFilterController> &controller)
{
    if (!controller)
        return {};
    // The function holds its own shared pointer, so the filter lives as long as the base keeps the
    // function.
    return [controller](KMCalCalendarStore *store) { return controller->eventFetchPredicateUsingStore(store); };
}
} // namespace

// Builds the outline, model and delegate as children of the controller, joins them through
// handlers, and ends with viewDidLoad, which needs the outline to exist.
KMDCalendarFocusDayItemsController::KMDCalendarFocusDayItemsController(QWidget *parent)
    : KMDBaseCalendarViewController(parent)
{
    m_outlineView = new KMDCalendarFocusDayItemsControllerOutlineView(this);
    m_model = new Model(this);
    m_delegate = new KMDCalendarFocusDayItemsControllerDelegate(this, this);
    m_outlineView->setModel(m_model);
    m_outlineView->setItemDelegate(m_delegate);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setRootIsDecorated(false);
    m_outlineView->setUniformRowHeights(false);
    m_outlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outlineView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outlineView->setIndentation(8);
    m_outlineView->setFrameShape(QFrame::NoFrame);
    m_outlineView->setMouseTracking(true);
    m_outlineView->viewport()->setMouseTracking(true);
    m_outlineView->setExpandsOnDoubleClick(false);
    m_outlineView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_outlineView->setMenuDelegate(this);
    m_outlineView->setRowViewPainter([this](QPainter &painter, const QRect &row, const QModelIndex &index, bool selected) {
        drawRowView(painter, row, index, selected);
    });
    m_outlineView->setPointerLeftHandler([this] { m_delegate->pointerLeft(); });
    m_outlineView->setSpaceKeyHandler([this] { spaceKeyPressed(); });
    installEditShortcuts();
    m_outlineView->setDropHandler([this](const QMimeData *data, bool copy) { return acceptDrop(data, copy); });
    m_outlineView->setDragWillBeginHandler([this] { dismissSummaryView(); });
    // One dragged event or task shows its card.
    m_outlineView->setDragPixmapProvider([this](const QModelIndexList &indexes) {
        // A drag of several rows leaves the item null and so gets an empty pixmap.
        const KMDFocusItem::Ptr item = indexes.size() == 1 ? m_model->focusItem(indexes.first()) : nullptr;
        return item ? focusItemDragPixmap(*item) : QPixmap();
    });
    connect(m_outlineView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { doubleClickOutlineView(index); });

    m_activityIndicator = new QProgressBar(this);
    m_activityIndicator->setObjectName(QStringLiteral("activityIndicator"));
    // An equal minimum and maximum turns the bar into a busy indicator, as the length of a fetch
    // is not known.
    m_activityIndicator->setRange(0, 0);
    m_activityIndicator->setTextVisible(false);
    m_activityIndicator->setMaximumWidth(80);
    m_activityIndicator->hide();
    m_noItemsIndicator = new QLabel(this);
    m_noItemsIndicator->setObjectName(QStringLiteral("noItemsIndicator"));
    m_noItemsIndicator->setAlignment(Qt::AlignCenter);
    m_noItemsIndicator->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // All three widgets share one grid cell, so the label and the bar lie over the outline; the
    // raise calls below keep them on top of it.
    layout->addWidget(m_outlineView, 0, 0);
    layout->addWidget(m_noItemsIndicator, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_activityIndicator, 0, 0, Qt::AlignCenter);
    m_noItemsIndicator->raise();
    m_activityIndicator->raise();

    // Groups fold only through their own row's button, which this list does not offer.
    connect(m_outlineView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (m_model->kindOfIndex(index) == Kind::Group)
            m_outlineView->expand(index);
    });
    // A reset throws away all rows, so state the delegate kept for them no longer belongs to
    // anything.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->forgetRows(); });
    // Children that arrive late come after applyExpansionAndSelection has walked the tree, so
    // their group has to be opened here.
    m_model->setLateChildrenHandler([this](const QModelIndex &parent) {
        if (m_model->kindOfIndex(parent) == Kind::Group)
            m_outlineView->expand(parent);
        m_outlineView->viewport()->update();
    });

    viewDidLoad();
}

// Everything that could still call back is stopped first: preference observers, waiting reloads,
// weather observers and the fetches of both trees.
KMDCalendarFocusDayItemsController::~KMDCalendarFocusDayItemsController()
{
    stopOberservingPreferenceChanges();
    cancelPendingReloads();
    auto &center = km::NotificationCenter::defaultCenter();
    for (km::NotificationCenter::Token token : std::as_const(m_weatherTokens))
        center.removeObserver(token);
    if (m_reloadingRoot)
        m_reloadingRoot->cancel();
    if (m_rootItem)
        m_rootItem->cancel();
    // The outline's model goes before the tree it shows.
    m_outlineView->setModel(nullptr);
}

// Runs fn at once when already on the main thread, so its effects are there on return; from
// another thread it is queued. The guarded pointer drops a queued call whose controller has been
// destroyed in the meantime.
void KMDCalendarFocusDayItemsController::onMain(std::function<void(KMDCalendarFocusDayItemsController *)> fn)
{
    QPointer<KMDCalendarFocusDayItemsController> self(this);
    auto run = [self, fn = std::move(fn)] {
        if (self)
            fn(self.data());
    };
    if (km::MainQueue::isCurrent())
        run();
    else
        km::MainQueue::async(std::move(run));
}

// ---- configuration ----

void KMDCalendarFocusDayItemsController::setNarrowView(bool narrow)
{
    if (narrow == m_narrowView)
        return;
    // Only indentation and painting change here. The root item takes the narrow flag when the next
    // reload builds it.
    m_narrowView = narrow;
    m_outlineView->setIndentation(narrow ? 6 : 8);
    m_outlineView->viewport()->update();
}

void KMDCalendarFocusDayItemsController::setSectionPreferencesKey(const QString &key)
{
    // A null and an empty QString compare equal, so nullness is compared as well: only a null key
    // means that no section key is set.
    if (key == m_sectionPreferencesKey && key.isNull() == m_sectionPreferencesKey.isNull())
        return;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The first call starts observing the fixed preferences too; later calls only exchange the
    // observer of the section key.
    if (m_registeredForPrefChanges) {
        if (m_sectionKeyObserver)
            defaults->removeObserver(*m_sectionKeyObserver);
        m_sectionKeyObserver.reset();
    } else {
        beginObservingPreferenceChanges();
    }
    m_sectionPreferencesKey = key;
    if (!key.isNull()) {
        m_sectionKeyObserver = defaults->addObserver(key, this, [this](const QString &, const QVariant &, const QVariant &) {
            onMain([](KMDCalendarFocusDayItemsController *self) { self->preferenceChanged(); });
        });
    }
}

void KMDCalendarFocusDayItemsController::setFilterController(std::shared_ptr<KMDCalendarFilterController> controller)
{
    // Kept in two forms: each new root item receives the controller itself, the base class a
    // function made from it. Null clears both.
    m_focusFilter = std::move(controller);
    KMDBaseCalendarViewController::setFilterController(viewFilterOf(m_focusFilter));
}

void KMDCalendarFocusDayItemsController::setOutlineBackgroundColor(const QColor &color)
{
    QPalette palette = m_outlineView->palette();
    palette.setColor(QPalette::Base, color);
    m_outlineView->setPalette(palette);
    // With a fully transparent colour the viewport must stop filling itself, or whatever lies
    // behind the list would stay covered.
    m_outlineView->viewport()->setAutoFillBackground(color.alpha() > 0);
}

// ---- day and reloads ----

std::optional<km::Date> KMDCalendarFocusDayItemsController::shownDate() const
{
    if (!m_rootItem)
        return std::nullopt;
    return m_rootItem->date();
}

// While another day loads there is no root item, so the loading day answers; the base's date
// serves only before anything was loaded.
km::Date KMDCalendarFocusDayItemsController::firstDateInView() const
{
    if (m_rootItem)
        return m_rootItem->date();
    if (m_loadingDate)
        return *m_loadingDate;
    return KMDBaseCalendarViewController::firstDateInView();
}

void KMDCalendarFocusDayItemsController::jumpToDate(km::Date date)
{
    if (const std::optional<km::Date> shown = shownDate(); shown && sameDay(*shown, date))
        return;
    // The flag marks a jump: the progress bar shows, and if this day is already being loaded no
    // second pass is asked for.
    _reloadDataWithDateShowIndicator(date, true);
    didJumpToDate(date);
}

void KMDCalendarFocusDayItemsController::calendarDataChanged()
{
    reloadAllDataWhenConvenient();
}

void KMDCalendarFocusDayItemsController::reloadAllData()
{
    _reloadDataWithDateShowIndicator(shownDate(), false);
}

void KMDCalendarFocusDayItemsController::reloadAllDataWhenConvenient()
{
    // A reload replaces the rows that an open summary, editor or inline edit belongs to, so the
    // wish is only noted here; popoverDidClose looks at the flag.
    if (isSummaryPopoverShowing() || isEditorShowing() || isInlineEditing()) {
        m_isReloadDelayed = true;
        return;
    }
    // This reload also covers any request that was put off earlier.
    m_isReloadDelayed = false;
    _reloadDataWithDateShowIndicator(shownDate(), false);
}

QStringList KMDCalendarFocusDayItemsController::classesOfInterestForCalendarChanges() const
{
    // Smart groups supply sections of this list, so a change to one must reload it like a changed
    // event or task.
    return KMDBaseCalendarViewController::classesOfInterestForCalendarChanges() << QStringLiteral("KMSmartGroup");
}

void KMDCalendarFocusDayItemsController::_reloadDataWithDateShowIndicator(std::optional<km::Date> date, bool showIndicator)
{
    // Nothing shown, loading or waiting: there is nothing to coalesce with.
    const bool first = !m_rootItem && !m_reloadingRoot && !m_loadingDate && m_pendingReloads.isEmpty();
    // The very first load starts without delay; later requests wait kReloadDelay, so that a burst
    // of changes ends in one reload.
    _reloadDataWithDateShowIndicatorDelay(date, showIndicator, first ? 0.0 : kReloadDelay);
}

bool KMDCalendarFocusDayItemsController::hasPendingReload() const
{
    // Tokens that have run or been cancelled can stay in the list until the next clean-up, so a
    // list with entries does not by itself mean that a reload is waiting.
    return std::any_of(m_pendingReloads.cbegin(), m_pendingReloads.cend(),
                       [](const km::CancellationToken &t) { return !t.isFinished() && !t.isCancelled(); });
}

void KMDCalendarFocusDayItemsController::cancelPendingReloads()
{
    for (const km::CancellationToken &token : std::as_const(m_pendingReloads))
        token.cancel();
    m_pendingReloads.clear();
}

// Replaces whatever reload is waiting by one new timer. Without a date nothing is scheduled,
// though a load in flight is marked to be followed by another.
void KMDCalendarFocusDayItemsController::_reloadDataWithDateShowIndicatorDelay(std::optional<km::Date> date,
                                                                              bool showIndicator, double delay)
{
    if (!date) {
        KM_LOG_INFO(QStringLiteral("_reloadDataWithDate - no date provided"));
        // Another day is loading: its query may have run before the change, so look again after it.
        if (m_loadingDate)
            m_reloadAfterLoad = true;
        return;
    }
    // The request joins the pending reload: it comes due when that one would have, if sooner.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    Clock::time_point due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(qMax(0.0, delay)));
    const bool pending = std::any_of(m_pendingReloads.cbegin(), m_pendingReloads.cend(),
                                     [](const km::CancellationToken &t) { return !t.isFinished() && !t.isCancelled(); });
    // Keeps a steady stream of requests from pushing the reload back forever. If one is due at 100
    // ms and a request at 60 ms asks for a 200 ms delay, the result is min(260, max(100, 60)) =
    // 100 ms. If the old one is overdue, at 120 ms say, max lifts it to now, so the delay below
    // cannot turn negative.
    if (pending)
        due = std::min(due, std::max(m_pendingReloadDue, now));
    cancelPendingReloads();
    m_pendingReloadDue = due;
    const QVariantMap info{{kDate, QVariant::fromValue(*date)}, {kShowIndicator, showIndicator}};
    QPointer<KMDCalendarFocusDayItemsController> self(this);
    m_pendingReloads << km::MainQueue::after(std::chrono::duration<double>(due - now).count(), [self, info] {
        if (self)
            self->_actualReloadWithDateAndIndicatorInfo(info);
    });
    // The title follows the request at once, ahead of the rows.
    setWindowTitle(_titleStringForDate(*date));
}

void KMDCalendarFocusDayItemsController::_actualReloadWithDateAndIndicatorInfo(const QVariantMap &info)
{
    m_pendingReloads.erase(std::remove_if(m_pendingReloads.begin(), m_pendingReloads.end(),
                                          [](const km::CancellationToken &t) { return t.isFinished() || t.isCancelled(); }),
                           m_pendingReloads.end());
    const km::Date date = info.value(kDate).value<km::Date>();
    const bool showIndicator = info.value(kShowIndicator).toBool();
    if (m_loadingDate && sameDay(*m_loadingDate, date)) {
        // The load in flight delivers, but its queries may have run before what asked for this
        // reload (a change or a setting; a jump to the same day needs nothing more).
        if (!showIndicator)
            m_reloadAfterLoad = true;
        return;
    }
    if (showIndicator) {
        m_activityIndicator->show();
        m_activityIndicator->raise();
    }
    // The text is set while the label is hidden; showNoItemsIfEmpty later only switches its
    // visibility.
    m_noItemsIndicator->setText(KMLocalizedString(QStringLiteral("No items on this date")));
    m_noItemsIndicator->hide();

    // The same day again is a refresh: the old rows stay on screen during the fetch, and their
    // state is saved to be put back. For another day the list is emptied at once.
    if (m_rootItem && sameDay(m_rootItem->date(), date)) {
        m_selectedIDs = QList<AlmanderID>();
        m_expandedIDs = QList<AlmanderID>();
        const QItemSelectionModel *selection = m_outlineView->selectionModel();
        // Every displayed row below the top level, top to bottom.
        for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = m_outlineView->indexBelow(index)) {
            // Top-level rows need no saving: applyExpansionAndSelection opens groups in any case
            // and passes over the weather.
            if (!index.parent().isValid())
                continue;
            const KMDFocusItem::Ptr item = m_model->focusItem(index);
            if (!item)
                continue;
            if (selection->isSelected(index)) {
                // The new tree consists of new item objects, so rows are remembered by identifier;
                // a row without one cannot be found again and is left out.
                if (const std::optional<AlmanderID> id = Model::almanderIDOfItem(*item))
                    m_selectedIDs->append(*id);
            }
            if (m_outlineView->isExpanded(index)) {
                if (const std::optional<AlmanderID> id = Model::taskRowIDOfItem(*item))
                    m_expandedIDs->append(*id);
            }
        }
        m_scrollBeforeReload = m_outlineView->verticalScrollBar()->value();
    } else {
        m_selectedIDs = QList<AlmanderID>();
        // No list, as opposed to an empty one, tells applyExpansionAndSelection that this is not a
        // refresh.
        m_expandedIDs.reset();
        m_scrollBeforeReload.reset();
        m_rootItem.reset();
        m_model->setRootItem(nullptr);
    }

    // Once a new root is on its way, whatever the two older trees are still fetching is of no more
    // use.
    if (m_reloadingRoot)
        m_reloadingRoot->cancel();
    if (m_rootItem)
        m_rootItem->cancel();
    m_loadingDate = date;
    // Requests noted up to now are covered, because the queries for this root have not started
    // yet.
    m_reloadAfterLoad = false;

    const QString key = m_sectionPreferencesKey;
    FocusPreferencesViewController::ValidateIncludedSmartFiltersForSyncKey(key);
    auto root = std::make_shared<KMDFocusRootItem>(date, key);
    // Set before the fetch starts: rootItemDidComplete turns away any other root, so a completion
    // that came at once would otherwise be lost.
    m_reloadingRoot = root;
    root->setOverrideGroupSettings(m_overrideGroupSettings);
    root->setFilterController(m_focusFilter);
    root->setReferenceDate(date);
    root->setShowEmptyEventsSection(m_narrowView);
    root->setSectionOrder(FocusPreferencesViewController::PreferredSortOrderForKey(key));
    root->setPastApppointmentStyle(m_pastApppointmentStyle);

    const IFocusWeather *weather = km::store::ServiceSlot<IFocusWeather>::registered();
    IFocusWeatherReports *reports = km::store::ServiceSlot<IFocusWeatherReports>::registered();
    // The day loads now without waiting for a stale report. When a fresh one arrives, the day
    // shown at that moment is reloaded, which need not be the day loading here.
    if (weather && reports && weather->usable() && !weather->isReportFresh()) {
        QPointer<KMDCalendarFocusDayItemsController> self(this);
        reports->fetchReport(
            [self] {
                if (self)
                    self->_reloadDataWithDateShowIndicator(self->shownDate(), false);
            },
            [] { KM_LOG_ERROR(QStringLiteral("Weather would not load")); });
    }

    // The completion holds the root weakly; a strong reference could let the root keep itself
    // alive through its own callback.
    std::weak_ptr<KMDFocusRootItem> weakRoot = root;
    QPointer<KMDCalendarFocusDayItemsController> self(this);
    root->fetchSubItemsWithCompletion([self, weakRoot](const std::optional<KMDFocusItem::Items> &,
                                                       const KMDFocusItem::Items &, bool) {
        const std::shared_ptr<KMDFocusRootItem> fetched = weakRoot.lock();
        if (self && fetched)
            self->rootItemDidComplete(fetched);
    });
}

void KMDCalendarFocusDayItemsController::rootItemDidComplete(const std::shared_ptr<KMDFocusRootItem> &root)
{
    // Drops late answers: a root replaced by a newer reload, and a repeated completion of the
    // accepted one, since both members are cleared below.
    if (root != m_reloadingRoot || !m_loadingDate || !sameDay(*m_loadingDate, root->date()))
        return;
    m_activityIndicator->hide();
    m_loadingDate.reset();
    m_rootItem = root;
    m_model->setRootItem(root);
    showNoItemsIfEmpty();
    // Has to run before the resets below. It reads the saved identifiers, and it takes a set
    // m_reloadingRoot without saved expansion as a newly loaded day, whose task rows stay closed.
    applyExpansionAndSelection();

    m_selectedIDs.reset();
    m_expandedIDs.reset();
    // The layout comes first because the scroll bar clamps a value to its current range, which
    // still belongs to the old rows until then.
    m_outlineView->doItemsLayout();
    // A newly loaded day has no saved position and starts at the top.
    m_outlineView->verticalScrollBar()->setValue(m_scrollBeforeReload.value_or(0));
    m_scrollBeforeReload.reset();
    m_reloadingRoot.reset();
    // Posted once the tree, selection and scroll position are in place and the loading state is
    // cleared, so observers find the day settled.
    km::NotificationCenter::defaultCenter().post(kDidShowDayNotification, this);
    // The fetch's rows and scratch are gone once this turn of the loop ends; their pages go back.
    km::MainQueue::async([] { km::releaseFreeHeapMemory(); });

    // Something changed during the fetch, so the same day is loaded once more. The root is set by
    // now, which makes this a refresh that keeps selection and scroll position.
    if (m_reloadAfterLoad) {
        m_reloadAfterLoad = false;
        _reloadDataWithDateShowIndicator(shownDate(), false);
    }
}

void KMDCalendarFocusDayItemsController::showNoItemsIfEmpty()
{
    // Counts top-level rows only. A lone weather row still counts as an empty day, while weather
    // plus one group makes 2 and hides the label.
    const int count = m_model->rowCount();
    const bool onlyWeather = count == 1 && m_model->kindOfIndex(m_model->index(0, 0)) == Kind::Weather;
    m_noItemsIndicator->setVisible(count == 0 || onlyWeather);
}

void KMDCalendarFocusDayItemsController::applyExpansionAndSelection()
{
    // Groups always open; task rows open again only on a refresh that found them open.
    QItemSelection selected;
    // A std::function because the lambda calls itself for each row's children; a lambda held in
    // auto could not name itself.
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        const int count = m_model->rowCount(parent);
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            const KMDFocusItem::Ptr item = m_model->focusItem(index);
            if (!item)
                continue;
            const Kind kind = m_model->kindOfIndex(index);
            if (kind == Kind::Weather)
                continue;
            if (kind == Kind::Group) {
                m_outlineView->expand(index);
            } else if (m_model->hasChildren(index)) {
                const std::optional<AlmanderID> taskID = Model::taskRowIDOfItem(*item);
                // On a refresh that saved only task A, A opens and its sibling B stays closed.
                // Without a saved list the rows stay closed while a load is being finished and
                // open otherwise.
                const bool wanted = m_expandedIDs ? (taskID && m_expandedIDs->contains(*taskID)) : !m_reloadingRoot;
                if (wanted)
                    m_outlineView->expand(index);
            }
            if (kind != Kind::Group && m_selectedIDs) {
                if (const std::optional<AlmanderID> id = Model::almanderIDOfItem(*item); id && m_selectedIDs->contains(*id))
                    selected.select(index, index);
            }
            // Descends into closed rows as well, so that a saved row further down is still found.
            visit(index);
        }
    };
    visit(QModelIndex());
    // One call for the collected rows replaces the old selection as a whole; if none of the saved
    // rows came back, it leaves nothing selected.
    if (QItemSelectionModel *selection = m_outlineView->selectionModel())
        selection->select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString KMDCalendarFocusDayItemsController::_titleStringForDate(km::Date date)
{
    QString title = KMDateFormatterCacheController::sharedController()->formatterForType(1)->stringFromDate(date);
    // With the setting on, a day in week 7 gets " (7)" after its date.
    if (KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMShowISOWeekNumbers")))
        title += QStringLiteral(" (%1)").arg(::isoWeekOfYear(date.seconds()));
    return title;
}

void KMDCalendarFocusDayItemsController::_refreshWeather()
{
    const IFocusWeather *weather = km::store::ServiceSlot<IFocusWeather>::registered();
    // A weather row, if there is one, is looked for in first place. This test matters when the
    // report is no longer usable: the row still on screen then needs a reload too.
    const bool weatherShown = m_rootItem && !m_rootItem->items().isEmpty() &&
                              dynamic_cast<const KMDWeatherFocusItem *>(m_rootItem->items().first().get());
    if ((weather && weather->usable()) || weatherShown)
        reloadAllDataWhenConvenient();
}

bool KMDCalendarFocusDayItemsController::isInlineEditing() const
{
    if (m_outlineView->isEditing())
        return true;
    // Catches text fields placed inside the viewport that the outline does not count as its own
    // editing. Focus on the viewport itself is not editing, since isAncestorOf is false for the
    // widget itself.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !m_outlineView->viewport()->isAncestorOf(focus))
        return false;
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus);
}

KMDFocusItem::Ptr KMDCalendarFocusDayItemsController::focusItemWithOutlineItem(const KMDFocusItem::Ptr &item) const
{
    // A null item stands for the top of the outline, which is the root item; the result is null
    // only when no day is shown.
    return item ? item : KMDFocusItem::Ptr(m_rootItem);
}

// ---- settings ----

void KMDCalendarFocusDayItemsController::readSettings()
{
    const KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    m_eventColorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorDisplay"));
    m_taskColorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorTaskDisplay"));
    m_noteColorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorNoteDisplay"));
    m_pastApppointmentStyle = defaults->integerForKey(QStringLiteral("KMPastDueStyle"));
    m_fadeFutureTasks = defaults->boolForKey(QStringLiteral("KMTasksFadedIfStartDateIsFuture"));
    m_taskMode = defaults->integerForKey(QStringLiteral("KMTaskMode2"));
}

void KMDCalendarFocusDayItemsController::preferenceChanged()
{
    // Read first, because both the repaint and the next root item use the cached values. The
    // repaint restyles the present rows at once, ahead of the delayed reload.
    readSettings();
    m_outlineView->viewport()->update();
    _reloadDataWithDateShowIndicator(shownDate(), false);
}

void KMDCalendarFocusDayItemsController::beginObservingPreferenceChanges()
{
    // A second set of observers would run preferenceChanged twice for one change, and assigning
    // the flag here lets setSectionPreferencesKey see that observing has begun.
    if (m_registeredForPrefChanges)
        return;
    m_registeredForPrefChanges = true;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    for (const QString &key : kObservedPreferenceKeys) {
        m_prefObservers << defaults->addObserver(key, this, [this](const QString &, const QVariant &, const QVariant &) {
            // The work goes through onMain because it touches widgets, whatever thread delivers
            // the change.
            onMain([](KMDCalendarFocusDayItemsController *self) { self->preferenceChanged(); });
        });
    }
}

void KMDCalendarFocusDayItemsController::stopOberservingPreferenceChanges()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    if (m_sectionKeyObserver)
        defaults->removeObserver(*m_sectionKeyObserver);
    m_sectionKeyObserver.reset();
    for (KMSharedUserDefaultsController::ObserverToken token : std::as_const(m_prefObservers))
        defaults->removeObserver(token);
    m_prefObservers.clear();
    // With the flag cleared, a later setSectionPreferencesKey starts the whole observation again.
    m_registeredForPrefChanges = false;
}

// ---- cells and rows ----

QString KMDCalendarFocusDayItemsController::identifierForWeatherCell() const
{
    return m_narrowView ? QStringLiteral("weatherCellNarrow") : QStringLiteral("weatherCell");
}

// Chooses the renderer prototype that measures a row. The result is empty for kinds without a cell
// here and for a weather row that carries no object.
QString KMDCalendarFocusDayItemsController::cellIdentifierForIndex(const QModelIndex &index) const
{
    switch (m_model->kindOfIndex(index)) {
    case Kind::Event:
        return identifierForEventRowCell();
    case Kind::Task:
        return identifierForTaskRowCell();
    case Kind::Note:
        return identifierForNoteRowCell();
    case Kind::Weather: {
        const KMDFocusItem::Ptr item = m_model->focusItem(index);
        return item && item->representedObject().has_value() ? identifierForWeatherCell() : QString();
    }
    default:
        return {};
    }
}

FocusRowStyle KMDCalendarFocusDayItemsController::rowStyleForKind(Kind kind) const
{
    // Fields a kind does not use keep their defaults, and selected and emphasized are left to the
    // caller, as they depend on the row rather than its kind.
    FocusRowStyle style;
    style.narrow = m_narrowView;
    switch (kind) {
    case Kind::Event:
        style.colorStyle = m_eventColorStyle;
        style.pastApppointmentStyle = m_pastApppointmentStyle;
        break;
    case Kind::Task:
        style.colorStyle = m_taskColorStyle;
        style.fadeIfStartDateIsFuture = m_fadeFutureTasks;
        style.taskMode = m_taskMode;
        break;
    case Kind::Note:
        style.colorStyle = m_noteColorStyle;
        break;
    default:
        break;
    }
    return style;
}

// Groups, attendees and the wide weather row have fixed heights; the others are measured by the
// renderer that also paints them, at the width their cell will get.
int KMDCalendarFocusDayItemsController::outlineViewHeightOfRowByItem(const QModelIndex &index) const
{
    const Kind kind = m_model->kindOfIndex(index);
    switch (kind) {
    case Kind::Group:
        return int(KMDFocusDayItemGroupRow::rowHeight());
    case Kind::Attendee:
        return kAttendeeRowHeight;
    case Kind::Weather:
        if (!m_narrowView)
            return kWideWeatherRowHeight;
        return KMDFocusRowRenderers::prototype(identifierForWeatherCell())
            .measure(*m_model->focusItem(index), m_outlineView->width(), true);
    case Kind::Event:
    case Kind::Task:
    case Kind::Note: {
        // The viewport's width (a shown scroll bar narrows every cell) less one indentation per
        // level below the top, as the tree indents the cell: a subtask's is a level deeper.
        int depth = 0;
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        // With an indentation of 8 and a viewport 300 wide, an event directly in a group (depth 1)
        // is measured at 292 and a subtask below a task there (depth 2) at 284. Another width than
        // the painted one would give wrong line breaks and so a wrong height.
        const int width = m_outlineView->viewport()->width() - depth * m_outlineView->indentation();
        return KMDFocusRowRenderers::prototype(cellIdentifierForIndex(index))
            .measure(*m_model->focusItem(index), width, m_narrowView);
    }
    case Kind::Other:
        break;
    }
    return int(KMDFocusDayItemGroupRow::rowHeight());
}

void KMDCalendarFocusDayItemsController::outlineViewDidAddGroupRow(KMDFocusDayItemGroupRow &row, const KMDFocusItem::Ptr &item)
{
    // The built-in sections' titles are table keys ("Events", "Due today"); a smart group's title is the user's.
    const bool builtIn = item->key().startsWith(QLatin1String("KMTodayShow"));
    // The lookup comes before toUpper, since an upper-cased title would no longer match its table
    // key.
    row.setLabelText((builtIn ? KMLocalizedString(item->title()) : item->title()).toUpper());
    if (!item->icon().isEmpty())
        row.setImage(QImage(QStringLiteral(":/images/%1.png").arg(item->icon())));
    if (m_narrowView && item->filterController() && item->key() == kShowEventsKey) {
        // The row's collapse button is turned into the filter button: always visible, with the
        // same text in both states, and with an action that opens the filter instead of folding
        // the group.
        row.setShowCollapseAlways(true);
        row.setCanBeCollapsed(true);
        const QString filter = KMLocalizedString(QStringLiteral("Filter >"));
        row.setCollapseShowText(filter);
        row.setCollapseHideText(filter);
        // Held weakly so that the row does not keep an item of a replaced tree alive; once the
        // item is gone, the button does nothing.
        std::weak_ptr<KMDFocusItem> weakItem = item;
        row.setCollapseActionTarget(
            [this, weakItem](KMDFocusDayItemGroupRow *) {
                if (const KMDFocusItem::Ptr group = weakItem.lock())
                    presentFilter(group);
            },
            this);
    }
    // Comes last, when label, image and button are all known.
    row.layout();
}

std::optional<QColor> KMDCalendarFocusDayItemsController::rowViewBackgroundForItem(const QModelIndex &index) const
{
    const Kind kind = m_model->kindOfIndex(index);
    if (kind != Kind::Event && kind != Kind::Task && kind != Kind::Note)
        return std::nullopt;
    // Only colour style 2 fills the whole row; with another style the row keeps the outline's own
    // base colour.
    if (rowStyleForKind(kind).colorStyle != 2)
        return std::nullopt;
    const KMDFocusItem::Ptr item = m_model->focusItem(index);
    if (const std::optional<QColor> color = item ? Model::titleColorOfItem(*item) : std::nullopt)
        return color;
    // An item without a title colour of its own gets the window colour, still in place of the
    // list's base.
    return m_outlineView->palette().color(QPalette::Window);
}

void KMDCalendarFocusDayItemsController::drawRowView(QPainter &painter, const QRect &row, const QModelIndex &index,
                                                     bool selected) const
{
    // Group rows get neither background, separator nor selection from here.
    if (m_model->kindOfIndex(index) == Kind::Group)
        return;
    MainViewListRowView view;
    view.setDrawSeparator(!m_narrowView);
    view.setEmphasized(m_outlineView->hasFocus());
    // A copy, so the row's colour does not leak into the outline's own palette and thereby into
    // other rows.
    QPalette palette = m_outlineView->palette();
    if (const std::optional<QColor> background = rowViewBackgroundForItem(index))
        palette.setColor(QPalette::Base, *background);
    view.drawBackground(painter, row, palette);
    // Drawn after the background, which would otherwise cover it.
    if (selected)
        view.drawSelection(painter, row);
}

std::shared_ptr<QMenu> KMDCalendarFocusDayItemsController::outlineViewContextualMenuForItems(BXOutlineView *,
                                                                                            const QModelIndexList &items)
{
    KMDFocusItem::Items focusItems;
    for (const QModelIndex &index : items) {
        if (KMDFocusItem::Ptr item = m_model->focusItem(index))
            focusItems << item;
    }
    // Without a provider the controller builds the menu itself and needs the pointer's place in
    // viewport coordinates, because the call carries no position.
    if (!m_contextMenuProvider)
        return contextualMenuForItems(focusItems, m_outlineView->viewport()->mapFromGlobal(QCursor::pos()));
    return m_contextMenuProvider(this, focusItems);
}

bool KMDCalendarFocusDayItemsController::outlineViewIsGroupItem(BXOutlineView *, const QModelIndex &item) const
{
    return m_model->kindOfIndex(item) == Kind::Group;
}

namespace {

// The sheet of a Today view's filter: shows a view it does not own and hands it back.
class FilterSheet : public QDialog {
public:
    FilterSheet(QWidget *view, QWidget *parent) : QDialog(parent), m_view(view) {}
    // Must hand the view back here: the base destructor deletes child widgets, and the view
    // belongs to the filter.
    ~FilterSheet() override { releaseView(); }
    void releaseView()
    {
        // The owner may have deleted the view, or another window may have taken it over since; in
        // both cases the sheet leaves it alone. That also makes a second call harmless.
        if (m_view && m_view->parentWidget() == this) {
            m_view->hide();
            m_view->setParent(nullptr);
        }
    }

private:
    QPointer<QWidget> m_view;
};

} // namespace

void KMDCalendarFocusDayItemsController::presentFilter(const KMDFocusItem::Ptr &groupItem)
{
    // Only a filter that is an ITodayViewFilter can have a view to show. A missing group, another
    // kind of controller or a null view all end in the return below.
    auto *filter = groupItem ? dynamic_cast<ITodayViewFilter *>(groupItem->filterController().get()) : nullptr;
    QWidget *view = filter ? filter->filterView() : nullptr;
    if (!view)
        return;
    if (m_filterShowsAsPopover) {
        // The popover is made on first use and kept; its content is set again each time because
        // the group may bring another filter.
        if (!m_filterPopover)
            m_filterPopover = new Popover(this);
        m_filterPopover->setContentViewController(view);
        m_filterPopover->showRelativeToRectOfViewPreferredEdge(rect(), this, 2);
        return;
    }
    // A window-modal sheet; the filter goes back to its owner when the sheet closes or goes away.
    auto *sheet = new FilterSheet(view, window());
    sheet->setObjectName(QStringLiteral("FilterSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    // Adding the view to the sheet's layout makes the sheet its parent, the state that releaseView
    // tests for and undoes.
    layout->addWidget(view);
    auto *done = new QPushButton(KMLocalizedString(QStringLiteral("Done")), sheet);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignRight);
    // Gives the view back as soon as the dialog finishes, without waiting for the sheet's
    // deletion, so the filter can be presented again.
    connect(sheet, &QDialog::finished, sheet, [sheet] { sheet->releaseView(); });
    // releaseView hides the view explicitly, and such a widget does not reappear with its parent,
    // so it must be shown by hand.
    view->show();
    sheet->open();
}

// ---- lifecycle ----

void KMDCalendarFocusDayItemsController::viewDidLoad()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    readSettings();
    m_outlineView->setAutoScroll(true);
    // Setting the default key also starts the observation of all preferences; a key set earlier
    // would already have done so.
    if (m_sectionPreferencesKey.isNull())
        setSectionPreferencesKey(kDefaultSectionsKey);
}

void KMDCalendarFocusDayItemsController::viewWillAppear(bool animated)
{
    KMDBaseCalendarViewController::viewWillAppear(animated);
    // Appearing twice without disappearing in between must not add a second observer, or each
    // report would refresh the list twice.
    if (m_weatherTokens.isEmpty()) {
        QPointer<KMDCalendarFocusDayItemsController> self(this);
        m_weatherTokens << km::NotificationCenter::defaultCenter().observe(
            QStringLiteral("WeatherReadyForViewingNotification"), nullptr, this, [this](const km::Notification &) {
                onMain([](KMDCalendarFocusDayItemsController *c) { c->_refreshWeather(); });
            });
    }
    // Paired with stopRefreshTimer in viewDidDisappear, so that the refresh timer is tied to the
    // list being on screen.
    if (IFocusWeatherReports *reports = km::store::ServiceSlot<IFocusWeatherReports>::registered())
        reports->startRefreshTimer();
}

void KMDCalendarFocusDayItemsController::viewDidDisappear(bool animated)
{
    KMDBaseCalendarViewController::viewDidDisappear(animated);
    auto &center = km::NotificationCenter::defaultCenter();
    for (km::NotificationCenter::Token token : std::as_const(m_weatherTokens))
        center.removeObserver(token);
    // Emptying the list lets the next viewWillAppear observe again. Preference observers are not
    // touched here and stay until the destructor.
    m_weatherTokens.clear();
    if (IFocusWeatherReports *reports = km::store::ServiceSlot<IFocusWeatherReports>::registered())
        reports->stopRefreshTimer();
}

void KMDCalendarFocusDayItemsController::popoverDidClose(Popover *popover)
{
    m_rowBeingEdited = false;
    KMDBaseCalendarViewController::popoverDidClose(popover);
    if (m_isReloadDelayed) {
        // Cleared before the call, because calendarDataChanged sets the flag again if another
        // editor or summary is still open.
        m_isReloadDelayed = false;
        calendarDataChanged();
    }
}
