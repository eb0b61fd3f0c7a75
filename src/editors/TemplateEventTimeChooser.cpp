/*
 * Turns the inherited event time pane into a start plus a length. The constructor hides the row of
 * end pickers and puts an interval picker in its place. The overridden setters change the dates
 * through the base class and then show the resulting length, while an edit of the interval goes
 * back to the base setter for the end. The end date remains the stored value and the length is
 * derived from it, so both need a valid start.
 */
#include "editors/TemplateEventTimeChooser.h"

#include "editors/EditorDates.h"
#include "editors/QDDatePicker.h"
#include "foundation/IntervalPicker.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

TemplateEventTimeChooser::TemplateEventTimeChooser(QObject *parent) : TimeChooserController(parent)
{
    setObjectName(QStringLiteral("templateEventTimeChooser"));
    setPinToPosition(1);
    QWidget *v = view();
    // The duration row takes the place of the end pickers' row.
    QWidget *endRow = endDatePicker()->parentWidget();
    auto *row = new QWidget(v);
    row->setObjectName(QStringLiteral("durationRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(KMLocalizedString(QStringLiteral("duration:")), row));
    m_intervalPicker = new IntervalPicker(row);
    m_intervalPicker->setObjectName(QStringLiteral("intervalPicker"));
    h->addWidget(m_intervalPicker);
    h->addStretch(1);
    if (auto *layout = qobject_cast<QBoxLayout *>(v->layout())) {
        // The base pane stacks start, start zone, end and end zone, so the end row is at index 2
        // and the duration goes in at 3. If the end picker sat directly in the view, endRow would
        // be the view itself, and hiding it would hide the whole pane.
        const int at = endRow && endRow != v ? layout->indexOf(endRow) : -1;
        layout->insertWidget(at >= 0 ? at + 1 : layout->count(), row);
    }
    if (endRow && endRow != v)
        endRow->hide();
    endRecurrencePicker()->hide();
    // The base constructor makes this row through a virtual call, which at that moment does not
    // reach the override here that returns nullptr, so a row can exist.
    if (AlarmRowView *none = noAlarmsView())
        none->hide();
    m_intervalPicker->setEnabled(startDate().isValid());
    connect(m_intervalPicker, &IntervalPicker::intervalChanged, this, [this] { intervalChanged(); });
}

void TemplateEventTimeChooser::viewBecameActive()
{
    TimeChooserController::viewBecameActive();
    m_intervalPicker->setEnabled(startDate().isValid());
}

void TemplateEventTimeChooser::setStartDate(const QDateTime &date)
{
    // Read before the base setter replaces it, to tell a first start from a later one. Later
    // starts leave the end alone here; startDateChanged() moves it after an edit in the pickers.
    const QDateTime old = startDate();
    TimeChooserController::setStartDate(date);
    m_intervalPicker->setEnabled(startDate().isValid());
    // A first start: the template lasts an hour.
    if (!old.isValid() && startDate().isValid())
        setEndDate(dateTimeOf(secondsOf(startDate()) + 3600));
}

void TemplateEventTimeChooser::setEndDate(const QDateTime &date)
{
    TimeChooserController::setEndDate(date);
    _setupIntervalPicker();
}

void TemplateEventTimeChooser::setIsAllDay(bool allDay)
{
    const bool old = isAllDay();
    TimeChooserController::setIsAllDay(allDay);
    if (!endDate().isValid())
        return;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double start = secondsOf(startDate());
    // An all-day length is counted from midnight to midnight, so an item within one day would come
    // out as 0. Monday 10:00 to 11:00 becomes all of Monday; moving the end to Tuesday makes the
    // length 1 day.
    if (allDay && !old && startDate().isValid() && beginningOfDayInTimeZone(zone, secondsOf(endDate())) == start) {
        setEndDate(dateTimeOf(timeByAddingDaysInTimeZone(1, zone, start)));
        return;
    }
    _setupIntervalPicker();
}

void TemplateEventTimeChooser::_setupIntervalPicker()
{
    if (!m_intervalPicker || !startDate().isValid() || !endDate().isValid())
        return;
    const km::TimeZone zone = cachedDefaultTimeZone();
    double d;
    if (isAllDay()) {
        d = beginningOfDayInTimeZone(zone, secondsOf(endDate())) - secondsOf(startDate());
        m_intervalPicker->setIncludeHours(false);
        m_intervalPicker->setIncludeMinutes(false);
    } else {
        d = secondsOf(endDate()) - secondsOf(startDate());
        m_intervalPicker->setIncludeHours(true);
        m_intervalPicker->setIncludeMinutes(true);
    }
    int unit = IntervalPicker::Minutes;
    // Tried from the largest unit down: 172800 s is no whole number of weeks but is 2 days, and
    // 5400 s leaves 1800 over an hour, so it is shown in minutes.
    if (std::fmod(d, 604800.0) == 0)
        unit = IntervalPicker::Weeks;
    else if (std::fmod(d, 86400.0) == 0)
        unit = IntervalPicker::Days;
    else if (std::fmod(d, 3600.0) == 0)
        unit = IntervalPicker::Hours;
    m_intervalPicker->setInterval((long long)std::trunc(d / IntervalPicker::secondsPerUnit(unit)), unit);
}

void TemplateEventTimeChooser::intervalChanged()
{
    if (!startDate().isValid())
        return;
    // With all-day on in an active pane, Monday 00:00 plus 1 day is Tuesday 00:00, which the base
    // setter moves to the end of Tuesday. _setupIntervalPicker() goes back to the start of that
    // day and so reads 1 day again.
    TimeChooserController::setEndDate(dateTimeOf(secondsOf(startDate()) + m_intervalPicker->lengthInSeconds()));
}
