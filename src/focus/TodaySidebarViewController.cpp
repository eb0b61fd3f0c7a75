/*
 * Builds the day chooser and the focus list, then keeps the list on the chosen day and its filter
 * in step with the stored one. The chooser, the day-changed notification and each appearance all
 * end in applyDayOfSegment(). A filter change goes to this sidebar's list, is posted to the other
 * sidebars and is saved. Receivers just set m_refilterOnDisplay, and their next viewWillAppear()
 * reloads the stored filter; construction sets the same flag, so the first appearance loads it
 * too.
 */
#include "focus/TodaySidebarViewController.h"

#include "foundation/PlatformNotices.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/TodayAppearanceHooks.h"
#include "focus/TodayViewFilterState.h"
#include "focus/TodayViewParts.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace {

constexpr int kTomorrowSegment = 1;

} // namespace

TodaySidebarViewController::TodaySidebarViewController(QWidget *parent) : TLViewController(parent)
{
    m_appearanceHooks = new TodayAppearanceHooks(this);
    awakeFromNib();
}

TodaySidebarViewController::~TodaySidebarViewController()
{
    // The hooks must not see the hide events of the widget being torn down.
    delete m_appearanceHooks;
    // The filter observer's handler captures this directly, so it has to be removed before the
    // object is gone.
    auto &center = km::NotificationCenter::defaultCenter();
    center.removeObserver(m_dayToken);
    center.removeObserver(m_filterToken);
}

void TodaySidebarViewController::awakeFromNib()
{
    setObjectName(QStringLiteral("TodaySidebarViewController"));
    setWindowTitle(KMLocalizedString(QStringLiteral("Today")));
    m_icon = QIcon::fromTheme(QStringLiteral("sidebar_today"));
    setWindowIcon(m_icon);
    setToolTip(KMLocalizedString(QStringLiteral("Show the Today Sidebar")));

    m_headerView = new QWidget(this);
    m_headerView->setObjectName(QStringLiteral("headerView"));
    m_headerView->setAutoFillBackground(false);
    m_headerView->resize(width(), kHeaderHeight);
    auto *header = new QHBoxLayout(m_headerView);
    header->setContentsMargins(6, 3, 6, 3);
    m_dayChooser = new QButtonGroup(this);
    m_dayChooser->setObjectName(QStringLiteral("dayChooserSegmentedControl"));
    m_dayChooser->setExclusive(true);
    const QStringList labels{KMLocalizedString(QStringLiteral("Today")), KMLocalizedString(QStringLiteral("Tomorrow"))};
    header->addStretch();
    for (int segment = 0; segment < labels.size(); ++segment) {
        auto *button = new QToolButton(m_headerView);
        button->setText(labels.at(segment));
        button->setCheckable(true);
        // The button's id is its position in labels, and applyDayOfSegment() compares it with
        // kTomorrowSegment; reordering the labels means changing that constant.
        m_dayChooser->addButton(button, segment);
        header->addWidget(button);
    }
    header->addStretch();
    // idClicked reports clicks and not setChecked(), so the initial check further down doesn't
    // come through here. A click on the segment already checked does, and brings the list back to
    // that day.
    connect(m_dayChooser, &QButtonGroup::idClicked, this, [this] { takeDayFromSegmentedControl(); });

    const TodayViewParts &parts = TodayViewParts::shared();
    // With no maker registered the pointer stays null; the sidebar then works without a filter,
    // and restoring and saving have no effect.
    if (parts.makeViewFilter)
        m_filterController = parts.makeViewFilter();

    m_focus = new KMDCalendarFocusDayItemsController(this);
    m_focus->setObjectName(QStringLiteral("focusDayItemsController"));
    m_focus->setNarrowView(true);
    m_focus->setSectionPreferencesKey(QStringLiteral("KMTodaySidebarViewSections"));
    m_focus->setOutlineBackgroundColor(Qt::transparent);
    m_focus->setFilterShowsAsPopover(true);
    if (m_filterController) {
        m_filterController->setShowsEventFilter(true);
        // The cast is not checked at run time: the registered maker has to return a
        // KMDCalendarFilterController.
        m_focus->setFilterController(std::static_pointer_cast<KMDCalendarFilterController>(m_filterController));
        // The filter is held through a shared pointer that is also handed to the list, so it may
        // outlive the sidebar; its callbacks therefore test a guarded pointer.
        QPointer<TodaySidebarViewController> self(this);
        m_filterController->setFilterDelegate({[self] {
                                                   if (self)
                                                       self->eventFilterChanged();
                                               },
                                               [self] {
                                                   if (self)
                                                       self->taskFilterChanged();
                                               }});
    }
    // Needs the header and the list to exist, as layoutSubviews() uses both without a null test.
    layoutSubviews();
    m_focus->jumpToToday();
    m_dayChooser->button(0)->setChecked(true);

    // The guard is tested inside the queued call, since the sidebar may be destroyed between the
    // notification and its turn on the main thread.
    QPointer<TodaySidebarViewController> self(this);
    m_dayToken = km::NotificationCenter::defaultCenter().observe(
        km::PlatformNotices::kDayChanged, nullptr, [self](const km::Notification &) {
            // May arrive on any thread.
            km::MainQueue::async([self] {
                if (self)
                    self->calendarDayChangedNotification();
            });
        });
    observeFilterChanges();
    m_refilterOnDisplay = true;
}

void TodaySidebarViewController::observeFilterChanges()
{
    m_filterToken = km::NotificationCenter::defaultCenter().observe(
        kFilterChangedNotification, nullptr, this, [this](const km::Notification &) { filterChangedNotificationHandler(); });
}

// The header sits on the origin edge at the view's width; the focus list fills the rest.
void TodaySidebarViewController::layoutSubviews()
{
    const int headerHeight = m_headerView->height();
    m_headerView->setGeometry(0, 0, width(), headerHeight);
    // A view shorter than the header gives the list height 0: with a height of 20 and a header of
    // 30, the difference of -10 is raised to 0.
    m_focus->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
}

void TodaySidebarViewController::resizeEvent(QResizeEvent *event)
{
    TLViewController::resizeEvent(event);
    layoutSubviews();
}

// The focus list is a child: its hooks follow the sidebar's.
void TodaySidebarViewController::viewWillAppear(bool animated)
{
    m_focus->viewWillAppear(animated);
    // The date may have changed while the sidebar was hidden, so the chosen segment is applied
    // again at each appearance.
    calendarDayChangedNotification();
    if (m_refilterOnDisplay) {
        // The stored filter has to be in the controller before the two calls below tell the list
        // that it changed.
        restoreFilterState();
        m_focus->eventFilterChanged();
        m_focus->taskFilterChanged();
        m_refilterOnDisplay = false;
    }
}

void TodaySidebarViewController::viewWillDisappear(bool animated)
{
    TLViewController::viewWillDisappear(animated);
    m_focus->viewWillDisappear(animated);
    saveFilterState();
}

void TodaySidebarViewController::viewDidAppear(bool animated)
{
    m_focus->viewDidAppear(animated);
}

void TodaySidebarViewController::viewDidDisappear(bool animated)
{
    m_focus->viewDidDisappear(animated);
}

void TodaySidebarViewController::calendarDayChangedNotification()
{
    applyDayOfSegment(m_dayChooser->checkedId());
}

void TodaySidebarViewController::takeDayFromSegmentedControl()
{
    applyDayOfSegment(m_dayChooser->checkedId());
}

// Now is read at each call, so a call after midnight moves both segments on by a day. An id other
// than kTomorrowSegment means today, including the -1 of a group with no checked button.
void TodaySidebarViewController::applyDayOfSegment(int segment)
{
    if (segment == kTomorrowSegment)
        m_focus->jumpToDate(km::dateByAddingDays(km::Date::now(), 1));
    else
        m_focus->jumpToToday();
}

void TodaySidebarViewController::eventFilterChanged()
{
    // The list is told directly because notifyFilterChanged() leaves this sidebar out.
    m_focus->eventFilterChanged();
    notifyFilterChanged();
}

void TodaySidebarViewController::taskFilterChanged()
{
    m_focus->taskFilterChanged();
    notifyFilterChanged();
}

// Every other sidebar is told; the poster, whose list already shows the change, is not.
void TodaySidebarViewController::notifyFilterChanged()
{
    auto &center = km::NotificationCenter::defaultCenter();
    // While registered, this sidebar would receive its own post and mark itself for a needless
    // reload.
    center.removeObserver(m_filterToken);
    m_filterToken = 0;
    // Posting before the save works because the handlers only set a flag; they read the settings
    // when next shown.
    center.post(kFilterChangedNotification);
    // Stores a new token, which is the one the destructor or the next change removes.
    observeFilterChanges();
    saveFilterState();
}

void TodaySidebarViewController::restoreFilterState()
{
    // The key is the same for all sidebars, so the state loaded is the one saved last by any of
    // them.
    TodayViewFilterState::restore(m_filterController.get(), kFilterStateKey);
}

void TodaySidebarViewController::saveFilterState()
{
    TodayViewFilterState::save(m_filterController.get(), kFilterStateKey);
}
