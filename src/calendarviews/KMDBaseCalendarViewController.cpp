/*
 * Turns store, system-calendar and clock notices into virtual hooks on the main thread, builds
 * fetch requests for a time window, and runs the single popover that holds either an item editor
 * or a summary. A store change is stamped when posted, then filtered by class on main and handed
 * to the insert, update and delete hooks, with a general hook queued after them. Opening an item
 * outside the visible range stores its id, jumps, and finishes once the jump is reported.
 * Replacing an open popover works the same way: the new request waits in a handler that runs after
 * the old one has closed.
 */
#include "calendarviews/KMDBaseCalendarViewController.h"

#include "foundation/PlatformNotices.h"
#include "app/TLNavigationController.h"
#include "eventkit/EventKitController.h"
#include "intermediary/BXDateUtilities.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
// Seconds in a plain 24-hour day. It only widens fetch windows, so a day of 23 or 25 hours at a
// clock change does no harm; steps between calendar days go through bx_dateByAddingDays instead.
constexpr double kDay = 86400;
}

KMDBaseCalendarViewController::KMDBaseCalendarViewController(QWidget *parent)
    : TLViewController(parent), m_firstDateInView(km::Date::now())
{
    auto &center = km::NotificationCenter::defaultCenter();
    // Store changes are classified on the posting thread; everything else hops to main.
    m_tokens << center.observe(KMCalendarStoreChangedNotification, KMCalCalendarStore::defaultCalendarStore(),
                               [this](const km::Notification &n) { _internalCalendarDataChangedNotification(n); });
    // Read once here: the two system-calendar observers below stay tied to the controller
    // registered at this moment.
    const void *eventKit = EventKitController::registeredController();
    m_tokens << center.observe(DatabaseRefreshedNotification, nullptr, this,
                               [this](const km::Notification &) { scheduleOnMain(&KMDBaseCalendarViewController::reloadAllData); });
    m_tokens << center.observe(KMEventKitRefreshNotification, eventKit, this,
                               [this](const km::Notification &) { scheduleOnMain(&KMDBaseCalendarViewController::reloadAllData); });
    m_tokens << center.observe(KMEventKitUpdateNotification, eventKit, this, [this](const km::Notification &) {
        scheduleOnMain(&KMDBaseCalendarViewController::reloadAllDataWhenConvenient);
    });
    m_tokens << center.observe(km::PlatformNotices::kDayChanged, nullptr, this,
                               [this](const km::Notification &) { calendarDayChanged(); });
    // The day hook runs directly and the reload is queued, so a subclass can settle its idea of
    // today before it loads again.
    m_tokens << center.observe(DateTimeTimeZoneChanged, nullptr, this, [this](const km::Notification &) {
        calendarDayChanged();
        scheduleOnMain(&KMDBaseCalendarViewController::reloadAllData);
    });
}

// The observer callbacks capture the raw controller pointer, so each token has to be removed
// before the object is gone.
KMDBaseCalendarViewController::~KMDBaseCalendarViewController()
{
    for (auto token : std::as_const(m_tokens))
        km::NotificationCenter::defaultCenter().removeObserver(token);
}

// The hook is a pointer to a virtual method, so the subclass's override is the one that runs.
// Calls are not merged: two requests in one event give two runs. A controller destroyed in between
// drops its pending calls, because it is the timer's context.
void KMDBaseCalendarViewController::scheduleOnMain(void (KMDBaseCalendarViewController::*hook)())
{
    // A zero-delay call: it runs after the current event has finished.
    QTimer::singleShot(0, this, [this, hook] { (this->*hook)(); });
}

// Names are compared exactly, not by inheritance, which is why the EK entities stand beside their
// plain counterparts. An override has to list each sub-entity it wants to hear about.
QStringList KMDBaseCalendarViewController::classesOfInterestForCalendarChanges() const
{
    return {QStringLiteral("KMCalEvent"),       QStringLiteral("KMCalTask"),
            QStringLiteral("KMCalEventException"), QStringLiteral("KMCalEventOccurrence"),
            QStringLiteral("KMCalCalendar"),    QStringLiteral("KMCalEventEK"),
            QStringLiteral("KMCalCalendarEK"),  QStringLiteral("KMCalNote"),
            QStringLiteral("KMTag")};
}

void KMDBaseCalendarViewController::_internalCalendarDataChangedNotification(const km::Notification &n)
{
    // Taken before the hop to main, so the hooks receive the time of the change and not the time
    // main got round to it.
    const km::Date timestamp = km::Date::now();
    // The classes of interest are the view's (virtual, main-thread) state, so the change is
    // classified on main; the posting thread never waits for main.
    QPointer<KMDBaseCalendarViewController> self(this);
    km::MainQueue::async([self, n, timestamp] {
        if (!self)
            return;
        // A change without any class of interest ends here: no cache expansion, no hooks, no
        // queued calendarDataChanged.
        if (KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(
                &n, self->classesOfInterestForCalendarChanges())
                .isEmpty())
            return;
        self->expandRecurrenceCacheForNotification(n);
        // The three sets below are read from the map returned here, while the cache expansion
        // above works on the notification itself.
        const QVariantMap info = KMCalCalendarStoreChangeReading::userInfoTreatingRootEventsWithExceptionsAsDeleted(n);
        // Deleted members arrive as ids and the others as objects, so the two lists are unpacked
        // by different types. A key missing from the map gives an empty list.
        auto membersOf = [&info](const QString &key) {
            QVariantList out;
            if (key == KMDeletedObjectIDsKey) {
                for (const AlmanderID &id : info.value(key).value<QList<AlmanderID>>())
                    out << QVariant::fromValue(id);
            } else {
                for (const auto &o : info.value(key).value<km::ostore::ObjectList>())
                    out << QVariant::fromValue(o);
            }
            return out;
        };
        const QVariantList inserted = self->setOfInterestingObjectsFromCalendarChangeNotificationSet(membersOf(NSInsertedObjectsKey));
        const QVariantList updated = self->setOfInterestingObjectsFromCalendarChangeNotificationSet(membersOf(NSUpdatedObjectsKey));
        const QVariantList deleted = self->setOfInterestingObjectsFromCalendarChangeNotificationSet(membersOf(KMDeletedObjectIDsKey));
        // Hooks run in the order insert, update, delete, each only with a non-empty list.
        if (!inserted.isEmpty())
            self->calendarDidInsertItemsTimestamp(inserted, timestamp);
        if (!updated.isEmpty())
            self->calendarDidUpdateItemsTimestamp(updated, timestamp);
        if (!deleted.isEmpty())
            self->calendarDidDeleteItemsTimestamp(deleted, timestamp);
        // Queued even when all three filtered lists came out empty, and it runs after the hooks
        // above have returned.
        self->scheduleOnMain(&KMDBaseCalendarViewController::calendarDataChanged);
    });
}

// Keeps the members whose entity name is in the classes of interest, in their given order. Ids and
// object references may be mixed in one list.
QVariantList
KMDBaseCalendarViewController::setOfInterestingObjectsFromCalendarChangeNotificationSet(const QVariantList &members) const
{
    const QStringList interest = classesOfInterestForCalendarChanges();
    QVariantList out;
    out.reserve(members.size());
    for (const QVariant &m : members) {
        QString type;
        // The exact type check keeps a value that merely converts to an id from being read as one.
        if (m.canConvert<AlmanderID>() && m.metaType() == QMetaType::fromType<AlmanderID>())
            type = m.value<AlmanderID>().objectType();
        else if (const auto o = m.value<km::ostore::ObjectRef<>>(); o && o->entity())
            type = o->entity()->name();
        // A null object or one without an entity leaves the name empty, so the default list drops
        // it.
        if (interest.contains(type))
            out << m;
    }
    return out;
}

void KMDBaseCalendarViewController::expandRecurrenceCacheForNotification(const km::Notification &n)
{
    // Works on a copy, so widening the range for the cache leaves the view's own range alone.
    BXCalendarDateRange range = viewDateRange().copy();
    // A range of up to 29 days is stretched to end 30 days after its start: a day view on 10 March
    // expands to 9 April. A longer range is kept as it is.
    if (range.numberOfDays() <= 29 && range.fromDate())
        range.setToDate(bx_dateByAddingDays(*range.fromDate(), 30));
    // A range open at either end is not expanded at all.
    if (!range.fromDate() || !range.toDate())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // Runs on main, where the default store's objects live; the store widens the cache on its
    // own background queue.
    KMCalCalendarStoreOccurrenceCache::CacheExpansionForNewEventsFromNotification(store, n, range.fromDate(),
                                                                                  range.toDate());
}

km::Date KMDBaseCalendarViewController::firstDateInView() const
{
    std::lock_guard lock(m_mutex);
    return m_firstDateInView;
}

// Only stores the date. A changed range is announced by the next _checkVisibleDateRange, for
// example on a resize or show.
void KMDBaseCalendarViewController::setFirstDateInView(km::Date date)
{
    std::lock_guard lock(m_mutex);
    m_firstDateInView = date;
}

// The base view counts as showing one day. viewDateRange, the range announcement and the decision
// whether an item can be opened in place all build on this, so a view with more days has to
// override it.
BXCalendarDateRange KMDBaseCalendarViewController::visibleDateRange() const
{
    const km::Date first = firstDateInView();
    return BXCalendarDateRange(first, first);
}

// Compares both ends with the range announced last. Nothing is remembered at first, so the first
// call always posts.
void KMDBaseCalendarViewController::_checkVisibleDateRange()
{
    const BXCalendarDateRange range = visibleDateRange();
    if (m_lastKnownVisibleDateRange && m_lastKnownVisibleDateRange->fromDate() == range.fromDate() &&
        m_lastKnownVisibleDateRange->toDate() == range.toDate())
        return;
    km::NotificationCenter::defaultCenter().post(CalendarViewVisibleDateRangeDidChange, this);
    m_lastKnownVisibleDateRange = range.copy();
}

// The base class handles the new size first, since an override of visibleDateRange may depend on
// it.
void KMDBaseCalendarViewController::resizeEvent(QResizeEvent *event)
{
    TLViewController::resizeEvent(event);
    _checkVisibleDateRange();
}

void KMDBaseCalendarViewController::showEvent(QShowEvent *event)
{
    TLViewController::showEvent(event);
    _checkVisibleDateRange();
}

void KMDBaseCalendarViewController::_internalOpenEditorForCalendarItemWithAlmanderID(const AlmanderID &)
{
    qDebug() << "_internalOpenEditorForCalendarItemWithAlmanderID";
}

void KMDBaseCalendarViewController::jumpToToday() { jumpToDate(km::Date::now()); }

// Second half of openCalendarItemWithAlmanderID. An override of jumpToDate has to lead here, or
// the remembered item is never opened.
void KMDBaseCalendarViewController::didJumpToDate(km::Date)
{
    if (!m_idToOpenAfterDataLoads)
        return;
    const AlmanderID id = *m_idToOpenAfterDataLoads;
    // Cleared before the item is opened, because that call may store an id again and a later reset
    // would wipe it.
    m_idToOpenAfterDataLoads.reset();
    openCalendarItemWithAlmanderID(id);
}

// Finds the day the item sits on, then opens the editor at once if that day is visible, or
// remembers the id and jumps there. didJumpToDate calls this again after the jump.
void KMDBaseCalendarViewController::openCalendarItemWithAlmanderID(const AlmanderID &identifier)
{
    std::optional<km::Date> date;
    // The block writes to a local variable that is read straight after the call, so this relies on
    // the block having run by then.
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), identifier, [&](km::ostore::ManagedObject *o, KMCalCalendarStore *) {
            if (auto *event = dynamic_cast<KMCalEvent *>(o)) {
                date = event->occurrenceDate();
            } else if (auto *task = dynamic_cast<KMCalTask *>(o); task && showTasksInCalendar()) {
                // A task sits on its due date. Without a real one, its start date counts only when
                // the style setting is not 0; the distant future stands for no date.
                const auto due = task->dueDate();
                if (due && !due->isDistantFuture())
                    date = due;
                else if (KMDefaultKeys::sharedGroupDefaults()->integerForKey(
                             QStringLiteral("KMTasksShowInCalendarStyle")) != 0)
                    date = task->startDate();
            }
        });
    // Leaves quietly when no day was found: an unknown id, an item that is neither event nor task,
    // or a task in a view that shows none.
    if (!date || date->isDistantFuture())
        return;
    if (visibleDateRange().containsDate(*date)) {
        _internalOpenEditorForCalendarItemWithAlmanderID(identifier);
        return;
    }
    // Stored before the jump, because the base jumpToDate reports back within the same call.
    m_idToOpenAfterDataLoads = identifier;
    jumpToDate(*date);
}

// Rebuilds the stored predicate but starts no reload; eventFilterChanged does both.
void KMDBaseCalendarViewController::setFilterController(ViewFilter filter)
{
    m_filter = std::move(filter);
    rebuildFilterPredicate();
}

void KMDBaseCalendarViewController::rebuildFilterPredicate()
{
    // The filter runs outside the lock, which is held only for the assignment, so a worker
    // building a request does not wait for it.
    const km::pred::Predicate p = m_filter ? m_filter(KMCalCalendarStore::defaultCalendarStore()) : km::pred::Predicate();
    std::lock_guard lock(m_mutex);
    m_filterPredicate = p;
}

void KMDBaseCalendarViewController::eventFilterChanged()
{
    // Done before the reload is queued, so requests made on workers by that reload already see the
    // new predicate.
    rebuildFilterPredicate();
    scheduleOnMain(&KMDBaseCalendarViewController::reloadAllData);
}

// Task requests carry no filter predicate, so there is nothing to rebuild here.
void KMDBaseCalendarViewController::taskFilterChanged() { scheduleOnMain(&KMDBaseCalendarViewController::reloadAllData); }

KMFetchRequest KMDBaseCalendarViewController::eventFetchRequestForViewWithStartTimeEndTime(double start, double end)
{
    return eventFetchRequestForViewWithStartTimeEndTimeExtendTimeUsingStore(start, end, true,
                                                                            KMCalCalendarStore::defaultCalendarStore());
}

KMFetchRequest KMDBaseCalendarViewController::eventFetchRequestForViewWithStartTimeEndTimeExtendTimeUsingStore(
    double start, double end, bool extendTime, KMCalCalendarStore *store)
{
    // Widens the window by a day on each side: 1,000,000 to 1,086,400 is fetched as 913,600 to
    // 1,172,800. Callers therefore receive events outside the window they asked for.
    const double extension = extendTime ? kDay : 0;
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(
        km::Date(start - extension), km::Date(end + extension));
    // The filter's predicate is built on main whenever the filter changes, so a worker never
    // waits for the main thread here.
    km::pred::Predicate filter;
    // On main the filter is evaluated afresh for the given store. A worker takes the stored
    // predicate, which was built for the default store, and the store argument plays no part
    // there.
    if (km::MainQueue::isCurrent() && m_filter)
        filter = m_filter(store);
    else {
        std::lock_guard lock(m_mutex);
        filter = m_filterPredicate;
    }
    if (!filter.isNull())
        request.setFilterPredicate(filter);
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
    return request;
}

// Takes the window as given, without the one-day margin that event and note requests add.
KMFetchRequest KMDBaseCalendarViewController::taskFetchRequestForViewWithStartTimeEndTime(double start, double end) const
{
    return KMCalCalendarStoreFetchRequests::taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(km::Date(start),
                                                                                                  km::Date(end));
}

KMFetchRequest KMDBaseCalendarViewController::noteFetchRequestForViewWithStartTimeEndTime(double start, double end) const
{
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::noteFetchRequestWithNotesPinnedOnDateBetweenAnd(
        km::Date(start - kDay), km::Date(end + kDay));
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
    return request;
}

// ---- the one popover ----

namespace {

// Shared by all controllers in the process. The static is created on first use, so registration
// does not depend on the order in which files are initialised; until then it is empty and no
// editor opens.
KMDBaseCalendarViewController::EditorFactory &editorFactory()
{
    static KMDBaseCalendarViewController::EditorFactory factory;
    return factory;
}

KMDBaseCalendarViewController::SummaryFactory &summaryFactory()
{
    static KMDBaseCalendarViewController::SummaryFactory factory;
    return factory;
}

// The name itself is compared first, so the base entities are recognised even without a loaded
// model. Sub-entities need the model; without one, or for a name it does not know, the answer is
// false.
bool isKindOf(const QString &entityName, const QString &base)
{
    if (entityName == base)
        return true;
    const auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    const auto *entity = coordinator && coordinator->model() ? coordinator->model()->entity(entityName) : nullptr;
    return entity && entity->isKindOf(base);
}

} // namespace

void KMDBaseCalendarViewController::setEditorFactory(EditorFactory factory) { editorFactory() = std::move(factory); }
bool KMDBaseCalendarViewController::hasEditorFactory() { return bool(editorFactory()); }

void KMDBaseCalendarViewController::setSummaryFactory(SummaryFactory factory)
{
    summaryFactory() = std::move(factory);
}

// Editor and summary share one popover, so the missing editor is what tells them apart. It is
// already false while dismissSummaryView closes the popover, as m_popover is empty by then.
bool KMDBaseCalendarViewController::isSummaryPopoverShowing() const
{
    return m_popover && !m_editor && m_summary && m_popover->isShown();
}

Popover *KMDBaseCalendarViewController::newPopover()
{
    // The old popover may be reporting its close right now: it goes later.
    if (m_popover)
        m_popover.release()->deleteLater();
    m_popover = std::make_unique<Popover>();
    // Set before anything is shown, since the show and close callbacks that drive the editor's
    // life arrive through the delegate.
    m_popover->setDelegate(this);
    m_popover->setBehavior(Popover::Semitransient);
    return m_popover.get();
}

void KMDBaseCalendarViewController::showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
    const QString &entityName, QWidget *view, const QRect &rect, int edge, km::Date referenceTime, bool useExactTime)
{
    if (m_editor || isSummaryPopoverShowing()) {
        // Asked again once the open popover has closed (stored first: a popover may close at once).
        QPointer<KMDBaseCalendarViewController> self(this);
        // The anchor view may be destroyed before the old popover has closed; the handler then
        // does nothing.
        QPointer<QWidget> anchor(view);
        m_editorClosedHandler = [self, entityName, anchor, rect, edge, referenceTime, useExactTime] {
            if (self && anchor)
                self->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
                    entityName, anchor, rect, edge, referenceTime, useExactTime);
        };
        // Each call returns early unless its own kind is open, so the pair covers both cases.
        _closeEditorsIfNeeded();
        dismissSummaryView();
        return;
    }
    Popover *popover = newPopover();
    const bool event = isKindOf(entityName, QStringLiteral("KMCalEvent"));
    const bool task = !event && isKindOf(entityName, QStringLiteral("KMCalTask"));
    if (!event && !task)
        return;
    std::unique_ptr<IItemEditor> editor = editorFactory() ? editorFactory()(entityName) : nullptr;
    if (!editor)
        return;
    m_editor = std::move(editor);
    popover->setContentViewController(m_editor->view());
    m_editor->setDelegate(this);
    if (event) {
        // The distant future means that no date was chosen, so the event starts from the first day
        // in view.
        if (referenceTime.isDistantFuture())
            referenceTime = firstDateInView();
        m_editor->setupEditorWithNewEventWithReferenceTimeUseExactTime(referenceTime, useExactTime);
    } else {
        // An exact time is passed on untouched. Otherwise the user's default rule works out the
        // date, counted from the chosen day or from now when none was chosen.
        if (!useExactTime) {
            const qint64 rule = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMTaskDefaultDates"));
            const double base = referenceTime.isDistantFuture() ? km::Date::now().seconds() : referenceTime.seconds();
            // If the rule gives no date, a click on 5 May still yields 5 May; with no day chosen
            // either, the distant future is passed on and the task has no date.
            const km::Date byRule(KMCalTask::DefaultTimeHandlerBaseTime(rule, base));
            // A day the user chose stays the due date where the rule gives none.
            if (!byRule.isDistantFuture() || referenceTime.isDistantFuture())
                referenceTime = byRule;
        }
        m_editor->setupEditorWithNewTaskWithReferenceTime(referenceTime);
    }
    // Shown last, once the editor is fully set up, because popoverDidShow turns to m_editor
    // straight away.
    popover->showRelativeToRectOfViewPreferredEdge(rect, view, edge);
}

void KMDBaseCalendarViewController::showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
    const AlmanderID &identifier, const QRect &rect, QWidget *view, int)
{
    // An open editor takes precedence: the summary request is dropped, not deferred.
    if (isEditorShowing())
        return;
    if (isSummaryPopoverShowing()) {
        m_popover->setAnimates(false);
        QPointer<KMDBaseCalendarViewController> self(this);
        QPointer<QWidget> anchor(view);
        // Runs from popoverDidClose, when the old summary has been released, so the repeated call
        // goes straight on to build the new one.
        m_editorClosedHandler = [self, identifier, rect, anchor] {
            if (self && anchor)
                self->showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(identifier, rect, anchor,
                                                                                      Popover::MaxXEdge);
        };
        dismissSummaryView();
        return;
    }
    // Built before any popover is made, so an item without a summary leaves the current state
    // untouched.
    std::unique_ptr<QWidget> content = summaryFactory() ? summaryFactory()(identifier) : nullptr;
    if (!content)
        return;
    m_summary = std::move(content);
    Popover *popover = newPopover();
    // The popover gets a plain pointer; m_summary keeps ownership until popoverDidClose.
    popover->setContentViewController(m_summary.get());
    // The summary always prefers the right-hand edge.
    popover->showRelativeToRectOfViewPreferredEdge(rect, view, Popover::MaxXEdge);
}

void KMDBaseCalendarViewController::showEditorInPopover(std::unique_ptr<IItemEditor> editor, const QRect &rect,
                                                       QWidget *view, int edge)
{
    // Checked before newPopover, so a null editor does not replace the current popover.
    if (!editor)
        return;
    Popover *popover = newPopover();
    m_editor = std::move(editor);
    popover->setContentViewController(m_editor->view());
    m_editor->setDelegate(this);
    popover->showRelativeToRectOfViewPreferredEdge(rect, view, edge);
}

void KMDBaseCalendarViewController::dismissSummaryView()
{
    if (!isSummaryPopoverShowing())
        return;
    // The popover object lives until its close has been reported.
    Popover *popover = m_popover.release();
    // m_popover is already empty here, so a closed handler that opens another popover does not
    // touch this one.
    popover->performClose(this);
    popover->deleteLater();
}

// Asks for a close, which popoverShouldClose can refuse. Callers must not assume that the editor
// is gone on return.
void KMDBaseCalendarViewController::_closeEditorsIfNeeded()
{
    if (m_editor && m_popover)
        m_popover->performClose(this);
}

// The argument is not used. With at least two pages on the navigation stack, the editor counts as
// a pushed page and is popped; otherwise the popover is closed.
void KMDBaseCalendarViewController::cancelEditor(IItemEditor *)
{
    if (TLNavigationController *nav = navigationController(); nav && nav->viewControllers().size() >= 2) {
        nav->popViewControllerAnimated(true);
        return;
    }
    if (m_popover)
        m_popover->close();
}

void KMDBaseCalendarViewController::cancelEditor(KMDCalendarItemEditorController *)
{
    // The cast picks the other overload; a bare nullptr would be ambiguous between the two.
    cancelEditor(static_cast<IItemEditor *>(nullptr));
}

void KMDBaseCalendarViewController::viewWillDisappear(bool animated)
{
    TLViewController::viewWillDisappear(animated);
    if (isEditorShowing())
        _closeEditorsIfNeeded();
}

void KMDBaseCalendarViewController::popoverDidShow(Popover *)
{
    if (m_editor)
        m_editor->allowFirstResponder();
}

// Decides whether the open editor lets go. Discarded changes close at once, a cancel the user
// takes back keeps it open, and in the remaining cases the result of saving decides. A popover
// without an editor may always close.
bool KMDBaseCalendarViewController::popoverShouldClose(Popover *)
{
    if (!m_editor)
        return true;
    // The discard question runs a modal loop: the popover may close meanwhile, and the editor
    // then stays alive until this call is done.
    IItemEditor *editor = m_editor.get();
    // A count, not a flag, since a second close request can arrive during the modal question.
    // While it is above 0, popoverDidClose parks the editor instead of destroying it, which also
    // keeps its address from being reused and the pointer comparison below reliable.
    ++m_editorCallDepth;
    const bool agreed = [&] {
        if (editor->discardChanges())
            return true;
        if (editor->userCanceledEditor() && !editor->confirmCancelChangesIfNecessary())
            return false;
        // Closed while asking: nothing is left to save.
        if (m_editor.get() != editor)
            return false;
        return editor->saveEditorChanges();
    }();
    // Only the outermost call frees parked editors: with two calls nested, the inner one brings
    // the count to 1 and leaves them for the outer.
    if (--m_editorCallDepth == 0)
        m_retiredEditors.clear();
    return agreed;
}

void KMDBaseCalendarViewController::popoverDidClose(Popover *popover)
{
    if (m_editor)
        m_editor->removeAllSubEditors();
    // Detached before the editor and summary are released below, so the popover is not left
    // pointing at a destroyed widget.
    popover->setContentViewController(nullptr);
    if (m_editorCallDepth > 0)
        m_retiredEditors.push_back(std::move(m_editor));
    m_editor.reset();
    m_summary.reset();
    if (m_editorClosedHandler) {
        // Cleared before it runs: the handler may store a new one.
        auto handler = std::move(m_editorClosedHandler);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly;
        // hasEditorClosedHandler would otherwise be unreliable.
        m_editorClosedHandler = nullptr;
        // Runs after the editor and summary are cleared, so a stored request to show something
        // finds nothing open and does not defer itself again.
        handler();
    }
    setFocus();
}
