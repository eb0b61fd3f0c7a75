/*
 * Puts a KMDMiniMonthView behind the mini month interface: the adapter creates the grid, forwards
 * calls to it and turns a clicked day into the displayed date. The Today view gets its instances
 * through the maker set in registerShared, so that has to run before a mini month is asked for.
 */
#include "focus/KMDMiniMonthViewAdapter.h"

#include "calendarviews/KMDMiniMonthView.h"
#include "focus/TodayViewParts.h"

#include <QPointer>

KMDMiniMonthViewAdapter::KMDMiniMonthViewAdapter(QWidget *parent) : m_view(new KMDMiniMonthView(parent))
{
    // A picked day is the day the Today view shows: the grid selects it (moving to its month when it
    // lies outside the shown one) before its action tells the view.
    KMDMiniMonthView *view = m_view;
    // The grid is also the context object, so the connection ends with it, and the lambda does not
    // depend on the adapter.
    QObject::connect(view, &KMDMiniMonthView::dayClicked, view, [view](double time) {
        if (view->onMyOwn())
            return; // own mode selects the day itself
        const QDate day = MiniMonthModel::dateForTime(time);
        // With February 2024 shown, a click on 1 March first moves the grid to the start of 1
        // March and then selects that day.
        if (!view->model().isInMonth(day))
            view->setFirstTimeInMonth(MiniMonthModel::startOfDate(QDate(day.year(), day.month(), 1)));
        view->setDisplayedDate(km::Date(time));
    });
}

KMDMiniMonthViewAdapter::~KMDMiniMonthViewAdapter()
{
    // The pointer is already null when the parent widget deleted the grid first, and deleting null
    // does nothing.
    delete m_view;
}

void KMDMiniMonthViewAdapter::registerShared()
{
    TodayViewParts::shared().makeMiniMonth = [](QWidget *parent) -> std::unique_ptr<IMiniMonthView> {
        return std::make_unique<KMDMiniMonthViewAdapter>(parent);
    };
}

QWidget *KMDMiniMonthViewAdapter::widget()
{
    return m_view;
}

km::Date KMDMiniMonthViewAdapter::displayedDate() const
{
    return m_view->displayedDate();
}

void KMDMiniMonthViewAdapter::setDisplayedDate(km::Date date)
{
    m_view->setDisplayedDate(date);
}

double KMDMiniMonthViewAdapter::firstTimeInMonth() const
{
    return m_view->firstTimeInMonth();
}

void KMDMiniMonthViewAdapter::setFirstTimeInMonth(double time)
{
    m_view->setFirstTimeInMonth(time);
}

double KMDMiniMonthViewAdapter::firstTimeInView() const
{
    return m_view->firstTimeInView();
}

void KMDMiniMonthViewAdapter::setShowISOWeekNumbers(bool show)
{
    m_view->setShowISOWeekNumbers(show);
}

void KMDMiniMonthViewAdapter::setHeatMapDictionaryWithMaxCount(const std::optional<HeatMap> &counts, int maxCount)
{
    // Clamped before the cast: -1 becomes 0, where a bare conversion to unsigned would give a huge
    // maximum.
    m_view->setHeatMapDictionaryWithMaxCount(counts, unsigned(std::max(0, maxCount)));
}

void KMDMiniMonthViewAdapter::setAction(std::function<void()> action)
{
    m_view->setAction(std::move(action));
}

void KMDMiniMonthViewAdapter::clearLayerBackground()
{
    m_view->setAutoFillBackground(false);
}

bool KMDMiniMonthViewAdapter::setEditorDelegate(KMDBaseCalendarViewController *delegate)
{
    m_view->setEditorDelegate(delegate);
    // Tells the caller whether a delegate is now set; passing null clears it and returns false.
    return delegate != nullptr;
}
