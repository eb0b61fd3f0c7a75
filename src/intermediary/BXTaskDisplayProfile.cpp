// BXTask: where the task is drawn in the calendar views.
#include "intermediary/BXTask.h"

#include "foundation/dates/DateState.h"
#include "intermediary/BXDisplayProfile.h"

using km::Date;

namespace {

// The distant future stands for a missing date.
std::optional<double> timeOf(std::optional<Date> d)
{
    if (!d || d->isDistantFuture())
        return std::nullopt;
    return d->seconds();
}

// An absent or distant-future start or due date leaves that fact empty, while a completion date is
// passed on without the distant-future test.
bxprofile::TaskFacts factsOf(const BXTask &task)
{
    bxprofile::TaskFacts f;
    f.start = timeOf(task.startDate());
    f.end = timeOf(task.dueDate());
    f.startIncludesTime = task.startDateIncludesTime();
    f.endIncludesTime = task.dueDateIncludesTime();
    if (const auto c = task.completedDate())
        f.completed = c->seconds();
    const auto calendar = task.calendar();
    // A task without a calendar is placed by the default time zone.
    f.zone = calendar ? calendar->effectiveTimeZone() : cachedDefaultTimeZone();
    return f;
}

} // namespace

quint32 BXTask::baseDisplayConditions() const
{
    // Zero doubles as "not worked out yet": a nonzero result is kept and returned at once, while a
    // result of 0 is worked out again on the next call.
    if (m_baseDisplayConditions)
        return m_baseDisplayConditions;
    if (isCompleted())
        return 0;
    m_baseDisplayConditions = bxprofile::taskBaseDisplayConditions(factsOf(*this), Date::now().seconds());
    return m_baseDisplayConditions;
}

std::optional<QVariantMap> BXTask::allDayItemProfileStartEndTimesWithSettings(quint32 settings) const
{
    // A task with an event dictionary takes the calendar item's own profile; the facts are
    // gathered only for the others.
    if (hasEventDictionary())
        return BXCalendarItem::allDayItemProfileStartEndTimesWithSettings(settings);
    return bxprofile::taskAllDayProfile(factsOf(*this), settings, Date::now().seconds());
}

std::optional<QVariantMap> BXTask::timedItemProfileStartEndTimesWithSettings(quint32 settings, qint32 minDuration,
                                                                            std::optional<Date> displayDate) const
{
    if (hasEventDictionary())
        return BXCalendarItem::timedItemProfileStartEndTimesWithSettings(settings, minDuration, displayDate);
    // The profile function takes a plain number here, so a missing display date goes in as 0.
    return bxprofile::taskTimedProfile(factsOf(*this), settings, minDuration,
                                       displayDate ? displayDate->seconds() : 0, Date::now().seconds());
}
