// The time chooser's repeat pop-up, repeat end, custom repeat hand-off and alarm rows.
#include "editors/TimeChooserController.h"

#include "editors/EditorDates.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/Calendar.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// An unset field may arrive as an invalid variant or as a null one; both count as absent.
bool isAbsent(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Tells whether a list adds nothing to what the reference date already implies. With expected 15,
// an absent list and [15] pass, while [20], [15, 20] and a present but empty list fail. Without an
// expected value any single entry passes.
bool absentOrSingle(const QVariant &list, std::optional<long> expected)
{
    if (isAbsent(list))
        return true;
    const QVariantList l = list.toList();
    if (l.size() != 1)
        return false;
    return !expected || l.first().toLongLong() == *expected;
}

// Looser than absentOrSingle: a list that is present but has no entries counts as none here.
bool emptyList(const QVariant &v)
{
    return isAbsent(v) || v.toList().isEmpty();
}

} // namespace

// --- Repeat fields ---

void TimeChooserController::setHasRecurrence(bool has)
{
    // The menu selection is derived from this flag and the other repeat fields, so the setters
    // here announce it along with their own change. The early return keeps an unchanged value from
    // sending either signal.
    if (has == m_hasRecurrence)
        return;
    m_hasRecurrence = has;
    emit hasRecurrenceChanged();
    emit recurrenceMenuSelectionValueChanged();
}

void TimeChooserController::setRecurrenceReferenceTime(double t)
{
    if (t == m_recurrenceReferenceTime)
        return;
    m_recurrenceReferenceTime = t;
    emit recurrenceReferenceTimeChanged();
    emit recurrenceMenuSelectionValueChanged();
}

void TimeChooserController::setRecurrenceType(int type)
{
    if (type == m_recurrenceType)
        return;
    m_recurrenceType = type;
    emit recurrenceTypeChanged();
    emit recurrenceMenuSelectionValueChanged();
}

void TimeChooserController::setRecurrenceInterval(int interval)
{
    if (interval == m_recurrenceInterval)
        return;
    m_recurrenceInterval = interval;
    emit recurrenceIntervalChanged();
    emit recurrenceMenuSelectionValueChanged();
}

// Shared body of the five setters below: field is the member to write and notify the signal that
// belongs to it. The field is stored before either signal goes out, so a listener that reads back
// gets the new value.
void TimeChooserController::setRecurrenceField(QVariant &field, const QVariant &value,
                                               void (TimeChooserController::*notify)())
{
    // Validity is compared as well, so a step between unset and set cannot pass for no change.
    if (field == value && field.isValid() == value.isValid())
        return;
    field = value;
    (this->*notify)();
    emit recurrenceMenuSelectionValueChanged();
}

// For callers that write several repeat fields directly: they store the whole rule first and then
// call this, so no listener sees a new type paired with an old interval. The repeat end is left
// out because those callers do not change it.
void TimeChooserController::announceRecurrence()
{
    emit hasRecurrenceChanged();
    emit recurrenceTypeChanged();
    emit recurrenceIntervalChanged();
    emit recurrenceDaysOfTheWeekChanged();
    emit recurrenceDaysOfTheMonthChanged();
    emit recurrenceMonthsOfTheYearChanged();
    emit nthWeekDaysOfTheMonthChanged();
    emit recurrenceMenuSelectionValueChanged();
}

void TimeChooserController::setRecurrenceEnd(const QVariant &end) { setRecurrenceField(m_recurrenceEnd, end, &TimeChooserController::recurrenceEndChanged); }
void TimeChooserController::setRecurrenceDaysOfTheWeek(const QVariant &days) { setRecurrenceField(m_daysOfTheWeek, days, &TimeChooserController::recurrenceDaysOfTheWeekChanged); }
void TimeChooserController::setRecurrenceDaysOfTheMonth(const QVariant &days) { setRecurrenceField(m_daysOfTheMonth, days, &TimeChooserController::recurrenceDaysOfTheMonthChanged); }
void TimeChooserController::setRecurrenceMonthsOfTheYear(const QVariant &months) { setRecurrenceField(m_monthsOfTheYear, months, &TimeChooserController::recurrenceMonthsOfTheYearChanged); }
void TimeChooserController::setNthWeekDaysOfTheMonth(const QVariant &days) { setRecurrenceField(m_nthWeekDays, days, &TimeChooserController::nthWeekDaysOfTheMonthChanged); }

void TimeChooserController::setDisableRecurrenceEditing(bool disable)
{
    if (disable == m_disableRecurrenceEditing)
        return;
    m_disableRecurrenceEditing = disable;
    updateRepeatControls();
    emit disableRecurrenceEditingChanged();
}

// Empty when no end is stored or the variant holds another type; the end picker then shows its
// first choice, a repeat without end.
std::optional<KMCalRecurrenceEnd> TimeChooserController::currentEnd() const
{
    if (m_recurrenceEnd.canConvert<KMCalRecurrenceEnd>() && m_recurrenceEnd.isValid())
        return m_recurrenceEnd.value<KMCalRecurrenceEnd>();
    return std::nullopt;
}

// Maps the stored rule to an event index: 0 for no repeat, 1 to 5 for the presets, 7 for whatever
// no preset describes. Type 1 with interval 2 and no weekday list gives 3; the same rule with
// interval 3 gives 7. The numbers must stay in step with the presets table in
// processRecurrenceMenuSelectionChangingToIndex.
int TimeChooserController::eventRecurrenceMenuSelection() const
{
    if (!m_hasRecurrence)
        return 0;
    std::optional<long> weekday, day, month;
    // A reference time at or past kDistantFuture is not broken into components. The three expected
    // values then stay empty, and a list with any single entry still fits a preset.
    if (m_recurrenceReferenceTime < km::Date::kDistantFuture) {
        const km::DateComponents c = tornel_currentCalendarCache().components(
            km::CalendarUnitWeekday | km::CalendarUnitDay | km::CalendarUnitMonth, m_recurrenceReferenceTime);
        weekday = c.value(km::CalendarUnitWeekday);
        day = c.value(km::CalendarUnitDay);
        month = c.value(km::CalendarUnitMonth);
    }
    const bool weekly = m_recurrenceType == 1 && absentOrSingle(m_daysOfTheWeek, weekday);
    const bool monthly = m_recurrenceType == 2 && emptyList(m_nthWeekDays) && absentOrSingle(m_daysOfTheMonth, day);
    const bool yearly = m_recurrenceType == 3 && emptyList(m_nthWeekDays) && absentOrSingle(m_monthsOfTheYear, month);
    if (m_recurrenceType == 0 && m_recurrenceInterval == 1)
        return 1;
    if (weekly && m_recurrenceInterval == 1)
        return 2;
    if (weekly && m_recurrenceInterval == 2)
        return 3;
    if (monthly && m_recurrenceInterval == 1)
        return 4;
    if (yearly && m_recurrenceInterval == 1)
        return 5;
    return 7;
}

// Brings the pop-up and the end picker in line with the stored rule and the editing lock. Pop-up
// positions and event indexes are separate numberings, hence the conversion for the custom item.
void TimeChooserController::updateRepeatControls()
{
    m_repeatPopUp->setCurrentIndex(recurrenceMenuSelection());
    m_repeatPopUp->setEnabled(!m_disableRecurrenceEditing);
    m_endRecurrencePicker->setEnabled(!m_disableRecurrenceEditing);
    // The custom item only while a custom editor can be made.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_repeatPopUp->model()))
        if (QStandardItem *item = model->item(repeatMenuIndexForEventIndex(7)))
            item->setEnabled(bool(CustomRecurrenceEditor::factory()));
}

void TimeChooserController::recurrenceMenuSelectionChanged(int index)
{
    processRecurrenceMenuSelectionChangingToIndex(index);
}

// Applies a chosen event index. A preset replaces the rule at once; the custom choice only opens
// the editor and leaves the rule alone until the editor saves.
void TimeChooserController::processRecurrenceMenuSelectionChangingToIndex(int index)
{
    if (isIndexOfCustomRecurrenceOption(index)) {
        openCustomRecurrenceEditor();
        return;
    }
    struct Preset {
        int type, interval;
    };
    // Indexed by event index minus 1: index 3 reads entry 2, type 1 with interval 2, which
    // eventRecurrenceMenuSelection turns back into 3.
    static const Preset presets[] = {{0, 1}, {1, 1}, {1, 2}, {2, 1}, {3, 1}};
    if (index >= 1 && index <= 5) {
        m_recurrenceType = presets[index - 1].type;
        m_recurrenceInterval = presets[index - 1].interval;
        m_hasRecurrence = true;
    } else {
        m_hasRecurrence = false;
    }
    // Lists left over from a custom rule would keep the preset from being recognised: two weekdays
    // kept under type 1 would make eventRecurrenceMenuSelection answer 7 instead of 2.
    m_daysOfTheWeek = m_daysOfTheMonth = m_monthsOfTheYear = m_nthWeekDays = QVariant();
    announceRecurrence();
    // The pop-up has to be set before the next call, which decides from its current index. An
    // index outside 0 to 7 falls back to the entry for no repeat.
    m_repeatPopUp->setCurrentIndex(repeatMenuIndexForEventIndex(index >= 0 && index <= 7 ? index : 0));
    showOrHideEndRecurrencePickerAsNecessaryAnimated(true);
}

// Opens the custom editor over the window that holds the view. Nothing happens when no factory is
// registered or it yields no editor. The result comes back through customRecurrencePickerDidSave
// or customRecurrencePickerDidCancel.
void TimeChooserController::openCustomRecurrenceEditor()
{
    const auto &factory = CustomRecurrenceEditor::factory();
    if (!factory)
        return;
    m_customRecurrence = factory();
    if (!m_customRecurrence)
        return;
    QWidget *window = view()->window();
    m_customRecurrence->setDelegate(this);
    // The centre is taken from the frame including the title bar: x 100 and width 400 give 300.
    const QRect frame = window->frameGeometry();
    m_customRecurrence->setCenterPoint(QPoint(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2));
    m_customRecurrence->setReferenceDate(m_startDate);
    m_customRecurrence->setFrameTrackingWindow(window);
    // Only a rule that is already custom is loaded into the editor. With a preset or no repeat it
    // starts from its own defaults.
    if (isIndexOfCustomRecurrenceOption(eventRecurrenceMenuSelection()))
        m_customRecurrence->setupEditorWithRecurrenceType(m_recurrenceType, m_recurrenceInterval, m_daysOfTheWeek,
                                                          m_daysOfTheMonth, m_monthsOfTheYear, m_nthWeekDays);
    else
        m_customRecurrence->setupEditorWithDefaultValues();
    // From here the pop-up runs ahead of the stored fields, which still hold the former rule. Both
    // ways out of the editor set the pop-up again from those fields.
    m_repeatPopUp->setCurrentIndex(repeatMenuIndexForEventIndex(7));
    showEndRecurrencePickerAnimated(true);
}

// Copies the whole rule before announcing it, so listeners never meet a mixture of old and new
// fields.
void TimeChooserController::customRecurrencePickerDidSave(CustomRecurrenceEditor *c)
{
    m_hasRecurrence = true;
    m_recurrenceType = c->recurrenceType();
    m_recurrenceInterval = c->interval();
    m_daysOfTheWeek = c->recurrenceDaysOfTheWeek();
    m_daysOfTheMonth = c->recurrenceDaysOfTheMonth();
    m_monthsOfTheYear = c->recurrenceMonthsOfTheYear();
    m_nthWeekDays = c->nthWeekDaysOfTheMonth();
    announceRecurrence();
    // The saved rule may equal a preset: type 1 with interval 1 and no lists selects the weekly
    // entry, not the custom one.
    m_repeatPopUp->setCurrentIndex(recurrenceMenuSelection());
}

void TimeChooserController::customRecurrencePickerDidCancel(CustomRecurrenceEditor *)
{
    // The editor left the stored fields untouched, so they give the former selection back. This
    // must come before the next call, which reads the pop-up and hides the end picker again if
    // there was no repeat.
    m_repeatPopUp->setCurrentIndex(recurrenceMenuSelection());
    showOrHideEndRecurrencePickerAsNecessaryAnimated(true);
}

// --- Repeat end ---

bool TimeChooserController::isShowingEndRepeatOption() const
{
    // isHidden reflects the picker's own show or hide state, so the answer also holds while the
    // enclosing window is not on screen.
    return !m_endRecurrencePicker->isHidden();
}

// Follows the pop-up's current index, not the stored rule, so callers set the pop-up first.
// Position 0 also switches the repeat off.
void TimeChooserController::showOrHideEndRecurrencePickerAsNecessaryAnimated(bool animated)
{
    const int index = m_repeatPopUp->currentIndex();
    if (index == 0) {
        hideEndRecurrencePickerAnimated(animated);
        setHasRecurrence(false);
    } else {
        showEndRecurrencePickerAnimated(animated);
        // The custom entry leaves the flag as it is, since customRecurrencePickerDidSave is what
        // turns a custom repeat on.
        if (index != repeatMenuIndexForEventIndex(7))
            setHasRecurrence(true);
    }
}

// The animation flag is ignored and the picker appears at once. Its controls are filled only on
// the way from hidden to shown, so a picker already in view keeps what was typed.
void TimeChooserController::showEndRecurrencePickerAnimated(bool)
{
    if (isShowingEndRepeatOption())
        return;
    updateRecurrenceEndPickerInterfaceToReflectCurrentValues();
    m_endRecurrencePicker->show();
}

void TimeChooserController::hideEndRecurrencePickerAnimated(bool)
{
    if (!isShowingEndRepeatOption())
        return;
    m_endRecurrencePicker->hide();
}

// Fills the end picker from the stored end. In each branch the pop-up index comes first, then the
// element visibility, then the stored value: the visibility step writes default values into the
// date and count fields and would overwrite a value set earlier.
void TimeChooserController::updateRecurrenceEndPickerInterfaceToReflectCurrentValues()
{
    const auto end = currentEnd();
    if (!end) {
        m_endRecurrencePopup->setCurrentIndex(0);
        showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType();
    } else if (end->usesEndDate()) {
        m_endRecurrencePopup->setCurrentIndex(2);
        showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType();
        m_endRecurrenceDate->setDateValue(dateTimeOf(end->endTime()));
    } else {
        m_endRecurrencePopup->setCurrentIndex(1);
        showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType();
        m_endRecurrenceCount->setText(QString::number(end->occurrenceCount()));
    }
}

// Shows the controls for the chosen end type: the date for index 2, the count and its label for
// index 1, neither for index 0. It also resets the control it shows, to m_endDate or to 1.
void TimeChooserController::showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType()
{
    const int index = m_endRecurrencePopup->currentIndex();
    m_endRecurrenceDate->setVisible(index == 2);
    m_endRecurrenceCount->setVisible(index == 1);
    m_endRecurrenceCountLabel->setVisible(index == 1);
    if (index == 2)
        m_endRecurrenceDate->setDateValue(m_endDate);
    else if (index == 1)
        m_endRecurrenceCount->setText(QStringLiteral("1"));
}

// The controls are reset to their defaults first and then read back, so the stored end matches
// what is on display. Choosing the count stores an end after 1 occurrence; choosing the date
// stores m_endDate.
void TimeChooserController::endRecurrenceOptionChanged()
{
    showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType();
    const int index = m_endRecurrencePopup->currentIndex();
    if (index == 1)
        setRecurrenceEnd(QVariant::fromValue(KMCalRecurrenceEnd::initWithOccurrenceCount(m_endRecurrenceCount->text().toLongLong())));
    else if (index == 2)
        setRecurrenceEnd(QVariant::fromValue(
            KMCalRecurrenceEnd::initWithEndDate(km::Date::fromQDateTime(m_endRecurrenceDate->dateValue()))));
    else
        setRecurrenceEnd(QVariant());
}

// Stores a typed count or, if it is refused, beeps, puts a count back in the field and returns the
// focus there. "12" is stored; "0", "-3" and "1a" are refused.
void TimeChooserController::endRecurrenceOccurrencesChanged()
{
    const QString text = m_endRecurrenceCount->text();
    bool digits = !text.isEmpty();
    // Only the ASCII digits 0 to 9 pass. toLongLong on its own would also take a sign or
    // surrounding spaces.
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    // Stays false when a string of digits is too long for a qlonglong; the INT_MAX check then
    // bounds the values that do fit.
    bool ok = false;
    const qlonglong count = digits ? text.toLongLong(&ok) : 0;
    // Refused: empty, other characters, 0, or too large to read.
    if (digits && ok && count > 0 && count <= INT_MAX) {
        setRecurrenceEnd(QVariant::fromValue(KMCalRecurrenceEnd::initWithOccurrenceCount(count)));
        return;
    }
    km::beep();
    const auto end = currentEnd();
    m_endRecurrenceCount->setText(QString::number(end ? end->occurrenceCount() : 1));
    m_endRecurrenceCount->setFocus(Qt::OtherFocusReason);
}

// An end before m_endDate is refused, while one exactly equal to it is accepted. On refusal the
// field goes back to the stored end date, or to m_endDate if none is stored.
void TimeChooserController::endRecurrenceDateChanged()
{
    const QDateTime date = m_endRecurrenceDate->dateValue();
    if (date.isValid() && m_endDate.isValid() && date < m_endDate) {
        km::beep();
        const auto end = currentEnd();
        m_endRecurrenceDate->setDateValue(end && end->usesEndDate() ? dateTimeOf(end->endTime()) : m_endDate);
        m_endRecurrenceDate->setFocus(Qt::OtherFocusReason);
        return;
    }
    setRecurrenceEnd(QVariant::fromValue(KMCalRecurrenceEnd::initWithEndDate(km::Date::fromQDateTime(date))));
}

// --- Alarms ---

double TimeChooserController::defaultAlarmRelativeOffset() const
{
    // The offset counts seconds before the reference date, so a positive value fires earlier. For
    // timed items a setting of -1 gives 900, a quarter of an hour before.
    if (!useAllDayStyleRelativeAlarm()) {
        const qint64 value = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMDefaultAlarm"));
        return value == -1 ? 900.0 : double(value);
    }
    // All-day items are reminded at 08:00. The 8 hours are added in local time and converted back,
    // so a day on which the clocks change still gets 08:00 and not an hour either side.
    const double start = secondsOf(alarmReferenceDate());
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double eightOClock = beginningOfDayInTimeZone(zone, endOfDayInTimeZone(zone, start)) + 0;
    // 08:00 on the wall clock of the start's day.
    const double at8 = zone.timeFromLocalTime(zone.localTime(eightOClock) + 8 * 3600);
    // Usually negative, as the alarm comes after the start: a start at 00:00 on an ordinary day
    // gives 0 - 28800 = -28800.
    return start - at8;
}

// Returns null when no factory is set, when it makes nothing or when it makes a row of another
// kind; that stray row is deleted. Callers must check. A returned row belongs to the caller until
// it is placed in the alarm stack.
AlarmRowView *TimeChooserController::newAlarmRowOfType(AlarmRowView::Kind kind)
{
    const auto &factory = AlarmRowView::factory();
    AlarmRowView *row = factory ? factory(kind) : nullptr;
    if (!row || row->kind() != kind) {
        delete row;
        qWarning().noquote() << "Error creating new alarm row";
        return nullptr;
    }
    if (kind == AlarmRowView::Kind::AllDayRelative)
        row->setReferenceDate(alarmReferenceDate());
    row->setDelegate(this);
    return row;
}

// Builds the list entry for a row's present trigger. The "default" key is not carried over, so an
// entry rewritten through here loses that mark.
QVariantMap TimeChooserController::alarmInfoFromAlarmRow(const AlarmRowView *row)
{
    if (row->kind() == AlarmRowView::Kind::Absolute)
        return {{QStringLiteral("absoluteTriggerDate"), row->absoluteTrigger()}};
    return {{QStringLiteral("relativeTrigger"), row->relativeTrigger()}};
}

// A key missing from info gives an invalid date or an offset of 0, which is the reference date
// itself.
void TimeChooserController::setRowTrigger(AlarmRowView *row, const QVariantMap &info)
{
    if (row->kind() == AlarmRowView::Kind::Absolute)
        row->setAbsoluteAlarmTrigger(info.value(QStringLiteral("absoluteTriggerDate")).toDateTime());
    else
        row->setRelativeAlarmTrigger(info.value(QStringLiteral("relativeTrigger")).toDouble());
}

bool TimeChooserController::noAlarmsViewShown() const
{
    return m_noAlarmsView && !m_noAlarmsView->isHidden();
}

// Adds only the row; m_alarms is left to the caller. If no row can be made nothing changes, which
// addAlarmRow detects from the row count. An absolute date in info decides the kind first, then
// the all-day style.
void TimeChooserController::addAlarmRowWithAlarmInfo(const QVariantMap &info, bool select, bool)
{
    AlarmRowView::Kind kind = AlarmRowView::Kind::Relative;
    if (info.contains(QStringLiteral("absoluteTriggerDate")))
        kind = AlarmRowView::Kind::Absolute;
    else if (useAllDayStyleRelativeAlarm())
        kind = AlarmRowView::Kind::AllDayRelative;
    AlarmRowView *row = newAlarmRowOfType(kind);
    if (!row)
        return;
    if (info.value(QStringLiteral("default")).toBool())
        row->setDefaultAlarm(true);
    if (m_alarmViews.isEmpty())
        hideNoAlarmsView();
    m_alarmStack->addWidget(row);
    row->show();
    if (select)
        row->makeActive();
    // Only the last row offers the plus button, so the earlier rows give theirs up.
    for (AlarmRowView *r : m_alarmViews)
        r->setPlusButtonIsHidden(true);
    row->setPlusButtonIsHidden(false);
    // Taken before the append, so the tag is the row's own index. The tag also serves as the index
    // into m_alarms, which is why rows and list must keep the same order.
    row->setTag(int(m_alarmViews.size()));
    m_alarmViews.append(row);
    setRowTrigger(row, info);
}

// Takes away the row but not its alarm. Later rows move down one tag: with tags 0, 1, 2, removing
// 1 turns 2 into 1. A row that is not in the list is ignored.
void TimeChooserController::removeAlarmRowView(AlarmRowView *row, bool animated)
{
    const qsizetype index = m_alarmViews.indexOf(row);
    if (index < 0)
        return;
    m_alarmStack->removeWidget(row);
    m_alarmViews.removeAt(index);
    for (qsizetype i = index; i < m_alarmViews.size(); ++i)
        m_alarmViews[i]->setTag(int(i));
    // If the removed row was the last, the one before it takes over the plus button.
    if (!m_alarmViews.isEmpty())
        m_alarmViews.last()->setPlusButtonIsHidden(false);
    row->hide();
    // The request may come from the row's own handler, so deletion waits for the event loop
    // instead of destroying the row under its caller.
    row->deleteLater();
    if (m_alarmViews.isEmpty())
        showNoAlarmsViewAnimated(animated);
}

// Clears the rows without touching m_alarms or bringing up the no-alarms view, ready for a rebuild
// from the list.
void TimeChooserController::removeAllAlarmRowsKeepingAlarms()
{
    while (!m_alarmViews.isEmpty()) {
        AlarmRowView *row = m_alarmViews.last();
        m_alarmStack->removeWidget(row);
        m_alarmViews.removeLast();
        row->hide();
        row->deleteLater();
    }
}

// Goes through removeAlarmRow, so the alarms are deleted too and alarmsChanged is sent once for
// each row.
void TimeChooserController::removeAllAlarmRows()
{
    while (!m_alarmViews.isEmpty())
        removeAlarmRow(m_alarmViews.first());
}

// Puts newRow in oldRow's place in the row list, the alarm list and the layout. The trigger of
// newRow must be set beforehand, since the list entry is made from it. This takes over newRow and
// deletes it if oldRow is no longer listed.
void TimeChooserController::swapAlarmRow(AlarmRowView *oldRow, AlarmRowView *newRow)
{
    const qsizetype index = m_alarmViews.indexOf(oldRow);
    if (index < 0) {
        delete newRow;
        return;
    }
    newRow->setTag(oldRow->tag());
    newRow->setPlusButtonIsHidden(oldRow->plusButtonIsHidden());
    m_alarmViews[index] = newRow;
    const QVariantMap info = alarmInfoFromAlarmRow(newRow);
    editAlarms([&](QVariantList &alarms) {
        if (index < alarms.size())
            alarms[index] = info;
    });
    // The layout position is read before oldRow is taken out; afterwards it could not be found.
    const int position = m_alarmStack->indexOf(oldRow);
    m_alarmStack->removeWidget(oldRow);
    oldRow->hide();
    oldRow->deleteLater();
    m_alarmStack->insertWidget(position < 0 ? int(index) : position, newRow);
    newRow->show();
}

// Does nothing while any row exists, so the placeholder and alarm rows are not shown together.
void TimeChooserController::showNoAlarmsViewAnimated(bool)
{
    if (!m_noAlarmsView || noAlarmsViewShown() || !m_alarmViews.isEmpty())
        return;
    m_alarmStack->insertWidget(0, m_noAlarmsView);
    m_noAlarmsView->show();
}

void TimeChooserController::hideNoAlarmsView()
{
    if (!noAlarmsViewShown())
        return;
    m_alarmStack->removeWidget(m_noAlarmsView);
    m_noAlarmsView->hide();
}

// For changes that start in the rows. While the flag is set, a listener that answers alarmsChanged
// by calling setAlarms does not set off a row rebuild. The former value is restored, not false, so
// an edit nested in another leaves the outer one suppressed.
void TimeChooserController::editAlarms(const std::function<void(QVariantList &)> &edit)
{
    const bool suppressed = m_suppressAlarmUISynch;
    m_suppressAlarmUISynch = true;
    edit(m_alarms);
    emit alarmsChanged();
    m_suppressAlarmUISynch = suppressed;
}

// For changes that come from outside the rows. An equal list stops here, which ends any loop with
// a listener that writes the same value back.
void TimeChooserController::setAlarms(const QVariantList &alarms)
{
    if (alarms == m_alarms)
        return;
    m_alarms = alarms;
    emit alarmsChanged();
    if (m_observingAlarms && !m_suppressAlarmUISynch)
        synchronizeAlarmRowsWithModel();
}

void TimeChooserController::addAlarmRow()
{
    if (!allowAnyAlarms())
        return;
    const QVariantMap info{{QStringLiteral("relativeTrigger"), defaultAlarmRelativeOffset()}};
    // The row is made first and the list extended only if that worked; otherwise m_alarms would
    // hold an entry without a row and the tags would no longer fit.
    const qsizetype before = m_alarmViews.size();
    addAlarmRowWithAlarmInfo(info, true, true);
    if (m_alarmViews.size() == before)
        return;
    editAlarms([&](QVariantList &list) { list.append(info); });
}

// The tag doubles as the index of the alarm to delete. If it lies outside the list nothing is
// deleted, though alarmsChanged is still sent.
void TimeChooserController::removeAlarmRow(AlarmRowView *row)
{
    const int tag = row->tag();
    removeAlarmRowView(row, true);
    editAlarms([&](QVariantList &list) {
        if (tag >= 0 && tag < list.size())
            list.removeAt(tag);
    });
}

void TimeChooserController::alarmValueChanged(AlarmRowView *row)
{
    // A value the user has changed no longer counts as the default alarm.
    row->setDefaultAlarm(false);
    const int tag = row->tag();
    const QVariantMap info = alarmInfoFromAlarmRow(row);
    editAlarms([&](QVariantList &list) {
        if (tag >= 0 && tag < list.size())
            list[tag] = info;
    });
}

// Switches a row between an offset and a fixed date while keeping the moment it fires. With the
// reference at 10:00, a fixed 09:45 becomes 900 seconds, and 900 seconds becomes 09:45 again.
void TimeChooserController::toggleAlarmRowTypes(AlarmRowView *row)
{
    const double reference = secondsOf(alarmReferenceDate());
    if (row->kind() == AlarmRowView::Kind::Absolute) {
        AlarmRowView *fresh = newAlarmRowOfType(AlarmRowView::Kind::Relative);
        if (!fresh)
            return;
        fresh->setRelativeAlarmTrigger(reference - secondsOf(row->absoluteTrigger()));
        swapAlarmRow(row, fresh);
    } else {
        AlarmRowView *fresh = newAlarmRowOfType(AlarmRowView::Kind::Absolute);
        if (!fresh)
            return;
        // The row's unit already reads "on date" (no seconds): the offset is the alarm it held.
        const QVariantMap held = m_alarms.value(row->tag()).toMap();
        // A tag outside the list gives an empty map and so no offset; the row's own value is used
        // then.
        const QVariant offset = held.value(QStringLiteral("relativeTrigger"));
        fresh->setAbsoluteAlarmTrigger(dateTimeOf(reference - (offset.isValid() ? offset.toDouble() : row->relativeTrigger())));
        swapAlarmRow(row, fresh);
    }
}

// Where alarms are not allowed this deletes the existing ones from m_alarms as well, not just
// their rows, and the tooltip gives the reason.
void TimeChooserController::validatePresenceOfExistingAlarms()
{
    if (!m_noAlarmsView)
        return;
    if (allowAnyAlarms()) {
        m_noAlarmsView->setPlusButtonIsHidden(false);
        m_noAlarmsView->setToolTip(QString());
    } else {
        removeAllAlarmRows();
        m_noAlarmsView->setPlusButtonIsHidden(true);
        m_noAlarmsView->setToolTip(KMLocalizedString(QStringLiteral("AlarmsRequireDueDate")));
    }
}

// Run after the all-day style may have changed: relative rows of the other style are replaced,
// absolute rows stay.
void TimeChooserController::updateRelativeAlarmRowsToProperType()
{
    const bool allDay = useAllDayStyleRelativeAlarm();
    const AlarmRowView::Kind from = allDay ? AlarmRowView::Kind::Relative : AlarmRowView::Kind::AllDayRelative;
    const AlarmRowView::Kind to = allDay ? AlarmRowView::Kind::AllDayRelative : AlarmRowView::Kind::Relative;
    // Collected beforehand because swapAlarmRow writes to m_alarmViews, which must not change
    // while it is being walked.
    QList<AlarmRowView *> replaced;
    for (AlarmRowView *r : m_alarmViews)
        if (r->kind() == from)
            replaced.append(r);
    for (AlarmRowView *old : replaced) {
        AlarmRowView *fresh = newAlarmRowOfType(to);
        if (!fresh)
            continue;
        if (!allDay)
            fresh->setDefaultAlarm(old->defaultAlarm());
        // A lone row takes the default of the new style: 900 seconds becomes -28800 for an all-day
        // start at 00:00. Two or more rows keep their offsets. swapAlarmRow then copies the result
        // into m_alarms.
        fresh->setRelativeAlarmTrigger(replaced.size() == 1 ? defaultAlarmRelativeOffset() : old->relativeTrigger());
        swapAlarmRow(old, fresh);
    }
}

// Matches each alarm to an existing row of the same sort with exactly the same trigger, so
// unchanged rows survive. With rows A, B and the list A, C, row A stays, B goes and C is appended.
void TimeChooserController::synchronizeAlarmRowsWithModel()
{
    // A matched row leaves this list, so two equal alarms need two rows.
    QList<AlarmRowView *> unmatched = m_alarmViews;
    QList<qsizetype> matchedRowIndexes; // display index of the row each matched info took, in list order
    QList<QVariantMap> toAdd;
    // New rows can only go at the end. With row A and the list C, A, appending C would give it tag
    // 1 while its alarm sits at 0, so that case needs a rebuild.
    bool addedBeforeMatched = false;
    for (const QVariant &v : m_alarms) {
        const QVariantMap info = v.toMap();
        const bool absolute = info.contains(QStringLiteral("absoluteTriggerDate"));
        AlarmRowView *found = nullptr;
        for (AlarmRowView *r : unmatched) {
            const bool rowAbsolute = r->kind() == AlarmRowView::Kind::Absolute;
            if (absolute != rowAbsolute)
                continue;
            if (absolute ? r->absoluteTrigger() == info.value(QStringLiteral("absoluteTriggerDate")).toDateTime()
                         : r->relativeTrigger() == info.value(QStringLiteral("relativeTrigger")).toDouble()) {
                found = r;
                break;
            }
        }
        if (found) {
            unmatched.removeOne(found);
            if (!toAdd.isEmpty())
                addedBeforeMatched = true;
            matchedRowIndexes.append(m_alarmViews.indexOf(found));
        } else {
            toAdd.append(info);
        }
    }
    // Rows A, B against the list B, A match at indexes 1, 0, which is not ascending, and are
    // rebuilt too.
    const bool inOrder = std::is_sorted(matchedRowIndexes.begin(), matchedRowIndexes.end()) && !addedBeforeMatched;
    if (!inOrder) {
        // Rows are indexed by tag into the list: rebuild them in list order.
        removeAllAlarmRowsKeepingAlarms();
        for (const QVariant &v : m_alarms)
            addAlarmRowWithAlarmInfo(v.toMap(), false, true);
        if (m_alarmViews.isEmpty())
            showNoAlarmsViewAnimated(true);
        return;
    }
    // If this removes the last row the no-alarms view appears; the first row added below hides it
    // again.
    for (AlarmRowView *r : unmatched)
        removeAlarmRowView(r, true);
    for (const QVariantMap &info : toAdd)
        addAlarmRowWithAlarmInfo(info, false, true);
}
