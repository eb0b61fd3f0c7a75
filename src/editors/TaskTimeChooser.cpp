#include "editors/TaskTimeChooser.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <cmath>

namespace {

double secondsOf(const QDateTime &dt) { return km::Date::fromQDateTime(dt).seconds(); }
QDateTime dateTimeOf(double t) { return km::Date(t).toQDateTime(); }

QDateTime wholeMinutes(const QDateTime &dt)
{
    if (!dt.isValid())
        return dt;
    return dateTimeOf(std::floor(secondsOf(dt) / 60) * 60);
}

// The wall-clock time of `time`'s day put on `day`'s day, in the program's zone.
QDateTime onDayKeepingTime(const QDateTime &day, const QDateTime &time)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double dayStart = beginningOfDayInTimeZone(zone, secondsOf(day));
    const double timeOfDay = secondsOf(time) - beginningOfDayInTimeZone(zone, secondsOf(time));
    const QDateTime wall = dateTimeOf(dayStart).toTimeZone(zone.qTimeZone());
    const QTime clock = QTime(0, 0).addSecs(int(timeOfDay));
    return QDateTime(wall.date(), clock, zone.qTimeZone());
}

} // namespace

std::optional<PreferencesBindingTransformers::Mapping> TimeChooserTaskRecurrenceTypeTransformer::preferenceToSelectedIndexMapping() const
{
    return Mapping{{0, 0}, {1, 1}, {2, 2}};
}

TaskTimeChooser::TaskTimeChooser(QObject *parent) : TimeChooserController(parent)
{
    setPinToPosition(1);
    connect(this, &SubEditorViewController::accountTypeChanged, this, &TaskTimeChooser::accountTypeDidChange);
}

void TaskTimeChooser::setStartDate(const QDateTime &date)
{
    if (accountType() == 1 && date.isValid()) {
        TimeChooserController::setStartDate(QDateTime());
        return;
    }
    TimeChooserController::setStartDate(startDateIncludesTime() ? wholeMinutes(date) : date);
    const QDateTime start = startDate(), due = endDate();
    if (!start.isValid() || !due.isValid() || start <= due)
        return;
    QDateTime moved = onDayKeepingTime(start, due);
    if (moved < start)
        moved = start;
    TimeChooserController::setEndDate(moved);
}

void TaskTimeChooser::setEndDate(const QDateTime &date)
{
    TimeChooserController::setEndDate(endDateIncludesTime() ? wholeMinutes(date) : date);
    if (accountType() == 1 && startDate().isValid())
        TimeChooserController::setStartDate(QDateTime());
}

void TaskTimeChooser::setStartDateIncludesTime(bool on)
{
    if (on == startDateIncludesTime())
        return;
    setStartDateIncludesTimeFlag(on);
    if (const QDateTime start = startDate(); start.isValid())
        TimeChooserController::setStartDate(
            on ? wholeMinutes(start) : dateTimeOf(beginningOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(start))));
    emit startDateIncludesTimeChanged();
}

void TaskTimeChooser::setEndDateIncludesTime(bool on)
{
    if (on == endDateIncludesTime())
        return;
    setEndDateIncludesTimeFlag(on);
    if (const QDateTime due = endDate(); due.isValid()) {
        // The day's own end: a day of a clock change is not 86400 s long.
        TimeChooserController::setEndDate(on ? wholeMinutes(due) : dateTimeOf(endOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(due))));
    }
    emit endDateIncludesTimeChanged();
}

void TaskTimeChooser::setCompletedDate(const QDateTime &date)
{
    if (date == m_completedDate && date.isValid() == m_completedDate.isValid())
        return;
    m_completedDate = date;
    emit completedDateChanged();
}

void TaskTimeChooser::setTaskRecurrenceType(int type)
{
    if (type == m_taskRecurrenceType)
        return;
    m_taskRecurrenceType = type;
    emit taskRecurrenceTypeChanged();
}

void TaskTimeChooser::setShowRepeatsWithParentOption(bool show)
{
    if (show == m_showRepeatsWithParentOption)
        return;
    m_showRepeatsWithParentOption = show;
    emit showRepeatsWithParentOptionChanged();
}

void TaskTimeChooser::accountTypeDidChange()
{
    if (accountType() == 1 && startDate().isValid())
        TimeChooserController::setStartDate(QDateTime());
}

double TaskTimeChooser::defaultAlarmRelativeOffset() const
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QDateTime due = endDate();
    if (endDateIncludesTime()) {
        if (defaults && !defaults->boolForKey(QStringLiteral("KMTaskAlarmTimedSetAsDue")))
            KM_LOG_WARN(QStringLiteral("%1 called when the due date includes time, but the user doesn't want to set a default "
                                       "task alarm for its due time")
                            .arg(QLatin1String(Q_FUNC_INFO)));
        return 0;
    }
    if (defaults && !defaults->boolForKey(QStringLiteral("KMTaskAlarmDatedSetAtTimeEnabled")))
        KM_LOG_WARN(QStringLiteral("%1 called when the due date does not include time, but the user doesn't want to set a "
                                   "default task alarm for a date-only task")
                        .arg(QLatin1String(Q_FUNC_INFO)));
    if (!due.isValid())
        return 0;
    qint64 seconds = defaults ? defaults->integerForKey(QStringLiteral("KMTaskAlarmDatedSetAtTime")) : 28800;
    if (seconds < 0 || seconds > 86399)
        seconds = 28800;
    // The wall-clock time on the due date's day, whatever that day's offset change.
    const QTimeZone zone = cachedDefaultTimeZone().qTimeZone();
    const QDateTime fires(due.toTimeZone(zone).date(), QTime(int(seconds / 3600), int(seconds % 3600 / 60)), zone);
    return secondsOf(due) - secondsOf(fires);
}
