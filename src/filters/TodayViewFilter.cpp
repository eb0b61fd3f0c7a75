/*
 * Lends the calendar filter controller to the Today views: the object acts as its own base class's
 * filter delegate and hands each change on to callbacks, which may be left unset.
 */
#include "filters/TodayViewFilter.h"

#include "focus/TodayViewParts.h"
#include "platform/base/KeyedArchiver.h"

TodayViewFilter::TodayViewFilter(QWidget *parent) : KMDCalendarFilterViewController(parent)
{
    // This setter takes the delegate object; the overload taking a Delegate stores the view's
    // callbacks.
    KMDCalendarFilterViewController::setFilterDelegate(this);
}

void TodayViewFilter::registerServices()
{
    TodayViewParts::shared().makeViewFilter = [] { return std::make_shared<TodayViewFilter>(); };
}

QByteArray TodayViewFilter::viewFilterArchive() const
{
    // An empty array stands for having no filter.
    return viewFilter() ? km::KeyedArchiver::archivedData(*viewFilter()) : QByteArray();
}

bool TodayViewFilter::setViewFilterFromArchive(const QByteArray &archive)
{
    std::shared_ptr<KMViewFilter> filter = KMViewFilter::unarchivedFromData(archive);
    // An archive that gives no filter leaves the present one in place.
    if (!filter)
        return false;
    setViewFilter(filter);
    return true;
}

km::pred::Predicate TodayViewFilter::eventFetchPredicateUsingStore(KMCalCalendarStore *store)
{
    return viewFilter() ? viewFilter()->eventFetchPredicateUsingStore(store) : km::pred::Predicate();
}

void TodayViewFilter::eventFilterChanged()
{
    if (m_delegate.eventFilterChanged)
        m_delegate.eventFilterChanged();
}

void TodayViewFilter::taskFilterChanged()
{
    if (m_delegate.taskFilterChanged)
        m_delegate.taskFilterChanged();
}
