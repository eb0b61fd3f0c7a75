/*
 * Keeps a task's start, due and completed dates in step with their pickers, and its repeat choice
 * in step with two pop-ups. Picker edits arrive through signal handlers, which drop the pane's own
 * writes and then go through the setters; those round or move the dates, store them through the
 * base class and emit changes. Whether a date has a time is a flag that has to be set before the
 * date is placed, since the setters read it to choose rounding. The date setters and the account
 * type end by rechecking which repeat types still have a date to repeat from. The extra menu rows
 * must be built before anything uses the shifted menu indexes.
 */
#include "editors/TaskTimeChooser.h"

#include "editors/EditorDates.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Cuts seconds and fractions by rounding down, so 14:30:40 becomes 14:30:00. An invalid date comes
// back unchanged, which lets callers pass "no time" straight through. It must not be used on a
// date without a time: 23:59:59 would become 23:59:00.
QDateTime wholeMinutes(const QDateTime &dt)
{
    if (!dt.isValid())
        return dt;
    return dateTimeOf(std::floor(secondsOf(dt) / 60) * 60);
}

// The wall-clock time of `time`'s day put on `day`'s day, in the program's zone.
QDateTime onDayKeepingTime(const QDateTime &day, const QDateTime &time)
{
    // Both dates must be valid; the callers check this or supply a fallback. A time of 14:30 is
    // 52200 s into its day and becomes the clock reading 14:30. The result is built from the date
    // and that reading, not by adding 52200 s to the day's start, so a target day of 23 or 25
    // hours still gets 14:30.
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double dayStart = beginningOfDayInTimeZone(zone, secondsOf(day));
    const double timeOfDay = secondsOf(time) - beginningOfDayInTimeZone(zone, secondsOf(time));
    const QDateTime wall = dateTimeOf(dayStart).toTimeZone(zone.qTimeZone());
    const QTime clock = QTime(0, 0).addSecs(int(timeOfDay));
    return QDateTime(wall.date(), clock, zone.qTimeZone());
}

// Hides the row in the drop-down list alone. The item stays in the model, so the other indexes do
// not shift and code can still select a hidden row. With a view that is no QListView nothing is
// hidden, and rowHidden answers false.
void setRowHidden(QComboBox *box, int index, bool hidden)
{
    if (auto *list = qobject_cast<QListView *>(box->view()))
        list->setRowHidden(index, hidden);
}

bool rowHidden(const QComboBox *box, int index)
{
    const auto *list = qobject_cast<const QListView *>(box->view());
    return list && list->isRowHidden(index);
}

const TimeChooserTaskRecurrenceTypeTransformer &typeTransformer()
{
    static const TimeChooserTaskRecurrenceTypeTransformer transformer;
    return transformer;
}

// Type 3 is not in the mapping, so callers have to expect -1 and test for it before touching a
// row.
int indexOfType(int type)
{
    const QVariant index = typeTransformer().transformedValue(type);
    return index.isValid() ? index.toInt() : -1;
}

} // namespace

std::optional<PreferencesBindingTransformers::Mapping> TimeChooserTaskRecurrenceTypeTransformer::preferenceToSelectedIndexMapping() const
{
    // The indexes follow the order in which buildTaskRows adds the items: due date 0, completion
    // date 1, start date 2. Changing that order means changing this mapping too.
    return Mapping{{0, 0}, {1, 1}, {2, 2}};
}

TaskTimeChooser::TaskTimeChooser(QObject *parent) : TimeChooserController(parent)
{
    setPinToPosition(1);
    buildTaskRows();
    // An empty time picker stands for a date without a time; the start picker moves the start
    // alone (the due date stays where it is).
    for (QDDatePicker *p : {startTimePicker(), endTimePicker()}) {
        p->setEnableNoDateTime(true);
        // Room for the no-time text beside the field's own margin.
        p->setMinimumWidth(std::max(p->minimumSizeHint().width(),
                                    p->fontMetrics().horizontalAdvance(QDDatePicker::noDateString()) + 40));
    }
    // A task may have no start or due date: the date pickers show none instead of a placeholder.
    for (QDDatePicker *p : {startDatePicker(), endDatePicker()}) {
        p->setEnableNoDateTime(true);
        // Blocked so that emptying the picker during set-up is not heard as an edit of the date.
        const QSignalBlocker block(p);
        p->setDateValue(QDateTime());
    }
    // The end row is the due date.
    if (QWidget *dueRow = endDatePicker()->parentWidget())
        for (QLabel *label : dueRow->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->text() == KMLocalizedString(QStringLiteral("ends:")))
                label->setText(KMLocalizedString(QStringLiteral("due:")));
    setPreserveDurationWhenSettingStartDate(false);
    // The pickers get their first empty state before they are observed, so set-up does not count
    // as the user removing a time.
    showTimePickersNoDate();
    observeTimePickers();
    connect(this, &SubEditorViewController::accountTypeChanged, this, &TaskTimeChooser::accountTypeDidChange);
    // Hidden here because the option starts as false and setShowRepeatsWithParentOption(false)
    // returns early when nothing changes.
    for (int i = 1; i <= kEventIndexShift; ++i)
        setRepeatMenuItemHidden(i, true);
    // The menu follows the rule set from outside (its own choices set it too).
    connect(this, &TimeChooserController::recurrenceMenuSelectionValueChanged, this,
            [this] { repeatPopUpMenu()->setCurrentIndex(recurrenceMenuSelection()); });
}

void TaskTimeChooser::buildTaskRows()
{
    // The three inserts must run in this order, each index counting the rows already added. Row 0
    // stays, rows 1 to 3 are new, and event item 1 moves to 4, which is the shift of
    // kEventIndexShift. The custom item, event index 7, is therefore looked up at row 10 and is
    // enabled only when an editor factory is set.
    QComboBox *menu = repeatPopUpMenu();
    menu->insertSeparator(1);
    menu->insertItem(kRepeatsWithParentIndex, KMLocalizedString(QStringLiteral("With Parent Task")));
    menu->insertSeparator(3);
    if (auto *model = qobject_cast<QStandardItemModel *>(menu->model()))
        if (QStandardItem *item = model->item(repeatMenuIndexForEventIndex(7)))
            item->setEnabled(bool(CustomRecurrenceEditor::factory()));

    QWidget *v = view();
    auto *repeatRow = menu->parentWidget();
    m_repeatTypePopUp = new QComboBox(repeatRow);
    for (const char *item : {"Due Date", "Completion Date", "Start Date"})
        m_repeatTypePopUp->addItem(KMLocalizedString(QString::fromLatin1(item)));
    if (auto *rowLayout = qobject_cast<QHBoxLayout *>(repeatRow->layout())) {
        rowLayout->insertWidget(2, new QLabel(KMLocalizedString(QStringLiteral("from:")), repeatRow));
        rowLayout->insertWidget(3, m_repeatTypePopUp);
    }
    // The activated signal comes from a user's choice and not from setCurrentIndex, so
    // showRepeatSelection can move this pop-up without calling repeatTypeChanged.
    connect(m_repeatTypePopUp, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { repeatTypeChanged(index); });

    m_completedRow = new QWidget(v);
    auto *completedLayout = new QHBoxLayout(m_completedRow);
    completedLayout->setContentsMargins(0, 0, 0, 0);
    m_completedLabel = new QLabel(KMLocalizedString(QStringLiteral("completed:")), m_completedRow);
    m_completedDatePicker = new QDDatePicker(m_completedRow);
    m_completedDatePicker->setLocaleLayout(QDDatePicker::LocaleLayout::Date);
    m_completedTimePicker = new QDDatePicker(m_completedRow);
    m_completedTimePicker->setLocaleLayout(QDDatePicker::LocaleLayout::Time);
    completedLayout->addWidget(m_completedLabel);
    completedLayout->addWidget(m_completedDatePicker);
    completedLayout->addWidget(m_completedTimePicker);
    completedLayout->addStretch();
    auto *layout = qobject_cast<QVBoxLayout *>(v->layout());
    layout->insertWidget(layout->indexOf(repeatRow), m_completedRow);
    // The room the row takes above the repeat row, as built.
    m_repeatTopConstraintConstant = m_completedRow->sizeHint().height() + layout->spacing();
    // Starts hidden, in agreement with m_repeatTopConstraint being 0, which is what
    // isCompletedDateRowShown reads.
    m_completedRow->hide();

    // The date picker supplies the day and the completed date keeps its time: 3 May 14:30 with 5
    // May picked gives 5 May 14:30. With no completed date yet, the time comes from the picker's
    // own value. The flag check stops showCompletedValues from feeding its writes back in here.
    connect(m_completedDatePicker, &QDDatePicker::dateValueChanged, this, [this] {
        if (!m_updatingCompleted && m_completedDatePicker->dateValue().isValid())
            setCompletedDate(onDayKeepingTime(m_completedDatePicker->dateValue(),
                                              m_completedDate.isValid() ? m_completedDate : m_completedDatePicker->dateValue()));
    });
    connect(m_completedTimePicker, &QDDatePicker::dateValueChanged, this, [this] {
        if (!m_updatingCompleted)
            setCompletedTimePickerDate(m_completedTimePicker->dateValue());
    });
}

void TaskTimeChooser::observeTimePickers()
{
    // Emptying or filling a picker and changing its value are followed separately. The value
    // handlers skip an invalid value because the no-date handler deals with that case, including
    // the flag. m_observingTimePickers gates the no-date handler alone.
    for (QDDatePicker *p : {startTimePicker(), endTimePicker()})
        connect(p, &QDDatePicker::isNoDateChanged, this, [this, p] { timePickerNoDateChanged(p); });
    // A picker's value once it is settled (a filled picker passes through other values first).
    connect(startTimePicker(), &QDDatePicker::dateValueChanged, this, [this] {
        if (!isUpdatingPickers() && startTimePicker()->dateValue().isValid())
            setStartTimePickerDate(startTimePicker()->dateValue());
    });
    connect(endTimePicker(), &QDDatePicker::dateValueChanged, this, [this] {
        if (!isUpdatingPickers() && endTimePicker()->dateValue().isValid())
            setDueTimePickerDate(endTimePicker()->dateValue());
    });
    m_observingTimePickers = true;
}

void TaskTimeChooser::timePickerNoDateChanged(QDDatePicker *timePicker)
{
    if (!m_observingTimePickers || m_showingNoDate || isUpdatingPickers())
        return;
    const bool noDate = timePicker->isNoDate();
    // The flag first: the date then lands where a date without a time belongs.
    if (timePicker == startTimePicker()) {
        // If the flag were still on while the time is cleared, setStartDate would find a timed
        // start with no picker time and fill the picker time in again with 00:00.
        setStartDateIncludesTime(!noDate);
        if (noDate)
            setStartTimePickerDate(QDateTime());
    } else {
        setEndDateIncludesTime(!noDate);
        if (noDate)
            setDueTimePickerDate(QDateTime());
    }
}

void TaskTimeChooser::showTimePickersNoDate()
{
    // Marks the two writes below as the pane's own. Without the mark, timePickerNoDateChanged
    // would take them for user edits and set the flags and dates again.
    m_showingNoDate = true;
    startTimePicker()->setIsNoDate(!startDateIncludesTime());
    endTimePicker()->setIsNoDate(!endDateIncludesTime());
    m_showingNoDate = false;
}

void TaskTimeChooser::showTimePickerState(QDDatePicker *timePicker, bool includesTime)
{
    // The time picker stays visible for a date without a time and is shown empty, so the user can
    // fill it to add one.
    timePicker->setVisible(true);
    timePicker->setIsNoDate(!includesTime);
    // A missing date shows as none in its date picker (the pickers keep the last shown value
    // otherwise, or the widget's own first date). Shown only: nothing hears of it.
    QDDatePicker *datePicker = timePicker == startTimePicker() ? startDatePicker()
                               : timePicker == endTimePicker() ? endDatePicker()
                                                               : nullptr;
    const QDateTime date = timePicker == startTimePicker() ? startDate() : endDate();
    if (datePicker && !date.isValid()) {
        const QSignalBlocker block(datePicker);
        datePicker->setDateValue(QDateTime());
        // Without a date there is no time to show, even when the flag says the date includes one.
        timePicker->setIsNoDate(true);
    }
}

void TaskTimeChooser::parentEditorIsClosing()
{
    TimeChooserController::parentEditorIsClosing();
    // From here on, a time picker being emptied or filled no longer changes the flags or clears a
    // time. The base class has finished its own closing work by then.
    m_observingTimePickers = false;
}

void TaskTimeChooser::setStartTimePickerDate(const QDateTime &date)
{
    // Only the time of day of the given value counts. For a start on 3 May at 09:00, a value of
    // 14:30:40 on another day is kept as 14:30 and moves the start to 3 May 14:30. The move goes
    // through setStartDate, so a start that passes the due date pushes that date along. Without a
    // start date just the picker time is stored.
    const QDateTime time = wholeMinutes(date);
    // A time equal to the kept one still puts the start at that time (the start may have moved since).
    const bool same = time == m_startTimePickerDate && time.isValid() == m_startTimePickerDate.isValid();
    if (same && !time.isValid())
        return;
    if (!same) {
        m_startTimePickerDate = time;
        emit startTimePickerDateChanged();
    }
    if (const QDateTime start = startDate(); start.isValid())
        setStartDate(time.isValid() ? onDayKeepingTime(start, time)
                                    : dateTimeOf(beginningOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(start))));
}

void TaskTimeChooser::setDueTimePickerDate(const QDateTime &date)
{
    const QDateTime time = wholeMinutes(date);
    const bool same = time == m_dueTimePickerDate && time.isValid() == m_dueTimePickerDate.isValid();
    if (same && !time.isValid())
        return;
    // Read before the stored time is overwritten, as the check at the end compares the two states.
    const bool hadTime = m_dueTimePickerDate.isValid();
    if (!same) {
        m_dueTimePickerDate = time;
        emit dueTimePickerDateChanged();
    }
    // A cleared time goes to applyEndDate directly because setEndDate cuts seconds while the flag
    // is on, which would turn 23:59:59 into 23:59:00.
    if (const QDateTime due = endDate(); due.isValid()) {
        if (time.isValid())
            setEndDate(onDayKeepingTime(due, time));
        else
            applyEndDate(dateTimeOf(endOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(due))));
    }
    // Runs after the due date has moved, and only when a time appeared or went. A change from
    // 09:00 to 10:00 leaves the kind of the rows as it is.
    if (hadTime != time.isValid())
        updateRelativeAlarmRowsToProperType();
}

void TaskTimeChooser::setStartDate(const QDateTime &date)
{
    // A valid start is replaced by none for this account type, and the due date is left alone. An
    // invalid date takes the normal path below.
    if (accountType() == 1 && date.isValid()) {
        TimeChooserController::setStartDate(QDateTime());
        validateRecurrenceRule();
        return;
    }
    TimeChooserController::setStartDate(startDateIncludesTime() ? wholeMinutes(date) : date);
    const QDateTime start = startDate(), due = endDate();
    // The first timed start also becomes the picker's time. A picker time that is already set is
    // kept.
    if (startDateIncludesTime() && start.isValid() && !m_startTimePickerDate.isValid()) {
        m_startTimePickerDate = start;
        emit startTimePickerDateChanged();
    }
    // With a start of 10 May 15:00, a due date of 8 May 17:00 moves to 10 May 17:00. One of 8 May
    // 09:00 would land at 10 May 09:00, still too early, so it becomes 10 May 15:00. A date-only
    // due date keeps 23:59:59, since the base setter is called without rounding. The due picker's
    // time then follows the moved date.
    if (start.isValid() && due.isValid() && start > due) {
        QDateTime moved = onDayKeepingTime(start, due);
        if (moved < start)
            moved = start;
        TimeChooserController::setEndDate(moved);
        if (endDateIncludesTime() && m_dueTimePickerDate != endDate()) {
            m_dueTimePickerDate = endDate();
            emit dueTimePickerDateChanged();
        }
    }
    // Left until both dates are settled, so the repeat type is judged by the final pair.
    validateRecurrenceRule();
    endDatePicker()->setDefaultDate(startDate());
}

void TaskTimeChooser::setEndDate(const QDateTime &date)
{
    // A date-only due date is passed on unrounded to keep its 23:59:59.
    applyEndDate(endDateIncludesTime() ? wholeMinutes(date) : date);
}

void TaskTimeChooser::applyEndDate(const QDateTime &date)
{
    TimeChooserController::setEndDate(date);
    // The base setter clears the start without a second round of this class's own checks; the one
    // below covers both dates.
    if (accountType() == 1 && startDate().isValid())
        TimeChooserController::setStartDate(QDateTime());
    validateRecurrenceRule();
    startDatePicker()->setDefaultDate(endDate());
}

void TaskTimeChooser::setStartDateIncludesTime(bool on)
{
    if (on == startDateIncludesTime())
        return;
    // The flag changes before the date is placed. Turning it off takes a start of 14:30 to
    // 00:00:00, and turning it on again leaves the start at 00:00, which becomes the picker's time
    // if none is stored.
    setStartDateIncludesTimeFlag(on);
    if (const QDateTime start = startDate(); start.isValid())
        TimeChooserController::setStartDate(
            on ? wholeMinutes(start) : dateTimeOf(beginningOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(start))));
    if (on && !m_startTimePickerDate.isValid() && startDate().isValid()) {
        m_startTimePickerDate = startDate();
        emit startTimePickerDateChanged();
    }
    showTimePickersNoDate();
    emit startDateIncludesTimeChanged();
}

void TaskTimeChooser::setEndDateIncludesTime(bool on)
{
    if (on == endDateIncludesTime())
        return;
    setEndDateIncludesTimeFlag(on);
    // Off takes a due date of 14:30 to 23:59:59; on again cuts that to 23:59:00.
    if (const QDateTime due = endDate(); due.isValid()) {
        // The day's own end: a day of a clock change is not 86400 s long.
        TimeChooserController::setEndDate(on ? wholeMinutes(due) : dateTimeOf(endOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(due))));
    }
    if (on && !m_dueTimePickerDate.isValid() && endDate().isValid()) {
        m_dueTimePickerDate = endDate();
        emit dueTimePickerDateChanged();
    }
    // Pickers and alarms are brought in line before the signal goes out, so listeners find them
    // matching the new flag. The alarms come after the flag and the date because the alarm hooks
    // read both.
    showTimePickersNoDate();
    validatePresenceOfExistingAlarms();
    emit endDateIncludesTimeChanged();
}

void TaskTimeChooser::setCompletedDate(const QDateTime &date)
{
    if (date == m_completedDate && date.isValid() == m_completedDate.isValid())
        return;
    m_completedDate = date;
    // A valid date shows the row, but clearing the date does not hide it. The row stays until
    // viewWillBecomeActive sees that there is no completed date.
    if (date.isValid()) {
        if (!m_completedTimePickerDate.isValid()) {
            m_completedTimePickerDate = date;
            emit completedTimePickerDateChanged();
        }
        showCompletedDateRow(true);
    } else if (m_completedTimePickerDate.isValid()) {
        m_completedTimePickerDate = QDateTime();
        emit completedTimePickerDateChanged();
    }
    showCompletedValues();
    emit completedDateChanged();
}

void TaskTimeChooser::setCompletedTimePickerDate(const QDateTime &date)
{
    if (date == m_completedTimePickerDate && date.isValid() == m_completedTimePickerDate.isValid())
        return;
    // Stored before setCompletedDate is called, so that method finds the picker time already in
    // place and does not announce it a second time. With no completed date yet, the picked time is
    // put on today. An invalid time clears the completed date as well.
    m_completedTimePickerDate = date;
    emit completedTimePickerDateChanged();
    if (!date.isValid())
        setCompletedDate(QDateTime());
    else
        setCompletedDate(onDayKeepingTime(m_completedDate.isValid() ? m_completedDate : QDateTime::currentDateTime(), date));
    // Needed even after setCompletedDate, which returns early when the date is unchanged, as when
    // the picker's value moves to another day at the same time.
    showCompletedValues();
}

void TaskTimeChooser::showCompletedValues()
{
    // The flag keeps both picker handlers quiet during these writes. An invalid date is not
    // written, so that picker keeps what it last showed.
    m_updatingCompleted = true;
    if (m_completedDate.isValid())
        m_completedDatePicker->setDateValue(m_completedDate);
    if (m_completedTimePickerDate.isValid())
        m_completedTimePicker->setDateValue(m_completedTimePickerDate);
    m_updatingCompleted = false;
}

void TaskTimeChooser::showCompletedDateRow(bool show)
{
    // Guards the height against being changed twice for the same state. With a room of 30, a
    // height of 200 goes to 230 on showing and back to 200 on hiding. m_repeatTopConstraint has to
    // change along with it, as this test depends on it.
    if (show == isCompletedDateRowShown())
        return;
    const int amount = show ? m_repeatTopConstraintConstant : -m_repeatTopConstraintConstant;
    if (SubEditorHeightConstraint *height = heightConstraint())
        height->setConstant(height->constant() + amount);
    m_repeatTopConstraint = show ? m_repeatTopConstraintConstant : 0;
    m_completedRow->setVisible(show);
}

void TaskTimeChooser::setTaskRecurrenceType(int type)
{
    if (type == m_taskRecurrenceType)
        return;
    m_taskRecurrenceType = type;
    emit taskRecurrenceTypeChanged();
    emit recurrenceMenuSelectionValueChanged();
    showRepeatSelection();
}

void TaskTimeChooser::setShowRepeatsWithParentOption(bool show)
{
    if (show == m_showRepeatsWithParentOption)
        return;
    m_showRepeatsWithParentOption = show;
    emit showRepeatsWithParentOptionChanged();
    validateRecurrenceTypeOptions();
}

void TaskTimeChooser::showRepeatSelection()
{
    repeatPopUpMenu()->setCurrentIndex(recurrenceMenuSelection());
    // Type 3 has no row here, so the pop-up keeps its previous choice while the task repeats with
    // its parent.
    if (const int index = indexOfType(m_taskRecurrenceType); index >= 0)
        m_repeatTypePopUp->setCurrentIndex(index);
}

// ---- repeat menu ----

int TaskTimeChooser::recurrenceMenuSelection() const
{
    // Tested first because repeating with the parent turns the task's own recurrence off; the next
    // test would otherwise answer 0. An event menu index of 2 comes back as 5.
    if (m_taskRecurrenceType == 3)
        return kRepeatsWithParentIndex;
    if (!hasRecurrence())
        return 0;
    return eventRecurrenceMenuSelection() + kEventIndexShift;
}

void TaskTimeChooser::recurrenceMenuSelectionChanged(int index)
{
    if (index == kRepeatsWithParentIndex) {
        setTaskRecurrenceType(3);
        setRecurrenceEnd(QVariant());
        setRecurrenceDaysOfTheWeek(QVariant());
        setRecurrenceDaysOfTheMonth(QVariant());
        setNthWeekDaysOfTheMonth(QVariant());
        // The call below reads the menu's current row. Row 2 makes it hide the end picker and set
        // hasRecurrence to false, so the task holds no rule of its own beside its parent's.
        repeatPopUpMenu()->setCurrentIndex(kRepeatsWithParentIndex);
        showOrHideEndRecurrencePickerAsNecessaryAnimated(true);
        return;
    }
    if (index == 0) {
        processRecurrenceMenuSelectionChangingToIndex(0);
        if (m_taskRecurrenceType == 3)
            setTaskRecurrenceType(0);
        return;
    }
    // Type 3 is dropped before the rule is set, since recurrenceMenuSelection answers the
    // with-parent row as long as the type is 3. Menu row 5 is then handled as event index 2.
    if (m_taskRecurrenceType == 3)
        setTaskRecurrenceType(0);
    processRecurrenceMenuSelectionChangingToIndex(index - kEventIndexShift);
    // A task that now repeats may lack the date its type needs: type 0 without a due date becomes
    // type 1 here.
    validateRecurrenceRule();
}

void TaskTimeChooser::showOrHideEndRecurrencePickerAsNecessaryAnimated(bool animated)
{
    const int index = repeatPopUpMenu()->currentIndex();
    // Rows 0 to 3 mean no rule of the task's own: none, with the parent, and the two separators.
    // For the custom row the end picker is shown but hasRecurrence is left untouched.
    if (index <= kEventIndexShift) {
        hideEndRecurrencePickerAnimated(animated);
        setHasRecurrence(false);
    } else {
        showEndRecurrencePickerAnimated(animated);
        if (index != repeatMenuIndexForEventIndex(7))
            setHasRecurrence(true);
    }
}

bool TaskTimeChooser::isRepeatMenuItemHidden(int index) const { return rowHidden(repeatPopUpMenu(), index); }
bool TaskTimeChooser::isRepeatTypeItemHidden(int index) const { return rowHidden(m_repeatTypePopUp, index); }
void TaskTimeChooser::setRepeatMenuItemHidden(int index, bool hidden) { setRowHidden(repeatPopUpMenu(), index, hidden); }
void TaskTimeChooser::setRepeatTypeItemHidden(int index, bool hidden) { setRowHidden(m_repeatTypePopUp, index, hidden); }

void TaskTimeChooser::validateRecurrenceTypeOptions()
{
    // Each pair is a type and whether to hide it: due date without a due date, start date without
    // a start, completion date for account type 1.
    const std::pair<int, bool> types[] = {{0, !endDate().isValid()}, {2, !startDate().isValid()}, {1, accountType() == 1}};
    for (const auto &[type, hidden] : types)
        if (const int index = indexOfType(type); index >= 0)
            setRepeatTypeItemHidden(index, hidden);
    const int selected = m_repeatTypePopUp->currentIndex();
    // With only a start date and "Due Date" selected, row 0 is hidden, the loop stops at row 1 and
    // the type becomes 1. If all three rows are hidden, as for account type 1 with no dates, the
    // selection and the type stay as they are.
    if (selected >= 0 && isRepeatTypeItemHidden(selected)) {
        for (int i = 0; i < m_repeatTypePopUp->count(); ++i) {
            if (isRepeatTypeItemHidden(i))
                continue;
            m_repeatTypePopUp->setCurrentIndex(i);
            const QVariant type = typeTransformer().reverseTransformedValue(i);
            if (type.isValid())
                setTaskRecurrenceType(type.toInt());
            break;
        }
    }
    for (int i = 1; i <= 3; ++i)
        setRepeatMenuItemHidden(i, !m_showRepeatsWithParentOption);
}

void TaskTimeChooser::validateRecurrenceRule()
{
    // The due date is checked first, then the start. A repeating task of type 2 that loses its
    // start goes to 0 if it has a due date, else to 1. This runs before the options are checked,
    // so the pop-up has already left a row that is about to be hidden.
    if (!endDate().isValid() && hasRecurrence() && m_taskRecurrenceType == 0)
        setTaskRecurrenceType(1);
    if (!startDate().isValid() && hasRecurrence() && m_taskRecurrenceType == 2)
        setTaskRecurrenceType(endDate().isValid() ? 0 : 1);
    validateRecurrenceTypeOptions();
}

void TaskTimeChooser::repeatTypeChanged(int index)
{
    const QVariant type = typeTransformer().reverseTransformedValue(index);
    if (type.isValid())
        setTaskRecurrenceType(type.toInt());
}

void TaskTimeChooser::viewWillBecomeActive()
{
    TimeChooserController::viewWillBecomeActive();
    validateRecurrenceTypeOptions();
    showCompletedDateRow(m_completedDate.isValid());
}

void TaskTimeChooser::accountTypeDidChange()
{
    const bool reminders = accountType() == 1;
    if (reminders && startDate().isValid())
        TimeChooserController::setStartDate(QDateTime());
    // Dimmed together, then disabled (or enabled) once the fade is over.
    const QList<QDDatePicker *> pickers = {startDatePicker(), startTimePicker()};
    const double alpha = reminders ? 0.5 : 1.0;
    // Captures by value because it may run from the fade's finished signal, long after this method
    // has returned.
    const auto finish = [pickers, reminders] {
        for (QDDatePicker *p : pickers)
            p->setEnabled(!reminders);
    };
    // Stopping a fade midway does not emit finished, so the older enable or disable step is
    // dropped and the newest account type decides. The pointer clears itself when a finished fade
    // is deleted.
    if (m_startFade) {
        m_startFade->stop();
        delete m_startFade;
    }
    QList<QGraphicsOpacityEffect *> effects;
    for (QDDatePicker *p : pickers) {
        // An existing effect is reused with its current opacity. As the animation sets just an end
        // value, a fade interrupted at 0.7 continues from 0.7 without a jump.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(p->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(p);
            effect->setOpacity(1.0);
            p->setGraphicsEffect(effect);
        }
        effects.append(effect);
    }
    // A hidden view gets the final opacity and enabled state at once, with no animation to wait
    // for.
    if (!view()->isVisible()) {
        for (QGraphicsOpacityEffect *e : effects)
            e->setOpacity(alpha);
        finish();
    } else {
        auto *group = new QParallelAnimationGroup(this);
        for (QGraphicsOpacityEffect *e : effects) {
            auto *a = new QPropertyAnimation(e, "opacity", group);
            a->setDuration(200);
            a->setEndValue(alpha);
            group->addAnimation(a);
        }
        connect(group, &QAbstractAnimation::finished, this, finish);
        m_startFade = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }
    validateRecurrenceTypeOptions();
}

double TaskTimeChooser::startPickersOpacity() const
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(startDatePicker()->graphicsEffect());
    // Reads the live value, so it lies between 0.5 and 1 during a fade. No effect exists until the
    // account type first changes, hence the 1.0.
    return effect ? effect->opacity() : 1.0;
}

double TaskTimeChooser::defaultAlarmRelativeOffset() const
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QDateTime due = endDate();
    if (endDateIncludesTime()) {
        // The preference affects the log alone; the offset is returned either way.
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
    // Keeps the hour within 0 to 23: 86400 would give hour 24, which is no valid QTime.
    if (seconds < 0 || seconds > 86399)
        seconds = 28800;
    // The wall-clock time on the due date's day, whatever that day's offset change.
    const QTimeZone zone = cachedDefaultTimeZone().qTimeZone();
    // Leftover seconds are dropped, so 32430 gives 09:00. For a due date at 23:59:59 that makes an
    // offset of 86399 - 32400 = 53999 s on a day without a clock change.
    const QDateTime fires(due.toTimeZone(zone).date(), QTime(int(seconds / 3600), int(seconds % 3600 / 60)), zone);
    return secondsOf(due) - secondsOf(fires);
}
