/*
 * Keeps a mini month grid, a focus list and a month title on the same day, and turns typed text
 * into events or tasks. The grid's displayed date is the shared state: navigation moves the grid
 * and the list, then calls updateMonthTitle, which reads that date back and also refreshes the
 * heat map. Quick entry runs from controlTextDidChange through doParse, whose stored text and task
 * flag doSave uses later, to endNLP. The heat map comes from a background fetch with one tracked
 * ID, cancelled when it is replaced, switched off or torn down. The day-change observer lives from
 * viewWillAppear to viewDidDisappear.
 */
#include "focus/KMMenuItemTodayViewController.h"

#include "foundation/PlatformNotices.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDMonthContainerView.h"
#include "focus/MiniMonthGridView.h"
#include "focus/TodayAppearanceHooks.h"
#include "focus/TodayViewFilterState.h"
#include "focus/TodayViewParts.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSDateExtensions.h"
#include "intermediary/BXEvent.h"
#include "link/KMDistributedController.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr unsigned kMonthTitleFormatterType = 23; // "MMMM yyyy"
// Length in days of the range fetched for the heat map. It starts at the grid's firstTimeInMonth
// and so runs past the end of the longest month.
constexpr int kSixWeeks = 42;
// Events with this busy status are left out of the heat map counts.
constexpr qint64 kFreeBusyStatus = 1;

// awakeFromNib passes the whole text to KMLocalizedString as the string to look up, so a change of
// wording here also changes what is looked up.
QString quickEntryHelpText()
{
    return QStringLiteral(
        "some event (at/on) <start_date_time> (for) <duration> \u2026 also with optional location\n\n"
        "some event (at/on) <start_time> every <timeframe / day of week>\n\n"
        "<start_date_time> some event\n\n"
        "<start_date_time> some event at <location> (for)\n\n"
        "Specify the calendar to put the event on (use the label calendar:, or cal:, or /:). You can type in "
        "just the first letters of the calendar and it will be matched\n\n"
        "Specify tags for the event (use the label tags:, or tag:)");
}

KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

QToolButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Each step needs the one before: awakeFromNib lays out the widgets that buildView made and
// creates m_focus, which viewDidLoad then uses. viewDidLoad is virtual, but a call from a
// constructor reaches this class's version, not an override in a subclass.
KMMenuItemTodayViewController::KMMenuItemTodayViewController(QWidget *parent) : TLViewController(parent)
{
    m_appearanceHooks = new TodayAppearanceHooks(this);
    buildView();
    awakeFromNib();
    viewDidLoad();
}

// Runs before the members and the child widgets go, so the mini month, the focus list and the
// notification token still exist while the fetch and the observer are dropped.
KMMenuItemTodayViewController::~KMMenuItemTodayViewController()
{
    // The hooks must not see the hide events of the widget being torn down.
    delete m_appearanceHooks;
    cancelHeatMapFetch();
    stopObservingDayChange();
}

// The parts a nib would hold: month area (header, mini month, quick entry, summary) and its menu.
void KMMenuItemTodayViewController::buildView()
{
    setObjectName(QStringLiteral("KMMenuItemTodayViewController"));
    m_monthViewContainer = new KMDMonthContainerView(this);
    m_monthViewContainer->setObjectName(QStringLiteral("monthViewContainer"));
    m_monthLayout = new QVBoxLayout(m_monthViewContainer);
    m_monthLayout->setContentsMargins(8, 0, 8, 6);
    m_monthLayout->setSpacing(4);
    m_monthLabelTopLayout = new QSpacerItem(0, int(kMonthLabelTop), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The spacer is the first item of the column, so its height is the gap above the header.
    // setMonthLabelTop resizes it to slide the whole month area down and back.
    m_monthLayout->addSpacerItem(m_monthLabelTopLayout);

    auto *header = new QHBoxLayout;
    auto *prev = makeButton(QStringLiteral("prevMonthButton"), QStringLiteral("\u2039"), m_monthViewContainer);
    auto *next = makeButton(QStringLiteral("nextMonthButton"), QStringLiteral("\u203A"), m_monthViewContainer);
    auto *today = makeButton(QStringLiteral("todayButton"), KMLocalizedString(QStringLiteral("Today")), m_monthViewContainer);
    m_helpButton = makeButton(QStringLiteral("helpButton"), QStringLiteral("?"), m_monthViewContainer);
    auto *open = makeButton(QStringLiteral("openAlmanderButton"), QStringLiteral("\u2197"), m_monthViewContainer);
    m_monthLabel = new QLabel(m_monthViewContainer);
    m_monthLabel->setObjectName(QStringLiteral("monthLabel"));
    QFont bold = m_monthLabel->font();
    bold.setBold(true);
    m_monthLabel->setFont(bold);
    header->addWidget(prev);
    header->addWidget(m_monthLabel, 1);
    header->addWidget(next);
    header->addWidget(today);
    header->addWidget(m_helpButton);
    header->addWidget(open);
    m_monthLayout->addLayout(header);
    connect(prev, &QToolButton::clicked, this, &KMMenuItemTodayViewController::prevMonth);
    connect(next, &QToolButton::clicked, this, &KMMenuItemTodayViewController::nextMonth);
    connect(today, &QToolButton::clicked, this, &KMMenuItemTodayViewController::gotoToday);
    connect(m_helpButton, &QToolButton::clicked, this, &KMMenuItemTodayViewController::showHelp);
    connect(open, &QToolButton::clicked, this, &KMMenuItemTodayViewController::openAlmander);

    const TodayViewParts &parts = TodayViewParts::shared();
    // The factory is optional and may return null; both cases fall back to MiniMonthGridView, so
    // m_miniMonth is set from here on and the other methods use it unchecked.
    m_miniMonth = parts.makeMiniMonth ? parts.makeMiniMonth(m_monthViewContainer) : nullptr;
    if (!m_miniMonth)
        m_miniMonth = std::make_unique<MiniMonthGridView>(m_monthViewContainer);
    // A factory is free to ignore the parent it was given, so the parent is set here in either
    // case.
    m_miniMonth->widget()->setParent(m_monthViewContainer);
    m_monthLayout->addWidget(m_miniMonth->widget());

    m_nlpTextField = new QLineEdit(m_monthViewContainer);
    m_nlpTextField->setObjectName(QStringLiteral("nlpTextField"));
    m_nlpTextField->setPlaceholderText(KMLocalizedString(QStringLiteral("Quick Entry")));
    m_monthLayout->addWidget(m_nlpTextField);
    // textChanged also fires when code changes the text, unlike textEdited. That is why endNLP and
    // reset block the field's signals before they clear it.
    connect(m_nlpTextField, &QLineEdit::textChanged, this, &KMMenuItemTodayViewController::controlTextDidChange);
    connect(m_nlpTextField, &QLineEdit::returnPressed, this, &KMMenuItemTodayViewController::saveNLP);

    m_resultsTextField = new QLabel(m_monthViewContainer);
    m_resultsTextField->setObjectName(QStringLiteral("resultsTextField"));
    m_resultsTextField->setTextFormat(Qt::RichText);
    m_resultsTextField->setWordWrap(true);
    // The effect supplies the opacity that beginNLP and endNLP animate. The label owns it once it
    // is set, so m_resultsOpacity is a borrowed pointer.
    m_resultsOpacity = new QGraphicsOpacityEffect(m_resultsTextField);
    m_resultsTextField->setGraphicsEffect(m_resultsOpacity);
    m_monthLayout->addWidget(m_resultsTextField);

    // Without a parser and item makers quick entry cannot work: the field and its help stay hidden.
    if (!parts.hasQuickEntry()) {
        m_nlpTextField->hide();
        m_helpButton->hide();
    } else if (!parts.makeQuickEntryHelp) {
        m_helpButton->hide();
    }

    m_contextMenuMonth = new QMenu(this);
    m_contextMenuMonth->setObjectName(QStringLiteral("contextMenuMonth"));
    QAction *heatMap = m_contextMenuMonth->addAction(KMLocalizedString(QStringLiteral("Show Event Heat Map")));
    // The tag is how menuNeedsUpdate finds this action again; other actions added to the menu need
    // a different number to stay unchecked.
    heatMap->setData(kHeatMapMenuTag);
    heatMap->setCheckable(true);
    connect(heatMap, &QAction::triggered, this, &KMMenuItemTodayViewController::showEventHeatmapOptionClicked);
    // The check mark is refreshed from the stored setting just before each showing of the menu.
    connect(m_contextMenuMonth, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_contextMenuMonth); });
    m_monthViewContainer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_monthViewContainer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_contextMenuMonth->popup(m_monthViewContainer->mapToGlobal(at)); });
    m_miniMonth->widget()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_miniMonth->widget(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        m_contextMenuMonth->popup(m_miniMonth->widget()->mapToGlobal(at));
    });
}

// Wires the parts together after buildView: the optional filter, the focus list, the grid's editor
// delegate and the outer layout, then the resting state of quick entry.
void KMMenuItemTodayViewController::awakeFromNib()
{
    setWindowTitle(KMLocalizedString(QStringLiteral("Today")));

    const TodayViewParts &parts = TodayViewParts::shared();
    if (parts.makeViewFilter)
        m_filterController = parts.makeViewFilter();

    m_focus = new KMDCalendarFocusDayItemsController(this);
    m_focus->setObjectName(QStringLiteral("focusDayItemsController"));
    m_focus->setSectionPreferencesKey(QStringLiteral("KMTodaySidebarViewSections"));
    m_focus->setOutlineBackgroundColor(Qt::transparent);
    m_focus->setNarrowView(true);
    if (m_filterController) {
        m_filterController->setUsesModalInterface(true);
        m_filterController->setShowsEventFilter(true);
        // The focus list receives a shared pointer to the same filter object this controller
        // keeps, so the filter can live on after either holder lets go.
        m_focus->setFilterController(std::static_pointer_cast<KMDCalendarFilterController>(m_filterController));
        // The filter holds these callbacks and may outlive the focus list, so they take a guarded
        // pointer and do nothing once the list is gone.
        QPointer<KMDCalendarFocusDayItemsController> focus(m_focus);
        m_filterController->setFilterDelegate({[focus] {
                                                   if (focus)
                                                       focus->eventFilterChanged();
                                               },
                                               [focus] {
                                                   if (focus)
                                                       focus->taskFilterChanged();
                                               }});
    }

    // The grid's day menu opens editors through the focus list; the grid then takes its own right
    // clicks, and the heat-map menu stays on the month area around it.
    if (m_miniMonth->setEditorDelegate(m_focus))
        m_miniMonth->widget()->setContextMenuPolicy(Qt::DefaultContextMenu);

    // The focus list spans the full width from the bottom of the month area to the bottom.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_monthViewContainer);
    layout->addWidget(m_focus, 1);

    m_miniMonth->clearLayerBackground();
    // Remembers the resting gap, 6.0 at this point, before any animation changes it. endNLP and
    // reset return to this value.
    m_monthLayoutConstant = monthLabelTop();
    // The summary starts both transparent and hidden: transparent so that the first beginNLP has
    // something to fade in from, hidden so that the empty label takes no room in the layout.
    m_resultsOpacity->setOpacity(0.0);
    m_resultsTextField->hide();
    m_nlpTextField->setToolTip(KMLocalizedString(quickEntryHelpText()));
}

void KMMenuItemTodayViewController::viewDidLoad()
{
    m_focus->jumpToToday();
    m_miniMonth->setDisplayedDate(km::Date::now());
    m_miniMonth->setFirstTimeInMonth(beginningOfMonthInTimeZone(cachedDefaultTimeZone(), km::Date::now().seconds()));
    // Set last, so none of the calls above can reach miniMonthChanged through the grid's action.
    m_miniMonth->setAction([this] { miniMonthChanged(); });
    // Also starts the first heat map fetch when the setting is on, so a fetch can already be
    // running when the constructor returns.
    updateMonthTitle();
}

// Each appearance goes back to today, so a day chosen before the view was hidden is not kept; the
// filter state is, through restoreState here and saveState in viewWillDisappear.
void KMMenuItemTodayViewController::viewWillAppear(bool animated)
{
    m_focus->viewWillAppear(animated);
    restoreState();
    updateDisplayToToday();
    if (QWidget *w = window(); w && w->isVisible())
        w->activateWindow();
    // A token of 0 means not observing. The check keeps a second viewWillAppear without a
    // viewDidDisappear between them from registering twice and losing the first token.
    if (!m_dayToken) {
        QPointer<KMMenuItemTodayViewController> self(this);
        m_dayToken = km::NotificationCenter::defaultCenter().observe(
            km::PlatformNotices::kDayChanged, nullptr, [self](const km::Notification &) {
                // May arrive on any thread.
                km::MainQueue::async([self] {
                    // Checked after the hop to the main thread, because the controller may be
                    // destroyed while the block waits in the queue.
                    if (self)
                        self->calendarDayChangedNotification();
                });
            });
    }
}

void KMMenuItemTodayViewController::viewDidAppear(bool animated)
{
    m_focus->viewDidAppear(animated);
    if (QWidget *outline = m_focus->outlineView()) {
        outline->updateGeometry();
        outline->update();
    }
    if (QWidget *w = window(); w && w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
    // The field is hidden when quick entry has no parser or item makers, and then it must not take
    // the keyboard focus.
    if (m_nlpTextField->isVisible())
        m_nlpTextField->setFocus(Qt::OtherFocusReason);
}

void KMMenuItemTodayViewController::viewWillDisappear(bool animated)
{
    m_focus->viewWillDisappear(animated);
    saveState();
}

void KMMenuItemTodayViewController::viewDidDisappear(bool animated)
{
    // A day change missed while hidden does no harm to the display: the next viewWillAppear moves
    // to today and observes again.
    stopObservingDayChange();
    m_focus->viewDidDisappear(animated);
}

// Resetting the token lets this run twice in a row, as it does when the destructor follows
// viewDidDisappear.
void KMMenuItemTodayViewController::stopObservingDayChange()
{
    if (m_dayToken)
        km::NotificationCenter::defaultCenter().removeObserver(m_dayToken);
    m_dayToken = 0;
}

// ---- chosen day ----

void KMMenuItemTodayViewController::updateDisplayToToday()
{
    // One reading of the clock serves both grid calls, so the month and the displayed day cannot
    // fall on different sides of midnight.
    const km::Date now = km::Date::now();
    m_focus->jumpToToday();
    m_miniMonth->setFirstTimeInMonth(beginningOfMonthInTimeZone(cachedDefaultTimeZone(), now.seconds()));
    m_miniMonth->setDisplayedDate(now);
    // The week number setting is read here and not in gotoToday, so a change to it shows at the
    // next appearance or day change.
    m_miniMonth->setShowISOWeekNumbers(defaults()->boolForKey(QStringLiteral("KMShowISOWeekNumbers")));
    updateMonthTitle();
}

void KMMenuItemTodayViewController::gotoToday()
{
    const km::Date now = km::Date::now();
    m_focus->jumpToToday();
    m_miniMonth->setFirstTimeInMonth(beginningOfMonthInTimeZone(cachedDefaultTimeZone(), now.seconds()));
    m_miniMonth->setDisplayedDate(now);
    updateMonthTitle();
}

// Called by the grid when the user picks a day. The picked day is the parser's preferred date, so
// text being typed is parsed again to bring its summary and m_parsedText in line with the new day.
void KMMenuItemTodayViewController::miniMonthChanged()
{
    if (m_isInNLP)
        doParse();
    m_focus->jumpToDate(m_miniMonth->displayedDate());
    updateMonthTitle();
}

// Moves to the new day even if the user had picked another one.
void KMMenuItemTodayViewController::calendarDayChangedNotification()
{
    updateDisplayToToday();
}

void KMMenuItemTodayViewController::_changeMonthBy(int months)
{
    // The first row of the grid can start up to six days before the 1st. If it starts on 26
    // February for March, seven days on is 4 March; if it starts on the 1st itself, the result is
    // the 8th. A date this early in the month also exists in each other month, so the month step
    // has no day to cut short.
    const km::TimeZone zone = cachedDefaultTimeZone();
    // A day inside the month the grid shows.
    const double inside = timeByAddingDaysInTimeZone(7, zone, m_miniMonth->firstTimeInView());
    const km::Calendar calendar(zone);
    // If the calendar cannot compute the step, the view stays in the month it shows. Otherwise the
    // displayed day becomes the 1st of the new month: from 20 March, one step forward shows 1
    // April.
    const km::Date moved = km::Date(calendar.dateByAddingUnit(km::CalendarUnitMonth, months, inside).value_or(inside));
    const km::Date first = km::beginningOfMonth(moved);
    m_miniMonth->setFirstTimeInMonth(first.seconds());
    m_miniMonth->setDisplayedDate(first);
    m_focus->jumpToDate(first);
    updateMonthTitle();
}

// Call this after the grid has both its new month and its new displayed date: the title reads the
// displayed date, while the heat map reads the start of the month.
void KMMenuItemTodayViewController::updateMonthTitle()
{
    const auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(kMonthTitleFormatterType);
    m_monthLabel->setText(formatter->stringFromDate(m_miniMonth->displayedDate()));
    generateHeatMap();
}

// ---- actions ----

void KMMenuItemTodayViewController::showHelp()
{
    const TodayViewParts &parts = TodayViewParts::shared();
    if (!parts.makeQuickEntryHelp)
        return;
    QWidget *help = parts.makeQuickEntryHelp();
    if (!help)
        return;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("quickEntryHelp"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    // Adding the widget to the layout makes the sheet its parent, so it is deleted with the sheet
    // on closing. The factory must therefore hand over a new widget each time.
    layout->addWidget(help);
    // open() returns at once; the sheet blocks only its parent window.
    sheet->open();
}

void KMMenuItemTodayViewController::openAlmander()
{
    if (auto *link = KMDistributedController::sharedInstance())
        link->launchOppositeApp();
}

void KMMenuItemTodayViewController::menuNeedsUpdate(QMenu *menu)
{
    if (menu != m_contextMenuMonth)
        return;
    // The stored setting decides, not the action's own check state, which Qt flips by itself on
    // each click.
    const bool on = defaults()->boolForKey(kShowHeatMapKey);
    for (QAction *action : menu->actions())
        if (action->data().toInt() == kHeatMapMenuTag)
            action->setChecked(on);
}

void KMMenuItemTodayViewController::showEventHeatmapOptionClicked()
{
    // Inverts the stored setting and ignores the action's check state, so the two cannot drift
    // apart.
    const bool on = !defaults()->boolForKey(kShowHeatMapKey);
    defaults()->setBoolForKey(on, kShowHeatMapKey);
    if (on) {
        generateHeatMap();
    } else {
        // The fetch is cancelled before the map is cleared, so that a late result does not colour
        // the grid again. applyHeatMap checks the setting as a second guard.
        cancelHeatMapFetch();
        m_miniMonth->setHeatMapDictionaryWithMaxCount(std::nullopt, 0);
    }
}

// ---- heat map ----

void KMMenuItemTodayViewController::generateHeatMap()
{
    // The rest reads widgets and m_heatMapFetchID without a lock, so a call from another thread is
    // queued to the main one and returns at once.
    if (QThread::currentThread() != qApp->thread()) {
        QPointer<KMMenuItemTodayViewController> self(this);
        km::MainQueue::async([self] {
            if (self)
                self->generateHeatMap();
        });
        return;
    }
    // Returns without clearing a map already shown; showEventHeatmapOptionClicked does that when
    // the setting is turned off.
    if (!defaults()->boolForKey(kShowHeatMapKey))
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    // Only one fetch is tracked. Without this, the result for a month already left could arrive
    // last and replace the newer one.
    cancelHeatMapFetch();
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double start = m_miniMonth->firstTimeInMonth();
    // The end is exclusive. From 1 March, 42 days lead to the start of 12 April, so 11 April is
    // the last day covered.
    const double end = timeByAddingDaysInTimeZone(kSixWeeks, zone, start);
    // System events of the range are cached in a temporary store; it must outlive the start of the fetch.
    const auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
    if (temporary)
        temporary->setAutomaticallyInvalidateStore(false);
    const KMFetchRequest request = m_focus->eventFetchRequestForViewWithStartTimeEndTime(start, end);
    QPointer<KMMenuItemTodayViewController> self(this);
    // The range is captured with the request, so the events are sorted into days of the range they
    // were fetched for even if the grid has moved since.
    m_heatMapFetchID = KMCalCalendarStoreBXFetching::fetchBXEventsAndOccurrencesInBackgroundWithFetchRequestFinishUsingBlock(
        store, request, [self, start, end](const km::store::BXObjectList &events) {
            if (self)
                self->applyHeatMap(events, start, end);
        });
    // Ends the hold taken above, now that the fetch has started. The early returns all come before
    // the store is made, so the two calls stay paired.
    if (temporary)
        temporary->invalidateStoreReference();
}

void KMMenuItemTodayViewController::applyHeatMap(const km::store::BXObjectList &events, double rangeStart, double rangeEnd)
{
    m_heatMapFetchID.clear();
    // The setting may have been switched off while the fetch ran.
    if (!defaults()->boolForKey(kShowHeatMapKey))
        return;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const qint64 firstDay = dayNumberInTimeZone(zone, rangeStart);
    // rangeEnd is the start of the first day after the range, so one is taken off to get the last
    // day inside it.
    const qint64 lastDay = dayNumberInTimeZone(zone, rangeEnd) - 1;
    m_miniMonth->setHeatMapDictionaryWithMaxCount(heatMapDictionaryForEvents(events, zone, firstDay, lastDay),
                                                  kHeatMapMaxCount);
}

void KMMenuItemTodayViewController::cancelHeatMapFetch()
{
    if (m_heatMapFetchID.isEmpty())
        return;
    if (KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore())
        KMCalCalendarStoreBXFetching::cancelBXFetchRequest(store, m_heatMapFetchID);
    // Cleared even when no store exists to cancel with, so isFetchingHeatMap turns false in either
    // case.
    m_heatMapFetchID.clear();
}

// Adds one to each day an event touches, cut to the given range: with firstDay 100 and lastDay
// 141, an event on days 98 to 102 counts on 100, 101 and 102. Objects that are not BXEvents are
// skipped, and days without events get no entry.
IMiniMonthView::HeatMap KMMenuItemTodayViewController::heatMapDictionaryForEvents(const km::store::BXObjectList &events,
                                                                                  const km::TimeZone &zone,
                                                                                  qint64 firstDay, qint64 lastDay)
{
    // Borrowed pointers; the objects stay owned by the events list, which outlives this call.
    QList<const BXEvent *> sorted;
    sorted.reserve(events.size());
    for (const auto &object : events)
        if (const auto *event = dynamic_cast<const BXEvent *>(object.get()))
            sorted << event;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BXEvent *a, const BXEvent *b) {
        return a->compareStartTimeWithBXEvent(*b) < 0;
    });
    IMiniMonthView::HeatMap counts;
    counts.reserve(31);
    for (const BXEvent *event : std::as_const(sorted)) {
        if (event->busyStatus() == kFreeBusyStatus)
            continue;
        const double start = event->startTime();
        const double end = event->endTime();
        // An event with no real start cannot be placed on a day.
        if (start == km::Date::kDistantFuture)
            continue;
        const qint64 startDay = dayNumberInTimeZone(zone, start);
        // An event with no real end counts on its start day alone. Otherwise, Monday 22:00 to
        // Wednesday 00:00 first gives Wednesday, which the midnight step takes back to Tuesday, so
        // Monday and Tuesday count. An event that starts and ends at the same midnight keeps its
        // day, because that step needs an end after the start.
        qint64 endDay = end == km::Date::kDistantFuture ? startDay : dayNumberInTimeZone(zone, end);
        // An end exactly at midnight is the end of the day before: its last instant lies there.
        if (end > start && end != km::Date::kDistantFuture && beginningOfDayInTimeZone(zone, end) == end)
            endDay = std::max(startDay, endDay - 1);
        // Days outside the grid are not shown; bounding them also bounds the loop.
        for (qint64 day = std::max(startDay, firstDay); day <= std::min(endDay, lastDay); ++day)
            ++counts[day];
    }
    return counts;
}

// ---- quick entry ----

void KMMenuItemTodayViewController::controlTextDidChange()
{
    // From three characters on, each change is parsed. One or two characters change nothing, so
    // cutting "abc" to "ab" leaves the last summary in place. An empty field ends quick entry.
    const qsizetype length = m_nlpTextField->text().size();
    if (length > 2)
        doParse();
    else if (length == 0)
        endNLP();
}

// Parses the field and shows the summary. The parsed text and the task flag stay in members,
// because doSave uses them without parsing again.
void KMMenuItemTodayViewController::doParse()
{
    const QString text = m_nlpTextField->text();
    QString summary;
    if (!text.isEmpty()) {
        const TodayViewParts &parts = TodayViewParts::shared();
        // The parser is made on first use and then kept. Its handler can capture this directly,
        // because the controller owns the parser.
        if (!m_nlpGenerator && parts.makeNLPGenerator) {
            m_nlpGenerator = parts.makeNLPGenerator();
            // Conflicting events found in the background show at the next summary of the text.
            if (m_nlpGenerator)
                m_nlpGenerator->setReparseHandler([this](const QString &) {
                    // A background result may come after the entry has ended or been cut short;
                    // parsing then would bring the summary back.
                    if (m_isInNLP && m_nlpTextField->text().size() > 2)
                        doParse();
                });
        }
        // Leaves before beginNLP, so without a parser the view never enters quick entry.
        if (!m_nlpGenerator)
            return;
        m_nlpGenerator->setPreferredDate(m_miniMonth->displayedDate());
        bool isTask = false;
        m_parsedText = m_nlpGenerator->processNLPIsTask(text, &isTask);
        m_isTask = isTask;
        summary = m_isTask ? m_nlpGenerator->attributedStringForTaskNLPString(m_parsedText)
                           : m_nlpGenerator->attributedStringForEventNLPString(m_parsedText);
    }
    m_resultsTextField->setText(summary);
    beginNLP();
}

// doParse calls this for each parse; the flag keeps the animations from starting over at each
// keystroke.
void KMMenuItemTodayViewController::beginNLP()
{
    if (m_isInNLP)
        return;
    m_isInNLP = true;
    m_resultsTextField->show();
    // No start value is set, so the fade begins at the current opacity, wherever an earlier fade
    // left it.
    auto *fade = new QPropertyAnimation(m_resultsOpacity, "opacity", this);
    fade->setDuration(kAnimationMs);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Animates the Qt property of this controller, so setMonthLabelTop runs at each step and takes
    // the gap from 6 to 25 in 200 ms.
    auto *move = new QPropertyAnimation(this, "monthLabelTop", this);
    move->setDuration(kAnimationMs);
    move->setEndValue(kQuickEntryMonthLabelTop);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// Return saves only text long enough to have been parsed by controlTextDidChange. With "ab" the
// entry is just dropped.
void KMMenuItemTodayViewController::saveNLP()
{
    if (m_nlpTextField->text().size() > 2)
        doSave();
    endNLP();
}

void KMMenuItemTodayViewController::doSave()
{
    const TodayViewParts &parts = TodayViewParts::shared();
    bool made = false;
    // A task is made from the text alone, while an event also receives the grid's displayed day. A
    // missing factory counts as nothing made, and the store is then not saved.
    if (m_isTask)
        made = parts.taskFromNLPString && parts.taskFromNLPString(m_parsedText);
    else
        made = parts.eventFromNLPString && parts.eventFromNLPString(m_parsedText, m_miniMonth->displayedDate());
    if (made) {
        if (KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore()) {
            const km::Error error = store->saveChanges();
            // A failed save is only logged; the entry ends and the field is cleared as after a
            // successful one.
            if (error)
                KM_LOG_ERROR(QStringLiteral("[KMMenuItemTodayViewController doSave] the quick entry item was not saved: %1")
                                 .arg(error.localizedDescription()));
        }
    }
    endNLP();
}

// Fades the summary out and returns the gap to its resting size together. The label is hidden only
// when both are done, so it keeps its place in the layout during the animation.
void KMMenuItemTodayViewController::endNLP()
{
    m_resultsTextField->clear();
    auto *group = new QParallelAnimationGroup(this);
    auto *fade = new QPropertyAnimation(m_resultsOpacity, "opacity", group);
    fade->setDuration(kAnimationMs);
    fade->setEndValue(0.0);
    group->addAnimation(fade);
    auto *move = new QPropertyAnimation(this, "monthLabelTop", group);
    move->setDuration(kAnimationMs);
    move->setEndValue(m_monthLayoutConstant);
    group->addAnimation(move);
    QPointer<QLabel> results(m_resultsTextField);
    QPointer<KMMenuItemTodayViewController> self(this);
    connect(group, &QAbstractAnimation::finished, this, [results, self] {
        // A quick entry begun while the fade ran keeps its summary.
        if (results && self && !self->m_isInNLP)
            results->hide();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    m_isInNLP = false;
    // Without the blocker, clearing the text would emit textChanged, and controlTextDidChange
    // would see length 0 and call endNLP again, starting a second animation group.
    QSignalBlocker block(m_nlpTextField);
    m_nlpTextField->clear();
}

// Reaches the end state of endNLP at once, with no animation. The signals are blocked for the same
// reason as there.
void KMMenuItemTodayViewController::reset()
{
    m_resultsTextField->clear();
    m_resultsOpacity->setOpacity(0.0);
    m_resultsTextField->hide();
    setMonthLabelTop(m_monthLayoutConstant);
    m_isInNLP = false;
    QSignalBlocker block(m_nlpTextField);
    m_nlpTextField->clear();
}

double KMMenuItemTodayViewController::monthLabelTop() const
{
    return m_monthLabelTop;
}

void KMMenuItemTodayViewController::setMonthLabelTop(double top)
{
    // The exact value is kept while the spacer gets whole pixels, so 15.5 is stored and 16 is laid
    // out. An animation that starts midway then continues from the exact value.
    m_monthLabelTop = top;
    m_monthLabelTopLayout->changeSize(0, qRound(top), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer does not tell its layout about a new size, so the layout must be invalidated for
    // the change to show.
    m_monthLayout->invalidate();
}

double KMMenuItemTodayViewController::resultsAlpha() const
{
    return m_resultsOpacity->opacity();
}

// ---- view state ----

void KMMenuItemTodayViewController::restoreState()
{
    // The filter pointer is null when no filter factory was supplied. saveState must use the same
    // key, or the saved state is not found here.
    TodayViewFilterState::restore(m_filterController.get(), kStateKey);
}

void KMMenuItemTodayViewController::saveState()
{
    TodayViewFilterState::save(m_filterController.get(), kStateKey);
}
